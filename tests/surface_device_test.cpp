// The surface link and the surface-busy probe end to end on the device kit:
// open_card and panel_send through a small driver program, surface-busy
// through vxboot itself, both under the umockdev preload.
#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

#include "kit.hpp"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Card list texts in the layout of /proc/asound/cards, where a card takes two lines: a numbered
// short line and an indented long-name line. SURFACE_LINE has both the number and the name that
// the search needs; LONG_NAME has the name without a leading number and must not match.
static const std::string SURFACE_LINE = " 1 [Surface        ]: USB-Audio - Control Surface\n";
static const std::string LONG_NAME = "                      Vendor Control Surface at usb-1, high speed\n";
static const std::string OTHER_CARD = " 0 [Generic        ]: HDA-Intel - HD-Audio Generic\n"
                                      "                      HD-Audio Generic at 0xfcd00000 irq 87\n";

// One card list and the device nodes that exist, as card and device pairs, with the exit status
// and the exact error text the open command must give.
struct open_case {
    const char* what;
    std::string cards;
    std::vector<kit::midi_node> nodes;
    int status;
    std::string err;
};

// The first line that names the surface decides, even when its number is unusable: "-1 [S]:
// Control Surface" ends the search although a good card 1 line follows. The length cases sit on
// the 255-character limit: the prefix " 1 [S]: " is 8 characters and the name 15, so 232 spaces
// end the name at character 255 and 233 push its last letter out.
TEST(OpenCard, FindsTheFirstCardLineNamingTheSurface) {
    VXKIT_REQUIRE(SURFACE_DRIVER_PATH);
    const std::string no_card = "no card 'Control Surface'\n";
    // Two cases guard how long lines and odd bytes are read. After 255 x characters the rest looks
    // like a card line of its own, so a reader that took a long line in pieces would wrongly match
    // it. The garbage string is built with an explicit length of 9 because it contains a zero
    // byte, which would otherwise end it.
    const open_case cases[] = {
        {"card 1 after another card", OTHER_CARD + SURFACE_LINE + LONG_NAME, {{1, 0}}, 0, ""},
        {"first match wins", " 2 [A]: X - Control Surface\n" + SURFACE_LINE, {{2, 0}}, 0, ""},
        {"card number forms the path", " 7 [S]: Control Surface\n", {{7, 0}}, 0, ""},
        {"no bracket needed", "  1 Control Surface\n", {{1, 0}}, 0, ""},
        {"lower case", " 1 [S]: USB-Audio - control surface\n", {{1, 0}}, 1, no_card},
        {"only on the long-name line", " 1 [S]: USB-Audio - Pads\n" + LONG_NAME, {{1, 0}}, 1,
         no_card},
        {"negative card number", "-1 [S]: Control Surface\n" + SURFACE_LINE, {{1, 0}}, 1, no_card},
        {"no leading number", "[S]: Control Surface\n", {{1, 0}}, 1, no_card},
        {"huge card number", " 99999999999 [S]: Control Surface\n", {{1, 0}}, 1, no_card},
        {"empty file", "", {{1, 0}}, 1, no_card},
        {"long line judged on its first 255 characters",
         std::string(260, 'x') + SURFACE_LINE, {{1, 0}}, 1, no_card},
        {"long surface line", " 1 [S]: Control Surface" + std::string(400, ' ') + "\n", {{1, 0}}, 0,
         ""},
        {"name ends at character 255", " 1 [S]: " + std::string(232, ' ') + "Control Surface\n",
         {{1, 0}}, 0, ""},
        {"name ends at character 256", " 1 [S]: " + std::string(233, ' ') + "Control Surface\n",
         {{1, 0}}, 1, no_card},
        {"tail of a long line is no line of its own",
         std::string(255, 'x') + " 1 [S]: Control Surface\n", {{1, 0}}, 1, no_card},
        {"garbage before the card", std::string("\x01\xff\0\x80 3 [\n", 9) + SURFACE_LINE,
         {{1, 0}}, 0, ""},
        {"device node missing", SURFACE_LINE, {{1, 1}}, 1,
         "/dev/snd/midiC1D0: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        auto& surface = bed.add_surface({.cards = c.cards, .nodes = c.nodes});
        auto r = bed.run(SURFACE_DRIVER_PATH, {.args = {"open"}});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // A successful open sets the parameters exactly once, and a failed one must not get as far
        // as setting them.
        EXPECT_EQ(surface.params().size(), c.status == 0 ? 1u : 0u) << c.what;
    }
}

TEST(OpenCard, SetsTheInputStreamParameters) {
    VXKIT_REQUIRE(SURFACE_DRIVER_PATH);
    kit::test_bed bed;
    auto& surface = bed.add_surface({});
    auto r = bed.run(SURFACE_DRIVER_PATH, {.args = {"open"}});
    EXPECT_EQ(r.status, 0) << r.err;
    auto params = surface.params();
    // Stops the test when the count is wrong, since the checks below index the first record.
    ASSERT_EQ(params.size(), 1u);
    // Stream 1 is the input direction in the ALSA rawmidi interface; 0 would be output.
    EXPECT_EQ(params[0].stream, 1);
    EXPECT_EQ(params[0].buffer_size, 4096u);
    EXPECT_EQ(params[0].avail_min, 1u);
    EXPECT_EQ(params[0].no_active_sensing, 0u);
    EXPECT_EQ(params[0].mode, 0u);
    EXPECT_TRUE(params[0].reserved_zero);
}

// The cases fail at successive steps of the open: reading the card list, finding the surface in
// it, opening the node and setting the parameters. Fields a case leaves out keep their defaults,
// which describe a surface at card 1, hence midiC1D0 in the node error.
TEST(OpenCard, ReportsEachFailure) {
    VXKIT_REQUIRE(SURFACE_DRIVER_PATH);
    struct {
        const char* what;
        kit::surface_config config;
        std::string err;
    } cases[] = {
        {"no cards file", {.cards = std::nullopt},
         "/proc/asound/cards: No such file or directory\n"},
        {"no surface card", {.cards = OTHER_CARD}, "no card 'Control Surface'\n"},
        {"no device node", {.nodes = {}}, "/dev/snd/midiC1D0: No such file or directory\n"},
        {"parameters refused", {.params_error = EINVAL}, "rawmidi params: Invalid argument\n"},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        bed.add_surface(c.config);
        auto r = bed.run(SURFACE_DRIVER_PATH, {.args = {"open"}});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// A whole system exclusive message of 12 bytes, F0 to F7, spaced the way kit::to_hex prints so
// that results compare with it directly. It goes through compact before it is passed to the
// driver.
static const std::string PAD_MESSAGE = "F0 47 7F 5C 65 00 04 01 7F 5C 06 F7";

// The driver's parse_hex takes characters two at a time and does not skip spaces, so a spaced text
// would be split into wrong bytes.
static std::string compact(std::string hex) {
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    return hex;
}

// Writes that offered nothing but the closing F7.
static size_t lone_f7_writes(const kit::fake_surface& surface) {
    auto writes = surface.writes();
    return size_t(std::count_if(writes.begin(), writes.end(), [](const kit::write_record& w) {
        return kit::to_hex(w.offered) == "F7";
    }));
}

// With a limit of 5 the surface takes F0 47 7F 5C 65 and the rest is cut, so F7 is offered once by
// itself; the surface refuses that too, and the accepted bytes stay at five. When nothing was
// accepted no message was begun, and a cut note message has no closing byte, so in those cases no
// F7 may follow.
TEST(PanelSend, ClosesACutSystemExclusiveMessageOnce) {
    VXKIT_REQUIRE(SURFACE_DRIVER_PATH);
    struct {
        const char* what;
        kit::surface_config config;
        std::string message;
        std::string accepted;
        size_t closing_writes;
    } cases[] = {
        {"all accepted", {}, PAD_MESSAGE, PAD_MESSAGE, 0},
        {"stops after 5 of 12", {.write_limit = 5}, PAD_MESSAGE, "F0 47 7F 5C 65", 1},
        {"takes nothing", {.write_limit = 0}, PAD_MESSAGE, "", 0},
        {"fails before any byte", {.write_error = EIO}, PAD_MESSAGE, "", 0},
        {"not system exclusive", {.write_limit = 5}, "90 6F 7F 90 6F 7F 90 6F 7F", "90 6F 7F 90 6F",
         0},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        auto& surface = bed.add_surface(c.config);
        auto r = bed.run(SURFACE_DRIVER_PATH, {.args = {"send", compact(c.message)}});
        // The driver exits 0 once the node is open, whatever panel_send achieved, so the outcome
        // of the send is read from the surface's records.
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(kit::to_hex(surface.written()), c.accepted) << c.what;
        EXPECT_EQ(lone_f7_writes(surface), c.closing_writes) << c.what;
    }
}

// A message whose first write comes after its deadline, as when the
// process was held off the processor, still goes out whole.
TEST(PanelSend, FirstWriteAfterTheDeadlineStillSendsTheMessage) {
    VXKIT_REQUIRE(SURFACE_DRIVER_PATH);
    kit::test_bed bed;
    auto& surface = bed.add_surface({});
    auto r = bed.run(SURFACE_DRIVER_PATH, {.args = {"send-late", compact(PAD_MESSAGE)}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kit::to_hex(surface.written()), PAD_MESSAGE);
}

// A surface that drains slowly cuts every message; each cut one is closed
// before the next begins, by the F7 it owes when its own attempt failed.
TEST(PanelSend, ACutMessageIsClosedBeforeTheNextBegins) {
    VXKIT_REQUIRE(SURFACE_DRIVER_PATH);
    kit::test_bed bed;
    auto& surface = bed.add_surface({.write_bursts = {{5, 300}}});
    const std::string pad = compact(PAD_MESSAGE);
    auto r = bed.run(SURFACE_DRIVER_PATH, {.args = {"send", pad, pad, pad}});
    EXPECT_EQ(r.status, 0) << r.err;
    auto messages = surface.sysex();
    ASSERT_EQ(messages.size(), 3u) << kit::to_hex(surface.written());
    // The last message is left out: no later send follows that could close it if its own F7 was
    // refused.
    for (std::size_t i = 0; i + 1 < messages.size(); i++) {
        EXPECT_EQ(messages[i].front(), 0xF0) << i;
        EXPECT_EQ(messages[i].back(), 0xF7) << kit::to_hex(messages[i]);
        // The full message is 12 bytes, so a shorter one that still ends in F7 was cut and then
        // closed.
        EXPECT_LT(messages[i].size(), 12u) << "the surface took a whole message: nothing was cut";
    }
    EXPECT_GE(lone_f7_writes(surface), 3u) << "the owed F7 was tried again before a message";
}

TEST(PanelSend, StopsAtTheFirstHardError) {
    VXKIT_REQUIRE(SURFACE_DRIVER_PATH);
    kit::test_bed bed;
    auto& surface = bed.add_surface({.write_error = EIO});
    bed.run(SURFACE_DRIVER_PATH, {.args = {"send", compact(PAD_MESSAGE)}});
    // A single recorded write means that neither a retry nor a closing F7 followed the error.
    EXPECT_EQ(surface.writes().size(), 1u);
}

// umockdev reports its own device number for a mocked node, while a
// holder's /proc/<pid>/fd link resolves to the pty behind it: give the node
// the pty's number so that the two agree, as they do on a device.
static void use_pty_number(const kit::test_bed& bed, const std::string& node) {
    // node must begin with "/dev/"; the rest is looked up below the test bed's own root.
    const std::string relative = node.substr(std::string("/dev/").size());
    const fs::path pty = fs::read_symlink(bed.root() + "/dev/" + relative);
    struct stat st;
    // ASSERT_EQ leaves this helper but not the test that called it, and it needs a function
    // returning void.
    ASSERT_EQ(stat(pty.c_str(), &st), 0) << pty;
    // The entry below /dev/.node has a flat name: snd/midiC1D0 becomes snd_midiC1D0. It is a
    // symlink whose target is not a path but the text "major:minor".
    std::string flat = relative;
    std::replace(flat.begin(), flat.end(), '/', '_');
    const fs::path link = bed.root() + "/dev/.node/" + flat;
    // create_symlink fails when the name exists, so the link with the old number has to go first.
    fs::remove(link);
    fs::create_symlink(std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)),
                       link);
}

// Polls up to 500 times with 10 ms between looks, about five seconds, so a helper that does not
// get ready fails the test instead of hanging it.
static bool wait_for(child& c, const std::string& text) {
    for (int i = 0; i < 500; i++) {
        if (c.out_so_far().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The number is fixed before the holder starts, and the probe runs after the holder has reported
// "held"; without that wait surface-busy could look before the node is open and find nobody.
TEST(SurfaceBusy, NamesTheHolderOfAnyNode) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    for (int device : {0, 3}) {
        kit::test_bed bed;
        auto& surface = bed.add_surface({.nodes = {{1, 0}, {1, 3}}});
        // node_path takes the position in the nodes list, not the device number: device 3 is the
        // second node here, so its index is 1.
        const std::string node = surface.node_path(device == 0 ? 0 : 1);
        use_pty_number(bed, node);
        auto holder = bed.start(VXKIT_PROBE, {.args = {"hold", node}});
        ASSERT_TRUE(wait_for(holder, "held\n")) << holder.out_so_far();
        auto r = bed.run(VXBOOT_PATH, {.args = {"surface-busy"}});
        EXPECT_EQ(r.status, 0) << "device " << device;
        EXPECT_EQ(r.out, std::to_string(holder.pid()) + " vxkit-probe\n") << "device " << device;
        EXPECT_EQ(r.err, "");
    }
}

TEST(SurfaceBusy, HolderWithoutReadableCommandName) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    auto& surface = bed.add_surface({});
    use_pty_number(bed, surface.node_path());
    auto holder = bed.start(VXKIT_PROBE, {.args = {"hold", surface.node_path()}});
    ASSERT_TRUE(wait_for(holder, "held\n"));
    // A directory where the comm file should be: it opens, but reads fail.
    fs::create_directories(bed.root() + "/proc/" + std::to_string(holder.pid()) + "/comm");
    auto r = bed.run(VXBOOT_PATH, {.args = {"surface-busy"}});
    EXPECT_EQ(r.status, 0);
    // Without a name the line still carries the pid and the separating space, and the status still
    // says that a holder was found.
    EXPECT_EQ(r.out, std::to_string(holder.pid()) + " \n");
}

// Status 1 means that the surface has a node and nobody holds it, 2 that there was no node to ask
// about. The device cases mark the end of the range: a node at device 7 still gives 1, while one
// at device 8 gives 2. Neither result prints anything, so a caller has to go by the status.
TEST(SurfaceBusy, ResultsWithoutAHolder) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    struct {
        const char* what;
        kit::surface_config config;
        int status;
    } cases[] = {
        {"surface idle", {}, 1},
        {"only device 5 exists", {.nodes = {{1, 5}}}, 1},
        {"only device 7 exists", {.nodes = {{1, 7}}}, 1},
        {"only device 8 exists", {.nodes = {{1, 8}}}, 2},
        {"no surface card", {.cards = OTHER_CARD}, 2},
        {"no cards file", {.cards = std::nullopt}, 2},
        {"negative card", {.cards = "-1 [S]: Control Surface\n"}, 2},
        {"card without nodes", {.nodes = {}}, 2},
        {"nodes of another card only", {.nodes = {{2, 0}}}, 2},
    };
    for (const auto& c : cases) {
        kit::test_bed bed;
        bed.add_surface(c.config);
        auto r = bed.run(VXBOOT_PATH, {.args = {"surface-busy"}});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}
