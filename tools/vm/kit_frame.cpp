// The frame that a program presents under the umockdev kit, as a binary PPM:
// the reference that the real-kernel stage compares its screendumps with.
//
//   vm-kit-frame OUT.ppm DEVICES PROGRAM ARGS...
//
// DEVICES is a comma-separated list of fb=WxH (a 32 bpp /dev/fb0) and
// drm=WxH (card 0 with one connected panel of that mode). The frame written
// is the dumb buffer when the program drove the DRM card, else /dev/fb0.
#include <cstdio>
#include <sstream>
#include <string>

#include "kit.hpp"

namespace {

bool size_of(const std::string& spec, unsigned* w, unsigned* h) {
    return std::sscanf(spec.c_str(), "%ux%u", w, h) == 2;
}

bool write_ppm(const kit::frame& f, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    std::fprintf(out, "P6\n%u %u\n255\n", f.width, f.height);
    for (unsigned y = 0; y < f.height; ++y)
        for (unsigned x = 0; x < f.width; ++x) {
            std::uint32_t p = f.rgb(x, y);
            unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, out);
        }
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: vm-kit-frame OUT.ppm DEVICES PROGRAM ARGS...\n", stderr);
        return 2;
    }
    if (std::string why = kit::skip_reason(argv[3]); !why.empty()) {
        std::fprintf(stderr, "vm-kit-frame: %s\n", why.c_str());
        return 2;
    }
    kit::test_bed bed;
    kit::fake_fb* fb = nullptr;
    kit::fake_drm* drm = nullptr;
    std::stringstream devices(argv[2]);
    for (std::string item; std::getline(devices, item, ',');) {
        unsigned w = 0, h = 0;
        if (item.rfind("fb=", 0) == 0 && size_of(item.substr(3), &w, &h)) {
            fb = &bed.add_fb({.xres = w, .yres = h});
        } else if (item.rfind("drm=", 0) == 0 && size_of(item.substr(4), &w, &h)) {
            drm = &bed.add_drm({.connectors = {{.modes = {kit::mode(static_cast<std::uint16_t>(w),
                                                                   static_cast<std::uint16_t>(h))}}}});
        } else {
            std::fprintf(stderr, "vm-kit-frame: bad device %s\n", item.c_str());
            return 2;
        }
    }
    run_options options;
    for (int i = 4; i < argc; ++i) options.args.push_back(argv[i]);
    run_result r = bed.run(argv[3], options);
    std::fputs(r.err.c_str(), stderr);
    if (!r.exited || r.status != 0) {
        std::fprintf(stderr, "vm-kit-frame: the program ended with %d (signal %d)\n", r.status, r.signal);
        return 1;
    }
    kit::frame f;
    if (drm && !drm->current().empty()) f = drm->current();
    else if (fb) f = fb->current();
    if (f.empty()) {
        std::fputs("vm-kit-frame: the program presented no frame\n", stderr);
        return 1;
    }
    return write_ppm(f, argv[1]) ? 0 : 1;
}
