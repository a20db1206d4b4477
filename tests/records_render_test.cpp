// Whole frames of the records menu, checked at telling pixels, and the
// loading screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clock.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "loading.hpp"
#include "png_fixture.hpp"
#include "records.hpp"
#include "records_support.hpp"
#include "render.hpp"
#include "temp_dir.hpp"
#include "vinyl.hpp"

namespace {

constexpr uint32_t BACKGROUND = 0x08090B;
constexpr uint32_t RED = 0xFF2028;
constexpr uint32_t DOT = 0x55565A;
constexpr uint32_t CREAM = 0xF4E8D3;
constexpr uint32_t AMBER = 0xFFB020;
constexpr uint32_t GREY = 0x8B8D91;
constexpr uint32_t PLAIN_LABEL = 0x1D1E22;

// A catalogue of count entries, the last the stock system.
void catalogue(int count) {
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
    EXPECT_TRUE(is_groove(pixel(87, 104)));  // size 148: radius 74
    EXPECT_EQ(pixel(85, 104), RED);          // the selection ring
    EXPECT_EQ(pixel(82, 104), BACKGROUND);
    for (auto [x, y] : {std::pair{159, 216}, {160, 216}, {159, 217}, {160, 217}})
        EXPECT_EQ(pixel(x, y), RED);
    EXPECT_EQ(pixel(164, 217), BACKGROUND);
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
    EXPECT_EQ(pixel(307, 217), RED);
    EXPECT_EQ(pixel(308, 217), RED);
    EXPECT_EQ(pixel(311, 217), BACKGROUND);
    EXPECT_EQ(th_faults, 0);
}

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
    art[4] = uniform_art(0x30C050);
    render(5, 0, 0);
    // Entry 4 is one place left of entry 0, entry 1 one place right.
    EXPECT_EQ(pixel(72, 104), 0x30C050);
    EXPECT_EQ(pixel(72, 47), BACKGROUND); // size 112: radius 56
    EXPECT_TRUE(is_groove(pixel(72, 48)));
    EXPECT_EQ(pixel(248, 80), PLAIN_LABEL);
    EXPECT_TRUE(is_groove(pixel(248, 48)));
}

TEST(Render, ArtworkLookedUpOnlyNearTheCentre) {
    catalogue(8);
    for (int& checked : art_checked)
        checked = 0;
    render(5, 0, 0);
    std::vector<int> checked(art_checked, art_checked + 8);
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
    render(0, 0, 0);
    // "PUSH BOOT 7" starts 14 pixels left of "PUSH BOOT".
    EXPECT_GT(count_colour(8, 228, 210, 239, CREAM), 0);
    EXPECT_EQ(count_colour(235, 228, 248, 239, BACKGROUND), 14 * 12);
    EXPECT_NE(std::vector<uint32_t>(screen, screen + SCREEN_W * SCREEN_H), with_seconds);
}

struct label_case {
    int length;
    int faults;
};

class LabelWidth : public testing::TestWithParam<label_case> {};

TEST_P(LabelWidth, WideLabelsAreCutAndCounted) {
    catalogue(2);
    std::memset(ent[0].label, 'M', GetParam().length);
    ent[0].label[GetParam().length] = '\0';
    render(5, 0, 0);
    EXPECT_EQ(th_faults, GetParam().faults);
    bool found = false;
    for (int i = 0; i < th_ntb; i++)
        if (th_tb[i].y == 182)
            found = th_tb[i].x == 8 && th_tb[i].w == 304;
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelWidth, testing::Values(label_case{38, 0}, label_case{39, 1}),
                         [](const auto& info) { return std::to_string(info.param.length); });

TEST(Render, SdCardThemeNeverBuildsTheTexture) {
    catalogue(3);
    vinyl_ready = 0;
    theme = 1;
    render(5, 0, 0);
    EXPECT_EQ(vinyl_ready, 0);
    EXPECT_EQ(pixel(110, 104), 0x1B1C20); // a card's body
    theme = 0;
    render(5, 0, 0);
    EXPECT_EQ(vinyl_ready, 1);
}

TEST(Render, SdAccessIsACardInBothThemes) {
    records_reset();
    add_entry("sd-access", "SD Card Access", "", 0);
    std::vector<std::vector<uint32_t>> shelves;
    for (int t : {0, 1}) {
        theme = t;
        render(5, 0, 0);
        shelves.emplace_back(screen + 25 * SCREEN_W, screen + 180 * SCREEN_W);
    }
    EXPECT_EQ(shelves[0], shelves[1]);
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
    add_entry("stock", "Stock", "v1.2", 0);
    fallback = c.fallback;
    std::snprintf(note_, sizeof note_, "%s", c.note);
    note_until = now_ms() + c.note_ms;
    render(5, c.starting, 0);
    const uint32_t colours[] = {RED, AMBER, GREY};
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
    void start(const std::string& picture) {
        records_reset();
        if (!picture.empty())
            write_file(dir / "boot/art/rvn-loading.png", picture);
        root = dir.path().string();
        art_root = root.c_str();
        add_entry("rvn-os", "RVN", "");
        add_entry("stock", "Stock", "", 0);
        render(5, 1, 0);
    }
    bool title_drawn() { return count_colour(0, 92, 319, 107, 0xF4E8D3) > 0; }
    temp_dir dir;
    std::string root;
};

TEST_F(Loading, PictureCoversRows59To133) {
    start(png_encode(LOADING_W, LOADING_H,
                     std::vector<uint32_t>(LOADING_W * LOADING_H, 0x80336699)));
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
        x = x * 1103515245 + 12345;
        p = 0xFF000000u | x >> 8;
    }
    return png_encode(w, h, pixels);
}

TEST_F(Loading, TitleWhenThePictureCannotBeUsed) {
    std::string large = noise_png(LOADING_W, LOADING_H);
    ASSERT_GE(large.size(), 32768u);
    const std::pair<const char*, std::string> cases[] = {
        {"missing", ""},
        {"one row too many", png_encode(LOADING_W, LOADING_H + 1,
                                        std::vector<uint32_t>(LOADING_W * (LOADING_H + 1), ~0u))},
        {"over 32 KiB", large},
        {"not a PNG", "GIF89a"},
    };
    for (const auto& [name, picture] : cases) {
        start(picture);
        EXPECT_TRUE(title_drawn()) << name;
        EXPECT_EQ(pixel(36, 59), 0x121212u) << name;
        EXPECT_EQ(th_faults, 0);
        std::filesystem::remove_all(dir / "boot");
    }
}

TEST(Render, StartingFrameOfOtherEntries) {
    catalogue(3);
    render(5, 1, 0);
    EXPECT_EQ(pixel(2, 2), BACKGROUND);
    EXPECT_GT(count_colour(100, 199, 220, 210, RED), 0); // "STARTING..."
}

} // namespace
