// Whole frames of the records menu, checked at telling pixels, and the
// loading screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "clock.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "loading.hpp"
#include "png_fixture.hpp"
#include "records.hpp"
#include "records_support.hpp"
#include "render.hpp"
#include "shelf_draw.hpp"
#include "temp_dir.hpp"

namespace {

// Each test fills the catalogue, sets globals such as sel, theme, asking or fallback, calls render
// and then examines the shared screen buffer. The settings come after the catalogue is filled,
// because filling it starts with records_reset. A frame is judged in one of three ways: by single
// pixels and colour counts, by redrawing the expected shapes into the same buffer and comparing,
// or by the text boxes and the fault count that the drawing leaves behind. The last tests cover
// the loading screen, which replaces the menu when the starting entry has the id "rvn-os".
constexpr uint32_t BACKGROUND = 0x08090B;
constexpr uint32_t RED = 0xFF2028;
constexpr uint32_t DOT = 0x55565A;
constexpr uint32_t CREAM = 0xF4E8D3;
constexpr uint32_t AMBER = 0xFFB020;
constexpr uint32_t GREY = 0x8B8D91;
constexpr uint32_t PLAIN_LABEL = 0x1D1E22;

// A catalogue of count entries, the last the stock system.
void catalogue(int count) {
    // The stock entry comes on top of count - 1 numbered ones, so catalogue(1) holds stock alone
    // and catalogue(3) holds os0, os1 and stock at index 2.
    records_reset();
    for (int i = 0; i < count - 1; i++) {
        char id[16];
        std::snprintf(id, sizeof id, "os%d", i);
        add_entry(id, "", "");
    }
    add_entry("stock", "Stock", "", 0);
}

TEST(Render, OneEntryInTheCentre) {
    catalogue(1);
    render(5, 0, 0);
    EXPECT_EQ(th_faults, 0);
    // The record's left edge is at 160 - 74 = 86, so column 87 lies just inside it, 85 falls on
    // the ring around it and 82 is already past the ring.
    EXPECT_TRUE(is_groove(pixel(87, 104)));  // size 148: radius 74
    EXPECT_EQ(pixel(85, 104), RED);          // the selection ring
    EXPECT_EQ(pixel(82, 104), BACKGROUND);
    // The dot's centre (160, 217) is the corner where these four pixels meet, so a disc of radius
    // 2.2 covers all four and ends before column 164.
    for (auto [x, y] : {std::pair{159, 216}, {160, 216}, {159, 217}, {160, 217}})
        EXPECT_EQ(pixel(x, y), RED);
    EXPECT_EQ(pixel(164, 217), BACKGROUND);
    // The header's line runs from column 8 to 311, while the red footer line below is wider, from
    // 4 to 315; the neighbouring pixels prove the ends.
    EXPECT_EQ(pixel(8, 24), 0x28282B);
    EXPECT_EQ(pixel(311, 24), 0x28282B);
    EXPECT_EQ(pixel(312, 24), BACKGROUND);
    EXPECT_EQ(pixel(4, 225), RED);
    EXPECT_EQ(pixel(315, 225), RED);
    EXPECT_EQ(pixel(3, 225), BACKGROUND);
}

TEST(Render, FortyEntriesDotsSpanTheRow) {
    catalogue(40);
    sel = 39;
    render(5, 0, 39);
    // Dots 296 / 39 apart from x 12 to x 308, radius 2.2.
    EXPECT_EQ(pixel(11, 217), DOT);
    EXPECT_EQ(pixel(12, 217), DOT);
    EXPECT_EQ(pixel(19, 217), DOT); // dot 1 at 19.59
    EXPECT_EQ(pixel(8, 217), BACKGROUND);
    // The last dot is centred on 308, so columns 307 and 308 straddle it; it is red because sel is
    // 39.
    EXPECT_EQ(pixel(307, 217), RED);
    EXPECT_EQ(pixel(308, 217), RED);
    EXPECT_EQ(pixel(311, 217), BACKGROUND);
    EXPECT_EQ(th_faults, 0);
}

struct dots_case {
    int count, sel;
    // The row is centred on 160: 27 entries need 26 * 11 = 286 pixels and start at 160 - 143 = 17.
    // With 28 entries 27 * 11 = 297 no longer fits 296, so the row starts at 12 with a spacing of
    // 296 / 27.
    double first, spacing;
};

class Dots : public testing::TestWithParam<dots_case> {};

TEST_P(Dots, RowOfDiscs) {
    const dots_case& c = GetParam();
    catalogue(c.count);
    sel = c.sel;
    render(5, 0, sel);
    // The frame has to be copied first, because the expected dots are drawn into the same screen
    // buffer.
    std::vector<uint32_t> rendered(screen, screen + SCREEN_W * SCREEN_H);
    std::fill_n(screen, SCREEN_W * SCREEN_H, BACKGROUND);
    for (int j = 0; j < c.count; j++)
        circle(j == sel ? RED : DOT, c.first + j * c.spacing, 217, 2.2);
    // These rows hold nothing but dots: the line of text above ends at row 210 and the red footer
    // line is row 225.
    for (int y = 211; y < 225; y++)
        for (int x = 0; x < SCREEN_W; x++)
            ASSERT_EQ(rendered[y * SCREEN_W + x], pixel(x, y)) << x << "," << y;
}

// Eleven apart while the row fits 296 pixels, else spread over exactly 296.
INSTANTIATE_TEST_SUITE_P(Cases, Dots,
                         testing::Values(dots_case{1, 0, 160, 11}, dots_case{3, 2, 149, 11},
                                         dots_case{27, 5, 17, 11},
                                         dots_case{28, 0, 12, 296.0 / 27},
                                         dots_case{40, 39, 12, 296.0 / 39}));

TEST(Render, HalfwayBetweenTwoEntries) {
    catalogue(6);
    sel = 2; // away from the pair, so no ring touches it
    render(5, 0, 0.5);
    // Entries 0 and 1 at distance 44, size 130 (radius 65; the texture
    // leaves the outermost pixel row out).
    for (int x : {116, 204}) {
        EXPECT_EQ(pixel(x, 38), BACKGROUND) << x;
        EXPECT_TRUE(is_groove(pixel(x, 40))) << x;
        EXPECT_TRUE(is_groove(pixel(x, 167))) << x;
        EXPECT_EQ(pixel(x, 169), BACKGROUND) << x;
        EXPECT_EQ(pixel(x, 75), PLAIN_LABEL) << x;
    }
}

TEST(Render, OffsetsWrapAroundTheShelf) {
    catalogue(5);
    // Only entry 4 gets artwork, so its label shows that colour while entry 1 keeps the plain
    // label.
    art[4] = uniform_art(0x30C050);
    render(5, 0, 0);
    // Entry 4 is one place left of entry 0, entry 1 one place right.
    EXPECT_EQ(pixel(72, 104), 0x30C050);
    // The top edge is at 104 - 56 = 48, so row 47 is the last one above the record.
    EXPECT_EQ(pixel(72, 47), BACKGROUND); // size 112: radius 56
    EXPECT_TRUE(is_groove(pixel(72, 48)));
    EXPECT_EQ(pixel(248, 80), PLAIN_LABEL);
    EXPECT_TRUE(is_groove(pixel(248, 48)));
}

TEST(Render, ArtworkLookedUpOnlyNearTheCentre) {
    catalogue(8);
    // The flags are cleared after the catalogue is filled and before render, so whatever is set
    // afterwards comes from this frame.
    for (int& checked : art_checked)
        checked = 0;
    render(5, 0, 0);
    std::vector<int> checked(art_checked, art_checked + 8);
    EXPECT_EQ(checked, (std::vector<int>{1, 1, 1, 0, 0, 0, 1, 1}));
    // 2.75 places out is beyond reach, 2.25 within.
    for (int& checked : art_checked)
        checked = 0;
    // At 0.25 entry 3 is 2.75 places to the right and is skipped, while entry 6 wraps to 2.25
    // places on the left and is looked up. The result therefore equals the one at position 0.
    render(5, 0, 0.25);
    checked.assign(art_checked, art_checked + 8);
    EXPECT_EQ(checked, (std::vector<int>{1, 1, 1, 0, 0, 0, 1, 1}));
}

TEST(Render, QuestionReplacesTheLowerHalf) {
    catalogue(3);
    asking = 1;
    render(5, 0, 0);
    EXPECT_TRUE(is_groove(pixel(87, 104))); // the shelf stays
    EXPECT_GT(count_colour(100, 182, 220, 197, RED), 0);   // "POWER OFF?"
    EXPECT_EQ(count_colour(0, 182, 319, 197, CREAM), 0);   // no label
    EXPECT_GT(count_colour(100, 199, 220, 210, CREAM), 0); // "B3 YES  /  B1 NO"
    // count_colour includes both corners: columns 0 to 319 and rows 211 to 224 make 320 * 14
    // pixels, all of which must be background.
    EXPECT_EQ(count_colour(0, 211, 319, 224, BACKGROUND), 320 * 14); // no dots
    EXPECT_EQ(pixel(4, 225), RED);
    EXPECT_GT(count_colour(8, 228, 42, 239, CREAM), 0);              // "B1 NO"
    EXPECT_EQ(count_colour(44, 228, 269, 239, BACKGROUND), 226 * 12); // no controls line
    EXPECT_GT(count_colour(270, 228, 311, 239, RED), 0);             // "B3 YES"
    EXPECT_EQ(th_faults, 0);
}

TEST(Render, FooterAndCountdown) {
    catalogue(3);
    render(7, 0, 0);
    std::vector<uint32_t> with_seconds(screen, screen + SCREEN_W * SCREEN_H);
    // With 0 seconds the number is left out. The text ends at column 311 either way, so the
    // shorter one starts at 249 and frees columns 235 to 248.
    render(0, 0, 0);
    // "PUSH BOOT 7" starts 14 pixels left of "PUSH BOOT".
    EXPECT_GT(count_colour(8, 228, 210, 239, CREAM), 0);
    EXPECT_EQ(count_colour(235, 228, 248, 239, BACKGROUND), 14 * 12);
    EXPECT_NE(std::vector<uint32_t>(screen, screen + SCREEN_W * SCREEN_H), with_seconds);
}

// The text boxes of a frame in drawing order: where each text went.
using box = std::tuple<int, int, int, int>;

// The order is kept, so a test comparing this list also fails when texts are drawn in a different
// sequence.
std::vector<box> text_boxes() {
    std::vector<box> boxes;
    for (int i = 0; i < th_ntb; i++)
        boxes.emplace_back(th_tb[i].x, th_tb[i].y, th_tb[i].w, th_tb[i].h);
    return boxes;
}

struct layout_case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so a case changes the frame
    // through the globals.
    void (*draw)();
    std::vector<box> boxes;
    int faults;
};

// GoogleTest finds this by argument type and shows the case's name in a failure instead of the
// bytes of the struct.
void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

class TextLayout : public testing::TestWithParam<layout_case> {};

TEST_P(TextLayout, PositionsAndWidths) {
    records_reset();
    add_entry("synth", "Synth OS", "2.1");
    add_entry("stock", "Stock", "", 0);
    GetParam().draw();
    EXPECT_EQ(text_boxes(), GetParam().boxes);
    EXPECT_EQ(th_faults, GetParam().faults);
}

// Boxes are x, y, width and height. Right-hand texts end at 312, as in 263 + 49, which leaves the
// same 8 pixels as the left margin.
const box HEADER = {8, 6, 72, 16}, THEME_RIGHT = {263, 8, 49, 12};
const box CONTROLS = {8, 228, 203, 12};

const layout_case LAYOUT_CASES[] = {
    {"records_frame", [] { render(5, 0, 0); },
     {HEADER, THEME_RIGHT, {128, 182, 64, 16}, {149, 199, 21, 12}, CONTROLS, {235, 228, 77, 12}},
     0},
    {"card_frame_without_countdown",
     [] {
         // Theme 1 leaves every text box where theme 0 has it; only the last one differs, and that
         // comes from the 0 seconds: 249 + 63 = 312.
         theme = 1;
         render(0, 0, 0);
     },
     {HEADER, THEME_RIGHT, {128, 182, 64, 16}, {149, 199, 21, 12}, CONTROLS, {249, 228, 63, 12}},
     0},
    {"countdown_too_wide", [] { render(2147483647, 0, 0); },
     {HEADER, THEME_RIGHT, {128, 182, 64, 16}, {149, 199, 21, 12}, CONTROLS, {228, 228, 84, 12}},
     1},
    {"crash_message_and_odd_label",
     [] {
         // Stock's five letters at 8 pixels each are 40 wide and start at 160 - 20 = 140. The
         // crash message takes the place of the version line.
         sel = 1;
         fallback = 1;
         render(5, 0, 1);
     },
     {HEADER, THEME_RIGHT, {140, 182, 40, 16}, {62, 199, 196, 12}, CONTROLS, {235, 228, 77, 12}},
     0},
    {"empty_label_and_version",
     [] {
         // An empty text leaves no box at all, so the list goes straight from the theme name to
         // the controls.
         ent[0].label[0] = ent[0].version[0] = '\0';
         render(5, 0, 0);
     },
     {HEADER, THEME_RIGHT, CONTROLS, {235, 228, 77, 12}}, 0},
    {"question",
     [] {
         // The question and its answers take the places of label and version, and the two button
         // hints replace the controls and the countdown.
         asking = 1;
         render(5, 0, 0);
     },
     {HEADER, THEME_RIGHT, {120, 182, 80, 16}, {104, 199, 112, 12}, {8, 228, 35, 12}, {270, 228, 42, 12}},
     0},
    {"utf8_label_and_version",
     [] {
         // Widths count characters, not bytes: this label has 16 bytes but 15 characters, hence 15
         // * 8 = 120 pixels. The version below has 7 bytes and 6 characters, hence 6 * 7 = 42.
         std::snprintf(ent[0].label, sizeof ent[0].label, "Tracker du N\xC3\xB6rd");
         std::snprintf(ent[0].version, sizeof ent[0].version, "\xC2\xA9 2024");
         render(5, 0, 0);
     },
     {HEADER, THEME_RIGHT, {100, 182, 120, 16}, {139, 199, 42, 12}, CONTROLS, {235, 228, 77, 12}},
     0},
    {"loading_title",
     [] {
         // This id together with the starting flag selects the loading screen, which has three
         // texts of its own and neither header nor footer.
         std::snprintf(ent[0].id, sizeof ent[0].id, "rvn-os");
         render(5, 1, 0);
     },
     {{124, 92, 72, 16}, {84, 163, 152, 16}, {58, 189, 203, 12}}, 0},
};

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TextLayout, testing::ValuesIn(LAYOUT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole shelf: the entries drawn, in which order, where and how large.
struct placed {
    int entry;
    // x is the centre. The first place out moves it by 88 pixels and shrinks the size from 148 to
    // 112; beyond that a place adds 57 pixels and takes 24 off the size. An entry 0.75 to the
    // right is at 160 + 66 = 226 with size 148 - 27 = 121; one 1.25 to the left is at 160 - 102.25
    // = 57.75 with size 112 - 6 = 106.
    double x, size;
};

struct shelf_case {
    const char* name;
    int count, sel, theme;
    // Where the shelf stands, independent of sel: in "three_halfway" it is 0.5 while the ring
    // belongs to entry 2, off to the right.
    double position;
    // The farthest entries come first so that nearer ones overlap them. Entries out of reach are
    // missing: with six entries at 0.25, entry 3 is 2.75 places away and only five are listed.
    std::vector<placed> drawn; // in drawing order
};

void PrintTo(const shelf_case& c, std::ostream* os) { *os << c.name; }

class Shelf : public testing::TestWithParam<shelf_case> {};

TEST_P(Shelf, OrderPlacesAndSizes) {
    const shelf_case& c = GetParam();
    catalogue(c.count);
    // Entry 3 becomes a card even in the records theme, which lets the larger shelves mix both
    // shapes. Smaller catalogues have no entry 3.
    if (c.count > 3)
        std::snprintf(ent[3].id, sizeof ent[3].id, "sd-access");
    sel = c.sel;
    theme = c.theme;
    render(5, 0, c.position);
    std::vector<uint32_t> rendered(screen, screen + SCREEN_W * SCREEN_H);
    std::fill_n(screen, SCREEN_W * SCREEN_H, BACKGROUND);
    for (const placed& p : c.drawn) {
        bool card = theme == 1 || std::strcmp(ent[p.entry].id, "sd-access") == 0;
        (card ? draw_sdcard : draw_record)(p.entry, p.entry == sel, p.x, 104, p.size);
    }
    // The rows between the header's line and the label line.
    for (int y = 25; y < 182; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (rendered[y * SCREEN_W + x] != pixel(x, y)) {
                // Stopping at the first difference keeps one misplaced entry from reporting
                // thousands of pixels.
                ADD_FAILURE() << "first difference at " << x << "," << y;
                return;
            }
}

// Equal offsets are left in the order the exchanges give, which is neither
// the catalogue's nor that of a stable sort.
const shelf_case SHELF_CASES[] = {
    {"two_halfway", 2, 0, 0, 0.5, {{0, 116, 130}, {1, 204, 130}}},
    {"three_centred_on_the_middle", 3, 1, 0, 1, {{0, 72, 112}, {2, 248, 112}, {1, 160, 148}}},
    {"three_halfway", 3, 2, 0, 0.5, {{2, 276.5, 100}, {1, 204, 130}, {0, 116, 130}}},
    {"five_wrapping", 5, 0, 0, 0,
     {{2, 305, 88}, {3, 15, 88}, {1, 248, 112}, {4, 72, 112}, {0, 160, 148}}},
    {"five_quarter_past_wrapping_to_the_left", 5, 0, 0, 0.25,
     {{3, 0.75, 82}, {2, 290.75, 94}, {4, 57.75, 106}, {1, 226, 121}, {0, 138, 139}}},
    {"six_quarter_past_cards", 6, 1, 1, 0.25,
     {{4, 0.75, 82}, {2, 290.75, 94}, {5, 57.75, 106}, {1, 226, 121}, {0, 138, 139}}},
    {"six_three_quarters_with_a_card", 6, 2, 0, 0.75,
     {{3, 319.25, 82}, {5, 29.25, 94}, {2, 262.25, 106}, {0, 94, 121}, {1, 182, 139}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Shelf, testing::ValuesIn(SHELF_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct label_case {
    int length;
    int faults;
};

class LabelWidth : public testing::TestWithParam<label_case> {};

TEST_P(LabelWidth, WideLabelsAreCutAndCounted) {
    catalogue(2);
    // At 8 pixels a letter, 38 letters fill the 304 pixels between the margins exactly. The 39th
    // would need 312, so the text is cut to the same box and one fault is counted.
    std::memset(ent[0].label, 'M', GetParam().length);
    ent[0].label[GetParam().length] = '\0';
    render(5, 0, 0);
    EXPECT_EQ(th_faults, GetParam().faults);
    // Stays false when no text was drawn on the label's row, so a label that vanished fails too.
    bool found = false;
    for (int i = 0; i < th_ntb; i++)
        if (th_tb[i].y == 182)
            found = th_tb[i].x == 8 && th_tb[i].w == 304;
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelWidth, testing::Values(label_case{38, 0}, label_case{39, 1}),
                         [](const auto& info) { return std::to_string(info.param.length); });

TEST(Render, SdAccessIsACardInBothThemes) {
    records_reset();
    add_entry("sd-access", "SD Card Access", "", 0);
    std::vector<std::vector<uint32_t>> shelves;
    for (int t : {0, 1}) {
        theme = t;
        render(5, 0, 0);
        // Rows 25 to 179, the end being exclusive: the shelf without the header above it or the
        // label below.
        shelves.emplace_back(screen + 25 * SCREEN_W, screen + 180 * SCREEN_W);
    }
    EXPECT_EQ(shelves[0], shelves[1]);
    // The card's body colour, which shows that the two equal shelves are both cards and not both
    // records.
    EXPECT_EQ(pixel(110, 104), 0x1B1C20);
}

struct info_case {
    const char* name;
    int starting, fallback;
    const char* note;
    int note_ms; // note_until relative to now
    uint32_t colour;
};

void PrintTo(const info_case& c, std::ostream* os) { *os << c.name; }

class InfoLine : public testing::TestWithParam<info_case> {};

TEST_P(InfoLine, FirstCaseThatApplies) {
    const info_case& c = GetParam();
    records_reset();
    // The id must not be "rvn-os", or the starting case would draw the loading screen, which has
    // no such line.
    add_entry("stock", "Stock", "v1.2", 0);
    fallback = c.fallback;
    std::snprintf(note_, sizeof note_, "%s", c.note);
    // A negative offset puts the end of the note in the past, so "NOTE" is still stored but has
    // expired.
    note_until = now_ms() + c.note_ms;
    render(5, c.starting, 0);
    const uint32_t colours[] = {RED, AMBER, GREY};
    // Only the expected colour may appear in the row; finding either of the others means that a
    // case lower in the order was drawn as well or instead.
    for (uint32_t colour : colours)
        EXPECT_EQ(count_colour(8, 199, 311, 210, colour) > 0, colour == c.colour)
            << std::hex << colour;
}

const info_case INFO_CASES[] = {
    {"starting", 1, 1, "NOTE", 10000, RED},
    {"note", 0, 1, "NOTE", 10000, RED},
    {"expired_note_gives_crash", 0, 1, "NOTE", -1, AMBER},
    {"version", 0, 0, "NOTE", -1, GREY},
};

INSTANTIATE_TEST_SUITE_P(Cases, InfoLine, testing::ValuesIn(INFO_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The loading screen of the "rvn-os" entry with a picture file of the given
// content under boot/art.
class Loading : public testing::Test {
protected:
    // The picture file and art_root have to be in place before render draws the frame. An empty
    // string writes no file, which stands for a missing picture.
    void start(const std::string& picture) {
        records_reset();
        if (!picture.empty())
            write_file(dir / "boot/art/rvn-loading.png", picture);
        root = dir.path().string();
        // art_root points into the member root, not into a temporary, so it stays valid while the
        // test runs. Assigning root again can move its characters, hence the pointer is set anew
        // on each call.
        art_root = root.c_str();
        add_entry("rvn-os", "RVN", "");
        add_entry("stock", "Stock", "", 0);
        render(5, 1, 0);
    }
    // Rows 92 to 107 are those of the title's box. They lie inside the picture's rows 59 to 133,
    // so cream there means that the title was drawn in the picture's place.
    bool title_drawn() { return count_colour(0, 92, 319, 107, 0xF4E8D3) > 0; }
    temp_dir dir;
    std::string root;
};

TEST_F(Loading, PictureCoversRows59To133) {
    start(png_encode(LOADING_W, LOADING_H,
                     std::vector<uint32_t>(LOADING_W * LOADING_H, 0x80336699)));
    // The picture spans columns 36 to 283, 248 pixels centred in 320; the four checks after the
    // corners look one pixel outside each side.
    EXPECT_EQ(pixel(36, 59), 0x336699); // alpha ignored
    EXPECT_EQ(pixel(283, 133), 0x336699);
    EXPECT_EQ(pixel(36, 58), 0x121212);
    EXPECT_EQ(pixel(36, 134), 0x121212);
    EXPECT_EQ(pixel(35, 100), 0x121212);
    EXPECT_EQ(pixel(284, 100), 0x121212);
    EXPECT_FALSE(title_drawn());
    EXPECT_GT(count_colour(0, 163, 319, 178, 0xF4E8D3), 0);
    EXPECT_GT(count_colour(0, 189, 319, 200, 0x8B8D91), 0);
    EXPECT_EQ(th_faults, 0);
}

std::string noise_png(int w, int h) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    uint32_t x = 12345;
    for (uint32_t& p : pixels) {
        // The unsigned product wraps at 32 bits, and the fixed start value gives the same noise on
        // every run. Noise hardly compresses, which is what makes the file large.
        x = x * 1103515245 + 12345;
        p = 0xFF000000u | x >> 8;
    }
    return png_encode(w, h, pixels);
}

// A plain loading picture followed by bytes that the decoder ignores, so
// that the file has the given size.
std::string padded_picture(size_t size) {
    std::string picture = png_encode(LOADING_W, LOADING_H,
                                     std::vector<uint32_t>(LOADING_W * LOADING_H, 0xFF336699));
    // resize would cut the file if size were below the encoded length; the single colour keeps
    // that length small.
    picture.resize(size, '\0');
    return picture;
}

TEST_F(Loading, PictureJustUnder32KiB) {
    // The largest size accepted; one byte more is the "exactly 32 KiB" case of the next test.
    start(padded_picture(32767));
    EXPECT_EQ(pixel(36, 59), 0x336699u);
    EXPECT_FALSE(title_drawn());
}

TEST_F(Loading, TitleWhenThePictureCannotBeUsed) {
    std::string large = noise_png(LOADING_W, LOADING_H);
    // Makes sure that the noise picture really exceeds the limit, since its dimensions are right
    // and size must be the reason it is refused.
    ASSERT_GE(large.size(), 32768u);
    // Each picture breaks one condition. The last declares the right dimensions, but its data are
    // one byte longer than the rows, each of which takes a filter byte and four bytes a pixel.
    const std::pair<const char*, std::string> cases[] = {
        {"missing", ""},
        {"one row too many", png_encode(LOADING_W, LOADING_H + 1,
                                        std::vector<uint32_t>(LOADING_W * (LOADING_H + 1), ~0u))},
        {"over 32 KiB", large},
        {"exactly 32 KiB", padded_picture(32768)},
        {"one column short", png_encode(LOADING_W - 1, LOADING_H,
                                        std::vector<uint32_t>((LOADING_W - 1) * LOADING_H, ~0u))},
        {"not a PNG", "GIF89a"},
        // Image data a byte longer than its rows need: refused, not decoded
        // into as much memory as the data inflate to.
        {"data past what the header needs",
         png_with_data(LOADING_W, LOADING_H, 0,
                       zlib_stored(std::string(LOADING_H * (1 + LOADING_W * 4) + 1, '\x01')))},
    };
    for (const auto& [name, picture] : cases) {
        start(picture);
        EXPECT_TRUE(title_drawn()) << name;
        EXPECT_EQ(pixel(36, 59), 0x121212u) << name;
        EXPECT_EQ(th_faults, 0);
        // All cases share one directory, so the picture is removed to keep it from reaching the
        // next case.
        std::filesystem::remove_all(dir / "boot");
    }
}

TEST(Render, StartingFrameOfOtherEntries) {
    catalogue(3);
    render(5, 1, 0);
    // The corner keeps the menu's background instead of the loading screen's 0x121212: other ids
    // stay on the menu and only get the red line.
    EXPECT_EQ(pixel(2, 2), BACKGROUND);
    EXPECT_GT(count_colour(100, 199, 220, 210, RED), 0); // "STARTING..."
}

} // namespace
