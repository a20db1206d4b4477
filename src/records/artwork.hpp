#pragma once
// Entry artwork of vxrecords: found among conventional file names, decoded
// from PNG and reduced to a 128 x 128 disc-cut image.
#include <cstddef>
#include <cstdint>

#include "menu.hpp"

inline constexpr int ART_SIZE = 128;

// 128 x 128 pixels 0xAARRGGBB (straight alpha), allocated with malloc;
// the holder releases it with free(). Null when there is no usable artwork.
uint32_t* entry_art(const char* autorun_dir, const entry& e);
uint32_t* art_load(const char* path, int square);

// Lower-case letters and digits of src, at most cap - 1 of them.
void art_key(const char* src, char* dst, size_t cap);

// The image sampled at the fractions (u, v), composited over background.
uint32_t art_over(uint32_t background, const uint32_t* image, double u, double v);

// art_over in two steps, for drawing loops that sample many pixels along a
// row: the column (or row) that a fraction picks, -1 outside the image,
// worked out once per column and row; then the pixel at them over the
// background, inline.
int art_index(double fraction);

// An image pixel composited over background with a / 256 weights on packed
// channels; alpha 0 leaves the background, 255 gives the pixel.
inline uint32_t art_composite(uint32_t background, uint32_t pixel) {
    uint32_t a = pixel >> 24;
    if (a == 0)
        return background;
    if (a == 255)
        return pixel & 0xFFFFFF;
    uint32_t rb = (((pixel & 0xFF00FF) * a + (background & 0xFF00FF) * (255 - a)) >> 8) & 0xFF00FF;
    uint32_t g = (((pixel & 0xFF00) * a + (background & 0xFF00) * (255 - a)) >> 8) & 0xFF00;
    return rb | g;
}

// The image at column x and row y (from art_index) over background.
inline uint32_t art_at(uint32_t background, const uint32_t* image, int x, int y) {
    return x < 0 || y < 0 ? background : art_composite(background, image[y * ART_SIZE + x]);
}
