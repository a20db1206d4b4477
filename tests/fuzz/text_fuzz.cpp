// Texts as the menus measure, cut and draw them, in both encodings: any
// bytes. Characters never reach past the text's end, widths are whole
// advances, and cuts fall between characters.
#include <cstring>
#include <string>

#include "characters.hpp"
#include "draw.hpp"
#include "fuzz_files.hpp"

namespace {

// The number of characters, checking that each ends within the text.
int count_chars(const char* text, text_encoding e) {
    int length = static_cast<int>(std::strlen(text)), count = 0;
    for (int i = 0; i < length; count++) {
        text_char c = next_char(text + i, e);
        FUZZ_CHECK(c.length >= 1 && c.length <= 4 && i + c.length <= length);
        i += c.length;
    }
    return count;
}

void check(const char* text, text_encoding e) {
    int chars = count_chars(text, e);
    FUZZ_CHECK(text_width(FONT_M, text, e) == 8 * chars);
    // The 63-byte cut falls on a character boundary of the whole text, and
    // the part kept reads as the same characters.
    int whole = whole_chars(text, 63, e), at = 0, before = 0;
    FUZZ_CHECK(whole <= 63);
    for (; at < whole; before++) at += next_char(text + at, e).length;
    FUZZ_CHECK(at == whole);
    FUZZ_CHECK(count_chars(std::string(text, static_cast<size_t>(whole)).c_str(), e) == before);
    if (whole > 0) FUZZ_CHECK(last_char_start(text, whole, e) < whole);
    layout_reset();
    T(FONT_S, 3, 4, 100, text, 0xFFFFFF, e);
    FUZZ_CHECK(th_ntb <= 1);
    if (th_ntb) FUZZ_CHECK(th_tb[0].w <= 100 && th_tb[0].w % 7 == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Texts are NUL-terminated: a NUL byte ends the text there.
    std::string text(reinterpret_cast<const char*>(data), size);
    check(text.c_str(), text_encoding::utf8);
    check(text.c_str(), text_encoding::bytes);
    return 0;
}
