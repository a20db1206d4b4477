// The boot state file and the default-entry rule.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "menu.hpp"
#include "temp_dir.hpp"

namespace {

boot_state make_state(const char* last, const char* pending, int crashes) {
    boot_state st{};
    strcpy(st.last, last);
    strcpy(st.pending, pending);
    st.crashes = crashes;
    return st;
}

struct load_case {
    const char* what;
    std::string content;
    const char* last;
    const char* pending;
    int crashes;
};

TEST(StateLoad, Cases) {
    const load_case cases[] = {
        {"written form", "last=a\npending=b\ncrashes=2\n", "a", "b", 2},
        {"no final newline, CR LF", "last=a\r\npending=b\r\ncrashes=3", "a", "b", 3},
        {"later line wins", "last=a\nlast=b\n", "b", "", 0},
        {"count 150", "crashes=150\n", "", "", 99},
        {"count -5", "crashes=-5\n", "", "", 0},
        {"count without digits", "crashes=x7\n", "", "", 0},
        {"digits then letters", "crashes=  12abc\n", "", "", 12},
        {"huge count", "crashes=99999999999999999999999\n", "", "", 99},
        {"blank before =", "last =a\npending= b \n", "", " b ", 0},
        {"value keeps = and blanks", "last=a=b  \n", "a=b  ", "", 0},
        {"unknown keys and junk", "foo=bar\nnoequals\n\n=x\nLAST=y\n", "", "", 0},
        {"value cut to 63", "last=" + std::string(100, 'x') + "\n", nullptr, "", 0},
        {"long line split", std::string(127, 'y') + "last=tail\n", "tail", "", 0},
        {"binary garbage", std::string("\x00\xff\n", 3) + "pending=\x01\x02\n", "", "\x01\x02", 0},
        {"empty file", "", "", "", 0},
    };
    temp_dir t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(t / "state", c.content);
        boot_state st = make_state("old", "old", 7);
        state_load((t / "state").c_str(), &st);
        if (c.last) EXPECT_STREQ(st.last, c.last);
        else EXPECT_EQ(std::string(st.last), std::string(63, 'x'));
        EXPECT_STREQ(st.pending, c.pending);
        EXPECT_EQ(st.crashes, c.crashes);
    }
}

TEST(StateLoad, MissingFileIsEmpty) {
    temp_dir t;
    boot_state st = make_state("old", "old", 7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_load((t / "missing").c_str(), &st), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(st.last, "");
    EXPECT_STREQ(st.pending, "");
    EXPECT_EQ(st.crashes, 0);
}

TEST(StateLoad, FileThatCannotBeReadIsAnError) {
    // Not an absence: the caller must not take the empty state for the
    // file's content. Special files that never end are in vxboot_cli_test,
    // which can give up on a program that hangs.
    temp_dir t;
    std::filesystem::create_directory(t / "dir");
    std::filesystem::create_symlink("loop", t / "loop");
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0644), 0);
    const std::pair<std::string, const char*> cases[] = {
        {t / "dir", "Is a directory"},
        {t / "loop", "Too many levels of symbolic links"},
        {t / "fifo", "Invalid argument"},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        boot_state st = make_state("old", "old", 7);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_load(path.c_str(), &st), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ": " + error + "\n");
        EXPECT_STREQ(st.last, "");
        EXPECT_STREQ(st.pending, "");
        EXPECT_EQ(st.crashes, 0);
    }
}

TEST(StateLoad, OnlyTheFirst4KiBAreRead) {
    temp_dir t;
    std::string head = "last=a\npending=a\ncrashes=2\n";
    write_file(t / "state", head + std::string(4096 - head.size(), '\n') + "crashes=9\n");
    boot_state st;
    EXPECT_EQ(state_load((t / "state").c_str(), &st), 0);
    EXPECT_EQ(st.crashes, 2);
}

struct rule_case {
    const char* what;
    boot_state before;
    bool started; // false: ok
    const char* id;
    boot_state after;
    int result; // of started
};

TEST(StateRules, Cases) {
    const rule_case cases[] = {
        {"first start", make_state("", "", 0), true, "a", make_state("a", "a", 1), 1},
        {"second start", make_state("a", "a", 1), true, "a", make_state("a", "a", 2), 2},
        {"start at 99", make_state("x", "a", 99), true, "a", make_state("a", "a", 99), 99},
        {"another system", make_state("a", "a", 5), true, "b", make_state("b", "b", 1), 1},
        {"stock clears", make_state("a", "a", 3), true, "stock", make_state("stock", "", 0), 0},
        {"ok of pending", make_state("a", "a", 3), false, "a", make_state("a", "", 0), 0},
        {"ok of another", make_state("a", "a", 3), false, "b", make_state("a", "a", 3), 0},
        {"ok with nothing pending", make_state("a", "", 0), false, "a", make_state("a", "", 0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boot_state st = c.before;
        if (c.started) EXPECT_EQ(state_started(&st, c.id), c.result);
        else state_ok(&st, c.id);
        EXPECT_STREQ(st.last, c.after.last);
        EXPECT_STREQ(st.pending, c.after.pending);
        EXPECT_EQ(st.crashes, c.after.crashes);
    }
}

TEST(StateSave, WritesExactlyThreeLines) {
    temp_dir t;
    std::string path = t / "state";
    write_file(path, "old content that is longer than the new one\n");
    boot_state st = make_state("force", "force", 2);
    // With no creation mask the file shows the mode it was created with.
    mode_t mask = umask(0);
    EXPECT_EQ(state_save(path.c_str(), &st), 0);
    umask(mask);
    EXPECT_EQ(read_file(path), "last=force\npending=force\ncrashes=2\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));

    boot_state back;
    state_load(path.c_str(), &back);
    EXPECT_STREQ(back.last, "force");
    EXPECT_EQ(back.crashes, 2);
}

TEST(StateSave, FailuresLeaveTheOldFile) {
    temp_dir t;
    boot_state st = make_state("a", "a", 1);
    std::string missing = t / "nodir/state";
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_save(missing.c_str(), &st), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              missing + ".tmp: No such file or directory\n");

    // A path too long for any file name: the error still names the
    // temporary file.
    std::string huge(4100, 'h');
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_save(huge.c_str(), &st), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), huge + ".tmp: File name too long\n");

    // The rename fails when the state path is a directory: the directory
    // stays as it was and the temporary file is removed.
    std::string dir = t / "isdir";
    write_file(dir + "/keep", "keep");
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_save(dir.c_str(), &st), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), dir + ": Is a directory\n");
    EXPECT_EQ(read_file(dir + "/keep"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir + ".tmp"));
}

struct leftover_case {
    const char* what;
    void (*plant)(const std::string& tmp, const std::string& victim);
    const char* err; // "" when the save succeeds; else after "<tmp>: "
};

TEST(StateSave, LeftoverTemporaryFiles) {
    // Whatever is found under the temporary name is never written through:
    // a link there cannot make the save overwrite another file.
    const leftover_case cases[] = {
        {"interrupted save", [](const std::string& tmp, const std::string&) { write_file(tmp, "la"); },
         ""},
        {"link to another file",
         [](const std::string& tmp, const std::string& victim) {
             std::filesystem::create_symlink(victim, tmp);
         },
         ""},
        {"dangling link",
         [](const std::string& tmp, const std::string& victim) {
             std::filesystem::create_symlink(victim + ".new", tmp);
         },
         ""},
        {"link to /dev/full",
         [](const std::string& tmp, const std::string&) {
             std::filesystem::create_symlink("/dev/full", tmp);
         },
         ""},
        {"directory", [](const std::string& tmp, const std::string&) { write_file(tmp + "/x", ""); },
         "File exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir t;
        std::string path = t / "state", victim = t / "victim";
        write_file(path, "last=old\npending=\ncrashes=0\n");
        write_file(victim, "precious\n");
        c.plant(path + ".tmp", victim);
        boot_state st = make_state("a", "a", 1);
        testing::internal::CaptureStderr();
        int result = state_save(path.c_str(), &st);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_file(victim), "precious\n");
        EXPECT_FALSE(std::filesystem::exists(victim + ".new"));
        if (c.err[0]) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(err, path + ".tmp: " + c.err + "\n");
            EXPECT_EQ(read_file(path), "last=old\npending=\ncrashes=0\n");
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(err, "");
        EXPECT_EQ(read_file(path), "last=a\npending=a\ncrashes=1\n");
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
    }
}

TEST(StateLock, ExcludesAnotherHolderAndNamesTheTemporaryFile) {
    temp_dir t;
    std::string path = t / "state";
    int held = state_lock(path.c_str());
    ASSERT_GE(held, 0);
    // flock locks belong to the open file: a second open of the directory
    // is another holder, even in this process.
    int dir = open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    EXPECT_NE(flock(dir, LOCK_EX | LOCK_NB), 0);
    close(held);
    EXPECT_EQ(flock(dir, LOCK_EX | LOCK_NB), 0);
    close(dir);

    std::string missing = t / "nodir/state";
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_lock(missing.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              missing + ".tmp: No such file or directory\n");
}

std::vector<entry> catalogue(std::initializer_list<const char*> ids) {
    std::vector<entry> v(ids.size());
    size_t i = 0;
    for (const char* id : ids) strcpy(v[i++].id, id);
    return v;
}

struct default_case {
    const char* what;
    std::vector<entry> ent;
    boot_state st;
    int index;
    int fallback;
};

TEST(BootDefault, Cases) {
    auto usual = catalogue({"vx-akai", "sys", "other", "sd-access", "stock"});
    const default_case cases[] = {
        {"empty state", usual, make_state("", "", 0), 0, 0},
        {"last started", usual, make_state("other", "", 0), 2, 0},
        {"last gone", usual, make_state("gone", "", 0), 0, 0},
        {"last is sd-access", usual, make_state("sd-access", "", 0), 4, 0},
        {"one unconfirmed start", usual, make_state("sys", "sys", 1), 1, 0},
        {"two unconfirmed starts", usual, make_state("sys", "sys", 2), 4, 1},
        {"fallback whatever last says", usual, make_state("other", "sys", 5), 4, 1},
        {"count without pending", usual, make_state("sys", "", 5), 1, 0},
        {"stock not last", catalogue({"stock", "sys"}), make_state("sys", "x", 2), 0, 1},
        {"no stock at all", catalogue({"a", "b"}), make_state("", "x", 2), 1, 1},
        {"stock only", catalogue({"stock"}), make_state("", "", 0), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fallback = 7;
        EXPECT_EQ(boot_default(c.ent.data(), static_cast<int>(c.ent.size()), &c.st, &fallback),
                  c.index);
        EXPECT_EQ(fallback, c.fallback);
    }
}

} // namespace
