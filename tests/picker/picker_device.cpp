/*
 * Hashes presented frames and the back buffer alike, so equal RGB pixels give equal digests
 * whatever the stride or top byte, and polls conditions against a deadline.
 */
#include "picker_device.hpp"

#include "display.hpp"

namespace picker_test {

namespace {

// Feeds the low byte first: 0x112233 goes in as 0x33, 0x22, 0x11.
std::uint64_t fnv(std::uint64_t h, std::uint32_t rgb) {
    for (int shift = 0; shift < 24; shift += 8) {
        h ^= (rgb >> shift) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}

constexpr std::uint64_t FNV_START = 0xCBF29CE484222325ull;

} // namespace

std::uint64_t digest(const kit::frame& f) {
    // Too small a frame gives 0; of a larger one only the top-left part counts.
    if (f.width < SCREEN_W || f.height < SCREEN_H) return 0;
    std::uint64_t h = FNV_START;
    for (unsigned y = 0; y < SCREEN_H; y++)
        for (unsigned x = 0; x < SCREEN_W; x++) h = fnv(h, f.pixels[y * f.stride + x] & 0xFFFFFF);
    return h;
}

std::uint64_t screen_digest() {
    std::uint64_t h = FNV_START;
    for (std::uint32_t p : screen) h = fnv(h, p & 0xFFFFFF);
    return h;
}

kit::frame screen_frame() {
    return {SCREEN_W, SCREEN_H, SCREEN_W, {screen, screen + SCREEN_W * SCREEN_H}};
}

bool wait_for(const std::function<bool()>& ready, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // ready() is tested before the deadline, so it runs at least once even with a zero timeout.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace picker_test
