#pragma once
// The back buffer as a binary PPM image: "P6\n320 240\n255\n", then the
// pixels from the top left, three bytes each (red, green, blue).

// 0, or -1 when the file cannot be created, written or closed.
int ppm_write(const char* path);
