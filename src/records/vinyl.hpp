#pragma once
// The record texture: a grooved disc of 256 x 256 grey levels that
// draw_record samples, one read a pixel. 0 = outside the record. A table
// made at build time by tools/vinylgen (src/records/generated/).
#include <cstdint>

inline constexpr int VINYL_SIZE = 256;

extern const uint8_t vinyl[VINYL_SIZE * VINYL_SIZE];
