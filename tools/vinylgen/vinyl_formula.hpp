#pragma once
// The record texture's formula, texel by texel: a grey level from the
// texel's distance to the centre (a rim and concentric ripples) and its
// angle (two bright sectors); 0 outside the record. The generator writes the
// table from it and the tests hold the table to it.
#include <cmath>
#include <cstdint>

namespace vinyl_formula {

inline constexpr int SIZE = 256;

inline uint8_t texel(int c, int r) {
    double dx = c + 0.5 - SIZE / 2, dy = r + 0.5 - SIZE / 2;
    double d = std::sqrt(dx * dx + dy * dy);
    if (d > 127)
        return 0;
    if (d > 125)
        return 66; // the rim
    // 17, plus two narrow bright sectors where light catches the grooves,
    // at 0.68 rad and opposite it.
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

} // namespace vinyl_formula
