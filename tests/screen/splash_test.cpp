// The splash layout, drawn into the back buffer.
#include <gtest/gtest.h>

#include <string>

#include "boot_draw.hpp"
#include "colours.hpp"
#include "back_buffer.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "splash.hpp"

namespace {

// The layout box of the status line: the only FONT_M text at y 168.
const text_box* status_box() {
    // The result points into th_tb itself, so use it before the next splash is drawn.
    for (int i = 0; i < th_ntb; i++)
        if (th_tb[i].y == 168) return &th_tb[i];
    return nullptr;
}

// The space goes with the title: status alone is 14 characters, "Loading Mellow OS" is 7 + 1 + 9 =
// 17, and a title alone keeps the leading space, 10. A width of 136 puts the line at (320 - 136) /
// 2 = 92.
TEST(Splash, StatusLineReadsStatusSpaceTitleCentred) {
    struct {
        const char* title;
        const char* status;
        int width; // of the status line, 0 when none is drawn
    } cases[] = {
        {"", "Starting stock", 14 * 8},
        {"Mellow OS", "Loading", 17 * 8},
        {"Mellow OS", "", 10 * 8}, // " Mellow OS"
        {"", "", 0},
    };
    for (const auto& c : cases) {
        boot_splash(c.title, c.status);
        const text_box* box = status_box();
        if (!c.width) {
            EXPECT_EQ(box, nullptr);
            // With both texts empty the inside of the status box must be plain shade, so ink drawn
            // without a recorded box would show up here.
            for (int x = 6; x < 316; x++)
                for (int y = 162; y < 190; y++) ASSERT_EQ(px(x, y), colour::shade) << x << "," << y;
            continue;
        }
        ASSERT_NE(box, nullptr) << c.status;
        EXPECT_EQ(box->w, c.width) << c.status;
        EXPECT_EQ(box->x, (320 - c.width) / 2) << c.status;
    }
}

TEST(Splash, ALongStatusLineIsCutTo300Pixels) {
    std::string title(60, 'x');
    boot_splash(title.c_str(), "Loading");
    const text_box* box = status_box();
    ASSERT_NE(box, nullptr);
    // The line is centred by its limit, (320 - 300) / 2 = 10, not by the 296 pixels left after
    // cutting, which would give 12.
    EXPECT_EQ(box->x, 10);
    EXPECT_EQ(box->w, 296); // 37 characters of 8 pixels
}

TEST(Splash, AnEntryLabelIsReadAsUtf8AndArgumentsByteByByte) {
    struct {
        text_encoding e;
        int width;
    } cases[] = {{text_encoding::bytes, 13 * 8}, {text_encoding::utf8, 12 * 8}};
    for (const auto& c : cases) {
        boot_splash("N\xC3\xB6rd", "Loading", c.e); // "Loading Nörd"
        const text_box* box = status_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->w, c.width);
    }
    // Relies on UTF-8 being the last case, as its frame is still in the buffer. The ö is character
    // 9 of "Loading Nörd", so its cell starts at 112 + 72 = 184.
    EXPECT_TRUE(shows_latin1(FONT_M, 0xF6, (320 - 12 * 8) / 2 + 9 * 8, 168, colour::bright,
                             colour::shade, px));
}

// The squares are 6 pixels wide in two rows, from 228 and from 234, and the second row starts with
// the other colour. Since 320 is not a multiple of 6, the 54th square begins at 318 and shows just
// two columns.
TEST(Splash, StripAlternatesFromABrightTopLeftSquare) {
    boot_splash("t", "s");
    struct {
        int x, y;
        uint32_t want;
    } cases[] = {
        {0, 228, colour::bright},     {5, 233, colour::bright},      {0, 234, colour::background},
        {6, 228, colour::background}, {6, 234, colour::bright},      {318, 228, colour::background},
        {319, 233, colour::background}, {318, 234, colour::bright},   {319, 239, colour::bright},
    };
    for (const auto& c : cases) EXPECT_EQ(px(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(Splash, HeaderBoxAndLogoAreInPlace) {
    boot_splash("", "Starting stock");
    struct {
        int x, y;
        uint32_t want;
    } cases[] = {
        {100, 10, colour::header},   {6, 5, colour::bright},     {9, 5, colour::logo_dark},
        {17, 16, colour::bright},    {100, 22, colour::rule},    {100, 23, colour::rule},
        {136, 118, colour::accent},  {183, 119, colour::accent}, {135, 118, colour::background},
        {2, 175, colour::accent},    {4, 191, colour::accent},   {5, 160, colour::edge},
        {317, 175, colour::edge},    {100, 191, colour::edge},   {6, 170, colour::shade},
        {1, 175, colour::background}, {0, 140, colour::background},
    };
    for (const auto& c : cases) EXPECT_EQ(px(c.x, c.y), c.want) << c.x << "," << c.y;
    // Logo ink only inside x 69..251, y 36..107.
    int logo_pixels = 0;
    // Searches the rows between the rule, which ends at 23, and the accent line, which starts at
    // 118, so that anything not background must be logo ink.
    for (int y = 24; y < 118; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            if (px(x, y) == colour::background) continue;
            EXPECT_TRUE(x >= 69 && x <= 251 && y >= 36 && y <= 107) << x << "," << y;
            logo_pixels++;
        }
    // The position check above passes on an empty area as well; this lower bound makes a missing
    // logo fail.
    EXPECT_GT(logo_pixels, 2000);
    // Each logo pixel is the bright colour blended by its coverage.
    for (int r = 0; r < LOGO_H; r++)
        for (int c = 0; c < LOGO_W; c++)
            ASSERT_EQ(px(69 + c, 36 + r), blend(colour::background, colour::bright, logo_l[r * LOGO_W + c]))
                << c << "," << r;
    // The credit line, centred across the whole width.
    ASSERT_GE(th_ntb, 2);
    // Boxes are stored in drawing order, so index 1 means the credit line only while it is the
    // second text drawn. Its height of 12 is the line height of FONT_S.
    EXPECT_EQ(th_tb[1].y, 126);
    EXPECT_EQ(th_tb[1].x, (320 - th_tb[1].w) / 2);
    EXPECT_EQ(th_tb[1].h, 12);
    // Title, credit and status line: three boxes, none faulty.
    EXPECT_EQ(th_ntb, 3);
    EXPECT_EQ(th_faults, 0);
}

} // namespace
