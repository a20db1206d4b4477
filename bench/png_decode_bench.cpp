// A 240 x 240 cover decoded to RGBA as art_load decodes it (the chunk and
// CRC check, then stb_image with its inflate bounded), beside libpng's
// simplified API on the same bytes (libpng for this comparison only); and
// the CRC check alone, in bytes per second. The argument is the size of
// the IDAT chunks: 0 for one chunk, as stb_image_write writes it, 8192 as
// libpng and most tools write it.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_decode.hpp"
#include "png_fixture.hpp"

namespace {

// A 240 x 240 cover with detail everywhere, as on a record sleeve.
std::string drawn_cover() { return png_encode(240, 240, sleeve_picture(240)); }

uint32_t be32(const std::string& s, size_t at) {
    auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(s[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The same file with its image data cut into IDAT chunks of the given size.
std::string split_idat(const std::string& png, size_t piece) {
    std::string out = png.substr(0, 8), data;
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at)) {
        std::string type = png.substr(at + 4, 4);
        if (type == "IDAT") {
            data += png.substr(at + 8, be32(png, at));
            continue;
        }
        if (type == "IEND")
            for (size_t i = 0; i < data.size(); i += piece)
                out += chunk("IDAT", data.substr(i, piece));
        out += png.substr(at, 12 + be32(png, at));
    }
    return out;
}

const std::string& cover(int64_t idat_chunk) {
    static const std::string whole = drawn_cover();
    static const std::string split = split_idat(whole, 8192);
    return idat_chunk == 0 ? whole : split;
}

void cover_decode_checked(benchmark::State& state) {
    const std::string& png = cover(state.range(0));
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.data());
    for (auto _ : state) {
        int width = 0, height = 0;
        if (!png_intact(bytes, png.size())) {
            state.SkipWithError("refused");
            break;
        }
        unsigned char* rgba = png_load(bytes, png.size(), &width, &height, 4);
        benchmark::DoNotOptimize(rgba);
        stbi_image_free(rgba);
    }
    state.counters["file_bytes"] = double(png.size());
}

// The pixels in a buffer of their own each time, as art_load would need.
void cover_decode_libpng(benchmark::State& state) {
    const std::string& png = cover(state.range(0));
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
            state.SkipWithError("libpng refused");
            break;
        }
        image.format = PNG_FORMAT_RGBA;
        auto* rgba = static_cast<unsigned char*>(std::malloc(PNG_IMAGE_SIZE(image)));
        png_image_finish_read(&image, nullptr, rgba, 0, nullptr);
        benchmark::DoNotOptimize(rgba);
        std::free(rgba);
    }
}

void cover_crc_check(benchmark::State& state) {
    const std::string& png = cover(0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(png_intact(bytes, png.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(png.size()));
}

} // namespace

BENCHMARK(cover_decode_checked)
    ->Arg(0)
    ->Arg(8192)
    ->ArgName("idat_chunk")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(cover_decode_libpng)
    ->Arg(0)
    ->Arg(8192)
    ->ArgName("idat_chunk")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(cover_crc_check)->Unit(benchmark::kMicrosecond);
