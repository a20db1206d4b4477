// The boot state file and the default-entry rule.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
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

TEST(StateLoad, MissingOrUnusableFileIsEmpty) {
    temp_dir t;
    std::filesystem::create_directory(t / "dir");
    for (const std::string& path : {t / "missing", t / "dir"}) {
        boot_state st = make_state("old", "old", 7);
        state_load(path.c_str(), &st);
        EXPECT_STREQ(st.last, "");
        EXPECT_STREQ(st.pending, "");
        EXPECT_EQ(st.crashes, 0);
    }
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

TEST(StateSave, FullDevice) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    temp_dir t;
    std::string path = t / "state";
    write_file(path, "last=old\npending=\ncrashes=0\n");
    std::filesystem::create_symlink("/dev/full", path + ".tmp");
    boot_state st = make_state("a", "a", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_save(path.c_str(), &st), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ": No space left on device\n");
    EXPECT_EQ(read_file(path), "last=old\npending=\ncrashes=0\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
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
