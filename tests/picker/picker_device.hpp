#pragma once
// Shared pieces of the picker's device tests: the frames vxboot presented
// compared with frames drawn in-process from known inputs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "kit.hpp"

namespace picker_test {

// A presented frame as a 64-bit FNV-1a digest of its 320 x 240 RGB values.
std::uint64_t digest(const kit::frame& f);
// The same digest of the back buffer `screen`.
std::uint64_t screen_digest();
// The back buffer as a frame, for saving it next to a presented one.
kit::frame screen_frame();

// Polls ready() every 10 ms until it holds or timeout_ms passed.
bool wait_for(const std::function<bool()>& ready, int timeout_ms = 5000);

} // namespace picker_test
