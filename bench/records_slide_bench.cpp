// The pick loop's slide: one eased frame drawn and flushed, five entries
// with artwork and the stock entry in view, in each theme; and a menu of
// forty entries with 500 x 500 pictures that idles, decoding ahead, and is
// then turned across its whole shelf. The panel is a plain buffer here, so
// only the drawing and the copy are measured.
//
// Instructions per frame (target at most 1 million): tools/bench-records.sh,
// which counts every frame of both with callgrind (vxbench-records).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "records.hpp"
#include "records_scenes.hpp"
#include "render.hpp"

namespace {

// Frame k of a slide from entry 2 to entry 1.
[[gnu::noinline]] void slide_frame_step(int k) { draw_slide_frame(2, 1, k % SLIDE_FRAMES); }

void slide_frame(benchmark::State& state) {
    temp_dir dir;
    slide_scene(dir);
    theme = static_cast<int>(state.range(0));
    render(20, 0, 1.5); // artwork decoded outside the timing
    int k = 0;
    for (auto _ : state)
        slide_frame_step(k++);
    state.counters["frames_per_s"] = benchmark::Counter(double(k), benchmark::Counter::kIsRate);
}

using clock_ms = std::chrono::duration<double, std::milli>;

// Per iteration: the menu opened afresh, its first frame, the idle decodes,
// and eleven frames for each of the forty turns; the slowest of those
// frames and the idle time are the counters.
void shelf_turn(benchmark::State& state) {
    temp_dir dir;
    turn_scene(dir);
    double slowest_ms = 0, idle_ms = 0, first_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        turn_open(dir);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        render(20, 0, sel);
        auto t1 = std::chrono::steady_clock::now();
        decode_ahead_while_idle();
        auto t2 = std::chrono::steady_clock::now();
        first_ms = clock_ms(t1 - t0).count();
        idle_ms = clock_ms(t2 - t1).count();
        slowest_ms = 0;
        for (int step = 0; step < n; step++) {
            sel = (step + 1) % n;
            for (int k = 0; k < SLIDE_FRAMES; k++) {
                auto start = std::chrono::steady_clock::now();
                draw_slide_frame(step, step + 1, k);
                slowest_ms = std::max(slowest_ms, clock_ms(std::chrono::steady_clock::now() - start).count());
            }
        }
    }
    state.counters["first_frame_ms"] = first_ms;
    state.counters["idle_decoding_ms"] = idle_ms;
    state.counters["slowest_turn_frame_ms"] = slowest_ms;
}

} // namespace

BENCHMARK(slide_frame)->Arg(0)->Arg(1)->ArgName("theme");
BENCHMARK(shelf_turn)->Unit(benchmark::kMillisecond)->Iterations(3);
