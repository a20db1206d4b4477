// The card file tables again on the walk that stands in for openat2 on
// kernels before 5.6: their test programs run under the fault preload with
// VXFAULT_NO_OPENAT2, so that openat2 fails with ENOSYS in them and in the
// programs they start.
#include <gtest/gtest.h>
#include <string>

#include "run.hpp"

namespace {

struct table {
    const char* program;
    const char* filter;
};

TEST(CardFaults, TablesHoldWithoutOpenat2) {
    const table tables[] = {
        {CARD_FILES_TEST, "CardOpen.*:CardRead.*"},
        {RECORDS_CLI_TEST, "RecordsCard.*"},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.filter);
        run_result r = run_program(
            t.program, {.args = {std::string("--gtest_filter=") + t.filter},
                        .env = {"LD_PRELOAD=" VXFAULT_LIB, "VXFAULT_NO_OPENAT2=1",
                                "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
                        .timeout_ms = 300000});
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("[  PASSED  ] 0 tests"), std::string::npos) << r.out;
    }
}

} // namespace
