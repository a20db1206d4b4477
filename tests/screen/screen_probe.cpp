// A small program built from the product's display module, so that device
// tests can drive the calls that no command of vxboot reaches on its own
// (damage reports of any shape, handing the frame over) under the preload.
//
//   screen_probe flush-null | flush-empty | flush-300 | keep
#include <cstdio>
#include <cstring>

#include "display.hpp"
#include "screen.hpp"

namespace {

void report(const char* what, int result) {
    std::printf("%s %d map=%d fd=%d active=%d\n", what, result, drm_panel.map != nullptr,
                drm_panel.fd >= 0, drm_panel.active);
}

int flush_rects(const char* kind) {
    static dirty_rect rects[300];
    int count = 0;
    if (!std::strcmp(kind, "flush-empty")) {
        rects[0] = {0, 0, 0, 240};
        rects[1] = {10, 10, 5, 20};
        rects[2] = {0, 5, 320, 5};
        count = 3;
    } else if (!std::strcmp(kind, "flush-300")) {
        for (int i = 0; i < 300; i++) rects[i] = {i, 0, i + 1, 1};
        rects[0] = {-1, 70000, 2, 70001}; // kept to their low 16 bits
        count = 300;
    }
    screen_flush(&drm_panel, count ? rects : nullptr, count ? count : 5);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || fb_open() < 0) return 2;
    if (!std::strcmp(argv[1], "keep")) {
        fb_flush();
        report("keep", screen_keep_frame(&drm_panel));
        report("again", screen_keep_frame(&drm_panel));
        if (drm_panel.active) fb_flush(); // the record stays usable after a refusal
        return 0;
    }
    return flush_rects(argv[1]);
}
