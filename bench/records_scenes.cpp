#include "records_scenes.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "art_cache.hpp"
#include "autorun_tree.hpp"
#include "display.hpp"
#include "png_fixture.hpp"
#include "records.hpp"
#include "render.hpp"

namespace {

uint32_t panel_memory[SCREEN_W * SCREEN_H];

void start(const temp_dir& dir) {
    for (int i = 0; i < MAX_ENTRIES; i++) {
        std::free(art[i]);
        art[i] = nullptr;
        art_checked[i] = 0;
    }
    records_start((dir / "autorun").c_str(), (dir / "state").c_str());
    theme = 0;
    fb = panel_memory;
    fbstride = SCREEN_W;
}

} // namespace

void slide_scene(const temp_dir& dir) {
    std::string autorun = dir / "autorun";
    for (int i = 0; i < 5; i++) {
        std::string name = "system" + std::to_string(i);
        add_native_named(autorun, name, "System " + std::to_string(i));
        write_png(autorun + "/os/" + name + "/rvn-cover.png", 256, 256, 0xFF203040u * (i + 1));
    }
    start(dir);
    sel = 1;
}

void turn_scene(const temp_dir& dir) {
    std::string autorun = dir / "autorun";
    for (int i = 0; i < MAX_ENTRIES - 1; i++) {
        std::string name = "system" + std::to_string(10 + i);
        add_native_named(autorun, name, "System " + std::to_string(i));
        write_png(autorun + "/os/" + name + "/rvn-record.png", 500, 500,
                  sleeve_picture(500, 0x010305u * uint32_t(i)));
    }
}

void turn_open(const temp_dir& dir) {
    start(dir);
    sel = 0;
}

void draw_slide_frame(double from, int to, int k) {
    double t = double(k + 1) / SLIDE_FRAMES, rest = 1 - t;
    render(20, 0, from + (1 - rest * rest * rest) * (to - from));
    fb_flush();
}

void decode_ahead_while_idle() {
    for (int j; (j = art_next_ahead(sel, false)) >= 0;)
        art_of(j);
}
