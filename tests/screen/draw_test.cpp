// The shared primitives, checked pixel by pixel in the back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "back_buffer.hpp"
#include "display.hpp"
#include "draw.hpp"

namespace {

// Checks the font tables, then text and rectangle painting in two ways. The earlier painting tests
// draw on a cleared frame and look at the ink, the recorded boxes and the fault count; boxes and
// faults add up from call to call, so clear_frame starts a new case. The later ones fill the
// screen with a pattern, apply the same operations to the screen and to a plain model frame, and
// compare the two pixel by pixel. Both sides need the same operations in the same order, because
// later painting covers or blends with what is already there.
constexpr uint32_t WHITE = 0xFFFFFF;

// The columns that received any ink, as [first, last]; -1, -1 when none.
std::pair<int, int> inked_columns() {
    int first = -1, last = -1;
    // Columns form the outer loop, so x only rises: the first hit fixes first, later hits move
    // last, and a single inked pixel settles a column.
    for (int x = 0; x < SCREEN_W; x++)
        for (int y = 0; y < SCREEN_H; y++)
            if (px(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The weights add up to 255 but the sum is divided by 256, so results round down. Green under red
// at 64 gives red 255*64>>8 = 63 (0x3F) and green 255*191>>8 = 190 (0xBE). Coverage 0 and 255 must
// return their colour exactly: by the formula, 0xAB at 255 would come out as 0xAA.
TEST(Blend, ShiftsByEightBitsAndKeepsTheTopByteClear) {
    struct {
        uint32_t d, c;
        unsigned a;
        uint32_t want;
    } cases[] = {
        {0x000000, WHITE, 128, 0x7F7F7F},
        {0x123456, WHITE, 0, 0x123456},
        {0x123456, 0xABCDEF, 255, 0xABCDEF},
        {0xFF000000, 0x000000, 1, 0x000000},
        {0x00FF00, 0xFF0000, 64, 0x3FBE00},
    };
    for (const auto& c : cases) EXPECT_EQ(blend(c.d, c.c, c.a), c.want) << std::hex << c.d;
}

TEST(Fonts, TableLayoutMatchesTheCoverageData) {
    struct {
        const font* f;
        int advance, width, total;
    } fonts[] = {{&FONT_M, 8, 8, 7218}, {&FONT_S, 7, 7, 4900}};
    for (const auto& t : fonts) {
        // The glyphs' coverage bytes lie end to end, so a glyph's offset must equal the sum of
        // cols * rows of those before it. The sum after the last glyph is the size of the whole
        // table.
        int offset = 0;
        for (int i = 0; i < 95; i++) {
            const glyph& g = t.f->glyphs[i];
            EXPECT_EQ(g.offset, offset) << char(32 + i);
            EXPECT_EQ(g.advance, t.advance);
            // The space is compared with itself, since it has no ink and its width is free. The
            // ampersand of FONT_M is expected one column wider than its cell, 9 instead of 8,
            // which painting has to allow for.
            int want_cols = i == 0 ? g.cols : t.width + (t.f == &FONT_M && 32 + i == '&');
            EXPECT_EQ(g.cols, want_cols) << char(32 + i);
            EXPECT_LE(g.y_offset + g.rows, t.f->line_height) << char(32 + i);
            offset += g.cols * g.rows;
        }
        EXPECT_EQ(offset, t.total);
        EXPECT_EQ(t.f->glyphs[0].rows * t.f->glyphs[0].cols, 0);
    }
    EXPECT_EQ(FONT_M.glyphs['H' - 32].y_offset, 3);
    EXPECT_EQ(FONT_S.glyphs['g' - 32].rows, 8);
}

// Rows are measured from the top of the line. In FONT_M capitals take 3 + 10 = 13 and x-height
// letters 5 + 8 = 13, both ending at the ascent, while descenders start at the x-height and take 5
// + 11 = 16, the full line height. FONT_S follows the same pattern with 10 and 12.
TEST(Fonts, MetricsOfTheCharacterClasses) {
    struct {
        const font* f;
        int line_height, ascent;
        int cap_top, cap_rows, x_top, x_rows, desc_top, desc_rows;
    } fonts[] = {{&FONT_M, 16, 13, 3, 10, 5, 8, 5, 11}, {&FONT_S, 12, 10, 2, 8, 4, 6, 4, 8}};
    struct {
        const char* chars;
        int kind; // 0 capitals and digits, 1 x-height letters, 2 descenders
    } classes[] = {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0}, {"acemnorsuvwxz", 1}, {"gpqy", 2}};
    for (const auto& t : fonts) {
        SCOPED_TRACE(t.line_height);
        EXPECT_EQ(t.f->line_height, t.line_height);
        EXPECT_EQ(t.f->ascent, t.ascent);
        int tops[] = {t.cap_top, t.x_top, t.desc_top}, rows[] = {t.cap_rows, t.x_rows, t.desc_rows};
        for (const auto& c : classes)
            for (const char* p = c.chars; *p; p++) {
                // The table starts at the space, so a character's index is its code less 32.
                const glyph& g = t.f->glyphs[*p - 32];
                EXPECT_EQ(g.y_offset, tops[c.kind]) << *p;
                EXPECT_EQ(g.rows, rows[c.kind]) << *p;
            }
        int deepest = 0;
        // Starts after the space, which has no coverage bytes and so no first or last row to
        // examine.
        for (int i = 1; i < 95; i++) {
            const glyph& g = t.f->glyphs[i];
            EXPECT_EQ(g.x_offset, 0) << char(32 + i);
            EXPECT_EQ(g.reserved, 0) << char(32 + i);
            deepest = std::max(deepest, g.y_offset + g.rows);
            // Cropped to the inked rows: neither the first nor the last is blank.
            const uint8_t* first = t.f->pixels + g.offset;
            const uint8_t* last = first + (g.rows - 1) * g.cols;
            EXPECT_TRUE(std::any_of(first, first + g.cols, [](uint8_t a) { return a; })) << char(32 + i);
            EXPECT_TRUE(std::any_of(last, last + g.cols, [](uint8_t a) { return a; })) << char(32 + i);
        }
        // The lowest glyph ends exactly at the line height, so stacked lines neither run into each
        // other nor carry a spare row at the bottom.
        EXPECT_EQ(deepest, t.line_height);
    }
}

// The Latin-1 glyphs cover 0xA0 to 0xFF and have a coverage array of their own, so their offsets
// start again at 0 instead of following on from the ASCII table.
TEST(Fonts, Latin1TablesMatchTheirCoverageData) {
    struct {
        const font* f;
        int advance, total;
    } fonts[] = {{&FONT_M, 8, 8144}, {&FONT_S, 7, 5383}};
    for (const auto& t : fonts) {
        SCOPED_TRACE(t.advance);
        int offset = 0;
        for (int i = 0; i < 96; i++) {
            const glyph& g = t.f->latin1_glyphs[i];
            EXPECT_EQ(g.offset, offset) << 0xA0 + i;
            EXPECT_EQ(g.advance, t.advance);
            EXPECT_EQ(g.x_offset, 0);
            EXPECT_GE(g.y_offset, 0);
            EXPECT_LE(g.y_offset + g.rows, t.f->line_height) << 0xA0 + i;
            if (i == 0) {
                EXPECT_EQ(g.rows, 0); // the no-break space
            } else {
                // Unlike the ASCII table, this one has no glyph wider than its cell.
                EXPECT_EQ(g.cols, t.advance) << 0xA0 + i;
                EXPECT_GT(g.rows, 0) << 0xA0 + i;
            }
            offset += g.cols * g.rows;
        }
        EXPECT_EQ(offset, t.total);
        // Accented capitals stand on the capitals' baseline.
        const glyph& o_umlaut = t.f->latin1_glyphs[0xD6 - 0xA0];
        const glyph& o = t.f->glyphs['O' - 32];
        // The bottoms are compared, not the tops: the accent raises the top of the glyph, but
        // y_offset + rows must still come to the same row as for the plain letter, 13 in FONT_M.
        EXPECT_EQ(o_umlaut.y_offset + o_umlaut.rows, o.y_offset + o.rows);
        EXPECT_LT(o_umlaut.y_offset, o.y_offset);
    }
}

TEST(TextWidth, CountsEveryByteAndMapsOthersToQuestionMark) {
    EXPECT_EQ(text_width(FONT_M, "abc"), 24);
    EXPECT_EQ(text_width(FONT_S, "abc"), 21);
    // A high byte, DEL and a tab have no glyph of their own in byte mode, yet each takes a full
    // advance: 3 * 8 = 24.
    EXPECT_EQ(text_width(FONT_M, "\xE9\x7F\t"), 24);
    EXPECT_EQ(text_width(FONT_M, ""), 0);
    // Without an encoding argument the text is measured byte by byte, so the two bytes of the ö
    // count twice: 5 * 8 = 40.
    EXPECT_EQ(text_width(FONT_M, "N\xC3\xB6rd"), 40);
}

TEST(TextWidth, UsesOneAdvancePerUtf8Character) {
    EXPECT_EQ(text_width(FONT_M, "Tracker du N\xC3\xB6rd", text_encoding::utf8), 15 * 8);
    // A four-byte character, a three-byte one and a lead byte cut off by the end of the text make
    // three characters, each one advance wide, although they take eight bytes.
    EXPECT_EQ(text_width(FONT_S, "\xF0\x9F\x98\x80\xE2\x82\xAC\xC3", text_encoding::utf8), 3 * 7);
}

TEST(T, NonAsciiBytesAreDrawnAsQuestionMarks) {
    clear_frame();
    T(FONT_M, 10, 10, 100, "\xE9", WHITE);
    uint32_t drawn[SCREEN_W * SCREEN_H];
    // The second text is drawn into the same buffer, so the first picture has to be copied out
    // before the frame is cleared.
    std::memcpy(drawn, screen, sizeof screen);
    clear_frame();
    T(FONT_M, 10, 10, 100, "?", WHITE);
    EXPECT_EQ(std::memcmp(drawn, screen, sizeof screen), 0);
}

// Ten letters of 8 pixels fill a width of 80 exactly and end at column 89. With 79 the last letter
// goes as a whole, leaving 72 pixels up to column 81. A width of zero or less leaves no text, and
// then no box is recorded either.
TEST(T, ShortensTheTextAtItsEndUntilItFits) {
    struct {
        int max_width;
        int last_column; // -1 when nothing is drawn
        int boxes;
    } cases[] = {{80, 10 + 79, 1}, {79, 10 + 71, 1}, {0, -1, 0}, {-5, -1, 0}};
    for (const auto& c : cases) {
        clear_frame();
        // Capital M reaches the last column of its cell.
        T(FONT_M, 10, 10, c.max_width, "MMMMMMMMMM", WHITE);
        EXPECT_EQ(inked_columns().second, c.last_column) << c.max_width;
        EXPECT_EQ(th_ntb, c.boxes);
        if (c.boxes) {
            EXPECT_EQ(th_tb[0].w, c.last_column - 10 + 1);
        }
    }
}

TEST(T, OnlyTheFirst63BytesTakePart) {
    clear_frame();
    std::string text(100, 'M');
    // The width limit lies far beyond the text, so the byte limit alone shortens it.
    T(FONT_S, 0, 0, 10000, text.c_str(), WHITE);
    ASSERT_EQ(th_ntb, 1);
    EXPECT_EQ(th_tb[0].w, 63 * 7);
    EXPECT_EQ(th_faults, 1); // 441 pixels leave the screen
}

TEST(T, CutsAUtf8TextBetweenCharacters) {
    // The 63-byte copy: ö would take bytes 63 and 64, so it stays out, while
    // the byte rule takes its first byte as a character of its own.
    std::string text = std::string(62, 'M') + "\xC3\xB6M";
    struct {
        text_encoding e;
        int chars;
    } copies[] = {{text_encoding::utf8, 62}, {text_encoding::bytes, 63}};
    // With 62 letters before it, the ö straddles the 63-byte limit. The UTF-8 reading stops at 62
    // characters, 434 pixels, and the byte reading keeps its first byte as a 63rd, 441 pixels.
    for (const auto& c : copies) {
        clear_frame();
        T(FONT_S, 0, 0, 10000, text.c_str(), WHITE, c.e);
        ASSERT_EQ(th_ntb, 1);
        EXPECT_EQ(th_tb[0].w, c.chars * 7);
    }
    // Shortened to the width: one character at a time from the end, a bad
    // sequence going as a whole.
    struct {
        const char* text;
        int max_width, width;
    } cuts[] = {
        {"\xC3\x96\xC3\x96\xC3\x96\xC3\x96", 20, 16},
        {"abc\xE2\x82", 32, 32},
        {"abc\xE2\x82", 31, 24},
        {"\xF0\x9F\x98\x80", 7, 0},
    };
    // Four two-byte letters in 20 pixels become two, not a count of bytes. The unfinished sequence
    // after "abc" is one 8-pixel character: it fits in 32 pixels and goes completely at 31,
    // leaving 24.
    for (const auto& c : cuts) {
        clear_frame();
        T(FONT_M, 0, 0, c.max_width, c.text, WHITE, text_encoding::utf8);
        EXPECT_EQ(th_ntb, c.width ? 1 : 0) << c.text;
        // With no box recorded, th_tb[0] would not belong to this text.
        if (th_ntb) {
            EXPECT_EQ(th_tb[0].w, c.width) << c.text;
        }
    }
}

TEST(T, ATextLeavingTheScreenIsCountedAndClipped) {
    clear_frame();
    // Five letters would reach column 339. The part up to column 319 is still painted, and the
    // overrun counts as a single fault.
    T(FONT_M, 300, 0, 100, "MMMMM", WHITE);
    EXPECT_EQ(th_faults, 1);
    auto [first, last] = inked_columns();
    EXPECT_EQ(first, 300);
    EXPECT_EQ(last, 319);
    clear_frame();
    // Leaves the screen on the left and at the bottom, yet counts one fault: faults go by text,
    // not by edge crossed. The right half of the letter stays visible in columns 0 to 3.
    T(FONT_M, -4, 230, 100, "M", WHITE);
    EXPECT_EQ(th_faults, 1);
    int inked = 0;
    for (int y = 230; y < SCREEN_H; y++)
        for (int x = 0; x < 4; x++) inked += px(x, y) != 0;
    EXPECT_GT(inked, 0);
}

TEST(T, FarOffPositionsAreCountedWithoutWrapping) {
    struct {
        int x, y;
    } cases[] = {{INT_MAX - 5, 0}, {0, INT_MAX - 5}, {INT_MIN, 0}, {INT_MAX, INT_MAX}};
    for (const auto& c : cases) {
        clear_frame();
        // Near INT_MAX, position plus text size does not fit in an int. A wrapped sum would turn
        // negative, and the text could pass for one inside the screen or escape the count.
        T(FONT_M, c.x, c.y, 100, "MM", WHITE);
        EXPECT_EQ(th_faults, 1) << c.x << "," << c.y;
        EXPECT_EQ(inked_columns().first, -1) << c.x << "," << c.y;
    }
}

TEST(Layout, CountsOneFaultForEachOverlappedBox) {
    clear_frame();
    T(FONT_M, 50, 50, 100, "abc", WHITE);
    EXPECT_EQ(th_faults, 0);
    T(FONT_M, 50, 50, 100, "abc", WHITE);
    EXPECT_EQ(th_faults, 1);
    T(FONT_M, 50, 50, 100, "abc", WHITE);
    // The third text lies over two recorded boxes and adds two faults, 1 + 2 = 3. This also shows
    // that a box which overlaps is still recorded.
    EXPECT_EQ(th_faults, 3);
    // Touching edges do not overlap.
    T(FONT_M, 74, 50, 100, "x", WHITE);
    // "abc" covers columns 50 to 73 and rows 50 to 65, so 74 and 66 are the first free positions
    // to its right and below it.
    T(FONT_M, 50, 66, 100, "x", WHITE);
    EXPECT_EQ(th_faults, 3);
    EXPECT_EQ(th_ntb, 5);
}

TEST(Layout, The257thBoxIsCheckedButNotStored) {
    clear_frame();
    // Steps of 10 and 14 leave gaps between boxes of 7 by 12, and the last column ends at 317, so
    // filling the 256 places causes no fault by itself.
    for (int i = 0; i < 256; i++) T(FONT_S, (i % 32) * 10, (i / 32) * 14, 7, "x", WHITE);
    EXPECT_EQ(th_faults, 0);
    EXPECT_EQ(th_ntb, 256);
    T(FONT_S, 0, 0, 7, "x", WHITE); // over box 0
    EXPECT_EQ(th_faults, 1);
    EXPECT_EQ(th_ntb, 256);
    T(FONT_S, 0, 0, 7, "x", WHITE); // the 257th was not stored: still one overlap
    EXPECT_EQ(th_faults, 2);
}

// Clipping has to shorten the rectangle, not shift it: 10 columns from -5 leave 0 to 4. In the
// last case x + w and y + h do not fit in an int, so adding them as they stand would overflow.
// Empty and negative sizes paint nothing.
TEST(Fill, ClipsToTheScreen) {
    struct {
        int x, y, w, h;
        int first_x, last_x, first_y, last_y; // painted range, -1 when none
    } cases[] = {
        {-5, 10, 10, 1, 0, 4, 10, 10},
        {10, 239, 1, 5, 10, 10, 239, 239},
        {315, 0, 100, 1, 315, 319, 0, 0},
        {10, 10, 0, 5, -1, -1, -1, -1},
        {10, 10, 5, -1, -1, -1, -1, -1},
        {320, 10, 5, 5, -1, -1, -1, -1},
        {318, 238, 2147483647, 2147483647, 318, 319, 238, 239},
    };
    for (const auto& c : cases) {
        clear_frame();
        fill(c.x, c.y, c.w, c.h, WHITE);
        int fx = -1, lx = -1, fy = -1, ly = -1, count = 0;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++)
                if (px(x, y)) {
                    count++;
                    // Rows rise in the outer loop, so fy and ly follow from order alone, but x
                    // starts over in each row and needs a real minimum and maximum.
                    if (fx < 0 || x < fx) fx = x;
                    if (x > lx) lx = x;
                    if (fy < 0) fy = y;
                    ly = y;
                }
        EXPECT_EQ(fx, c.first_x) << c.x << "," << c.y;
        EXPECT_EQ(lx, c.last_x);
        EXPECT_EQ(fy, c.first_y);
        EXPECT_EQ(ly, c.last_y);
        if (count) {
            // The limits alone would miss a hole; the count equals the area just when the
            // rectangle is solid.
            EXPECT_EQ(count, (lx - fx + 1) * (ly - fy + 1));
        }
    }
}

// Straightforward per-pixel forms of fill and of the glyph painting, to hold
// the primitives' row-at-a-time shortcuts to the same frames.
using frame = std::vector<uint32_t>;

// Red and blue share one multiplication: each product is at most 255 * 255 = 0xFE01 and fits in 16
// bits, so blue cannot carry into red. The masks clear the top byte, but coverage 0 returns the
// old pixel with its top byte intact, which matters on a patterned screen.
uint32_t model_blend(uint32_t d, uint32_t c, unsigned a) {
    if (a == 0) return d;
    if (a == 255) return c;
    return (((c & 0xFF00FF) * a + (d & 0xFF00FF) * (255 - a)) >> 8 & 0xFF00FF) |
           (((c & 0x00FF00) * a + (d & 0x00FF00) * (255 - a)) >> 8 & 0x00FF00);
}

// Asks of every screen pixel whether it lies in the rectangle, so no clipping is needed. The long
// long sums cannot overflow for int arguments, and a negative width or height gives an empty
// range.
void model_fill(frame& f, long long x, long long y, long long w, long long h, uint32_t colour) {
    for (long long r = 0; r < SCREEN_H; r++)
        for (long long c = 0; c < SCREEN_W; c++)
            if (c >= x && c < x + w && r >= y && r < y + h) f[r * SCREEN_W + c] = colour;
}

// Characters given as code points: ASCII and U+00A0..U+00FF from their
// tables, "?" for every other one.
void model_chars(frame& f, const font& ft, long long x, long long y, std::u32string_view chars,
                 uint32_t colour) {
    long long pen = x;
    for (char32_t code : chars) {
        // Codes 0x7F to 0x9F belong to neither table and fall through to the question mark.
        bool latin1 = code >= 0xA0 && code <= 0xFF;
        const glyph& g = latin1 ? ft.latin1_glyphs[code - 0xA0]
                                : ft.glyphs[(code >= 32 && code <= 126 ? code : '?') - 32];
        const uint8_t* pixels = latin1 ? ft.latin1_pixels : ft.pixels;
        for (int r = 0; r < g.rows; r++)
            for (int k = 0; k < g.cols; k++) {
                long long px = pen + g.x_offset + k, py = y + g.y_offset + r;
                if (px < 0 || py < 0 || px >= SCREEN_W || py >= SCREEN_H) continue;
                uint32_t& d = f[py * SCREEN_W + px];
                d = model_blend(d, colour, pixels[g.offset + r * g.cols + k]);
            }
        // The pen moves on even when the glyph was wholly off the screen, so a text that starts
        // left of column 0 still enters it at the right place.
        pen += g.advance;
    }
}

// A byte text: each byte a character, those beyond ASCII without a glyph.
void model_text(frame& f, const font& ft, long long x, long long y, const char* text,
                uint32_t colour) {
    std::u32string chars;
    for (const char* p = text; *p; p++) {
        auto b = static_cast<unsigned char>(*p);
        // The substitution happens here because model_chars would take 0xE9 for the code point
        // U+00E9 and paint the accented letter. The cast above matters too: where char is signed,
        // high bytes would be negative and pass as ASCII.
        chars += b < 0x80 ? char32_t(b) : U'?';
    }
    model_chars(f, ft, x, y, chars, colour);
}

// A deterministic stream of numbers for the test pictures.
struct numbers {
    // Must start nonzero: shifts and exclusive-ors of zero give zero again, and the stream would
    // stand still.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Both ends are included: within(-120, 440) takes the remainder by 561, 0 to 560, and adds it
    // to -120.
    int within(int lo, int hi) { return lo + static_cast<int>(next() % uint32_t(hi - lo + 1)); }
};

// Every pixel different, top bytes included, so that a pixel painted from
// the wrong source or left when it should change shows.
frame patterned_screen(uint32_t seed) {
    numbers n{seed};
    frame f(SCREEN_W * SCREEN_H);
    for (auto& p : f) p = n.next();
    // Screen and returned frame start out identical, so a later difference can only come from the
    // painting done after this call.
    std::memcpy(screen, f.data(), sizeof screen);
    return f;
}

void expect_screen(const frame& expected) {
    int differing = 0;
    // Counts every differing pixel but describes just the first, since differing++ is reached only
    // on a mismatch and is 0 once. One wrong text would otherwise print thousands of lines.
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++)
        if (screen[i] != expected[i] && differing++ == 0)
            ADD_FAILURE() << "first at " << i % SCREEN_W << "," << i / SCREEN_W << ": " << std::hex
                          << screen[i] << " instead of " << expected[i];
    EXPECT_EQ(differing, 0);
}

TEST(Fill, ManyRectanglesAsTheirPixelsOnTheScreen) {
    frame expected = patterned_screen(1);
    numbers n{7};
    for (int i = 0; i < 160; i++) {
        // The ranges reach well beyond the screen on all four sides, and sizes start at -8, so the
        // mix includes clipped, wholly outside and empty rectangles.
        int x = n.within(-120, 440), y = n.within(-120, 360);
        int w = n.within(-8, 420), h = n.within(-8, 300);
        uint32_t colour = n.next() & 0xFFFFFF;
        fill(x, y, w, h, colour);
        model_fill(expected, x, y, w, h, colour);
    }
    // Thin lines and single pixels along every edge.
    const int edges[][4] = {{0, 0, 320, 1},   {0, 239, 320, 1}, {0, 0, 1, 240},
                            {319, 0, 1, 240}, {319, 239, 1, 1}, {-1, -1, 2, 2}};
    for (const auto& e : edges) {
        // The 2 by 2 square at -1, -1 must leave just the pixel at 0, 0.
        fill(e[0], e[1], e[2], e[3], 0x123456);
        model_fill(expected, e[0], e[1], e[2], e[3], 0x123456);
    }
    expect_screen(expected);
}

TEST(DrawText, AFrameOfTextsAsTheirGlyphPixels) {
    frame expected = patterned_screen(2);
    // Every byte value, so every glyph and the "?" of the others.
    std::string all;
    // Starts at 1 because a zero byte would end the C string.
    for (int b = 1; b < 256; b++) all += static_cast<char>(b);
    struct {
        const font* f;
        int x, y;
        uint32_t colour;
    } places[] = {
        {&FONT_M, 3, 2, 0xFFFFFF},      {&FONT_S, 0, 20, 0x000000},   {&FONT_M, -13, 40, 0x4CB8E7},
        {&FONT_S, -3, -7, 0xE8EEF6},    {&FONT_M, 290, 60, 0xF55B1E}, {&FONT_S, 150, 233, 0x8696A0},
        {&FONT_M, 100, 228, 0x808080},  {&FONT_M, 3, 2, 0x0000FF},    {&FONT_S, 5, 6, 0x00FF00},
        {&FONT_M, -2000, 90, 0xFFFFFF}, {&FONT_M, 40, -15, 0xFFFFFF}, {&FONT_S, 40, 240, 0xFFFFFF},
        {&FONT_M, 319, 120, 0xFF00FF},  {&FONT_S, -6, 150, 0x00FFFF},
    };
    int chunk = 0;
    for (const auto& p : places)
        for (int line = 0; line < 4; line++, chunk = (chunk + 37) % 255) {
            // Pieces of 40 bytes start 37 apart, so neighbours overlap and the first seven, from 0
            // to 222, already cover all 255 values. The seventh is shorter, as substr stops at the
            // end.
            std::string text = all.substr(chunk, 40);
            int y = p.y + line * p.f->line_height;
            draw_text(*p.f, p.x, y, text.c_str(), p.colour);
            model_text(expected, *p.f, p.x, y, text.c_str(), p.colour);
        }
    // The ampersand's bitmap is a column wider than its cell: cut to the
    // cell's width on either side.
    for (int x : {-1, 312, -8}) {
        // At -1 the first column is cut off, at 312 the ninth would fall on column 320. At -8 the
        // whole cell lies outside, but the ninth column still lands on column 0, so the glyph must
        // not be skipped by its cell.
        draw_text(FONT_M, x, 180, "&", 0xFFFFFF);
        model_text(expected, FONT_M, x, 180, "&", 0xFFFFFF);
    }
    expect_screen(expected);
}

// Texts as the menus draw them: on plain grounds, in more colours than a
// frame has, over the edges between grounds and over one another, and again
// in another order.
TEST(DrawText, TextsOnPlainGroundsAsTheirGlyphPixels) {
    frame expected = patterned_screen(3);
    const uint32_t grounds[] = {0x0C1215, 0x242B31, 0x192227, 0xFF000000, 0x0C1215, 0xECE3D2};
    for (int band = 0; band < 6; band++) {
        // The bands stop 40 columns short of the right edge, so texts there run from a plain
        // ground into the pattern. One ground has a nonzero top byte, which blending has to clear.
        fill(0, band * 40, SCREEN_W - 40, 40, grounds[band]);
        model_fill(expected, 0, band * 40, SCREEN_W - 40, 40, grounds[band]);
    }
    numbers n{11};
    for (int round = 0; round < 2; round++)
        for (int i = 0; i < 60; i++) {
            const font& f = i % 3 ? FONT_M : FONT_S;
            int x = n.within(-10, 300), y = n.within(-6, 232);
            // The factor runs from 1 to 24, giving 24 colours. The second round shifts it by 7, so
            // the same text comes back in another colour.
            uint32_t colour = 0x102030 * static_cast<uint32_t>(1 + (i + round * 7) % 24) & 0xFFFFFF;
            const char* text = i % 2 ? "Instrument system number 07" : "v1.3 & PUSH start: Stock";
            draw_text(f, x, y, text, colour);
            model_text(expected, f, x, y, text, colour);
        }
    expect_screen(expected);
}

// UTF-8 texts: the letters of the Latin-1 Supplement from their table, and
// one "?" for each character without a glyph and for each bad sequence.
TEST(DrawText, Utf8TextsAsTheirCharacters) {
    // A bad sequence must not swallow what follows it: 0xC3 before "(" gives a question mark and
    // the bracket. U+0080 is well formed but has no glyph. The last literal is split before the 5
    // because a hex escape would take that digit in.
    struct {
        const char* text;
        std::u32string_view chars;
    } cases[] = {
        {"Tracker du N\xC3\xB6rd", U"Tracker du N\u00F6rd"},
        {"\xC3\x80\xC3\x87\xC3\x96 \xC3\xBF \xC2\xA9\xC2\xB0", U"\u00C0\u00C7\u00D6 \u00FF \u00A9\u00B0"},
        {"\xF0\x9F\x98\x80!", U"?!"},
        {"\xEF\xBF\xBD\xE2\x82\xAC", U"??"},
        {"ab\xE2\x82", U"ab?"},
        {"\xC3(", U"?("},
        {"\x80\xBF\xFF", U"???"},
        {"\xC0\xAF\xE0\x80\xAF\xED\xA0\x80", U"???"},
        {"\xC2\x80\xC2\xA0|\xC2\xAD", U"?\u00A0|\u00AD"},
        {"Caf\xC3\xA9 \xE2\x82\xAC" "5 \xC3\xA9\xB6", U"Caf\u00E9 ?5 \u00E9?"},
    };
    frame expected = patterned_screen(4);
    int y = -4;
    for (const auto& c : cases)
        for (const font* f : {&FONT_M, &FONT_S}) {
            draw_text(*f, 5, y, c.text, 0xE8EEF6, text_encoding::utf8);
            model_chars(expected, *f, 5, y, c.chars, 0xE8EEF6);
            // One row less than the line height, so the boxes of neighbouring lines share a row.
            // The first line starts at -4 and is cut at the top.
            y += f->line_height - 1;
        }
    expect_screen(expected);
}

TEST(DrawText, PaintsWithoutLayoutAccounting) {
    clear_frame();
    // Three letters from column 310 would end at 333. T would count that as a fault, whereas
    // draw_text clips the text and leaves both counters alone.
    draw_text(FONT_M, 310, 0, "MMM", WHITE);
    EXPECT_EQ(th_ntb, 0);
    EXPECT_EQ(th_faults, 0);
    EXPECT_NE(inked_columns().first, -1);
}

} // namespace
