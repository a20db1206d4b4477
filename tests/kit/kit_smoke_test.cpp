// The kit proven against the probe, natively and as an aarch64 program
// under qemu-aarch64: each fake answers as the kernel would.
#include "kit.hpp"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "temp_dir.hpp"
#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Any name but "native" selects the cross-built probe; the result is empty when the build has
// none, which SetUp turns into a skip.
std::string probe_path(const std::string& which) {
    if (which == "native") return VXKIT_PROBE;
#ifdef VXKIT_PROBE_AARCH64
    return VXKIT_PROBE_AARCH64;
#else
    return {};
#endif
}

class kit_smoke : public ::testing::TestWithParam<std::string> {
protected:
    // A skip raised here keeps the test body from running, so the bodies can rely on a non-empty
    // probe.
    void SetUp() override {
        probe = probe_path(GetParam());
        if (probe.empty()) GTEST_SKIP() << "no aarch64 cross compiler for the probe";
    }
    std::string probe;
};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so it must expand in the
// test body itself.
#define REQUIRE_PROBE() VXKIT_REQUIRE(probe)

TEST_P(kit_smoke, framebuffer_geometry_and_frame) {
    REQUIRE_PROBE();
    kit::test_bed bed;
    // The line is longer than the picture needs: 480 pixels take 1920 bytes, which leaves 128
    // bytes of padding in 2048.
    auto& fb = bed.add_fb({.xres = 480, .yres = 272, .line_length = 2048});
    auto r = bed.run(probe, {.args = {"fb"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("geometry 480x272 32bpp line 2048\n"));
    EXPECT_THAT(r.out, HasSubstr("unblank: ok 0\n"));
    EXPECT_EQ(fb.log().names(),
              (std::vector<std::string>{"FBIOGET_VSCREENINFO", "FBIOGET_FSCREENINFO", "FBIOBLANK"}));
    EXPECT_EQ(fb.log().records()[2].args, "blank=0");
    kit::frame f = fb.current();
    // Stride counts words, not bytes: 2048 / 4 = 512.
    EXPECT_EQ(f.stride, 512u);
    EXPECT_EQ(f.pixel(0, 0), 0u);
    // The probe's pattern at the last visible pixel: 479 is 0x1DF and 271 is 0x10F, so the word is
    // 0x1DF10F.
    EXPECT_EQ(f.pixel(479, 271), 479u << 12 | 271);
    // Column 480 lies within the 512-word line but outside the visible width, so the marker comes
    // back and not the padding.
    EXPECT_EQ(f.pixel(480, 0), 0xDEADBEEFu);
    kit::save_png_if_failed(f, "kit-fb-" + GetParam());
}

TEST_P(kit_smoke, framebuffer_refusals) {
    REQUIRE_PROBE();
    kit::test_bed bed;
    // The probe goes on after a refused unblank, so the message in its output is what shows the
    // refusal.
    bed.add_fb({.blank_error = EINVAL});
    auto r = bed.run(probe, {.args = {"fb"}});
    EXPECT_THAT(r.out, HasSubstr("unblank: Invalid argument\n"));
}

TEST_P(kit_smoke, device_nodes_exist_only_when_mocked) {
    REQUIRE_PROBE();
    kit::test_bed bed;
    // Both runs share one bed, so the added framebuffer is the difference between the two answers.
    EXPECT_THAT(bed.run(probe, {.args = {"access", "/dev/fb0"}}).out,
                HasSubstr("access: No such file or directory"));
    bed.add_fb({});
    EXPECT_THAT(bed.run(probe, {.args = {"access", "/dev/fb0"}}).out, HasSubstr("access: ok 0"));
}

TEST_P(kit_smoke, surface_cards_params_and_traffic) {
    REQUIRE_PROBE();
    kit::test_bed bed;
    auto& surface = bed.add_surface({});
    // Sent before the probe exists, so the bytes have to wait in the node until it is opened. The
    // probe is told to want exactly these 6 and stops reading once it has them, well before its
    // 5000 ms run out.
    surface.send(kit::hex("90 6F 7F B0 64 01"));
    auto r = bed.run(probe, {.args = {"midi", "6", "5000"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("card 1\nid Surface\n"));
    // ALSA's major is 116, and its fixed numbering gives raw MIDI minors as card * 32 + 8 +
    // device: 1 * 32 + 8 + 0 = 40.
    EXPECT_THAT(r.out, HasSubstr("rdev 116:40 char\n"));
    EXPECT_THAT(r.out, HasSubstr("read 90 6F 7F B0 64 01\n"));
    auto params = surface.params();
    ASSERT_EQ(params.size(), 1u);
    // Stream 1 is the input direction; the sizes below are the ones probe_midi asks for.
    EXPECT_EQ(params[0].stream, 1);
    EXPECT_EQ(params[0].buffer_size, 4096u);
    EXPECT_EQ(params[0].avail_min, 1u);
    EXPECT_TRUE(params[0].reserved_zero);
    ASSERT_EQ(surface.sysex().size(), 1u);
    EXPECT_EQ(kit::to_hex(surface.sysex()[0]), "F0 47 7F 5C 42 00 00 F7");
}

TEST_P(kit_smoke, surface_refuses_params) {
    REQUIRE_PROBE();
    kit::test_bed bed;
    bed.add_surface({.params_error = EINVAL});
    // The two zeros just satisfy the argument count, since the probe ends at the refused request
    // before it writes or reads.
    auto r = bed.run(probe, {.args = {"midi", "0", "0"}});
    EXPECT_THAT(r.out, HasSubstr("params: Invalid argument\n"));
}

// The kernel's rule for the framing mode: honoured only for a file that
// declared protocol 2.0.2 or later, and forgotten with the file; the request
// succeeds either way and the program's record is left as it passed it.
TEST_P(kit_smoke, surface_framing_needs_the_declared_protocol) {
    REQUIRE_PROBE();
    // Versions are hex with one byte per part, so 20002 is 2.0.2. The cases lie just below, on and
    // just above that limit, with "-" for no declaration and a last one that declares enough but
    // asks for mode 0.
    struct {
        const char* version;
        const char* mode;
        unsigned applied;
    } cases[] = {{"-", "1", 0}, {"20002", "1", 1}, {"20001", "1", 0}, {"20003", "1", 1},
                 {"20002", "0", 0}};
    for (auto& c : cases) {
        // Created inside the loop so that each bed is gone before the next one is made; two at a
        // time would throw.
        kit::test_bed bed;
        auto& surface = bed.add_surface({});
        auto r = bed.run(probe, {.args = {"framing", c.version, c.mode}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr(std::string("params: ok 0\nmode ") + c.mode + "\n"));
        // Compares two truths: the pversion line is missing exactly when no version was to be
        // declared.
        EXPECT_EQ(r.out.find("pversion: ") == std::string::npos, c.version[0] == '-') << r.out;
        auto params = surface.params();
        // One record for each of the probe's two opens, the second without a declaration.
        ASSERT_EQ(params.size(), 2u) << c.version;
        EXPECT_EQ(params[0].mode, unsigned(std::atoi(c.mode)));
        EXPECT_EQ(params[0].applied_mode, c.applied) << c.version << " " << c.mode;
        EXPECT_EQ(params[1].applied_mode, 0u) << "a new open declared nothing";
    }
}

TEST_P(kit_smoke, surface_stops_accepting_writes) {
    REQUIRE_PROBE();
    const std::string pad = "F0477F5C650004017F5C06F7";
    // With a limit of 5 the first five bytes go through, the rest gets EAGAIN until the probe's
    // 250 ms are over, and the closing F7 it then offers is refused too. With EIO the probe stops
    // at its first write, and as nothing was sent it offers no F7, so the last offer is the whole
    // message.
    struct {
        kit::surface_config config;
        std::string sent;
        std::string accepted;
        std::string last_offered;
        int last_error;
    } cases[] = {
        {{.write_limit = 5}, "sent 5 of 12", "F0 47 7F 5C 65", "F7", EAGAIN},
        {{.write_error = EIO}, "sent 0 of 12", "", "F0 47 7F 5C 65 00 04 01 7F 5C 06 F7", EIO},
    };
    for (auto& c : cases) {
        kit::test_bed bed;
        auto& surface = bed.add_surface(c.config);
        auto r = bed.run(probe, {.args = {"send", pad}});
        EXPECT_THAT(r.out, HasSubstr(c.sent)) << r.out;
        EXPECT_EQ(kit::to_hex(surface.written()), c.accepted);
        auto writes = surface.writes();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(kit::to_hex(writes.back().offered), c.last_offered);
        EXPECT_EQ(writes.back().error, c.last_error);
    }
}

TEST_P(kit_smoke, power_key_names_and_events) {
    REQUIRE_PROBE();
    kit::test_bed bed;
    // A device whose name cannot be read comes first, so the probe has to pass over it and listen
    // on event2.
    bed.add_input({.index = 0, .name_error = ENOTTY});
    auto& key = bed.add_input({.index = 2, .name = "gpio-keys"});
    key.press();
    auto r = bed.run(probe, {.args = {"input", "5000"}});
    EXPECT_THAT(r.out, HasSubstr("event0 name: Inappropriate ioctl for device\n"));
    // The returned length includes the terminating zero: 9 characters + 1 = 10.
    EXPECT_THAT(r.out, HasSubstr("event2 name 10 \"gpio-keys\"\n"));
    // Type 1 code 116 is the power key, pressed and then released, with a sync event between. The
    // probe stops at the release, so the sync after it is not expected.
    EXPECT_THAT(r.out, HasSubstr("event 1 116 1\nevent 0 0 0\nevent 1 116 0\n"));
    // The length is part of the request number and equals the probe's 64-byte name buffer.
    EXPECT_EQ(key.log().records().at(0).args, "len=64");
}

TEST_P(kit_smoke, drm_portrait_panel_after_busy_master) {
    REQUIRE_PROBE();
    kit::test_bed bed;
    auto& card = bed.add_drm({.connectors = {{.modes = {kit::mode(240, 320)}}}, .set_master_busy = 2});
    auto r = bed.run(probe, {.args = {"drm"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("master after 2 busy\n"));
    EXPECT_THAT(r.out, HasSubstr("drm 240x320 crtc 41 connector 31 fb 61\n"));
    // Two busy answers and the success make three SET_MASTER calls. GETCONNECTOR comes twice
    // because the probe first asks for the counts and then for the arrays.
    EXPECT_EQ(card.log().names(),
              (std::vector<std::string>{"SET_MASTER", "SET_MASTER", "SET_MASTER", "GETRESOURCES",
                                        "GETCONNECTOR", "GETCONNECTOR", "GETENCODER", "CREATE_DUMB",
                                        "ADDFB2", "MAP_DUMB", "SETCRTC", "DIRTYFB", "CLOSEFB"}));
    // Index 8 is ADDFB2 in the sequence above; the pitch is 240 pixels * 4 bytes = 960.
    EXPECT_EQ(card.log().records()[8].args,
              "width=240 height=320 format=XR24 handle=1 pitch=960 offset=0 flags=0 modifier=0");
    auto crtc = card.setcrtcs();
    ASSERT_EQ(crtc.size(), 1u);
    EXPECT_EQ(crtc[0].connectors, std::vector<std::uint32_t>{31});
    EXPECT_EQ(crtc[0].mode.vdisplay, 320);
    auto frames = card.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].rgb(0, 319), 319u);
    EXPECT_EQ(frames[0].rgb(239, 0), 239u << 12);
    kit::save_png_if_failed(frames[0], "kit-drm-" + GetParam());
}

TEST_P(kit_smoke, drm_connector_choice_follows_the_answers) {
    REQUIRE_PROBE();
    // One mode more than the probe's array of 32 holds, so it passes over this connector although
    // each mode would fit.
    std::vector<drm_mode_modeinfo> many(33, kit::mode(320, 240));
    kit::test_bed bed;
    // Connector 31 is disconnected, the next has too many modes, and 33 matches with its second
    // mode. The encoder mask 0b10 has bit 1 set, which selects the second CRTC, 41.
    auto& card = bed.add_drm({.crtcs = {40, 41},
                              .connectors = {{.connected = false},
                                             {.modes = many},
                                             {.modes = {kit::mode(640, 480), kit::mode(320, 240)}}},
                              .encoders = {{.possible_crtcs = 0b10}},
                              .pitch = 2048});
    auto r = bed.run(probe, {.args = {"drm"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("connector 31 connection 2 modes 1\n"));
    EXPECT_THAT(r.out, HasSubstr("drm 320x240 crtc 41 connector 33 fb 61\n"));
    auto frames = card.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].stride, 512u);
    EXPECT_EQ(frames[0].rgb(319, 239), 319u << 12 | 239);
}

TEST_P(kit_smoke, drm_failing_steps) {
    REQUIRE_PROBE();
    // One connector more than the probe has room for; the case below checks the count it prints.
    std::vector<kit::drm_connector_spec> five(5);
    // 50 busy answers are as many as the probe puts up with. An interrupted SETCRTC is repeated
    // until it succeeds, and a refused CLOSEFB is printed without ending the probe.
    struct {
        kit::drm_config config;
        std::string out;
    } cases[] = {
        {{.set_master_error = EACCES}, "set master: Permission denied\n"},
        {{.set_master_busy = 50}, "set master: Device or resource busy\n"},
        {{.connectors = five}, "crtcs 1 connectors 5\n"},
        {{.fail = {{"ADDFB2", EINVAL}}}, "addfb2: Invalid argument\n"},
        {{.interrupt = {{"SETCRTC", 2}}}, "setcrtc: ok 0\n"},
        {{.closefb = false}, "keep startup frame: Invalid argument\n"},
    };
    // The exit status is left unchecked because some of these steps end the probe with 1 and
    // others let it finish with 0.
    for (auto& c : cases) {
        kit::test_bed bed;
        auto& card = bed.add_drm(c.config);
        auto r = bed.run(probe, {.args = {"drm"}});
        EXPECT_THAT(r.out, HasSubstr(c.out)) << r.err;
        if (!c.config.interrupt.empty()) {
            // Two interrupted calls and the one that succeeds: 2 + 1 = 3.
            EXPECT_EQ(card.log().count("SETCRTC"), 3u);
        }
    }
}

TEST_P(kit_smoke, holder_shares_the_mocked_node_number) {
    REQUIRE_PROBE();
    kit::test_bed bed;
    auto& surface = bed.add_surface({.nodes = {{1, 0}, {1, 3}}});
    // The holder is the native probe in both instances; the stat below runs the probe under test.
    // It must come after the holder, whose constructor changes the node's number.
    kit::surface_holder holder(bed, surface.node_path(1));
    // What the surface-busy probe compares: the number that stat reports for
    // the mocked node, and the one behind the holder's descriptor.
    auto r = bed.run(probe, {.args = {"stat", surface.node_path(1)}});
    bool found = false;
    for (auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(holder.pid()) + "/fd")) {
        struct stat st;
        // stat follows the /proc link to the object behind the descriptor. The " char" after the
        // minor keeps 136:1 from matching 136:12.
        if (stat(fd.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode))
            found |= r.out.find("rdev " + std::to_string(major(st.st_rdev)) + ":" +
                                std::to_string(minor(st.st_rdev)) + " char") != std::string::npos;
    }
    EXPECT_TRUE(found) << r.out;
    // The kernel cuts a command name to 15 characters; this one has 11 and stays whole.
    EXPECT_EQ(read_file("/proc/" + std::to_string(holder.pid()) + "/comm"),
              kit::surface_holder::command() + "\n");
}

INSTANTIATE_TEST_SUITE_P(probe, kit_smoke, ::testing::Values("native", "aarch64"),
                         [](const auto& info) { return info.param; });

// A new F0 ends an unfinished message, which is kept without its F7. Bytes outside a message
// become entries of their own, and an unfinished message at the end is kept as well.
TEST(kit_bytes, sysex_split) {
    struct {
        const char* stream;
        std::vector<std::string> messages;
    } cases[] = {
        {"F0 47 F7 F0 42 F7", {"F0 47 F7", "F0 42 F7"}},
        {"F0 47 7F F0 42 F7", {"F0 47 7F", "F0 42 F7"}},
        {"F0 47 7F 5C 65 F7", {"F0 47 7F 5C 65 F7"}},
        {"F7 90 F0 01", {"F7", "90", "F0 01"}},
        {"", {}},
    };
    for (auto& c : cases) {
        std::vector<std::string> got;
        for (auto& m : kit::split_sysex(kit::hex(c.stream))) got.push_back(kit::to_hex(m));
        EXPECT_EQ(got, c.messages) << c.stream;
    }
}

// Lower case and missing spaces are accepted; half a byte and a digit beyond F are not.
TEST(kit_bytes, hex_round_trip_and_errors) {
    EXPECT_EQ(kit::to_hex(kit::hex("f0477F")), "F0 47 7F");
    EXPECT_THROW(kit::hex("F"), std::invalid_argument);
    EXPECT_THROW(kit::hex("G0"), std::invalid_argument);
}

TEST(kit_bed, one_bed_per_process) {
    VXKIT_REQUIRE();
    kit::test_bed bed;
    // The first bed is still alive here, which is what makes the second one throw.
    EXPECT_THROW(kit::test_bed second, std::logic_error);
}

} // namespace
