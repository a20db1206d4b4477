// The shelf's drawing primitives: discs, self-fitting labels, the record
// texture, records and SD cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "artwork.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "records.hpp"
#include "records_support.hpp"
#include "shelf_draw.hpp"
#include "vinyl.hpp"
#include "vinyl_formula.hpp"

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t MARK = 0x123456; // a colour none of the routines paints

// Returns the whole frame by value, so a picture survives the next drawing into the shared screen
// buffer and two pictures can be compared pixel for pixel.
std::vector<uint32_t> frame_copy() { return {screen, screen + SCREEN_W * SCREEN_H}; }

void paint_screen(uint32_t c) {
    for (uint32_t& p : screen)
        p = c;
}

// The centre (100.5, 50.5) is the middle of pixel (100, 50), so the squared distance to a
// neighbouring pixel is the whole number dx * dx + dy * dy and the expected shades can be listed
// by it.
TEST(Circle, RadiusTwoPointTwoOnAPixelCentre) {
    records_reset();
    circle(WHITE, 100.5, 50.5, 2.2);
    for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++) {
            int d2 = dx * dx + dy * dy;
            // Coverage is (2.2 + 0.5 - distance) * 255, truncated. At distance 2 that is 0.7 * 255
            // = 178, at the square root of 5 it is 0.464 * 255 = 118, and at the square root of 8
            // it is negative, so the pixel stays at the 0 the reset left. Up to a squared distance
            // of 2 it exceeds 255 and the pixel is solid.
            uint32_t expected = d2 <= 2 ? WHITE : d2 == 4 ? blend(0, WHITE, 178)
                                               : d2 == 5 ? blend(0, WHITE, 118)
                                                         : 0;
            EXPECT_EQ(pixel(100 + dx, 50 + dy), expected) << dx << "," << dy;
        }
}

TEST(Circle, ClipsAtTheFrameEdges) {
    records_reset();
    circle(WHITE, 0, 0, 3);
    // (320, 240) is the outer corner of the last pixel, whose centre is about 0.71 away and so
    // well inside the radius.
    circle(WHITE, 320, 240, 3);
    // Far outside the frame: the loops must be clipped before anything is indexed with these
    // coordinates.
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
    text_encoding e = text_encoding::bytes;
};

// GoogleTest finds this through the namespace of label_case, so it has to stay in the same one; a
// failing case is then reported by its name.
void PrintTo(const label_case& c, std::ostream* os) { *os << c.name; }

// Appends the whole byte sequence each time, so the result has the given number of characters but,
// for a two-byte one, twice as many bytes.
std::string utf8_repeat(const char* character, int times) {
    std::string s;
    for (int i = 0; i < times; i++) s += character;
    return s;
}

class LabelText : public testing::TestWithParam<label_case> {};

// Compares the frame label_text leaves with one made by draw_text from the expected font and text.
// With a null font the second frame stays as the reset left it, so equality then means that
// label_text drew nothing.
TEST_P(LabelText, DrawsAllOrNothing) {
    const label_case& c = GetParam();
    records_reset();
    label_text(c.cx, c.y, c.max, c.text.c_str(), WHITE, c.e);
    // Has to be taken before the second reset, which wipes the frame for the reference drawing.
    std::vector<uint32_t> drawn = frame_copy();
    records_reset();
    if (c.f)
        draw_text(*c.f, c.cx - text_width(*c.f, c.expected.c_str(), c.e) / 2, c.y, c.expected.c_str(),
                  WHITE, c.e);
    EXPECT_EQ(drawn, frame_copy());
    EXPECT_EQ(th_ntb, 0);
    EXPECT_EQ(th_faults, 0);
}

// The expected results fit characters 8 pixels wide in FONT_M and 7 in FONT_S. Ten letters take 80
// pixels in the medium font, so a limit of 80 just holds them and 70 forces the small one. A
// shortened text in 80 pixels has nine characters and two dots, 77 pixels, as a tenth would make
// 84. Two dots alone need 14, hence nothing at 13. A text that would cross a frame edge is dropped
// whole, not clipped: at y 224 sixteen rows still end at 240, at 225 they do not.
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
    // UTF-8 texts are measured and shortened one character at a time.
    {"utf8_fits_medium", 160, 50, 120, "Tracker du N\xC3\xB6rd", &FONT_M, "Tracker du N\xC3\xB6rd",
     text_encoding::utf8},
    {"utf8_shortened_by_characters", 160, 50, 80, utf8_repeat("\xC3\x84", 25), &FONT_S,
     utf8_repeat("\xC3\x84", 9) + "..", text_encoding::utf8},
    {"utf8_bad_sequence_goes_whole", 160, 50, 80, "abc\xE2\x82" "defghijklm", &FONT_S,
     "abc\xE2\x82" "defgh..", text_encoding::utf8},
    {"utf8_as_bytes", 160, 50, 80, utf8_repeat("\xC3\x84", 25), &FONT_S, std::string(9, '?') + "..",
     text_encoding::bytes},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LabelText, testing::ValuesIn(LABEL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Vinyl, DiscRimAndGrooveLevels) {
    for (int r = 0; r < VINYL_SIZE; r++)
        for (int c = 0; c < VINYL_SIZE; c++) {
            // Distance from the middle of the texture to the middle of the texel, in texels.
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
    // Along 0.68 rad the sector term is near its full 57, so the shade is about 72 or more. A
    // quarter turn away it is 0 and the shade cannot pass 17 + 6 + 2 = 25.
    EXPECT_GT(at(0.68, 80), 60);
    EXPECT_GT(at(0.68 + M_PI, 80), 60);
    EXPECT_LT(at(0.68 + M_PI / 2, 80), 30);
}

// Every texel of the table as the formula gives it, with the power and the
// angle written out here, and as the generator's form gives it.
TEST(Vinyl, EveryTexelFollowsTheFormula) {
    // Counts the wrong texels while the message is given for the first five, so a broken table
    // does not flood the output.
    int wrong = 0;
    for (int r = 0; r < VINYL_SIZE; r++)
        for (int c = 0; c < VINYL_SIZE; c++) {
            double dx = c + 0.5 - 128, dy = r + 0.5 - 128, d = std::sqrt(dx * dx + dy * dy);
            int expected = 0;
            if (d > 125 && d <= 127) {
                expected = 66;
            } else if (d <= 125) {
                // Doubling the angle gives the cosine two peaks half a turn apart, the two bright
                // sectors.
                double k = std::cos(2 * (std::atan2(dy, dx) - 0.68));
                // Negative k must be cut off first: the power is even, so k = -1 would give 1 and
                // light two more sectors across the real ones.
                double g = 17 + (k > 0 ? 57 * std::pow(k, 10) : 0);
                double v = g + 3 * (std::sin(9.5 * d) + 1) + 2 * std::sin(3.2 * d);
                // 0 is kept for texels outside the disc, which reference_record leaves unpainted,
                // so a disc texel must be at least 1.
                expected = std::max(1, static_cast<int>(v));
            }
            int got = vinyl[r * VINYL_SIZE + c];
            if ((got != expected || got != vinyl_formula::texel(c, r)) && wrong++ < 5)
                ADD_FAILURE() << c << "," << r << ": " << got << " instead of " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

// The artwork sampler as it first was, a call per pixel: the drawing
// routines' samples must be exactly its results.
uint32_t direct_art_over(uint32_t background, const uint32_t* image, double u, double v) {
    double fx = u * 128, fy = v * 128;
    // Written as negated ranges so that NaN, which fails every comparison, also returns the
    // background, and so that huge values never reach the conversion to int, where they would be
    // undefined.
    if (!(fx > -1.0 && fx < 128) || !(fy > -1.0 && fy < 128))
        return background;
    // The conversion truncates towards zero, so values between -1 and 0 also read column or row 0.
    // The image's edge is therefore sampled up to one texel before its start, while 128 is already
    // outside.
    uint32_t pixel = image[size_t(int(fy)) * 128 + size_t(int(fx))];
    uint32_t a = pixel >> 24;
    if (a == 0)
        return background;
    if (a == 255)
        return pixel & 0xFFFFFF;
    // Red and blue are mixed in one multiplication: 255 * 255 fits in 16 bits, so blue cannot
    // spill into red. The weights add up to 255 but the shift divides by 256, so white over white
    // at alpha 128 gives 254. The drawing routines must match this rounding, and alpha 0 and 255
    // are returned exactly above.
    uint32_t rb = (((pixel & 0xFF00FF) * a + (background & 0xFF00FF) * (255 - a)) >> 8) & 0xFF00FF;
    uint32_t g = (((pixel & 0xFF00) * a + (background & 0xFF00) * (255 - a)) >> 8) & 0xFF00;
    return rb | g;
}

TEST(ArtSampling, SameAsTheDirectFormForEveryFraction) {
    // Every alpha and many colours, over backgrounds from black to white;
    // fractions across the image and beyond it on both sides, with the
    // steps between columns approached from both sides, and the odd values.
    std::vector<uint32_t> image(128 * 128);
    // The multiplication scatters the colours so that neighbouring texels differ, and the alpha
    // runs through 0 to 255 every two rows of 128.
    for (size_t i = 0; i < image.size(); i++)
        image[i] = (uint32_t(i * 2654435761u) & 0x00FFFFFF) | uint32_t(i % 256) << 24;
    // -1.0 / 128 scales to exactly -1 and is outside; the next value towards zero is just inside
    // and reads column 0.
    std::vector<double> fractions = {NAN, INFINITY, -INFINITY, 1e300, -1e300, -1.0 / 128,
                                     std::nextafter(-1.0 / 128, 0.0), -0.0};
    // Goes from 140 texels before the image to 270 after its start. The tiny nudges fall on either
    // side of a column boundary, and 0.37 of the image's width, 47.36 texels, lands between
    // boundaries.
    for (int k = -140; k <= 270; k++)
        for (double nudge : {-1e-12, 0.0, 1e-12, 0.37})
            fractions.push_back(k / 128.0 + nudge);
    int wrong = 0;
    for (uint32_t bg : {0x000000u, 0x101114u, 0x2A2B30u, 0xFFFFFFu})
        for (double u : fractions)
            for (double v : fractions) {
                uint32_t expected = direct_art_over(bg, image.data(), u, v);
                if (art_over(bg, image.data(), u, v) != expected && wrong++ < 5)
                    ADD_FAILURE() << u << ", " << v << " over " << std::hex << bg;
                // Here the two axes are turned into indices separately, so a fraction outside on
                // one axis must still make art_at return the background.
                if (art_at(bg, image.data(), art_index(u), art_index(v)) != expected && wrong++ < 5)
                    ADD_FAILURE() << "by index " << u << ", " << v << " over " << std::hex << bg;
            }
    EXPECT_EQ(wrong, 0);
}

// Straightforward per-pixel forms of the shelf objects, to hold the drawing
// routines' line-by-line shortcuts to the same pixels.
long long truncated(double v) { return static_cast<long long>(v); }

// Takes long long so that coordinates far outside the frame can be tested before they are used as
// an index.
bool on_screen(long long x, long long y) { return x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H; }

// Anti-aliased disc: pixels are solid up to r - 0.5 from the centre, fade over the next pixel's
// width and are untouched from r + 0.5 on. The extra 1 in the loop bounds covers that soft edge.
void reference_circle(uint32_t colour, double cx, double cy, double r) {
    for (long long i = truncated(cy - r - 1); i <= truncated(cy + r + 1); i++)
        for (long long j = truncated(cx - r - 1); j <= truncated(cx + r + 1); j++) {
            double dx = j + 0.5 - cx, dy = i + 0.5 - cy, d2 = dx * dx + dy * dy;
            if (!(d2 < (r + 0.5) * (r + 0.5)) || !on_screen(j, i))
                continue;
            uint32_t& p = screen[i * SCREEN_W + j];
            auto coverage = static_cast<unsigned>((r + 0.5 - std::sqrt(d2)) * 255);
            // Coverage 255 is painted directly rather than blended, so the inside gets exactly the
            // given colour.
            if (d2 <= (r - 0.5) * (r - 0.5) || coverage > 254)
                p = colour;
            else if (coverage > 0)
                p = blend(p, colour, coverage);
        }
}

// Paints in order: the selection disc, the record over it, then the text. For size 148 the
// record's radius R is 74 and the label's radius L is 47.36.
void reference_record(int index, int selected, double cx, double cy, double size) {
    // The artwork is stretched over more than the label's diameter, so the label shows the middle
    // 90 percent of it: at the label's edge dx / span is 0.45, which gives fractions from 0.05 to
    // 0.95.
    double R = size * 0.5, L = R * 0.64, span = 2 * L / 0.9;
    const uint32_t* image = art[index];
    // Drawn first and two pixels larger, so the record covers all but a ring of it.
    if (selected)
        reference_circle(SELECTION_RED, cx, cy, R + 2);
    for (long long i = truncated(cy - R); i <= truncated(cy + R); i++)
        for (long long j = truncated(cx - R); j <= truncated(cx + R); j++) {
            double dx = j + 0.5 - cx, dy = i + 0.5 - cy, d2 = dx * dx + dy * dy;
            if (!on_screen(j, i) || d2 > R * R)
                continue;
            // Maps the offset from the centre onto the 256 texels of the vinyl table, whatever the
            // record's size.
            long long u = truncated((dx / size + 0.5) * 256), v = truncated((dy / size + 0.5) * 256);
            if (u < 0 || u > 255 || v < 0 || v > 255)
                continue;
            uint32_t g = vinyl[v * VINYL_SIZE + u];
            // A texel of 0 leaves what is already there, which is the selection colour on a
            // selected record and the screen otherwise.
            if (g == 0)
                continue;
            uint32_t& p = screen[i * SCREEN_W + j];
            if (d2 < L * L) {
                // The last 1.5 pixels of the label form a rim in its own colour. Under artwork the
                // ground still matters, because translucent texels let it through.
                uint32_t ground = d2 > (L - 1.5) * (L - 1.5) ? 0x2A2B30u : image ? 0x101114u : 0x1D1E22u;
                p = image ? direct_art_over(ground, image, dx / span + 0.5, dy / span + 0.5) : ground;
            } else {
                // Grey with one more step of blue; the table's largest shade is 81, so the
                // addition cannot carry into green.
                p = (g << 16) | (g << 8) | (g + 1);
            }
        }
    const entry& e = ent[index];
    bool versioned = e.version[0] != '\0';
    // Artwork takes the place of the text, and below size 96 the label is left blank.
    if (image || size < 96)
        return;
    // With a version below it the label starts 10 pixels above the centre; alone it starts 5
    // above.
    label_text(static_cast<int>(cx), static_cast<int>(cy - (versioned ? 10 : 5)),
               static_cast<int>(L * 1.7), e.label, 0xF4E8D3);
    if (versioned)
        label_text(static_cast<int>(cx), static_cast<int>(cy) + 3, static_cast<int>(L * 1.6),
                   e.version, 0x8B8D91);
}

// Paints the selection frame, the card with its stripes and label square, then the text. The
// square is 0.8 of the width and ends 0.1 of the width above the bottom, the same margin as at its
// sides.
void reference_card(int index, int selected, double cx, double cy, double size) {
    double H = size * 0.94, W = size * 0.76, x0 = cx - W / 2, y0 = cy - H / 2;
    double C = W * 0.24, A = W * 0.8, ax0 = cx - A / 2, ay0 = y0 + H - A - W * 0.1;
    const uint32_t* image = art[index];
    if (selected)
        for (long long i = truncated(y0 - 2); i < truncated(y0 + H + 2); i++)
            for (long long j = truncated(x0 - 2); j < truncated(x0 + W + 2); j++)
                if (on_screen(j, i) && (j + 0.5 - (x0 - 2)) - (i + 0.5 - (y0 - 2)) <= W + 2 - C)
                    screen[i * SCREEN_W + j] = SELECTION_RED;
    for (long long i = truncated(y0); i < truncated(y0 + H); i++)
        for (long long j = truncated(x0); j < truncated(x0 + W); j++) {
            double px = j + 0.5 - x0, py = i + 0.5 - y0;
            if (!on_screen(j, i) || px - py > W - C)
                continue;
            // The border is 1.5 pixels wide on the straight sides and measures 2 along a row at
            // the cut.
            bool edge = px < 1.5 || py < 1.5 || px > W - 1.5 || py > H - 1.5 || px - py > W - C - 2;
            uint32_t colour = edge ? 0x34353C : 0x1B1C20;
            // Odd groups of three pixels, counted from the card's left edge, are painted, so the
            // stripes move with the card and not with the screen.
            if (H * 0.07 < py && py < H * 0.16 && W * 0.1 < px && px < W * 0.62 &&
                truncated(px / 3) % 2 == 1)
                colour = 0x2A2B31;
            // Tested last, so the label square overrides border and stripe colours.
            double ax = j + 0.5 - ax0, ay = i + 0.5 - ay0;
            if (0 <= ax && ax < A && 0 <= ay && ay < A)
                colour = image ? direct_art_over(0x101114, image, ax / A, ay / A) : 0xECE3D2;
            screen[i * SCREEN_W + j] = colour;
        }
    const entry& e = ent[index];
    bool versioned = e.version[0] != '\0';
    if (image || size < 96)
        return;
    label_text(static_cast<int>(cx), static_cast<int>(ay0 + A / 2 - (versioned ? 10 : 5)),
               static_cast<int>(A - 6), e.label, 0x16171A);
    if (versioned)
        label_text(static_cast<int>(cx), static_cast<int>(ay0 + A / 2 + 3), static_cast<int>(A - 6),
                   e.version, 0x5A5B60);
}

// Artwork whose every pixel differs, half of it translucent, so that a
// sampling error shows.
const uint32_t* pattern_art() {
    // Built once and kept for the whole run, because art[0] holds just a pointer to it. The cases
    // share it, so the drawing routines must not write to it.
    static std::vector<uint32_t> image = [] {
        std::vector<uint32_t> p(128 * 128);
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                p[y * 128 + x] = (x < 64 ? 0xFF000000u : 0x80000000u) | x << 17 | y << 9 | (x ^ y);
        return p;
    }();
    return image.data();
}

struct object_case {
    const char* name;
    char kind; // 'c' circle (size is the radius), 'r' record, 's' SD card
    int selected;
    bool artwork;
    double cx, cy, size;
    const char* label = "";
    const char* version = "";
};

void PrintTo(const object_case& c, std::ostream* os) { *os << c.name; }

class SameAsPerPixel : public testing::TestWithParam<object_case> {};

// Draws the same object with the reference and with the real routine on equally marked screens.
// Since whole frames are compared, a pixel painted outside the object fails as well as a wrong one
// inside.
TEST_P(SameAsPerPixel, WholeFrame) {
    const object_case& c = GetParam();
    records_reset();
    // The first entry after a reset has index 0, which the drawing calls below use.
    add_entry("synth", c.label, c.version);
    if (c.artwork)
        art[0] = const_cast<uint32_t*>(pattern_art());
    auto draw = [&](bool reference) {
        paint_screen(MARK);
        if (c.kind == 'c')
            (reference ? reference_circle : circle)(WHITE, c.cx, c.cy, c.size);
        else if (c.kind == 'r')
            (reference ? reference_record : draw_record)(0, c.selected, c.cx, c.cy, c.size);
        else
            (reference ? reference_card : draw_sdcard)(0, c.selected, c.cx, c.cy, c.size);
        return frame_copy();
    };
    std::vector<uint32_t> expected = draw(true);
    std::vector<uint32_t> drawn = draw(false);
    int differing = 0;
    for (size_t i = 0; i < drawn.size(); i++)
        if (drawn[i] != expected[i] && differing++ == 0)
            ADD_FAILURE() << "first at " << i % SCREEN_W << "," << i / SCREEN_W << ": " << std::hex
                          << drawn[i] << " instead of " << expected[i];
    EXPECT_EQ(differing, 0);
    // Guards against a case that passes because the object misses the frame and both frames are
    // untouched.
    EXPECT_NE(expected, std::vector<uint32_t>(expected.size(), MARK));
}

// The text cases sit near the width limits. A record of size 148 allows 80 pixels for the label,
// just enough for ten medium letters, and 75 for the version, too few for eleven small ones at 77.
// The card of that size allows 83, one less than twelve small letters need. At 113.5 it allows 63,
// exactly nine small letters.
const object_case OBJECT_CASES[] = {
    {"dot", 'c', 0, false, 100.5, 50.5, 2.2},
    {"small_dot_between_pixels", 'c', 0, false, 12.0, 217, 1.6},
    {"tiny_disc", 'c', 0, false, 40.3, 30.8, 0.3},
    {"large_disc_off_the_corner", 'c', 0, false, 3.7, 236.2, 40.25},
    {"record_centre", 'r', 0, true, 160, 104, 148},
    {"record_selected_fractional", 'r', 1, true, 203.7, 104.2, 129.6},
    {"record_plain_small", 'r', 1, false, 31.5, 104, 88.7},
    {"record_off_the_left_edge", 'r', 0, true, -13.5, 104, 76},
    {"record_off_the_bottom", 'r', 1, true, 300.2, 220.9, 112},
    {"card_centre", 's', 0, true, 160, 104, 148},
    {"card_selected_fractional", 's', 1, true, 116.3, 104.6, 129.6},
    {"card_plain_small", 's', 1, false, 305.4, 104, 88.7},
    {"card_off_the_top_left", 's', 1, true, 10.2, 12.7, 112},
    // Texts whose font or shortening depends on the exact width limits.
    {"record_label_and_version", 'r', 1, false, 160, 104, 148, "ABCDEFGHIJ", "ABCDEFGHIJK"},
    {"record_label_alone", 'r', 0, false, 203.7, 104.6, 129.6, "ABCDEFGHI"},
    {"card_label_and_version", 's', 1, false, 160, 104, 148, "ABCDEFGHIJ", "ABCDEFGHIJKL"},
    {"card_label_alone", 's', 0, false, 116.3, 104.6, 113.5, "ABCDEFGHI"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SameAsPerPixel, testing::ValuesIn(OBJECT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using shelf_drawer = void (*)(int index, int selected, double cx, double cy, double size);

// Draws entry 0 from a few pixels across to larger than the frame, at
// fractional places across it and over its edges, selected or not, with and
// without artwork, both ways, and reports where the frames differ.
void expect_same_as_per_pixel(shelf_drawer draw, shelf_drawer reference) {
    const double xs[] = {-30.4, 2.71, 97.5, 160.25, 251.1, 318.6, 345.2};
    const double ys[] = {-25.2, 11.7, 104.55, 181.3, 236.1, 262.8};
    int cases = 0, failing = 0;
    for (int k = 0; k < 40; k++)
        for (int p = 0; p < 4; p++, cases++) {
            // Grows from 2.5 to about 285, more than the frame's height, in uneven steps so that
            // edges fall on many different fractions of a pixel.
            double size = 2.5 + k * k * 0.17 + k * 0.61 + p * 0.13;
            double cx = xs[(k + 3 * p) % 7], cy = ys[(2 * k + p) % 6];
            int selected = (k + p) % 2;
            // Changes every second k while the selection changes every k, so four sizes in a row
            // cover the four combinations of selection and artwork.
            art[0] = (k / 2 + p) % 2 ? const_cast<uint32_t*>(pattern_art()) : nullptr;
            paint_screen(MARK);
            reference(0, selected, cx, cy, size);
            std::vector<uint32_t> expected = frame_copy();
            paint_screen(MARK);
            draw(0, selected, cx, cy, size);
            if (frame_copy() != expected && failing++ < 5)
                ADD_FAILURE() << "size " << size << " at " << cx << "," << cy << " selected "
                              << selected << (art[0] ? " with" : " without") << " artwork";
        }
    EXPECT_EQ(failing, 0) << "of " << cases;
}

// Where each row's cut, edges, stripes and label square begin and end.
TEST(SameAsPerPixelCards, ManySizesAndPlaces) {
    records_reset();
    add_entry("synth", "Card", "v1");
    expect_same_as_per_pixel(draw_sdcard, reference_card);
}

// Where each row's disc, label and label rim begin and end, the texels and
// the artwork samples.
TEST(SameAsPerPixelRecords, ManySizesAndPlaces) {
    records_reset();
    add_entry("synth", "Record", "v1");
    expect_same_as_per_pixel(draw_record, reference_record);
}

// A record drawn at (160, 104) over a marked screen.
class Record : public testing::Test {
protected:
    // The marking has to follow the reset, which would otherwise leave black where a test looks
    // for untouched pixels.
    void SetUp() override {
        records_reset();
        paint_screen(MARK);
        add_entry("synth", "ABC", "1.0");
    }
    // Pixels inside the label (short of its rim) that are not the plain label.
    int label_marks(double cx, double size) {
        // Two pixels less than the label's radius keeps the 1.5 pixel rim out of the count. The
        // vertical centre is fixed at 104, so records must be drawn there.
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
    // The corners are inclusive, hence 25 columns by 16 rows. The three medium letters are 24
    // wide, start at 160 - 12 = 148 and begin 10 rows above the centre. A count short of the full
    // area means that some text was drawn.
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
    // Row 84 is above the text, which begins at 94, so the plain label colour shows.
    EXPECT_EQ(pixel(160, 104 - 20), 0x1D1E22);
    // The pixel's centre is 46.5 from the middle, between L - 1.5 = 45.86 and L.
    EXPECT_EQ(pixel(160 + 46, 104), 0x2A2B30); // label rim, L = 47.36
}

TEST_F(Record, SelectionRingAroundTheRecord) {
    // The ring reaches from the radius of 74 to 76, and the three pixels just outside the record
    // are 74.5 from its centre. Pixel 233 is within the radius at 73.5, but it reads texel column
    // 255, whose middle is 127.5 from the texture's, so the ring's colour stays.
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
    // This area covers the places where label and version would be, so a full count shows that
    // neither was drawn.
    EXPECT_EQ(count_colour(140, 94, 180, 118, 0x30C050), 41 * 25);
    EXPECT_TRUE(is_groove(pixel(160 + 50, 104)));
}

TEST_F(Record, LabelLeavingTheFrameIsDropped) {
    std::snprintf(ent[0].label, sizeof ent[0].label, "A LONG LABEL");
    // "1.0" is short enough to fit at this position, starting at column 0, and would be counted by
    // label_marks.
    ent[0].version[0] = '\0';
    // The label is shortened to eleven small characters, 77 pixels, which centred on column 10
    // would begin at -28, so it is left out whole.
    draw_record(0, 0, 10, 104, 148);
    EXPECT_TRUE(is_groove(pixel(0, 40)));
    EXPECT_EQ(label_marks(10, 148), 0);
}

// An SD card of size 148 at (160, 104): x0 103.76, y0 34.44, W 112.48,
// H 139.12, cut 26.995; label square from (115.01, 72.33), side 89.98.
class Card : public testing::Test {
protected:
    // The entry gets no version, so the card's label is placed as a single line.
    void SetUp() override {
        records_reset();
        paint_screen(MARK);
        add_entry("synth", "ABC");
    }
};

TEST_F(Card, SelectedCardFramedOnAllSides) {
    draw_sdcard(0, 1, 160, 104, 148);
    // The first four lie within two pixels outside the card's sides. (196, 40) is beside the cut:
    // px - py is 86.68, between the card's limit of 85.49 and the frame's 87.49.
    for (auto [x, y] : {std::pair{102, 104}, {217, 104}, {160, 33}, {160, 174}, {196, 40}})
        EXPECT_EQ(pixel(x, y), SELECTION_RED) << x << "," << y;
    // Four pixels further right the difference is 90.68, past the frame as well.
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
    // With the next check, this covers opposite corners of the label square; column 114 is just
    // left of it and shows the card's body.
    EXPECT_EQ(pixel(116, 73), 0xECE3D2);
    EXPECT_EQ(pixel(204, 161), 0xECE3D2);
    EXPECT_EQ(pixel(114, 80), 0x1B1C20);
    // The text starts 5 above the square's middle at 117.3, so at row 112, and takes 16 rows.
    EXPECT_LT(count_colour(148, 112, 172, 127, 0xECE3D2), 25 * 16); // "ABC"
    // The contact stripes, three pixels on and three off.
    EXPECT_EQ(pixel(119, 45), 0x2A2B31);
    // px is 12.74 here, group 4 and so even, which leaves the body colour; at column 119 it is
    // 15.74, group 5, a stripe.
    EXPECT_EQ(pixel(116, 45), 0x1B1C20);
}

TEST_F(Card, ArtworkSquareWithoutText) {
    art[0] = uniform_art(0x30C050);
    draw_sdcard(0, 0, 160, 104, 148);
    // Columns 116 to 204 and rows 73 to 161 are 89 each and include the text's place, so text over
    // the artwork would lower the count.
    EXPECT_EQ(count_colour(116, 73, 204, 161, 0x30C050), 89 * 89);
}

} // namespace
