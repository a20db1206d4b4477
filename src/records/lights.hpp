#pragma once
// vxrecords' pad lights: the shared pad loop with the records colours.
#include "surface.hpp"

inline constexpr pad_colours RECORDS_PAD_COLOURS = {{0x7F, 0x08, 0x0A}, {0x0A, 0x08, 0x0A}};

// Lights the pads for n and sel, or switches all 16 off when off is non-zero.
void lights(int off);
