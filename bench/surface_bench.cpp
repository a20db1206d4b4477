// The surface reading path: message assembler plus menu_input per byte.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

#include "menu.hpp"
#include "surface.hpp"

// The fixed seed gives each run the same 1 MiB of bytes. The assembler and the selection live
// outside the timed loop, so a message cut off at the end of one pass continues into the next.
static void BM_AssembleAndDecode(benchmark::State& state) {
    std::vector<uint8_t> noise(1 << 20);
    std::mt19937 rng(1);
    for (auto& b : noise)
        b = uint8_t(rng());
    midi_assembler a{};
    int sel = 0;
    for (auto _ : state) {
        int actions = 0;
        for (uint8_t b : noise)
            if (midi_feed(a, b))
                actions += menu_input(a.msg, 40, &sel);
        // Keeps the sum observable; otherwise the compiler could drop decoding work whose result
        // nobody reads.
        benchmark::DoNotOptimize(actions);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(noise.size()));
    // Bytes as an inverted rate give seconds per byte: 2 iterations are 2097152 bytes, and in 0.01
    // s that yields about 4.77e-9, shown with the suffix n.
    state.counters["ns_per_byte"] = benchmark::Counter(
        double(state.iterations()) * double(noise.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AssembleAndDecode)->Unit(benchmark::kMillisecond);

// The assembler alone, for comparison with the full reading path above.
static void BM_Assemble(benchmark::State& state) {
    std::vector<uint8_t> noise(1 << 20);
    std::mt19937 rng(1);
    for (auto& b : noise)
        b = uint8_t(rng());
    midi_assembler a{};
    for (auto _ : state) {
        int messages = 0;
        for (uint8_t b : noise)
            messages += midi_feed(a, b);
        benchmark::DoNotOptimize(messages);
        // The assembler's final state counts as a result too, so its stores cannot be removed.
        benchmark::DoNotOptimize(a);
    }
    state.counters["ns_per_byte"] = benchmark::Counter(
        double(state.iterations()) * double(noise.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Assemble)->Unit(benchmark::kMillisecond);
