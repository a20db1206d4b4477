// examples/boot.sh as shipped, on the host: the real vxboot with its menu
// headless (VXBOOT_HEADLESS: the default entry is chosen at once), behind a
// stand-in that logs the splash instead of drawing it, and stand-in systems.
// It shows what a start script is given, that "ok" ends the crash count, and
// that two starts without "ok" make the third boot fall back to stock. A
// start that cannot be recorded starts stock instead. With a stand-in menu
// that answers from a list: power off, a missing stock system and the SD
// card's export through the script's own gadget, with mount and umount
// stand-ins (a busy card needs a real mount: the real-kernel stage has it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

void write_script(const std::string& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms(0755));
}

class BootScript : public testing::Test {
protected:
    void SetUp() override {
        std::string emulator = VX_EMULATOR;
        for (char& c : emulator)
            if (c == ';') c = ' ';
        // vxboot for the script: the splash and the SD card screens are
        // logged, a "started" can be made to end with the status in
        // started-exit after it wrote the state, the rest is the real
        // program. Without the caller's preload: a sanitizer build's vxboot
        // must have its runtime loaded first.
        write_script(t / "sbin/vxboot",
                     "log=" + log() + "\n"
                     "case $1 in\n"
                     "splash) echo \"splash title=$2 status=$3\" >> $log; exit 0 ;;\n"
                     "sd-access) echo \"sd-access $2 ${3:+$(cat $3) $4}\" >> $log\n"
                     "  [ \"$2\" = wait ] && : > \"$3\"; exit 0 ;;\n"
                     "esac\n"
                     "unset LD_PRELOAD\n" +
                         emulator + " " VXBOOT_PATH " \"$@\" || exit\n"
                         "[ \"$1\" = started ] && [ -e " + t / "started-exit" + " ] && exit $(cat " +
                         t / "started-exit" + ")\n"
                         "exit 0\n");
        write_script(t / "stock", "echo stock >> " + log() + "\n");
        write_script(t / "poweroff", "echo poweroff >> " + log() + "\n");
        for (const char* tool : {"mount", "umount"})
            write_script(t / "bin" + "/" + tool,
                         "echo \"" + std::string(tool) + " $*\" >> " + log() + "\n" +
                             "[ ! -e " + t / (std::string(tool) + "-fails") + " ]\n");
        write_file(t / "autorun/os/synth/os.json", R"({"name": "Synth", "start": "start.sh"})");
    }

    // The system's start script: logs what it was given, then runs body.
    void system_script(const std::string& body) {
        write_file(t / "autorun/os/synth/start.sh",
                   "echo \"synth id=$VXBOOT_ID state=$VXBOOT_STATE preload=$LD_PRELOAD "
                   "back=$VXMK_BACK vxboot=$(command -v vxboot)\" >> " + log() + "\n"
                   // A sanitizer build's vxboot must not start with the shim loaded first.
                   "unset LD_PRELOAD\n" + body);
    }

    // A menu in place of vxboot pick: answer number n of the list (an
    // identifier and a start script, or "exit N") on its nth call.
    void menu_answers(const std::vector<std::string>& answers) {
        std::string list;
        for (const std::string& a : answers)
            list += a + "\n";
        write_file(t / "answers", list);
        write_script(t / "sbin/menu", "n=$(($(cat " + t / "calls" + " 2>/dev/null) + 1))\n"
                                      "echo $n > " + t / "calls" + "\n"
                                      "set -- $(sed -n ${n}p " + t / "answers" + ")\n"
                                      "[ \"$1\" = exit ] && exit $2\n"
                                      "printf '%s\\n' \"$1\" \"${2:-}\" '' builtin\n");
        env.push_back("VX_MENU=menu");
    }

    run_result boot() {
        const char* path = std::getenv("PATH");
        std::vector<std::string> all = {"VX_AUTORUN=" + t / "autorun", "VX_STATE=" + state(),
                                        "VX_SBIN=" + t / "sbin", "VX_MENUKEY=" VXMK_SHIM,
                                        "VX_RUN=" + t / "run", "VX_STOCK=" + t / "stock",
                                        "VX_POWEROFF=" + t / "poweroff",
                                        "PATH=" + t / "bin" + ":" + (path ? path : "/usr/bin:/bin"),
                                        "VXBOOT_HEADLESS=1"};
        all.insert(all.end(), env.begin(), env.end());
        return run_program("/bin/sh", {.args = {VX_SOURCE_DIR "/examples/boot.sh"}, .env = all});
    }

    std::string log() const { return t / "log"; }
    std::string state() const { return t / "state"; }
    std::string started_line(const std::string& back) const {
        return "synth id=synth state=" + state() + " preload=" VXMK_SHIM " back=" + back +
               " vxboot=" + t / "sbin/vxboot\n";
    }
    std::string started_line() const { return started_line(t / "run/back.sh"); }

    temp_dir t;
    std::vector<std::string> env; // more for boot()
};

const std::string SPLASH = "splash title=boot menu status=Starting\n";

TEST_F(BootScript, SystemConfirmsItselfAndTheMenuComesBack) {
    // Up, confirmed, and on its way out hidden, so that the next menu offers
    // only stock.
    system_script("vxboot ok \"$VXBOOT_STATE\" \"$VXBOOT_ID\"\n"
                  "touch \"$(dirname \"$0\")/vx-hidden\"\n");
    run_result r = boot();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log()), SPLASH + started_line() + "stock\n");
    EXPECT_EQ(read_file(state()), "last=stock\npending=\ncrashes=0\n");
    EXPECT_EQ(read_file(t / "run/back.sh"), "#!/bin/sh\nkill \"$1\"\n");
}

TEST_F(BootScript, MenuKeyIsAddedToAPreloadAlreadyThere) {
    system_script("touch \"$(dirname \"$0\")/vx-hidden\"\n");
    env.push_back("LD_PRELOAD=libc.so.6");
    run_result r = boot();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(log()).find(" preload=libc.so.6:" VXMK_SHIM " "), std::string::npos)
        << read_file(log());
}

TEST_F(BootScript, TwoStartsWithoutOkFallBackToStock) {
    // The state that the stock stand-in cannot see any more is what the
    // third menu chose from: two starts pending, so stock.
    system_script("vxboot list \"$VX_AUTORUN\" \"$VXBOOT_STATE\" | tail -n 1 >> " + log() + "\n");
    run_result r = boot();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log()), SPLASH + started_line() +
                                    "  stock    Stock                         builtin \n" +
                                    started_line() +
                                    "fallback: synth crashed 2 times in a row\n"
                                    "stock\n");
}

TEST_F(BootScript, StartThatCannotBeRecordedStartsStock) {
    // A state file that cannot be written (here: its directory is missing)
    // would let a system that crashes at once restart for ever.
    system_script("echo unexpected >> " + log() + "\n");
    env.push_back("VX_STATE=" + t / "gone/state");
    run_result r = boot();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log()),
              SPLASH + "splash title= status=Boot state not saved: starting stock\nstock\n");
    EXPECT_NE(r.err.find("boot: Boot state not saved: starting stock\n"), std::string::npos) << r.err;
}

TEST_F(BootScript, StartedExit2CountsAsRecorded) {
    // 2: the new state is in place, only its flush failed. Also: without
    // /run the return script goes to a private directory of its own.
    system_script("touch \"$(dirname \"$0\")/vx-hidden\"\n");
    write_file(t / "started-exit", "2\n");
    fs::create_directory(t / "tmp");
    env.insert(env.end(), {"VX_RUN=" + t / "gone/run", "TMPDIR=" + t / "tmp"});
    run_result r = boot();
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(std::distance(fs::directory_iterator(t / "tmp"), fs::directory_iterator()), 1);
    fs::path run = fs::directory_iterator(t / "tmp")->path();
    EXPECT_EQ(fs::status(run).permissions(), fs::perms::owner_all);
    EXPECT_EQ(read_file(log()), SPLASH + started_line(run / "back.sh") + "stock\n");
}

TEST_F(BootScript, PowerOffFromTheRecordsMenuAndAMissingStockSystem) {
    // Stock chosen but not there: said, and the menu again, which then
    // answers "power off confirmed".
    menu_answers({"stock", "exit 3"});
    env.push_back("VX_STOCK=" + t / "missing");
    run_result r = boot();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log()), SPLASH + "splash title= status=Stock system missing\npoweroff\n");
    EXPECT_EQ(read_file(state()), "last=stock\npending=\ncrashes=0\n");
}

TEST_F(BootScript, SdCardIsExportedThroughTheScriptsOwnGadget) {
    // The gadget made in an empty configfs stand-in, the card exported,
    // ejected, taken back; its mount fails and that is said.
    std::string gadget = t / "config/usb_gadget/vx-sd";
    fs::create_directories(t / "config/usb_gadget");
    write_file(t / "mount-fails", "");
    menu_answers({"sd-access", "exit 3"});
    env.insert(env.end(), {"VX_GADGET=" + gadget, "VX_UDC=udc.7", "VX_SD_DEVICE=" + t / "card",
                           "VX_SD_MOUNT=" + t / "sd"});
    run_result r = boot();
    EXPECT_EQ(r.status, 0) << r.err;
    std::string function = gadget + "/functions/mass_storage.0";
    EXPECT_EQ(read_file(log()), SPLASH + "sd-access confirm \n"
                                         "umount " + t / "card" + "\n"
                                         "sd-access wait " + t / "card" + " /sys/class/udc/udc.7/state\n"
                                         "mount " + t / "card" + " " + t / "sd" + "\n"
                                         "splash title= status=SD card not mounted again\n"
                                         "poweroff\n");
    EXPECT_EQ(read_file(function + "/lun.0/file"), "\n");
    EXPECT_EQ(read_file(function + "/lun.0/removable"), "1\n");
    EXPECT_EQ(fs::read_symlink(gadget + "/configs/c.1/mass_storage.0"), function);
    EXPECT_EQ(read_file(gadget + "/UDC"), "udc.7\n");
}

} // namespace
