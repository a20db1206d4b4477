#pragma once
// vxboot's own painting beyond the shared primitives: centred text, the
// countdown ring, the icon set and the logo.
#include <cstdint>

#include "draw.hpp"

// Text centred in the box from x to x + box_width (a text wider than the
// box starts at x and counts one layout fault), drawn with T.
void C(const font& f, int x, int y, int box_width, const char* text, uint32_t colour,
       text_encoding e = text_encoding::bytes);

// The anti-aliased countdown ring around (298.5, 222.5), from -180 degrees
// (bottom) clockwise to end_angle.
void arc(uint32_t colour, float end_angle);

// Ten 9 x 9 icons, nine strings of '#' and '.' each, top row first.
extern const char* const ICONS[90];
// Paints icon k with its top-left cell at (x, y), unblended.
void draw_icon(int k, int x, int y, uint32_t colour);

inline constexpr int LOGO_W = 183;
inline constexpr int LOGO_H = 72;
extern const uint8_t logo_l[LOGO_W * LOGO_H];
