// Characters of a text. A UTF-8 sequence is as long as its lead byte says,
// or shorter when a byte that cannot continue it comes first; either way the
// whole sequence is one character, so that a bad one is one "?" on screen.
#include "characters.hpp"

#include <cstring>

namespace {

bool continues(unsigned char b) { return (b & 0xC0) == 0x80; }

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// A valid U+FFFD in the text, which utf8_char reports as a bad sequence does.
bool is_replacement_char(const char* text) { return strncmp(text, "\xEF\xBF\xBD", 3) == 0; }

} // namespace

text_char utf8_char(const char* text) {
    auto p = reinterpret_cast<const unsigned char*>(text);
    unsigned b = p[0];
    int more;
    char32_t code, least;
    if (b < 0x80) return {b, 1};
    if (b >= 0xC0 && b < 0xE0)
        more = 1, code = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b < 0xF0)
        more = 2, code = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b < 0xF8)
        more = 3, code = b & 0x07, least = 0x10000;
    else
        return {REPLACEMENT, 1}; // a continuation byte on its own, or no UTF-8 byte at all
    for (int i = 1; i <= more; i++) {
        if (!continues(p[i])) return {REPLACEMENT, i};
        code = code << 6 | (p[i] & 0x3F);
    }
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < least || code > 0x10FFFF || surrogate) return {REPLACEMENT, more + 1};
    return {code, more + 1};
}

int whole_chars(const char* text, int max_bytes, text_encoding e) {
    int length = 0;
    while (text[length]) {
        int next = length + next_char(text + length, e).length;
        if (next > max_bytes) break;
        length = next;
    }
    return length;
}

int last_char_start(const char* text, int length, text_encoding e) {
    if (e == text_encoding::bytes) return length - 1;
    int start = 0;
    for (;;) {
        int next = start + next_char(text + start, e).length;
        if (next >= length) return start;
        start = next;
    }
}

int terminal_text(const char* text, char* out, size_t size) {
    size_t used = 0;
    int chars = 0;
    while (*text) {
        text_char c = utf8_char(text);
        bool bad = c.code == REPLACEMENT && !is_replacement_char(text);
        bool shown = !bad && !is_control(c.code);
        // A bad sequence is one '?' for each of its bytes, a control
        // character one '?' for the whole of it.
        int marks = bad ? c.length : 1;
        size_t length = static_cast<size_t>(shown ? c.length : marks);
        if (used + length >= size) break;
        if (shown) memcpy(out + used, text, length);
        else memset(out + used, '?', length);
        chars += marks;
        used += length;
        text += c.length;
    }
    out[used] = '\0';
    return chars;
}
