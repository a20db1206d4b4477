#pragma once
// In-process drawing tests: read and reset the back buffer.
#include <cstdint>
#include <cstring>

#include "display.hpp"
#include "draw.hpp"

inline uint32_t px(int x, int y) { return screen[y * SCREEN_W + x]; }

// A black frame and an empty layout check, as before a frame is drawn.
inline void clear_frame() {
    std::memset(screen, 0, sizeof screen);
    layout_reset();
}
