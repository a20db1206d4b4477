#pragma once
// PNG fixtures for the artwork tests and benchmarks, encoded with
// stb_image_write, and crafted ones built chunk by chunk. Pixels are
// 0xAARRGGBB, row-major from the top left.
#include <cstdint>
#include <string>
#include <vector>

std::string png_encode(int width, int height, const std::vector<uint32_t>& argb);
// Writes the picture to path, creating parent directories.
void write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& argb);
// A picture of one colour.
void write_png(const std::string& path, int width, int height, uint32_t argb);
// Concentric rings over a diagonal gradient, its colours XORed with tint:
// detail everywhere, as on a record sleeve, yet small enough as a PNG to
// stay under the 1 MiB file limit at 1024 x 1024.
std::vector<uint32_t> sleeve_picture(int side, uint32_t tint = 0);

// Big-endian bytes of v, as PNG stores its numbers.
std::string be32_bytes(uint32_t v);
// A PNG chunk: length, type, data and the CRC of type and data.
std::string chunk(const std::string& type, const std::string& data);
// A zlib stream of stored blocks holding raw (its Adler-32 left zero, which
// stb_image does not check).
std::string zlib_stored(const std::string& raw);
// A well-formed PNG of an 8-bit RGBA picture whose image data is the given
// zlib stream, whatever it inflates to.
std::string png_with_data(uint32_t width, uint32_t height, int interlace, const std::string& zlib);
