/*
 * Puts the program's global state into a known start and gives tests small tools to fill the entry
 * table and inspect the back buffer. Everything works on shared globals, so records_reset has to
 * run before add_entry, which appends at index n, and before pixels are counted, since screen
 * keeps what was drawn earlier.
 */
#include "records_support.hpp"

#include <cstdio>
#include <cstring>
#include <deque>

#include "artwork.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "records.hpp"

void records_reset() {
    n = sel = theme = asking = shift = fallback = 0;
    note_[0] = '\0';
    note_until = 0;
    art_root = "";
    for (int i = 0; i < MAX_ENTRIES; i++) {
        ent[i] = entry{};
        art[i] = nullptr;
        art_checked[i] = 1; // no lookups unless a test asks for them
    }
    layout_reset();
    std::memset(screen, 0, sizeof screen);
}

int add_entry(const char* id, const char* label, const char* version, int kind) {
    entry& e = ent[n];
    e = entry{};
    std::snprintf(e.id, sizeof e.id, "%s", id);
    std::snprintf(e.label, sizeof e.label, "%s", label);
    std::snprintf(e.version, sizeof e.version, "%s", version);
    e.kind = kind;
    return n++;
}

uint32_t pixel(int x, int y) { return screen[y * SCREEN_W + x]; }

bool is_groove(uint32_t p) {
    uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    return p != 0 && r == g && b == r + 1;
}

int count_colour(int x0, int y0, int x1, int y1, uint32_t c) {
    int count = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            count += pixel(x, y) == c;
    return count;
}

uint32_t* uniform_art(uint32_t rgb) {
    // Growing a deque at its end never moves existing elements, so pointers handed out earlier
    // stay valid.
    static std::deque<std::vector<uint32_t>> images;
    images.emplace_back(ART_SIZE * ART_SIZE, 0xFF000000u | rgb);
    return images.back().data();
}
