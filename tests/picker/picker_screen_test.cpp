// The picker's frame, drawn in-process and checked at telling pixels and at
// the text boxes that the layout check records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colours.hpp"
#include "back_buffer.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "picker_screen.hpp"

namespace {

entry make_entry(const std::string& id, const std::string& label, const std::string& version = "") {
    entry e{};
    std::strncpy(e.id, id.c_str(), sizeof e.id - 1);
    std::strncpy(e.label, label.c_str(), sizeof e.label - 1);
    std::strncpy(e.version, version.c_str(), sizeof e.version - 1);
    return e;
}

// Entry i has a label of (i % 33) + 1 letters, so a row's label width tells
// which entry it shows.
std::vector<entry> numbered_entries(int count) {
    std::vector<entry> v;
    for (int i = 0; i < count; i++)
        v.push_back(make_entry("os" + std::to_string(i), std::string(i % 33 + 1, 'a' + i % 26)));
    return v;
}

// The text box drawn with its top-left corner at (x, y), or null.
const text_box* box_at(int x, int y) {
    for (int i = 0; i < th_ntb; i++)
        if (th_tb[i].x == x && th_tb[i].y == y) return &th_tb[i];
    return nullptr;
}

int boxes_at_x(int x) {
    int count = 0;
    for (int i = 0; i < th_ntb; i++) count += th_tb[i].x == x;
    return count;
}

// True when some pixel of the rectangle x0..x1, y0..y1 has colour c.
bool has_colour(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (px(x, y) == c) return true;
    return false;
}

struct point {
    int x, y;
    uint32_t colour;
};
void expect_points(const std::vector<point>& points) {
    for (const auto& p : points)
        EXPECT_EQ(px(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
}

constexpr picker_frame LIST = {0, 0, -1, 0};
picker_frame carousel(int phase, int slide = 0) { return {0, 1, phase, slide}; }

TEST(PickerList, ScrollKeepsTheSelectionOnTheSixthRow) {
    struct {
        int n, sel, first;
    } cases[] = {
        {10, 9, 0}, {11, 4, 0}, {11, 5, 0}, {11, 6, 1}, {40, 20, 15}, {40, 39, 30}, {3, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " sel " << c.sel);
        auto ent = numbered_entries(c.n);
        picker_draw(ent.data(), c.n, c.sel, 0, LIST);
        int rows = c.n < 10 ? c.n : 10;
        EXPECT_EQ(boxes_at_x(32), rows); // one label per row
        const text_box* first_label = box_at(32, 26);
        ASSERT_NE(first_label, nullptr);
        EXPECT_EQ(first_label->w, 8 * (c.first % 33 + 1));
        int y = 25 + 16 * (c.sel - c.first);
        EXPECT_EQ(px(4, y), colour::accent);           // outline
        EXPECT_EQ(px(6, y + 8), colour::accent);       // bar
        EXPECT_EQ(px(200, y + 1), colour::bevel_light);
        EXPECT_EQ(px(200, y + 14), colour::bevel_dark);
        EXPECT_EQ(px(315, y + 8), colour::accent);
        EXPECT_EQ(px(300, y + 8), colour::row_fill);
    }
}

TEST(PickerList, SelectedRowDecorationAndTextColours) {
    std::vector<entry> ent = {make_entry("a", "Alpha"), make_entry("b", "Beta"), make_entry("stock", "Stock")};
    picker_draw(ent.data(), 3, 1, 0, LIST);
    expect_points({
        {4, 41, colour::accent},   {315, 41, colour::accent},  {4, 56, colour::accent},
        {315, 56, colour::accent}, {3, 48, colour::background}, {316, 48, colour::background},
        {4, 57, colour::background},                            // the row is 16 high
        {5, 42, colour::accent},   {7, 55, colour::accent},     // bar x 5..7, y + 1..14
        {8, 42, colour::bevel_light}, {314, 42, colour::bevel_light},
        {8, 55, colour::bevel_dark},  {314, 55, colour::bevel_dark},
        {300, 48, colour::row_fill},  {4, 25, colour::background}, // row 0 is plain
    });
    // Numbers in x 8..23, labels from x 32: accent and bright when selected.
    EXPECT_TRUE(has_colour(8, 44, 23, 54, colour::accent));
    EXPECT_TRUE(has_colour(8, 28, 23, 38, colour::dim));
    EXPECT_FALSE(has_colour(8, 28, 23, 38, colour::accent));
    EXPECT_TRUE(has_colour(32, 42, 120, 55, colour::bright));
    EXPECT_TRUE(has_colour(32, 26, 120, 39, colour::row_text));
    EXPECT_FALSE(has_colour(32, 26, 120, 39, colour::bright));
    // One digit, right-aligned in (8, 16): it ends at x 24.
    const text_box* number = box_at(24 - text_width(FONT_S, "2"), 44);
    ASSERT_NE(number, nullptr);
}

TEST(PickerList, FortyEntriesWithTheLastSelectedShowEntries31To40) {
    auto ent = numbered_entries(40);
    picker_draw(ent.data(), 40, 39, 0, LIST);
    for (int row = 0; row < 10; row++) {
        const text_box* label = box_at(32, 25 + 16 * row + 1);
        ASSERT_NE(label, nullptr) << row;
        EXPECT_EQ(label->w, 8 * ((30 + row) % 33 + 1)) << row;
        // Two-digit numbers, right-aligned so that they end at x 24.
        const text_box* number = box_at(10, 25 + 16 * row + 3);
        ASSERT_NE(number, nullptr) << row;
        EXPECT_EQ(number->w, 14);
    }
    EXPECT_EQ(px(4, 169), colour::accent);
    EXPECT_EQ(px(4, 153), colour::background);
}

TEST(PickerList, LabelAndVersionAreCutToTheirRoom) {
    struct {
        std::string label, version;
        int label_w, version_x, version_w; // version_w 0: no version drawn
    } cases[] = {
        {std::string(39, 'W'), "", 272, 0, 0},
        {std::string(39, 'W'), "v1.2", 240, 284, 28},
        {"Tracker", std::string(20, '9'), 56, 240, 70},
        {std::string(39, 'W'), std::string(20, '9'), 200, 240, 70},
        {"Short", "10", 40, 298, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " / " + c.version);
        std::vector<entry> ent = {make_entry("a", c.label, c.version), make_entry("stock", "Stock")};
        picker_draw(ent.data(), 2, 1, 0, LIST);
        const text_box* label = box_at(32, 26);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->w, c.label_w);
        const text_box* version = box_at(c.version_x, 28);
        if (c.version_w == 0) {
            EXPECT_EQ(boxes_at_x(c.version_x), 0);
            continue;
        }
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->w, c.version_w);
        EXPECT_LE(version->x + version->w, 312);
    }
}

// An os.json name in UTF-8: measured, centred and drawn one character at a
// time wherever the picker shows it.
TEST(PickerText, Utf8NamesShowAsTheirCharacters) {
    std::vector<entry> ent = {make_entry("tracker-du-nord", "Tracker du N\xC3\xB6rd", "\xC2\xA9 2024"),
                              make_entry("stock", "Stock")};
    picker_draw(ent.data(), 2, 1, 0, LIST);
    const text_box* label = box_at(32, 26);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->w, 15 * 8);
    EXPECT_TRUE(shows_latin1(FONT_M, 0xF6, 32 + 12 * 8, 26, colour::row_text, colour::background, px));
    EXPECT_NE(box_at(312 - 6 * 7, 28), nullptr); // "© 2024"
    EXPECT_TRUE(shows_latin1(FONT_S, 0xA9, 312 - 6 * 7, 28, colour::dim, colour::background, px));

    picker_draw(ent.data(), 2, 0, 0, {3, 1, 0, 0});
    EXPECT_NE(box_at(32 + (256 - 15 * 8) / 2, 145), nullptr); // the caption, centred
    EXPECT_TRUE(shows_latin1(FONT_M, 0xF6, 100 + 12 * 8, 145, colour::bright, colour::background, px));
    const text_box* status = box_at(12, 208);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->w, 20 * 8); // "Tracker du Nörd in 3"
    EXPECT_TRUE(shows_latin1(FONT_M, 0xF6, 12 + 12 * 8, 208, colour::bright, colour::shade, px));
}

// The pin mark: a diamond between the number and the label of its row, or
// above its carousel item; accent in effect, dim while paused. A note takes
// the crash warning's place.
TEST(PickerPin, MarkInTheListAndTheCarouselAndTheNote) {
    auto ent = numbered_entries(4);
    for (int paused : {0, 1}) {
        SCOPED_TRACE(paused);
        uint32_t c = paused ? colour::dim : colour::accent;
        clear_frame();
        picker_draw(ent.data(), 4, 3, 0, {0, 0, -1, 0, 2, paused});
        // Row 3 has its top at y 57: the diamond's middle row is y 65.
        expect_points({{26, 65, c}, {28, 63, c}, {30, 65, c}, {28, 67, c}, {25, 65, colour::background}});
        EXPECT_FALSE(has_colour(25, 25, 31, 56, c));
        clear_frame();
        picker_draw(ent.data(), 4, 2, 0, {0, 1, 0, 0, 2, paused});
        expect_points({{158, 61, c}, {160, 59, c}, {162, 61, c}});
        EXPECT_FALSE(has_colour(50, 55, 56, 65, c)); // above the left neighbour
    }
    clear_frame();
    picker_draw(ent.data(), 4, 0, 1, {0, 0, -1, 0, -1, 0, "Pinned: a"});
    EXPECT_NE(box_at(22, 189), nullptr);
    EXPECT_FALSE(has_colour(8, 189, 20, 205, colour::warning));
    EXPECT_TRUE(has_colour(22, 189, 120, 205, colour::bright));
}

TEST(PickerHeader, SubtitleEndsAtX314) {
    auto ent = numbered_entries(1);
    picker_draw(ent.data(), 1, 0, 0, LIST);
    const text_box* subtitle = box_at(314 - 14 * 7, 5);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->w, 98);
}

TEST(PickerCarousel, OneEntryShowsOnlyTheCentre) {
    std::vector<entry> ent = {make_entry("stock", "Stock")};
    picker_draw(ent.data(), 1, 0, 0, carousel(0));
    EXPECT_EQ(px(160, 99), colour::background); // hole
    EXPECT_EQ(px(168, 99), colour::accent);     // label of the centre disc
    EXPECT_EQ(px(191, 99), colour::edge);       // rim
    EXPECT_EQ(px(266, 99), colour::background);
    EXPECT_EQ(px(54, 99), colour::background);
    EXPECT_EQ(px(156, 181), colour::accent); // the one page dot, x 156..159
    EXPECT_EQ(px(159, 182), colour::accent);
    EXPECT_EQ(px(160, 181), colour::background);
}

TEST(PickerCarousel, TwoEntriesShowTheNeighbourOnTheSideOfTheSlide) {
    std::vector<entry> ent = {make_entry("a", "A"), make_entry("stock", "Stock")};
    struct {
        int slide;
        int shown_x, hidden_x; // centres of the drawn and the missing neighbour
    } cases[] = {{0, 266, 54}, {53, 319, 107}, {-53, 1, 213}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slide);
        picker_draw(ent.data(), 2, 0, 0, carousel(0, c.slide));
        // The neighbour is entry 1, an odd index: a card at half width, front label dim.
        EXPECT_EQ(px(c.shown_x, 99), colour::dim);
        EXPECT_EQ(px(c.hidden_x, 99), colour::background);
    }
}

TEST(PickerCarousel, FiveSlotsAppearOnlyDuringASlide) {
    auto ent = numbered_entries(5);
    picker_draw(ent.data(), 5, 2, 0, carousel(0));
    EXPECT_EQ(px(54, 99), colour::dim);  // entry 1: a card
    EXPECT_EQ(px(266, 99), colour::dim); // entry 3: a card
    EXPECT_EQ(px(10, 99), colour::background);
    // Mid-slide the slot at +2 (centre 372 - 53) enters from the right.
    picker_draw(ent.data(), 5, 2, 0, carousel(0, -53));
    EXPECT_EQ(px(319, 99 - 20), colour::shade); // entry 4: a disc at half width
    EXPECT_EQ(px(319, 99), colour::background); // its hole
    EXPECT_EQ(px(1, 99), colour::dim);
}

TEST(PickerCarousel, CentreItemSpinsAndShowsItsBackMirrored) {
    // Entry 1 is a card; its front has the cut corner at the top right.
    auto ent = numbered_entries(3);
    struct {
        int phase;
        uint32_t top_right, top_left; // (160 +- 25, 74)
    } cases[] = {
        {0, colour::background, colour::shade},
        {12, colour::shade, colour::background}, // back: mirrored, contacts side up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        picker_draw(ent.data(), 3, 1, 0, carousel(c.phase));
        EXPECT_EQ(px(185, 74), c.top_right);
        EXPECT_EQ(px(135, 74), c.top_left);
    }
    // Contacts on the back: bands of four columns every seven, above dy -12.
    picker_draw(ent.data(), 3, 1, 0, carousel(12));
    EXPECT_EQ(px(160 + 18, 80), colour::accent); // u = -18
    EXPECT_EQ(px(160 + 14, 80), colour::shade);  // u = -14: (u + 18) mod 7 = 4
    // At phase 6 and 18 the item is five pixels wide: a disc's rim at both ends.
    for (int phase : {6, 18}) {
        picker_draw(ent.data(), 3, 2, 0, carousel(phase));
        EXPECT_EQ(px(158, 99), colour::edge) << phase;
        EXPECT_EQ(px(162, 99), colour::edge) << phase;
        EXPECT_EQ(px(157, 99), colour::background) << phase;
        EXPECT_EQ(px(163, 99), colour::background) << phase;
    }
}

TEST(PickerCarousel, CentreHalfWidthFollowsThePhase) {
    // Entry 2 is a disc: its rim is drawn at columns -R and R.
    auto ent = numbered_entries(3);
    constexpr int WIDTH[12] = {32, 31, 28, 23, 16, 8, 2, 8, 16, 23, 28, 31};
    for (int phase = 0; phase < 24; phase++) {
        SCOPED_TRACE(phase);
        int r = WIDTH[phase % 12];
        picker_draw(ent.data(), 3, 2, 0, carousel(phase));
        expect_points({{160 - r, 99, colour::edge}, {160 + r, 99, colour::edge},
                       {159 - r, 99, colour::background}, {161 + r, 99, colour::background}});
    }
}

TEST(PickerCarousel, DiscHasAHoleALabelGroovesAndARim) {
    auto ent = numbered_entries(3);
    picker_draw(ent.data(), 3, 2, 0, carousel(0)); // full width: u is the column offset
    // Along the row of the centre, d = u * u: label up to 125, a groove where
    // (d / 40) mod 3 is 0, the rim beyond 930, nothing beyond 1024.
    expect_points({
        {162, 99, colour::background}, {163, 99, colour::accent}, {171, 99, colour::accent},
        {172, 99, colour::edge},       {173, 99, colour::shade},  {175, 99, colour::shade},
        {176, 99, colour::edge},       {190, 99, colour::shade},  {191, 99, colour::edge},
        {192, 99, colour::edge},       {193, 99, colour::background},
        {160, 67, colour::edge},       {160, 66, colour::background}, // dy = -32
    });
}

TEST(PickerCarousel, CardEdgesCutCornerLabelAndContacts) {
    auto ent = numbered_entries(3); // entry 1 is a card
    picker_draw(ent.data(), 3, 1, 0, carousel(0));
    expect_points({
        {134, 99, colour::edge},       {133, 99, colour::background}, // u = -26, -27
        {160, 128, colour::edge},      {160, 129, colour::background}, // dy = 29, 30
        {160, 70, colour::shade},      {160, 69, colour::background}, // dy = -29, -30
        {174, 70, colour::shade},      {175, 70, colour::background}, // the cut: u >= 15, dy < u - 43
        {186, 82, colour::edge},       {186, 81, colour::background},
        {141, 92, colour::accent},     {179, 119, colour::accent},    // label u -19..19, dy -7..20
        {140, 99, colour::shade},      {160, 91, colour::shade},  {160, 120, colour::shade},
    });
    // The back has no label, and its contacts stop above dy -12.
    picker_draw(ent.data(), 3, 1, 0, carousel(12));
    expect_points({{160, 99, colour::shade}, {178, 86, colour::accent}, {178, 87, colour::shade}});
}

TEST(PickerCarousel, SdCardIsAlwaysAFullWidthFrontCard) {
    std::vector<entry> ent = {make_entry("vx-akai", "Akai"), make_entry("sd-access", "SD Card Access"),
                              make_entry("stock", "Stock")};
    // In the centre at phase 6, where any other item is 5 pixels wide.
    picker_draw(ent.data(), 3, 1, 0, carousel(6));
    EXPECT_EQ(px(160 - 26, 99), colour::edge);
    EXPECT_EQ(px(160 + 19, 99), colour::accent);
    EXPECT_EQ(px(160 + 25, 74), colour::background); // the cut corner, not mirrored
    // In a side slot, still at full width and with a dim label.
    picker_draw(ent.data(), 3, 0, 0, carousel(0));
    EXPECT_EQ(px(266 - 26, 99), colour::edge);
    EXPECT_EQ(px(266 + 19, 99), colour::dim);
}

TEST(PickerCarousel, CaptionAndPageDotsFollowTheSelection) {
    std::vector<entry> ent = {make_entry("a", "Alpha", "1.0"), make_entry("b", "Beta"),
                              make_entry("stock", "Stock")};
    picker_draw(ent.data(), 3, 1, 0, carousel(0));
    EXPECT_NE(box_at(32 + (256 - 32) / 2, 145), nullptr); // "Beta", centred
    EXPECT_EQ(boxes_at_x(32 + (256 - 21) / 2), 0);         // no version drawn
    EXPECT_EQ(px(156, 181), colour::accent);
    EXPECT_EQ(px(148, 181), colour::edge);
    EXPECT_EQ(px(164, 182), colour::edge);
    EXPECT_EQ(px(168, 181), colour::background);
    // Alpha's version under its label, centred too.
    picker_draw(ent.data(), 3, 0, 0, carousel(0));
    EXPECT_NE(box_at(32 + (256 - text_width(FONT_S, "1.0")) / 2, 165), nullptr);
}

TEST(PickerPanel, RingAndStatusFollowTheSecondsLeft) {
    std::vector<entry> ent = {make_entry("a", "Alpha"), make_entry("stock", "Stock")};
    struct {
        int seconds;
        uint32_t top, right, left; // ring points at 0, 90 and -90 degrees
        int status_w;
    } cases[] = {
        {7, colour::accent, colour::accent, colour::accent, 8 * 10}, // "Alpha in 7"
        {3, colour::accent, colour::edge, colour::accent, 8 * 10},   // the arc ends at 36 degrees
        {1, colour::edge, colour::edge, colour::edge, 8 * 10},       // -108 degrees
        {0, colour::shade, colour::shade, colour::shade, 8 * 25},    // "Push the encoder to start"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        picker_draw(ent.data(), 2, 0, 0, {c.seconds, 0, -1, 0});
        EXPECT_EQ(px(298, 213), c.top);
        EXPECT_EQ(px(307, 222), c.right);
        EXPECT_EQ(px(289, 222), c.left);
        const text_box* status = box_at(12, 208);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->w, c.status_w);
        EXPECT_NE(box_at(12, 224), nullptr);
        EXPECT_EQ(px(2, 206), colour::edge);
        EXPECT_EQ(px(317, 237), colour::edge);
    }
}

TEST(PickerWarning, ShownInBothModesOnlyWithFallback) {
    std::vector<entry> ent = {make_entry("a", "Alpha"), make_entry("stock", "Stock")};
    for (picker_frame frame : {LIST, carousel(3)})
        for (int fallback : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "carousel " << frame.carousel << " fallback " << fallback);
            picker_draw(ent.data(), 2, 1, fallback, frame);
            // Row 0 of the icon is "...#.....": one cell at (11, 192).
            EXPECT_EQ(px(11, 192), fallback ? colour::warning : colour::background);
            EXPECT_EQ(px(8, 192), colour::background);
            EXPECT_EQ(box_at(22, 189) != nullptr, fallback == 1);
        }
}

TEST(PickerFrame, SameInputsGiveTheSameFrame) {
    auto ent = numbered_entries(12);
    picker_frame frame = {4, 1, 9, 40};
    picker_draw(ent.data(), 12, 7, 1, frame);
    std::vector<uint32_t> first(screen, screen + SCREEN_W * SCREEN_H);
    picker_draw(ent.data(), 12, 2, 0, LIST);
    picker_draw(ent.data(), 12, 7, 1, frame);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), screen));
}

} // namespace
