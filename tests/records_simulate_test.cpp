// vxrecords simulate: the scanner of the hex string, the exit codes, the
// chosen-entry block and the theme file rewritten by SHIFT+turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "autorun_tree.hpp"
#include "run.hpp"
#include "temp_dir.hpp"

namespace {

// looper (the default), synth, stock.
class Simulate : public testing::Test {
protected:
    void SetUp() override {
        add_autorun(a, "looper");
        add_native_named(a, "synth", "Synth OS", "2.1");
    }
    run_result simulate(const std::string& input, std::vector<std::string> env = {}) {
        return run_program(VXRECORDS_PATH,
                           {.args = {"simulate", a, dir / "state", input}, .env = std::move(env)});
    }
    std::string block(const std::string& id) const {
        if (id == "stock")
            return "stock\n\n\nbuiltin\n";
        if (id == "looper")
            return "looper\n" + a + "/os/looper/autorun.sh\n" + a + "/os/looper\nautorun\n";
        return id + "\n" + a + "/os/" + id + "/run.sh\n" + a + "/os/" + id + "\nnative\n";
    }
    temp_dir dir;
    std::string a = dir / "autorun";
};

TEST_F(Simulate, ScansTokensIntoOutcomes) {
    struct {
        const char* input;
        int status;
        std::string out; // an entry id, "poweroff", or "" for nothing
    } cases[] = {
        {"b0,64,01", 3, ""},
        {"", 3, ""},
        {" ,, \t", 3, ""},
        {"90 6f 7f", 0, "looper"},
        {"90,6F,7F", 0, "looper"},
        {"0x90 0x6f 0x7f", 0, "looper"},
        {"+90 6f 7f", 0, "looper"},
        {"b0 64 01 90 6f 7f", 0, "synth"},
        {"b0 64 7f 90 6f 7f", 0, "stock"},
        {"99 24 0c 90 6f 7f", 0, "synth"},
        {"f8 f9 fa fb fc fd fe ff 90 f8 6f fe 7f", 0, "looper"},
        {"f0 47 7f 5c 6f 7f f7 90 6f 7f", 0, "looper"},
        {"90 6f 7f zz", 0, "looper"}, // the choice comes before the bad token
        {"pw 90 0e 7f", 0, "poweroff"},
        {"pw90 0e 7f", 0, "poweroff"},
        {"pw b0 64 01 90 6f 7f", 3, ""},
        {"pw 90 0c 7f 90 6f 7f", 0, "looper"},
        {"pw 90 0c 7f b0 64 01 90 6f 7f", 0, "synth"},
        {"pw 90 0c 7f 90 0e 7f", 3, ""},
        {"zz", 2, ""},
        {"90 6f xyz", 2, ""},
        {"100", 2, ""},
        {"-1", 2, ""},
        {"90 6f7f", 2, ""}, // 0x6f7f is not a byte
        {"p 90", 2, ""},
        {"PW 90 0e 7f", 2, ""},
    };
    for (const auto& c : cases) {
        run_result r = simulate(c.input);
        EXPECT_EQ(r.status, c.status) << '"' << c.input << '"';
        std::string out = c.out.empty() ? "" : c.out == "poweroff" ? "poweroff\n" : block(c.out);
        EXPECT_EQ(r.out, out) << '"' << c.input << '"';
    }
}

TEST_F(Simulate, ShiftTurnRewritesTheThemeFile) {
    std::string conf = a + "/rvn-boot.conf";
    write_file(conf, "# mine\nTHEME=records\n");
    EXPECT_EQ(simulate("90 31 7f b0 64 01").status, 3);
    EXPECT_EQ(read_file(conf), "# mine\nTHEME=sdcard\n");
    // A second turn with SHIFT held switches back; the selection stays.
    run_result r = simulate("90 31 7f b0 64 01 b0 64 7f 90 31 00 90 6f 7f");
    EXPECT_EQ(r.out, block("looper"));
    EXPECT_EQ(read_file(conf), "# mine\nTHEME=sdcard\n");
    EXPECT_EQ(simulate("90 31 7f b0 64 01").status, 3);
    EXPECT_EQ(read_file(conf), "# mine\nTHEME=records\n");
}

// SHIFT and a push pin or unpin the selection and start nothing; the
// information entry and SD card access cannot be pinned.
TEST_F(Simulate, ShiftPushPins) {
    const std::string three = "last=\npending=\ncrashes=0\n";
    struct {
        const char* input;
        std::vector<std::string> env;
        std::string state; // afterwards
    } cases[] = {
        {"90 31 7f 90 6f 7f", {}, three + "pin=looper\n"},
        {"90 31 7f 90 6f 7f 90 6f 7f", {}, three},
        {"b0 64 01 90 31 7f 90 6f 7f 80 31 00 b0 64 01", {}, three + "pin=synth\n"},
        {"b0 64 7f b0 64 7f 90 31 7f 90 6f 7f", {"VXBOOT_MRV_INFO=1"}, "<missing>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::filesystem::remove(dir / "state");
        run_result r = simulate(c.input, c.env);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(dir / "state"), c.state);
    }
}

TEST_F(Simulate, PushOnTheInformationEntryDoesNotBoot) {
    // looper, synth, mrv-info, stock: back twice from looper reaches it.
    EXPECT_EQ(simulate("b0 64 7f b0 64 7f 90 6f 7f", {"VXBOOT_MRV_INFO="}).status, 3);
    run_result r = simulate("b0 64 7f b0 64 7f 90 6f 7f b0 64 01 90 6f 7f", {"VXBOOT_MRV_INFO="});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block("stock"));
}

} // namespace
