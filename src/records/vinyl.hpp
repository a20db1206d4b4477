#pragma once
// The record texture: a grooved disc of 256 x 256 grey levels that
// draw_record samples, one read a pixel. 0 = outside the record.
#include <cstdint>

inline constexpr int VINYL_SIZE = 256;

extern uint8_t vinyl[VINYL_SIZE * VINYL_SIZE];
extern int vinyl_ready;

// Builds the texture and sets vinyl_ready.
void vinyl_build();
