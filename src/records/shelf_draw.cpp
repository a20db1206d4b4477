#include "shelf_draw.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "artwork.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "records.hpp"
#include "vinyl.hpp"

namespace {

constexpr uint32_t RECORD_RIM = 0x2A2B30;
constexpr uint32_t ART_GROUND = 0x101114;
constexpr uint32_t RECORD_PLAIN_LABEL = 0x1D1E22;
constexpr uint32_t RECORD_LABEL_TEXT = 0xF4E8D3;
constexpr uint32_t RECORD_VERSION_TEXT = 0x8B8D91;
constexpr uint32_t CARD_BODY = 0x1B1C20;
constexpr uint32_t CARD_EDGE = 0x34353C;
constexpr uint32_t CARD_CONTACTS = 0x2A2B31;
constexpr uint32_t CARD_PLAIN_LABEL = 0xECE3D2;
constexpr uint32_t CARD_LABEL_TEXT = 0x16171A;
constexpr uint32_t CARD_VERSION_TEXT = 0x5A5B60;

constexpr double TEXT_MIN_SIZE = 96;

// v truncated toward zero and held within [lo, hi]; a loop bound that also
// clips to the frame (NaN gives lo).
int trunc_within(double v, int lo, int hi) {
    if (!(v > lo))
        return lo;
    if (v > hi)
        return hi;
    return static_cast<int>(v);
}

void put(int x, int y, uint32_t colour) { screen[y * SCREEN_W + x] = colour; }

// The shortened forms of label that end in "..", longest first, until one
// fits max in FONT_S. -1 when not even ".." fits.
int shorten(char* label, int max) {
    for (int keep = static_cast<int>(std::strlen(label)) - 1; keep >= 0; keep--) {
        std::snprintf(label + keep, 3, "..");
        if (text_width(FONT_S, label) <= max)
            return 0;
    }
    return -1;
}

// Per-column (or per-row) terms of a record's pixel loop; each depends on one
// coordinate only, so it is worked out once per line instead of per pixel.
struct record_axis {
    double d2;  // squared distance from the centre along this axis
    int tex;    // texture coordinate, -1 outside the texture
    double art; // artwork sampling fraction
};

void record_axis_terms(record_axis* out, int first, int last, double centre, double size,
                       double art_span) {
    for (int p = first; p <= last; p++) {
        double d = p + 0.5 - centre;
        double t = std::trunc((d / size + 0.5) * 256);
        record_axis& a = out[p - first];
        a.d2 = d * d;
        a.tex = t >= 0 && t < VINYL_SIZE ? static_cast<int>(t) : -1;
        a.art = d / art_span + 0.5;
    }
}

void record_texts(const entry& e, double cx, double cy, double label_r) {
    bool versioned = e.version[0] != '\0';
    int x = static_cast<int>(cx);
    label_text(x, static_cast<int>(cy - (versioned ? 10 : 5)), static_cast<int>(label_r * 1.7),
               e.label, RECORD_LABEL_TEXT);
    if (versioned)
        label_text(x, static_cast<int>(cy) + 3, static_cast<int>(label_r * 1.6), e.version,
                   RECORD_VERSION_TEXT);
}

void card_texts(const entry& e, double cx, double label_mid, double side) {
    bool versioned = e.version[0] != '\0';
    int x = static_cast<int>(cx);
    int max = static_cast<int>(side - 6);
    label_text(x, static_cast<int>(label_mid - (versioned ? 10 : 5)), max, e.label,
               CARD_LABEL_TEXT);
    if (versioned)
        label_text(x, static_cast<int>(label_mid + 3), max, e.version, CARD_VERSION_TEXT);
}

} // namespace

void circle(uint32_t colour, double cx, double cy, double r) {
    int top = trunc_within(cy - r - 1, 0, SCREEN_H), bottom = trunc_within(cy + r + 1, -1, SCREEN_H - 1);
    int left = trunc_within(cx - r - 1, 0, SCREEN_W), right = trunc_within(cx + r + 1, -1, SCREEN_W - 1);
    double outer = (r + 0.5) * (r + 0.5), inner = (r - 0.5) * (r - 0.5);
    for (int i = top; i <= bottom; i++)
        for (int j = left; j <= right; j++) {
            double dx = j + 0.5 - cx, dy = i + 0.5 - cy;
            double d2 = dx * dx + dy * dy;
            if (!(d2 < outer))
                continue;
            if (d2 <= inner) {
                put(j, i, colour);
                continue;
            }
            auto coverage = static_cast<unsigned>((r + 0.5 - std::sqrt(d2)) * 255);
            if (coverage == 0)
                continue;
            uint32_t& pixel = screen[i * SCREEN_W + j];
            pixel = coverage > 254 ? colour : blend(pixel, colour, coverage);
        }
}

void label_text(int cx, int y, int max, const char* text, uint32_t colour) {
    char label[48 + 2]; // room for the ".." of the shortened forms
    std::snprintf(label, 48, "%s", text);
    if (!label[0])
        return;
    const font& f = text_width(FONT_M, label) <= max ? FONT_M : FONT_S;
    if (text_width(f, label) > max && shorten(label, max) != 0)
        return;
    int w = text_width(f, label);
    int x = cx - w / 2;
    if (x < 0 || y < 0 || x + w > SCREEN_W || y + f.line_height > SCREEN_H)
        return;
    draw_text(f, x, y, label, colour);
}

void draw_record(int index, int selected, double cx, double cy, double size) {
    double R = size * 0.5, L = R * 0.64;
    if (selected)
        circle(SELECTION_RED, cx, cy, R + 2);
    const uint32_t* image = art[index];
    int top = trunc_within(cy - R, 0, SCREEN_H), bottom = trunc_within(cy + R, -1, SCREEN_H - 1);
    int left = trunc_within(cx - R, 0, SCREEN_W), right = trunc_within(cx + R, -1, SCREEN_W - 1);
    // The artwork spans a square of side 2L / 0.9, so 0.9 of its half-width
    // reaches the label's edge.
    double art_span = 2 * L / 0.9;
    record_axis cols[SCREEN_W], rows[SCREEN_H];
    record_axis_terms(cols, left, right, cx, size, art_span);
    record_axis_terms(rows, top, bottom, cy, size, art_span);
    double disc = R * R, label = L * L, label_inner = (L - 1.5) * (L - 1.5);
    uint32_t label_ground = image ? ART_GROUND : RECORD_PLAIN_LABEL;
    for (int i = top; i <= bottom; i++) {
        const record_axis& row = rows[i - top];
        if (row.tex < 0)
            continue;
        for (int j = left; j <= right; j++) {
            const record_axis& col = cols[j - left];
            double d2 = col.d2 + row.d2;
            if (d2 > disc || col.tex < 0)
                continue;
            uint32_t g = vinyl[row.tex * VINYL_SIZE + col.tex];
            if (g == 0)
                continue;
            uint32_t colour;
            if (d2 < label) {
                uint32_t ground = d2 > label_inner ? RECORD_RIM : label_ground;
                colour = image ? art_over(ground, image, col.art, row.art) : ground;
            } else {
                colour = (g << 16) | (g << 8) | (g + 1); // grooves, a touch of blue
            }
            put(j, i, colour);
        }
    }
    if (!image && size >= TEXT_MIN_SIZE)
        record_texts(ent[index], cx, cy, L);
}

void draw_sdcard(int index, int selected, double cx, double cy, double size) {
    double H = size * 0.94, W = size * 0.76;
    double x0 = cx - W / 2, y0 = cy - H / 2;
    double cut = W * 0.24, A = W * 0.8;
    double ax0 = cx - A / 2, ay0 = y0 + H - A - W * 0.1;
    const uint32_t* image = art[index];
    if (selected) {
        int top = trunc_within(y0 - 2, 0, SCREEN_H), end_row = trunc_within(y0 + H + 2, 0, SCREEN_H);
        int left = trunc_within(x0 - 2, 0, SCREEN_W), end_col = trunc_within(x0 + W + 2, 0, SCREEN_W);
        for (int i = top; i < end_row; i++)
            for (int j = left; j < end_col; j++)
                if ((j + 0.5 - (x0 - 2)) - (i + 0.5 - (y0 - 2)) <= W + 2 - cut)
                    put(j, i, SELECTION_RED);
    }
    int top = trunc_within(y0, 0, SCREEN_H), end_row = trunc_within(y0 + H, 0, SCREEN_H);
    int left = trunc_within(x0, 0, SCREEN_W), end_col = trunc_within(x0 + W, 0, SCREEN_W);
    for (int i = top; i < end_row; i++) {
        double py = i + 0.5 - y0, ay = i + 0.5 - ay0;
        bool contact_row = H * 0.07 < py && py < H * 0.16;
        bool label_row = 0 <= ay && ay < A;
        for (int j = left; j < end_col; j++) {
            double px = j + 0.5 - x0;
            if (px - py > W - cut)
                continue; // the cut corner
            bool edge = px < 1.5 || py < 1.5 || px > W - 1.5 || py > H - 1.5 || px - py > W - cut - 2;
            uint32_t colour = edge ? CARD_EDGE : CARD_BODY;
            if (contact_row && W * 0.1 < px && px < W * 0.62 && static_cast<int>(px / 3) % 2 == 1)
                colour = CARD_CONTACTS;
            double ax = j + 0.5 - ax0;
            if (label_row && 0 <= ax && ax < A)
                colour = image ? art_over(ART_GROUND, image, ax / A, ay / A) : CARD_PLAIN_LABEL;
            put(j, i, colour);
        }
    }
    if (!image && size >= TEXT_MIN_SIZE)
        card_texts(ent[index], cx, ay0 + A / 2, A);
}
