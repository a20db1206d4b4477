#include "loading.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "card_files.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "png_decode.hpp"
#include "records.hpp"

namespace {

constexpr uint32_t BACKGROUND = 0x121212;
constexpr uint32_t MAIN_TEXT = 0xF4E8D3;
constexpr uint32_t SMALL_TEXT = 0x8B8D91;
constexpr size_t PICTURE_MAX = 32768; // a file that fills this is too large
constexpr int PATH_MAX_LEN = 799;

// Bytes of the card file, or -1 when it cannot be read or fills the whole
// buffer.
long read_small_file(const char* path, unsigned char* buf, size_t cap) {
    int fd = card_open(art_root, path);
    if (fd < 0)
        return -1;
    bool whole;
    long len = read_upto(fd, buf, cap, &whole);
    close(fd);
    return len >= 0 && static_cast<size_t>(len) < cap ? len : -1;
}

// Copies the loading picture opaque into the frame; -1 when it is missing,
// too large, of the wrong size or undecodable.
int draw_picture() {
    char path[PATH_MAX_LEN + 1];
    int len = std::snprintf(path, sizeof path, "%s/boot/art/rvn-loading.png", art_root);
    if (len < 1 || len > PATH_MAX_LEN)
        return -1;
    static unsigned char file[PICTURE_MAX];
    long size = read_small_file(path, file, sizeof file);
    int w, h, channels;
    if (size < 0 || !stbi_info_from_memory(file, static_cast<int>(size), &w, &h, &channels) ||
        w != LOADING_W || h != LOADING_H)
        return -1;
    stbi_uc* rgb = png_load(file, static_cast<size_t>(size), &w, &h, 3);
    if (!rgb)
        return -1;
    if (w != LOADING_W || h != LOADING_H) {
        stbi_image_free(rgb);
        return -1;
    }
    for (int y = 0; y < LOADING_H; y++)
        for (int x = 0; x < LOADING_W; x++) {
            const stbi_uc* p = rgb + (y * LOADING_W + x) * 3;
            screen[(LOADING_Y + y) * SCREEN_W + LOADING_X + x] =
                static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        }
    stbi_image_free(rgb);
    return 0;
}

// Centred on the full width, measured against it.
void centred(const font& f, int y, const char* text, uint32_t colour) {
    int w = text_width(f, text);
    if (w > SCREEN_W)
        th_faults++;
    T(f, w > SCREEN_W ? 0 : (SCREEN_W - w) / 2, y, SCREEN_W, text, colour);
}

} // namespace

void draw_rvn_loading() {
    fill(0, 0, SCREEN_W, SCREEN_H, BACKGROUND);
    layout_reset();
    if (draw_picture() != 0)
        centred(FONT_M, 92, "R.V.N PRO", MAIN_TEXT);
    centred(FONT_M, 163, "LOADING IN PROGRESS", MAIN_TEXT);
    centred(FONT_S, 189, "PLEASE WAIT - NO INPUT NEEDED", SMALL_TEXT);
}
