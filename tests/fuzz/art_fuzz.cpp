// Artwork decoding: any bytes as a PNG file from the SD card, as a label
// (square 0) and as a loading picture (square 1). What comes back is a
// whole 128 x 128 image or nothing.
#include <cstdlib>
#include <string>
#include <vector>

#include "artwork.hpp"
#include "fuzz_files.hpp"

namespace {

uint32_t crc32(const uint8_t* p, size_t len) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < len; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Rewrites the CRC of every whole chunk after the signature. The artwork
// path refuses a file with a wrong CRC before stb_image sees it; repaired,
// the mutations reach the decoder itself.
std::vector<uint8_t> with_good_crcs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(data, data + size);
    size_t at = 8;
    while (at + 12 <= out.size()) {
        size_t len = be32(&out[at]);
        if (len > out.size() - at - 12) break;
        uint32_t c = crc32(&out[at + 4], len + 4);
        for (int k = 0; k < 4; ++k) out[at + 8 + len + k] = uint8_t(c >> (24 - 8 * k));
        at += len + 12;
    }
    return out;
}

void load_both(const uint8_t* data, size_t size) {
    std::string path = fuzz_file("art.png", data, size);
    for (int square : {0, 1}) {
        uint32_t* image = art_load(fuzz_dir().c_str(), path.c_str(), square);
        if (!image) continue;
        // Read every pixel, so that a short allocation shows, and sample it
        // the way the shelf does, corners and beyond included.
        volatile uint32_t sum = 0;
        for (int i = 0; i < ART_SIZE * ART_SIZE; ++i) sum = sum ^ image[i];
        for (double u : {-0.5, 0.0, 0.5, 0.999, 1.0, 1.5})
            sum = sum ^ art_over(0x123456, image, u, 1.0 - u);
        free(image);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    load_both(data, size);
    std::vector<uint8_t> repaired = with_good_crcs(data, size);
    if (repaired != std::vector<uint8_t>(data, data + size))
        load_both(repaired.data(), repaired.size());
    return 0;
}
