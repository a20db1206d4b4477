#pragma once
// PNG fixtures for the artwork tests and benchmarks, encoded with
// stb_image_write. Pixels are 0xAARRGGBB, row-major from the top left.
#include <cstdint>
#include <string>
#include <vector>

std::string png_encode(int width, int height, const std::vector<uint32_t>& argb);
// Writes the picture to path, creating parent directories.
void write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& argb);
// A picture of one colour.
void write_png(const std::string& path, int width, int height, uint32_t argb);
