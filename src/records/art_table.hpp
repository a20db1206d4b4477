#pragma once
// Artwork of well-known systems, found by the artwork key of an entry's
// identifier or label.
#include <array>

struct art_row {
    const char* key;  // lower-case letters and digits
    const char* name; // base name of "boot/art/<name>.png"
};

extern const std::array<art_row, 32> ART_TABLE;
