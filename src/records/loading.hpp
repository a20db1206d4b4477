#pragma once
// The loading screen shown while the "rvn-os" entry starts: its picture
// "boot/art/rvn-loading.png" of 248 x 75 (or a text title) and two lines.

inline constexpr int LOADING_W = 248;
inline constexpr int LOADING_H = 75;
inline constexpr int LOADING_X = 36;
inline constexpr int LOADING_Y = 59;

// Draws the whole frame and its layout check, like a frame of render.
void draw_rvn_loading();
