#include "shelf_draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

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
constexpr uint32_t PIN_BADGE = 0xFFB020, PIN_BADGE_PAUSED = 0x6A6C70, PIN_BADGE_RING = 0x08090B;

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

// The columns within lo..hi (lo at least 0) whose pixel centres pass
// inside(j), for a test that accepts one run of columns: those whose
// centres lie less than about half from cx. The search starts a pixel
// outside the run on either side (the truncations land within a column of
// its ends, and lo and hi bound them); the exact test decides every column,
// so the run is the one a per-pixel scan would find.
template <class Inside>
std::pair<int, int> run_of(int lo, int hi, double cx, double half, Inside inside) {
    int first = trunc_within(cx - half - 0.5, lo, hi + 1);
    int last = trunc_within(cx + half + 0.5, lo - 1, hi);
    while (first <= last && !inside(first))
        first++;
    while (last >= first && !inside(last))
        last--;
    return {first, last};
}

// The first column within lo..hi at which past(j) holds, hi when none, for
// a test that holds from some column on (it compares a coordinate that only
// grows with j against a bound). The estimate only shortens the search; the
// exact test decides, so the boundary is the one a per-pixel scan would find.
template <class Past>
int first_past(int lo, int hi, double estimate, Past past) {
    int j = trunc_within(estimate, lo, hi);
    while (j > lo && past(j - 1))
        j--;
    while (j < hi && !past(j))
        j++;
    return j;
}

// The shortened forms of label that end in "..", longest first, one whole
// character fewer each, until one fits max in FONT_S. -1 when not even ".."
// fits.
int shorten(char* label, int max, text_encoding e) {
    for (int keep = static_cast<int>(std::strlen(label));;) {
        keep = last_char_start(label, keep, e);
        std::snprintf(label + keep, 3, "..");
        if (text_width(FONT_S, label, e) <= max)
            return 0;
        if (keep == 0)
            return -1;
    }
}

// Per-column (or per-row) terms of a record's pixel loop, from the first
// column (row) on; each depends on one coordinate only, so it is worked out
// once per line instead of per pixel. Separate arrays, so that runs of
// columns read them four at a time.
struct record_axes {
    int first;
    double d2[SCREEN_W]; // squared distance from the centre along this axis
    int tex[SCREEN_W];   // texture coordinate; 0 for one outside the texture
    int art[SCREEN_W];   // artwork column or row, -1 outside the artwork
};

void record_axes_of(record_axes& out, int first, int last, double centre, double size,
                    double art_span) {
    out.first = first;
    for (int p = first; p <= last; p++) {
        double d = p + 0.5 - centre;
        double t = (d / size + 0.5) * 256;
        out.d2[p - first] = d * d;
        // Texture row 0 and column 0 lie wholly outside the record (value 0),
        // so a coordinate off the texture reads 0 there: the pixel is skipped.
        // Truncation toward zero keeps (-1, 0) on the texture, as column 0.
        out.tex[p - first] = t > -1 && t < VINYL_SIZE ? static_cast<int>(t) : 0;
        out.art[p - first] = art_index(d / art_span + 0.5);
    }
}

// Four pixels at a time in the long runs of a record's rows: GCC's portable
// vector types, which become SSE2 or NEON instructions.
using pixels4 = uint32_t __attribute__((vector_size(16)));
using lanes16 = uint16_t __attribute__((vector_size(16)));

pixels4 load4(const uint32_t* p) {
    pixels4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(uint32_t* p, pixels4 v) { std::memcpy(p, &v, sizeof v); }

// A grey with blue one step above red and green.
uint32_t groove_colour(uint32_t g) { return (g << 16) | (g << 8) | (g + 1); }
pixels4 groove_colour(pixels4 g) { return (g << 16) | (g << 8) | (g + 1); }

// Columns from..to of a record's row in the grooves: every texel with a
// level, the others untouched.
void groove_run(uint32_t* line, const uint8_t* texels, const record_axes& cols, int from, int to) {
    const int* tex = cols.tex + (from - cols.first);
    uint32_t* out = line + from;
    int count = to - from + 1, k = 0;
    for (; k + 4 <= count; k += 4) {
        pixels4 g = {texels[tex[k]], texels[tex[k + 1]], texels[tex[k + 2]], texels[tex[k + 3]]};
        pixels4 keep = (pixels4)(g == 0);
        store4(out + k, (load4(out + k) & keep) | (groove_colour(g) & ~keep));
    }
    for (; k < count; k++)
        if (uint32_t g = texels[tex[k]])
            out[k] = groove_colour(g);
}

// art_composite of four pixels over one ground, lane by lane the same
// arithmetic: red and blue, then green and alpha, as 16-bit lanes, where
// no sum of a x channel + (255 - a) x ground overflows.
pixels4 composite4(pixels4 ground, pixels4 pixel) {
    pixels4 a = pixel >> 24, na = 255 - a;
    lanes16 wa = (lanes16)(a | a << 16), wna = (lanes16)(na | na << 16);
    lanes16 rb = (lanes16)(pixel & 0xFF00FF) * wa + (lanes16)(ground & 0xFF00FF) * wna;
    lanes16 ga = (lanes16)(pixel >> 8 & 0xFF00FF) * wa + (lanes16)(ground >> 8 & 0xFF00FF) * wna;
    pixels4 blended = ((pixels4)(rb >> 8) & 0xFF00FF) | ((pixels4)(ga >> 8) & 0xFF) << 8;
    pixels4 clear = (pixels4)(a == 0), solid = (pixels4)(a == 255);
    return (ground & clear) | (pixel & 0xFFFFFF & solid) | (blended & ~(clear | solid));
}

// Columns from..to of a record's label row: the artwork's row over the
// ground, or the ground alone without artwork or where the row falls
// outside it (art_row null).
void label_run(uint32_t* line, const uint32_t* art_row, const record_axes& cols, int from, int to,
               uint32_t ground) {
    if (from > to)
        return;
    if (!art_row) {
        std::fill(line + from, line + to + 1, ground);
        return;
    }
    const int* art_x = cols.art + (from - cols.first);
    uint32_t* out = line + from;
    int count = to - from + 1, k = 0;
    // The artwork columns grow with the screen's, so a run whose ends both
    // fall inside the artwork lies wholly inside it; four at a time there.
    if (art_x[0] >= 0 && art_x[count - 1] >= 0)
        for (; k + 4 <= count; k += 4) {
            uint32_t p0 = art_row[art_x[k]], p1 = art_row[art_x[k + 1]];
            uint32_t p2 = art_row[art_x[k + 2]], p3 = art_row[art_x[k + 3]];
            pixels4 four;
            if (((p0 | p1 | p2 | p3) >> 24) == 0)
                four = pixels4{ground, ground, ground, ground};
            else if (((p0 & p1 & p2 & p3) >> 24) == 255)
                four = pixels4{p0, p1, p2, p3} & 0xFFFFFF;
            else
                four = composite4(pixels4{ground, ground, ground, ground}, pixels4{p0, p1, p2, p3});
            store4(out + k, four);
        }
    for (; k < count; k++)
        out[k] = art_at(ground, art_row, art_x[k], 0);
}

// A card's outline: the top-left corner, the size and the cut corner's
// size, with the label square's corner and side.
struct card_shape {
    double x0, y0, W, H, cut;
    double ax0, ay0, A;
};

// The card's columns within left..end_col that do not change from row to
// row: where the side edges end and begin, where the label square lies,
// and, for the contact rows, which columns carry a stripe.
struct card_columns {
    int left, end_col;
    int body_from, body_to; // the columns between the side edges
    int label_from, label_to;
    bool contacts[SCREEN_W];
    int art_x[SCREEN_W]; // artwork column across the label square
};

void card_columns_of(card_columns& c, const card_shape& s, int left, int end_col) {
    auto px = [&](int j) { return j + 0.5 - s.x0; };
    auto ax = [&](int j) { return j + 0.5 - s.ax0; };
    c.left = left;
    c.end_col = end_col;
    c.body_from = first_past(left, end_col, s.x0 + 1, [&](int j) { return !(px(j) < 1.5); });
    c.body_to = first_past(left, end_col, s.x0 + s.W - 2, [&](int j) { return px(j) > s.W - 1.5; });
    c.label_from = first_past(left, end_col, s.ax0, [&](int j) { return 0 <= ax(j); });
    c.label_to = first_past(left, end_col, s.ax0 + s.A, [&](int j) { return !(ax(j) < s.A); });
    for (int j = left; j < end_col; j++) {
        // Stripes three pixels wide with three-pixel gaps.
        c.contacts[j - left] = s.W * 0.1 < px(j) && px(j) < s.W * 0.62 &&
                               static_cast<int>(px(j) / 3) % 2 == 1;
        c.art_x[j - left] = art_index(ax(j) / s.A);
    }
}

// The selection's red border: the box grown by 2 on every side, cut at the
// top right like the card.
void card_border(const card_shape& s) {
    int top = trunc_within(s.y0 - 2, 0, SCREEN_H);
    int end_row = trunc_within(s.y0 + s.H + 2, 0, SCREEN_H);
    int left = trunc_within(s.x0 - 2, 0, SCREEN_W);
    int end_col = trunc_within(s.x0 + s.W + 2, 0, SCREEN_W);
    for (int i = top; i < end_row; i++) {
        double py = i + 0.5 - (s.y0 - 2);
        int end = first_past(left, end_col, s.x0 - 2 + py + s.W + 2 - s.cut, [&](int j) {
            return !((j + 0.5 - (s.x0 - 2)) - py <= s.W + 2 - s.cut);
        });
        std::fill_n(screen + i * SCREEN_W + left, end - left, SELECTION_RED);
    }
}

// Columns from..to of a card row in its base colours: the edge colour
// outside body_from..body_to, the body colour inside.
void card_base(uint32_t* row, int from, int to, int body_from, int body_to) {
    int a = std::clamp(body_from, from, to), b = std::clamp(body_to, a, to);
    std::fill_n(row + from, a - from, CARD_EDGE);
    std::fill_n(row + a, b - a, CARD_BODY);
    std::fill_n(row + b, to - b, CARD_EDGE);
}

// Row i of the card: its base colours up to the cut corner (and an edge
// band along the cut), the contact stripes over them, the label square over
// everything.
void card_row(const card_shape& s, const card_columns& c, const uint32_t* image, int i) {
    double py = i + 0.5 - s.y0, ay = i + 0.5 - s.ay0;
    auto px = [&](int j) { return j + 0.5 - s.x0; };
    int end = first_past(c.left, c.end_col, s.x0 + py + (s.W - s.cut) - 0.5,
                         [&](int j) { return px(j) - py > s.W - s.cut; });
    int band = first_past(c.left, end, s.x0 + py + (s.W - s.cut - 2) - 0.5,
                          [&](int j) { return px(j) - py > s.W - s.cut - 2; });
    bool edge_row = py < 1.5 || py > s.H - 1.5;
    int body_from = edge_row ? end : c.body_from;
    int body_to = edge_row ? end : std::min(c.body_to, band);
    bool label_row = 0 <= ay && ay < s.A;
    int label_from = label_row ? std::clamp(c.label_from, c.left, end) : end;
    int label_to = label_row ? std::clamp(c.label_to, label_from, end) : end;
    uint32_t* row = screen + i * SCREEN_W;
    card_base(row, c.left, label_from, body_from, body_to);
    card_base(row, label_to, end, body_from, body_to);
    if (s.H * 0.07 < py && py < s.H * 0.16)
        for (int j = c.left; j < end; j++)
            if (c.contacts[j - c.left])
                row[j] = CARD_CONTACTS;
    if (!image) {
        std::fill_n(row + label_from, label_to - label_from, CARD_PLAIN_LABEL);
        return;
    }
    int y = art_index(ay / s.A);
    for (int j = label_from; j < label_to; j++)
        row[j] = art_at(ART_GROUND, image, c.art_x[j - c.left], y);
}

void record_texts(const entry& e, double cx, double cy, double label_r) {
    bool versioned = e.version[0] != '\0';
    int x = static_cast<int>(cx);
    label_text(x, static_cast<int>(cy - (versioned ? 10 : 5)), static_cast<int>(label_r * 1.7),
               e.label, RECORD_LABEL_TEXT, ENTRY_TEXT);
    if (versioned)
        label_text(x, static_cast<int>(cy) + 3, static_cast<int>(label_r * 1.6), e.version,
                   RECORD_VERSION_TEXT, ENTRY_TEXT);
}

void card_texts(const entry& e, double cx, double label_mid, double side) {
    bool versioned = e.version[0] != '\0';
    int x = static_cast<int>(cx);
    int max = static_cast<int>(side - 6);
    label_text(x, static_cast<int>(label_mid - (versioned ? 10 : 5)), max, e.label,
               CARD_LABEL_TEXT, ENTRY_TEXT);
    if (versioned)
        label_text(x, static_cast<int>(label_mid + 3), max, e.version, CARD_VERSION_TEXT, ENTRY_TEXT);
}

} // namespace

void circle(uint32_t colour, double cx, double cy, double r) {
    int top = trunc_within(cy - r - 1, 0, SCREEN_H), bottom = trunc_within(cy + r + 1, -1, SCREEN_H - 1);
    int left = trunc_within(cx - r - 1, 0, SCREEN_W), right = trunc_within(cx + r + 1, -1, SCREEN_W - 1);
    double outer = (r + 0.5) * (r + 0.5), inner = (r - 0.5) * (r - 0.5);
    for (int i = top; i <= bottom; i++) {
        double dy = i + 0.5 - cy, dy2 = dy * dy;
        if (!(dy2 < outer))
            continue;
        auto d2_at = [&](int j) {
            double dx = j + 0.5 - cx;
            return dx * dx + dy2;
        };
        auto soft_rim = [&](int from, int to) {
            for (int j = from; j <= to; j++) {
                auto coverage = static_cast<unsigned>((r + 0.5 - std::sqrt(d2_at(j))) * 255);
                if (coverage == 0)
                    continue;
                uint32_t& pixel = screen[i * SCREEN_W + j];
                pixel = coverage > 254 ? colour : blend(pixel, colour, coverage);
            }
        };
        auto [first, last] = run_of(left, right, cx, std::sqrt(outer - dy2),
                                    [&](int j) { return d2_at(j) < outer; });
        auto [solid_first, solid_last] =
            dy2 <= inner ? run_of(first, last, cx, std::sqrt(inner - dy2),
                                  [&](int j) { return d2_at(j) <= inner; })
                         : std::pair{last + 1, last};
        if (solid_first > solid_last) {
            soft_rim(first, last);
            continue;
        }
        for (int j = solid_first; j <= solid_last; j++)
            put(j, i, colour);
        soft_rim(first, solid_first - 1);
        soft_rim(solid_last + 1, last);
    }
}

void label_text(int cx, int y, int max, const char* text, uint32_t colour, text_encoding e) {
    char label[48 + 2]; // room for the ".." of the shortened forms
    int length = whole_chars(text, 47, e);
    std::memcpy(label, text, static_cast<size_t>(length));
    label[length] = '\0';
    if (!label[0])
        return;
    const font& f = text_width(FONT_M, label, e) <= max ? FONT_M : FONT_S;
    if (text_width(f, label, e) > max && shorten(label, max, e) != 0)
        return;
    int w = text_width(f, label, e);
    int x = cx - w / 2;
    if (x < 0 || y < 0 || x + w > SCREEN_W || y + f.line_height > SCREEN_H)
        return;
    draw_text(f, x, y, label, colour, e);
}

void draw_pin_badge(bool card, bool paused, double cx, double cy, double size) {
    // At the top of the middle, which the neighbours on the shelf never cover:
    // in the record's grooves, on the card's contacts.
    double r = size * 0.05;
    double y = card ? cy - size * 0.47 + r + 4 : cy - size * 0.5 * 0.8;
    circle(PIN_BADGE_RING, cx, y, r + 2);
    circle(paused ? PIN_BADGE_PAUSED : PIN_BADGE, cx, y, r);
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
    record_axes cols, rows;
    record_axes_of(cols, left, right, cx, size, art_span);
    record_axes_of(rows, top, bottom, cy, size, art_span);
    double disc = R * R, label = L * L, label_inner = (L - 1.5) * (L - 1.5);
    uint32_t label_ground = image ? ART_GROUND : RECORD_PLAIN_LABEL;
    for (int i = top; i <= bottom; i++) {
        double row_d2 = rows.d2[i - top];
        if (row_d2 > disc)
            continue;
        const uint8_t* texels = vinyl + rows.tex[i - top] * VINYL_SIZE;
        auto d2_at = [&](int j) { return cols.d2[j - left] + row_d2; };
        uint32_t* line = screen + i * SCREEN_W;
        auto grooves = [&](int from, int to) { groove_run(line, texels, cols, from, to); };
        auto [first, last] = run_of(left, right, cx, std::sqrt(disc - row_d2),
                                    [&](int j) { return !(d2_at(j) > disc); });
        auto [label_first, label_last] =
            row_d2 < label ? run_of(first, last, cx, std::sqrt(label - row_d2),
                                    [&](int j) { return d2_at(j) < label; })
                           : std::pair{last + 1, last};
        if (label_first > label_last) {
            grooves(first, last);
            continue;
        }
        grooves(first, label_first - 1);
        grooves(label_last + 1, last);
        // The label lies well inside the record, where every texel is at
        // least 1; its rim is what remains of it outside the inner disc.
        auto [inner_first, inner_last] =
            row_d2 <= label_inner ? run_of(label_first, label_last, cx, std::sqrt(label_inner - row_d2),
                                           [&](int j) { return d2_at(j) <= label_inner; })
                                  : std::pair{label_last + 1, label_last};
        int art_y = rows.art[i - top];
        const uint32_t* art_row = image && art_y >= 0 ? image + art_y * ART_SIZE : nullptr;
        label_run(line, art_row, cols, label_first, inner_first - 1, RECORD_RIM);
        label_run(line, art_row, cols, inner_first, inner_last, label_ground);
        label_run(line, art_row, cols, inner_last + 1, label_last, RECORD_RIM);
    }
    if (!image && size >= TEXT_MIN_SIZE)
        record_texts(ent[index], cx, cy, L);
}

void draw_sdcard(int index, int selected, double cx, double cy, double size) {
    double H = size * 0.94, W = size * 0.76;
    double x0 = cx - W / 2, y0 = cy - H / 2;
    double cut = W * 0.24, A = W * 0.8;
    card_shape shape{x0, y0, W, H, cut, cx - A / 2, y0 + H - A - W * 0.1, A};
    const uint32_t* image = art[index];
    if (selected)
        card_border(shape);
    int top = trunc_within(y0, 0, SCREEN_H), end_row = trunc_within(y0 + H, 0, SCREEN_H);
    int left = trunc_within(x0, 0, SCREEN_W), end_col = trunc_within(x0 + W, 0, SCREEN_W);
    card_columns columns;
    card_columns_of(columns, shape, left, end_col);
    for (int i = top; i < end_row; i++)
        card_row(shape, columns, image, i);
    if (!image && size >= TEXT_MIN_SIZE)
        card_texts(ent[index], cx, shape.ay0 + A / 2, A);
}
