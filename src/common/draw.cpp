// The painting shared by both programs. Everything writes the back buffer
// `screen` and clips to it; nothing here can fail.
#include "draw.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "display.hpp"

// Layout-check state: every text drawn in a frame is recorded here so that
// later texts can be checked against it; the callers reset it per frame.
int th_faults;
int th_ntb;
text_box th_tb[256];

namespace {

constexpr int TEXT_BUFFER = 64;

// Blends of one colour over one ground for every coverage value, each
// worked out by blend once. The soft edges of a text mostly fall on one
// ground, and through the table they cost a look-up instead of the
// arithmetic. The tables of the last few pairs are kept, because the texts
// of a frame alternate between a handful of them and frames repeat them.
struct blend_table {
    bool ready;
    uint32_t colour, ground;
    uint32_t over_ground[256];
};
constexpr int TABLES = 16;
blend_table tables[TABLES];
int table_next; // the table that the next new pair takes over

constexpr char32_t LATIN1_FIRST = 0xA0, LATIN1_LAST = 0xFF;

// A glyph and the coverage data that its offset indexes.
struct glyph_ref {
    const glyph& g;
    const uint8_t* pixels;
};

glyph_ref glyph_of(const font& f, char32_t code) {
    if (code >= 32 && code <= 126) return {f.glyphs[code - 32], f.pixels};
    if (code >= LATIN1_FIRST && code <= LATIN1_LAST)
        return {f.latin1_glyphs[code - LATIN1_FIRST], f.latin1_pixels};
    return {f.glyphs['?' - 32], f.pixels};
}

int buffer_width(const font& f, const char* text, int length, text_encoding e) {
    int w = 0;
    for (int i = 0; i < length;) {
        text_char c = next_char(text + i, e);
        w += glyph_of(f, c.code).g.advance;
        i += c.length;
    }
    return w;
}

const blend_table& table_for(uint32_t colour, uint32_t ground) {
    for (const blend_table& t : tables)
        if (t.ready && t.colour == colour && t.ground == ground) return t;
    blend_table& t = tables[table_next];
    table_next = (table_next + 1) % TABLES;
    t.ready = true;
    t.colour = colour;
    t.ground = ground;
    for (unsigned a = 0; a < 256; a++) t.over_ground[a] = blend(ground, colour, a);
    return t;
}

// One pixel of glyph coverage c: transparent coverage costs one test, and
// on the table's ground everything else one look-up.
inline void paint(uint32_t& d, unsigned c, const blend_table& t) {
    if (c == 0) return;
    d = d == t.ground ? t.over_ground[c] : blend(d, t.colour, c);
}

// One row of as many pixels as K has values, written out one by one.
template <size_t... K>
void paint_row(const uint8_t* a, uint32_t* d, const blend_table& t, std::index_sequence<K...>) {
    (paint(d[K], a[K], t), ...);
}

// Rows of WIDTH pixels.
template <int WIDTH>
void paint_rows(const uint8_t* a, uint32_t* d, int rows, const blend_table& t) {
    for (int r = 0; r < rows; r++)
        paint_row(a + r * WIDTH, d + r * SCREEN_W, t, std::make_index_sequence<WIDTH>{});
}

// Rows cut by the screen's edges, or of another width.
void paint_rows(const uint8_t* a, int stride, uint32_t* d, int width, int rows,
                const blend_table& t) {
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < width; k++) paint(d[r * SCREEN_W + k], a[r * stride + k], t);
}

// Positions are 64-bit from here on, so that no text placed far off the
// screen can wrap around onto it. Each glyph is clipped to the screen once;
// whole rows of the fonts' two cell widths are painted without a loop.
void draw_glyph(const glyph_ref& ref, long long pen, long long y, const blend_table& t) {
    const glyph& g = ref.g;
    long long left = pen + g.x_offset, top = y + g.y_offset;
    long long k0 = std::max(0LL, -left), k1 = std::min<long long>(g.cols, SCREEN_W - left);
    long long r0 = std::max(0LL, -top), r1 = std::min<long long>(g.rows, SCREEN_H - top);
    if (k0 >= k1 || r0 >= r1) return;
    const uint8_t* a = ref.pixels + g.offset + r0 * g.cols + k0;
    uint32_t* d = screen + (top + r0) * SCREEN_W + left + k0;
    int width = static_cast<int>(k1 - k0), rows = static_cast<int>(r1 - r0);
    if (width == 8 && g.cols == 8)
        paint_rows<8>(a, d, rows, t);
    else if (width == 7 && g.cols == 7)
        paint_rows<7>(a, d, rows, t);
    else
        paint_rows(a, g.cols, d, width, rows, t);
}

// The new box keeps its full values; the recorded ones are 16-bit.
bool overlaps(long long x, long long y, int w, int h, const text_box& b) {
    return x < b.x + b.w && b.x < x + w && y < b.y + b.h && b.y < y + h;
}

// Counts the faults of one text box and records it while there is room.
void layout_check(long long x, long long y, int w, int h) {
    if (x < 0 || y < 0 || x + w > SCREEN_W || y + h > SCREEN_H) th_faults++;
    for (int i = 0; i < th_ntb; i++)
        if (overlaps(x, y, w, h, th_tb[i])) th_faults++;
    if (th_ntb < 256)
        th_tb[th_ntb++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                           static_cast<int16_t>(h)};
}

} // namespace

uint32_t blend(uint32_t d, uint32_t c, unsigned a) {
    if (a == 0) return d;
    if (a >= 255) return c;
    uint32_t na = 255 - a;
    uint32_t rb = ((c & 0xFF00FF) * a + (d & 0xFF00FF) * na) >> 8 & 0xFF00FF;
    uint32_t g = ((c & 0x00FF00) * a + (d & 0x00FF00) * na) >> 8 & 0x00FF00;
    return rb | g;
}

int text_width(const font& f, const char* text, text_encoding e) {
    return buffer_width(f, text, static_cast<int>(std::strlen(text)), e);
}

void fill(int x, int y, int w, int h, uint32_t colour) {
    // In 64 bits, so that no size can wrap the far edge around.
    long long x0 = std::max(0, x), x1 = std::min<long long>(SCREEN_W, 0LL + x + w);
    long long y0 = std::max(0, y), y1 = std::min<long long>(SCREEN_H, 0LL + y + h);
    if (x0 >= x1 || y0 >= y1) return;
    // Block copies take far fewer instructions than a store per pixel (the
    // background is a whole frame): the first row is set from its start in
    // doubling copies, and the other rows are copies of it.
    uint32_t* first = screen + y0 * SCREEN_W + x0;
    long long width = x1 - x0, done = std::min(width, 16LL);
    std::fill_n(first, done, colour);
    while (done < width) {
        long long n = std::min(done, width - done);
        std::copy_n(first, n, first + done);
        done += n;
    }
    for (long long r = y0 + 1; r < y1; r++) std::copy_n(first, width, screen + r * SCREEN_W + x0);
}

void draw_text(const font& f, int x, int y, const char* text, uint32_t colour, text_encoding e) {
    long long pen = x;
    // The ground is most likely what lies half-way down the line box at its
    // start (read before anything is painted).
    long long gx = std::clamp<long long>(x, 0, SCREEN_W - 1);
    long long gy = std::clamp<long long>(0LL + y + f.line_height / 2, 0, SCREEN_H - 1);
    const blend_table& table = table_for(colour, screen[gy * SCREEN_W + gx]);
    for (const char* p = text; *p;) {
        text_char c = next_char(p, e);
        glyph_ref ref = glyph_of(f, c.code);
        draw_glyph(ref, pen, y, table);
        pen += ref.g.advance;
        p += c.length;
    }
}

// The text is cut to whole characters: at most 63 bytes of them, then one
// character at a time from the end until it fits. Widths add up character
// by character, so each cut takes off the advance of the character dropped
// instead of measuring the rest again.
void T(const font& f, int x, int y, int max_width, const char* text, uint32_t colour,
       text_encoding e) {
    char buffer[TEXT_BUFFER];
    int length = whole_chars(text, TEXT_BUFFER - 1, e);
    std::memcpy(buffer, text, static_cast<size_t>(length));
    buffer[length] = '\0';
    int w = buffer_width(f, buffer, length, e);
    while (length > 0 && w > max_width) {
        int last = last_char_start(buffer, length, e);
        w -= glyph_of(f, next_char(buffer + last, e).code).g.advance;
        length = last;
        buffer[length] = '\0';
    }
    if (length == 0 || w == 0) return;
    layout_check(x, y, w, f.line_height);
    draw_text(f, x, y, buffer, colour, e);
}

void layout_reset() {
    th_faults = 0;
    th_ntb = 0;
}
