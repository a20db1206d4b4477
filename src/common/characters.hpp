#pragma once
// How the bytes of a text make characters. The names and versions that
// people write in os.json are UTF-8; every other text is read byte by byte,
// and a byte outside ASCII there is a character that no glyph draws.
#include <cstddef>
#include <cstdint>

enum class text_encoding : uint8_t { bytes, utf8 };

// What a byte sequence that is no character stands for: a byte outside
// ASCII in a byte text; in a UTF-8 text a stray or impossible byte, a
// sequence cut short, an overlong form, a surrogate or a code beyond U+10FFFF.
inline constexpr char32_t REPLACEMENT = 0xFFFD;

struct text_char {
    char32_t code;
    int length; // bytes taken, 1 to 4
};

// The UTF-8 character at text[0], which is not NUL. Reads no further than
// the first byte that cannot continue it, so never past the terminating NUL.
text_char utf8_char(const char* text);

// The character at text[0], which is not NUL.
inline text_char next_char(const char* text, text_encoding e) {
    auto b = static_cast<unsigned char>(*text);
    if (e == text_encoding::bytes || b < 0x80) return {b < 0x80 ? b : REPLACEMENT, 1};
    return utf8_char(text);
}

// The length of the longest start of text made of whole characters that
// takes at most max_bytes.
int whole_chars(const char* text, int max_bytes, text_encoding e);

// Where the last of the whole characters in text[0..length) begins; length > 0.
int last_char_start(const char* text, int length, text_encoding e);

// Copies text into out (size bytes, at least 1) as a terminal shows it
// without obeying any of it: every byte that is not part of valid UTF-8
// and every C0 or C1 control character and DEL become '?'; the rest is
// copied whole. Stops before a character that does not fit. Returns the
// characters written.
int terminal_text(const char* text, char* out, size_t size);
