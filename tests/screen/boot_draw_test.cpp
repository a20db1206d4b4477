// vxboot's own primitives: centred text, the countdown ring and the icons.
#include <gtest/gtest.h>

#include <cstring>

#include "boot_draw.hpp"
#include "back_buffer.hpp"
#include "display.hpp"

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;

TEST(C, CentresTextThatFits) {
    clear_frame();
    C(FONT_S, 20, 10, 100, "abcdef", WHITE);
    ASSERT_EQ(th_ntb, 1);
    EXPECT_EQ(th_tb[0].x, 20 + 29);
    EXPECT_EQ(th_tb[0].w, 42);
    EXPECT_EQ(th_faults, 0);
}

TEST(C, StartsATooWideTextAtTheBoxAndCountsAFault) {
    clear_frame();
    C(FONT_S, 20, 10, 100, "abcdefghijklmno", WHITE);
    ASSERT_EQ(th_ntb, 1);
    EXPECT_EQ(th_tb[0].x, 20);
    EXPECT_EQ(th_tb[0].w, 14 * 7);
    EXPECT_EQ(th_faults, 1);
}

TEST(C, MeasuresTheWholeTextBeyond63Bytes) {
    clear_frame();
    std::string text(70, 'x');
    C(FONT_S, 0, 10, 63 * 7, text.c_str(), WHITE);
    // One fault for the box, one for leaving the screen; a measure of only
    // 63 bytes would have found the text fitting its box.
    EXPECT_EQ(th_faults, 2);
    EXPECT_EQ(th_tb[0].w, 63 * 7);
}

TEST(C, EmptyTextChangesNothing) {
    clear_frame();
    th_faults = 7;
    C(FONT_M, 0, 0, 10, "", WHITE);
    EXPECT_EQ(th_faults, 7);
    EXPECT_EQ(th_ntb, 0);
}

int painted_in_block() {
    int count = 0;
    for (int y = 210; y <= 234; y++)
        for (int x = 286; x <= 310; x++) count += px(x, y) != 0;
    return count;
}

TEST(Arc, FullRingAtHalfTurn) {
    clear_frame();
    arc(WHITE, 180);
    // Fully covered between radii 8.5 and 10.5 on every side.
    for (auto [x, y] : {std::pair{298, 213}, {289, 222}, {307, 222}, {294, 230}, {302, 230}})
        EXPECT_EQ(px(x, y), WHITE) << x << "," << y;
    // Start and end meet straight down, each fading over half a pixel.
    EXPECT_EQ(px(298, 231), 0x7E7E7Eu); // coverage 127
    EXPECT_EQ(px(298, 222), 0u);
    EXPECT_EQ(px(298, 218), 0u); // inside the ring
    EXPECT_EQ(px(286, 210), 0u); // corner, outside
    // Nothing outside the 25 x 25 block.
    int outside = 0;
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) outside += screen[i] != 0;
    EXPECT_EQ(outside, painted_in_block());
}

TEST(Arc, ZeroPaintsTheLeftHalfEndingSoftlyAtTheTop) {
    clear_frame();
    arc(WHITE, 0);
    EXPECT_EQ(px(289, 222), WHITE); // left
    EXPECT_EQ(px(307, 222), 0u);    // right
    EXPECT_EQ(px(303, 214), 0u);    // upper right
    EXPECT_EQ(px(294, 214), WHITE); // upper left
    // The soft end: the column just left of the top is partly covered, the
    // one right of it not at all or barely.
    uint32_t top = px(298, 213);
    EXPECT_GT(top & 0xFF, 0u);
    EXPECT_LT(top & 0xFF, 0xFFu);
    EXPECT_EQ(px(298, 222), 0u);
}

TEST(Arc, NothingBeforeTheStart) {
    for (float end : {-180.0f, -200.0f}) {
        clear_frame();
        arc(WHITE, end);
        EXPECT_EQ(painted_in_block(), 0) << end;
    }
}

TEST(Arc, EdgesFadeRadially) {
    clear_frame();
    arc(WHITE, 180);
    // At the left, pixel centres at distance 11 and 8 from the centre.
    uint32_t outer = px(287, 222), inner = px(290, 222);
    EXPECT_GT(outer & 0xFF, 0u);
    EXPECT_LT(outer & 0xFF, 0xFFu);
    EXPECT_GT(inner & 0xFF, 0u);
    EXPECT_LT(inner & 0xFF, 0xFFu);
}

// FNV-1a of the 25 x 25 block, little-endian pixels, row by row.
uint64_t block_hash() {
    uint64_t h = 0xcbf29ce484222325u;
    for (int y = 210; y <= 234; y++)
        for (int x = 286; x <= 310; x++)
            for (int b = 0; b < 32; b += 8) h = (h ^ ((px(x, y) >> b) & 0xFF)) * 0x100000001b3u;
    return h;
}

TEST(Arc, EveryPixelFollowsTheSinglePrecisionFormulas) {
    // Whole rings compared with an independent model of the formulas in
    // which every operation is rounded to float on its own: a change to the
    // ring's geometry, the edge factors or the truncation shows at the soft
    // edges.
    struct {
        float end;
        uint64_t hash;
    } cases[] = {
        {180, 0xc26505ee8e6d0565u}, {0, 0xb9be9831928f3cedu},   {90, 0x74b456281dca97e0u},
        {-90, 0xd227438cf54f2190u}, {37.3f, 0x49a7a78412736075u}, {-179, 0xb6f1aafe6d83a6f5u},
    };
    for (const auto& c : cases) {
        clear_frame();
        arc(WHITE, c.end);
        EXPECT_EQ(block_hash(), c.hash) << c.end;
    }
}

TEST(Icons, PaintsSetCellsUnblendedAndLeavesTheOthers) {
    clear_frame();
    fill(0, 0, 20, 20, 0x123456);
    draw_icon(6, 5, 5, 0xF55B1E);
    for (int r = 0; r < 9; r++)
        for (int c = 0; c < 9; c++)
            EXPECT_EQ(px(5 + c, 5 + r), ICONS[54 + r][c] == '#' ? 0xF55B1Eu : 0x123456u);
    // Icon 6, the only one shown (the crash warning): a loudspeaker with a cross.
    const char* speaker[9] = {"...#.....", "..##.....", "####.#..#", "####..##.", "####..##.",
                              "####.#..#", "..##.....", "...#.....", "........."};
    for (int r = 0; r < 9; r++) EXPECT_STREQ(ICONS[54 + r], speaker[r]) << r;
    EXPECT_STREQ(ICONS[89], ".........");
}

TEST(Logo, IsACoverageMapThatFillsItsBox) {
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int c = 0; c < LOGO_W; c++) top += logo_l[c] != 0, bottom += logo_l[(LOGO_H - 1) * LOGO_W + c] != 0;
    for (int r = 0; r < LOGO_H; r++) left += logo_l[r * LOGO_W] != 0, right += logo_l[r * LOGO_W + LOGO_W - 1] != 0;
    EXPECT_GT(top, 0);
    EXPECT_GT(bottom, 0);
    EXPECT_EQ(left + right, 0); // a margin on both sides
}

} // namespace
