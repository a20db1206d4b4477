// The painting shared by both programs. Everything writes the back buffer
// `screen` and clips to it pixel by pixel; nothing here can fail.
#include "draw.hpp"

#include <algorithm>
#include <cstring>

#include "display.hpp"

// Layout-check state: every text drawn in a frame is recorded here so that
// later texts can be checked against it; the callers reset it per frame.
int th_faults;
int th_ntb;
text_box th_tb[256];

namespace {

constexpr int TEXT_BUFFER = 64;

const glyph& glyph_of(const font& f, unsigned char c) {
    return f.glyphs[(c >= 32 && c <= 126 ? c : '?') - 32];
}

int buffer_width(const font& f, const char* text, int length) {
    int w = 0;
    for (int i = 0; i < length; i++) w += glyph_of(f, static_cast<unsigned char>(text[i])).advance;
    return w;
}

void paint(int x, int y, uint32_t colour, unsigned a) {
    if (x < 0 || y < 0 || x >= SCREEN_W || y >= SCREEN_H) return;
    uint32_t& d = screen[y * SCREEN_W + x];
    d = blend(d, colour, a);
}

void draw_glyph(const font& f, const glyph& g, int pen, int y, uint32_t colour) {
    const uint8_t* coverage = f.pixels + g.offset;
    for (int r = 0; r < g.rows; r++)
        for (int k = 0; k < g.cols; k++)
            paint(pen + g.x_offset + k, y + g.y_offset + r, colour, coverage[r * g.cols + k]);
}

// The new box keeps its full values; the recorded ones are 16-bit.
bool overlaps(int x, int y, int w, int h, const text_box& b) {
    return x < b.x + b.w && b.x < x + w && y < b.y + b.h && b.y < y + h;
}

// Counts the faults of one text box and records it while there is room.
void layout_check(int x, int y, int w, int h) {
    if (x < 0 || y < 0 || x + w > SCREEN_W || y + h > SCREEN_H) th_faults++;
    for (int i = 0; i < th_ntb; i++)
        if (overlaps(x, y, w, h, th_tb[i])) th_faults++;
    if (th_ntb < 256)
        th_tb[th_ntb++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                           static_cast<int16_t>(h)};
}

} // namespace

uint32_t blend(uint32_t d, uint32_t c, unsigned a) {
    if (a == 0) return d;
    if (a >= 255) return c;
    uint32_t na = 255 - a;
    uint32_t rb = ((c & 0xFF00FF) * a + (d & 0xFF00FF) * na) >> 8 & 0xFF00FF;
    uint32_t g = ((c & 0x00FF00) * a + (d & 0x00FF00) * na) >> 8 & 0x00FF00;
    return rb | g;
}

int text_width(const font& f, const char* text) {
    return buffer_width(f, text, static_cast<int>(std::strlen(text)));
}

void fill(int x, int y, int w, int h, uint32_t colour) {
    // In 64 bits, so that no size can wrap the far edge around.
    long long x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    long long x1 = std::min<long long>(SCREEN_W - 1, 0LL + x + w - 1);
    long long y1 = std::min<long long>(SCREEN_H - 1, 0LL + y + h - 1);
    for (long long r = y0; r <= y1; r++)
        for (long long c = x0; c <= x1; c++) screen[r * SCREEN_W + c] = colour;
}

void draw_text(const font& f, int x, int y, const char* text, uint32_t colour) {
    int pen = x;
    for (const char* p = text; *p; p++) {
        const glyph& g = glyph_of(f, static_cast<unsigned char>(*p));
        draw_glyph(f, g, pen, y, colour);
        pen += g.advance;
    }
}

void T(const font& f, int x, int y, int max_width, const char* text, uint32_t colour) {
    char buffer[TEXT_BUFFER];
    std::strncpy(buffer, text, TEXT_BUFFER - 1);
    buffer[TEXT_BUFFER - 1] = '\0';
    int length = static_cast<int>(std::strlen(buffer));
    while (length > 0 && buffer_width(f, buffer, length) > max_width) buffer[--length] = '\0';
    int w = buffer_width(f, buffer, length);
    if (length == 0 || w == 0) return;
    layout_check(x, y, w, f.line_height);
    draw_text(f, x, y, buffer, colour);
}

void layout_reset() {
    th_faults = 0;
    th_ntb = 0;
}
