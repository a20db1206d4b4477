// art_load of a large and of a label-sized PNG: decode, box filter, disc cut.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "artwork.hpp"
#include "png_fixture.hpp"
#include "temp_dir.hpp"

namespace {

void art_load_side(benchmark::State& state) {
    int side = int(state.range(0));
    temp_dir dir;
    std::string path = dir / "art.png";
    write_png(path, side, side, sleeve_picture(side));
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    for (auto _ : state) {
        uint32_t* image = art_load(dir.path().c_str(), path.c_str(), 1);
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
