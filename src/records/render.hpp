#pragma once
// One frame of the records menu in the back buffer: header, shelf, the
// selected entry's texts, position dots and footer, or the power-off
// question, or the starting frame. Texts that overflow their limits are
// counted in th_faults.

// seconds: countdown shown (below 1 shows none); starting: the chosen system
// is starting; position: shelf position as a fractional entry index.
void render(int seconds, int starting, double position);

// Entries further than this from the position are not drawn.
inline constexpr double SHELF_REACH = 2.7;

// Offset of entry j from the position, within -n/2 .. n/2 on the wrapping shelf.
double shelf_offset(int j, double position);
