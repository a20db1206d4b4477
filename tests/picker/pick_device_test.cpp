// vxboot pick end to end on the fake surface and DRM panel: what it prints,
// what it presents (each frame compared with the same inputs drawn
// in-process), and the pad lights it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "autorun_tree.hpp"
#include "kit.hpp"
#include "menu.hpp"
#include "picker_device.hpp"
#include "picker_screen.hpp"
#include "splash.hpp"
#include "temp_dir.hpp"

namespace {

using picker_test::digest;
using picker_test::screen_digest;
using picker_test::wait_for;

// Raw MIDI bytes as the surface sends them. A turn is a control change on controller 64 (hex),
// where 01 is one step forward and 7F, minus one in seven bits, is one step back.
const kit::bytes TURN_FORWARD = kit::hex("B0 64 01");
const kit::bytes TURN_BACK = kit::hex("B0 64 7F");
const kit::bytes PUSH = kit::hex("90 6F 7F");
// SHIFT stays held from its note-on until the matching note-off, so a test that sends SHIFT_DOWN
// once can push several times under it.
const kit::bytes SHIFT_DOWN = kit::hex("90 31 7F");
const kit::bytes SHIFT_UP = kit::hex("80 31 00");
const kit::bytes INIT = kit::hex("F0 47 7F 5C 42 00 00 F7");
// Messages are counted in whole groups: the first two groups end after 1 + 16 * 2 = 33 messages.
// Tests wait for these totals to know how far the picker has got.
constexpr std::size_t PADS = 16;
// init, then one group of sixteen pad messages per lighting.
constexpr std::size_t after_groups(std::size_t groups) { return 1 + PADS * groups; }

// Builds the expected standard output from the same entry data that the picker loads. An empty
// script or directory still takes its line, so stock gives "stock", two empty lines and "builtin".
std::string block(const entry& e) {
    return std::string(e.id) + "\n" + e.script + "\n" + e.dir + "\n" + kind_name(e.kind) + "\n";
}

// The pattern must cover the whole text, so one extra or missing line fails the match. Literal
// parentheses in a pattern need escaping.
bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// The picker's own lines on standard error (the display adds its mode line).
std::string vxboot_lines(const std::string& err) {
    std::string kept;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        // Keeps the newline with its line, and lets a last line without one run to the end of the
        // text. Either way start moves forward, so the loop ends.
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(start, 8, "vxboot: ") == 0) kept += err.substr(start, end - start);
        start = end;
    }
    return kept;
}

// Each test gets a temporary tree with three native entries and an empty test bed. The binary runs
// against the bed's fake devices, while this process loads the same tree and draws the expected
// frames, so actual and expected pictures can be compared by digest.
class PickDevice : public testing::Test {
protected:
    void SetUp() override {
        // This may skip the test by returning from SetUp early, before the bed exists. A derived
        // fixture therefore has to check IsSkipped before it uses the bed.
        VXKIT_REQUIRE(VXBOOT_PATH);
        add_native_named(tree.path(), "alpha", "Alpha");
        add_native_named(tree.path(), "beta", "Beta", "2.1");
        add_native_named(tree.path(), "gamma", "Gamma");
        // Loads after the three entries are written. The resulting order is what the tests index
        // by: alpha 0, beta 1, gamma 2 and stock 3, so count - 1 is stock.
        count = entries_load(tree.path().c_str(), ents, 40); // alpha, beta, gamma, stock
        bed.emplace();
    }

    // Kept out of SetUp because some tests need one device absent or a card with a special
    // configuration. It must be called again after bed.emplace(), since the old pointers refer to
    // devices of the bed just replaced.
    void add_devices() {
        surface = &bed->add_surface({});
        card = &bed->add_drm({});
    }

    // The state path is the third argument, args[2], which a test may replace. The file does not
    // exist until a test or the picker writes it.
    run_options options(std::vector<std::string> env = {}) const {
        return {.args = {"pick", tree.path(), tree / "state"}, .env = std::move(env)};
    }

    // Draws the expected frame into this process's own screen and returns its digest. Each call
    // draws over the previous picture, so the digest is taken at once. Zero seconds means no
    // countdown is shown, and the default phase of -1 is the one used for list mode.
    std::uint64_t picker(int seconds, int sel, int fallback = 0, int carousel = 0, int phase = -1,
                         int slide = 0) const {
        picker_draw(ents, count, sel, fallback, {seconds, carousel, phase, slide});
        return screen_digest();
    }
    // A list-mode frame without countdown, with a pin mark and a note.
    std::uint64_t pinned_frame(int sel, int pinned, const char* note, int carousel = 0,
                               int phase = -1) const {
        picker_frame f{0, carousel, phase, 0, pinned, 0, note};
        picker_draw(ents, count, sel, 0, f);
        return screen_digest();
    }
    static std::uint64_t splash(const char* title, const char* status) {
        boot_splash(title, status);
        return screen_digest();
    }

    std::vector<std::uint64_t> presented() const {
        std::vector<std::uint64_t> d;
        for (const auto& f : card->frames()) d.push_back(digest(f));
        return d;
    }
    // Having no frame yet counts as no match, so this can be polled from the moment the picker
    // starts. It works on one snapshot, because the picker may present another frame between the
    // empty check and the read of the last one.
    bool last_frame_is(std::uint64_t want) const {
        auto frames = card->frames();
        return !frames.empty() && digest(frames.back()) == want;
    }

    // The pad that group g of pad messages lights as selected, or -1 when
    // the group switches all pads off, counting `inits` initialisation
    // messages before it. Fails on any other shape.
    int lit_pad(std::size_t g, std::size_t inits = 1) const {
        auto messages = surface->sysex();
        // The value stays -2 when pads are lit but none has the selection colour. That equals
        // neither a pad index nor -1, so the caller's comparison fails.
        int selected = -2;
        bool all_off = true;
        for (std::size_t i = 0; i < PADS; i++) {
            // The checked access throws if the group has not arrived completely, which fails the
            // test and avoids reading past the end.
            const kit::bytes& m = messages.at(inits + PADS * g + i);
            EXPECT_EQ(kit::to_hex(kit::bytes(m.begin(), m.begin() + 8)),
                      "F0 47 7F 5C 65 00 04 " + kit::to_hex({std::uint8_t(i)}));
            // Bytes 0 to 7 are the header and the pad number, and the next three are the colour.
            kit::bytes rgb(m.begin() + 8, m.begin() + 11);
            if (rgb == kit::hex("7F 5C 06")) selected = int(i);
            all_off = all_off && rgb == kit::hex("00 00 00");
        }
        return all_off ? -1 : selected;
    }

    // Declared before the bed, so it is destroyed after it: the directory is still there while the
    // bed is taken down.
    temp_dir tree;
    // The size must match the limit of 40 passed to entries_load.
    entry ents[40];
    int count = 0;
    std::optional<kit::test_bed> bed;
    kit::fake_surface* surface = nullptr;
    kit::fake_drm* card = nullptr;
};

TEST_F(PickDevice, HeadlessPrintsTheDefaultAndTouchesNothing) {
    // Both devices are present, so the empty logs below show that the picker left them alone and
    // not merely that it found none. The variable is set to an empty value, which is enough to
    // select this mode.
    add_devices();
    auto r = bed->run(VXBOOT_PATH, options({"VXBOOT_HEADLESS="}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block(ents[0]));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(surface->written().empty());
    EXPECT_TRUE(surface->log().records().empty());
    EXPECT_TRUE(card->log().records().empty());
}

TEST_F(PickDevice, WithoutSurfaceGivesUpAfterTwentyAttempts) {
    card = &bed->add_drm({});
    auto r = bed->run(VXBOOT_PATH, options());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::size_t attempts = 0;
    // Each failed attempt leaves one "cards: " message, so counting them counts the attempts. The
    // picker's own waiting line must appear once, not once per attempt.
    for (std::size_t at = r.err.find("cards: "); at != std::string::npos;
         at = r.err.find("cards: ", at + 1))
        attempts++;
    EXPECT_EQ(attempts, 20u) << r.err;
    EXPECT_EQ(r.err.find("/proc/asound/cards: No such file or directory\n"), 0u) << r.err;
    EXPECT_EQ(vxboot_lines(r.err),
              "vxboot: waiting for the control surface (20 attempts, 100 ms apart)\n");
    EXPECT_TRUE(card->log().records().empty()); // the display is never opened
}

TEST_F(PickDevice, CountdownRedrawsEachSecondThenChoosesTheDefault) {
    add_devices();
    auto r = bed->run(VXBOOT_PATH, options({"VXBOOT_TIMEOUT=3"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, block(ents[0]));
    EXPECT_EQ(vxboot_lines(r.err), "vxboot: chose alpha (timeout)\n");
    auto frames = card->frames();
    ASSERT_FALSE(frames.empty());
    kit::save_png(frames.front(), "picker-list");
    // The countdown shows 3, 2 and 1 but no 0: when time is up, the loading splash follows
    // directly.
    EXPECT_EQ(presented(), (std::vector<std::uint64_t>{picker(3, 0), picker(2, 0), picker(1, 0),
                                                        splash("Alpha", "Loading")}));
    // Three countdown frames but only two pad groups, 33 messages in all: the selected pad at the
    // start and all pads off at the end. A redraw for the clock alone sends nothing to the pads.
    EXPECT_EQ(surface->sysex().size(), after_groups(2));
    EXPECT_EQ(surface->sysex().front(), INIT);
    EXPECT_EQ(lit_pad(0), 0);
    EXPECT_EQ(lit_pad(1), -1);
}

// A driver without a dirty hook (bochs) answers ENOSYS and shows the dumb
// buffer as it is: asked once, named once. Other errors come at each flush.
TEST_F(PickDevice, DamageReportsStopAtTheFirstNotImplemented) {
    const struct {
        kit::drm_config card;
        std::string line;
        std::size_t asked;
    } cases[] = {
        {{.dirtyfb = false}, "drm dirtyfb: Function not implemented\n", 1},
        {{.fail = {{"DIRTYFB", EIO}}}, "drm dirtyfb: Input/output error\n", 4},
    };
    for (const auto& c : cases) {
        bed.emplace();
        surface = &bed->add_surface({});
        card = &bed->add_drm(c.card);
        auto r = bed->run(VXBOOT_PATH, options({"VXBOOT_TIMEOUT=3"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, block(ents[0]));
        std::string display_lines = "drm 320x240 crtc 41 connector 31 fb 61\n";
        for (std::size_t i = 0; i < c.asked; i++) display_lines += c.line;
        std::string rest = r.err;
        // Cuts out the picker's own lines wherever they fall, so the display's lines can be
        // compared exactly, however the two are interleaved.
        for (std::size_t at; (at = rest.find("vxboot: ")) != std::string::npos;)
            rest.erase(at, rest.find('\n', at) + 1 - at);
        EXPECT_EQ(rest, display_lines);
        EXPECT_EQ(card->log().count("DIRTYFB"), c.asked) << c.line;
        // Every frame was still copied: the last one is on the panel.
        EXPECT_EQ(digest(card->current()), splash("Alpha", "Loading")) << c.line;
        kit::save_png_if_failed(card->current(), "picker-dirtyfb-refused");
    }
}

TEST_F(PickDevice, DefaultCountdownIsFiveSeconds) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options());
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    // Checked without polling, so the test relies on the picker presenting a frame before it sends
    // the pad messages that go with it. Other tests that call last_frame_is straight after
    // wait_sysex depend on the same order.
    EXPECT_TRUE(last_frame_is(picker(5, 0)));
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait().status, 2);
}

TEST_F(PickDevice, TurnRestartsTheCountdownAtTwentyThenPushChoosesIt) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options());
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    surface->send(TURN_FORWARD);
    ASSERT_TRUE(surface->wait_sysex(after_groups(2)));
    // The turn moves from alpha to beta and replaces what was left of the five seconds with the
    // twenty-second browse period.
    EXPECT_TRUE(last_frame_is(picker(20, 1)));
    surface->send(PUSH);
    auto r = c.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block(ents[1]));
    // Only the first input gets a debug line with its delay, so the push that follows adds none.
    // Once the user has browsed, the choice is reported without "(timeout)".
    EXPECT_TRUE(matches(vxboot_lines(r.err), "vxboot: input B0 64 01 after [0-9]+ ms\nvxboot: chose beta\n"))
        << r.err;
    EXPECT_TRUE(last_frame_is(splash("Beta", "Loading")));
}

TEST_F(PickDevice, PushBeforeAnyTurnCountsAsTimeout) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options());
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    // The selection was never changed, so the result is the default entry and the report reads
    // like an expired countdown. The push is the first input here, so it is the one in the debug
    // line.
    surface->send(PUSH);
    auto r = c.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block(ents[0]));
    EXPECT_TRUE(
        matches(vxboot_lines(r.err), "vxboot: input 90 6F 7F after [0-9]+ ms\nvxboot: chose alpha \\(timeout\\)\n"))
        << r.err;
}

TEST_F(PickDevice, NoAutoWaitsWithoutRedrawingAndPrintsNoDebugLine) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_NOAUTO=1"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    // Long enough for an unwanted redraw to show up. The braces in the next line build a list
    // holding one digest, so exactly one frame is accepted.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(presented(), std::vector<std::uint64_t>{picker(0, 0)});
    surface->send(TURN_FORWARD);
    ASSERT_TRUE(surface->wait_sysex(after_groups(2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(presented(), (std::vector<std::uint64_t>{picker(0, 0), picker(0, 1)}));
    surface->send(PUSH);
    auto r = c.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block(ents[1]));
    // With the countdown disabled from the start, the line that reports the first input is absent,
    // although a turn was sent.
    EXPECT_EQ(vxboot_lines(r.err), "vxboot: chose beta\n");
}

TEST_F(PickDevice, TimeoutZeroChoosesBeforeAnyFrame) {
    add_devices();
    auto r = bed->run(VXBOOT_PATH, options({"VXBOOT_TIMEOUT=0"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block(ents[0]));
    EXPECT_EQ(vxboot_lines(r.err), "vxboot: chose alpha (timeout)\n");
    EXPECT_EQ(presented(), std::vector<std::uint64_t>{splash("Alpha", "Loading")});
    // The selection is never lit: init and one all-off group make 17 messages, and the only frame
    // is the splash.
    ASSERT_EQ(surface->sysex().size(), after_groups(1));
    EXPECT_EQ(lit_pad(0), -1);
}

TEST_F(PickDevice, BrowseTimeoutZeroEndsTheCountdownAtTheFirstTurn) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_TIMEOUT_BROWSE=0"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    surface->send(TURN_FORWARD);
    ASSERT_TRUE(surface->wait_sysex(after_groups(2)));
    // Zero removes the countdown after the first turn but chooses nothing, so the menu waits for
    // the push. A negative value behaves differently and chooses at once.
    EXPECT_TRUE(last_frame_is(picker(0, 1)));
    surface->send(PUSH);
    auto r = c.wait();
    EXPECT_EQ(r.out, block(ents[1]));
    EXPECT_TRUE(matches(vxboot_lines(r.err), "vxboot: input B0 64 01 after [0-9]+ ms\nvxboot: chose beta\n"))
        << r.err;
}

TEST_F(PickDevice, TurnsAndAPushInOneReadStopAtThePush) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options());
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    // Two turns (the second by running status), the push, and a turn that is dropped.
    surface->send(kit::hex("B0 64 01 64 01 90 6F 7F B0 64 01"));
    auto r = c.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block(ents[2]));
    EXPECT_TRUE(matches(vxboot_lines(r.err), "vxboot: input B0 64 01 after [0-9]+ ms\nvxboot: chose gamma\n"))
        << r.err;
}

// The chosen entry's block that does not reach the script whole is a
// failure, never an exit 0 with nothing delivered: the script would start
// an empty entry.
TEST_F(PickDevice, LostBlockIsAFailure) {
    add_devices();
    lost_stdout lost;
    // Each way pairs a descriptor to use as standard output with the error text it should produce.
    // A zero timeout takes the picker to its write without any input.
    for (const auto& [fd, err] : lost.ways()) {
        SCOPED_TRACE(err);
        run_options o = options({"VXBOOT_TIMEOUT=0"});
        o.stdout_fd = fd;
        auto r = bed->run(VXBOOT_PATH, o);
        EXPECT_EQ(r.status, 2);
        // The "chose" line must be missing as well: the picker reports a choice only once the
        // block has been delivered.
        EXPECT_EQ(vxboot_lines(r.err), "") << r.err;
        EXPECT_TRUE(r.err.ends_with(err)) << r.err;
    }
}

TEST_F(PickDevice, ChoosingStockShowsStartingStock) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options());
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    surface->send(TURN_BACK); // wraps round to the last entry
    ASSERT_TRUE(surface->wait_sysex(after_groups(2)));
    surface->send(PUSH);
    auto r = c.wait();
    EXPECT_EQ(r.status, 0);
    // Stock has neither script nor directory, and both empty lines are still printed so that the
    // kind stays on the fourth line.
    EXPECT_EQ(r.out, "stock\n\n\nbuiltin\n");
    EXPECT_TRUE(matches(vxboot_lines(r.err), "vxboot: input B0 64 7F after [0-9]+ ms\nvxboot: chose stock\n"))
        << r.err;
    EXPECT_TRUE(last_frame_is(splash("", "Starting stock")));
}

TEST_F(PickDevice, QuitSignalsSwitchThePadsOffRestoreTheConsoleAndPrintNothing) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        // A fresh bed per signal makes the message counts, frames and console modes start from
        // nothing. The devices have to be added after it, not before.
        bed.emplace();
        add_devices();
        auto c = bed->start(VXBOOT_PATH, options());
        ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
        // While the menu is up the console cannot draw over it.
        EXPECT_EQ(bed->vt().mode(), kit::KD_GRAPHICS_MODE);
        c.signal(signo);
        auto r = c.wait();
        // Tells a normal exit with status 2 from being killed by the signal, in which case the
        // pads and the console would not have been restored.
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(surface->sysex().size(), after_groups(2));
        EXPECT_EQ(lit_pad(0), 0);
        EXPECT_EQ(lit_pad(1), -1);
        // Quitting shows no splash, so the one menu frame is all that was presented.
        EXPECT_EQ(presented(), std::vector<std::uint64_t>{picker(5, 0)});
        // Exactly two changes are allowed: into graphics mode once and back to text once.
        EXPECT_EQ(bed->vt().modes_set(), (std::vector<int>{kit::KD_GRAPHICS_MODE, kit::KD_TEXT_MODE}));
    }
}

TEST_F(PickDevice, ConsoleComesBackInTheModeItWasFoundIn) {
    struct {
        const char* what;
        bool terminal;
        int mode_before;
    } cases[] = {
        {"text console", true, kit::KD_TEXT_MODE},
        {"already in graphics mode (a splash before)", true, kit::KD_GRAPHICS_MODE},
        {"no virtual terminal to use", false, kit::KD_TEXT_MODE},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        bed.emplace();
        add_devices();
        bed->vt().set_mode(k.mode_before);
        if (!k.terminal) bed->vt().not_a_terminal();
        auto c = bed->start(VXBOOT_PATH, options());
        ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
        surface->send(PUSH);
        auto r = c.wait();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, block(ents[0]));
        EXPECT_EQ(bed->vt().mode(), k.mode_before);
        EXPECT_EQ(r.err.find("tty"), std::string::npos) << r.err;
    }
}

TEST_F(PickDevice, PadsAreLitOnlyWhenTheSelectionChanged) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_TIMEOUT=30"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    // Waiting for 29 proves that a clock redraw took place before the turn, so any pad messages it
    // caused would show up in the final count.
    ASSERT_TRUE(wait_for([&] { return last_frame_is(picker(29, 0)); }));
    surface->send(TURN_FORWARD);
    ASSERT_TRUE(surface->wait_sysex(after_groups(2)));
    ASSERT_TRUE(wait_for([&] { return last_frame_is(picker(19, 1)); }));
    surface->send(kit::hex("99 24 7F")); // the pad of the entry already selected
    // Going from 19 back to 20 with the same selection shows that the pad press restarted the
    // countdown. It must not light the pads again, which is why the total below is three groups
    // and not four.
    ASSERT_TRUE(wait_for([&] { return last_frame_is(picker(20, 1)); }));
    surface->send(PUSH);
    auto r = c.wait();
    EXPECT_EQ(r.out, block(ents[1]));
    ASSERT_EQ(surface->sysex().size(), after_groups(3));
    EXPECT_EQ(lit_pad(0), 0);
    EXPECT_EQ(lit_pad(1), 1);
    EXPECT_EQ(lit_pad(2), -1);
}

TEST_F(PickDevice, CrashFallbackShowsTheWarning) {
    boot_state crashed{};
    // Two recorded starts of alpha make the picker treat it as crashing. It then opens on stock,
    // the last entry, with the warning drawn. The state has to be saved before the picker starts.
    state_started(&crashed, "alpha");
    state_started(&crashed, "alpha");
    ASSERT_EQ(state_save((tree / "state").c_str(), &crashed), 0);
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_NOAUTO=1"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    auto frames = card->frames();
    ASSERT_EQ(frames.size(), 1u);
    kit::save_png(frames[0], "picker-crash-warning");
    EXPECT_EQ(digest(frames[0]), picker(0, count - 1, 1));
    EXPECT_EQ(lit_pad(0), count - 1);
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait().status, 2);
}

// SHIFT and a push pin the selection without choosing it, a second time
// unpin it; a pin that cannot be saved is shown so and lasts for the run.
TEST_F(PickDevice, ShiftPushPinsAndUnpinsWithoutChoosing) {
    struct pin_case {
        const char* what;
        std::string state;
        const char* pinned_note;
        const char* unpinned_note;
        const char* file; // after the pin; null: no file
    };
    const pin_case cases[] = {
        {"saved", tree / "state", "Pinned: Beta", "Unpinned: Beta",
         "last=\npending=\ncrashes=0\npin=beta\n"},
        {"not saved", tree / "nodir/state", "Pinned (not saved): Beta",
         "Unpinned (not saved): Beta", nullptr},
    };
    add_devices();
    for (const auto& p : cases) {
        SCOPED_TRACE(p.what);
        // Both cases run against the same devices, whose frames and messages add up, so each run
        // is measured from the totals before it.
        std::size_t before = card->frames().size(), sysex = surface->sysex().size();
        run_options o = options({"VXBOOT_NOAUTO=1"});
        o.args[2] = p.state;
        auto c = bed->start(VXBOOT_PATH, o);
        ASSERT_TRUE(surface->wait_sysex(sysex + after_groups(1)));
        surface->send(TURN_FORWARD);
        // SHIFT is released only near the end of the case, so it is still held for the second
        // push, the one that unpins.
        surface->send(SHIFT_DOWN);
        surface->send(PUSH);
        std::uint64_t pinned = pinned_frame(1, 1, p.pinned_note);
        ASSERT_TRUE(wait_for([&] { return last_frame_is(pinned); })) << "no frame with the mark";
        kit::save_png(card->frames().back(), std::string("picker-pinned-") + (p.file ? "saved" : "not-saved"));
        if (p.file) {
            EXPECT_EQ(read_file(p.state), p.file);
        } else {
            EXPECT_FALSE(std::filesystem::exists(p.state));
        }
        // The note goes after two seconds; the mark stays.
        ASSERT_TRUE(wait_for([&] { return last_frame_is(pinned_frame(1, 1, nullptr)); }, 4000));
        surface->send(PUSH);
        std::uint64_t unpinned = pinned_frame(1, -1, p.unpinned_note);
        ASSERT_TRUE(wait_for([&] { return last_frame_is(unpinned); })) << "no frame without the mark";
        if (p.file) {
            // Unpinning drops the pin line completely and leaves no empty "pin=" behind.
            EXPECT_EQ(read_file(p.state), "last=\npending=\ncrashes=0\n");
        }
        // Without SHIFT a push chooses again.
        surface->send(SHIFT_UP);
        surface->send(PUSH);
        auto r = c.wait();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, block(ents[1]));
        EXPECT_GT(card->frames().size(), before);
    }
}

TEST_F(PickDevice, EnvironmentValuesAreTakenAsTheyParse) {
    add_devices();
    struct {
        std::vector<std::string> env;
        int first_seconds; // -1: chosen on the first pass, before any frame
    } cases[] = {
        {{"VXBOOT_TIMEOUT="}, -1},                       // set but empty counts 0
        {{"VXBOOT_TIMEOUT=soon"}, -1},                   // unparsable counts 0
        {{"VXBOOT_TIMEOUT=-2"}, -1},
        {{"VXBOOT_TIMEOUT=7s"}, 7},                      // strtol takes the leading digits
        {{"VXBOOT_NOAUTO=", "VXBOOT_TIMEOUT=0"}, -1},    // empty: the countdown stays
        {{"VXBOOT_NOAUTO=0", "VXBOOT_TIMEOUT=0"}, 0},    // any text disables it
    };
    // Running totals over all the cases, since the devices are shared. After the first three cases
    // they are 3 frames and 51 messages, so the "7s" case waits for message 68 and looks at frame
    // index 3.
    std::size_t frames = 0, messages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.back() + (c.env.size() > 1 ? " " + c.env.front() : ""));
        if (c.first_seconds < 0) {
            auto r = bed->run(VXBOOT_PATH, options(c.env));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, block(ents[0]));
            EXPECT_EQ(vxboot_lines(r.err), "vxboot: chose alpha (timeout)\n");
            ASSERT_EQ(card->frames().size(), frames + 1);
            EXPECT_EQ(digest(card->frames().back()), splash("Alpha", "Loading"));
            frames += 1;
            // A run that chooses at once sends init and one all-off group, 17 messages. A run
            // ended by a signal has lit the pads as well and sends 33.
            messages += PADS + 1;
        } else {
            auto c2 = bed->start(VXBOOT_PATH, options(c.env));
            ASSERT_TRUE(surface->wait_sysex(messages + PADS + 1));
            EXPECT_EQ(digest(card->frames().at(frames)), picker(c.first_seconds, 0));
            c2.signal(SIGTERM);
            EXPECT_EQ(c2.wait().status, 2);
            // Read again and not just increased by one, because a countdown redraw may have been
            // presented before the signal took effect.
            frames = card->frames().size();
            messages += 2 * PADS + 1;
        }
    }
}

TEST_F(PickDevice, NegativeBrowsePeriodChoosesTheBrowsedEntryAtOnce) {
    add_devices();
    // The period restarted by the turn is already over, so beta is chosen without a push. No
    // "(timeout)" is reported, because the selection was browsed to.
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_TIMEOUT_BROWSE=-1"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    surface->send(TURN_FORWARD);
    auto r = c.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block(ents[1]));
    EXPECT_TRUE(matches(vxboot_lines(r.err), "vxboot: input B0 64 01 after [0-9]+ ms\nvxboot: chose beta\n"))
        << r.err;
}

TEST_F(PickDevice, WithoutDisplayFailsBeforeTheSurfaceHearsAnything) {
    surface = &bed->add_surface({});
    auto r = bed->run(VXBOOT_PATH, options());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The surface is opened before the display, so one successful open is expected even though the
    // run fails.
    EXPECT_EQ(surface->params().size(), 1u); // opened at the first attempt
    EXPECT_TRUE(surface->written().empty()) << "init goes out only once the display is open";
}

TEST_F(PickDevice, CarouselMarkerIsAnyFileWhosePathFits) {
    // The marker path "<dir>/boot/carousel" must fit in 536 bytes with its NUL.
    auto autorun_of_length = [&](std::size_t marker_length) {
        std::string dir = tree / "long";
        std::size_t want = marker_length - std::string("/boot/carousel").size();
        while (dir.size() + 101 < want) dir.append("/").append(100, 'd');
        std::size_t last = want - dir.size() - 1;
        dir.append("/").append(last, 'e');
        return dir;
    };
    struct {
        const char* name;
        std::string autorun;
        bool marker_is_dir, marker;
        bool carousel;
    } cases[] = {
        {"no marker", tree / "plain", false, false, false},
        {"file", tree / "file", false, true, true},
        {"directory", tree / "dir", true, true, true},
        {"535-byte path", autorun_of_length(535), false, true, true},
        {"536-byte path", autorun_of_length(536), false, true, false},
    };
    add_devices();
    std::size_t messages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(c.autorun + "/boot");
        if (c.marker_is_dir)
            std::filesystem::create_directories(c.autorun + "/boot/carousel");
        else if (c.marker)
            write_file(c.autorun + "/boot/carousel", "");
        auto child = bed->start(VXBOOT_PATH, {.args = {"pick", c.autorun, tree / "state"},
                                              .env = {"VXBOOT_NOAUTO=1"}});
        ASSERT_TRUE(surface->wait_sysex(messages + PADS + 1));
        // The list frames the selected first row; the carousel has a page dot.
        kit::frame first = card->frames().back();
        EXPECT_EQ(first.rgb(4, 25) == 0x4CB8E7u, !c.carousel);
        EXPECT_EQ(first.rgb(156, 181) == 0x4CB8E7u, c.carousel);
        child.signal(SIGTERM);
        EXPECT_EQ(child.wait().status, 2);
        messages += 2 * PADS + 1;
    }
}

// Compared as an exact line, so the message must appear once per disconnect and not at each look.
const std::string GONE = "vxboot: control surface gone, looking for it every 250 ms\n";

// Unplugged as a real unbind does it, the surface is closed at once and
// looked for again while the countdown goes on and chooses.
TEST_F(PickDevice, UnpluggedSurfaceIsLookedForWhileTheCountdownRuns) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_TIMEOUT=2"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    // Taken before unplugging: the count must be the same at the end, which shows that the picker
    // closed the surface and did not go on reading it.
    std::size_t before = surface->reads();
    surface->unplug();
    auto r = c.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, block(ents[0]));
    EXPECT_EQ(vxboot_lines(r.err), GONE + "vxboot: chose alpha (timeout)\n");
    EXPECT_EQ(surface->reads(), before) << "a gone descriptor is not read";
    EXPECT_EQ(presented(), (std::vector<std::uint64_t>{picker(2, 0), picker(1, 0),
                                                        splash("Alpha", "Loading")}));
}

// Back on USB, the surface gets the initialisation message and the pads of
// the selection again, and its push chooses; the screen stayed as it was,
// and while the surface was gone the menu only looked for it now and then.
TEST_F(PickDevice, SurfaceThatComesBackIsLitAgainAndChooses) {
    add_devices();
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_NOAUTO=1"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    surface->send(TURN_FORWARD);
    ASSERT_TRUE(surface->wait_sysex(after_groups(2)));
    surface->unplug();
    ASSERT_TRUE(wait_for([&] { return c.err_so_far().find(GONE) != std::string::npos; }));
    std::size_t looks = surface->cards_opened_within(1000);
    EXPECT_GE(looks, 1u);
    // One look every 250 ms gives four in a second, and one more may fall on the edge of the
    // window. More would mean that the menu is busy looping.
    EXPECT_LE(looks, 1000u / 250 + 1);
    surface->plug_in();
    // Fifty messages: the first init, two groups, the second init and one more group. The second
    // init is therefore at index 33, and its group is read below by counting two inits.
    ASSERT_TRUE(surface->wait_sysex(after_groups(3) + 1)) << c.err_so_far();
    surface->send(PUSH);
    auto r = c.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, block(ents[1]));
    EXPECT_EQ(vxboot_lines(r.err), GONE + "vxboot: control surface back\nvxboot: chose beta\n");
    EXPECT_EQ(surface->sysex().at(after_groups(2)), INIT);
    EXPECT_EQ(lit_pad(2, 2), 1);
    EXPECT_EQ(presented(), (std::vector<std::uint64_t>{picker(0, 0), picker(0, 1),
                                                        splash("Beta", "Loading")}));
}

// ---- Carousel mode.

struct frame_inputs {
    int sel, phase, slide;
};
// A spinning disc looks the same at phases p, 12 - p, 12 + p and 24 - p, a
// card at p and 24 - p (and at half-widths 31 and 32): one frame may stand
// for several inputs.
using candidates = std::vector<frame_inputs>;

class CarouselDevice : public PickDevice {
protected:
    void SetUp() override {
        PickDevice::SetUp();
        // A skip in the base SetUp only returns from that function. Going on here would use a bed
        // that was never created.
        if (IsSkipped()) return;
        write_file(tree / "boot/carousel", "");
        add_devices();
    }
    // Every carousel frame of the given selections and slide offsets.
    std::map<std::uint64_t, candidates> renders(const std::vector<std::pair<int, int>>& sel_slides) {
        std::map<std::uint64_t, candidates> known;
        for (auto [sel, slide] : sel_slides)
            for (int phase = 0; phase < 24; phase++)
                known[picker(0, sel, 0, 1, phase, slide)].push_back({sel, phase, slide});
        return known;
    }
    // Turns the presented frames back into the inputs that could have drawn them. A frame without
    // a match fails the test and is left out, so positions in the result agree with the frame list
    // only when every frame matched.
    std::vector<candidates> identify(const std::map<std::uint64_t, candidates>& known) {
        std::vector<candidates> seen;
        auto frames = card->frames();
        for (std::size_t i = 0; i < frames.size(); i++) {
            auto it = known.find(digest(frames[i]));
            if (it == known.end()) {
                ADD_FAILURE() << "frame " << i << " matches no expected inputs";
                kit::save_png(frames[i], "carousel-unknown-" + std::to_string(i));
                continue;
            }
            seen.push_back(it->second);
        }
        return seen;
    }
};

// True when some phase of b follows some phase of a by one to three steps.
bool spin_follows(const candidates& a, const candidates& b) {
    for (const auto& x : a)
        for (const auto& y : b) {
            // Counts forward round the circle: from phase 23 to 1 is (1 - 23 + 24) % 24 = 2 steps.
            // Up to three are allowed so that a skipped step or two does not fail the test.
            int step = (y.phase - x.phase + 24) % 24;
            if (step >= 1 && step <= 3) return true;
        }
    return false;
}

TEST_F(CarouselDevice, IdleCentreItemSpinsOneStepPerFrame) {
    // Beta, a card, in the centre: its back differs from its front.
    boot_state last_beta{};
    // One recorded start makes beta the last entry used, so the menu opens on it. A second start
    // in a row would count as a crash and open on stock instead.
    state_started(&last_beta, "beta");
    ASSERT_EQ(state_save((tree / "state").c_str(), &last_beta), 0);
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_NOAUTO=1"}));
    ASSERT_TRUE(wait_for([&] { return card->frames().size() >= 8; }));
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait().status, 2);
    auto seen = identify(renders({{1, 0}}));
    ASSERT_GE(seen.size(), 8u);
    EXPECT_TRUE(std::any_of(seen[0].begin(), seen[0].end(), [](auto& in) { return in.phase == 0; }));
    std::set<std::uint64_t> distinct;
    auto frames = card->frames();
    for (std::size_t i = 1; i < seen.size(); i++) {
        EXPECT_TRUE(spin_follows(seen[i - 1], seen[i])) << "frame " << i;
        distinct.insert(digest(frames[i]));
    }
    // Mirrored phases look alike, so the step check alone is not enough. Several different
    // pictures are needed to prove that the item really turns.
    EXPECT_GE(distinct.size(), 5u);
}

TEST_F(CarouselDevice, TurnsSlideTheSlotsInTheirDirection) {
    std::vector<std::pair<int, int>> inputs = {{0, 0}, {1, 0}};
    // A slot is 106 pixels wide and a slide has eight steps, rounded down: 13 for k = 1, 53 for k
    // = 4 and 106 for k = 8. Only the offsets of the expected direction are drawn, so a slide the
    // other way matches nothing.
    for (int k = 1; k <= 8; k++) {
        inputs.push_back({1, k * 106 / 8});   // forward: from the right
        inputs.push_back({0, -(k * 106 / 8)}); // back: from the left
    }
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_NOAUTO=1"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    surface->send(TURN_FORWARD);
    ASSERT_TRUE(surface->wait_sysex(after_groups(2)));
    // Lets the slide come to rest before the next turn, because the check below wants each
    // direction to end at offset 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    surface->send(TURN_BACK);
    ASSERT_TRUE(surface->wait_sysex(after_groups(3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait().status, 2);

    auto seen = identify(renders(inputs));
    auto frames = card->frames();
    std::vector<int> forward, back;
    std::size_t mid_slide = 0; // the frame whose offset is nearest half a slot
    for (std::size_t i = 0; i < seen.size(); i++) {
        const frame_inputs& in = seen[i].front(); // the candidates differ in phase only
        if (std::abs(std::abs(in.slide) - 53) < std::abs(std::abs(seen[mid_slide].front().slide) - 53))
            mid_slide = i;
        if (in.sel == 1) forward.push_back(in.slide);
        // Frames of entry 0 from before the first turn are at rest and do not belong to the slide
        // back, so they are skipped until entry 1 has been seen.
        if (in.sel == 0 && !forward.empty()) back.push_back(in.slide);
    }
    // Multiplying by the sign lets one rule serve both directions: the distance never goes
    // negative, never grows and ends at 0. At least three different offsets in between prove a
    // slide and not a jump.
    auto check = [](const std::vector<int>& slides, int sign) {
        ASSERT_FALSE(slides.empty());
        std::set<int> moving;
        for (std::size_t i = 0; i < slides.size(); i++) {
            EXPECT_GE(slides[i] * sign, 0) << i;
            if (i > 0) {
                EXPECT_LE(slides[i] * sign, slides[i - 1] * sign) << i;
            }
            if (slides[i]) moving.insert(slides[i]);
        }
        EXPECT_EQ(slides.back(), 0);
        EXPECT_GE(moving.size(), 3u);
    };
    check(forward, 1);
    check(back, -1);
    // The index was found among the matched frames, so it names the right picture only if none was
    // left out.
    if (seen.size() == frames.size()) kit::save_png(frames[mid_slide], "picker-carousel-slide");
}

// A turn slides by the encoder's direction even when the selection wraps; a
// pad slides by where the selection jumped, whatever its velocity.
TEST_F(CarouselDevice, WrapsAndPadJumpsSlideByTheirOwnRule) {
    struct step {
        const char* input;
        int sel, sign; // the selection after it, and the sign of its slide
    } steps[] = {
        {"B0 64 7F", 3, -1}, // back from the first entry to the last
        {"99 24 7F", 1, -1}, // pad 1
        {"99 2A 7F", 2, +1}, // pad 2: forward although the velocity is above 63
    };
    std::vector<std::pair<int, int>> inputs = {{0, 0}};
    for (const auto& s : steps)
        for (int k = 0; k <= 8; k++) inputs.push_back({s.sel, s.sign * (k * 106 / 8)});
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_NOAUTO=1"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    for (std::size_t i = 0; i < std::size(steps); i++) {
        surface->send(kit::hex(steps[i].input));
        ASSERT_TRUE(surface->wait_sysex(after_groups(2 + i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait().status, 2);
    // A slide the wrong way gives frames that match none of the inputs.
    auto seen = identify(renders(inputs));
    for (const auto& s : steps) {
        SCOPED_TRACE(s.input);
        // Each step must show at least one frame on its entry that is still moving. Resting frames
        // alone would mean that the selection jumped.
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const candidates& in) {
            return in.front().sel == s.sel && in.front().slide != 0;
        })) << "no frame of the slide";
    }
}

// The menu opens on the pinned entry, whose mark rides above its item;
// SHIFT and a push in carousel mode unpin and pin it as in the list.
TEST_F(CarouselDevice, PinnedMarkAndShiftPush) {
    // The state names beta as last used and gamma as pinned, so opening on gamma shows that the
    // pin wins.
    write_file(tree / "state", "last=beta\npending=\ncrashes=0\npin=gamma\n");
    auto c = bed->start(VXBOOT_PATH, options({"VXBOOT_NOAUTO=1"}));
    ASSERT_TRUE(surface->wait_sysex(after_groups(1)));
    surface->send(SHIFT_DOWN);
    surface->send(PUSH);
    auto unpinned = [&] { return read_file(tree / "state").find("pin=") == std::string::npos; };
    EXPECT_TRUE(wait_for(unpinned));
    // Gives the picker time to present frames with the new note before the next push. It must stay
    // well below the two seconds a note lasts, since an unpinned frame without its note is not
    // among the expected pictures.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    surface->send(PUSH);
    EXPECT_TRUE(wait_for([&] { return !unpinned(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    c.signal(SIGTERM);
    EXPECT_EQ(c.wait().status, 2);
    EXPECT_EQ(read_file(tree / "state"), "last=beta\npending=\ncrashes=0\npin=gamma\n");
    // Maps each expected picture to one of three looks, whatever its phase. The labels also serve
    // as names for the saved images.
    std::map<std::uint64_t, std::string> known;
    for (int phase = 0; phase < 24; phase++) {
        known[pinned_frame(2, 2, nullptr, 1, phase)] = "carousel-pinned";
        known[pinned_frame(2, -1, "Unpinned: Gamma", 1, phase)] = "carousel-unpinned-note";
        known[pinned_frame(2, 2, "Pinned: Gamma", 1, phase)] = "carousel-pinned-note";
    }
    std::set<std::string> seen;
    auto frames = card->frames();
    for (std::size_t i = 0; i < frames.size(); i++) {
        auto it = known.find(digest(frames[i]));
        if (it == known.end()) {
            ADD_FAILURE() << "frame " << i << " matches no expected inputs";
            kit::save_png(frames[i], "carousel-pin-unknown-" + std::to_string(i));
            continue;
        }
        if (seen.insert(it->second).second) kit::save_png(frames[i], it->second);
    }
    // All three looks must have appeared: pinned at the start, then unpinned with its note, then
    // pinned again with its note.
    EXPECT_EQ(seen.size(), 3u);
}

} // namespace
