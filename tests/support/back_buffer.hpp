#pragma once
// In-process drawing tests: read and reset the back buffer.
#include <cstdint>
#include <cstring>

#include "display.hpp"
#include "draw.hpp"

inline uint32_t px(int x, int y) { return screen[y * SCREEN_W + x]; }

// Whether the text line at (x, y) shows the Latin-1 character code there
// exactly as its glyph paints it in colour over an even ground: every pixel
// of the glyph's bitmap; pixel_at(x, y) reads the frame.
template <class PixelAt>
bool shows_latin1(const font& f, char32_t code, int x, int y, uint32_t colour, uint32_t ground,
                  PixelAt pixel_at) {
    const glyph& g = f.latin1_glyphs[code - 0xA0];
    for (int r = 0; r < g.rows; r++)
        for (int k = 0; k < g.cols; k++) {
            unsigned a = f.latin1_pixels[g.offset + r * g.cols + k];
            if (pixel_at(x + g.x_offset + k, y + g.y_offset + r) != blend(ground, colour, a)) return false;
        }
    return true;
}

// A black frame and an empty layout check, as before a frame is drawn.
inline void clear_frame() {
    std::memset(screen, 0, sizeof screen);
    layout_reset();
}
