// The splash screen of vxboot and the header band that the picker shares.
#include "splash.hpp"

#include <cstdio>

#include "boot_draw.hpp"
#include "colours.hpp"
#include "console.hpp"
#include "display.hpp"

namespace {

constexpr const char* CREDIT = "M A D E   F O R   M U S I C";
constexpr int LOGO_X = 69, LOGO_Y = 36;
constexpr int STRIP_Y = 228, SQUARE = 6;

void header_chequer() {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            fill(6 + 3 * c, 5 + 3 * r, 3, 3, (c + r) % 2 ? colour::logo_dark : colour::bright);
}

void logo() {
    for (int r = 0; r < LOGO_H; r++)
        for (int c = 0; c < LOGO_W; c++) {
            uint32_t& p = screen[(LOGO_Y + r) * SCREEN_W + LOGO_X + c];
            p = blend(p, colour::bright, logo_l[r * LOGO_W + c]);
        }
}

void status_box(const char* title, const char* status, text_encoding e) {
    fill(2, 160, 316, 32, colour::shade);
    fill(2, 160, 316, 1, colour::edge);
    fill(2, 191, 316, 1, colour::edge);
    fill(2, 160, 1, 32, colour::edge);
    fill(317, 160, 1, 32, colour::edge);
    fill(2, 160, 3, 32, colour::accent);
    char line[96];
    std::snprintf(line, sizeof line, "%s%s%s", status, *title ? " " : "", title);
    int w = text_width(FONT_M, line, e);
    int f = w < 300 ? w : 300;
    T(FONT_M, (SCREEN_W - f) / 2, 168, f, line, colour::bright, e);
}

void strip() {
    for (int r = 0; r < 2; r++)
        for (int j = 0; j * SQUARE < SCREEN_W; j++)
            fill(j * SQUARE, STRIP_Y + r * SQUARE, SQUARE, SQUARE,
                 (j + r) % 2 ? colour::background : colour::bright);
}

} // namespace

void boot_header() {
    layout_reset();
    fill(0, 0, SCREEN_W, SCREEN_H, colour::background);
    fill(0, 0, SCREEN_W, 22, colour::header);
    header_chequer();
    fill(0, 22, SCREEN_W, 2, colour::rule);
    T(FONT_S, 24, 5, 80, "VX BOOT", colour::accent);
}

void boot_splash(const char* title, const char* status, text_encoding title_encoding) {
    boot_header();
    logo();
    fill(136, 118, 48, 2, colour::accent);
    C(FONT_S, 0, 126, SCREEN_W, CREDIT, colour::row_text);
    status_box(title, status, title_encoding);
    strip();
}

int splash_command(const char* title, const char* status) {
    if (fb_open() < 0) return 2;
    boot_splash(title, status);
    fb_flush();
    // The splash stays up after the exit; the console must not draw over it.
    console_keep_graphics();
    return 0;
}
