#include "png_fixture.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "temp_dir.hpp"

namespace {

void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

} // namespace

std::string png_encode(int width, int height, const std::vector<uint32_t>& argb) {
    std::vector<unsigned char> rgba;
    rgba.reserve(argb.size() * 4);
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
