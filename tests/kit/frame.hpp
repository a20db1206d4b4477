#pragma once
// A presented frame as the test saw it: the pixels of a framebuffer or a dumb
// buffer, 32-bit words 0x00RRGGBB, row-major with `stride` words per line.
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct frame {
    unsigned width = 0, height = 0, stride = 0;
    std::vector<std::uint32_t> pixels; // stride * height words

    bool empty() const { return pixels.empty(); }
    // The word at (x, y), or 0xDEADBEEF outside the frame (never a colour
    // the programs draw, so a wrong coordinate shows in the failure).
    std::uint32_t pixel(unsigned x, unsigned y) const;
    // The same with the ignored top byte cleared.
    std::uint32_t rgb(unsigned x, unsigned y) const { return pixel(x, y) & 0xFFFFFFu; }
};

// Writes the frame as <build tree>/tests/kit-frames/<name>.png and returns the path.
std::string save_png(const frame& f, const std::string& name);
// save_png only when the current test has already failed; for debugging.
void save_png_if_failed(const frame& f, const std::string& name);

} // namespace kit
