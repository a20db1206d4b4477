// The boot state file and the default-entry rule.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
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

// Checks the state file's reader and writer, the rules that change a state, and the choice of the
// default entry from it. make_state and with_choices build states field by field, tables pair an
// input with the state, text or index wanted, and the file tests run on real files in a temporary
// directory. A save is expected to go through a file named with .tmp that is renamed into place,
// so several tests plant or look for that name. The last test drives the rules and a second,
// independent statement of them through the same random events and stops where the two disagree.
boot_state make_state(const char* last, const char* pending, int crashes) {
    boot_state st{};
    strcpy(st.last, last);
    strcpy(st.pending, pending);
    st.crashes = crashes;
    return st;
}

struct load_case {
    const char* what;
    // A std::string rather than a C string, so that the content can hold a NUL byte: the garbage
    // case starts with one and gives its length, 3.
    std::string content;
    // Null means 63 times x, the start of the 100 written; the check in the loop builds that text
    // itself.
    const char* last;
    const char* pending;
    int crashes;
};

TEST(StateLoad, Cases) {
    // Counts are clamped to 0 to 99, so 150 gives 99 and -5 gives 0, and a number ends at the
    // first non-digit, so 12abc gives 12. A key must touch its = sign, while blanks after the sign
    // belong to the value. In the split case the first 127 characters are taken as a line, so
    // last=tail after them counts as a line of its own.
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
        // Starting from old, old and 7 shows that loading resets what the file does not mention:
        // the -5 case wants an empty last, not old.
        boot_state st = make_state("old", "old", 7);
        state_load((t / "state").c_str(), &st);
        if (c.last) EXPECT_STREQ(st.last, c.last);
        else EXPECT_EQ(std::string(st.last), std::string(63, 'x'));
        EXPECT_STREQ(st.pending, c.pending);
        EXPECT_EQ(st.crashes, c.crashes);
    }
}

TEST(StateLoad, ChoicesAfterTheThreeLines) {
    temp_dir t;
    write_file(t / "state", "last=a\npending=\ncrashes=0\npin=p q\nnext=n\npin-paused=1\n");
    boot_state st;
    state_load((t / "state").c_str(), &st);
    EXPECT_STREQ(st.pin, "p q");
    EXPECT_STREQ(st.next, "n");
    EXPECT_EQ(st.pin_paused, 1);
    // The second file sets the pause before the pin, the reverse of the order a save writes, and
    // st is reused, so the 1 from the first load has to give way to 0. The 80 letters are cut to
    // 63.
    write_file(t / "state", "pin-paused=0\npin=" + std::string(80, 'p') + "\n");
    state_load((t / "state").c_str(), &st);
    EXPECT_EQ(std::string(st.pin), std::string(63, 'p'));
    EXPECT_EQ(st.pin_paused, 0);
}

// Absence counts as success: the result is 0, nothing is printed and the old fields are emptied.
// The next test holds the other half of the rule, where a path that exists but cannot be read
// gives -1.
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
    // No writer opens this FIFO, so a plain blocking open for reading would hang the test; an
    // error is wanted instead. ASSERT, because without the FIFO the case would see a missing file
    // and a result of 0.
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
    // head is 27 bytes, so 4069 newlines fill the first 4096 and crashes=9 starts right after
    // them. As a later line wins, reading that one line more would turn the 2 into 9.
    write_file(t / "state", head + std::string(4096 - head.size(), '\n') + "crashes=9\n");
    boot_state st;
    EXPECT_EQ(state_load((t / "state").c_str(), &st), 0);
    EXPECT_EQ(st.crashes, 2);
}

// One table serves both rules: started chooses between state_started and state_ok, and before and
// after are the state on either side of the call.
struct rule_case {
    const char* what;
    boot_state before;
    bool started; // false: ok
    const char* id;
    boot_state after;
    int result; // of started
};

TEST(StateRules, Cases) {
    // The count goes by pending, not by last: in the case at 99 last is x, yet a start of a still
    // counts as a repeat and stays at the ceiling. A different id begins again at 1, stock clears
    // pending and the count, and ok has an effect where its id is the pending one.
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
    // 44 bytes against the 35 of the new text: writing over the start of the old file without
    // cutting it would leave a tail that the comparison below shows.
    write_file(path, "old content that is longer than the new one\n");
    boot_state st = make_state("force", "force", 2);
    // With no creation mask the file shows the mode it was created with.
    mode_t mask = umask(0);
    EXPECT_EQ(state_save(path.c_str(), &st), 0);
    // The mask belongs to the whole process, so it is put back before other files are made. Under
    // a usual mask of 022 a file created with 0666 would show 0644 as well, and the mode check
    // would prove nothing.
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
             // Opening the temporary name for writing with truncation would follow this link and
             // empty the victim.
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
             // /dev/full refuses writes with ENOSPC, so the save can succeed here just by
             // replacing the link instead of writing through it.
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
        // The directory case: it holds a file x, so it cannot be unlinked out of the way and the
        // save gives up, leaving the old state as it was.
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
        // symlink_status looks at the name itself: plain exists follows links and would call a
        // dangling one absent.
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
    // LOCK_NB makes the attempt fail at once; without it this would wait for a lock that this same
    // thread holds, and hang.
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

// Fills in the ids alone; the vector zeroes the other fields. The argument order gives the
// indexes.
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

boot_state with_choices(boot_state st, const char* pin, const char* next, int paused = 0) {
    strcpy(st.pin, pin);
    strcpy(st.next, next);
    st.pin_paused = paused;
    return st;
}

TEST(StateRules, ChoicesAndThePausedPin) {
    struct step {
        const char* what;
        void (*rule)(boot_state*, const char*);
        const char* id;
        boot_state after;
    };
    auto started = [](boot_state* st, const char* id) { state_started(st, id); };
    // One run through the life of a pin, each step on the state the last left.
    const step steps[] = {
        {"pin", state_pin, "p", with_choices(make_state("", "", 0), "p", "")},
        {"next", state_next, "n", with_choices(make_state("", "", 0), "p", "n")},
        {"a start uses up next", started, "n", with_choices(make_state("n", "n", 1), "p", "")},
        {"pinned entry fails once", started, "p", with_choices(make_state("p", "p", 1), "p", "")},
        {"and twice: paused", started, "p", with_choices(make_state("p", "p", 2), "p", "", 1)},
        {"fallback starts stock", started, "stock",
         with_choices(make_state("stock", "", 0), "p", "", 1)},
        {"ok of another keeps it", state_ok, "p", with_choices(make_state("stock", "", 0), "p", "", 1)},
        {"started by hand", started, "p", with_choices(make_state("p", "p", 1), "p", "", 1)},
        {"and confirmed: in effect", state_ok, "p", with_choices(make_state("p", "", 0), "p", "")},
        {"toggle of the pin unpins", state_toggle_pin, "p", with_choices(make_state("p", "", 0), "", "")},
        {"toggle pins", state_toggle_pin, "q", with_choices(make_state("p", "", 0), "q", "")},
        {"q fails twice", started, "q", with_choices(make_state("q", "q", 1), "q", "")},
        {"", started, "q", with_choices(make_state("q", "q", 2), "q", "", 1)},
        {"toggle of a paused pin pins again", state_toggle_pin, "q",
         with_choices(make_state("q", "q", 2), "q", "")},
        {"unpin, cancel", state_pin, "", with_choices(make_state("q", "q", 2), "", "")},
    };
    // One state for the whole table, so the order of the steps matters. The second failure of p
    // pauses its pin, a start of stock clears the count to 0 but keeps the pause, and starting p
    // by hand keeps it until the ok of p lifts it. Toggling a pin in effect removes it; toggling
    // the paused q pins it again and leaves its count at 2.
    boot_state st{};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.rule(&st, s.id);
        EXPECT_STREQ(st.last, s.after.last);
        EXPECT_STREQ(st.pending, s.after.pending);
        EXPECT_EQ(st.crashes, s.after.crashes);
        EXPECT_STREQ(st.pin, s.after.pin);
        EXPECT_STREQ(st.next, s.after.next);
        EXPECT_EQ(st.pin_paused, s.after.pin_paused);
    }
}

TEST(StateSave, ChoicesFollowOnlyWhenSet) {
    temp_dir t;
    std::string path = t / "state";
    // The same path is written three times. The pause is a property of the pin: in the last case
    // it is 1 with no pin, and no pin-paused line comes out. That text is also shorter than the
    // one before it, so leftovers would show.
    const std::pair<boot_state, const char*> cases[] = {
        {with_choices(make_state("a", "", 0), "", ""), "last=a\npending=\ncrashes=0\n"},
        {with_choices(make_state("a", "a", 1), "p", "n", 1),
         "last=a\npending=a\ncrashes=1\npin=p\nnext=n\npin-paused=1\n"},
        {with_choices(make_state("a", "", 0), "", "n", 1), "last=a\npending=\ncrashes=0\nnext=n\n"},
    };
    for (const auto& [st, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(state_save(path.c_str(), &st), 0);
        EXPECT_EQ(read_file(path), text);
    }
    // The longest values fit.
    std::string id(63, 'x');
    // The file has 302 bytes with these values: 69 for last, 72 for pending, 11 for the count, 68
    // for pin, 69 for next and 13 for the pause, newlines included.
    boot_state big = with_choices(make_state(id.c_str(), id.c_str(), 99), id.c_str(), id.c_str(), 1);
    EXPECT_EQ(state_save(path.c_str(), &big), 0);
    boot_state back;
    state_load(path.c_str(), &back);
    EXPECT_STREQ(back.next, id.c_str());
    EXPECT_EQ(back.pin_paused, 1);
}

TEST(StateChange, LockedRuleAndSave) {
    temp_dir t;
    std::string path = t / "state";
    boot_state after{};
    EXPECT_EQ(state_change(path.c_str(), state_pin, "p", &after), 0);
    EXPECT_STREQ(after.pin, "p");
    EXPECT_EQ(read_file(path), "last=\npending=\ncrashes=0\npin=p\n");
    // Unchanged: not written again.
    std::filesystem::remove(path);
    // This file lacks the three lines a save writes, so a rewrite with the same values would still
    // change its bytes and be noticed.
    write_file(path, "pin=p\n");
    EXPECT_EQ(state_change(path.c_str(), state_pin, "p", nullptr), 0);
    EXPECT_EQ(read_file(path), "pin=p\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_change((t / "nodir/state").c_str(), state_pin, "p", &after), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST(MenuTogglePin, SavedNotSavedAndRefused) {
    temp_dir t;
    std::string path = t / "state";
    boot_state st{};
    // Saved: the menu's state follows the file, which another writer changed.
    write_file(path, "last=x\npending=\ncrashes=0\n");
    // st is empty while the file has last=x. That x turns up in st afterwards, so the toggle works
    // on the file's state and copies the result back rather than changing st alone.
    EXPECT_EQ(menu_toggle_pin(path.c_str(), &st, "a"), PIN_SET);
    EXPECT_STREQ(st.pin, "a");
    EXPECT_STREQ(st.last, "x");
    EXPECT_EQ(pin_mark(&st, "a"), PIN_SET);
    EXPECT_EQ(pin_mark(&st, "b"), 0);
    EXPECT_EQ(menu_toggle_pin(path.c_str(), &st, "a"), PIN_CLEARED);
    EXPECT_EQ(read_file(path), "last=x\npending=\ncrashes=0\n");
    // SD card access is never the default; nothing is written.
    EXPECT_EQ(menu_toggle_pin(path.c_str(), &st, "sd-access"), -1);
    EXPECT_STREQ(st.pin, "");
    // Not saved: the change lasts in the menu's state only.
    std::string missing = t / "nodir/state";
    testing::internal::CaptureStderr();
    EXPECT_EQ(menu_toggle_pin(missing.c_str(), &st, "b"), PIN_SET | PIN_NOT_SAVED);
    EXPECT_EQ(menu_toggle_pin(missing.c_str(), &st, "c"), PIN_SET | PIN_NOT_SAVED);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(st.pin, "c");
    st.pin_paused = 1;
    EXPECT_EQ(pin_mark(&st, "c"), PIN_MARK_PAUSED);
}

TEST(BootDefault, Cases) {
    // Indexes: vx-akai 0, sys 1, other 2, sd-access 3, stock 4. A count of 2 or more with a
    // pending id gives stock first of all; then come next, a pin that is not paused, last, and the
    // first entry, skipping ids the catalogue lacks. A choice that lands on sd-access becomes
    // stock, 4 instead of 3. When a fallback finds no stock it takes the last entry, index 1 of a
    // and b.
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
        {"next before pin before last", usual, with_choices(make_state("vx-akai", "", 0), "sys", "other"), 2, 0},
        {"pin before last", usual, with_choices(make_state("vx-akai", "", 0), "sys", ""), 1, 0},
        {"paused pin passed over", usual, with_choices(make_state("other", "", 0), "sys", "", 1), 2, 0},
        {"fallback before next", usual, with_choices(make_state("sys", "sys", 2), "other", "other"), 4, 1},
        {"next gone", usual, with_choices(make_state("other", "", 0), "", "gone"), 2, 0},
        {"pin gone, nothing started", usual, with_choices(make_state("", "", 0), "gone", ""), 0, 0},
        {"next is sd-access", usual, with_choices(make_state("sys", "", 0), "", "sd-access"), 4, 0},
        {"pin is sd-access", usual, with_choices(make_state("sys", "", 0), "sd-access", ""), 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither 0 nor 1, so boot_default has to write the flag in both outcomes.
        int fallback = 7;
        EXPECT_EQ(boot_default(c.ent.data(), static_cast<int>(c.ent.size()), &c.st, &fallback),
                  c.index);
        EXPECT_EQ(fallback, c.fallback);
    }
}

// The rules of the default in their own words, kept apart from the code:
// what each event does to a device's history, and the default that follows.
// bad holds the entries that failed to come up twice and have not been
// confirmed, nor chosen again by name (started by hand, pinned, made the
// next entry), since; a start of one of them by the countdown is the boot
// loop that must never happen.
struct pin_model {
    std::string last, pending, pin, next;
    int streak = 0;
    bool pin_paused = false;
    std::map<std::string, bool> bad;
    std::string running; // the system up now; empty when none

    void started(const std::string& id) {
        last = id;
        next.clear();
        if (id == "stock") {
            pending.clear();
            streak = 0;
        } else {
            // The same id as pending adds one, up to 99, and another id begins at 1; this has to
            // be worked out before pending is overwritten below.
            streak = pending == id ? std::min(streak + 1, 99) : 1;
            pending = id;
            if (streak >= 2) bad[id] = true;
            if (streak >= 2 && id == pin) pin_paused = true;
        }
        running = id;
    }
    void ok() {
        // Covers stock as well: its start empties pending, so running and pending differ and its
        // ok changes nothing.
        if (running.empty() || running != pending) return;
        bad[running] = false;
        if (running == pin) pin_paused = false;
        pending.clear();
        streak = 0;
    }
    void chosen_by_name(const std::string& id) { bad[id] = false; }
    void pin_to(const std::string& id) {
        pin = id;
        pin_paused = false;
        if (!id.empty()) bad[id] = false;
    }
    // The id of the default in a catalogue of ids.
    std::string default_of(const std::vector<std::string>& ids) const {
        auto in = [&](const std::string& id) {
            return !id.empty() && std::find(ids.begin(), ids.end(), id) != ids.end();
        };
        std::string d = ids.front();
        // Comes before next and pin: after two unconfirmed starts neither choice may lead back
        // into the loop.
        if (!pending.empty() && streak >= 2) return "stock";
        if (in(next)) {
            d = next;
        } else if (in(pin) && !pin_paused) {
            d = pin;
        } else if (in(last)) {
            d = last;
        }
        return d == "sd-access" ? "stock" : d;
    }
};

TEST(PinModel, RandomSequencesNeverStartATwiceCrashedEntryUnattended) {
    const std::vector<std::string> ids = {"a", "b", "sd-access", "stock"};
    auto cat = catalogue({"a", "b", "sd-access", "stock"});
    const std::vector<std::string> named = {"a", "b", "stock", "sd-access", "gone", ""};
    temp_dir t;
    std::string path = t / "state";
    std::mt19937 rng(20261230);
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
    };
    auto started = [](boot_state* st, const char* id) { state_started(st, id); };
    // Counted to prove that the run is not idle: with three in ten of 10000 events, about 3000
    // unattended starts are to be expected, and the floor of 2000 leaves room for chance.
    int unattended = 0, paused_seen = 0;
    for (int run = 0; run < 100; ++run) {
        pin_model m;
        boot_state st{};
        for (int step = 0; step < 100; ++step) {
            int event = std::uniform_int_distribution<int>(0, 9)(rng);
            std::string id;
            SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step) +
                         " event " + std::to_string(event));
            switch (event) {
            case 0: case 1: case 2: { // the menu's countdown starts the default
                int fallback;
                std::string d = cat[boot_default(cat.data(), 4, &st, &fallback)].id;
                ASSERT_EQ(d, m.default_of(ids));
                ASSERT_FALSE(m.bad[d]) << d << " started unattended after two crashes";
                ++unattended;
                if (d == "sd-access") break; // the scripts start nothing for it
                started(&st, d.c_str());
                m.started(d);
                break;
            }
            case 3: // the user starts an entry by hand
                id = pick({"a", "b", "stock"});
                started(&st, id.c_str());
                // The order counts: choosing by name clears the mark and the start may set it
                // again. With a streak of 1 for a, starting a by hand makes it 2 and must leave a
                // marked bad.
                m.chosen_by_name(id);
                m.started(id);
                break;
            case 4: case 5: // the running system comes up
                if (m.running.empty()) break;
                state_ok(&st, m.running.c_str());
                m.ok();
                break;
            case 6: // power cut, hang or crash: the system ends without its ok
                // st stays untouched, as a crash writes nothing; the missing ok shows up as a
                // higher count when the same id starts again.
                m.running.clear();
                break;
            case 7: // vxboot pin
                id = pick(named);
                state_pin(&st, id.c_str());
                m.pin_to(id);
                break;
            case 8: { // SHIFT+push in a menu
                id = pick({"a", "b", "stock"});
                state_toggle_pin(&st, id.c_str());
                // A pin in effect is removed, while a paused one is pinned again, as in the toggle
                // steps of the choices test.
                m.pin_to(m.pin == id && !m.pin_paused ? "" : id);
                break;
            }
            default: // vxboot next
                id = pick(named);
                state_next(&st, id.c_str());
                m.chosen_by_name(id);
                m.next = id;
                break;
            }
            paused_seen += m.pin_paused;
            // Now and then through the file (each save is flushed, which takes
            // its time). What an older vxboot reads: the three lines it writes
            // itself, first, and after them only the keys it ignores.
            if (step % 16 != 15) continue;
            ASSERT_EQ(state_save(path.c_str(), &st), 0);
            // Loading into the same st makes the rest of the run continue from what the file kept,
            // so a lost field shows up in later defaults too.
            ASSERT_EQ(state_load(path.c_str(), &st), 0);
            std::string expect = "last=" + m.last + "\npending=" + m.pending +
                                 "\ncrashes=" + std::to_string(m.streak) + "\n";
            if (!m.pin.empty()) expect += "pin=" + m.pin + "\n";
            if (!m.next.empty()) expect += "next=" + m.next + "\n";
            if (!m.pin.empty() && m.pin_paused) expect += "pin-paused=1\n";
            ASSERT_EQ(read_file(path), expect);
        }
    }
    // The sequences reach the cases that matter.
    EXPECT_GT(unattended, 2000);
    EXPECT_GT(paused_seen, 300);
}

} // namespace
