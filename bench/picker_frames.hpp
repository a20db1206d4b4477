#pragma once
// The picker frames that the benchmarks draw: a 40-entry list scrolled to
// its end with a countdown, and a carousel of 40 entries half-way through a
// slide with its centre item spinning.
#include "menu.hpp"
#include "picker_screen.hpp"

void bench_entries(entry* ent, int count);
inline constexpr int BENCH_ENTRIES = 40;
inline constexpr picker_frame BENCH_LIST_FRAME = {3, 0, -1, 0};
inline constexpr picker_frame BENCH_CAROUSEL_FRAME = {3, 1, 3, 53};
