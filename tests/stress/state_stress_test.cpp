// vxboot started and ok from six processes at once on one state file, with
// a reader looking at the file all the while, round after round. Each round
// is 6 x 16 starts, each followed by an ok that finds nothing to confirm.
// VXSTRESS_STATE_ROUNDS sets the number of rounds (3 by default; the stress
// run of tools/ci.d/stress.sh takes 10, on disk and in memory).
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "state_race.hpp"
#include "temp_dir.hpp"

namespace {

int rounds() {
    const char* v = std::getenv("VXSTRESS_STATE_ROUNDS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 3;
}

TEST(StateStress, SixWritersAndAReader) {
    temp_dir t;
    race_figures f = state_race(VXBOOT_PATH, t / "state", 6, 16, rounds());
    std::printf("state race in %s: %d rounds, %d calls, %d exited 0, %ld reads, %ld bad reads, "
                "%d rounds with a lost start, slowest call %ld ms\n",
                t.path().parent_path().c_str(), f.rounds, f.calls, f.succeeded, f.reads,
                f.bad_reads, f.lost, f.slowest_ms);
    EXPECT_EQ(f.succeeded, f.calls);
    EXPECT_EQ(f.bad_reads, 0);
    EXPECT_EQ(f.lost, 0);
}

} // namespace
