#pragma once
// In-process fixtures for the vxrecords tests: a clean program state, menu
// entries, and pixel helpers for the back buffer.
#include <cstdint>
#include <vector>

// Empties the catalogue, the menu state, the artwork cache, the layout check
// and the back buffer.
void records_reset();

// Appends an entry to ent and returns its index.
int add_entry(const char* id, const char* label, const char* version = "", int kind = 1);

uint32_t pixel(int x, int y);

// A record's groove or rim texel: grey with blue one step above red and green.
bool is_groove(uint32_t p);

// Pixels of exactly colour c in the rectangle x0..x1, y0..y1 (inclusive).
int count_colour(int x0, int y0, int x1, int y1, uint32_t c);

// A uniform opaque 128 x 128 artwork image that lives as long as the test
// process.
uint32_t* uniform_art(uint32_t rgb);
