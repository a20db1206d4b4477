// Label files: read_lines and the label rule of a system directory.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "menu.hpp"
#include "menu_internal.hpp"
#include "temp_dir.hpp"

namespace {

// Expected result of one read_lines call: taken is the returned line count, and a line that was
// not taken is expected as an empty string.
struct lines_case {
    const char* what;
    std::string content;
    int taken;
    std::string first;
    std::string second;
};

TEST(ReadLines, Cases) {
    // Replacement works per byte, so a two-byte letter gives two question marks, and a byte order
    // mark is dropped only at the start of the file. The 600-byte line is split into 511 and 89
    // bytes; these are then cut to 39 and 31, the buffer sizes of 40 and 32 less the terminator.
    const lines_case cases[] = {
        {"two lines", "Label\nv1.0\nmore\n", 2, "Label", "v1.0"},
        {"CR LF and blanks", "  Label  \r\n v1 \r\n", 2, "Label", "v1"},
        {"byte order mark", "\xEF\xBB\xBFLabel\n\xEF\xBB\xBFv\n", 2, "Label", "???v"},
        {"tabs and UTF-8", "a\tb\n\xC3\xA9t\xC3\xA9\n", 2, "a?b", "??t??"},
        {"empty first line", "\nv2\n", 2, "", "v2"},
        {"one line without newline", "Only", 1, "Only", ""},
        {"empty file", "", 0, "", ""},
        {"CR ends the line", "one\rtwo\n", 1, "one", ""},
        {"blank line", "   \n", 1, "", ""},
        {"long line is split", std::string(600, 'x') + "\n", 2, std::string(39, 'x'),
         std::string(31, 'x')},
        {"split after 511 bytes", std::string(511, 'x') + "tail\n", 2, std::string(39, 'x'),
         "tail"},
    };
    temp_dir t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(t / "label.txt", c.content);
        // The old text shows that a buffer is emptied when its line is missing, as both are for
        // the empty file.
        char first[40] = "old", second[32] = "old";
        EXPECT_EQ(read_lines(t.path().c_str(), (t / "label.txt").c_str(), first, sizeof first,
                             second, sizeof second),
                  c.taken);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(ReadLines, FirstLineOnlyAndMissingFile) {
    temp_dir t;
    write_file(t / "label.txt", "one\ntwo\n");
    char first[40];
    // A null second buffer limits the call to one line, so the result is 1 although the file has
    // two.
    EXPECT_EQ(
        read_lines(t.path().c_str(), (t / "label.txt").c_str(), first, sizeof first, nullptr, 0),
        1);
    EXPECT_STREQ(first, "one");
    EXPECT_EQ(
        read_lines(t.path().c_str(), (t / "none.txt").c_str(), first, sizeof first, nullptr, 0), 0);
    // The buffer had no initial value here; a missing file must still leave it terminated.
    EXPECT_STREQ(first, "");
}

TEST(ReadLines, FifoDoesNotBlock) {
    temp_dir t;
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0644), 0);
    char first[40];
    // Nobody writes to this FIFO, so a plain blocking open would hang the test instead of failing
    // it.
    EXPECT_EQ(read_lines(t.path().c_str(), (t / "fifo").c_str(), first, sizeof first, nullptr, 0),
              0);
}

// source is the expected return value: 1 for the record, 2 for sampleboot.txt, 0 for the directory
// name. With 0 the label field is not compared.
struct label_case {
    const char* what;
    const char* record;     // rvn-record.txt, null when absent
    const char* sampleboot; // sampleboot.txt, null when absent
    int source;
    const char* label;
    const char* version;
};

TEST(LabelName, Cases) {
    const label_case cases[] = {
        {"record", "Rec\n1.2\n", "Sample\n", 1, "Rec", "1.2"},
        {"record without version", "Rec\n", nullptr, 1, "Rec", ""},
        {"record with empty first line", "\n1.2\n", "Sample\n", 2, "Sample", ""},
        {"sampleboot", nullptr, "Sample\nignored\n", 2, "Sample", ""},
        {"empty sampleboot", nullptr, "\n", 0, "sys-\xC3\xA9", ""},
        {"directory name", nullptr, nullptr, 0, "sys-\xC3\xA9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, because a file left by the previous one would change
        // which source is chosen.
        temp_dir t;
        if (c.record) write_file(t / "rvn-record.txt", c.record);
        if (c.sampleboot) write_file(t / "sampleboot.txt", c.sampleboot);
        char label[40], version[32] = "old";
        EXPECT_EQ(label_name(t.path().c_str(), t.path().c_str(), "sys-\xC3\xA9", label,
                             sizeof label, version, sizeof version),
                  c.source);
        // Non-ASCII bytes of a directory name never reach the label.
        EXPECT_STREQ(label, c.source == 0 ? "sys-??" : c.label);
        // The version comes from the record alone: the second line of sampleboot.txt is ignored,
        // and a record rejected for its empty first line must not leave its 1.2 behind.
        EXPECT_STREQ(version, c.version);
    }
}

TEST(LabelName, DirectoryNameCutAndNoVersionBuffer) {
    temp_dir t;
    char label[8];
    EXPECT_EQ(label_name(t.path().c_str(), t.path().c_str(), "a-very-long-name", label,
                         sizeof label, nullptr, 0),
              0);
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(label, "a-very-");
}

} // namespace
