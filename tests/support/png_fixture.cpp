/*
 * Makes PNG data in memory by two routes: png_encode lets stb_image_write compress real pixels,
 * while png_with_data joins hand-made chunks around any zlib stream, so a test controls the header
 * and the image data separately. The write_png overloads store the first kind on disk.
 */
#include "png_fixture.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "temp_dir.hpp"

#include <algorithm>
#include <cmath>

namespace {

void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// Bitwise CRC-32 with the reflected polynomial, low bit first; the register starts as all ones and
// is inverted at the end.
uint32_t chunk_crc(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

} // namespace

std::string png_encode(int width, int height, const std::vector<uint32_t>& argb) {
    std::vector<unsigned char> rgba;
    rgba.reserve(argb.size() * 4);
    // Reorders each pixel by shifts, whatever the host's byte order: 0xFF102030 becomes 10 20 30
    // FF.
    for (uint32_t p : argb) {
        rgba.push_back(static_cast<unsigned char>(p >> 16));
        rgba.push_back(static_cast<unsigned char>(p >> 8));
        rgba.push_back(static_cast<unsigned char>(p));
        rgba.push_back(static_cast<unsigned char>(p >> 24));
    }
    std::string out;
    stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

void write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& argb) {
    write_file(path, png_encode(width, height, argb));
}

void write_png(const std::string& path, int width, int height, uint32_t argb) {
    write_png(path, width, height, std::vector<uint32_t>(size_t(width) * height, argb));
}

std::string be32_bytes(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    return be32_bytes(uint32_t(data.size())) + type + data + be32_bytes(chunk_crc(type + data));
}

std::string zlib_stored(const std::string& raw) {
    std::string zlib = "\x78\x01";
    // A stored block has a 16-bit length, hence the 65535 limit. 70000 bytes make two blocks:
    // 65535 with final flag 0, then 4465 (0x1171) with flag 1, length bytes 71 11 and their
    // complement 8E EE.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t len = std::min<size_t>(65535, raw.size() - at);
        zlib.push_back(at + len == raw.size());
        zlib += {char(len), char(len >> 8), char(~len), char(~len >> 8)};
        zlib += raw.substr(at, len);
    }
    return zlib + std::string(4, '\0');
}

std::string png_with_data(uint32_t width, uint32_t height, int interlace, const std::string& zlib) {
    std::string ihdr = be32_bytes(width) + be32_bytes(height) + std::string{8, 6, 0, 0, char(interlace)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib) +
           chunk("IEND", "");
}

std::vector<uint32_t> sleeve_picture(int side, uint32_t tint) {
    std::vector<uint32_t> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double d = std::hypot(x - side / 2.0, y - side / 2.0) * 256.0 / side;
            // The sine keeps this between 28 and 228, so it fits the green byte.
            auto ring = static_cast<uint32_t>(128 + 100 * std::sin(d)) & 0xFF;
            auto r = static_cast<uint32_t>(x * 255 / side);
            auto b = static_cast<uint32_t>(y * 255 / side);
            // Alpha is ORed in after the tint, so the picture stays opaque whatever the tint's top
            // byte holds.
            pixels[size_t(y) * side + x] = 0xFF000000u | ((r << 16 | ring << 8 | b) ^ tint);
        }
    return pixels;
}
