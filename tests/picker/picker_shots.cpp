// Renders vxboot pick's screens for an autorun directory into PNG files,
// through the device kit's fake surface and DRM panel: the list and the
// carousel half-way through a slide, both after two unconfirmed starts of a
// system so that the crash warning shows.
//   vxboot-picker-shots <vxboot> <autorun dir> <crashing id>
// Prints the path of each PNG written.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "kit.hpp"
#include "menu.hpp"
#include "picker_device.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the picker without countdown and returns its first frame, or one from
// the middle of the slide after a turn; then ends it with SIGTERM.
kit::frame capture(const std::string& vxboot, const std::string& autorun, const std::string& state,
                   bool mid_slide) {
    kit::test_bed bed;
    auto& surface = bed.add_surface({});
    auto& card = bed.add_drm({});
    auto c = bed.start(vxboot, {.args = {"pick", autorun, state}, .env = {"VXBOOT_NOAUTO=1"}});
    surface.wait_sysex(17);
    kit::frame shot;
    if (mid_slide) {
        auto before = card.frames().size();
        surface.send(kit::hex("B0 64 01"));
        // The fourth frame of a slide is about half-way (offset 66 or 53).
        picker_test::wait_for([&] { return card.frames().size() >= before + 4; });
    }
    c.signal(SIGTERM);
    c.wait();
    auto frames = card.frames();
    if (!frames.empty()) shot = frames[mid_slide ? frames.size() - 2 : 0];
    return shot;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: vxboot-picker-shots <vxboot> <autorun dir> <crashing id>\n", stderr);
        return 1;
    }
    if (std::string why = kit::skip_reason(argv[1]); !why.empty()) {
        std::fprintf(stderr, "vxboot-picker-shots: %s\n", why.c_str());
        return 2;
    }
    temp_dir work;
    fs::copy(argv[2], work / "autorun", fs::copy_options::recursive);
    boot_state crashed{};
    state_started(&crashed, argv[3]);
    state_started(&crashed, argv[3]);
    std::string state = work / "state";
    if (state_save(state.c_str(), &crashed) != 0) return 2;

    std::string autorun = work / "autorun";
    kit::frame list = capture(argv[1], autorun, state, false);
    write_file(autorun + "/boot/carousel", "");
    kit::frame carousel = capture(argv[1], autorun, state, true);
    if (list.empty() || carousel.empty()) {
        std::fputs("vxboot-picker-shots: no frame was presented\n", stderr);
        return 2;
    }
    std::printf("%s\n", kit::save_png(list, "demo-picker-list").c_str());
    std::printf("%s\n", kit::save_png(carousel, "demo-picker-carousel").c_str());
    return 0;
}
