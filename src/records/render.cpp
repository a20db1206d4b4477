/*
 * Paints one frame into screen from the shared records state. render clears the buffer, draws the
 * header and the shelf, and below them either the power-off question or the selected entry's
 * texts, dots and footer, which use the same rows. The shelf is a ring: shelf_offset turns an
 * entry index into a signed distance from the fractional position, and that distance sets the
 * entry's drawing order, place and size. sel must be a valid index into ent.
 */
#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "art_cache.hpp"
#include "clock.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "loading.hpp"
#include "records.hpp"
#include "shelf_draw.hpp"

namespace {

constexpr uint32_t BACKGROUND = 0x08090B;
constexpr uint32_t CREAM = 0xF4E8D3;
constexpr uint32_t GREY = 0x8B8D91;
constexpr uint32_t RULE = 0x28282B;
constexpr uint32_t RED = 0xFF2028;
constexpr uint32_t AMBER = 0xFFB020;
constexpr uint32_t DOT = 0x55565A;

constexpr int TEXT_LEFT = 8, TEXT_RIGHT = 312;
constexpr int LABEL_Y = 182, INFO_Y = 199, FOOTER_Y = 228, DOTS_Y = 217;
constexpr double SHELF_Y = 104;

// T with the width limit checked: a text wider than its limit is a fault.
void measured(const font& f, int x, int y, int limit, const char* text, uint32_t colour,
              text_encoding e = text_encoding::bytes) {
    if (text_width(f, text, e) > limit)
        th_faults++;
    T(f, x, y, limit, text, colour, e);
}

// Centred between x 8 and 312.
void centred(const font& f, int y, const char* text, uint32_t colour,
             text_encoding e = text_encoding::bytes) {
    int w = text_width(f, text, e);
    int limit = TEXT_RIGHT - TEXT_LEFT;
    // A text 100 wide starts at 8 + (304 - 100) / 2 = 110; one wider than 304 starts at 8 and is
    // counted by measured.
    measured(f, w > limit ? TEXT_LEFT : TEXT_LEFT + (limit - w) / 2, y, limit, text, colour, e);
}

// Right-aligned to x 312.
void right_aligned(const font& f, int y, int limit, const char* text, uint32_t colour) {
    int w = text_width(f, text);
    measured(f, TEXT_RIGHT - (w > limit ? limit : w), y, limit, text, colour);
}

void header() {
    T(FONT_M, 8, 6, 120, "Main Menu", CREAM);
    right_aligned(FONT_S, 8, 116, THEME_NAME[theme], GREY);
    fill(8, 24, 304, 1, RULE);
}

// Entries from the farthest from the centre to the nearest, so that the
// nearest are drawn last, on top.
void shelf_order(const double* offset, int* order) {
    for (int i = 0; i < n; i++)
        order[i] = i;
    // Each pass leaves the farthest remaining entry at i - 1. Offsets 0, 1, -1 give the order 1,
    // 2, 0, so the centred entry is painted last.
    for (int i = 1; i < n; i++)
        for (int k = i; k < n; k++)
            if (std::fabs(offset[order[i - 1]]) < std::fabs(offset[order[k]]))
                std::swap(order[i - 1], order[k]);
}

void shelf_entry(int j, double o) {
    art_of(j);
    double m = std::fabs(o);
    // Both pairs of formulas meet at m = 1 (distance 88, size 112), so an entry does not jump
    // while the shelf turns. At offset -2 the distance is 145, the size 88 and x is 15.
    double distance = m < 1 ? 88 * m : 88 + 57 * (m - 1);
    double size = m < 1 ? 148 - 36 * m : 112 - 24 * (m - 1);
    double x = o >= 0 ? 160 + distance : 160 - distance;
    // sd-access is drawn as a card in either theme; the badge below is placed by the routine
    // picked here, not by the theme.
    entry_draw draw = std::strcmp(ent[j].id, "sd-access") == 0 ? draw_sdcard : DRAW[theme];
    draw(j, j == sel, x, SHELF_Y, size);
    if (int mark = pin_mark(&boot, ent[j].id))
        draw_pin_badge(draw == draw_sdcard, mark == PIN_MARK_PAUSED, x, SHELF_Y, size);
}

void shelf(double position) {
    double offset[MAX_ENTRIES];
    int order[MAX_ENTRIES];
    for (int j = 0; j < n; j++)
        offset[j] = shelf_offset(j, position);
    shelf_order(offset, order);
    for (int i = 0; i < n; i++)
        if (std::fabs(offset[order[i]]) <= SHELF_REACH)
            shelf_entry(order[i], offset[order[i]]);
}

void question() {
    centred(FONT_M, LABEL_Y, "POWER OFF?", RED);
    centred(FONT_S, INFO_Y, "B3 YES  /  B1 NO", CREAM);
    fill(4, 225, 312, 1, RED);
    measured(FONT_S, 8, FOOTER_Y, 150, "B1 NO", CREAM);
    right_aligned(FONT_S, FOOTER_Y, 150, "B3 YES", RED);
}

void info_line(int starting) {
    const entry& e = ent[sel];
    // The first case that holds wins; an expired note falls through to the later ones.
    if (starting)
        centred(FONT_S, INFO_Y, "STARTING...", RED);
    else if (note_[0] && now_ms() < note_until)
        centred(FONT_S, INFO_Y, note_, RED);
    else if (fallback && std::strcmp(e.id, "stock") == 0)
        centred(FONT_S, INFO_Y, "Last OS crashed twice: Stock", AMBER);
    else if (e.version[0])
        centred(FONT_S, INFO_Y, e.version, GREY, ENTRY_TEXT);
}

void dots() {
    if (n == 0)
        return;
    // Up to 27 dots stand 11 apart; from 28 on (11 * 27 = 297) they are squeezed into 296 pixels,
    // about 7.6 apart for 40 entries.
    double spacing = 11 * (n - 1) > 296 ? 296.0 / (n - 1) : 11;
    double radius = spacing < 6 ? 1.6 : 2.2;
    for (int j = 0; j < n; j++)
        circle(j == sel ? RED : DOT, 160 + (j - (n - 1) / 2.0) * spacing, DOTS_Y, radius);
}

void footer(int seconds) {
    fill(4, 225, 312, 1, RED);
    // Within their limits the two texts cannot touch: this one ends by x 222 and the countdown
    // starts no earlier than 228.
    measured(FONT_S, 8, FOOTER_Y, 214, "TURN BROWSE  SHIFT+TURN THEME", CREAM);
    char countdown[24];
    if (seconds >= 1)
        std::snprintf(countdown, sizeof countdown, "PUSH BOOT %d", seconds);
    else
        std::snprintf(countdown, sizeof countdown, "PUSH BOOT");
    right_aligned(FONT_S, FOOTER_Y, 84, countdown, CREAM);
}

} // namespace

double shelf_offset(int j, double position) {
    // Takes the shorter way round: with n 5 and position 0, entry 4 starts at 4, exceeds 2.5 and
    // becomes -1. n must be above 0, or the loops would leave o unchanged and not end.
    double o = j - position, half = n / 2.0;
    while (o > half)
        o -= n;
    while (o < -half)
        o += n;
    return o;
}

void render(int seconds, int starting, double position) {
    if (starting && std::strcmp(ent[sel].id, "rvn-os") == 0) {
        draw_rvn_loading();
        return;
    }
    layout_reset();
    std::fill_n(screen, SCREEN_W * SCREEN_H, BACKGROUND);
    header();
    shelf(position);
    if (asking) {
        question();
        return;
    }
    centred(FONT_M, LABEL_Y, ent[sel].label, CREAM, ENTRY_TEXT);
    info_line(starting);
    dots();
    footer(seconds);
}
