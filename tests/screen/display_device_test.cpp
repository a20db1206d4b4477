// vxboot splash end to end on fake panels: fbdev of several geometries, DRM
// cards of every shape the panel search must handle, and the damage and
// hand-over calls through a probe built from the display module.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "display.hpp"
#include "kit.hpp"
#include "splash.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Both strings go to the vxboot process as arguments and to boot_splash in this process, so the
// two frames can be compared pixel by pixel.
constexpr const char* TITLE = "Mellow OS 2.4";
constexpr const char* STATUS = "Loading";

run_result splash(const kit::test_bed& bed) {
    return bed.run(VXBOOT_PATH, {.args = {"splash", TITLE, STATUS}});
}

// The splash as this build draws it, for comparing whole frames.
const uint32_t* expected_splash() {
    // This draws into the global screen buffer, so the returned pointer shows whatever was drawn
    // there last, not a private copy.
    boot_splash(TITLE, STATUS);
    return screen;
}

// Counts the screen pixels that differ from the frame; portrait frames show
// screen pixel (x, y) at (y, x).
int mismatches(const kit::frame& f, bool portrait) {
    // The reference is drawn afresh on each call, so nothing left in screen by an earlier
    // comparison can affect the count.
    const uint32_t* want = expected_splash();
    int wrong = 0;
    for (unsigned y = 0; y < SCREEN_H; y++)
        for (unsigned x = 0; x < SCREEN_W; x++)
            wrong += (portrait ? f.rgb(y, x) : f.rgb(x, y)) != want[y * SCREEN_W + x];
    return wrong;
}

// Sets only the mode list; the connector's remaining fields keep the defaults of the fake card,
// among them a connected state and an encoder.
kit::drm_connector_spec connector_with(std::vector<drm_mode_modeinfo> modes) {
    return {.modes = std::move(modes)};
}

TEST(SplashFbdev, DrawsTheWholeFrameOn320x240) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    auto& fb = bed.add_fb({});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    kit::frame f = fb.current();
    kit::save_png(f, "splash-fbdev");
    EXPECT_EQ(mismatches(f, false), 0);
    // The panel is unblanked exactly once in a successful run.
    EXPECT_EQ(fb.log().count("FBIOBLANK"), 1u);
    // The splash stays after the exit: so does the console's graphics mode.
    EXPECT_EQ(bed.vt().modes_set(), std::vector<int>{kit::KD_GRAPHICS_MODE});
}

TEST(SplashFbdev, UsesOnlyTheTopLeftCornerOfALargerFramebuffer) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    // A line of 2048 bytes holds 512 pixels, 32 more than the 480 visible ones, so a renderer that
    // took the width for the stride would skew the picture.
    auto& fb = bed.add_fb({.xres = 480, .yres = 272, .line_length = 2048});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0) << r.err;
    kit::frame f = fb.current();
    EXPECT_EQ(mismatches(f, false), 0);
    // The scan runs to the stride rather than the width, so it also catches writes into the 32
    // padding pixels at the end of each line.
    int outside = 0;
    for (unsigned y = 0; y < f.height; y++)
        for (unsigned x = 0; x < f.stride; x++)
            if (x >= SCREEN_W || y >= SCREEN_H) outside += f.pixels[y * f.stride + x] != 0;
    EXPECT_EQ(outside, 0);
    kit::save_png_if_failed(f, "splash-fbdev-480x272");
}

// A framebuffer of the wrong depth or size is named, then the panel is
// looked for on DRM, as the kernel's fbdev emulation of a 240 x 320 panel
// needs: its /dev/fb0 is 240 x 320.
TEST(SplashFbdev, UnusableFramebufferGivesWayToDrm) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    // Fields left out keep the fake's 320 x 240 at 32 bpp, so each case spoils one property or
    // swaps the two sizes. A width of 319 or a height of 239 is already too small. Both
    // orientations of the DRM mode must be accepted after any of these rejections.
    struct {
        kit::fb_config fb;
        drm_mode_modeinfo mode;
        const char* message;
    } cases[] = {
        {{.xres = 240, .yres = 320}, kit::mode(240, 320),
         "fb0 240x320 32bpp\ndrm 240x320 crtc 41 connector 31 fb 61\n"},
        {{.xres = 240, .yres = 320}, kit::mode(320, 240),
         "fb0 240x320 32bpp\ndrm 320x240 crtc 41 connector 31 fb 61\n"},
        {{.bits_per_pixel = 16}, kit::mode(320, 240),
         "fb0 320x240 16bpp\ndrm 320x240 crtc 41 connector 31 fb 61\n"},
        {{.xres = 319}, kit::mode(320, 240), "fb0 319x240 32bpp\ndrm 320x240 crtc 41 connector 31 fb 61\n"},
        {{.yres = 239}, kit::mode(240, 320), "fb0 320x239 32bpp\ndrm 240x320 crtc 41 connector 31 fb 61\n"},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        auto& fb = bed.add_fb(c.fb);
        auto& card = bed.add_drm({.connectors = {connector_with({c.mode})}});
        auto r = splash(bed);
        EXPECT_EQ(r.status, 0) << c.message;
        EXPECT_EQ(r.err, c.message);
        auto frames = card.frames();
        ASSERT_EQ(frames.size(), 1u) << c.message;
        // Only the 240 x 320 mode has 320 lines, so its height tells whether the frame has to be
        // compared transposed.
        EXPECT_EQ(mismatches(frames[0], c.mode.vdisplay == 320), 0) << c.message;
        kit::save_png_if_failed(frames[0], "splash-fb0-unusable-drm");
        // The framebuffer is rejected on its reported geometry alone: it is neither unblanked nor
        // written, and its memory must still be all zero.
        EXPECT_EQ(fb.log().count("FBIOBLANK"), 0u) << c.message;
        kit::frame untouched = fb.current();
        EXPECT_EQ(std::count(untouched.pixels.begin(), untouched.pixels.end(), 0u),
                  std::ptrdiff_t(untouched.pixels.size())) << c.message;
    }
}

TEST(SplashFbdev, UnusableFramebufferWithoutDrmPanelExitsTwoNamingTheFramebuffer) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    // The last line names why neither could be used, not DRM's last errno.
    const std::string cause = "fb0: not a 32 bpp panel of at least 320 x 240, and no usable DRM panel\n";
    struct {
        kit::fb_config fb;
        bool card;
        std::string message;
    } cases[] = {
        {{.xres = 240, .yres = 320}, false, "fb0 240x320 32bpp\nNo usable MPC panel on DRM cards\n" + cause},
        {{.bits_per_pixel = 16}, false, "fb0 320x240 16bpp\nNo usable MPC panel on DRM cards\n" + cause},
        {{.bits_per_pixel = 24}, true,
         "fb0 320x240 24bpp\n/dev/dri/card0: no matching panel\nNo usable MPC panel on DRM cards\n" + cause},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        bed.add_fb(c.fb);
        // A card whose only mode is 640 x 480 adds its own "no matching panel" line to the output.
        // With no card at all, just the summary line appears.
        if (c.card) bed.add_drm({.connectors = {connector_with({kit::mode(640, 480)})}});
        auto r = splash(bed);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
}

// An fb0 that exists but cannot describe itself ends the start with status 2. The fallback to DRM
// applies when fb0 is missing or has the wrong depth or size, not when its information calls fail.
TEST(SplashFbdev, UnreadableFramebufferInformationFailsWithoutTryingDrm) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    struct {
        kit::fb_config fb;
        const char* message;
    } cases[] = {
        {{.vscreeninfo_error = EINVAL}, "fb info: Invalid argument\n"},
        {{.fscreeninfo_error = EIO}, "fb info: Input/output error\n"},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        bed.add_fb(c.fb);
        // This card would work with its default settings, so an empty log proves that DRM was
        // never tried.
        auto& card = bed.add_drm({});
        auto r = splash(bed);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_TRUE(card.log().names().empty()) << c.message;
    }
}

TEST(SplashFbdev, CarriesOnWhenUnblankingIsRefused) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    auto& fb = bed.add_fb({.blank_error = EINVAL});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0);
    // The refusal is only a warning: the message is printed, the frame is still drawn and the exit
    // status stays 0.
    EXPECT_EQ(r.err, "fb unblank: Invalid argument\n");
    EXPECT_EQ(mismatches(fb.current(), false), 0);
}

TEST(SplashNoDisplay, ExitsTwoWithBothMessages) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    auto r = splash(bed);
    EXPECT_EQ(r.status, 2);
    // With fb0 missing, its error is printed after the result of the card search. With an unusable
    // fb0, its geometry comes first and the search result follows.
    EXPECT_EQ(r.err, "No usable MPC panel on DRM cards\nfb0: No such file or directory\n");
    // Nothing shown, so the console was left alone.
    EXPECT_TRUE(bed.vt().log().names().empty());
}

TEST(SplashDrm, LandscapePanel) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0) << r.err;
    // The fake card numbers its objects in ranges: connectors from 31, CRTCs from 41 and
    // framebuffers from 61. The same ids return in the SETCRTC fields checked below.
    EXPECT_EQ(r.err, "drm 320x240 crtc 41 connector 31 fb 61\n");
    ASSERT_EQ(card.setcrtcs().size(), 1u);
    auto set = card.setcrtcs()[0];
    EXPECT_EQ(set.crtc_id, 41u);
    EXPECT_EQ(set.fb_id, 61u);
    EXPECT_EQ(set.mode_valid, 1u);
    EXPECT_EQ(set.connectors, std::vector<uint32_t>{31});
    auto dirties = card.dirties();
    ASSERT_EQ(dirties.size(), 1u);
    ASSERT_EQ(dirties[0].clips.size(), 1u);
    // Clip ends are exclusive, so 320 and 240 cover the whole frame with a single rectangle.
    EXPECT_EQ(dirties[0].clips[0].x2, 320);
    EXPECT_EQ(dirties[0].clips[0].y2, 240);
    EXPECT_EQ(mismatches(dirties[0].shown, false), 0);
    // A successful splash exits without dropping master explicitly, whereas the failing set-ups
    // below must drop it exactly once.
    EXPECT_EQ(card.log().count("DROP_MASTER"), 0u);
    kit::save_png_if_failed(dirties[0].shown, "splash-drm-landscape");
}

TEST(SplashDrm, SetsUpThePanelWithTheseCallsAndFields) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({});
    auto r = splash(bed);
    ASSERT_EQ(r.status, 0) << r.err;
    // Each ioctl becomes one string of name and arguments, and ElementsAre demands the same
    // strings in the same order with none extra. The connector is asked twice: first with no room,
    // to learn the counts, then with room for one mode and one encoder. The pitch of 1280 is 320
    // pixels of 4 bytes.
    std::vector<std::string> calls;
    for (const auto& rec : card.log().records()) calls.push_back(rec.name + " " + rec.args);
    EXPECT_THAT(calls, ::testing::ElementsAre(
        "SET_MASTER ",
        "GETRESOURCES room fbs=0 crtcs=4 connectors=4 encoders=0",
        "GETCONNECTOR connector_id=31 room modes=0 encoders=0 props=0 -> modes=1 encoders=1 connection=1",
        "GETCONNECTOR connector_id=31 room modes=1 encoders=1 props=0 -> modes=1 encoders=1 connection=1",
        "GETENCODER encoder_id=51",
        "CREATE_DUMB width=320 height=240 bpp=32 flags=0",
        "ADDFB2 width=320 height=240 format=XR24 handle=1 pitch=1280 offset=0 flags=0 modifier=0",
        "MAP_DUMB handle=1",
        "SETCRTC crtc_id=41 fb_id=61 x=0 y=0 connectors=1 mode_valid=1 mode=320x240",
        "DIRTYFB fb_id=61 flags=0 color=0 clips=1 first=0,0,320,240"));
    ASSERT_EQ(card.setcrtcs().size(), 1u);
    EXPECT_EQ(card.setcrtcs()[0].gamma_size, 0u);
}

TEST(SplashDrm, PortraitPanelShowsTheFrameTransposed) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({.connectors = {connector_with({kit::mode(240, 320)})}});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "drm 240x320 crtc 41 connector 31 fb 61\n");
    auto frames = card.frames();
    ASSERT_EQ(frames.size(), 1u);
    const kit::frame& f = frames[0];
    EXPECT_EQ(f.width, 240u);
    EXPECT_EQ(f.height, 320u);
    kit::save_png(f, "splash-drm-portrait");
    const uint32_t* want = expected_splash();
    EXPECT_EQ(f.rgb(0, 319), want[319]);                  // screen (319, 0)
    EXPECT_EQ(f.rgb(239, 0), want[239 * SCREEN_W]);       // screen (0, 239)
    EXPECT_EQ(mismatches(f, true), 0);
    auto clip = card.dirties()[0].clips.at(0);
    // The damage rectangle is in panel coordinates, so its sides are swapped along with the
    // picture.
    EXPECT_EQ(clip.x2, 240);
    EXPECT_EQ(clip.y2, 320);
}

TEST(SplashDrm, WritesLinesAtTheKernelsPitch) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    // Both pitches exceed what the width needs. 1536 bytes are 384 pixels for 320 visible, leaving
    // 64 of padding; 1024 bytes are 256 pixels for 240 visible, leaving 16. Computing the line
    // length from the width would shift each following line.
    struct {
        drm_mode_modeinfo mode;
        uint32_t pitch;
        bool portrait;
    } cases[] = {{kit::mode(320, 240), 1536, false}, {kit::mode(240, 320), 1024, true}};
    for (const auto& c : cases) {
        kit::test_bed bed;
        auto& card = bed.add_drm({.connectors = {connector_with({c.mode})}, .pitch = c.pitch});
        auto r = splash(bed);
        EXPECT_EQ(r.status, 0) << r.err;
        auto frames = card.frames();
        ASSERT_EQ(frames.size(), 1u) << c.pitch;
        EXPECT_EQ(frames[0].stride, c.pitch / 4);
        EXPECT_EQ(mismatches(frames[0], c.portrait), 0) << c.pitch;
        // The padding past the visible width stays as the clearing left it.
        int padding = 0;
        for (unsigned y = 0; y < frames[0].height; y++)
            for (unsigned x = frames[0].width; x < frames[0].stride; x++)
                padding += frames[0].pixels[y * frames[0].stride + x] != 0;
        EXPECT_EQ(padding, 0) << c.pitch;
    }
}

TEST(SplashDrm, PicksTheFirstQualifyingModeInListOrder) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    // The 640 x 480 mode is passed over for its size, then the 50 Hz mode wins simply because it
    // comes before the portrait one; nothing ranks the modes that fit.
    auto& card = bed.add_drm({.connectors = {connector_with(
                                  {kit::mode(640, 480), kit::mode(320, 240, 50), kit::mode(240, 320)})}});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(card.setcrtcs().size(), 1u);
    auto mode = card.setcrtcs()[0].mode;
    EXPECT_EQ(mode.hdisplay, 320);
    EXPECT_EQ(mode.vrefresh, 50u);
    // Comparing every byte shows that the kernel's mode is handed back unchanged, timings
    // included. The temporary bound to the reference lives until the end of the full expression,
    // so the pointer is valid during memcmp.
    EXPECT_EQ(std::memcmp(&mode, &(const drm_mode_modeinfo&)kit::mode(320, 240, 50), sizeof mode), 0);
}

TEST(SplashDrm, SkipsConnectorsWithTooManyModesOrEncodersOrNoLink) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    // Encoder 51 is a working one, repeated 17 times, so the connector can be refused only for the
    // length of its list.
    std::vector<uint32_t> many_encoders(17);
    for (unsigned i = 0; i < 17; i++) many_encoders[i] = 51;
    // The first connector has 33 modes that would all fit, the second 17 encoders, and the third
    // is not connected. Ids count up from 31, so the plain fourth connector is 34, the one named
    // in the message. Skipped connectors leave no message.
    auto& card = bed.add_drm({.connectors = {
                                  connector_with(std::vector<drm_mode_modeinfo>(33, kit::mode(320, 240))),
                                  {.modes = {kit::mode(320, 240)}, .encoders = many_encoders},
                                  {.connected = false},
                                  {},
                              }});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "drm 320x240 crtc 41 connector 34 fb 61\n");
    (void)card;
}

TEST(SplashDrm, SkipsEncodersWithoutAUsableCrtc) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    // possible_crtcs is a bit mask over positions in the CRTC list, not over ids. 6 sets bits 1
    // and 2: bit 0, CRTC 41, is excluded, bit 1 selects 42, and bit 2 lies beyond the two CRTCs
    // present. Encoder 51 fails with a message and 52 offers nothing, yet the search goes on to
    // 53.
    bed.add_drm({.crtcs = {41, 42},
                 .connectors = {{.encoders = std::vector<uint32_t>{51, 52, 53}}},
                 .encoders = {{.id = 51, .error = EINVAL}, {.id = 52, .possible_crtcs = 0},
                              {.id = 53, .possible_crtcs = 6}}});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "drm panel encoder: Invalid argument\ndrm 320x240 crtc 42 connector 31 fb 61\n");
}

TEST(SplashDrm, RejectsCardsWithTooManyConnectorsOrCrtcsSilently) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    // GETRESOURCES is issued with room for four connectors and four CRTCs, so five of either do
    // not fit. A card without a CRTC cannot show anything.
    struct {
        kit::drm_config card;
        const char* what;
    } cases[] = {
        {{.connectors = std::vector<kit::drm_connector_spec>(5)}, "5 connectors"},
        {{.crtcs = {41, 42, 43, 44, 45}}, "5 CRTCs"},
        {{.crtcs = {}}, "no CRTC"},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        auto& card = bed.add_drm(c.card);
        auto r = splash(bed);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, "No usable MPC panel on DRM cards\nfb0: No such file or directory\n") << c.what;
        // The card is refused on its counts before a connector is queried, but master was already
        // taken by then and has to be given back.
        EXPECT_EQ(card.log().count("GETCONNECTOR"), 0u) << c.what;
        EXPECT_EQ(card.log().count("DROP_MASTER"), 1u) << c.what;
    }
}

TEST(SplashDrm, ReportsACardWithoutAMatchingPanel) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    bed.add_drm({.connectors = {connector_with({kit::mode(640, 480)})}});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "/dev/dri/card0: no matching panel\nNo usable MPC panel on DRM cards\n"
                     "fb0: No such file or directory\n");
}

TEST(SplashDrm, WaitsOutABusyMasterForAboutASecond) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    // busy is how many SET_MASTER calls fail with EBUSY before one succeeds. 49 is the last value
    // that still works, and 60 outlasts the retries.
    struct {
        int busy;
        int status;
        const char* err_start;
    } cases[] = {
        {25, 0, "drm 320x240"},
        {49, 0, "drm 320x240"},
        {60, 2, "drm set master: Device or resource busy\nNo usable MPC panel"},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        auto& card = bed.add_drm({.set_master_busy = c.busy});
        auto r = splash(bed);
        EXPECT_EQ(r.status, c.status) << c.busy;
        // rfind with position 0 is a prefix test: it returns 0 only if the output starts with the
        // text.
        EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << c.busy << ": " << r.err;
        // 25 refusals take 26 calls, 49 take 50, and 60 end at the limit of 50 calls.
        EXPECT_EQ(card.log().count("SET_MASTER"), size_t(c.busy < 50 ? c.busy + 1 : 50)) << c.busy;
    }
}

TEST(SplashDrm, GivesUpOnOtherMasterErrorsAtOnce) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({.set_master_error = EACCES});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("drm set master: Permission denied\n"));
    // Only a busy master is worth waiting for; a permission error would not go away, so one call
    // is enough.
    EXPECT_EQ(card.log().count("SET_MASTER"), 1u);
}

TEST(SplashDrm, FailedStepsAreReportedByName) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    // The steps are listed in the order in which set-up performs them, each failing on its own.
    // The message must come first in the output, before the lines about the card search and fb0.
    struct {
        const char* step;
        const char* message;
    } cases[] = {
        {"GETRESOURCES", "drm getresources: Invalid argument\n"},
        {"CREATE_DUMB", "drm create dumb: Invalid argument\n"},
        {"ADDFB2", "drm addfb2: Invalid argument\n"},
        {"MAP_DUMB", "drm map dumb: Invalid argument\n"},
        {"SETCRTC", "drm setcrtc: Invalid argument\n"},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        auto& card = bed.add_drm({.fail = {{c.step, EINVAL}}});
        auto r = splash(bed);
        EXPECT_EQ(r.status, 2) << c.step;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.step << ": " << r.err;
        // Wherever set-up stops, master is released exactly once, so another program can take the
        // display.
        EXPECT_EQ(card.log().count("DROP_MASTER"), 1u) << c.step;
    }
}

TEST(SplashDrm, RetriesInterruptedCalls) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    // Each number is how often that call is interrupted before it goes through. The clean message
    // and the single frame show that the interruptions are neither reported nor counted as
    // failures.
    auto& card = bed.add_drm({.interrupt = {{"GETRESOURCES", 2}, {"DIRTYFB", 3}}});
    auto r = splash(bed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "drm 320x240 crtc 41 connector 31 fb 61\n");
    EXPECT_EQ(card.frames().size(), 1u);
}

// The calls that no vxboot command reaches alone, through the probe.
run_result probe(const kit::test_bed& bed, const char* what) {
    // The argument selects one scenario in the probe, which drives the display functions directly
    // and prints their results.
    return bed.run(SCREEN_PROBE_PATH, {.args = {what}});
}

TEST(ScreenFlush, EmptyOrMissingRectanglesIssueNoIoctl) {
    VXKIT_REQUIRE(SCREEN_PROBE_PATH);
    for (const char* what : {"flush-empty", "flush-null"}) {
        kit::test_bed bed;
        auto& card = bed.add_drm({});
        auto r = probe(bed, what);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(card.log().count("DIRTYFB"), 0u) << what;
    }
}

TEST(ScreenFlush, ConsidersOnlyTheFirst256Rectangles) {
    VXKIT_REQUIRE(SCREEN_PROBE_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({});
    auto r = probe(bed, "flush-300");
    EXPECT_EQ(r.status, 0) << r.err;
    auto dirties = card.dirties();
    ASSERT_EQ(dirties.size(), 1u);
    ASSERT_EQ(dirties[0].clips.size(), 256u);
    // Clip fields are 16 bits wide and keep the low half of a coordinate instead of clamping it:
    // 70000 becomes 70000 - 65536 = 4464.
    EXPECT_EQ(dirties[0].clips[0].x1, 0xFFFF);
    EXPECT_EQ(dirties[0].clips[0].y1, 70000 & 0xFFFF);
    // The last clip is rectangle number 255 of the input, so the first 256 are kept in order and
    // the other 44 of the 300 are ignored.
    EXPECT_EQ(dirties[0].clips[255].x1, 255);
    EXPECT_EQ(dirties[0].clips[255].x2, 256);
}

TEST(ScreenKeepFrame, HandsTheFrameOverOnce) {
    VXKIT_REQUIRE(SCREEN_PROBE_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({});
    auto r = probe(bed, "keep");
    // The first call returns 0 after handing the frame over; the second finds nothing left and
    // returns 1 without a second CLOSEFB.
    EXPECT_EQ(r.out, "keep 0 map=0 fd=0 active=0\nagain 1 map=0 fd=0 active=0\n") << r.err;
    EXPECT_EQ(card.log().count("CLOSEFB"), 1u);
    EXPECT_EQ(card.log().count("DROP_MASTER"), 0u);
    EXPECT_EQ(card.log().count("DIRTYFB"), 1u); // nothing cleared on the way out
}

TEST(ScreenKeepFrame, NothingToKeepUnderFbdev) {
    VXKIT_REQUIRE(SCREEN_PROBE_PATH);
    kit::test_bed bed;
    bed.add_fb({});
    auto r = probe(bed, "keep");
    // The record stays all zero, fd 0 included.
    EXPECT_EQ(r.out, "keep 1 map=0 fd=1 active=0\nagain 1 map=0 fd=1 active=0\n") << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(ScreenKeepFrame, AKernelWithoutCloseFbLeavesTheDisplayOpen) {
    VXKIT_REQUIRE(SCREEN_PROBE_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({.closefb = false});
    // Without CLOSEFB the hand-over fails with -1 and nothing is torn down: mapping, descriptor
    // and active state are unchanged, so a repeated call fails in the same way and the program can
    // go on drawing.
    auto r = probe(bed, "keep");
    EXPECT_EQ(r.out, "keep -1 map=1 fd=1 active=1\nagain -1 map=1 fd=1 active=1\n");
    EXPECT_THAT(r.err, HasSubstr("drm keep startup frame: Invalid argument\n"));
    EXPECT_EQ(card.log().count("DIRTYFB"), 2u); // still flushing afterwards
    EXPECT_EQ(card.log().count("DROP_MASTER"), 0u);
}

} // namespace
