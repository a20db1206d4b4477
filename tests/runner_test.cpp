// The test runner itself: exit statuses, output capture, signals, deadlines.
#include <csignal>
#include <gtest/gtest.h>

#include "run.hpp"

TEST(Runner, CapturesOutputAndStatus) {
    auto r = run_program("/bin/sh", {.args = {"-c", "echo out; echo err >&2; exit 3"}});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(Runner, PassesEnvironmentAndInput) {
    // printf writes the variable without a newline and cat then copies standard input, so 1abc
    // proves both arrived, in that order.
    auto r = run_program("/bin/sh", {.args = {"-c", "printf %s \"$VXBOOT_X\"; cat"},
                                     .env = {"VXBOOT_X=1"},
                                     .input = "abc"});
    EXPECT_EQ(r.out, "1abc");
}

TEST(Runner, KillsAtDeadline) {
    auto r = run_program("/bin/sh", {.args = {"-c", "sleep 5"}, .timeout_ms = 200});
    EXPECT_TRUE(r.timed_out);
    // A killed program has no exit status, so exited stays false.
    EXPECT_FALSE(r.exited);
}

TEST(Runner, DeliversSignals) {
    child c("/bin/sh", {.args = {"-c", "sleep 5"}});
    // The shell sets no trap, so SIGTERM ends it and wait reports the signal's number.
    c.signal(SIGTERM);
    auto r = c.wait();
    EXPECT_EQ(r.signal, SIGTERM);
}
