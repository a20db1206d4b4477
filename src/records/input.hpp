#pragma once
// The records menu's reading of surface messages: browsing, SHIFT+turn
// theme switching, pads, the encoder push, SHIFT+push pinning and the
// power-off answers.
#include <cstdint>

inline constexpr int HANDLE_NOTHING = 0;
inline constexpr int HANDLE_BOOT = 1;
inline constexpr int HANDLE_POWER_OFF = 3;

// Applies one complete message (status, data 1, data 2) to the menu state;
// HANDLE_NOTHING, HANDLE_BOOT or HANDLE_POWER_OFF. Sets *changed to 1 when
// the menu changed in a way that restarts the countdown and the slide;
// never clears it.
int handle(const uint8_t msg[3], int* changed);
