// art_load of a large and of a label-sized PNG: decode, box filter, disc cut.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "artwork.hpp"
#include "png_fixture.hpp"
#include "temp_dir.hpp"

namespace {

// Concentric rings over a diagonal gradient: detail everywhere, yet small
// enough as a PNG to stay under the 1 MiB file limit at 1024 x 1024.
std::vector<uint32_t> record_picture(int side) {
    std::vector<uint32_t> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double d = std::hypot(x - side / 2.0, y - side / 2.0) * 256.0 / side;
            auto ring = static_cast<uint32_t>(128 + 100 * std::sin(d)) & 0xFF;
            auto r = static_cast<uint32_t>(x * 255 / side);
            auto b = static_cast<uint32_t>(y * 255 / side);
            pixels[size_t(y) * side + x] = 0xFF000000u | r << 16 | ring << 8 | b;
        }
    return pixels;
}

void art_load_side(benchmark::State& state) {
    int side = int(state.range(0));
    temp_dir dir;
    std::string path = dir / "art.png";
    write_png(path, side, side, record_picture(side));
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    for (auto _ : state) {
        uint32_t* image = art_load(path.c_str(), 1);
        if (!image) {
            state.SkipWithError("picture refused");
            break;
        }
        benchmark::DoNotOptimize(image);
        free(image);
    }
}

} // namespace

BENCHMARK(art_load_side)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
