/*
 * Enlarges a panel frame by repeating its pixels and writes it as an RGB PNG through
 * stb_image_write, whose implementation is compiled in here with internal linkage.
 */
#include "png.hpp"

#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace vxsim {

int write_png(const std::string& path, const panel_frame& f, int scale) {
    // A frame that was never filled has no pixels and ends here, before any file is opened.
    if (f.pixels.empty() || scale < 1) {
        std::fprintf(stderr, "vxsim: %s: no frame to write\n", path.c_str());
        return -1;
    }
    const unsigned w = f.width * unsigned(scale), h = f.height * unsigned(scale);
    std::vector<unsigned char> rgb(std::size_t(w) * h * 3);
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++) {
            // Integer division repeats pixels: at scale 3, output columns 3 to 5 all read panel
            // column 1.
            std::uint32_t p = f.pixels[std::size_t(y / unsigned(scale)) * f.width + x / unsigned(scale)];
            unsigned char* out = &rgb[(std::size_t(y) * w + x) * 3];
            out[0] = (p >> 16) & 0xFF;
            out[1] = (p >> 8) & 0xFF;
            out[2] = p & 0xFF;
        }
    if (!stbi_write_png(path.c_str(), int(w), int(h), 3, rgb.data(), int(w * 3))) {
        std::fprintf(stderr, "vxsim: %s: cannot write the PNG file\n", path.c_str());
        return -1;
    }
    return 0;
}

} // namespace vxsim
