// vx-menukey as a black box: the stand-in host reads a stand-in port (a
// regular file named by VXMK_DEV) with the library preloaded, and the
// return script reports each start on the standard output it shares with
// the host.
#include "menukey_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

struct menukey_shim : ::testing::Test {
    temp_dir dir;
    std::string port = dir / "port";
    std::string back = dir / "back.sh";
    std::string preload = VXMK_SHIM;

    void SetUp() override { write_back_script(back); }

    host_output host(std::vector<std::string> commands, std::vector<std::string> env = {},
                     const std::string& program = VXMK_HOST) {
        run_options options{.args = std::move(commands), .env = preload_env(program, preload)};
        for (std::string fallback : {"VXMK_DEV=" + port, "VXMK_BACK=" + back}) {
            std::string name = fallback.substr(0, fallback.find('=') + 1);
            bool given = false;
            for (auto& var : env) given |= var.starts_with(name);
            if (!given) options.env.push_back(fallback);
        }
        options.env.insert(options.env.end(), env.begin(), env.end());
        host_output out = parse_host_output(run_program(program, options));
        EXPECT_TRUE(out.run.exited && out.run.status == 0) << out.run.err;
        return out;
    }

    std::string open_port() { return "open:open:r:" + port; }

    // Runs the commands with no hold time, "PORT", "OTHER" and "ALIAS" in
    // them standing for the port, another file and another path to the
    // port; both files hold the gesture.
    host_output with_both_files(const std::vector<std::string>& commands) {
        std::string other = dir / "other";
        write_file(port, both_pressed());
        write_file(other, both_pressed());
        const std::pair<std::string, std::string> paths[] = {
            {"PORT", port}, {"OTHER", other}, {"ALIAS", dir / "./port"}};
        std::vector<std::string> run;
        for (std::string c : commands) {
            for (auto& [word, path] : paths)
                if (auto at = c.find(word); at != std::string::npos) c.replace(at, word.size(), path);
            run.push_back(c);
        }
        run.push_back("sleep:300");
        return host(run, {"VXMK_HOLD_MS=0"});
    }
};

std::string read_all(int slot = 0, int count = 4096) {
    return "read:read:" + std::to_string(slot) + ":" + std::to_string(count);
}

// Hold times: 0, negative and text mean no wait; the wait counts from the
// second button.
struct hold_case {
    const char* hold; // nullptr: unset
    int host_lives_ms;
    bool fires;
    int min_delay_ms;
    friend void PrintTo(const hold_case& c, std::ostream* os) {
        *os << (c.hold ? c.hold : "unset") << " for " << c.host_lives_ms << " ms";
    }
};

struct hold_time : menukey_shim, ::testing::WithParamInterface<hold_case> {};

TEST_P(hold_time, decides_whether_and_when_the_script_starts) {
    const hold_case& c = GetParam();
    write_file(port, both_pressed());
    std::vector<std::string> env;
    if (c.hold) env.push_back(std::string("VXMK_HOLD_MS=") + c.hold);
    auto out = host({open_port(), "mark", read_all(), "sleep:" + std::to_string(c.host_lives_ms)},
                    env);
    ASSERT_EQ(out.backs.size(), c.fires ? 1u : 0u) << out.run.out;
    if (c.fires) {
        EXPECT_GE(out.backs[0].at_ms + 1, out.marks[0] + c.min_delay_ms);
    }
}

INSTANTIATE_TEST_SUITE_P(menukey, hold_time,
                         ::testing::Values(hold_case{nullptr, 800, false, 0},
                                           hold_case{nullptr, 2600, true, 2000},
                                           hold_case{"500", 250, false, 0},
                                           hold_case{"500", 1200, true, 500},
                                           hold_case{"1500", 2100, true, 1500},
                                           hold_case{" +500ms", 1200, true, 500},
                                           hold_case{"0", 400, true, 0},
                                           hold_case{"-5", 400, true, 0},
                                           hold_case{"-1500", 400, true, 0},
                                           hold_case{"-1000", 400, true, 0},
                                           hold_case{"abc", 400, true, 0},
                                           hold_case{"", 400, true, 0}));

TEST_F(menukey_shim, script_starts_once_with_the_host_pid_in_a_new_session) {
    write_file(port, both_pressed() + both_pressed() + note_off(STOP) + note_on(STOP));
    auto out = host({"pid", open_port(), read_all(0, 6), "sleep:300", read_all(0, 3),
                     "sleep:300", read_all(), "sleep:300"},
                    {"VXMK_HOLD_MS=0", "HOME=/root"});
    ASSERT_EQ(out.backs.size(), 1u) << out.run.out;
    EXPECT_EQ(out.backs[0].argument, std::to_string(out.pid));
    EXPECT_EQ(out.backs[0].name, "sh");
    EXPECT_TRUE(out.backs[0].session_leader);
    EXPECT_TRUE(out.backs[0].clean_environment);
    // Not the hold thread's mask, and the host's open port goes along.
    EXPECT_TRUE(out.backs[0].signals_unblocked) << out.run.out;
    EXPECT_TRUE(out.backs[0].port_kept) << out.run.out;
}

// glibc before 2.26 refuses the spawn flag for a new session; the script
// starts as a session leader all the same.
TEST_F(menukey_shim, script_leads_its_session_where_the_spawn_flag_is_refused) {
    preload += std::string(":") + VXMK_OLD_LIBC;
    write_file(port, both_pressed());
    auto out = host({"pid", open_port(), read_all(), "sleep:300"}, {"VXMK_HOLD_MS=0"});
    ASSERT_EQ(out.backs.size(), 1u) << out.run.out;
    EXPECT_EQ(out.backs[0].argument, std::to_string(out.pid));
    EXPECT_TRUE(out.backs[0].session_leader);
}

// The script is not the host's child, and neither is anything that started
// it: the host has nothing to reap, however long it lives.
TEST_F(menukey_shim, leaves_no_child_with_the_host) {
    write_file(port, both_pressed());
    auto out = host({"pid", open_port(), read_all(), "sleep:500", "children"}, {"VXMK_HOLD_MS=0"});
    ASSERT_EQ(out.backs.size(), 1u) << out.run.out;
    EXPECT_EQ(out.backs[0].argument, std::to_string(out.pid));
    EXPECT_NE(out.run.out.find("children none\n"), std::string::npos) << out.run.out;
}

// The start of the script sends the host no signal and leaves it no child,
// not even for a moment: a handler without SA_RESTART would cut its wait
// short, and a wait for any child would find the one that started it.
TEST_F(menukey_shim, host_sees_no_signal_and_no_child_of_the_start) {
    if (!emulator_prefix(VXMK_HOST).empty())
        GTEST_SKIP() << "qemu-user copies a child that shares memory and sends SIGCHLD for it: "
                        "the real-kernel scenario menukey checks this on aarch64";
    write_file(port, both_pressed());
    auto out = host({"catch:CHLD", open_port(), read_all(), "wait:500", "children", "caught"},
                    {"VXMK_HOLD_MS=0"});
    ASSERT_EQ(out.backs.size(), 1u) << out.run.out;
    EXPECT_NE(out.run.out.find("wait:500 = 0 errno=4000\n"), std::string::npos) << out.run.out;
    EXPECT_NE(out.run.out.find("children none\n"), std::string::npos) << out.run.out;
    EXPECT_NE(out.run.out.find("caught main=0 other=0\n"), std::string::npos) << out.run.out;
}

// Python's subprocess.run starts its child with vfork and closes the
// child's descriptors there (close_fds): the host's watch stays.
TEST_F(menukey_shim, python_host_keeps_its_watch_across_subprocess_run) {
    if (!emulator_prefix(VXMK_HOST).empty())
        GTEST_SKIP() << "an aarch64 library does not load into the build machine's python3";
    write_file(port, both_pressed());
    const char* script = "import os, subprocess, sys, time\n"
                         "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                         "subprocess.run(['true'], check=True)\n"
                         "os.read(fd, 4096)\n"
                         "time.sleep(0.3)\n";
    auto out = host({"-c", script, port}, {"VXMK_HOLD_MS=0"}, "python3");
    EXPECT_EQ(out.backs.size(), 1u) << out.run.out;
}

// SHIFT held and STOP tapped thousands of times, a message per read: never
// more than one hold thread, whether each hold waits (and the last one
// fires) or none waits and the script is missing, so that every press
// starts a try. The thread ends once the script has started; until then it
// stays for the next hold.
struct storm_case {
    const char* name;
    friend void PrintTo(const storm_case& c, std::ostream* os) { *os << c.name; }
    const char* hold_ms;
    bool script;
};

struct tap_storm : menukey_shim, ::testing::WithParamInterface<storm_case> {};

TEST_P(tap_storm, makes_one_hold_thread_at_most) {
    std::string storm = note_on(SHIFT);
    for (int i = 0; i < 2000; ++i) storm += note_on(STOP) + note_off(STOP);
    storm += note_on(STOP);
    write_file(port, storm);
    std::string script = GetParam().script ? back : dir / "missing.sh";
    auto out = host({"threads", open_port(), "drain:0:3", "sleep:800", "threads"},
                    {std::string("VXMK_HOLD_MS=") + GetParam().hold_ms, "VXMK_BACK=" + script});
    EXPECT_EQ(out.backs.size(), GetParam().script ? 1u : 0u) << out.run.out;
    std::vector<int> threads;
    int most = -1;
    for (auto& line : out.lines) {
        if (line.starts_with("threads ")) threads.push_back(std::stoi(line.substr(8)));
        if (line.starts_with("drain ")) most = std::stoi(line.substr(line.rfind("at most ") + 8));
    }
    ASSERT_EQ(threads.size(), 2u) << out.run.out;
    EXPECT_NE(out.run.out.find("drain " + std::to_string(storm.size()) + " bytes"),
              std::string::npos) << out.run.out;
    EXPECT_LE(most, threads[0] + 1) << out.run.out;
    EXPECT_EQ(threads[1], threads[0] + (GetParam().script ? 0 : 1)) << out.run.out;
}

INSTANTIATE_TEST_SUITE_P(menukey, tap_storm,
                         ::testing::Values(storm_case{"holds_wait", "400", true},
                                           storm_case{"every_press_tries", "0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A function that the host's C library lacks (close_range and closefrom
// before glibc 2.34): the wrapper fails with ENOSYS instead of taking the
// host down. The open family in one run, the rest after an open in another.
TEST_F(menukey_shim, a_name_the_c_library_lacks_fails_with_enosys) {
    preload = std::string(VXMK_OLD_LIBC) + ":" + VXMK_SHIM;
    const std::vector<std::string> opens{"open", "open64", "openat", "openat64", "__open_2",
                                         "__open64_2", "__openat_2", "__openat64_2"};
    std::vector<std::string> commands;
    for (auto& fn : opens) commands.push_back("open:" + fn + ":r:" + port);
    write_file(port, both_pressed());
    auto out = host(commands, {"OLD_LIBC_LACKS=open open64 openat openat64 __open_2 __open64_2 "
                               "__openat_2 __openat64_2"});
    for (auto& c : commands)
        EXPECT_NE(out.run.out.find(c + " = -1 errno=38\n"), std::string::npos) << out.run.out;

    commands = {"read:read:0:4", "read:__read_chk:0:4", "fionread:0", "dup2:0:0", "dup3:0:0",
                "close_range:0:0:0", "closefrom:0", "close:0"};
    auto rest = host([&] {
        std::vector<std::string> all{open_port()};
        all.insert(all.end(), commands.begin(), commands.end());
        return all;
    }(), {"OLD_LIBC_LACKS=read __read_chk ioctl dup2 dup3 close_range closefrom close"});
    // closefrom has no result: without the C library's it does nothing.
    for (auto& c : commands) {
        std::string result = c == "closefrom:0" ? " = 0 errno=4000\n" : " = -1 errno=38\n";
        EXPECT_NE(rest.run.out.find(c + result), std::string::npos) << rest.run.out;
    }
}

// What the parser makes of the stream: hold 300 ms, and the host reads
// everything at once and lives on for 800 ms.
struct stream_case {
    const char* name;
    friend void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }
    std::string bytes;
    bool fires;
};

struct midi_stream : menukey_shim, ::testing::WithParamInterface<stream_case> {};

TEST_P(midi_stream, fires_only_for_both_buttons_held) {
    write_file(port, GetParam().bytes);
    auto out = host({open_port(), read_all(), "sleep:800"}, {"VXMK_HOLD_MS=300"});
    EXPECT_EQ(out.backs.size(), GetParam().fires ? 1u : 0u) << out.run.out;
}

INSTANTIATE_TEST_SUITE_P(
    menukey, midi_stream,
    ::testing::Values(
        stream_case{"status_bytes", both_pressed(), true},
        stream_case{"stop_first", note_on(STOP) + note_on(SHIFT), true},
        stream_case{"running_status", midi({0x90, SHIFT, 127, STOP, 127}), true},
        stream_case{"any_channel", note_on(SHIFT, 127, 5) + note_on(STOP, 1, 15), true},
        stream_case{"one_button", note_on(SHIFT) + note_on(SHIFT), false},
        stream_case{"other_notes", note_on(48) + note_on(80) + note_on(50) + note_on(82), false},
        stream_case{"velocity_0_releases", both_pressed() + note_on(STOP, 0), false},
        stream_case{"note_off_releases", both_pressed() + note_off(SHIFT), false},
        stream_case{"pressed_again", both_pressed() + note_off(STOP) + note_on(STOP), true},
        stream_case{"release_of_released", note_off(STOP) + both_pressed(), true},
        stream_case{"real_time_inside",
                    midi({0xF8, 0x90, 0xFE, SHIFT, 0xF8, 127, 0x90, STOP, 0xFF, 127}), true},
        stream_case{"sysex_drops_note",
                    midi({0x90, SHIFT, 0xF0, 0x7E, 127, 0xF7, 127}) + note_on(STOP), false},
        stream_case{"sysex_ends_running_status",
                    note_on(SHIFT) + midi({0xF0, 0x01, 0xF7, STOP, 127}), false},
        stream_case{"common_ends_running_status",
                    note_on(SHIFT) + midi({0xF1, 0x00, STOP, 127}), false},
        stream_case{"pressure_takes_running_status",
                    note_on(SHIFT) + midi({0xA0, STOP, 127, STOP, 127}), false},
        stream_case{"controller_then_note",
                    note_on(SHIFT) + midi({0xB0, STOP, 127}) + note_on(STOP), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(menukey_shim, releasing_and_pressing_again_restarts_the_hold) {
    write_file(port, both_pressed() + note_off(STOP) + note_on(STOP));
    auto out = host({open_port(), read_all(0, 6), "sleep:300", "mark", read_all(), "sleep:1000"},
                    {"VXMK_HOLD_MS=600"});
    ASSERT_EQ(out.backs.size(), 1u) << out.run.out;
    EXPECT_GE(out.backs[0].at_ms + 1, out.marks[0] + 600);
}

TEST_F(menukey_shim, repeated_press_does_not_restart_the_hold) {
    write_file(port, both_pressed() + note_on(STOP));
    auto out = host({open_port(), read_all(0, 6), "sleep:300", "mark", read_all(), "sleep:900"},
                    {"VXMK_HOLD_MS=600"});
    ASSERT_EQ(out.backs.size(), 1u) << out.run.out;
    // Due about 300 ms after the mark; a restarted hold would take 600.
    EXPECT_LT(out.backs[0].at_ms, out.marks[0] + 500);
}

TEST_F(menukey_shim, missing_script_leaves_the_next_gesture_free) {
    std::string later = dir / "later.sh";
    write_file(port, both_pressed() + note_off(SHIFT) + note_off(STOP) + both_pressed());
    auto out = host({open_port(), read_all(0, 6), "sleep:300", "link:" + back + ":" + later,
                     "mark", read_all(), "sleep:400"},
                    {"VXMK_HOLD_MS=0", "VXMK_BACK=" + later});
    ASSERT_EQ(out.backs.size(), 1u) << out.run.out;
    EXPECT_GE(out.backs[0].at_ms + 1, out.marks[0]);
}

// The host's signals land on the host's threads: the hold thread neither
// runs the host's handler nor wakes early. The host blocks the signal in its
// only thread after arming, so an unblocked hold thread would take them all.
TEST_F(menukey_shim, host_signals_do_not_cut_the_hold_short) {
    write_file(port, both_pressed());
    run_options options{.args = {open_port(), "catch:USR1", "mark", read_all(), "block:USR1",
                                 "sleep:1400", "caught"},
                        .env = preload_env(VXMK_HOST, VXMK_SHIM)};
    options.env.insert(options.env.end(),
                       {"VXMK_DEV=" + port, "VXMK_BACK=" + back, "VXMK_HOLD_MS=800"});
    child c(VXMK_HOST, options);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (c.out_so_far().find("block:USR1") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 15; ++i) {
        c.signal(SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto out = parse_host_output(c.wait());
    ASSERT_TRUE(out.run.exited && out.run.status == 0) << out.run.err;
    ASSERT_EQ(out.backs.size(), 1u) << out.run.out;
    EXPECT_GE(out.backs[0].at_ms + 1, out.marks[0] + 800);
    EXPECT_NE(out.run.out.find("caught main=0 other=0"), std::string::npos) << out.run.out;
}

// Which opens make the watched port, and which reads are scanned.
struct open_case {
    const char* name;
    friend void PrintTo(const open_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> commands; // "PORT" and "OTHER" stand for the paths
    bool fires;
};

struct port_recognition : menukey_shim, ::testing::WithParamInterface<open_case> {};

TEST_P(port_recognition, watches_the_right_descriptor) {
    auto out = with_both_files(GetParam().commands);
    EXPECT_EQ(out.backs.size(), GetParam().fires ? 1u : 0u) << out.run.out;
}

INSTANTIATE_TEST_SUITE_P(
    menukey, port_recognition,
    ::testing::Values(
        open_case{"open", {"open:open:r:PORT", read_all()}, true},
        open_case{"open64", {"open:open64:r:PORT", read_all()}, true},
        open_case{"openat", {"open:openat:r:PORT", read_all()}, true},
        open_case{"openat64", {"open:openat64:r:PORT", read_all()}, true},
        open_case{"open_2", {"open:__open_2:r:PORT", read_all()}, true},
        open_case{"open64_2", {"open:__open64_2:r:PORT", read_all()}, true},
        open_case{"openat_2", {"open:__openat_2:r:PORT", read_all()}, true},
        open_case{"openat64_2", {"open:__openat64_2:r:PORT", read_all()}, true},
        open_case{"read_write", {"open:open:rw:PORT", read_all()}, true},
        open_case{"read_chk", {"open:open:r:PORT", "read:__read_chk:0:64"}, true},
        open_case{"other_path_string", {"open:open:r:ALIAS", read_all()},
                  false},
        open_case{"unwatched_file", {"open:open:r:OTHER", read_all()}, false},
        open_case{"write_only_leaves_port",
                  {"open:open:r:PORT", "open:open:w:PORT", read_all(0)}, true},
        open_case{"later_open_takes_over",
                  {"open:open:r:PORT", "open:openat:r:PORT", read_all(0)}, false},
        open_case{"later_open_is_read",
                  {"open:open:r:PORT", "open:openat:r:PORT", read_all(1)}, true},
        open_case{"closing_another_keeps_port",
                  {"open:open:r:PORT", "open:open:r:OTHER", "close:1", read_all(0)}, true},
        open_case{"closed_number_reused",
                  {"open:open:r:PORT", "close:0", "open:open:r:OTHER", read_all(1)}, false},
        open_case{"reopened_after_close",
                  {"open:open:r:PORT", "close:0", "open:open:r:PORT", read_all(1)}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A host built with _FORTIFY_SOURCE=2 that opens with flags known only at
// run time calls the checking variants of the open functions.
TEST_F(menukey_shim, fortified_host_opens_are_watched) {
    write_file(port, both_pressed());
    for (const char* fn : {"fortified", "fortified64", "fortified_at", "fortified_at64"}) {
        auto out = host({"open:" + std::string(fn) + ":r:" + port, read_all(), "sleep:300"},
                        {"VXMK_HOLD_MS=0"}, VXMK_HOST_FORTIFY);
        EXPECT_EQ(out.backs.size(), 1u) << fn << "\n" << out.run.out;
    }
}

// The port's descriptor closed or replaced, by the calls that close or
// replace descriptors and behind the wrappers' backs; then another file is
// read under the same number. Both files hold the gesture.
struct ending_case {
    const char* name;
    friend void PrintTo(const ending_case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> commands; // after the port's open as slot 0
    bool fires;
};

struct watch_end : menukey_shim, ::testing::WithParamInterface<ending_case> {};

TEST_P(watch_end, another_file_under_the_port_number_is_not_the_port) {
    std::vector<std::string> commands{open_port()};
    commands.insert(commands.end(), GetParam().commands.begin(), GetParam().commands.end());
    auto out = with_both_files(commands);
    EXPECT_EQ(out.backs.size(), GetParam().fires ? 1u : 0u) << out.run.out;
}

const std::string open_other = "open:open:r:OTHER";

INSTANTIATE_TEST_SUITE_P(
    menukey, watch_end,
    ::testing::Values(
        ending_case{"close_range", {"close_range:0:0:0", open_other, read_all(1)}, false},
        ending_case{"close_range_to_max", {"close_range:0:max:0", open_other, read_all(1)},
                    false},
        ending_case{"close_range_unshare", {"close_range:0:0:2", open_other, read_all(1)}, false},
        ending_case{"closefrom", {"closefrom:0", open_other, read_all(1)}, false},
        ending_case{"dup2_onto_the_port", {open_other, "dup2:1:0", read_all(0)}, false},
        ending_case{"dup3_onto_the_port", {open_other, "dup3:1:0", read_all(0)}, false},
        ending_case{"fclose_of_fdopen", {"fclose:0", open_other, read_all(1)}, false},
        ending_case{"raw_close", {"sysclose:0", open_other, read_all(1)}, false},
        // The port still open under its number, or opened again.
        ending_case{"close_range_cloexec", {"close_range:0:max:4", read_all(0)}, true},
        ending_case{"close_range_elsewhere", {open_other, "close_range:1:max:0", read_all(0)},
                    true},
        ending_case{"dup2_onto_itself", {"dup2:0:0", read_all(0)}, true},
        ending_case{"dup2_copy_elsewhere", {open_other, "dup2:0:1", read_all(0)}, true},
        ending_case{"failed_dup2", {"dup2:7:0", read_all(0)}, true},
        ending_case{"raw_close_then_reopened", {"sysclose:0", "open:open:r:PORT", read_all(1)},
                    true},
        // A child that shares the host's memory (vfork) closes or replaces
        // its own copies of the descriptors: the host's watch stays.
        ending_case{"vfork_child_close", {"vfork:close:0", read_all(0)}, true},
        ending_case{"vfork_child_close_range", {"vfork:close_range:0:max:0", read_all(0)}, true},
        ending_case{"vfork_child_closefrom", {"vfork:closefrom:0", read_all(0)}, true},
        ending_case{"vfork_child_dup2", {open_other, "vfork:dup2:1:0", read_all(0)}, true},
        ending_case{"vfork_child_dup3", {open_other, "vfork:dup3:1:0", read_all(0)}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Framed input: 32-byte records, complete ones only, MIDI data of type 0
// with at most 16 bytes.
struct framed_case {
    const char* name;
    friend void PrintTo(const framed_case& c, std::ostream* os) { *os << c.name; }
    std::string content;
    std::vector<int> reads;
    bool fires;
};

struct framed_input : menukey_shim, ::testing::WithParamInterface<framed_case> {};

TEST_P(framed_input, takes_complete_midi_records) {
    const framed_case& c = GetParam();
    write_file(port, c.content);
    for (const char* framed : {"VXMK_FRAMED=1", "VXMK_FRAMED="}) {
        std::vector<std::string> commands{open_port()};
        for (int n : c.reads) commands.push_back(read_all(0, n));
        commands.push_back("sleep:300");
        auto out = host(commands, {"VXMK_HOLD_MS=0", framed});
        EXPECT_EQ(out.backs.size(), c.fires ? 1u : 0u) << framed << "\n" << out.run.out;
    }
}

std::string padded(const std::string& data) {
    return data + std::string(16 - data.size(), '\0');
}

INSTANTIATE_TEST_SUITE_P(
    menukey, framed_input,
    ::testing::Values(
        framed_case{"one_read", record(note_on(SHIFT)) + record(note_on(STOP)), {64}, true},
        framed_case{"record_by_record", record(note_on(SHIFT)) + record(note_on(STOP)), {32, 32},
                    true},
        framed_case{"two_in_one", record(both_pressed()), {4096}, true},
        framed_case{"full_record", record(padded(both_pressed()), 0, 16), {32}, true},
        framed_case{"partial_records_ignored",
                    record(note_on(SHIFT)) + record(note_on(STOP)), {40, 24}, false},
        framed_case{"short_read_ignored", record(both_pressed()), {31, 1}, false},
        framed_case{"type_not_midi", record(note_on(SHIFT)) + record(note_on(STOP), 1), {64},
                    false},
        framed_case{"length_17", record(note_on(SHIFT)) + record(padded(note_on(STOP)), 0, 17),
                    {64}, false},
        framed_case{"length_counts",
                    record(note_on(SHIFT)) + record(note_on(STOP), 0, 2), {64}, false},
        framed_case{"plain_bytes", both_pressed(), {4096}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A parameter request that the stand-in refuses (ENOTTY) changes nothing.
TEST_F(menukey_shim, refused_framing_request_changes_nothing) {
    write_file(port, record(both_pressed()));
    auto framed = host({open_port(), "params:0:1:0", read_all(), "sleep:300"},
                       {"VXMK_HOLD_MS=0", "VXMK_FRAMED=1"});
    EXPECT_NE(framed.run.out.find("params:0:1:0 = -1 errno="), std::string::npos);
    EXPECT_EQ(framed.backs.size(), 1u) << framed.run.out;

    write_file(port, both_pressed());
    auto plain = host({open_port(), "params:0:1:1", read_all(), "sleep:300"}, {"VXMK_HOLD_MS=0"});
    EXPECT_EQ(plain.backs.size(), 1u) << plain.run.out;
}

// Every wrapped call gives the host exactly what the C library gives it:
// the same run without the library prints the same lines.
TEST_F(menukey_shim, calls_return_what_the_c_library_returns) {
    std::string missing = dir / "missing";
    std::string created = dir / "created";
    std::string created2 = dir / "created2";
    write_file(port, std::string("\x01\xfe\x80") + both_pressed() + std::string(300, '\x42'));
    std::vector<std::string> commands{
        "open:open:r:" + port,        read_all(0, 0),           read_all(0, 4),
        "read:__read_chk:0:5",        "fionread:0",             "params:0:1:1",
        read_all(0, 7),               read_all(0, 4096),        read_all(0, 16),
        "open:open64:w:" + port,      read_all(1, 3),           "read:__read_chk:1:3",
        "open:openat:rc:" + created,  "open:openat64:rwt:" + dir.path().string(),
        "open:__open_2:r:" + missing, "open:__open64_2:w:" + missing,
        "open:fortified:r:" + port,   "read:__read_chk:6:4096", "sleep:300",
        "close:0",                    read_all(0, 4),           "close:0",
        "fionread:0",                 "params:6:2:1",           "pversion:6:20002",
        "close:6",                    "read:read:99:1",         "open:open:rc:" + created2,
        "open:open64:wt:" + dir.path().string(),                "open:__openat_2:r:" + port,
        "open:__openat64_2:w:" + missing,                       "open:fortified_at:r:" + port,
        "dup2:9:99",                  "dup3:9:9",               "dup2:10:9",
        "close_range:9:9:4",          "close_range:11:0:0",     "sysclose:99",
        "fclose:11",                  "sleep:300"};
    for (const char* program : {VXMK_HOST, VXMK_HOST_FORTIFY}) {
        run_options bare{.args = commands};
        auto expected = parse_host_output(run_program(program, bare));
        ASSERT_TRUE(expected.run.exited && expected.run.status == 0) << expected.run.err;
        std::filesystem::remove(created);
        std::filesystem::remove(created2);
        auto out = host(commands, {"VXMK_HOLD_MS=0"}, program);
        EXPECT_EQ(out.lines, expected.lines) << program;
        EXPECT_EQ(out.backs.size(), 1u) << program << "\n" << out.run.out;
        std::filesystem::remove(created);
        std::filesystem::remove(created2);
    }
}

// Several host threads open, read and close the port and other files while
// the gesture fires; the reads stay intact and the script starts once.
TEST_F(menukey_shim, parallel_host_threads) {
    write_file(port, both_pressed());
    auto out = host({port}, {"VXMK_HOLD_MS=0"}, VXMK_STRESS_HOST);
    EXPECT_NE(out.run.out.find("stress ok"), std::string::npos) << out.run.out << out.run.err;
    EXPECT_EQ(out.backs.size(), 1u) << out.run.out;
}

} // namespace
