// Feeds 1 MiB of random surface bytes through the reading path (the message
// assembler, and menu_input on every complete message) a number of times, for
// counting instructions per byte with callgrind:
//   valgrind --tool=callgrind --toggle-collect='surface_read*' vxbench-surface 4
// then divide the collected Ir by 4 MiB (tools/bench-surface.sh).
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "menu.hpp"
#include "surface.hpp"

// Out of line, so that callgrind can collect exactly this loop: the loop of
// BM_AssembleAndDecode.
[[gnu::noinline]] static long surface_read(const std::vector<uint8_t>& noise, int rounds,
                                           int* sel_out) {
    midi_assembler a{};
    int sel = 0;
    long actions = 0;
    for (; rounds > 0; rounds--)
        for (uint8_t b : noise)
            if (midi_feed(a, b))
                actions += menu_input(a.msg, 40, &sel);
    *sel_out = sel;
    return actions;
}

int main(int argc, char** argv) {
    if (argc != 2 || std::atoi(argv[1]) <= 0) {
        std::fputs("usage: vxbench-surface <rounds of 1 MiB>\n", stderr);
        return 1;
    }
    std::vector<uint8_t> noise(1 << 20);
    std::mt19937 rng(1);
    for (auto& b : noise)
        b = uint8_t(rng());
    int sel = 0;
    long actions = surface_read(noise, std::atoi(argv[1]), &sel);
    std::printf("%ld actions, selection %d\n", actions, sel);
    return 0;
}
