#pragma once
// The records menus that the benchmarks draw, in a temporary autorun
// directory: five entries with covers sliding one place, and forty entries
// with 500 x 500 record pictures turned across the whole shelf.
#include <string>

#include "temp_dir.hpp"

inline constexpr int SLIDE_FRAMES = 11; // 180 ms at one frame per 16 ms

// Five systems with 256 x 256 covers and the stock entry, opened with entry
// 1 selected.
void slide_scene(const temp_dir& dir);
// Thirty-nine systems with 500 x 500 pictures of their own and the stock
// entry, written once; turn_open opens the menu on them afresh (entry 0
// selected, no artwork looked up yet).
void turn_scene(const temp_dir& dir);
void turn_open(const temp_dir& dir);

// Frame k (0 to SLIDE_FRAMES - 1) of the slide from entry from to entry to,
// drawn and flushed to a plain buffer that stands in for the panel.
void draw_slide_frame(double from, int to, int k);

// What the pick loop does while the menu sits idle: the artwork of every
// entry looked up, nearest to the selection first.
void decode_ahead_while_idle();
