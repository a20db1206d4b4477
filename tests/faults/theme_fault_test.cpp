// Power cuts and failing calls while vxrecords simulate saves the theme
// file after a SHIFT+turn: after every run the file is exactly its old or
// its new content.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

#include "fault_harness.hpp"
#include "records.hpp"
#include "temp_dir.hpp"
#include "theme_file.hpp"

namespace {

// SHIFT held, one encoder step: the theme toggles and is saved; the input
// then ends without a choice.
constexpr const char* SHIFT_TURN = "90 31 7f b0 64 01";
constexpr int INPUT_ENDED = 3;

const std::string OLD = "# written by hand\nVOLUME=7\nTHEME=records\nTHEME=sdcard\nLAST=x";

// The file the program writes from old, through the module's own writer
// (tested on its own in records_theme_test).
std::string expected_theme(const std::string& old, int) {
    temp_dir t;
    std::string path = t / "rvn-boot.conf";
    if (old != "<missing>") write_file(path, old);
    snprintf(conf, sizeof conf, "%s", path.c_str());
    theme_save(1 - theme_read(path.c_str()));
    return read_file(path);
}

struct theme_bed {
    temp_dir autorun; // holds the theme file only: the catalogue is the stock entry
    temp_dir other;   // the state file, read but never written here
    save_target target;

    theme_bed() {
        target.program = VXRECORDS_PATH;
        target.dir = autorun.path().string();
        target.file = autorun / "rvn-boot.conf";
        std::string dir = target.dir, state = other / "state";
        target.options = [dir, state](int) {
            run_options o;
            o.args = {"simulate", dir, state, SHIFT_TURN};
            return o;
        };
        target.expected = expected_theme;
        target.success_status = INPUT_ENDED;
        target.failure_status = INPUT_ENDED;
    }
};

void report(const char* what, const fault_figures& f) {
    printf("%s: %d steps, %d faults, %d kills, %d finished, %d states lost, %d leftovers\n",
           what, f.steps, f.faults, f.kills, f.completed, f.states_lost, f.leftovers);
}

TEST(ThemeFaults, SaveTakesTheAtomicSteps) {
    theme_bed b;
    write_file(b.target.file, OLD);
    // A left-over temporary file is removed before the new one is made.
    // The renamed file is flushed under its new name as well.
    const std::vector<std::string> want = {"unlink", "open",   "write", "fsync",
                                           "close",  "rename", "fsync"};
    EXPECT_EQ(trace_steps(b.target, 0), want);
}

TEST(ThemeFaults, EveryStepEveryFault) {
    theme_bed b;
    fault_figures f = every_fault(b.target, OLD);
    report("theme file, every fault", f);
    EXPECT_GE(f.faults, 6);
    EXPECT_EQ(f.states_lost, 0);
    EXPECT_EQ(f.leftovers, 0);
}

TEST(ThemeFaults, KilledAtRandomSteps) {
    theme_bed b;
    write_file(b.target.file, OLD);
    fault_figures f = random_step_kills(b.target, 1000, 5151);
    report("theme file, kills at random steps", f);
    EXPECT_GE(f.kills, 800);
    EXPECT_EQ(f.states_lost, 0);
    EXPECT_EQ(f.leftovers, 0);
}

TEST(ThemeFaults, KilledAfterRandomDelays) {
    theme_bed b;
    write_file(b.target.file, OLD);
    fault_figures f = random_delay_kills(b.target, 1000, 99);
    report("theme file, kills after random delays", f);
    EXPECT_GT(f.kills, 0);
    EXPECT_EQ(f.states_lost, 0);
    EXPECT_EQ(f.leftovers, 0);
}

// The theme file there but unreadable: its open refused, or every read of
// it failing. The start reports it (theme 0 is then shown), and the save
// after SHIFT+turn leaves the file as it was: only a missing file may be
// replaced by one with just the theme line. An interrupted read is retried,
// so the save then keeps every line.
TEST(ThemeFaults, ReadErrorsKeepTheFile) {
    struct read_fault {
        const char* what;
        std::vector<std::string> env; // beside VXFAULT_DENY or VXFAULT_EIO naming the file
        const char* error;            // null: the save goes through
    };
    const read_fault faults[] = {
        {"open refused", {"VXFAULT_DENY"}, "Permission denied"},
        {"EIO", {"VXFAULT_EIO"}, "Input/output error"},
        {"EACCES", {"VXFAULT_EIO", "VXFAULT_READ_ERRNO=13"}, "Permission denied"},
        {"ENOSPC", {"VXFAULT_EIO", "VXFAULT_READ_ERRNO=28"}, "No space left on device"},
        {"EINTR", {"VXFAULT_EIO", "VXFAULT_READ_ERRNO=4"}, nullptr},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        theme_bed b;
        write_file(b.target.file, OLD);
        run_options o = b.target.options(0);
        add_fault_env(&o, b.target, 0, "none", "");
        o.env.push_back(fault.env[0] + "=" + b.target.file);
        o.env.insert(o.env.end(), fault.env.begin() + 1, fault.env.end());
        run_result r = run_program(b.target.program, o);
        EXPECT_EQ(r.status, INPUT_ENDED);
        if (!fault.error) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_file(b.target.file), expected_theme(OLD, 0));
            continue;
        }
        const std::string line = b.target.file + ": " + fault.error + "\n";
        EXPECT_EQ(r.err, line + line); // at the start, and for the save
        EXPECT_EQ(read_file(b.target.file), OLD);
        EXPECT_FALSE(std::filesystem::exists(b.target.file + ".tmp"));
        o.args[0] = "list";
        o.args.pop_back();
        r = run_program(b.target.program, o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, line);
        EXPECT_TRUE(r.out.ends_with("theme records\n")) << r.out;
    }
}

} // namespace
