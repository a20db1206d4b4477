// A 240 x 240 cover decoded to RGBA as art_load decodes it (the chunk and
// CRC check, then stb_image with its inflate bounded), beside libpng's
// simplified API on the same bytes (libpng for this comparison only); and
// the CRC check alone, in bytes per second.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_decode.hpp"
#include "png_fixture.hpp"

namespace {

// Concentric grooves over a diagonal gradient: detail everywhere, as on a
// record sleeve.
const std::string& cover() {
    static const std::string png = [] {
        const int side = 240;
        std::vector<uint32_t> pixels(size_t(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                double d = std::hypot(x - side / 2.0, y - side / 2.0) * 256.0 / side;
                auto ring = static_cast<uint32_t>(128 + 100 * std::sin(d)) & 0xFF;
                auto r = static_cast<uint32_t>(x * 255 / side);
                auto b = static_cast<uint32_t>(y * 255 / side);
                pixels[size_t(y) * side + x] = 0xFF000000u | r << 16 | ring << 8 | b;
            }
        return png_encode(side, side, pixels);
    }();
    return png;
}

const unsigned char* bytes() { return reinterpret_cast<const unsigned char*>(cover().data()); }

void cover_decode_checked(benchmark::State& state) {
    for (auto _ : state) {
        int width = 0, height = 0;
        if (!png_intact(bytes(), cover().size())) {
            state.SkipWithError("refused");
            break;
        }
        unsigned char* rgba = png_load(bytes(), cover().size(), &width, &height, 4);
        benchmark::DoNotOptimize(rgba);
        stbi_image_free(rgba);
    }
    state.counters["file_bytes"] = double(cover().size());
}

// The pixels in a buffer of their own each time, as art_load would need.
void cover_decode_libpng(benchmark::State& state) {
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, cover().data(), cover().size())) {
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
    for (auto _ : state)
        benchmark::DoNotOptimize(png_intact(bytes(), cover().size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cover().size()));
}

} // namespace

BENCHMARK(cover_decode_checked)->Unit(benchmark::kMicrosecond);
BENCHMARK(cover_decode_libpng)->Unit(benchmark::kMicrosecond);
BENCHMARK(cover_crc_check)->Unit(benchmark::kMicrosecond);
