// vxboot's painting beyond the shared primitives: centred text and the
// countdown ring. The ring's square root and arctangent are computed here in
// single precision so that the program needs no mathematics library.
#include "boot_draw.hpp"

#include <bit>

#include "display.hpp"

namespace {

constexpr int RING_X = 298, RING_Y = 222; // the ring's centre pixel
constexpr int RING_HALF = 12;             // 25 x 25 block around it
constexpr float DEGREES = 57.29578f;
constexpr float RADIANS = 0.0174533f;

float root(float v) {
    float g = std::bit_cast<float>((std::bit_cast<uint32_t>(v) >> 1) + 0x1FBD1DF5u);
    g = (v / g + g) * 0.5f;
    g = (v / g + g) * 0.5f;
    return g;
}

// Arctangent of t in 0..1, in radians.
float atan_unit(float t) {
    float t2 = t * t;
    return t + t * t2 * (-0.32762277f + t2 * (0.15931422f - 0.046496473f * t2));
}

float magnitude(float v) { return v < 0 ? -v : v; }

float clamp_unit(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Degrees clockwise from straight up: +90 right, -90 left, +-180 down.
float angle_of(float dx, float dy) {
    float ax = magnitude(dx), ay = magnitude(dy);
    float theta = ax <= ay ? atan_unit(ax / (ay == 0 ? 1 : ay)) * DEGREES
                           : 90 - atan_unit(ay / ax) * DEGREES;
    if (dy > 0) theta = 180 - theta;
    return dx < 0 ? -theta : theta;
}

// Coverage of one pixel of the ring, 0..255.
int ring_coverage(int x, int y, float end_angle) {
    float dx = x + 0.5f - (RING_X + 0.5f), dy = y + 0.5f - (RING_Y + 0.5f);
    if (dx == 0 && dy == 0) return 0;
    float d = root(dx * dx + dy * dy);
    float q = 2 - magnitude(d - 9.5f);
    if (q <= 0) return 0;
    float radial = q >= 1 ? 255 : q * 255;
    float theta = angle_of(dx, dy);
    float s = clamp_unit((theta + 180) * d * RADIANS + 0.5f);
    float e = clamp_unit((end_angle - theta) * d * RADIANS + 0.5f);
    return static_cast<int>(radial * s * e);
}

} // namespace

void C(const font& f, int x, int y, int box_width, const char* text, uint32_t colour,
       text_encoding e) {
    if (!*text) return;
    int w = text_width(f, text, e);
    int start = x;
    if (w <= box_width)
        start = x + (box_width - w) / 2;
    else
        th_faults++;
    T(f, start, y, box_width, text, colour, e);
}

void arc(uint32_t colour, float end_angle) {
    for (int y = RING_Y - RING_HALF; y <= RING_Y + RING_HALF; y++)
        for (int x = RING_X - RING_HALF; x <= RING_X + RING_HALF; x++) {
            int a = ring_coverage(x, y, end_angle);
            if (a <= 0) continue;
            uint32_t& p = screen[y * SCREEN_W + x];
            p = a > 254 ? colour : blend(p, colour, static_cast<unsigned>(a));
        }
}

void draw_icon(int k, int x, int y, uint32_t colour) {
    if (k < 0 || k >= 10) return;
    for (int r = 0; r < 9; r++)
        for (int c = 0; c < 9; c++) {
            int px = x + c, py = y + r;
            if (ICONS[k * 9 + r][c] != '#' || px < 0 || py < 0 || px >= SCREEN_W || py >= SCREEN_H)
                continue;
            screen[py * SCREEN_W + px] = colour;
        }
}
