// Power cuts and failing calls while vxboot started/ok save the boot state
// file: after every run the file is exactly its old or its new content.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "fault_harness.hpp"
#include "menu.hpp"
#include "temp_dir.hpp"

namespace {

struct command {
    const char* word;
    const char* id;
};

// A sequence that changes the file on every run.
constexpr command COMMANDS[] = {{"started", "a"}, {"started", "a"}, {"started", "b"},
                                {"ok", "b"},      {"started", "stock"}, {"started", "a"},
                                {"ok", "a"}};
constexpr int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

// What the command of run i makes of the old file, through the module's own
// rules (tested on their own in boot_state_test).
std::string expected_state(const std::string& old, int i) {
    temp_dir t;
    write_file(t / "state", old);
    boot_state st;
    state_load((t / "state").c_str(), &st);
    const command& c = COMMANDS[i % COMMAND_COUNT];
    boot_state before = st;
    if (c.word[0] == 's') state_started(&st, c.id);
    else state_ok(&st, c.id);
    // A state that stays as it was is not written again.
    if (strcmp(before.last, st.last) == 0 && strcmp(before.pending, st.pending) == 0 &&
        before.crashes == st.crashes)
        return old;
    char text[256];
    snprintf(text, sizeof text, "last=%s\npending=%s\ncrashes=%d\n", st.last, st.pending,
             st.crashes);
    return text;
}

save_target state_target(const temp_dir& t) {
    save_target s;
    s.program = VXBOOT_PATH;
    s.dir = t.path().string();
    s.file = t / "state";
    std::string file = s.file;
    s.options = [file](int i) {
        const command& c = COMMANDS[i % COMMAND_COUNT];
        run_options o;
        o.args = {c.word, file, c.id};
        return o;
    };
    s.expected = expected_state;
    return s;
}

void report(const char* what, const fault_figures& f) {
    printf("%s: %d steps, %d faults, %d kills, %d finished, %d states lost, %d leftovers\n",
           what, f.steps, f.faults, f.kills, f.completed, f.states_lost, f.leftovers);
}

TEST(StateFaults, SaveTakesTheAtomicSteps) {
    temp_dir t;
    save_target s = state_target(t);
    write_file(s.file, "last=a\npending=a\ncrashes=1\n");
    std::vector<std::string> calls = trace_steps(s, 0);
    // The lock on the directory around the whole load and save; a left-over
    // temporary file is removed before the new one is made; after the rename
    // the file is flushed under its new name, then its directory.
    const std::vector<std::string> want = {"open-dir", "unlink",    "open",     "write",
                                           "fsync",    "close",     "rename",   "fsync",
                                           "open-dir", "fsync-dir", "close-dir", "close-dir"};
    EXPECT_EQ(calls, want);
}

TEST(StateFaults, FailuresBeforeAndAfterTheRenameAreTold) {
    // Exit 1: the old state stands and the call may be repeated. Exit 2: the
    // new state is in place but may not survive a power cut; a caller that
    // repeated the start would count it twice.
    temp_dir t;
    save_target s = state_target(t);
    const std::string old = "last=a\npending=a\ncrashes=1\n";
    const std::string saved = expected_state(old, 0);
    struct outcome {
        long at;
        int status;
        std::string err;
        std::string content;
    };
    const outcome cases[] = {
        {4, 1, s.file + ": No space left on device\n", old},              // write
        {5, 1, s.file + ": Input/output error\n", old},                   // fsync
        {7, 1, s.file + ": Input/output error\n", old},                   // rename
        {8, 2, s.file + ": flush after rename: Input/output error\n", saved}, // fsync, new name
        {9, 2, s.dir + ": flush after rename: Input/output error\n", saved},  // open-dir
        {10, 2, s.dir + ": flush after rename: Input/output error\n", saved}, // fsync-dir
    };
    for (const outcome& c : cases) {
        SCOPED_TRACE("fail at step " + std::to_string(c.at));
        write_file(s.file, old);
        run_options o = s.options(0);
        add_fault_env(&o, s, c.at, "fail", "");
        run_result r = run_program(s.program, o);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(s.file), c.content);
        EXPECT_EQ(read_file(s.file + ".tmp"), "<missing>");
    }
}

TEST(StateFaults, UnreadableFilesAreNotAbsent) {
    // A state file holding the fallback that cannot be read: list must not
    // quietly drop the fallback, and started/ok must not reset the count.
    temp_dir t;
    save_target s = state_target(t);
    const std::string before = "last=sys\npending=sys\ncrashes=2\n";
    write_file(s.file, before);
    std::string a = t / "autorun";
    write_file(a + "/os/sys/os.json", R"({"name":"Sys","start":"run.sh"})");
    write_file(a + "/os/sys/run.sh", "");
    write_file(a + "/os/sys/autorun.sh", "");
    // The open refused, or the open working and every read failing: either
    // way nothing of the state may be taken for a missing file.
    struct read_fault {
        const char* variable;
        const char* error;
    };
    const read_fault faults[] = {{"VXFAULT_DENY", "Permission denied"},
                                 {"VXFAULT_EIO", "Input/output error"}};
    auto run_denied = [&](std::vector<std::string> args, const std::string& file,
                          const char* variable = "VXFAULT_DENY") {
        run_options o{.args = std::move(args)};
        add_fault_env(&o, s, 0, "none", "");
        o.env.push_back(std::string(variable) + "=" + file);
        return run_program(s.program, o);
    };
    for (const read_fault& fault : faults) {
        const std::string err = s.file + ": " + fault.error + "\n";
        for (const char* cmd : {"started", "ok"}) {
            SCOPED_TRACE(std::string(fault.variable) + " " + cmd);
            run_result r = run_denied({cmd, s.file, "sys"}, s.file, fault.variable);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(read_file(s.file), before);
        }
        SCOPED_TRACE(std::string(fault.variable) + " list");
        run_result r = run_denied({"list", a, s.file}, s.file, fault.variable);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, err);
    }
    // An unreadable os.json drops its system instead of starting it
    // through its autorun.sh.
    run_result r = run_denied({"list", a, s.file}, a + "/os/sys/os.json");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "vxboot: sys: bad os.json\n");
    EXPECT_EQ(r.out, "* stock    Stock                         builtin \n"
                     "fallback: sys crashed 2 times in a row\n");
}

TEST(StateFaults, EveryStepEveryFault) {
    temp_dir t;
    save_target s = state_target(t);
    fault_figures f = every_fault(s, "last=a\npending=a\ncrashes=1\n");
    report("state file, every fault", f);
    EXPECT_GE(f.faults, 6);
    EXPECT_EQ(f.states_lost, 0);
    EXPECT_EQ(f.leftovers, 0);
}

TEST(StateFaults, NoFileBeforeTheFirstSave) {
    // A failed first save must not leave an empty or partial file behind
    // either: "missing" is then the old content.
    temp_dir t;
    save_target s = state_target(t);
    for (const char* mode : {"fail", "short"}) {
        for (long at = 1; at <= 7; ++at) {
            SCOPED_TRACE(std::string(mode) + " at " + std::to_string(at));
            std::remove(s.file.c_str());
            run_options o = s.options(0);
            add_fault_env(&o, s, at, mode, "");
            run_result r = run_program(s.program, o);
            ASSERT_TRUE(r.exited);
            std::string now = read_file(s.file);
            if (r.status == 0) EXPECT_EQ(now, expected_state("", 0));
            else EXPECT_EQ(now, "<missing>");
            EXPECT_EQ(read_file(s.file + ".tmp"), "<missing>");
        }
    }
}

TEST(StateFaults, KilledAtRandomSteps) {
    temp_dir t;
    save_target s = state_target(t);
    write_file(s.file, "last=a\npending=a\ncrashes=1\n");
    fault_figures f = random_step_kills(s, 1000, 20240611);
    report("state file, kills at random steps", f);
    // One run in eight is left to finish, and an "ok" that finds nothing to
    // change (after a killed run) takes only the lock's two steps.
    EXPECT_GE(f.kills, 700);
    EXPECT_EQ(f.states_lost, 0);
    EXPECT_EQ(f.leftovers, 0);
}

TEST(StateFaults, KilledAfterRandomDelays) {
    temp_dir t;
    save_target s = state_target(t);
    write_file(s.file, "last=a\npending=a\ncrashes=1\n");
    fault_figures f = random_delay_kills(s, 1000, 77);
    report("state file, kills after random delays", f);
    EXPECT_GT(f.kills, 0);
    EXPECT_EQ(f.states_lost, 0);
    EXPECT_EQ(f.leftovers, 0);
}

} // namespace
