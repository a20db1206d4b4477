// Draws a number of picker frames of one kind, for counting instructions per
// frame with callgrind:
//   valgrind --tool=callgrind --toggle-collect='picker_draw*' vxbench-picker list 100
// then divide the collected Ir by the number of frames (tools/bench-picker.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picker_frames.hpp"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "carousel") != 0)) {
        std::fputs("usage: vxbench-picker list|carousel <frames>\n", stderr);
        return 1;
    }
    static entry ent[BENCH_ENTRIES];
    bench_entries(ent, BENCH_ENTRIES);
    bool carousel = argv[1][0] == 'c';
    int frames = std::atoi(argv[2]);
    for (int i = 0; i < frames; i++)
        picker_draw(ent, BENCH_ENTRIES, carousel ? 10 : BENCH_ENTRIES - 1, 1,
                    carousel ? BENCH_CAROUSEL_FRAME : BENCH_LIST_FRAME);
    return 0;
}
