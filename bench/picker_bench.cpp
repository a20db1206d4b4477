// Time per picker frame (the instruction counts come from vxbench-picker
// under callgrind).
#include <benchmark/benchmark.h>

#include "display.hpp"
#include "picker_frames.hpp"

static void draw_frames(benchmark::State& state, const picker_frame& frame) {
    static entry ent[BENCH_ENTRIES];
    bench_entries(ent, BENCH_ENTRIES);
    for (auto _ : state) {
        picker_draw(ent, BENCH_ENTRIES, frame.carousel ? 10 : BENCH_ENTRIES - 1, 1, frame);
        benchmark::DoNotOptimize(screen[0]);
    }
}

static void BM_PickerListFrame(benchmark::State& state) { draw_frames(state, BENCH_LIST_FRAME); }
static void BM_PickerCarouselFrame(benchmark::State& state) {
    draw_frames(state, BENCH_CAROUSEL_FRAME);
}
BENCHMARK(BM_PickerListFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickerCarouselFrame)->Unit(benchmark::kMicrosecond);
