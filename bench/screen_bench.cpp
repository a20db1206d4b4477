// Drawing and presentation costs: a whole splash frame, the worst case of
// T's truncation, the countdown ring, and the two copies of fb_flush.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "boot_draw.hpp"
#include "display.hpp"
#include "screen.hpp"
#include "splash.hpp"

namespace {

void splash_frame(benchmark::State& state) {
    for (auto _ : state) {
        boot_splash("Mellow OS 2.4", "Loading");
        benchmark::DoNotOptimize(screen);
    }
}
BENCHMARK(splash_frame);

// 63 bytes that do not fit at all: 63 re-measures, nothing drawn.
void text_cut_to_nothing(benchmark::State& state) {
    std::string text(63, 'W');
    for (auto _ : state) {
        layout_reset();
        T(FONT_M, 0, 0, 7, text.c_str(), 0xFFFFFF);
        benchmark::DoNotOptimize(th_ntb);
    }
}
BENCHMARK(text_cut_to_nothing);

void countdown_ring(benchmark::State& state) {
    float end = -180;
    for (auto _ : state) {
        arc(0x4CB8E7, end);
        end = end >= 180 ? -180 : end + 1;
        benchmark::DoNotOptimize(screen);
    }
}
BENCHMARK(countdown_ring);

// fb_flush into a plain buffer: the panel record is left without a mapping
// so that no damage is reported, only the copy is measured.
void flush(benchmark::State& state, bool portrait) {
    std::vector<uint32_t> surface(size_t(SCREEN_W) * SCREEN_W);
    fb = surface.data();
    fbstride = portrait ? SCREEN_H : SCREEN_W;
    drm_panel = drm_display{};
    drm_panel.fd = -1;
    drm_panel.active = portrait;
    drm_panel.portrait = portrait;
    for (auto _ : state) {
        fb_flush();
        benchmark::DoNotOptimize(surface.data());
    }
    drm_panel = drm_display{};
}
BENCHMARK_CAPTURE(flush, straight, false);
BENCHMARK_CAPTURE(flush, transposed, true);

} // namespace
