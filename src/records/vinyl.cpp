#include "vinyl.hpp"

#include <cmath>

uint8_t vinyl[VINYL_SIZE * VINYL_SIZE];
int vinyl_ready;

static uint8_t vinyl_texel(int c, int r) {
    double dx = c + 0.5 - 128, dy = r + 0.5 - 128;
    double d = std::sqrt(dx * dx + dy * dy);
    if (d > 127)
        return 0;
    if (d > 125)
        return 66; // the rim
    // Two narrow bright sectors where light catches the grooves.
    double g = 17;
    double k = std::cos(2 * (std::atan2(dy, dx) - 0.68));
    if (k > 0) {
        double k2 = k * k, k4 = k2 * k2, k8 = k4 * k4;
        g += 57 * k8 * k2;
    }
    double v = g + 3 * (std::sin(9.5 * d) + 1) + 2 * std::sin(3.2 * d);
    int level = static_cast<int>(v);
    return static_cast<uint8_t>(level < 1 ? 1 : level);
}

void vinyl_build() {
    for (int r = 0; r < VINYL_SIZE; r++)
        for (int c = 0; c < VINYL_SIZE; c++)
            vinyl[r * VINYL_SIZE + c] = vinyl_texel(c, r);
    vinyl_ready = 1;
}
