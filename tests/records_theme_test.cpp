// The theme file: start-up reading and the atomic rewrite that keeps every
// line it does not own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "records.hpp"
#include "temp_dir.hpp"
#include "theme_file.hpp"

namespace {

using namespace std::string_literals;

struct read_case {
    const char* name;
    std::string content; // "<missing>": no file
    int theme;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure instead of the bytes of the struct.
void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }

class ThemeRead : public testing::TestWithParam<read_case> {};

TEST_P(ThemeRead, SelectsTheLastExactThemeLine) {
    temp_dir dir;
    std::string path = dir / "rvn-boot.conf";
    // Skipping the write leaves the path absent, which is a different case from an empty file,
    // although both must give theme 0.
    if (GetParam().content != "<missing>")
        write_file(path, GetParam().content);
    EXPECT_EQ(theme_read(path.c_str()), GetParam().theme);
}

// Theme 1 is sdcard and 0 is records, which is also the result when no line matches. A line that
// does not match leaves the earlier choice alone: sdcard followed by disco stays 1, while sdcard
// followed by records goes back to 0.
const read_case READ_CASES[] = {
    {"no_file", "<missing>", 0},
    {"empty", "", 0},
    {"sdcard", "THEME=sdcard\n", 1},
    {"without_newline", "THEME=sdcard", 1},
    {"crlf", "THEME=sdcard\r\n", 1},
    {"last_wins", "THEME=sdcard\nTHEME=records\n", 0},
    {"trailing_blank_ignored", "THEME=sdcard \n", 0},
    {"unknown_value_ignored", "THEME=sdcard\nTHEME=disco\n", 1},
    {"lower_case_key_ignored", "theme=sdcard\n", 0},
    {"among_other_lines", "# comment\nOTHER=1\nTHEME=sdcard\nMORE=2\n", 1},
    {"leading_blank_ignored", " THEME=sdcard\n", 0},
    // The tail of an overlong line is not a line of its own.
    {"tail_of_long_line", std::string(255, 'x') + "THEME=sdcard\n", 0},
    {"after_long_line", std::string(1000, 'x') + "\nTHEME=sdcard\n", 1},
    {"after_nul_byte", "A\0B\nTHEME=sdcard\n"s, 1},
};

// The case name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ThemeRead, testing::ValuesIn(READ_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct save_case {
    const char* name;
    std::string before; // "<missing>": no file
    int theme;
    std::string after;
};

void PrintTo(const save_case& c, std::ostream* os) { *os << c.name; }

class ThemeSave : public testing::TestWithParam<save_case> {};

TEST_P(ThemeSave, RewritesOnlyTheThemeLine) {
    temp_dir dir;
    std::string path = dir / "rvn-boot.conf";
    // theme_save gets no path argument and works on the global conf, so conf has to be set before
    // the call; otherwise it still names the directory of an earlier test.
    std::snprintf(conf, sizeof conf, "%s", path.c_str());
    if (GetParam().before != "<missing>")
        write_file(path, GetParam().before);
    ASSERT_EQ(theme_save(GetParam().theme), 0);
    EXPECT_EQ(read_file(path), GetParam().after);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // The mode must be exactly 0644 both for a file that existed before and for a new one. The
    // mask drops the set-id and sticky bits from the comparison.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

// The first line starting with THEME= is replaced where it stands, later ones are dropped, and
// with none the new line goes to the end. The written line ends in a plain newline even where the
// old one had CRLF, other lines keep their bytes, and a last line without a newline gains one.
const save_case SAVE_CASES[] = {
    {"no_file", "<missing>", 1, "THEME=sdcard\n"},
    {"empty_file", "", 0, "THEME=records\n"},
    {"in_place_and_final_newline", "# look\nTHEME=records\nOTHER=1", 1,
     "# look\nTHEME=sdcard\nOTHER=1\n"},
    {"second_theme_line_dropped", "THEME=records\nA=1\nTHEME=sdcard\nB=2\n", 1,
     "THEME=sdcard\nA=1\nB=2\n"},
    {"appended_when_absent", "A=1\nB=2", 0, "A=1\nB=2\nTHEME=records\n"},
    {"lower_case_kept", "theme=records\n", 1, "theme=records\nTHEME=sdcard\n"},
    {"odd_theme_values_replaced", "THEME=sdcard \r\n", 0, "THEME=records\n"},
    {"crlf_lines_kept", "A=1\r\nTHEME=records\r\n", 1, "A=1\r\nTHEME=sdcard\n"},
    {"binary_bytes_kept", "\x01\xff\0\x80x\nTHEME=records\n\xfe"s, 1,
     "\x01\xff\0\x80x\nTHEME=sdcard\n\xfe\n"s},
    {"long_lines_kept", std::string(5000, 'a') + "\nTHEME=records\n" + std::string(9000, 'b'), 1,
     std::string(5000, 'a') + "\nTHEME=sdcard\n" + std::string(9000, 'b') + "\n"},
    {"no_newline_at_all", std::string(300, 'z'), 1, std::string(300, 'z') + "\nTHEME=sdcard\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThemeSave, testing::ValuesIn(SAVE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThemeSaveLimits, FileAtTheCapIsRewrittenWhole) {
    temp_dir dir;
    std::string path = dir / "rvn-boot.conf";
    std::snprintf(conf, sizeof conf, "%s", path.c_str());
    std::string body = "THEME=records\n";
    // The 14 bytes of the theme line, the run of q and one newline add up to exactly
    // THEME_FILE_MAX, the largest size that is still rewritten.
    body += std::string(THEME_FILE_MAX - body.size() - 1, 'q') + "\n";
    ASSERT_EQ(body.size(), static_cast<size_t>(THEME_FILE_MAX));
    write_file(path, body);
    ASSERT_EQ(theme_save(1), 0);
    // Offset 14 skips the old theme line, so the result is one byte shorter than the input and
    // everything after that line must match.
    EXPECT_EQ(read_file(path), "THEME=sdcard\n" + body.substr(14));
}

TEST(ThemeSaveLimits, LargerFileIsLeftAloneAndReported) {
    temp_dir dir;
    std::string path = dir / "rvn-boot.conf";
    std::snprintf(conf, sizeof conf, "%s", path.c_str());
    // This is 14 bytes over the cap. Refusing is required here because a rewrite from a partly
    // read file would lose its tail.
    std::string body = "THEME=records\n" + std::string(THEME_FILE_MAX, 'q');
    write_file(path, body);
    testing::internal::CaptureStderr();
    EXPECT_EQ(theme_save(1), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "vxrecords: " + path + ": larger than 65536 bytes, not rewritten\n");
    EXPECT_EQ(read_file(path), body);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ThemeSaveFailures, TemporaryFileThatCannotBeCreatedIsReported) {
    temp_dir dir;
    // The parent directory does not exist. A missing theme file is no error in itself, so the
    // first failure reported is the creation of the temporary file beside it.
    std::string path = dir / "missing/rvn-boot.conf";
    std::snprintf(conf, sizeof conf, "%s", path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(theme_save(1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path + ".tmp: No such file or directory\n");
}

// A read error must end the save before anything is put in place of the original, or the lines
// that could not be read would be lost.
TEST(ThemeSaveFailures, UnreadableThemeFileIsNotReplaced) {
    temp_dir dir;
    std::string path = dir / "rvn-boot.conf";
    std::filesystem::create_directory(path); // opens, but cannot be read
    std::snprintf(conf, sizeof conf, "%s", path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(theme_save(1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ": Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

struct leftover_case {
    const char* name;
    // The lambdas below capture nothing, so they convert to this plain function pointer; the paths
    // are passed in because each case has its own directory.
    void (*plant)(const std::string& tmp, const std::string& victim);
};

TEST(ThemeSaveFailures, LeftoverTemporaryFileIsReplaced) {
    // Whatever is found under the temporary name is never written through:
    // a link there cannot make the save overwrite another file.
    const leftover_case cases[] = {
        {"interrupted save", [](const std::string& tmp, const std::string&) {
             write_file(tmp, "half a file");
         }},
        {"link to another file", [](const std::string& tmp, const std::string& victim) {
             std::filesystem::create_symlink(victim, tmp);
         }},
        {"dangling link", [](const std::string& tmp, const std::string& victim) {
             std::filesystem::create_symlink(victim + ".new", tmp);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::string path = dir / "rvn-boot.conf", victim = dir / "victim";
        std::snprintf(conf, sizeof conf, "%s", path.c_str());
        write_file(victim, "precious\n");
        c.plant(path + ".tmp", victim);
        ASSERT_EQ(theme_save(0), 0);
        EXPECT_EQ(read_file(path), "THEME=records\n");
        // Had the planted link been kept and renamed into place, path itself would now be a link.
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(read_file(victim), "precious\n");
        EXPECT_FALSE(std::filesystem::exists(victim + ".new"));
        // symlink_status looks at the link itself. A plain exists call follows links and would
        // report false for a dangling link still lying there.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
    }
}

} // namespace
