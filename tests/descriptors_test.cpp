// The descriptor readers: the JSON string reader, os.json and autorun.json.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "autorun_tree.hpp"
#include "menu.hpp"
#include "menu_internal.hpp"
#include "temp_dir.hpp"

namespace {

// Checks the readers that turn descriptor text into C strings in buffers of the caller. read_str
// decodes one quoted string and returns where it ends, or null. osjson_parse reads a whole object
// strictly and fills name, version and start, while autorun_script looks for a usable "path" in a
// loosely searched autorun.json and otherwise turns to autorun.sh. Both of these return 0 or -1.
// The cases sit in tables, and those for autorun_script build a fresh directory each, so no file
// carries over from one to the next.
struct str_case {
    const char* text;
    size_t size;
    const char* want; // null: invalid
    size_t consumed;  // bytes up to and including the closing quote
};

TEST(ReadStr, Cases) {
    const str_case cases[] = {
        {R"("abc")", 16, "abc", 5},
        {R"("")", 16, "", 2},
        {R"("a\"b\\c\/d")", 16, "a\"b\\c/d", 12},
        {R"("\b\f\n\r\t")", 16, "     ", 12},
        {R"("\u0041\u007e\u007E")", 16, "A~~", 20},
        {R"("\u00e9\u001f\u007f")", 16, "???", 20},
        {R"("\ud83d\ude00")", 16, "??", 14},
        {"\"caf\xC3\xA9\"", 16, "caf\xC3\xA9", 7},
        {R"("abcdef")", 4, "abc", 8},     // cut, but read to the closing quote
        {R"("ab" tail)", 16, "ab", 4},
        {R"(abc")", 16, nullptr, 0},       // no opening quote
        {R"("abc)", 16, nullptr, 0},       // end of text inside
        {"\"a\tb\"", 16, nullptr, 0},      // raw control byte
        {R"("\x")", 16, nullptr, 0},       // unknown escape
        {R"("\u00g1")", 16, nullptr, 0},   // non-hex digit
        {R"("\u00")", 16, nullptr, 0},     // short u-escape at the end
        {"\"\\", 16, nullptr, 0},          // backslash at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[16];
        // With the buffer filled, a missing terminator shows up as trailing X characters in the
        // comparison.
        memset(out, 'X', sizeof out);
        const char* end = read_str(c.text, out, c.size);
        if (!c.want) {
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - c.text, static_cast<long>(c.consumed));
        EXPECT_STREQ(out, c.want);
        // A null buffer of size 0 means skip the string; it must end at the same place, or
        // whatever follows would be read from the wrong byte.
        EXPECT_EQ(read_str(c.text, nullptr, 0), end); // skipping agrees
    }
}

struct osjson_case {
    const char* what;
    std::string text;
    bool valid;
    const char* name = "";
    const char* version = "";
    // Null: only the length of the result is checked, which must be 255.
    const char* start = "";
};

std::string object_with_start(size_t len) {
    return R"({"name":"n","start":")" + std::string(len, 's') + "\"}";
}

// Name and version are cut to fit, but a start that does not fit is refused, since a cut path
// would name another file. With 40 bytes for the name, 38 letters and a two-byte ö need 41 with
// the terminator, so the ö is dropped. Values of other keys are skipped loosely, so even the empty
// one in "e":, passes, but control bytes and unclosed brackets fail. A start may not begin with a
// slash or contain two dots in a row, which also rules out "a...b".
TEST(OsjsonParse, Cases) {
    const osjson_case cases[] = {
        {"minimal", R"({"name":"Force","start":"run.sh"})", true, "Force", "", "run.sh"},
        {"all keys, spaced", " \r\n\t{ \"name\" : \"A\" ,\n \"version\" : \"1.0\", \"start\": \"b/c.sh\" }",
         true, "A", "1.0", "b/c.sh"},
        {"last duplicate counts", R"({"name":"a","start":"x","name":"b"})", true, "b", "", "x"},
        {"other values skipped",
         R"({"x":{"a":[1,"]}",{"b":"{"}],"c":null},"y":[],"z":true,"w":-1.5e3,"e":,)"
         R"("name":"N","start":"s"})",
         true, "N", "", "s"},
        {"text after the object", R"({"name":"N","start":"s"} {"name": garbage)", true, "N", "",
         "s"},
        {"escapes in keys", R"({"na\u006de":"N","st\u0061rt":"s"})", true, "N", "", "s"},
        {"name cut to 39", R"({"name":")" + std::string(50, 'n') + R"(","start":"s"})", true,
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "", "s"},
        {"UTF-8 kept", "{\"name\":\"Tracker du N\xC3\xB6rd\",\"version\":\"\xC2\xA9 2024\",\"start\":\"s\"}",
         true, "Tracker du N\xC3\xB6rd", "\xC2\xA9 2024", "s"},
        // A cut falls before a character that would not fit whole.
        {"name cut before a UTF-8 letter",
         R"({"name":")" + std::string(38, 'n') + "\xC3\xB6" + R"(","start":"s"})", true,
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "", "s"},
        {"version cut before an emoji",
         R"({"name":"N","version":")" + std::string(29, 'v') + "\xF0\x9F\x98\x80" + R"(","start":"s"})",
         true, "N", "vvvvvvvvvvvvvvvvvvvvvvvvvvvvv", "s"},
        {"dot slash start", R"({"name":"N","start":"./run.sh"})", true, "N", "", "./run.sh"},
        {"start of 255", object_with_start(255), true, "n", "", nullptr},
        {"start of 256", object_with_start(256), false},
        {"start of 2000", object_with_start(2000), false},
        {"empty object", "{}", false},
        {"empty object spaced", "{ \n }", false},
        {"no start", R"({"name":"N"})", false},
        {"no name", R"({"start":"s"})", false},
        {"empty name", R"({"name":"","start":"s"})", false},
        {"numeric name", R"({"name":1,"start":"s"})", false},
        {"absolute start", R"({"name":"N","start":"/bin/sh"})", false},
        {"climbing start", R"({"name":"N","start":"a/../b"})", false},
        {"three dots", R"({"name":"N","start":"a...b"})", false},
        {"trailing comma", R"({"name":"N","start":"s",})", false},
        {"byte order mark", "\xEF\xBB\xBF{\"name\":\"N\",\"start\":\"s\"}", false},
        {"comment", "{/* c */\"name\":\"N\",\"start\":\"s\"}", false},
        {"raw tab in string", "{\"name\":\"a\tb\",\"start\":\"s\"}", false},
        {"control byte as space", "{\"name\":\"N\",\v\"start\":\"s\"}", false},
        {"control byte as value", "{\"x\":\x01,\"name\":\"N\",\"start\":\"s\"}", false},
        {"unterminated value", R"({"name":"N","start":"s","x":[1,2)", false},
        {"unterminated object", R"({"name":"N","start":"s")", false},
        {"missing colon", R"({"name" "N","start":"s"})", false},
        {"unquoted key", R"({name:"N","start":"s"})", false},
        {"not an object", R"(["name","N"])", false},
        {"empty text", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char name[40], version[32], start[256];
        int r = osjson_parse(c.text.c_str(), name, sizeof name, version, sizeof version, start,
                             sizeof start);
        EXPECT_EQ(r, c.valid ? 0 : -1);
        // The buffers are not compared after a failure, so these cases set no rule for what they
        // hold then.
        if (!c.valid) continue;
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(version, c.version);
        if (c.start) EXPECT_STREQ(start, c.start);
        else EXPECT_EQ(strlen(start), 255u);
    }
}

TEST(OsjsonParse, TabEscapeAndUEscapesInName) {
    char name[40], version[32], start[256];
    ASSERT_EQ(osjson_parse(R"({"name":"a\tb\u00e9\u0041","start":"s"})", name, sizeof name, version,
                           sizeof version, start, sizeof start),
              0);
    EXPECT_STREQ(name, "a b?A");
}

// The text has no version, so the old content would survive if the parser wrote only the keys it
// finds.
TEST(OsjsonParse, EmptiesBuffersFirst) {
    char name[40] = "old", version[32] = "old", start[256] = "old";
    ASSERT_EQ(osjson_parse(R"({"name":"N","start":"s"})", name, sizeof name, version,
                           sizeof version, start, sizeof start),
              0);
    EXPECT_STREQ(version, "");
}

struct autorun_case {
    const char* what;
    const char* json;    // null: no autorun.json
    bool autorun_sh;     // autorun.sh present
    const char* want;    // null: no start script
};

// The search goes by the text, not the structure: "path" counts at any depth and amid garbage, but
// must be followed by a colon and a string, and not be escaped inside another string. A candidate
// that is refused or missing does not end the search; the next one is tried, then autorun.sh.
// Values with a backslash are refused rather than decoded.
TEST(AutorunScript, Cases) {
    const autorun_case cases[] = {
        {"plain path", R"({"path": "bin/go.sh"})", false, "bin/go.sh"},
        {"nested, spaced", "{\"a\":{\"path\" \n:\t \"bin/go.sh\"}}", false, "bin/go.sh"},
        {"first missing, second exists", R"({"path":"gone.sh","x":{"path":"bin/go.sh"}})", false,
         "bin/go.sh"},
        {"a value that reads path", R"({"key":"path", "path":"bin/go.sh"})", false, "bin/go.sh"},
        {"escaped inside a string", R"({"note":"\"path\":\"bin/go.sh\""})", false, nullptr},
        {"absolute", R"({"path":"/bin/sh"})", true, "autorun.sh"},
        {"climbing", R"({"path":"../x/bin/go.sh"})", true, "autorun.sh"},
        {"backslash", R"({"path":"bin\\go.sh"})", true, "autorun.sh"},
        {"escaped quote", R"({"path":"bin/go\".sh"})", true, "autorun.sh"},
        {"directory", R"({"path":"bin"})", true, "autorun.sh"},
        {"empty", R"({"path":""})", true, "autorun.sh"},
        {"not a string", R"({"path": 5, "path": "bin/go.sh"})", false, "bin/go.sh"},
        {"no colon", R"({"path" "bin/go.sh"})", true, "autorun.sh"},
        {"unterminated value", R"({"path":"bin/go.sh)", true, "autorun.sh"},
        {"garbage", "\x01\xff\"path\"\x02:", true, "autorun.sh"},
        {"no json, autorun.sh", nullptr, true, "autorun.sh"},
        {"nothing", nullptr, false, nullptr},
        {"json without path, nothing else", R"({"name":"x"})", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir t;
        // Present in every case, so where the escaped "path" gives no script, that is not for want
        // of the file.
        write_script(t / "bin/go.sh");
        if (c.json) write_file(t / "autorun.json", c.json);
        if (c.autorun_sh) write_script(t / "autorun.sh");
        char start[256] = "old";
        int r = autorun_script(t.path().c_str(), t.path().c_str(), start, sizeof start);
        if (!c.want) {
            EXPECT_EQ(r, -1);
            continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_STREQ(start, c.want);
    }
}

TEST(AutorunScript, ControlBytesInThePathAreRefused) {
    // The file exists under its odd name; the path still must not reach the
    // printed lines, so autorun.sh is used.
    for (const char* bad : {"\x01", "\t", "\n", "\r", "\x1f", "\x7f"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        temp_dir t;
        std::string name = std::string("go") + bad + "x.sh";
        write_script(t / name);
        write_script(t / "autorun.sh");
        // The byte goes in raw, not as a JSON escape, because a backslash would get the path
        // refused for another reason.
        write_file(t / "autorun.json", "{\"path\":\"" + name + "\"}");
        char start[256];
        EXPECT_EQ(autorun_script(t.path().c_str(), t.path().c_str(), start, sizeof start), 0);
        EXPECT_STREQ(start, "autorun.sh");
    }
}

TEST(AutorunScript, LimitsAndLinks) {
    temp_dir t;
    std::string long_name(200, 'l');
    write_script(t / long_name);
    write_file(t / "autorun.json", "{\"path\":\"" + long_name + "\"}");
    char small[100];
    // Too long for the caller's buffer: skipped, and no autorun.sh to fall back on.
    EXPECT_EQ(autorun_script(t.path().c_str(), t.path().c_str(), small, sizeof small), -1);
    char start[256];
    EXPECT_EQ(autorun_script(t.path().c_str(), t.path().c_str(), start, sizeof start), 0);
    EXPECT_EQ(start, long_name);

    temp_dir u;
    write_script(u / "real.sh");
    // The link is followed to see that a script exists, but the result names the link, not its
    // target.
    std::filesystem::create_symlink("real.sh", u / "autorun.sh");
    EXPECT_EQ(autorun_script(u.path().c_str(), u.path().c_str(), start, sizeof start), 0);
    EXPECT_STREQ(start, "autorun.sh");
    // "autorun.sh" has 10 characters and needs 11 bytes with the terminator, so the fallback too
    // is refused rather than cut.
    char tiny[10];
    EXPECT_EQ(autorun_script(u.path().c_str(), u.path().c_str(), tiny, sizeof tiny), -1);
}

// The tail is 18 bytes, so a pad of 65517 puts its closing quote at byte 65535, the last one
// searched; one more space and the value counts as unterminated. In the found case the closing
// brace already lies beyond the limit, and no opening brace is ever written, so the search depends
// on neither. Without an autorun.sh, a miss gives -1.
TEST(AutorunScript, OnlyTheFirst64KiBAreSearched) {
    const std::string tail = R"("path":"bin/go.sh")";
    // Padding before the "path": its closing quote is byte 65535 of the
    // file, one past it, or far beyond.
    for (size_t pad : {65535 - tail.size(), 65536 - tail.size(), size_t{70000}}) {
        SCOPED_TRACE(pad);
        temp_dir t;
        write_script(t / "bin/go.sh");
        write_file(t / "autorun.json", std::string(pad, ' ') + tail + "}");
        char start[256];
        EXPECT_EQ(autorun_script(t.path().c_str(), t.path().c_str(), start, sizeof start),
                  pad + tail.size() <= 65535 ? 0 : -1);
    }
}

} // namespace
