#pragma once
// stb_image as vxrecords uses it: PNG only, decoded from memory only, and no
// picture wider or taller than 1024 pixels. Every user of the decoder
// includes this header, so declarations and the one implementation agree.
#include <cstddef>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_NO_THREAD_LOCALS
#define STBI_MAX_DIMENSIONS 1024
#include <stb_image.h>

// True when data is a PNG signature followed by whole chunks with matching
// CRCs up to IEND. stb_image does not check CRCs, so a file corrupted on the
// card would otherwise be shown as whatever its damaged bytes decode to.
bool png_intact(const unsigned char* data, size_t size);

// stbi_load_from_memory with the given number of 8-bit channels (3 RGB, 4
// RGBA), for a picture whose compressed data may inflate to no more than its
// header needs: a stream that would inflate further fails the decode instead
// of taking memory. Null on failure; the pixels are released with
// stbi_image_free.
unsigned char* png_load(const unsigned char* data, size_t size, int* width, int* height,
                        int channels);
