#pragma once
// The 320 x 240 back buffer and its presentation on /dev/fb0 or, where there
// is no framebuffer device, on a DRM panel (screen.hpp).
#include <cstdint>

inline constexpr int SCREEN_W = 320;
inline constexpr int SCREEN_H = 240;

// Row-major, 0x00RRGGBB, zero at start.
extern uint32_t screen[SCREEN_W * SCREEN_H];

// Pixel (0, 0) of the surface that fb_flush writes, and its pixels per line.
extern uint32_t* fb;
extern int fbstride;

int fb_open();
void fb_flush();
