#pragma once
// The objects on the records shelf: anti-aliased discs, self-fitting labels,
// and one entry drawn as a vinyl record or as an SD card. Everything writes
// only the back buffer, clipped to the frame.
#include <cstdint>

#include "characters.hpp"

inline constexpr uint32_t SELECTION_RED = 0xFF2028;

// Filled disc with a one-pixel soft rim.
void circle(uint32_t colour, double cx, double cy, double r);

// A label centred on cx with its top at y: FONT_M when it fits max, else
// FONT_S, shortened with ".." when needed; drawn only when wholly on the
// screen. Takes no part in the layout check.
void label_text(int cx, int y, int max, const char* text, uint32_t colour,
                text_encoding e = text_encoding::bytes);

// The pinned entry's badge at the top of its record or card: amber, grey
// while the pin is paused.
void draw_pin_badge(bool card, bool paused, double cx, double cy, double size);

// One entry of the shelf, centred on (cx, cy), size pixels high.
void draw_record(int index, int selected, double cx, double cy, double size);
void draw_sdcard(int index, int selected, double cx, double cy, double size);
