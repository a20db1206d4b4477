#pragma once
// The shelf's artwork cache (art, art_checked): each entry's picture is
// looked up once, when a frame first draws the entry, or earlier, in time
// the pick loop would otherwise spend waiting.
#include <cstdint>

// The entry's artwork (null for none), looked up on the first call.
const uint32_t* art_of(int j);

// Of the entries whose artwork has not been looked up, the nearest to
// position on the wrapping shelf; during a slide only among those that a
// frame of it can show. -1 when there is none.
int art_next_ahead(double position, bool sliding);
