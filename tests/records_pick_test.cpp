// vxrecords pick end to end on the device kit: the surface, the panel and
// the power key are fakes, the program is the one that ships. Frames are
// checked against the same frame drawn in this process from the same tree.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "art_cache.hpp"
#include "autorun_tree.hpp"
#include "display.hpp"
#include "kit.hpp"
#include "records.hpp"
#include "render.hpp"
#include "temp_dir.hpp"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

template <class Ready> bool eventually(Ready ready, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool same_rows(const kit::frame& a, const kit::frame& b, unsigned top, unsigned bottom) {
    if (a.width < SCREEN_W || a.height < SCREEN_H || b.width < SCREEN_W || b.height < SCREEN_H)
        return false;
    for (unsigned y = top; y < bottom; y++)
        for (unsigned x = 0; x < SCREEN_W; x++)
            if (a.rgb(x, y) != b.rgb(x, y))
                return false;
    return true;
}

bool same(const kit::frame& a, const kit::frame& b) { return same_rows(a, b, 0, SCREEN_H); }

// A 240 x 320 panel's frame turned back into the screen's orientation.
kit::frame upright(const kit::frame& portrait) {
    kit::frame f{SCREEN_W, SCREEN_H, SCREEN_W, std::vector<uint32_t>(SCREEN_W * SCREEN_H)};
    for (unsigned y = 0; y < SCREEN_H; y++)
        for (unsigned x = 0; x < SCREEN_W; x++) f.pixels[y * SCREEN_W + x] = portrait.pixel(y, x);
    return f;
}

// The same header, selected entry's texts, dots and footer. A slide ends
// with the last frame that moved by more than 0.005 of an entry, so the
// shelf itself may stand a fraction of a pixel short of its place.
bool same_texts(const kit::frame& a, const kit::frame& b) {
    constexpr unsigned SHELF_TOP = 26, SHELF_BOTTOM = 180;
    return same_rows(a, b, 0, SHELF_TOP) && same_rows(a, b, SHELF_BOTTOM, SCREEN_H);
}

// The leftmost pixel of the selection colour on the shelf's middle row: the
// left edge of the selected entry's outline, which moves with the shelf.
int selection_left(const kit::frame& f) {
    constexpr unsigned SHELF_ROW = 104;
    for (unsigned x = 0; x < SCREEN_W; x++)
        if (f.rgb(x, SHELF_ROW) == 0xFF2028u)
            return int(x);
    return -1;
}

// "PAD R G B" of a pad colour message.
std::string pad_colour(const kit::bytes& message) {
    if (message.size() != 12)
        return "not a pad message: " + kit::to_hex(message);
    return kit::to_hex(kit::bytes(message.begin() + 7, message.begin() + 11));
}

// Standard error without the line in which the display module names the
// DRM mode it set.
std::string own_lines(const std::string& err) {
    if (err.rfind("drm 320x240 crtc ", 0) != 0)
        return err;
    return err.substr(err.find('\n') + 1);
}

const std::string POWER_OFF = "vxrecords: power off\n";
const std::string NO_KEY = "vxrecords: no power key found\n";
const std::string NO_PANEL = "vxrecords: no panel or screen\n";

// looper (the default), synth and stock; more systems on request.
class Pick : public testing::Test {
protected:
    void SetUp() override {
        VXKIT_REQUIRE(VXRECORDS_PATH);
        bed.emplace(); // only where the kit can run
        surface = &bed->add_surface({});
        add_autorun(a, "looper");
        add_native_named(a, "synth", "Synth OS", "2.1");
    }

    child start(std::vector<std::string> env = {}) {
        return bed->start(VXRECORDS_PATH, {.args = {"pick", a, state}, .env = std::move(env)});
    }

    // The frame the program should show, drawn here with the same code.
    kit::frame expected(int seconds, int starting, double position, int selected,
                        int question = 0) {
        if (records_start(a.c_str(), state.c_str()) != 0)
            ADD_FAILURE() << "records_start";
        sel = selected;
        asking = question;
        render(seconds, starting, position);
        return {SCREEN_W, SCREEN_H, SCREEN_W, std::vector<uint32_t>(screen, screen + SCREEN_W * SCREEN_H)};
    }

    std::string block(const std::string& id) const {
        if (id == "looper")
            return "looper\n" + a + "/os/looper/autorun.sh\n" + a + "/os/looper\nautorun\n";
        return id + "\n" + a + "/os/" + id + "/run.sh\n" + a + "/os/" + id + "\nnative\n";
    }

    size_t flushes() const { return card->log().count("DIRTYFB"); }
    // The texts of want on the panel, in time.
    bool shows(const kit::frame& want, int timeout_ms = 5000) const {
        if (eventually([&] { return same_texts(card->current(), want); }, timeout_ms))
            return true;
        kit::save_png(card->current(), "records-pick-shown");
        kit::save_png(want, "records-pick-wanted");
        return false;
    }
    // Waits until no frame came for 300 ms: the slide is over.
    void settle() const {
        size_t seen = flushes();
        for (int quiet = 0, waited = 0; quiet < 300 && waited < 5000; waited += 50) {
            pause_ms(50);
            size_t now = flushes();
            quiet = now == seen ? quiet + 50 : 0;
            seen = now;
        }
    }
    bool first_frame() const {
        return eventually([&] { return flushes() >= 1; });
    }

    temp_dir dir;
    std::string a = dir / "autorun", state = dir / "state";
    std::optional<kit::test_bed> bed;
    kit::fake_surface* surface = nullptr;
    kit::fake_drm* card = nullptr;

    void with_panel(kit::drm_config config = {}) { card = &bed->add_drm(config); }
};

TEST_F(Pick, HeadlessPrintsTheDefaultWithoutDevices) {
    bed->write("proc/asound/cards", "--- no soundcards ---\n");
    auto r = bed->run(VXRECORDS_PATH, {.args = {"pick", a, state, "extra"},
                                      .env = {"VXBOOT_HEADLESS="}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block("looper"));
    EXPECT_EQ(own_lines(r.err), "");
    EXPECT_TRUE(surface->params().empty());
}

TEST_F(Pick, GivesUpAfterTwentyAttemptsWithoutSurface) {
    bed->write("proc/asound/cards", "--- no soundcards ---\n");
    with_panel();
    auto r = bed->run(VXRECORDS_PATH, {.args = {"pick", a, state}});
    EXPECT_EQ(r.status, 2);
    std::string tries = "no card 'Control Surface'\n"
                        "vxrecords: waiting for the control surface (20 attempts, 100 ms apart)\n";
    for (int i = 1; i < 20; i++)
        tries += "no card 'Control Surface'\n";
    EXPECT_EQ(own_lines(r.err), tries + NO_PANEL);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(flushes(), 0u);
}

TEST_F(Pick, NoDisplay) {
    auto r = bed->run(VXRECORDS_PATH, {.args = {"pick", a, state}});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, EndsWith(NO_PANEL));
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(surface->written().empty());
}

TEST_F(Pick, FirstCountdownFromTheEnvironment) {
    const struct {
        std::vector<std::string> env;
        int seconds;
    } cases[] = {
        {{}, 5},
        {{"VXBOOT_TIMEOUT=0"}, 0},
        {{"VXBOOT_TIMEOUT=90"}, 60},
        {{"VXBOOT_TIMEOUT=-3"}, 0},
        {{"VXBOOT_TIMEOUT="}, 0},
        {{"VXBOOT_TIMEOUT=7s"}, 7},
        {{"VXBOOT_TIMEOUT=3", "VXBOOT_NOAUTO="}, 3},
        {{"VXBOOT_TIMEOUT=3", "VXBOOT_NOAUTO=1"}, 0},
    };
    with_panel();
    for (const auto& c : cases) {
        size_t before = flushes();
        auto program = start(c.env);
        kit::frame want = expected(c.seconds, 0, 0, 0);
        EXPECT_TRUE(eventually([&] { return flushes() > before; }));
        EXPECT_TRUE(same(card->frames()[before], want)) << testing::PrintToString(c.env);
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait().status, 2);
        kit::save_png_if_failed(card->frames()[before], "records-pick-countdown");
    }
}

TEST_F(Pick, CountdownRunsOutIntoTheDefault) {
    with_panel();
    auto r = bed->run(VXRECORDS_PATH, {.args = {"pick", a, state}, .env = {"VXBOOT_TIMEOUT=1"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block("looper"));
    EXPECT_EQ(own_lines(r.err), NO_KEY + "vxrecords: chose looper (theme records)\n");
    ASSERT_FALSE(card->frames().empty());
    EXPECT_TRUE(same(card->frames().back(), expected(0, 1, 0, 0)));
}

// The chosen entry's block that does not reach the script whole is a
// failure, never an exit 0 with nothing delivered.
TEST_F(Pick, LostBlockIsAFailure) {
    with_panel();
    lost_stdout lost;
    for (const auto& [fd, err] : lost.ways()) {
        SCOPED_TRACE(err);
        auto r = bed->run(VXRECORDS_PATH, {.args = {"pick", a, state},
                                          .env = {"VXBOOT_TIMEOUT=1"},
                                          .stdout_fd = fd});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(own_lines(r.err), NO_KEY + err);
    }
}

// The kernel's fbdev emulation of a portrait panel is a 240 x 320 /dev/fb0;
// the menu reaches the panel through DRM instead.
TEST_F(Pick, PortraitFramebufferGivesWayToTheDrmPanel) {
    auto& fb = bed->add_fb({.xres = 240, .yres = 320});
    with_panel({.connectors = {{.modes = {kit::mode(240, 320)}}}});
    auto r = bed->run(VXRECORDS_PATH, {.args = {"pick", a, state}, .env = {"VXBOOT_TIMEOUT=1"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block("looper"));
    EXPECT_EQ(r.err, "fb0 240x320 32bpp\ndrm 240x320 crtc 41 connector 31 fb 61\n" + NO_KEY +
                         "vxrecords: chose looper (theme records)\n");
    ASSERT_FALSE(card->frames().empty());
    kit::frame last = upright(card->frames().back());
    EXPECT_TRUE(same(last, expected(0, 1, 0, 0)));
    kit::save_png_if_failed(last, "records-pick-fb0-portrait");
    EXPECT_EQ(fb.log().count("FBIOBLANK"), 0u);
}

TEST_F(Pick, BrowseCountdownAfterAChange) {
    const struct {
        std::vector<std::string> env;
        int seconds;
    } cases[] = {
        {{"VXBOOT_TIMEOUT=0"}, 20},
        {{"VXBOOT_TIMEOUT=0", "VXBOOT_TIMEOUT_BROWSE=0"}, 0},
        {{"VXBOOT_TIMEOUT=0", "VXBOOT_TIMEOUT_BROWSE=-4"}, 0},
        {{"VXBOOT_TIMEOUT=0", "VXBOOT_TIMEOUT_BROWSE=90"}, 90},
        {{"VXBOOT_TIMEOUT=0", "VXBOOT_NOAUTO=1"}, 0},
    };
    with_panel();
    for (const auto& c : cases) {
        size_t before = flushes();
        auto program = start(c.env);
        EXPECT_TRUE(eventually([&] { return flushes() > before; }));
        surface->send(kit::hex("B0 64 01"));
        EXPECT_TRUE(shows(expected(c.seconds, 0, 1, 1))) << testing::PrintToString(c.env);
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait().status, 2);
    }
}

TEST_F(Pick, IdleMenuDrawsNothingMore) {
    with_panel();
    bed->add_input({});
    auto program = start({"VXBOOT_NOAUTO=1"});
    ASSERT_TRUE(first_frame());
    pause_ms(800);
    EXPECT_EQ(flushes(), 1u);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait().status, 2);
}

// The artwork cache of this process, emptied, so that the frames drawn
// here decode this tree's pictures as they first need them.
void forget_artwork() {
    for (int i = 0; i < MAX_ENTRIES; i++) {
        std::free(art[i]);
        art[i] = nullptr;
        art_checked[i] = 0;
    }
}

// An idle menu decodes the artwork that no frame has needed yet, nearest
// the selection first, and draws nothing for it; the frames that then show
// the pictures are the ones drawn here, where each is decoded when a frame
// first needs it. Each system's own picture is refused (not square), which
// is reported at its decode, and its cover (from the example tree) shown.
TEST_F(Pick, IdleMenuDecodesArtworkAheadWithoutChangingFrames) {
    const std::string examples = std::string(VX_SOURCE_DIR) + "/examples/autorun";
    const std::string refused = read_file(examples + "/os/loopstation/rvn-record.png");
    const char* covers[] = {"synth", "debian", "retro", "tracker", "stock", "vx-fx", "sd-access", "mrv-info"};
    for (int i = 0; i < 8; i++) {
        std::string name = "far" + std::to_string(i);
        add_native_named(a, name, "Far " + std::to_string(i));
        write_file(a + "/os/" + name + "/rvn-record.png", refused);
        write_file(a + "/os/" + name + "/rvn-cover.png",
                   read_file(examples + "/boot/art/" + covers[i] + ".png"));
    }
    forget_artwork();
    testing::internal::CaptureStderr(); // the refusals of the frames drawn here
    ASSERT_EQ(records_start(a.c_str(), state.c_str()), 0);
    int opening = sel;
    kit::frame question = expected(0, 0, opening, opening, 1);
    kit::frame answered = expected(20, 0, opening, opening);
    testing::internal::GetCapturedStderr();
    // The own pictures of the entries no frame reaches from the opening one,
    // nearest first.
    std::vector<std::pair<double, std::string>> ahead;
    for (int j = 0; j < n; j++)
        if (ent[j].art_path[0] && std::fabs(shelf_offset(j, opening)) > SHELF_REACH)
            ahead.push_back({std::fabs(shelf_offset(j, opening)), ent[j].art_path});
    std::sort(ahead.begin(), ahead.end());
    ASSERT_GE(ahead.size(), 3u);

    with_panel();
    auto& key = bed->add_input({});
    auto program = start({"VXBOOT_TIMEOUT=0"});
    ASSERT_TRUE(first_frame());
    auto reported = [&](const std::string& path) {
        return program.err_so_far().find("vxrecords: " + path + ": unusable artwork PNG\n");
    };
    EXPECT_TRUE(eventually([&] { return reported(ahead.back().second) != std::string::npos; }, 20000))
        << program.err_so_far();
    for (size_t i = 0; i + 1 < ahead.size(); i++) {
        if (ahead[i].first < ahead[i + 1].first) {
            EXPECT_LT(reported(ahead[i].second), reported(ahead[i + 1].second)) << ahead[i].second;
        }
    }
    EXPECT_EQ(flushes(), 1u);

    key.press();
    EXPECT_TRUE(eventually([&] { return same(card->current(), question); }));
    surface->send(kit::hex("90 0C 7F 90 0C 00"));
    EXPECT_TRUE(eventually([&] { return same(card->current(), answered); }));
    kit::save_png_if_failed(card->current(), "records-pick-decoded-ahead");
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait().status, 2);
    forget_artwork();
}

// During a slide only the pictures that its frames can show are looked up;
// those far from the target wait for its last frame. Every system's own
// picture is refused, so each look-up shows on standard error, and its
// cover is slow enough to decode that the slide, started at once, finds
// most far pictures still to do. A far picture reported after the slide had
// drawn a frame and before its last one was looked up during it.
TEST_F(Pick, SlideLooksUpOnlyWhatItsFramesReach) {
    kit::frame noise{500, 500, 500, std::vector<uint32_t>(500 * 500)};
    uint32_t x = 1;
    for (uint32_t& p : noise.pixels) p = (x = x * 1664525u + 1013904223u) >> 8;
    const std::string cover = read_file(kit::save_png(noise, "slide-far-cover"));
    for (int i = 0; i < 24; i++) {
        std::string name = "far" + std::to_string(10 + i);
        add_native_named(a, name, "Far " + std::to_string(i));
        write_file(a + "/os/" + name + "/rvn-record.png", "not a picture");
        write_file(a + "/os/" + name + "/rvn-cover.png", cover);
    }
    ASSERT_EQ(records_start(a.c_str(), state.c_str()), 0);
    int target = (sel + 1) % n;
    std::vector<std::string> far;
    for (int j = 0; j < n; j++)
        if (ent[j].art_path[0] && std::fabs(shelf_offset(j, target)) > SHELF_REACH)
            far.push_back("vxrecords: " + std::string(ent[j].art_path) + ": unusable artwork PNG\n");
    ASSERT_GE(far.size(), 10u);

    with_panel();
    auto program = start({"VXBOOT_NOAUTO=1"});
    ASSERT_TRUE(first_frame());
    surface->send(kit::hex("B0 64 01"));
    // Per look: the frames before and after reading standard error, and what
    // it held; until the frames have stopped and every far picture is in.
    struct look {
        size_t frames_before, frames_after;
        std::string err;
    };
    std::vector<look> looks;
    auto all_in = [&](const std::string& err) {
        return std::all_of(far.begin(), far.end(), [&](auto& m) { return err.find(m) != err.npos; });
    };
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < end;) {
        size_t before = flushes();
        std::string err = program.err_so_far();
        looks.push_back({before, flushes(), err});
        if (all_in(err) && looks.size() > 300 && looks[looks.size() - 300].frames_before == before)
            break;
        pause_ms(1);
    }
    ASSERT_TRUE(all_in(looks.back().err)) << looks.back().err;
    size_t last_frame = looks.back().frames_after;
    for (const std::string& m : far)
        for (size_t i = 1; i < looks.size(); i++)
            if (looks[i].err.find(m) != std::string::npos) {
                bool during = looks[i - 1].frames_before >= 2 && looks[i].frames_after < last_frame;
                EXPECT_FALSE(during) << m << "after frame " << looks[i - 1].frames_before
                                     << ", before frame " << looks[i].frames_after << " of "
                                     << last_frame;
                break;
            }
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait().status, 2);
}

const std::string GONE = "vxrecords: control surface gone, looking for it every 250 ms\n";

// Unplugged as a real unbind does it, the surface is closed at once and
// looked for again while the countdown goes on and chooses.
TEST_F(Pick, UnpluggedSurfaceIsLookedForWhileTheCountdownRuns) {
    with_panel();
    auto program = start({"VXBOOT_TIMEOUT=2"});
    ASSERT_TRUE(first_frame());
    std::size_t before = surface->reads();
    surface->unplug();
    auto r = program.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, block("looper"));
    EXPECT_EQ(surface->reads(), before) << "a gone descriptor is not read";
    EXPECT_THAT(own_lines(r.err), HasSubstr(GONE));
}

// Back on USB, the surface gets the initialisation message and the pads of
// the selection again, and its push chooses the entry that was selected
// before it went; meanwhile the menu only looked for it now and then.
TEST_F(Pick, SurfaceThatComesBackIsLitAgainAndChooses) {
    with_panel();
    auto program = start({"VXBOOT_NOAUTO=1"});
    ASSERT_TRUE(surface->wait_sysex(17));
    surface->send(kit::hex("B0 64 01"));
    ASSERT_TRUE(surface->wait_sysex(33));
    ASSERT_TRUE(shows(expected(0, 0, 1, 1)));
    surface->unplug();
    ASSERT_TRUE(eventually([&] { return program.err_so_far().find(GONE) != std::string::npos; }));
    std::size_t looks = surface->cards_opened_within(1000);
    EXPECT_GE(looks, 1u);
    EXPECT_LE(looks, 1000u / 250 + 1);
    surface->plug_in();
    ASSERT_TRUE(surface->wait_sysex(50)) << program.err_so_far();
    surface->send(kit::hex("90 6F 7F"));
    auto r = program.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, block("synth"));
    EXPECT_THAT(own_lines(r.err), HasSubstr(GONE + "vxrecords: control surface back\n"));
    auto messages = surface->sysex();
    EXPECT_EQ(kit::to_hex(messages[33]), "F0 47 7F 5C 42 00 00 F7");
    for (size_t i = 0; i < 16; i++)
        EXPECT_EQ(messages[34 + i], messages[17 + i]) << "pad " << i;
}

TEST_F(Pick, PowerKeyStopsTheCountdownAndB1RestartsIt) {
    with_panel();
    auto& key = bed->add_input({.index = 2, .name = "rk805 pwrkey"});
    // A first countdown long enough for the press to land in it even when
    // the program runs slowly (under emulation).
    auto program = start({"VXBOOT_TIMEOUT=3", "VXBOOT_TIMEOUT_BROWSE=1"});
    ASSERT_TRUE(first_frame());
    auto first_shown = std::chrono::steady_clock::now();
    key.press();
    EXPECT_TRUE(shows(expected(0, 0, 0, 0, 1)));
    // Past the first countdown, which started before the first frame.
    std::this_thread::sleep_until(first_shown + std::chrono::milliseconds(3300));
    EXPECT_TRUE(same(card->current(), expected(0, 0, 0, 0, 1)));
    surface->send(kit::hex("90 0C 7F 90 0C 00"));
    EXPECT_TRUE(shows(expected(1, 0, 0, 0)));
    auto r = program.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, block("looper"));
    EXPECT_EQ(own_lines(r.err), "vxrecords: chose looper (theme records)\n");
}

TEST_F(Pick, B3ConfirmsPowerOff) {
    with_panel();
    auto& key = bed->add_input({});
    auto program = start({"VXBOOT_TIMEOUT=0"});
    ASSERT_TRUE(first_frame());
    key.press();
    EXPECT_TRUE(shows(expected(0, 0, 0, 0, 1)));
    surface->send(kit::hex("90 0E 7F"));
    auto r = program.wait();
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(own_lines(r.err), POWER_OFF);
    auto messages = surface->sysex();
    ASSERT_GE(messages.size(), 16u);
    for (size_t i = 0; i < 16; i++)
        EXPECT_EQ(pad_colour(messages[messages.size() - 16 + i]).substr(3), "00 00 00");
}

TEST_F(Pick, PushAndTurnInOneReadStartTheEntryAfterTheTurn) {
    with_panel();
    auto program = start({"VXBOOT_TIMEOUT=0"});
    ASSERT_TRUE(first_frame());
    surface->send(kit::hex("90 6F 7F B0 64 01"));
    auto r = program.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block("synth"));
    EXPECT_THAT(r.err, EndsWith("vxrecords: chose synth (theme records)\n"));
    EXPECT_TRUE(same(card->frames().back(), expected(0, 1, 1, 1)));
}

TEST_F(Pick, CountdownEndingOnTheInformationEntryStartsTheOpeningEntry) {
    setenv("VXBOOT_MRV_INFO", "", 1); // for the frames drawn here
    with_panel();
    // looper, synth, mrv-info, stock: two steps back reach the information entry.
    auto program = start({"VXBOOT_MRV_INFO=", "VXBOOT_TIMEOUT=0", "VXBOOT_TIMEOUT_BROWSE=1"});
    ASSERT_TRUE(first_frame());
    surface->send(kit::hex("B0 64 7F B0 64 7F"));
    EXPECT_TRUE(shows(expected(1, 0, 2, 2)));
    auto r = program.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block("looper"));
    EXPECT_THAT(r.err, EndsWith("vxrecords: chose looper (theme records)\n"));
    // After the last frame on the information entry the shelf slides back to
    // looper, then shows its starting frame.
    auto frames = card->frames();
    kit::frame on_info = expected(1, 0, 2, 2), on_looper = expected(0, 0, 0, 0);
    size_t last_info = frames.size();
    for (size_t i = 0; i < frames.size(); i++)
        if (same_texts(frames[i], on_info))
            last_info = i;
    ASSERT_LT(last_info + 2, frames.size());
    for (size_t i = last_info + 1; i + 1 < frames.size(); i++)
        EXPECT_TRUE(same_texts(frames[i], on_looper)) << i;
    EXPECT_NEAR(selection_left(frames[frames.size() - 2]), selection_left(on_looper), 1);
    EXPECT_TRUE(same(frames.back(), expected(0, 1, 0, 0)));
    kit::save_png_if_failed(frames.back(), "records-pick-info-countdown");
}

// Turning back from the first of five entries slides the shelf by one place,
// the outline of the new selection easing right from where entry 4 stood.
class PickSlide : public Pick, public testing::WithParamInterface<std::string> {};

TEST_P(PickSlide, TurningBackFromTheFirstEntryMovesOnePlace) {
    add_native_named(a, "tape", "Tape");
    add_native_named(a, "zither", "Zither");
    write_file(a + "/rvn-boot.conf", "THEME=" + GetParam() + "\n");
    with_panel();
    auto program = start({"VXBOOT_TIMEOUT=0"});
    ASSERT_TRUE(first_frame());
    surface->send(kit::hex("B0 64 7F"));
    EXPECT_TRUE(shows(expected(20, 0, 4, 4)));
    settle();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait().status, 2);

    auto frames = card->frames();
    ASSERT_GE(frames.size(), 4u); // the first frame, at least two in between, the last
    std::vector<int> left;
    for (size_t i = 1; i < frames.size(); i++)
        left.push_back(selection_left(frames[i]));
    // Where entry 4 stands one place left of the centre, and the centre.
    int start_left = selection_left(expected(20, 0, 0, 4));
    int end_left = selection_left(expected(20, 0, 4, 4));
    ASSERT_LT(start_left + 40, end_left);
    for (size_t i = 0; i < left.size(); i++) {
        EXPECT_GE(left[i], start_left - 1) << i;
        EXPECT_LE(left[i], end_left) << i;
        if (i > 0) {
            EXPECT_GE(left[i], left[i - 1]) << i;
        }
    }
    EXPECT_GE(left.back(), end_left - 1);
    kit::save_png(frames[(frames.size() + 1) / 2], "records-slide-" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Themes, PickSlide, testing::Values("records", "sdcard"));

// SHIFT and a push pin the selected entry without starting it, and again
// unpin it; the badge and the note show on the shelf in either theme, and a
// pin that cannot be saved is shown so and lasts for the run.
class PickPin : public Pick, public testing::WithParamInterface<std::string> {
protected:
    // The frame with no countdown, the pin as state_file says (or, when
    // in_memory, as the program holds it), and note.
    kit::frame pinned(const std::string& state_file, bool in_memory, const char* note) {
        if (records_start(a.c_str(), state_file.c_str()) != 0)
            ADD_FAILURE() << "records_start";
        if (in_memory)
            state_pin(&boot, "looper");
        std::snprintf(note_, sizeof note_, "%s", note);
        note_until = note[0] ? INT64_MAX : 0;
        asking = 0;
        render(0, 0, sel);
        return {SCREEN_W, SCREEN_H, SCREEN_W, std::vector<uint32_t>(screen, screen + SCREEN_W * SCREEN_H)};
    }
    bool current_is(const kit::frame& want, const std::string& name) const {
        if (eventually([&] { return same(card->current(), want); }))
            return true;
        kit::save_png(card->current(), name + "-shown");
        kit::save_png(want, name + "-wanted");
        return false;
    }
};

TEST_P(PickPin, ShiftPushPinsWithoutStarting) {
    write_file(a + "/rvn-boot.conf", "THEME=" + GetParam() + "\n");
    with_panel();
    const kit::bytes SHIFT_DOWN = kit::hex("90 31 7F"), SHIFT_UP = kit::hex("80 31 00"),
                     PUSH = kit::hex("90 6F 7F");
    for (bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "not saved");
        std::string file = saved ? state : dir / "nodir/state";
        std::string name = "records-pin-" + GetParam() + (saved ? "" : "-not-saved");
        auto program = bed->start(VXRECORDS_PATH, {.args = {"pick", a, file}, .env = {"VXBOOT_NOAUTO=1"}});
        ASSERT_TRUE(eventually([&] { return surface->sysex().size() >= 1; }));
        pause_ms(100);
        surface->send(SHIFT_DOWN);
        surface->send(PUSH);
        if (saved) {
            EXPECT_TRUE(eventually([&] { return read_file(file).find("pin=") != std::string::npos; }));
            EXPECT_EQ(read_file(file), "last=\npending=\ncrashes=0\npin=looper\n");
        }
        const char* pinned_note = saved ? "PINNED AS THE DEFAULT" : "PINNED FOR THIS RUN (NOT SAVED)";
        EXPECT_TRUE(current_is(pinned(file, !saved, pinned_note), name));
        kit::save_png(card->current(), name);
        EXPECT_FALSE(std::filesystem::exists(dir / "nodir"));
        // The note goes after two seconds; the badge stays.
        EXPECT_TRUE(current_is(pinned(file, !saved, ""), name + "-after"));
        surface->send(PUSH);
        if (saved) {
            EXPECT_TRUE(eventually([&] { return read_file(file).find("pin=") == std::string::npos; }));
        }
        std::string unpinned_note = saved ? "UNPINNED" : "UNPINNED FOR THIS RUN (NOT SAVED)";
        EXPECT_TRUE(current_is(pinned(saved ? file : dir / "none", false, unpinned_note.c_str()),
                               name + "-unpinned"));
        surface->send(SHIFT_UP);
        surface->send(PUSH);
        auto r = program.wait();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, block("looper"));
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, PickPin, testing::Values("records", "sdcard"));

// The loading screen of "rvn-os" stays on the panel after the program:
// handed to the kernel with CLOSEFB where it has it, and with the console
// kept from drawing over it wherever it stays.
struct keep_case {
    const char* name;
    bool drm, closefb;
    const char* err;
    int console_after;
};

void PrintTo(const keep_case& c, std::ostream* os) { *os << c.name; }

class PickKeepFrame : public Pick, public testing::WithParamInterface<keep_case> {};

TEST_P(PickKeepFrame, RvnOsStartingFrame) {
    const keep_case& c = GetParam();
    add_native_named(a, "rvn-os", "R.V.N Pro");
    write_file(state, "last=rvn-os\npending=\ncrashes=0\n");
    kit::fake_fb* fb = nullptr;
    if (c.drm)
        with_panel({.closefb = c.closefb});
    else
        fb = &bed->add_fb({});
    int rvn = 1; // looper, rvn-os, synth, stock
    auto program = start({"VXBOOT_TIMEOUT=0"});
    ASSERT_TRUE(eventually([&] { return surface->sysex().size() >= 17; }));
    surface->send(kit::hex("90 6F 7F"));
    auto r = program.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block("rvn-os"));
    EXPECT_EQ(own_lines(r.err), NO_KEY + c.err + "vxrecords: chose rvn-os (theme records)\n");
    kit::frame last = c.drm ? card->frames().back() : fb->current();
    EXPECT_TRUE(same(last, expected(0, 1, rvn, rvn)));
    if (c.drm) {
        EXPECT_EQ(card->log().count("CLOSEFB"), 1u);
    }
    EXPECT_EQ(bed->vt().mode(), c.console_after);
    kit::save_png_if_failed(last, std::string("records-pick-keep-") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Panels, PickKeepFrame,
                         testing::Values(
                             keep_case{"drm_closefb", true, true,
                                       "vxrecords: retained the R.V.N Pro startup frame\n",
                                       kit::KD_GRAPHICS_MODE},
                             keep_case{"drm_without_closefb", true, false,
                                       "drm keep startup frame: Invalid argument\n", kit::KD_TEXT_MODE},
                             keep_case{"fbdev", false, false, "", kit::KD_GRAPHICS_MODE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pick, PadsFollowTheMenuAndGoOffOnEachQuitSignal) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        bed.emplace();
        surface = &bed->add_surface({});
        with_panel();
        auto program = start({"VXBOOT_TIMEOUT=0"});
        ASSERT_TRUE(surface->wait_sysex(17));
        surface->send(kit::hex("99 24 0C")); // pad 2
        ASSERT_TRUE(surface->wait_sysex(33));
        EXPECT_EQ(bed->vt().mode(), kit::KD_GRAPHICS_MODE);
        program.signal(signo);
        auto r = program.wait();
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(own_lines(r.err), NO_KEY);
        EXPECT_EQ(bed->vt().mode(), kit::KD_TEXT_MODE);
        auto messages = surface->sysex();
        ASSERT_EQ(messages.size(), 49u);
        EXPECT_EQ(kit::to_hex(messages[0]), "F0 47 7F 5C 42 00 00 F7");
        std::vector<std::string> first, second, last;
        for (int i = 0; i < 16; i++) {
            first.push_back(pad_colour(messages[1 + i]));
            second.push_back(pad_colour(messages[17 + i]));
            last.push_back(pad_colour(messages[33 + i]));
        }
        auto pads = [](std::vector<std::string> lit) {
            char text[16];
            for (int i = int(lit.size()); i < 16; i++) {
                std::snprintf(text, sizeof text, "%02X 00 00 00", i);
                lit.push_back(text);
            }
            return lit;
        };
        EXPECT_EQ(first, pads({"00 7F 08 0A", "01 0A 08 0A", "02 0A 08 0A"}));
        EXPECT_EQ(second, pads({"00 0A 08 0A", "01 7F 08 0A", "02 0A 08 0A"}));
        EXPECT_EQ(last, pads({}));
    }
}

TEST_F(Pick, PowerKeyIsTheFirstNodeWithItsName) {
    with_panel();
    std::vector<kit::fake_input*> nodes;
    const kit::input_config configs[] = {
        {.index = 0, .name = "keyboard"},
        {.index = 1, .name = "gpio-keys-polled"},
        {.index = 2, .name = "PWRKEY"},
        {.index = 3, .name = ""},
        {.index = 4, .name = "pwrkey", .name_error = ENOTTY},
        {.index = 5, .name = "gpio-keys"},
        {.index = 6, .name = "rk805 pwrkey"},
    };
    for (const auto& config : configs)
        nodes.push_back(&bed->add_input(config));
    auto program = start({"VXBOOT_TIMEOUT=0"});
    ASSERT_TRUE(first_frame());
    nodes[6]->press();
    nodes[0]->press();
    pause_ms(300);
    EXPECT_EQ(flushes(), 1u);
    nodes[5]->press();
    EXPECT_TRUE(shows(expected(0, 0, 0, 0, 1)));
    program.signal(SIGTERM);
    auto r = program.wait();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(own_lines(r.err), "");
    for (int i = 0; i < 6; i++) {
        auto names = nodes[i]->log().records();
        ASSERT_EQ(names.size(), 1u) << i;
        EXPECT_EQ(names[0].args, "len=64") << i;
    }
    EXPECT_EQ(nodes[6]->log().records().size(), 0u);
}

TEST_F(Pick, WithoutPowerKeyTheMenuStillRuns) {
    with_panel();
    bed->add_input({.index = 7, .name = "gpio-keys-polled"});
    auto& beyond = bed->add_input({.index = 8, .name = "pwrkey"});
    auto program = start({"VXBOOT_TIMEOUT=0"});
    ASSERT_TRUE(first_frame());
    beyond.press();
    surface->send(kit::hex("B0 64 01 90 6F 7F"));
    auto r = program.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block("synth"));
    EXPECT_EQ(own_lines(r.err), NO_KEY + "vxrecords: chose synth (theme records)\n");
    EXPECT_TRUE(beyond.log().records().empty());
}

} // namespace
