// The characters of a text: UTF-8 sequences as the menus read names and
// versions from os.json, and the byte rule of every other text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters.hpp"

namespace {

// Runs table cases over the character functions, which take a text as a C string and an encoding,
// UTF-8 or plain bytes. next_char decodes one character and gives its code and length; chars_of
// calls it repeatedly to split a whole text. The cutting functions whole_chars and last_char_start
// are checked to agree with that split, bad sequences included. terminal_text is held to a
// different count for bad input: one mark per byte, not per sequence.
constexpr char32_t BAD = REPLACEMENT;

// Each step advances by the length just returned, so next_char must return at least 1 or the loop
// never ends. It is given no size: a sequence cut short at the end of the text is stopped by the
// terminating zero, which is no continuation byte.
std::vector<text_char> chars_of(const std::string& text, text_encoding e) {
    std::vector<text_char> out;
    for (size_t i = 0; i < text.size();) {
        out.push_back(next_char(text.c_str() + i, e));
        i += static_cast<size_t>(out.back().length);
    }
    return out;
}

// A bad sequence is one BAD covering the lead byte and the continuation bytes that follow, up to
// the number the lead calls for: F0 9F 98 before "x" gives length 3, then "x" is read on its own.
// Overlong forms, surrogates and codes too high are likewise taken whole. A byte that cannot lead
// counts alone.
TEST(Utf8, EachSequenceIsOneCharacter) {
    struct {
        const char* what;
        std::string text;
        std::vector<text_char> want;
    } cases[] = {
        {"ASCII", "Ab~", {{'A', 1}, {'b', 1}, {'~', 1}}},
        {"two bytes", "N\xC3\xB6", {{'N', 1}, {0xF6, 2}}},
        {"three bytes", "\xE2\x82\xAC", {{0x20AC, 3}}},
        {"four-byte emoji", "\xF0\x9F\x98\x80!", {{0x1F600, 4}, {'!', 1}}},
        {"the replacement character itself", "\xEF\xBF\xBD", {{0xFFFD, 3}}},
        {"highest code", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
        {"cut short by the end", "a\xE2\x82", {{'a', 1}, {BAD, 2}}},
        {"cut short by ASCII", "\xF0\x9F\x98" "x", {{BAD, 3}, {'x', 1}}},
        {"cut short by a new lead byte", "\xC3\xC3\xB6", {{BAD, 1}, {0xF6, 2}}},
        {"stray continuation bytes", "\x80\xBF", {{BAD, 1}, {BAD, 1}}},
        {"continuation after a whole sequence", "\xC3\xB6\xB6", {{0xF6, 2}, {BAD, 1}}},
        {"overlong two bytes", "\xC0\xAF", {{BAD, 2}}},
        {"overlong C1", "\xC1\xBF", {{BAD, 2}}},
        {"overlong three bytes", "\xE0\x80\xAF", {{BAD, 3}}},
        {"overlong four bytes", "\xF0\x80\x80\xAF", {{BAD, 4}}},
        {"surrogate", "\xED\xA0\x80", {{BAD, 3}}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {{BAD, 4}}},
        {"lead byte F5 and up", "\xF7\xBF\xBF\xBF", {{BAD, 4}}},
        {"no UTF-8 byte", "\xF8\xFF\xFE", {{BAD, 1}, {BAD, 1}, {BAD, 1}}},
        {"mixed", "\xC3\xA9t\xC3\xA9 \xE2\x82",
         {{0xE9, 2}, {'t', 1}, {0xE9, 2}, {' ', 1}, {BAD, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = chars_of(c.text, text_encoding::utf8);
        // Stops here on a different count, as the loop below indexes both lists by the size of
        // got.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].code, c.want[i].code) << i;
            EXPECT_EQ(got[i].length, c.want[i].length) << i;
        }
    }
}

TEST(Bytes, EveryByteIsACharacterAndThoseBeyondAsciiHaveNoGlyph) {
    auto got = chars_of("N\xC3\xB6\x7F", text_encoding::bytes);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].code, U'N');
    EXPECT_EQ(got[1].code, BAD);
    EXPECT_EQ(got[2].code, BAD);
    EXPECT_EQ(got[3].code, 0x7Fu);
    for (const text_char& c : got) EXPECT_EQ(c.length, 1);
}

// The result is a byte count that ends between characters, within max_bytes and the end of the
// text.
TEST(WholeChars, CutsOnlyBetweenCharacters) {
    struct {
        std::string text;
        int max_bytes;
        text_encoding e;
        int want;
    } cases[] = {
        {"abc", 10, text_encoding::utf8, 3},
        {"abc", 2, text_encoding::utf8, 2},
        {"ab\xC3\xB6", 3, text_encoding::utf8, 2},         // ö would end at byte 4
        {"ab\xC3\xB6", 4, text_encoding::utf8, 4},
        {"a\xF0\x9F\x98\x80", 4, text_encoding::utf8, 1},  // the emoji as a whole or not at all
        {"a\xE2\x82", 2, text_encoding::utf8, 1},          // a bad sequence is not split either
        {"a\xE2\x82", 3, text_encoding::utf8, 3},
        {"ab\xC3\xB6", 3, text_encoding::bytes, 3},
        {"", 5, text_encoding::utf8, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(whole_chars(c.text.c_str(), c.max_bytes, c.e), c.want) << c.text << " " << c.max_bytes;
}

// Characters start at bytes 0, 1, 3 and 7. Going back from 8, the last 80 must not be joined to
// the emoji: F0 at byte 3 takes four bytes and is complete at 7.
TEST(LastCharStart, StepsBackOverAWholeCharacter) {
    const char* text = "a\xC3\xB6\xF0\x9F\x98\x80\x80";
    EXPECT_EQ(last_char_start(text, 8, text_encoding::utf8), 7); // the stray byte
    EXPECT_EQ(last_char_start(text, 7, text_encoding::utf8), 3); // the emoji
    EXPECT_EQ(last_char_start(text, 3, text_encoding::utf8), 1); // ö
    EXPECT_EQ(last_char_start(text, 1, text_encoding::utf8), 0);
    EXPECT_EQ(last_char_start(text, 7, text_encoding::bytes), 6);
}

// The size includes the terminator: "ab" plus the two bytes of ö needs 5, so size 4 keeps "ab".
// Literals are split before "1m" because 1 is a hex digit and would extend the escape.
TEST(TerminalText, ControlsAndBadBytesBecomeMarks) {
    struct {
        std::string text;
        size_t size;
        std::string want;
        int chars;
    } cases[] = {
        {"N\xC3\xB6rd \xF0\x9F\x98\x80", 64, "N\xC3\xB6rd \xF0\x9F\x98\x80", 6},
        {"a\x1b[2J\x7f", 64, "a?[2J?", 6},
        {"\xC2\x9B" "1m\xC2\x85", 64, "?1m?", 4},     // C1 controls: one mark each
        {"\x9B" "1m", 64, "?1m", 3},                   // a raw 8-bit CSI is no UTF-8
        {"\xC0\x80|\xED\xA0\x80|\xE2\x82", 64, "??|???|??", 9}, // a mark per bad byte
        {"\xEF\xBF\xBD", 64, "\xEF\xBF\xBD", 1},     // a real U+FFFD stays
        {"ab\xC3\xB6", 4, "ab", 2},                    // cut before a character that does not fit
        {"", 1, "", 0},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(terminal_text(c.text.c_str(), out, c.size), c.chars) << c.text;
        EXPECT_EQ(std::string(out), c.want) << c.text;
    }
}

} // namespace
