// The one translation unit that compiles stb_image's decoder, configured by
// png_decode.hpp: artwork comes from a user's SD card, so no code for other
// formats or for reading files on its own is built in. Also the chunk check
// that stb_image leaves out, and the bound on the inflated data that it
// lacks.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

// File-scope because stb_image's allocation hooks are macros without a
// context argument.
//
// inflate_cap and file_size: set by png_load for the length of one decode,
// 0 outside it: the largest buffer the inflated image data may grow into,
// and the size of the file, which its IDAT bytes cannot exceed.
//
// kept: blocks stb_image has released, held for the next decode. Each
// decode goes through three or four buffers of about the picture's size
// (the collected IDAT bytes, the inflated data, the pixels, and the pixels
// in the requested channels); released, the C library hands such blocks
// back to the kernel (unmapped, or trimmed off the heap) and the next
// decode faults every page in again, which costs more than a tenth of a
// cover's decode. Only blocks of KEEP_FROM bytes or more are kept, at most
// KEPT_BYTES_MAX of them together, so what stays held between decodes is
// small beside the pictures the menu keeps.
size_t inflate_cap;
size_t file_size;

constexpr size_t KEEP_FROM = 64 * 1024;
constexpr size_t KEPT_BYTES_MAX = 1024 * 1024;

struct kept_block {
    void* p;
    size_t size;
};
kept_block kept[4]; // four buffers when the channels are converted
size_t kept_bytes;

void release(kept_block& k) {
    free(k.p);
    kept_bytes -= k.size;
    k = {};
}

// The smallest kept block that holds size bytes. When none does, the kept
// blocks too small for it are released first, so pictures that grow from
// one decode to the next do not hold both their old and new blocks.
void* take(size_t size) {
    if (size < KEEP_FROM)
        return malloc(size);
    kept_block* best = nullptr;
    for (kept_block& k : kept)
        if (k.p && k.size >= size && (!best || k.size < best->size))
            best = &k;
    if (!best) {
        for (kept_block& k : kept)
            if (k.p && k.size < size)
                release(k);
        return malloc(size);
    }
    void* p = best->p;
    kept_bytes -= best->size;
    *best = {};
    return p;
}

void give(void* p) {
    if (!p)
        return;
    size_t size = malloc_usable_size(p);
    if (size >= KEEP_FROM && kept_bytes + size <= KEPT_BYTES_MAX)
        for (kept_block& k : kept)
            if (!k.p) {
                k = {p, size};
                kept_bytes += size;
                return;
            }
    free(p);
}

// stb_image grows two buffers: the collected IDAT bytes, bounded by the
// file, and the inflated data, bounded by nothing but the compressed
// stream. Only the second is held to the picture's needs; a refused growth
// fails the decode. The IDAT bytes get room for the whole file at once, as
// encoders commonly split them into chunks of 8 KiB and each doubling
// would copy them; a block that is already large enough is kept as it is.
void* grow(void* p, size_t size, bool inflating) {
    if (inflating && inflate_cap != 0 && size > inflate_cap)
        return nullptr;
    if (!p)
        return take(inflating ? size : std::max(size, file_size));
    if (malloc_usable_size(p) >= size)
        return p;
    return realloc(p, size);
}

} // namespace

#define STBI_MALLOC(size) take(size)
#define STBI_FREE(p) give(p)
#define STBI_REALLOC_SIZED(p, old_size, new_size)                                                  \
    grow(p, new_size, std::string_view(__func__) == "stbi__zexpand")
#define STB_IMAGE_IMPLEMENTATION
#include "png_decode.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Slicing by eight: table k gives the CRC of a byte followed by k zero
// bytes, so eight bytes are folded in with eight independent lookups.
using crc_tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr crc_tables make_crc_tables() {
    crc_tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (uint32_t n = 0; n < 256; ++n)
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
}

constexpr crc_tables CRC = make_crc_tables();

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t crc32(const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t lo = c ^ le32(p), hi = le32(p + 4);
        c = CRC[7][lo & 0xFF] ^ CRC[6][lo >> 8 & 0xFF] ^ CRC[5][lo >> 16 & 0xFF] ^ CRC[4][lo >> 24] ^
            CRC[3][hi & 0xFF] ^ CRC[2][hi >> 8 & 0xFF] ^ CRC[1][hi >> 16 & 0xFF] ^ CRC[0][hi >> 24];
    }
    for (; n > 0; ++p, --n)
        c = CRC[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The header fields that fix the size of the image data.
struct header {
    uint32_t width, height;
    unsigned depth, channels;
    bool interlaced;
};

// Samples a pixel for each colour type; 0 for a type PNG does not define.
unsigned channels_of(unsigned colour_type) {
    switch (colour_type) {
    case 0: return 1; // grey
    case 2: return 3; // RGB
    case 3: return 1; // palette index
    case 4: return 2; // grey and alpha
    case 6: return 4; // RGBA
    default: return 0;
    }
}

// The IHDR chunk, which PNG puts first; false when it is not there.
bool read_header(const unsigned char* data, size_t size, header& h) {
    constexpr size_t at = sizeof SIGNATURE + 8;
    if (size < at + 13 || be32(data + sizeof SIGNATURE) != 13 ||
        memcmp(data + sizeof SIGNATURE + 4, "IHDR", 4) != 0)
        return false;
    h = {be32(data + at), be32(data + at + 4), data[at + 8], channels_of(data[at + 9]),
         data[at + 12] != 0};
    return h.channels != 0 && h.depth != 0 && h.depth <= 16;
}

// Bytes of image data for rows of width pixels: a filter byte and the
// packed samples of each row.
uint64_t rows_bytes(uint64_t rows, uint64_t width, const header& h) {
    if (rows == 0 || width == 0)
        return 0;
    return rows * (1 + (width * h.channels * h.depth + 7) / 8);
}

// What the inflated data must hold: the rows of the picture, or with Adam7
// interlacing the rows of each of its seven reduced passes.
uint64_t image_data_bytes(const header& h) {
    if (!h.interlaced)
        return rows_bytes(h.height, h.width, h);
    struct pass {
        unsigned x0, y0, dx, dy;
    };
    constexpr pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t sum = 0;
    for (const pass& p : ADAM7) {
        uint64_t w = h.width > p.x0 ? (h.width - p.x0 + p.dx - 1) / p.dx : 0;
        uint64_t r = h.height > p.y0 ? (h.height - p.y0 + p.dy - 1) / p.dy : 0;
        sum += rows_bytes(r, w, h);
    }
    return sum;
}

// stb_image inflates into a buffer of its first guess (the data without
// interlacing, with packed samples counted per channel) and doubles it
// whenever the data outgrow it. The cap is the first of those sizes that
// holds what the header needs: without interlacing the guess itself, so
// one byte more is refused.
uint64_t inflate_buffer_cap(const header& h) {
    uint64_t guess = uint64_t(h.height) * ((uint64_t(h.width) * h.depth + 7) / 8 * h.channels) +
                     h.height;
    uint64_t need = image_data_bytes(h), cap = guess;
    while (cap != 0 && cap < need)
        cap *= 2;
    return cap;
}

} // namespace

bool png_intact(const unsigned char* data, size_t size) {
    if (size < sizeof SIGNATURE || memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0)
        return false;
    size_t pos = sizeof SIGNATURE;
    // Each chunk: length, type, length bytes of data, CRC of type and data.
    while (size - pos >= 12) {
        size_t length = be32(data + pos);
        if (length > size - pos - 12)
            return false;
        const unsigned char* type = data + pos + 4;
        if (crc32(type, length + 4) != be32(type + 4 + length))
            return false;
        if (memcmp(type, "IEND", 4) == 0)
            return true;
        pos += 12 + length;
    }
    return false;
}

unsigned char* png_load(const unsigned char* data, size_t size, int* width, int* height,
                        int channels) {
    header h;
    if (size > INT32_MAX || !read_header(data, size, h))
        return nullptr;
    uint64_t cap = inflate_buffer_cap(h);
    if (cap == 0 || cap > SIZE_MAX)
        return nullptr;
    inflate_cap = static_cast<size_t>(cap);
    file_size = size;
    int file_channels = 0;
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), width, height,
                                                  &file_channels, channels);
    inflate_cap = 0;
    file_size = 0;
    return pixels;
}
