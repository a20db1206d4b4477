#pragma once
// Byte strings as tests write them: kit::hex("F0 47 7F 5C 42 00 00 F7").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

using bytes = std::vector<std::uint8_t>;

// Parses pairs of hex digits; spaces between them are optional.
bytes hex(std::string_view text);
// "F0 47 7F", for assertions that show what differs.
std::string to_hex(const bytes& b);

} // namespace kit
