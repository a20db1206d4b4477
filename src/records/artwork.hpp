#pragma once
// Entry artwork of vxrecords: found among conventional file names, decoded
// from PNG and reduced to a 128 x 128 disc-cut image.
#include <cstddef>
#include <cstdint>

#include "menu.hpp"

inline constexpr int ART_SIZE = 128;

// 128 x 128 pixels 0xAARRGGBB (straight alpha), allocated with malloc;
// the holder releases it with free(). Null when there is no usable artwork.
// Every picture is a card file (card_files.hpp) beneath the autorun
// directory, or beneath root for art_load; a refused one counts as missing.
uint32_t* entry_art(const char* autorun_dir, const entry& e);
uint32_t* art_load(const char* root, const char* path, int square);

// Lower-case letters and digits of src, at most cap - 1 of them.
void art_key(const char* src, char* dst, size_t cap);

// The image sampled at the fractions (u, v), composited over background.
uint32_t art_over(uint32_t background, const uint32_t* image, double u, double v);

// art_over in two steps, for drawing loops that sample many pixels along a
// row: the column (or row) that a fraction picks, -1 outside the image,
// worked out once per column and row; then the pixel at them over the
// background, inline.
inline int art_index(double fraction) {
    double f = fraction * ART_SIZE;
    // Tested before converting, so that NaN or a huge fraction cannot reach
    // the integer conversion; (-1, 0) still truncates to column 0.
    return f > -1.0 && f < ART_SIZE ? static_cast<int>(f) : -1;
}

// An image pixel composited over background with a / 256 weights on packed
// channels; alpha 0 leaves the background, 255 gives the pixel.
inline uint32_t art_composite(uint32_t background, uint32_t pixel) {
    uint32_t a = pixel >> 24;
    if (a == 0)
        return background;
    if (a == 255)
        return pixel & 0xFFFFFF;
    // The three channels spread 16 bits apart in one word, so that one
    // multiply weighs them all; no channel's sum reaches the next.
    auto spread = [](uint32_t p) { return (p & 0xFF00FF) | uint64_t(p & 0xFF00) << 24; };
    uint64_t sum = (spread(pixel) * a + spread(background) * (255 - a)) >> 8;
    return static_cast<uint32_t>((sum & 0xFF00FF) | (sum >> 24 & 0xFF00));
}

// The image at column x and row y (from art_index) over background.
inline uint32_t art_at(uint32_t background, const uint32_t* image, int x, int y) {
    return x < 0 || y < 0 ? background : art_composite(background, image[y * ART_SIZE + x]);
}
