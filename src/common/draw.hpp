#pragma once
// Painting shared by both programs: the coverage blend, the two bitmap fonts,
// the text width rule, text with truncation (T), rectangles, and the layout
// check that counts texts leaving the screen or overlapping one another.
#include <cstdint>

#include "characters.hpp"

struct glyph {
    uint16_t offset;
    uint8_t advance;
    uint8_t cols;
    uint8_t rows;
    int8_t x_offset;
    int8_t y_offset;
    uint8_t reserved;
};

struct font {
    uint8_t line_height;
    uint8_t ascent;
    const glyph* glyphs; // 95 records, codes 32..126
    const uint8_t* pixels;
    // The Latin-1 Supplement, a table of its own: 96 records, U+00A0..U+00FF,
    // reached only by UTF-8 texts.
    const glyph* latin1_glyphs;
    const uint8_t* latin1_pixels;
};

extern const font FONT_M;
extern const font FONT_S;

// Colour c with coverage a (0..255) over the pixel d.
uint32_t blend(uint32_t d, uint32_t c, unsigned a);

// Widths, cuts and glyphs go by character: a character without a glyph is
// measured and drawn as "?".
int text_width(const font& f, const char* text, text_encoding e = text_encoding::bytes);

void fill(int x, int y, int w, int h, uint32_t colour);
void T(const font& f, int x, int y, int max_width, const char* text, uint32_t colour,
       text_encoding e = text_encoding::bytes);
// T's painting step alone, without truncation or layout accounting.
void draw_text(const font& f, int x, int y, const char* text, uint32_t colour,
               text_encoding e = text_encoding::bytes);

struct text_box {
    int16_t x, y, w, h;
};
extern int th_faults;
extern int th_ntb;
extern text_box th_tb[256];
void layout_reset();
