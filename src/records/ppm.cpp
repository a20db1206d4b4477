/*
 * Dumps the back buffer to a picture file row by row, keeping red, green and blue and dropping the
 * top byte of each pixel.
 */
#include "ppm.hpp"

#include <cstdint>
#include <cstdio>

#include "display.hpp"

int ppm_write(const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return -1;
    bool ok = std::fputs("P6\n320 240\n255\n", f) >= 0;
    unsigned char row[SCREEN_W * 3];
    for (int y = 0; ok && y < SCREEN_H; y++) {
        for (int x = 0; x < SCREEN_W; x++) {
            uint32_t p = screen[y * SCREEN_W + x];
            row[x * 3] = static_cast<unsigned char>(p >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(p);
        }
        ok = std::fwrite(row, 1, sizeof row, f) == sizeof row;
    }
    // fclose writes out what stdio still buffers, so a full disk may show only here.
    if (std::fclose(f) != 0)
        ok = false;
    return ok ? 0 : -1;
}
