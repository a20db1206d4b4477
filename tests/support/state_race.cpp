/*
 * Runs rounds of concurrent child processes against one state file while a thread keeps reading
 * it, and adds up what happened. A round starts from a deleted file and fresh counters; the writer
 * threads launch the programs and record into shared atomics, while the reader compares each text
 * with the last good count. The writers are joined first, then the flag stops the reader, and the
 * totals are taken after both.
 */
#include "state_race.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

#include "run.hpp"
#include "temp_dir.hpp"

namespace {

// The crash count of a valid state text, 0 for no file, -1 for anything else.
int count_of(const std::string& text) {
    if (text == "<missing>") return 0;
    int n = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "last=sys\npending=sys\ncrashes=%d%c", &n, &tail) != 2 ||
        tail != '\n' || n < 1 || n > 99)
        return -1;
    // A newline in a scan format matches any run of white space and %d takes leading zeros, so
    // "crashes=03" scans as 3. Printing the number again and comparing the whole text turns such
    // near misses into -1.
    char again[64];
    std::snprintf(again, sizeof again, "last=sys\npending=sys\ncrashes=%d\n", n);
    return text == again ? n : -1;
}

struct round_counts {
    std::atomic<int> calls{0}, succeeded{0}, started{0};
    std::atomic<long> slowest_ms{0};
};

void run_call(const std::string& program, std::vector<std::string> args, round_counts* c,
              bool is_start) {
    auto begin = std::chrono::steady_clock::now();
    run_result r = run_program(program, {.args = std::move(args)});
    long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - begin)
                  .count();
    long seen = c->slowest_ms.load();
    // Raises the shared maximum without a lock: a failed exchange reloads seen, so the loop ends
    // once ms is stored or a value at least as large is there.
    while (ms > seen && !c->slowest_ms.compare_exchange_weak(seen, ms)) {
    }
    ++c->calls;
    if (r.exited && r.status == 0) {
        ++c->succeeded;
        if (is_start) ++c->started;
    }
}

} // namespace

race_figures state_race(const std::string& program, const std::string& state, int writers,
                        int starts_per_writer, int rounds) {
    race_figures f;
    for (int round = 0; round < rounds; ++round) {
        unlink(state.c_str());
        round_counts c;
        std::atomic<bool> done{false};
        long reads = 0, bad = 0;
        std::thread reader([&] {
            int last = 0;
            while (!done) {
                int n = count_of(read_file(state));
                ++reads;
                // A file that vanishes after a count was seen reads as 0 and is bad too. last
                // keeps its value then, so later reads are still held to the highest count.
                if (n < last) ++bad; // also every invalid text
                else last = n;
            }
        });
        std::vector<std::thread> procs;
        for (int w = 0; w < writers; ++w) {
            procs.emplace_back([&] {
                for (int i = 0; i < starts_per_writer; ++i) {
                    run_call(program, {"started", state, "sys"}, &c, true);
                    run_call(program, {"ok", state, "other"}, &c, false);
                }
            });
        }
        for (auto& p : procs) p.join();
        done = true;
        reader.join();
        ++f.rounds;
        f.calls += c.calls;
        f.succeeded += c.succeeded;
        f.reads += reads;
        f.bad_reads += bad;
        f.slowest_ms = std::max(f.slowest_ms, c.slowest_ms.load());
        if (count_of(read_file(state)) != c.started) ++f.lost;
    }
    return f;
}
