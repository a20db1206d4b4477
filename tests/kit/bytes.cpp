/*
 * Converts between byte vectors and hexadecimal text for tests.
 */
#include "bytes.hpp"

#include <cstdio>
#include <stdexcept>

namespace kit {

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bytes hex(std::string_view text) {
    bytes out;
    // The first digit of a pair waits here, with -1 for none: in 7F, 7 waits and F completes 7 <<
    // 4 | 15 = 127. Spaces are skipped even inside a pair, so 7 F reads the same.
    int high = -1;
    for (char c : text) {
        if (c == ' ') continue;
        int d = digit(c);
        if (d < 0) throw std::invalid_argument("not a hex digit in \"" + std::string(text) + "\"");
        if (high < 0) {
            high = d;
        } else {
            out.push_back(std::uint8_t(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string to_hex(const bytes& b) {
    std::string out;
    char two[4];
    for (std::uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02X", v);
        if (!out.empty()) out += ' ';
        out += two;
    }
    return out;
}

} // namespace kit
