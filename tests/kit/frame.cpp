/*
 * Reads single pixels out of a captured frame with a bounds check and writes whole frames as PNG
 * files through that same read, so line padding is left out of the image.
 */
#include "frame.hpp"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace kit {

std::uint32_t frame::pixel(unsigned x, unsigned y) const {
    // The last test covers a buffer shorter than its geometry claims.
    if (x >= width || y >= height || std::size_t(y) * stride + x >= pixels.size()) return 0xDEADBEEFu;
    return pixels[std::size_t(y) * stride + x];
}

std::string save_png(const frame& f, const std::string& name) {
    std::filesystem::path dir = VXKIT_FRAME_DIR;
    std::filesystem::create_directories(dir);
    std::vector<unsigned char> rgb;
    rgb.reserve(std::size_t(f.width) * f.height * 3);
    for (unsigned y = 0; y < f.height; ++y)
        for (unsigned x = 0; x < f.width; ++x) {
            std::uint32_t p = f.pixel(x, y);
            // The top byte is dropped, so a marker word 0xDEADBEEF becomes the bytes AD BE EF.
            rgb.push_back((p >> 16) & 0xFF);
            rgb.push_back((p >> 8) & 0xFF);
            rgb.push_back(p & 0xFF);
        }
    std::string path = (dir / (name + ".png")).string();
    // A frame with a zero side produces no file, yet its path is still returned.
    if (f.width && f.height)
        stbi_write_png(path.c_str(), int(f.width), int(f.height), 3, rgb.data(), int(f.width) * 3);
    return path;
}

void save_png_if_failed(const frame& f, const std::string& name) {
    if (::testing::Test::HasFailure()) {
        std::string path = save_png(f, name);
        std::fprintf(stderr, "frame of the failed test written to %s\n", path.c_str());
    }
}

} // namespace kit
