// The shelf's drawing primitives: discs, self-fitting labels, the record
// texture, records and SD cards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display.hpp"
#include "draw.hpp"
#include "records.hpp"
#include "records_support.hpp"
#include "shelf_draw.hpp"
#include "vinyl.hpp"

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t MARK = 0x123456; // a colour none of the routines paints

std::vector<uint32_t> frame_copy() { return {screen, screen + SCREEN_W * SCREEN_H}; }

void paint_screen(uint32_t c) {
    for (uint32_t& p : screen)
        p = c;
}

TEST(Circle, RadiusTwoPointTwoOnAPixelCentre) {
    records_reset();
    circle(WHITE, 100.5, 50.5, 2.2);
    for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++) {
            int d2 = dx * dx + dy * dy;
            uint32_t expected = d2 <= 2 ? WHITE : d2 == 4 ? blend(0, WHITE, 178)
                                               : d2 == 5 ? blend(0, WHITE, 118)
                                                         : 0;
            EXPECT_EQ(pixel(100 + dx, 50 + dy), expected) << dx << "," << dy;
        }
}

TEST(Circle, ClipsAtTheFrameEdges) {
    records_reset();
    circle(WHITE, 0, 0, 3);
    circle(WHITE, 320, 240, 3);
    circle(WHITE, -1e9, 1e9, 5);
    EXPECT_EQ(pixel(0, 0), WHITE);
    EXPECT_EQ(pixel(319, 239), WHITE);
}

struct label_case {
    const char* name;
    int cx, y, max;
    std::string text;
    const font* f;        // null: nothing drawn
    std::string expected; // what appears, drawn from cx - width / 2
};

void PrintTo(const label_case& c, std::ostream* os) { *os << c.name; }

class LabelText : public testing::TestWithParam<label_case> {};

TEST_P(LabelText, DrawsAllOrNothing) {
    const label_case& c = GetParam();
    records_reset();
    label_text(c.cx, c.y, c.max, c.text.c_str(), WHITE);
    std::vector<uint32_t> drawn = frame_copy();
    records_reset();
    if (c.f)
        draw_text(*c.f, c.cx - text_width(*c.f, c.expected.c_str()) / 2, c.y, c.expected.c_str(),
                  WHITE);
    EXPECT_EQ(drawn, frame_copy());
    EXPECT_EQ(th_ntb, 0);
    EXPECT_EQ(th_faults, 0);
}

const label_case LABEL_CASES[] = {
    {"fits_medium", 160, 50, 80, "ABCDEFGHIJ", &FONT_M, "ABCDEFGHIJ"},
    {"falls_back_to_small", 160, 50, 70, "ABCDEFGHIJ", &FONT_S, "ABCDEFGHIJ"},
    {"shortened", 160, 50, 80, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", &FONT_S, "ABCDEFGHI.."},
    {"only_dots", 160, 50, 20, "ABCDEFGHIJ", &FONT_S, ".."},
    {"not_even_dots", 160, 50, 13, "ABCDEFGHIJ", nullptr, ""},
    {"empty", 160, 50, 80, "", nullptr, ""},
    {"long_text_shortened", 160, 50, 100, std::string(60, 'W'), &FONT_S, std::string(12, 'W') + ".."},
    {"left_of_the_frame", 10, 50, 80, "ABCDEFGHIJ", nullptr, ""},
    {"right_of_the_frame", 300, 50, 80, "ABCDEF", nullptr, ""},
    {"below_the_frame", 160, 225, 80, "ABC", nullptr, ""},
    {"touching_the_bottom", 160, 224, 80, "ABC", &FONT_M, "ABC"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LabelText, testing::ValuesIn(LABEL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Vinyl, DiscRimAndGrooveLevels) {
    vinyl_build();
    ASSERT_EQ(vinyl_ready, 1);
    for (int r = 0; r < VINYL_SIZE; r++)
        for (int c = 0; c < VINYL_SIZE; c++) {
            double d = std::hypot(c + 0.5 - 128, r + 0.5 - 128);
            int v = vinyl[r * VINYL_SIZE + c];
            if (d > 127)
                ASSERT_EQ(v, 0) << c << "," << r;
            else if (d > 125)
                ASSERT_EQ(v, 66) << c << "," << r;
            else
                ASSERT_TRUE(v >= 15 && v <= 81) << c << "," << r << " " << v;
        }
    // The bright sectors at 0.68 rad and opposite it; dark across them.
    auto at = [](double angle, double radius) {
        int c = static_cast<int>(128 + radius * std::cos(angle));
        int r = static_cast<int>(128 + radius * std::sin(angle));
        return vinyl[r * VINYL_SIZE + c];
    };
    EXPECT_GT(at(0.68, 80), 60);
    EXPECT_GT(at(0.68 + M_PI, 80), 60);
    EXPECT_LT(at(0.68 + M_PI / 2, 80), 30);
}

// A record drawn at (160, 104) over a marked screen.
class Record : public testing::Test {
protected:
    void SetUp() override {
        records_reset();
        vinyl_build();
        paint_screen(MARK);
        add_entry("synth", "ABC", "1.0");
    }
    // Pixels inside the label (short of its rim) that are not the plain label.
    int label_marks(double cx, double size) {
        double L = size * 0.5 * 0.64 - 2;
        int count = 0;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - 104) < L)
                    count += pixel(x, y) != 0x1D1E22;
        return count;
    }
};

TEST_F(Record, LargeRecordShowsLabelAndVersion) {
    draw_record(0, 0, 160, 104, 148);
    EXPECT_GT(label_marks(160, 148), 0);
    EXPECT_NE(count_colour(148, 94, 172, 109, 0x1D1E22), 25 * 16); // label text rows
    EXPECT_NE(count_colour(146, 107, 174, 118, 0x1D1E22), 29 * 12); // version text rows
}

TEST_F(Record, SmallRecordShowsNoText) {
    draw_record(0, 0, 160, 104, 90);
    EXPECT_EQ(label_marks(160, 90), 0);
}

TEST_F(Record, DiscOnlyInsideItsSquare) {
    draw_record(0, 0, 160, 104, 148);
    EXPECT_EQ(pixel(87, 31), MARK);   // corner of the bounding square
    EXPECT_TRUE(is_groove(pixel(87, 104)));
    EXPECT_TRUE(is_groove(pixel(232, 104)));
    EXPECT_EQ(pixel(234, 104), MARK); // just outside the radius of 74
    EXPECT_EQ(pixel(160, 104 - 20), 0x1D1E22);
    EXPECT_EQ(pixel(160 + 46, 104), 0x2A2B30); // label rim, L = 47.36
}

TEST_F(Record, SelectionRingAroundTheRecord) {
    draw_record(0, 1, 160, 104, 148);
    EXPECT_EQ(pixel(234, 104), SELECTION_RED);
    EXPECT_EQ(pixel(85, 104), SELECTION_RED);
    EXPECT_EQ(pixel(160, 29), SELECTION_RED);
    EXPECT_TRUE(is_groove(pixel(231, 104)));
    EXPECT_EQ(pixel(233, 104), SELECTION_RED); // texture 0 at the very edge
}

TEST_F(Record, ArtworkFillsTheLabelWithoutText) {
    art[0] = uniform_art(0x30C050);
    draw_record(0, 0, 160, 104, 148);
    EXPECT_EQ(count_colour(140, 94, 180, 118, 0x30C050), 41 * 25);
    EXPECT_TRUE(is_groove(pixel(160 + 50, 104)));
}

TEST_F(Record, LabelLeavingTheFrameIsDropped) {
    std::snprintf(ent[0].label, sizeof ent[0].label, "A LONG LABEL");
    ent[0].version[0] = '\0';
    draw_record(0, 0, 10, 104, 148);
    EXPECT_TRUE(is_groove(pixel(0, 40)));
    EXPECT_EQ(label_marks(10, 148), 0);
}

// An SD card of size 148 at (160, 104): x0 103.76, y0 34.44, W 112.48,
// H 139.12, cut 26.995; label square from (115.01, 72.33), side 89.98.
class Card : public testing::Test {
protected:
    void SetUp() override {
        records_reset();
        paint_screen(MARK);
        add_entry("synth", "ABC");
    }
};

TEST_F(Card, SelectedCardFramedOnAllSides) {
    draw_sdcard(0, 1, 160, 104, 148);
    for (auto [x, y] : {std::pair{102, 104}, {217, 104}, {160, 33}, {160, 174}, {196, 40}})
        EXPECT_EQ(pixel(x, y), SELECTION_RED) << x << "," << y;
    EXPECT_EQ(pixel(200, 40), MARK); // beyond the cut corner
    EXPECT_EQ(pixel(104, 104), 0x34353C);
    EXPECT_EQ(pixel(110, 104), 0x1B1C20);
}

TEST_F(Card, UnselectedCardHasNoRed) {
    draw_sdcard(0, 0, 160, 104, 148);
    EXPECT_EQ(count_colour(0, 0, 319, 239, SELECTION_RED), 0);
    EXPECT_EQ(pixel(102, 104), MARK);
    EXPECT_EQ(pixel(210, 38), MARK); // the cut corner
}

TEST_F(Card, PlainLabelSquareWithDarkText) {
    draw_sdcard(0, 0, 160, 104, 148);
    EXPECT_EQ(pixel(116, 73), 0xECE3D2);
    EXPECT_EQ(pixel(204, 161), 0xECE3D2);
    EXPECT_EQ(pixel(114, 80), 0x1B1C20);
    EXPECT_LT(count_colour(148, 112, 172, 127, 0xECE3D2), 25 * 16); // "ABC"
    // The contact stripes, three pixels on and three off.
    EXPECT_EQ(pixel(119, 45), 0x2A2B31);
    EXPECT_EQ(pixel(116, 45), 0x1B1C20);
}

TEST_F(Card, ArtworkSquareWithoutText) {
    art[0] = uniform_art(0x30C050);
    draw_sdcard(0, 0, 160, 104, 148);
    EXPECT_EQ(count_colour(116, 73, 204, 161, 0x30C050), 89 * 89);
}

} // namespace
