// Draws records frames for counting instructions with callgrind, each frame
// dumped on its own (tools/bench-records.sh):
//   valgrind --tool=callgrind --collect-atstart=no vxbench-records slide 11
//     eleven frames of a slide with five covers in view;
//   valgrind --tool=callgrind --collect-atstart=no vxbench-records turn
//     the first frame of forty entries with 500 x 500 pictures, then, after
//     the decodes ahead of an idle menu, every frame of turns across the
//     whole shelf. The idle time goes to standard error.
// Natively the counting requests do nothing.
#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records.hpp"
#include "records_scenes.hpp"
#include "render.hpp"

namespace {

template <class Frame> void counted(Frame frame) {
    CALLGRIND_TOGGLE_COLLECT;
    frame();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS;
}

void slide(int frames) {
    temp_dir dir;
    slide_scene(dir);
    render(20, 0, 1.5); // artwork decoded beforehand
    for (int k = 0; k < frames; k++)
        counted([&] { draw_slide_frame(2, 1, k % SLIDE_FRAMES); });
}

void turn() {
    temp_dir dir;
    turn_scene(dir);
    turn_open(dir);
    counted([] { render(20, 0, sel); });
    auto idle_start = std::chrono::steady_clock::now();
    decode_ahead_while_idle();
    std::chrono::duration<double, std::milli> idle = std::chrono::steady_clock::now() - idle_start;
    std::fprintf(stderr, "idle decoding: %.1f ms\n", idle.count());
    for (int step = 0; step < n; step++) {
        sel = (step + 1) % n;
        for (int k = 0; k < SLIDE_FRAMES; k++)
            counted([&] { draw_slide_frame(step, step + 1, k); });
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "slide") == 0)
        slide(std::atoi(argv[2]));
    else if (argc == 2 && std::strcmp(argv[1], "turn") == 0)
        turn();
    else {
        std::fputs("usage: vxbench-records slide <frames> | turn\n", stderr);
        return 1;
    }
    return 0;
}
