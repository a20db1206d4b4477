#include "fault_harness.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

#include "temp_dir.hpp"

namespace {

// A thousand runs each flush their file to storage: on a disk that takes
// milliseconds a run, in memory nothing. What is tested is the order of the
// calls, which is the same on either, so the test files go to tmpfs unless
// the caller chose a TMPDIR.
const bool memory_tmpdir = [] {
    if (!getenv("TMPDIR") && access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 0);
    return true;
}();

std::string tmp_of(const save_target& t) { return t.file + ".tmp"; }

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void reset(const save_target& t, const std::string& content) {
    write_file(t.file, content);
    unlink(tmp_of(t).c_str());
}

std::vector<std::string> modes_for(const std::string& call) {
    std::vector<std::string> m;
    if (call != "unlink") m.push_back("fail");
    if (call == "write") m.push_back("short");
    m.push_back("kill-before");
    m.push_back("kill-after");
    return m;
}

// Checks the file after a run that ended as r; old and next are the two
// contents the file may have. A save that failed only in flushing the file
// or its directory after the rename has the new content in place, though it
// reported the failure. Returns false when the state was lost.
bool check_after(const save_target& t, const run_result& r, const std::string& old,
                 const std::string& next, fault_figures* f, const std::string& what,
                 bool failed_after_rename = false) {
    SCOPED_TRACE(what);
    std::string now = read_file(t.file);
    bool kept = now == old || now == next;
    EXPECT_TRUE(kept) << "file holds \"" << now << "\"";
    if (!kept) ++f->states_lost;
    if (r.exited) {
        ++f->completed;
        // A run that had nothing to change writes nothing, so it does not
        // clear what an earlier killed run left either.
        bool wrote = next != old || !r.err.empty();
        if (wrote && exists(tmp_of(t))) {
            ++f->leftovers;
            ADD_FAILURE() << "temporary file left after a finished run";
        }
        if (r.err.empty()) {
            EXPECT_EQ(r.status, t.success_status);
            EXPECT_EQ(now, next);
        } else {
            EXPECT_EQ(r.status, failed_after_rename ? t.unflushed_status : t.failure_status)
                << r.err;
            EXPECT_EQ(now, failed_after_rename ? next : old)
                << "a failed save changed the file: " << r.err;
        }
    } else {
        EXPECT_EQ(r.signal, SIGKILL);
        ++f->kills;
    }
    return kept;
}

run_result run_with_fault(const save_target& t, int i, long at, const char* mode) {
    run_options o = t.options(i);
    add_fault_env(&o, t, at, mode, "");
    return run_program(t.program, o);
}

} // namespace

void add_fault_env(run_options* o, const save_target& t, long at, const char* mode,
                   const std::string& trace) {
    o->env.push_back("LD_PRELOAD=" VXFAULT_LIB);
    // The sanitizer build links its runtime into the program; the preload
    // library comes first in the list, which is harmless here.
    o->env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    o->env.push_back("VXFAULT_DIR=" + t.dir);
    o->env.push_back("VXFAULT_AT=" + std::to_string(at));
    o->env.push_back(std::string("VXFAULT_MODE=") + mode);
    if (!trace.empty()) o->env.push_back("VXFAULT_TRACE=" + trace);
}

std::vector<std::string> trace_steps(const save_target& t, int i) {
    temp_dir log_dir;
    std::string trace = log_dir / "trace";
    run_options o = t.options(i);
    add_fault_env(&o, t, 0, "none", trace);
    run_result r = run_program(t.program, o);
    EXPECT_TRUE(r.exited && r.status == t.success_status && r.err.empty()) << r.err;
    std::vector<std::string> calls;
    std::string text = read_file(trace);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = text.substr(at, end - at);
        calls.push_back(line.substr(line.find(' ') + 1));
        at = end + 1;
    }
    return calls;
}

fault_figures every_fault(const save_target& t, const std::string& old) {
    fault_figures f;
    reset(t, old);
    std::vector<std::string> calls = trace_steps(t, 0);
    f.steps = static_cast<int>(calls.size());
    std::string next = t.expected(old, 0);
    // The steps after the rename flush the new file and its directory.
    size_t renamed = std::find(calls.begin(), calls.end(), "rename") - calls.begin();
    for (size_t k = 0; k < calls.size(); ++k) {
        for (const std::string& mode : modes_for(calls[k])) {
            std::string what = "step " + std::to_string(k + 1) + " (" + calls[k] + "), " + mode;
            reset(t, old);
            run_result r = run_with_fault(t, 0, static_cast<long>(k + 1), mode.c_str());
            if (mode == "fail" || mode == "short") ++f.faults;
            check_after(t, r, old, next, &f, what, k > renamed);
            if (r.exited) continue;
            // After a kill the next save must work and clear any leftover.
            std::string now = read_file(t.file);
            run_result again = run_with_fault(t, 0, 0, "none");
            check_after(t, again, now, t.expected(now, 0), &f, what + ", then a save");
            EXPECT_TRUE(again.exited && again.err.empty()) << what << ": " << again.err;
        }
    }
    return f;
}

fault_figures random_step_kills(const save_target& t, int runs, unsigned seed) {
    fault_figures f;
    std::mt19937 rng(seed);
    f.steps = static_cast<int>(trace_steps(t, 0).size());
    std::uniform_int_distribution<int> pick(1, f.steps);
    for (int i = 0; i < runs; ++i) {
        std::string old = read_file(t.file);
        std::string next = t.expected(old, i);
        bool finish = rng() % 8 == 0;
        long at = finish ? 0 : pick(rng);
        const char* mode = rng() % 2 ? "kill-before" : "kill-after";
        run_result r = run_with_fault(t, i, at, mode);
        if (!check_after(t, r, old, next, &f, "run " + std::to_string(i))) break;
        // A run with nothing to change takes fewer steps than the one traced.
        if (!finish && next != old) {
            EXPECT_FALSE(r.exited) << "run " << i << " was not killed";
        }
    }
    return f;
}

fault_figures random_delay_kills(const save_target& t, int runs, unsigned seed) {
    fault_figures f;
    std::mt19937 rng(seed);
    // How long an undisturbed run takes from spawn to exit, in microseconds.
    auto start = std::chrono::steady_clock::now();
    const int probes = 10;
    for (int i = 0; i < probes; ++i) run_program(t.program, t.options(i));
    long span = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count() /
                probes;
    std::uniform_int_distribution<long> delay(0, span);
    for (int i = 0; i < runs; ++i) {
        std::string old = read_file(t.file);
        std::string next = t.expected(old, i);
        run_result r;
        {
            child c(t.program, t.options(i));
            std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
            c.signal(SIGKILL);
            r = c.wait();
        }
        if (!check_after(t, r, old, next, &f, "run " + std::to_string(i))) break;
    }
    return f;
}
