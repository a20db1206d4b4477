// vxboot sd-access end to end: the confirm screen answering the surface, and
// the wait screen watching the medium and USB state files.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

#include "kit.hpp"
#include "picker_device.hpp"
#include "temp_dir.hpp"

namespace {

using picker_test::wait_for;

// The one sysex message these tests expect. Surface logs are compared with it entry by entry, so a
// different or extra message fails the test.
const kit::bytes INIT = kit::hex("F0 47 7F 5C 42 00 00 F7");

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Replaces a file at once, so the program never reads it half written.
void replace_file(const std::string& path, const std::string& content) {
    // The rename stays within one directory, so a reader opening the path finds either the old
    // content or the new. It also puts a new inode there: an inotify watch set earlier stays with
    // the old file, so call reads_of after this, not before.
    write_file(path + ".new", content);
    std::rename((path + ".new").c_str(), path.c_str());
}

// True while the process has not exited (a zombie counts as exited).
bool running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The name in parentheses may itself hold spaces or brackets, so the search runs from the end.
    // In "412 (vxboot) S 1" the last bracket is at 11 and the state letter at 13. A process
    // already reaped leaves no file, the text is empty and the result is false.
    std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Waits until the program has read the file as it is now `reads` times
// (it reads each state file once a pass), rather than for a fixed time that
// a slow or emulated run may not keep to. Two reads mean that the program
// has also acted on the first one.
bool reads_of(const std::string& path, int reads, int timeout_ms = 10000) {
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The watch needs an existing file and follows that inode, so only reads of the present
    // content count.
    if (fd < 0 || inotify_add_watch(fd, path.c_str(), IN_ACCESS) < 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    // One deadline covers the whole wait; the time left is worked out again each round, so a
    // stream of events cannot extend it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int seen = 0;
    while (seen < reads) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // Zero or less must stop here, because poll takes a negative timeout as no limit.
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
        alignas(inotify_event) char buf[4096];
        ssize_t got = read(fd, buf, sizeof buf);
        // One read can deliver several events, each followed by `len` bytes of name. A failed read
        // gives -1 and skips the loop.
        for (ssize_t at = 0; at < got;) {
            auto* event = reinterpret_cast<const inotify_event*>(buf + at);
            // Other events, such as the notice that a watch has ended, are not counted. The kernel
            // merges identical events still queued, which can only lower the count and delay the
            // return.
            seen += (event->mask & IN_ACCESS) != 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    close(fd);
    return seen >= reads;
}

// Gives each test a bed with a display but no control surface; tests that need one add it before
// starting the program.
class SdAccessDevice : public testing::Test {
protected:
    void SetUp() override {
        VXKIT_REQUIRE(VXBOOT_PATH);
        bed.emplace();
        card = &bed->add_drm({});
    }
    run_options wait_options() const {
        return {.args = {"sd-access", "wait", files / "medium", files / "usb"}};
    }
    // Exactly one frame, so this fits only the first run in a bed. A test with a second run waits
    // for its sysex message instead.
    bool screen_shown() const { return card->frames().size() == 1; }

    temp_dir files;
    std::optional<kit::test_bed> bed;
    // Points into the bed, so it must be set again whenever `bed` is emplaced anew.
    kit::fake_drm* card = nullptr;
};

TEST_F(SdAccessDevice, ConfirmAnswersPushTurnAndTheFirstPadOnly) {
    auto& surface = bed->add_surface({});
    struct {
        const char* input;
        int status;
    } cases[] = {
        {"90 6F 7F", 0},
        {"B0 64 01", 1},
        {"B0 64 7F", 1},
        {"99 25 7F", 1},                   // the first pad
        {"99 24 7F 99 35 7F 90 6F 7F", 0}, // other pads change nothing
    };
    // The surface's log grows over all runs in this bed, so run n waits for message n. Input goes
    // out only after that, when the program has opened the surface.
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto child = bed->start(VXBOOT_PATH, {.args = {"sd-access", "confirm"}});
        ASSERT_TRUE(surface.wait_sysex(++runs));
        surface.send(kit::hex(c.input));
        auto r = child.wait();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Only the initialisation message, once per run: the pads are never lit.
    for (const auto& message : surface.sysex()) EXPECT_EQ(message, INIT);
    auto frames = card->frames();
    ASSERT_EQ(frames.size(), runs);
    kit::save_png(frames.front(), "sd-access-confirm");
    EXPECT_EQ(frames.front().rgb(0, 0), 0x0C1215u);
}

TEST_F(SdAccessDevice, ConfirmQuitSignalsDeclineAndRestoreTheConsole) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        // A fresh bed starts the sysex count and console mode over for each signal; it destroys
        // the previous one, along with its surface and card.
        bed.emplace();
        card = &bed->add_drm({});
        auto& surface = bed->add_surface({});
        auto child = bed->start(VXBOOT_PATH, {.args = {"sd-access", "confirm"}});
        ASSERT_TRUE(surface.wait_sysex(1));
        // Without this check, the text mode expected at the end could pass even if the console had
        // never been switched.
        EXPECT_EQ(bed->vt().mode(), kit::KD_GRAPHICS_MODE);
        child.signal(signo);
        auto r = child.wait();
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(bed->vt().mode(), kit::KD_TEXT_MODE);
    }
}

// Unplugged, the surface is closed and looked for again; back, it gets its
// initialisation message again and a push shares.
TEST_F(SdAccessDevice, ConfirmSurfaceThatComesBackAnswers) {
    auto& surface = bed->add_surface({});
    auto child = bed->start(VXBOOT_PATH, {.args = {"sd-access", "confirm"}});
    ASSERT_TRUE(surface.wait_sysex(1));
    std::size_t before = surface.reads();
    surface.unplug();
    ASSERT_TRUE(wait_for([&] { return child.err_so_far().find("gone") != std::string::npos; }));
    std::size_t looks = surface.cards_opened_within(1000);
    EXPECT_GE(looks, 1u);
    // Looking every 250 ms fits at most 1000 / 250 + 1 = 5 looks into the window, counting both
    // ends. The lower bound of one leaves room for a slow machine.
    EXPECT_LE(looks, 1000u / 250 + 1);
    EXPECT_EQ(surface.reads(), before) << "a gone descriptor is not read";
    surface.plug_in();
    ASSERT_TRUE(surface.wait_sysex(2)) << child.err_so_far();
    surface.send(kit::hex("90 6F 7F"));
    auto r = child.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole text is compared, so repeated looks must not repeat the message.
    EXPECT_EQ(r.err, "drm 320x240 crtc 41 connector 31 fb 61\n"
                     "vxboot: control surface gone, looking for it every 250 ms\n"
                     "vxboot: control surface back\n");
    EXPECT_EQ(surface.sysex(), (std::vector<kit::bytes>{INIT, INIT}));
    EXPECT_EQ(card->frames().size(), 1u) << "the screen is drawn once";
}

TEST_F(SdAccessDevice, ConfirmWithoutSurfaceFailsAtOnce) {
    auto r = bed->run(VXBOOT_PATH, {.args = {"sd-access", "confirm"}});
    EXPECT_EQ(r.status, 2);
    // The first and last positions agree when the text occurs no more than once.
    EXPECT_EQ(r.err.find("cards: "), r.err.rfind("cards: ")) << "one attempt only: " << r.err;
    EXPECT_TRUE(card->log().records().empty());
}

TEST_F(SdAccessDevice, WaitEndsOnNotAttachedOnlyAfterConfigured) {
    write_file(files / "medium", "/dev/mmcblk0p1\n");
    write_file(files / "usb", "not attached\n");
    auto child = bed->start(VXBOOT_PATH, wait_options());
    ASSERT_TRUE(wait_for([&] { return screen_shown(); }));
    ASSERT_TRUE(reads_of(files / "usb", 2));
    EXPECT_TRUE(running(child.pid())) << "not attached before configured must not end the wait";
    replace_file(files / "usb", "configured\n");
    // "configured" must have been acted on before it is replaced; otherwise the program could miss
    // it and the wait would not end.
    ASSERT_TRUE(reads_of(files / "usb", 2));
    EXPECT_TRUE(running(child.pid()));
    replace_file(files / "usb", "not attached\n");
    auto r = child.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    auto frames = card->frames();
    ASSERT_EQ(frames.size(), 1u); // drawn once, never redrawn
    kit::save_png(frames.front(), "sd-access-wait");
}

TEST_F(SdAccessDevice, WaitEndsWhenTheMediumIsEjected) {
    write_file(files / "medium", "/dev/mmcblk0p1\n");
    write_file(files / "usb", "configured\n");
    auto child = bed->start(VXBOOT_PATH, wait_options());
    ASSERT_TRUE(wait_for([&] { return screen_shown(); }));
    ASSERT_TRUE(reads_of(files / "usb", 2));
    EXPECT_TRUE(running(child.pid()));
    // USB still says "configured", so only the medium can end this wait.
    replace_file(files / "medium", "\n");
    EXPECT_EQ(child.wait().status, 0);
}

TEST_F(SdAccessDevice, WaitLinesWithoutNewlineMatchNothingAndSigintFails) {
    write_file(files / "medium", "/dev/mmcblk0p1\n");
    write_file(files / "usb", "configured");
    auto child = bed->start(VXBOOT_PATH, wait_options());
    ASSERT_TRUE(wait_for([&] { return screen_shown(); }));
    // One read is enough here: the program finishes with it before it reads the replacement, which
    // is then read twice.
    ASSERT_TRUE(reads_of(files / "usb", 1));
    replace_file(files / "usb", "not attached\n");
    ASSERT_TRUE(reads_of(files / "usb", 2));
    EXPECT_TRUE(running(child.pid())) << "\"configured\" without newline was taken as configured";
    child.signal(SIGINT);
    auto r = child.wait();
    EXPECT_TRUE(r.exited);
    // An interrupted wait gives 2, whereas an interrupted confirm gives 1, the same as declining.
    EXPECT_EQ(r.status, 2);
}

// Until a computer has configured the device nothing can have written to
// the card, so a push ends the wait; after that only the eject or the
// cable does, and pushes are ignored.
TEST_F(SdAccessDevice, WaitEndsOnAPushOnlyBeforeAComputerConfiguredIt) {
    auto& surface = bed->add_surface({});
    write_file(files / "medium", "/dev/mmcblk0p1\n");
    write_file(files / "usb", "not attached\n");
    auto before_host = bed->start(VXBOOT_PATH, wait_options());
    ASSERT_TRUE(surface.wait_sysex(1));
    surface.send(kit::hex("B0 64 01 99 25 7F"));
    ASSERT_TRUE(reads_of(files / "usb", 2));
    EXPECT_TRUE(running(before_host.pid())) << "turns and pads do not end the wait";
    surface.send(kit::hex("90 6F 7F"));
    EXPECT_EQ(before_host.wait().status, 0);

    replace_file(files / "usb", "configured\n");
    auto with_host = bed->start(VXBOOT_PATH, wait_options());
    ASSERT_TRUE(surface.wait_sysex(2));
    ASSERT_TRUE(reads_of(files / "usb", 1));
    // The state is no longer "configured" when the push arrives, so ignoring it shows that the
    // program remembers the earlier state.
    replace_file(files / "usb", "suspended\n");
    surface.send(kit::hex("90 6F 7F"));
    // reads_of counts only passes over the state file; the pause gives the push time to arrive
    // first.
    pause_ms(100);
    ASSERT_TRUE(reads_of(files / "usb", 2));
    EXPECT_TRUE(running(with_host.pid())) << "a push after a computer configured the device";
    replace_file(files / "usb", "not attached\n");
    EXPECT_EQ(with_host.wait().status, 0);
    EXPECT_EQ(surface.sysex(), (std::vector<kit::bytes>{INIT, INIT}));
    EXPECT_EQ(card->frames().size(), 2u) << "the screen is drawn once a run";
}

TEST_F(SdAccessDevice, WaitWithoutMediumReleasesAtOnce) {
    struct {
        const char* name;
        const char* medium; // nullptr: no file
    } cases[] = {{"missing", nullptr}, {"empty", ""}, {"lone newline", "\n"}};
    // With USB "configured" throughout, only the unusable medium can explain the release.
    write_file(files / "usb", "configured\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((files / "medium").c_str());
        if (c.medium) write_file(files / "medium", c.medium);
        auto r = bed->run(VXBOOT_PATH, wait_options());
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(card->frames().size(), std::size(cases)); // the screen was shown each time
}

TEST_F(SdAccessDevice, WaitWithoutUsbStateFails) {
    write_file(files / "medium", "/dev/mmcblk0p1\n");
    auto r = bed->run(VXBOOT_PATH, wait_options());
    EXPECT_EQ(r.status, 2);
}

// Stands outside the fixture because SetUp would add a display.
TEST(SdAccessWithoutDisplay, BothModesFail) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    temp_dir files;
    write_file(files / "medium", "/dev/mmcblk0p1\n");
    write_file(files / "usb", "configured\n");
    kit::test_bed bed;
    auto& surface = bed.add_surface({});
    auto confirm = bed.run(VXBOOT_PATH, {.args = {"sd-access", "confirm"}});
    EXPECT_EQ(confirm.status, 2);
    // The surface was reached before the display failed. Both surface checks come before the wait
    // run, which shares this bed and could add to its records.
    EXPECT_EQ(surface.params().size(), 1u);
    EXPECT_TRUE(surface.written().empty()) << "init goes out only after the screen";
    auto wait = bed.run(VXBOOT_PATH, {.args = {"sd-access", "wait", files / "medium", files / "usb"}});
    EXPECT_EQ(wait.status, 2);
}

} // namespace
