// The records menu on its boot path: one shelf frame in
// each theme with artwork on every entry, and the peak memory of `list`
// over a full catalogue of 1 MiB artwork files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "artwork.hpp"
#include "autorun_tree.hpp"
#include "png_fixture.hpp"
#include "records.hpp"
#include "render.hpp"
#include "run.hpp"
#include "temp_dir.hpp"

namespace {

// A label picture with a soft-edged disc, so the frame samples opaque,
// blended and transparent artwork pixels.
std::vector<uint32_t> label_picture(int side, uint32_t rgb) {
    std::vector<uint32_t> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double d = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
            double a = std::clamp(side / 2.0 - d, 0.0, 1.0);
            uint32_t shade = static_cast<uint32_t>((x ^ y) & 0x3F);
            pixels[size_t(y) * side + x] = static_cast<uint32_t>(a * 255) << 24 | (rgb + shade);
        }
    return pixels;
}

// Five entries, each with its artwork loaded, the middle one selected.
void shelf_with_artwork(const temp_dir& dir) {
    n = 5;
    for (int i = 0; i < n; i++) {
        ent[i] = entry{};
        std::snprintf(ent[i].id, sizeof ent[i].id, "os%d", i);
        std::snprintf(ent[i].label, sizeof ent[i].label, "System %d", i);
        std::string path = dir / ("art" + std::to_string(i) + ".png");
        write_png(path, 256, 256, label_picture(256, 0x203040u * (i + 1)));
        art[i] = art_load(dir.path().c_str(), path.c_str(), 1);
        art_checked[i] = 1;
    }
    sel = 2;
}

void shelf_frame(benchmark::State& state) {
    temp_dir dir;
    shelf_with_artwork(dir);
    theme = static_cast<int>(state.range(0));
    render(5, 0, sel); // a first frame outside the timing
    for (auto _ : state) {
        render(5, 0, sel);
        benchmark::ClobberMemory();
    }
}

// A picture just under the 1 MiB file limit that decodes to 4 MiB: noise in
// its top rows, flat below.
std::string heavy_png() {
    const int side = 1024;
    std::vector<uint32_t> pixels(size_t(side) * side, 0xFF405060u);
    uint32_t x = 1;
    for (size_t i = 0; i < size_t(side) * 200; i++) {
        x = x * 1664525u + 1013904223u;
        pixels[i] = 0xFF000000u | x >> 8;
    }
    return png_encode(side, side, pixels);
}

void list_peak_memory(benchmark::State& state) {
    temp_dir dir;
    std::string a = dir / "autorun";
    std::string png = heavy_png();
    if (png.size() > 1048576) {
        state.SkipWithError("fixture over the 1 MiB file limit");
        return;
    }
    for (int i = 0; i < MAX_ENTRIES - 1; i++) {
        std::string name = "sys" + std::to_string(10 + i);
        add_autorun(a, name);
        write_file(a + "/os/" + name + "/rvn-record.png", png);
    }
    // GNU time reports the child's own high-water mark; the rusage of a
    // child forked from this process would include the benchmark's pages.
    if (!std::filesystem::exists("/usr/bin/time")) {
        state.SkipWithError("no /usr/bin/time");
        return;
    }
    long peak_kib = 0;
    for (auto _ : state) {
        run_result r = run_program("/usr/bin/time", {.args = {"-f", "peak %M", VXRECORDS_PATH,
                                                              "list", a, dir / "state"}});
        size_t at = r.err.rfind("peak ");
        if (r.status != 0 || r.out.find("|art\n") == std::string::npos || at == std::string::npos) {
            state.SkipWithError("list failed or found no artwork");
            break;
        }
        peak_kib = std::atol(r.err.c_str() + at + 5);
    }
    state.counters["file_bytes"] = double(png.size());
    state.counters["peak_rss_KiB"] = double(peak_kib);
}

} // namespace

BENCHMARK(shelf_frame)->Arg(0)->Arg(1)->ArgName("theme")->Unit(benchmark::kMicrosecond);
BENCHMARK(list_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond);
