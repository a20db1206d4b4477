// The pick loop's slide: one eased frame drawn and flushed, five entries
// with artwork and the stock entry in view, in each theme. The panel is a
// plain buffer here, so only the drawing and the copy are measured.
//
// Instructions per frame (target under 2 million):
//   valgrind --tool=callgrind --collect-atstart=no
//     --toggle-collect='*slide_frame_step*' build/native/bench/vxbench
//     --benchmark_filter=slide_frame --benchmark_min_time=0.01
//   then the total of `callgrind_annotate` divided by the number of calls
//   that `callgrind_annotate --tree=caller` shows for slide_frame_step.
#include <benchmark/benchmark.h>

#include <string>

#include "autorun_tree.hpp"
#include "display.hpp"
#include "png_fixture.hpp"
#include "records.hpp"
#include "render.hpp"
#include "temp_dir.hpp"

namespace {

constexpr int SLIDE_FRAMES = 11; // 180 ms at one frame per 16 ms

uint32_t panel_memory[SCREEN_W * SCREEN_H];

void catalogue_with_artwork(const std::string& autorun) {
    for (int i = 0; i < 5; i++) {
        std::string name = "system" + std::to_string(i);
        add_native_named(autorun, name, "System " + std::to_string(i));
        write_png(autorun + "/os/" + name + "/rvn-cover.png", 256, 256, 0xFF203040u * (i + 1));
    }
}

// Frame k of a slide from entry 2 to entry 1.
[[gnu::noinline]] void slide_frame_step(int k) {
    double t = double(k % SLIDE_FRAMES + 1) / SLIDE_FRAMES, rest = 1 - t;
    render(20, 0, 2 - (1 - rest * rest * rest));
    fb_flush();
}

void slide_frame(benchmark::State& state) {
    temp_dir dir;
    catalogue_with_artwork(dir / "autorun");
    records_start((dir / "autorun").c_str(), (dir / "state").c_str());
    theme = static_cast<int>(state.range(0));
    sel = 1;
    fb = panel_memory;
    fbstride = SCREEN_W;
    render(20, 0, 1.5); // artwork decoded and texture built outside the timing
    int k = 0;
    for (auto _ : state)
        slide_frame_step(k++);
    state.counters["frames_per_s"] = benchmark::Counter(double(k), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(slide_frame)->Arg(0)->Arg(1)->ArgName("theme");
