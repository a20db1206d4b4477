/*
 * Compile-time colours handed to the drawing calls of the boot screens. Every value leaves its top
 * byte zero, so none can equal the 0xFFFFFFFF that the picker's item painting uses for a point
 * outside the shape.
 */
#pragma once
// The palette of vxboot's screens (splash, picker, SD card access).
#include <cstdint>

namespace colour {
inline constexpr uint32_t background = 0x0C1215;
inline constexpr uint32_t header = 0x141B1F;
inline constexpr uint32_t rule = 0xC8061C;
inline constexpr uint32_t accent = 0x4CB8E7;
inline constexpr uint32_t dim = 0x8696A0;
inline constexpr uint32_t bright = 0xE8EEF6;
inline constexpr uint32_t logo_dark = 0x3A4046;
inline constexpr uint32_t row_text = 0xB5BCC2;
inline constexpr uint32_t row_fill = 0x242B31;
inline constexpr uint32_t bevel_light = 0x42494F;
inline constexpr uint32_t bevel_dark = 0x080B0D;
inline constexpr uint32_t shade = 0x192227;
inline constexpr uint32_t edge = 0x30383E;
inline constexpr uint32_t warning = 0xF55B1E;
} // namespace colour
