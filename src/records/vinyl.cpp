// The record texture. Each texel is a grey level from its distance to the
// centre (a rim and concentric ripples) and its angle (two bright sectors).
// The build works out the distance terms once for the eight texels that
// share them, and the angle term from the texel's offsets instead of
// through atan2 and cos; a texel whose level that shortcut could get wrong
// by a rounding step is worked out in full, so every level is the one the
// direct formula gives.
#include "vinyl.hpp"

#include <cmath>
#include <utility>

uint8_t vinyl[VINYL_SIZE * VINYL_SIZE];
int vinyl_ready;

namespace {

constexpr int HALF = VINYL_SIZE / 2;
constexpr double SECTOR = 0.68; // angle of the first bright sector, radians
// A level closer than this to a whole number is worked out in full: the
// shortcut's error is below 1e-11.
constexpr double ROUNDING_MARGIN = 1e-7;

// The terms that depend only on the distance d from the centre.
struct ring {
    double ripple, swell; // 3 (sin 9.5d + 1) and 2 sin 3.2d
};

// 17, plus two narrow bright sectors where light catches the grooves: k is
// the cosine of twice the angle from the sector.
double sector_light(double k) {
    double g = 17;
    if (k > 0) {
        double k2 = k * k, k4 = k2 * k2, k8 = k4 * k4;
        g += 57 * k8 * k2;
    }
    return g;
}

uint8_t level_of(double v) {
    int level = static_cast<int>(v);
    return static_cast<uint8_t>(level < 1 ? 1 : level);
}

uint8_t exact_level(double dx, double dy, const ring& r) {
    double k = std::cos(2 * (std::atan2(dy, dx) - SECTOR));
    return level_of(sector_light(k) + r.ripple + r.swell);
}

// cos(2 (a - SECTOR)) for the angle a of (dx, dy), by the angle-difference
// rule over cos 2a = (dx² - dy²) / d² and sin 2a = 2 dx dy / d².
struct sector_rotation {
    double c = std::cos(2 * SECTOR), s = std::sin(2 * SECTOR);
};

uint8_t groove_level(double dx, double dy, const ring& r, const sector_rotation& rot) {
    double q = dx * dx + dy * dy;
    double k = ((dx * dx - dy * dy) * rot.c + 2 * dx * dy * rot.s) / q;
    double v = sector_light(k) + r.ripple + r.swell;
    double frac = v - std::floor(v);
    if (frac < ROUNDING_MARGIN || frac > 1 - ROUNDING_MARGIN)
        return exact_level(dx, dy, r);
    return level_of(v);
}

// The texel at the offsets (dx, dy) from the centre, in half-pixel steps.
uint8_t& texel_at(double dx, double dy) {
    int c = static_cast<int>(dx + HALF - 0.5), r = static_cast<int>(dy + HALF - 0.5);
    return vinyl[r * VINYL_SIZE + c];
}

// The eight texels at (±x, ±y) and (±y, ±x), which share their distance.
void fill_orbit(double x, double y, const sector_rotation& rot) {
    double d = std::sqrt(x * x + y * y);
    ring r{};
    if (d <= 125)
        r = {3 * (std::sin(9.5 * d) + 1), 2 * std::sin(3.2 * d)};
    const double signs[2] = {1, -1};
    for (double sx : signs)
        for (double sy : signs)
            for (auto [dx, dy] : {std::pair{sx * x, sy * y}, std::pair{sy * y, sx * x}}) {
                uint8_t& t = texel_at(dx, dy);
                if (d > 127)
                    t = 0;
                else if (d > 125)
                    t = 66; // the rim
                else
                    t = groove_level(dx, dy, r, rot);
            }
}

} // namespace

void vinyl_build() {
    sector_rotation rot;
    for (int i = 0; i < HALF; i++)
        for (int j = 0; j <= i; j++)
            fill_orbit(i + 0.5, j + 0.5, rot);
    vinyl_ready = 1;
}
