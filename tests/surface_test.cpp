// The message assembler, menu_input and the pad light messages, in process.
#include <algorithm>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>
#include <vector>

#include "lights.hpp"
#include "menu.hpp"
#include "surface.hpp"

using bytes = std::vector<uint8_t>;
using message = std::array<uint8_t, 3>;

// Feeds the stream byte by byte and copies a.msg whenever midi_feed reports a finished message,
// because one buffer serves all messages. The assembler belongs to the caller and keeps its state,
// so a message may begin in one call and end in the next.
static std::vector<message> assemble(midi_assembler& a, const bytes& stream) {
    std::vector<message> out;
    for (uint8_t b : stream)
        if (midi_feed(a, b))
            out.push_back({a.msg[0], a.msg[1], a.msg[2]});
    return out;
}

// Starts from a zeroed assembler, so a half-finished message in one case cannot leak into the
// next.
static std::vector<message> assemble(const bytes& stream) {
    midi_assembler a{};
    return assemble(a, stream);
}

struct assembler_case {
    const char* what;
    bytes stream;
    std::vector<message> messages;
};

// Note off, note on and control change come out; the other kinds are swallowed together with their
// data. With running status, 90 6F 7F 6F 00 gives two messages, the second reusing 90. The
// real-time bytes F8 and FE may fall inside a message without disturbing it, but F0 cancels
// running status, so a pair 64 01 after the closing F7 is dropped until a new status arrives.
TEST(Assembler, Streams) {
    const assembler_case cases[] = {
        {"push", {0x90, 0x6F, 0x7F}, {{0x90, 0x6F, 0x7F}}},
        {"running status", {0x90, 0x6F, 0x7F, 0x6F, 0x00}, {{0x90, 0x6F, 0x7F}, {0x90, 0x6F, 0x00}}},
        {"clock inside a message", {0x90, 0xF8, 0x6F, 0xFE, 0x7F}, {{0x90, 0x6F, 0x7F}}},
        {"sysex with data", {0xF0, 0x47, 0x7F, 0x5C, 0x6F, 0x7F, 0xF7}, {}},
        {"data before any status", {0x25, 0x7F, 0x64, 0x99, 0x25, 0x40}, {{0x99, 0x25, 0x40}}},
        {"aftertouch data dropped", {0xA9, 0x25, 0x40, 0x25, 0x40}, {}},
        {"channel pressure dropped", {0xD0, 0x10, 0x10}, {}},
        {"program change dropped", {0xC0, 0x05, 0x06, 0x07}, {}},
        {"pitch bend dropped", {0xE0, 0x00, 0x40}, {}},
        {"song position dropped", {0xF2, 0x01, 0x02}, {}},
        {"status restarts a message", {0x90, 0x6F, 0xB0, 0x64, 0x01}, {{0xB0, 0x64, 0x01}}},
        {"note off and control change", {0x85, 0x31, 0x00, 0xBF, 0x07, 0x7F},
         {{0x85, 0x31, 0x00}, {0xBF, 0x07, 0x7F}}},
        {"sysex ends running status", {0xB0, 0x64, 0x01, 0xF0, 0x64, 0x01, 0xF7, 0x64, 0x01},
         {{0xB0, 0x64, 0x01}}},
        {"odd data byte waits for its pair", {0xB0, 0x64, 0x01, 0x64}, {{0xB0, 0x64, 0x01}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assemble(c.stream), c.messages) << c.what;
}

// Splits the stream at awkward points: the status comes with a clock byte, 25 comes alone, then 64
// completes the message and 24 already opens the next one under the same status, which 0C finishes
// in a later call.
TEST(Assembler, KeepsStateAcrossReads) {
    midi_assembler a{};
    EXPECT_TRUE(assemble(a, {0x99, 0xF8}).empty());
    EXPECT_TRUE(assemble(a, {0x25}).empty());
    EXPECT_EQ(assemble(a, {0x64, 0x24}), (std::vector<message>{{0x99, 0x25, 0x64}}));
    EXPECT_EQ(assemble(a, {0x0C}), (std::vector<message>{{0x99, 0x24, 0x0C}}));
}

// Noise of every kind, then a clean status: the message after it is decoded.
TEST(Assembler, RecoversAfterNoise) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated. The generator
    // is not reseeded between rounds, which makes the rounds differ.
    std::mt19937 rng(7);
    for (int round = 0; round < 4; round++) {
        bytes noise(1 << 20);
        for (auto& b : noise)
            b = uint8_t(rng());
        if (round == 1) // endless system exclusive data
            std::fill(noise.begin() + 1, noise.end(), 0x55), noise[0] = 0xF0;
        midi_assembler a{};
        assemble(a, noise);
        EXPECT_EQ(assemble(a, {0x90, 0x6F, 0x7F}), (std::vector<message>{{0x90, 0x6F, 0x7F}}));
        // After a million bytes the state must still be one of 0 to 3: it may not grow with the
        // length of the input.
        EXPECT_LE(a.state, 3u);
    }
}

// menu_input returns the action and updates the selection through its pointer. In these cases 1
// stands for a choice made by encoder or pad, even when it lands on the same entry, 2 for the
// push, and 0 for a message that is ignored and leaves the selection alone.
struct input_case {
    const char* what;
    message msg;
    int count;
    int sel_before;
    int action;
    int sel_after;
};

// The encoder moves one entry however large its value: 1 and 63 go forward, 64 and 127 back, with
// wrapping, so from entry 2 of 3 forward leads to 0. Pads follow the order of PAD_NOTES, not the
// note value: note 37 is entry 0, 36 is entry 1 and 53 is entry 15. A pad needs velocity 12 or
// more and an entry behind it; with 40 entries the last pad still picks 15.
TEST(MenuInput, Actions) {
    const input_case cases[] = {
        {"encoder 1 wraps forward", {0xB0, 100, 1}, 3, 2, 1, 0},
        {"encoder 63 is one step", {0xB0, 100, 63}, 5, 1, 1, 2},
        {"encoder 64 is one step back", {0xB0, 100, 64}, 5, 1, 1, 0},
        {"encoder 127 wraps back", {0xB0, 100, 127}, 3, 0, 1, 2},
        {"encoder 64 wraps back", {0xB0, 100, 64}, 3, 0, 1, 2},
        {"encoder 0 does nothing", {0xB0, 100, 0}, 3, 1, 0, 1},
        {"encoder with one entry", {0xB0, 100, 1}, 1, 0, 1, 0},
        {"encoder back with one entry", {0xB0, 100, 127}, 1, 0, 1, 0},
        {"encoder with no entries", {0xB0, 100, 1}, 0, 0, 0, 0},
        {"encoder on channel 2", {0xB1, 100, 1}, 3, 1, 0, 1},
        {"other controller", {0xB0, 101, 1}, 3, 1, 0, 1},
        {"push", {0x90, 111, 0x7F}, 3, 1, 2, 1},
        {"push released by velocity 0", {0x90, 111, 0}, 3, 1, 0, 1},
        {"push released by note off", {0x80, 111, 0x40}, 3, 1, 0, 1},
        {"push on channel 2", {0x91, 111, 0x7F}, 3, 1, 0, 1},
        {"other note on channel 1", {0x90, 37, 0x7F}, 3, 1, 0, 1},
        {"pad velocity 11 is no hit", {0x99, 37, 11}, 3, 1, 0, 1},
        {"pad velocity 12 hits", {0x99, 37, 12}, 3, 1, 1, 0},
        {"pad of the selected entry", {0x99, 36, 0x64}, 3, 1, 1, 1},
        {"pad beyond the count", {0x99, 36, 0x64}, 1, 0, 0, 0},
        {"last pad of sixteen", {0x99, 53, 0x64}, 16, 0, 1, 15},
        {"pads stop at sixteen", {0x99, 53, 0x64}, 40, 20, 1, 15},
        {"pad with no entries", {0x99, 37, 0x64}, 0, 0, 0, 0},
        {"pad released", {0x99, 37, 0}, 3, 1, 0, 1},
        {"pad note off", {0x89, 37, 0x64}, 3, 1, 0, 1},
        {"pad on channel 1", {0x90, 42, 0x64}, 3, 1, 0, 1},
        {"pad on channel 9", {0x98, 42, 0x64}, 3, 1, 0, 1},
        {"note that is no pad", {0x99, 60, 0x64}, 16, 3, 0, 3},
    };
    for (const auto& c : cases) {
        int sel = c.sel_before;
        EXPECT_EQ(menu_input(c.msg.data(), c.count, &sel), c.action) << c.what;
        EXPECT_EQ(sel, c.sel_after) << c.what;
    }
}

TEST(MenuInput, OneEntryTakesOnlyTheFirstPad) {
    for (int i = 0; i < 16; i++) {
        int sel = 0;
        const uint8_t msg[3] = {0x99, PAD_NOTES[i], 0x7F};
        EXPECT_EQ(menu_input(msg, 1, &sel), i == 0 ? 1 : 0) << "pad " << i;
        EXPECT_EQ(sel, 0);
    }
}

// panel is written through a pipe here; the device tests cover the real node.
class PadMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // Non-blocking on both ends: sent() has to return when the pipe is empty, and a write to a
        // full pipe has to fail instead of hanging the test.
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
        // panel is a global that the code under test writes to, so the former value is kept and
        // put back for later tests.
        saved_ = panel;
        panel = fds_[1];
    }
    void TearDown() override {
        panel = saved_;
        close(fds_[0]);
        close(fds_[1]);
    }
    // Takes what is waiting, at most 8192 bytes a call, and returns an empty result when the pipe
    // is empty. One full set of pad messages is 16 times 12, or 192 bytes, and fits in a single
    // read.
    bytes sent() {
        bytes out(8192);
        ssize_t r = read(fds_[0], out.data(), out.size());
        out.resize(r > 0 ? size_t(r) : 0);
        return out;
    }
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

using rgb = std::array<uint8_t, 3>;
// The expected boot colours are written out here instead of being read from BOOT_PAD_COLOURS, so a
// change to that table shows up as a failure.
static constexpr rgb DARK = {0, 0, 0}, BRIGHT = {0x7F, 0x5C, 0x06}, DIM = {0x0A, 0x08, 0x16};

// Builds the expected stream: sixteen messages of 12 bytes in pad order, with the pad's index from
// 0 after the seven fixed bytes, then its three colour bytes and F7.
static bytes pad_messages(const std::array<rgb, 16>& colours) {
    bytes out;
    for (int i = 0; i < 16; i++) {
        const bytes msg = {0xF0, 0x47, 0x7F, 0x5C, 0x65, 0x00, 0x04, uint8_t(i),
                           colours[i][0], colours[i][1], colours[i][2], 0xF7};
        out.insert(out.end(), msg.begin(), msg.end());
    }
    return out;
}

static std::array<rgb, 16> all(rgb c) {
    std::array<rgb, 16> out;
    out.fill(c);
    return out;
}

// With 3 entries and entry 1 selected, pads 0 and 2 are dim, pad 1 is bright and the rest dark;
// off darkens the same menu completely. With 20 entries and 17 selected all pads are dim, because
// the selected entry has no pad.
TEST_F(PadMessages, BootColoursForEntriesAndSelection) {
    struct {
        int n, sel, off;
        std::array<rgb, 16> colours;
    } cases[] = {
        {3, 1, 0, {DIM, BRIGHT, DIM, DARK, DARK, DARK, DARK, DARK, DARK, DARK, DARK, DARK, DARK,
                   DARK, DARK, DARK}},
        {3, 1, 1, all(DARK)},
        {20, 17, 0, all(DIM)},
        {16, 15, 0, {DIM, DIM, DIM, DIM, DIM, DIM, DIM, DIM, DIM, DIM, DIM, DIM, DIM, DIM, DIM,
                     BRIGHT}},
    };
    for (const auto& c : cases) {
        pads_light(BOOT_PAD_COLOURS, c.n, c.sel, c.off);
        EXPECT_EQ(sent(), pad_messages(c.colours)) << "n " << c.n << " sel " << c.sel;
    }
}

TEST_F(PadMessages, OtherProgramsColours) {
    // The first triple is the colour of the selected entry and the second that of the others, as
    // the expected pads 0 and 1 below show.
    const pad_colours records = {{0x7F, 0x08, 0x0A}, {0x0A, 0x08, 0x0A}};
    pads_light(records, 2, 0, 0);
    auto colours = all(DARK);
    colours[0] = {0x7F, 0x08, 0x0A};
    colours[1] = {0x0A, 0x08, 0x0A};
    EXPECT_EQ(sent(), pad_messages(colours));
}

TEST_F(PadMessages, Init) {
    panel_init();
    EXPECT_EQ(sent(), (bytes{0xF0, 0x47, 0x7F, 0x5C, 0x42, 0x00, 0x00, 0xF7}));
}

// A surface that takes nothing for the whole deadline gets nothing more.
TEST_F(PadMessages, FullSurfaceGetsNoClosingByte) {
    // The filler value 0x11 does not occur in the init message, so anything else found in the pipe
    // afterwards must have come from panel_init. The loop writes until the pipe refuses.
    bytes fill(1 << 16, 0x11);
    while (write(fds_[1], fill.data(), fill.size()) > 0) {
    }
    panel_init();
    bytes drained, chunk;
    // One sent() call may return just a part of what the pipe holds, so it is repeated until
    // nothing is left.
    while (!(chunk = sent()).empty())
        drained.insert(drained.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(std::count(drained.begin(), drained.end(), 0x11), drained.size());
}
