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
