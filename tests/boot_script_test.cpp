// examples/boot.sh as shipped, on the host: the real vxboot with its menu
// headless (VXBOOT_HEADLESS: the default entry is chosen at once), behind a
// stand-in that logs the splash instead of drawing it, and stand-in systems.
// It shows what a start script is given, that "ok" ends the crash count, and
// that two starts without "ok" make the third boot fall back to stock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run.hpp"
#include "temp_dir.hpp"

namespace {

class BootScript : public testing::Test {
protected:
    void SetUp() override {
        std::string emulator = VX_EMULATOR;
        for (char& c : emulator)
            if (c == ';') c = ' ';
        // vxboot for the script: the splash is logged, the rest is the real program.
        write_file(t / "sbin/vxboot", "#!/bin/sh\n"
                                      "if [ \"$1\" = splash ]; then echo \"splash title=$2 status=$3\" >> " +
                                          log() + "; exit 0; fi\n"
                                          "exec " + emulator + " " VXBOOT_PATH " \"$@\"\n");
        write_file(t / "stock", "#!/bin/sh\necho stock >> " + log() + "\n");
        std::filesystem::permissions(t / "sbin/vxboot", std::filesystem::perms(0755));
        std::filesystem::permissions(t / "stock", std::filesystem::perms(0755));
        write_file(t / "autorun/os/synth/os.json", R"({"name": "Synth", "start": "start.sh"})");
    }

    // The system's start script: logs what it was given, then runs body.
    void system_script(const std::string& body) {
        write_file(t / "autorun/os/synth/start.sh",
                   "echo \"synth id=$VXBOOT_ID state=$VXBOOT_STATE preload=$LD_PRELOAD "
                   "back=$VXMK_BACK\" >> " + log() + "\n"
                   // A sanitizer build's vxboot must not start with the shim loaded first.
                   "unset LD_PRELOAD\n" + body);
    }

    run_result boot() {
        return run_program("/bin/sh", {.args = {VX_SOURCE_DIR "/examples/boot.sh"},
                                       .env = {"VX_AUTORUN=" + t / "autorun", "VX_STATE=" + state(),
                                               "VX_SBIN=" + t / "sbin", "VX_MENUKEY=" VXMK_SHIM,
                                               "VX_RUN=" + t / "run", "VX_STOCK=" + t / "stock",
                                               "VXBOOT_HEADLESS=1"}});
    }

    std::string log() const { return t / "log"; }
    std::string state() const { return t / "state"; }
    std::string started_line() const {
        return "synth id=synth state=" + state() + " preload=" VXMK_SHIM " back=" + t / "run/back.sh" +
               "\n";
    }

    temp_dir t;
};

TEST_F(BootScript, SystemConfirmsItselfAndTheMenuComesBack) {
    // Up, confirmed, and on its way out hidden, so that the next menu offers
    // only stock.
    system_script("\"$VX_SBIN/vxboot\" ok \"$VXBOOT_STATE\" \"$VXBOOT_ID\"\n"
                  "touch \"$(dirname \"$0\")/vx-hidden\"\n");
    run_result r = boot();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log()), "splash title=boot menu status=Starting\n" + started_line() + "stock\n");
    EXPECT_EQ(read_file(state()), "last=stock\npending=\ncrashes=0\n");
    EXPECT_EQ(read_file(t / "run/back.sh"), "#!/bin/sh\nkill \"$1\"\n");
}

TEST_F(BootScript, TwoStartsWithoutOkFallBackToStock) {
    // The state that the stock stand-in cannot see any more is what the
    // third menu chose from: two starts pending, so stock.
    system_script("\"$VX_SBIN/vxboot\" list \"$VX_AUTORUN\" \"$VXBOOT_STATE\" | tail -n 1 >> " + log() +
                  "\n");
    run_result r = boot();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log()), "splash title=boot menu status=Starting\n" + started_line() +
                                    "  stock    Stock                         builtin \n" +
                                    started_line() +
                                    "fallback: synth crashed 2 times in a row\n"
                                    "stock\n");
}

} // namespace
