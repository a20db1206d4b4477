#pragma once
// One frame of the records menu in the back buffer: header, shelf, the
// selected entry's texts, position dots and footer, or the power-off
// question, or the starting frame. Texts that overflow their limits are
// counted in th_faults.

// seconds: countdown shown (below 1 shows none); starting: the chosen system
// is starting; position: shelf position as a fractional entry index.
void render(int seconds, int starting, double position);
