// The shared primitives, checked pixel by pixel in the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display.hpp"
#include "draw.hpp"

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;

void clear() {
    std::memset(screen, 0, sizeof screen);
    layout_reset();
}

uint32_t px(int x, int y) { return screen[y * SCREEN_W + x]; }

// The columns that received any ink, as [first, last]; -1, -1 when none.
std::pair<int, int> inked_columns() {
    int first = -1, last = -1;
    for (int x = 0; x < SCREEN_W; x++)
        for (int y = 0; y < SCREEN_H; y++)
            if (px(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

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
        int offset = 0;
        for (int i = 0; i < 95; i++) {
            const glyph& g = t.f->glyphs[i];
            EXPECT_EQ(g.offset, offset) << char(32 + i);
            EXPECT_EQ(g.advance, t.advance);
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

TEST(TextWidth, CountsEveryByteAndMapsOthersToQuestionMark) {
    EXPECT_EQ(text_width(FONT_M, "abc"), 24);
    EXPECT_EQ(text_width(FONT_S, "abc"), 21);
    EXPECT_EQ(text_width(FONT_M, "\xE9\x7F\t"), 24);
    EXPECT_EQ(text_width(FONT_M, ""), 0);
}

TEST(T, NonAsciiBytesAreDrawnAsQuestionMarks) {
    clear();
    T(FONT_M, 10, 10, 100, "\xE9", WHITE);
    uint32_t drawn[SCREEN_W * SCREEN_H];
    std::memcpy(drawn, screen, sizeof screen);
    clear();
    T(FONT_M, 10, 10, 100, "?", WHITE);
    EXPECT_EQ(std::memcmp(drawn, screen, sizeof screen), 0);
}

TEST(T, ShortensTheTextAtItsEndUntilItFits) {
    struct {
        int max_width;
        int last_column; // -1 when nothing is drawn
        int boxes;
    } cases[] = {{80, 10 + 79, 1}, {79, 10 + 71, 1}, {0, -1, 0}, {-5, -1, 0}};
    for (const auto& c : cases) {
        clear();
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
    clear();
    std::string text(100, 'M');
    T(FONT_S, 0, 0, 10000, text.c_str(), WHITE);
    ASSERT_EQ(th_ntb, 1);
    EXPECT_EQ(th_tb[0].w, 63 * 7);
    EXPECT_EQ(th_faults, 1); // 441 pixels leave the screen
}

TEST(T, ATextLeavingTheScreenIsCountedAndClipped) {
    clear();
    T(FONT_M, 300, 0, 100, "MMMMM", WHITE);
    EXPECT_EQ(th_faults, 1);
    auto [first, last] = inked_columns();
    EXPECT_EQ(first, 300);
    EXPECT_EQ(last, 319);
    clear();
    T(FONT_M, -4, 230, 100, "M", WHITE);
    EXPECT_EQ(th_faults, 1);
    int inked = 0;
    for (int y = 230; y < SCREEN_H; y++)
        for (int x = 0; x < 4; x++) inked += px(x, y) != 0;
    EXPECT_GT(inked, 0);
}

TEST(Layout, CountsOneFaultForEachOverlappedBox) {
    clear();
    T(FONT_M, 50, 50, 100, "abc", WHITE);
    EXPECT_EQ(th_faults, 0);
    T(FONT_M, 50, 50, 100, "abc", WHITE);
    EXPECT_EQ(th_faults, 1);
    T(FONT_M, 50, 50, 100, "abc", WHITE);
    EXPECT_EQ(th_faults, 3);
    // Touching edges do not overlap.
    T(FONT_M, 74, 50, 100, "x", WHITE);
    T(FONT_M, 50, 66, 100, "x", WHITE);
    EXPECT_EQ(th_faults, 3);
    EXPECT_EQ(th_ntb, 5);
}

TEST(Layout, The257thBoxIsCheckedButNotStored) {
    clear();
    for (int i = 0; i < 256; i++) T(FONT_S, (i % 32) * 10, (i / 32) * 14, 7, "x", WHITE);
    EXPECT_EQ(th_faults, 0);
    EXPECT_EQ(th_ntb, 256);
    T(FONT_S, 0, 0, 7, "x", WHITE); // over box 0
    EXPECT_EQ(th_faults, 1);
    EXPECT_EQ(th_ntb, 256);
    T(FONT_S, 0, 0, 7, "x", WHITE); // the 257th was not stored: still one overlap
    EXPECT_EQ(th_faults, 2);
}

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
        clear();
        fill(c.x, c.y, c.w, c.h, WHITE);
        int fx = -1, lx = -1, fy = -1, ly = -1, count = 0;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++)
                if (px(x, y)) {
                    count++;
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
            EXPECT_EQ(count, (lx - fx + 1) * (ly - fy + 1));
        }
    }
}

TEST(DrawText, PaintsWithoutLayoutAccounting) {
    clear();
    draw_text(FONT_M, 310, 0, "MMM", WHITE);
    EXPECT_EQ(th_ntb, 0);
    EXPECT_EQ(th_faults, 0);
    EXPECT_NE(inked_columns().first, -1);
}

} // namespace
