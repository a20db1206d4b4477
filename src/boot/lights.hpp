#pragma once
// vxboot's pad lights: the shared pad loop with vxboot's colours.
#include "surface.hpp"

inline constexpr pad_colours BOOT_PAD_COLOURS = {{0x7F, 0x5C, 0x06}, {0x0A, 0x08, 0x16}};

// Lights the pads for n and sel, or switches all 16 off when off is non-zero.
void lights(int off);
