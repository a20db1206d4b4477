// The one translation unit that compiles stb_image's decoder, configured by
// png_decode.hpp: artwork comes from a user's SD card, so no code for other
// formats or for reading files on its own is built in. Also the chunk check
// that stb_image leaves out.
#define STB_IMAGE_IMPLEMENTATION
#include "png_decode.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

uint32_t crc32(const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = CRC_TABLE[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

} // namespace

bool png_intact(const unsigned char* data, size_t size) {
    if (size < sizeof SIGNATURE || memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0)
        return false;
    size_t pos = sizeof SIGNATURE;
    // Each chunk: length, type, length bytes of data, CRC of type and data.
    while (size - pos >= 12) {
        size_t length = be32(data + pos);
        if (length > size - pos - 12)
            return false;
        const unsigned char* type = data + pos + 4;
        if (crc32(type, length + 4) != be32(type + 4 + length))
            return false;
        if (memcmp(type, "IEND", 4) == 0)
            return true;
        pos += 12 + length;
    }
    return false;
}
