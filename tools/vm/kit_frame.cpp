// The frame that a program presents under the umockdev kit, as a binary PPM:
// the reference that the real-kernel stage compares its screendumps with.
//
//   vm-kit-frame OUT.ppm DEVICES [--env=NAME=VALUE]... [--send=HEX]... [--term] [--status=N] PROGRAM ARGS...
//
// DEVICES is a comma-separated list of fb=WxH (a 32 bpp /dev/fb0) and
// drm=WxH (card 0 with one connected panel of that mode). The frame written
// is the dumb buffer when the program drove the DRM card, else /dev/fb0.
// With --send the control surface is there too: after its first messages
// have settled, each HEX (bytes without blanks) is sent in turn, waiting for
// the program's answer to settle; the system exclusive messages it sent go
// to OUT.sysex, one a line as hex without blanks (comma-joined). --term
// then ends the program with SIGTERM, for the frame of a menu that waits.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit.hpp"

namespace {

bool size_of(const std::string& text, unsigned* w, unsigned* h) {
    return std::sscanf(text.c_str(), "%ux%u", w, h) == 2;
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

// Waits until the program has sent nothing new for a while.
void settle(const kit::fake_surface& surface) {
    using namespace std::chrono;
    auto last = surface.sysex().size();
    auto quiet_since = steady_clock::now(), start = quiet_since;
    while (steady_clock::now() - quiet_since < milliseconds(400) && steady_clock::now() - start < seconds(10)) {
        std::this_thread::sleep_for(milliseconds(20));
        if (auto now = surface.sysex().size(); now != last) {
            last = now;
            quiet_since = steady_clock::now();
        }
    }
}

std::string joined(const std::vector<kit::bytes>& messages) {
    std::string out;
    for (const auto& m : messages) {
        std::string h = kit::to_hex(m);
        std::erase(h, ' ');
        out += (out.empty() ? "" : ",") + h;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: vm-kit-frame OUT.ppm DEVICES PROGRAM ARGS...\n", stderr);
        return 2;
    }
    int at = 3;
    run_options options;
    std::vector<std::string> steps;
    int status = 0; // the exit status the program must end with
    bool term = false;
    for (; at < argc && std::string(argv[at]).rfind("--", 0) == 0; ++at) {
        std::string opt = argv[at];
        if (opt.rfind("--env=", 0) == 0) options.env.push_back(opt.substr(6));
        else if (opt.rfind("--send=", 0) == 0) steps.push_back(opt.substr(7));
        else if (opt.rfind("--status=", 0) == 0) status = std::atoi(opt.c_str() + 9);
        else if (opt == "--term") term = true;
    }
    if (at >= argc) return 2;
    const char* program = argv[at];
    if (std::string why = kit::skip_reason(program); !why.empty()) {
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
    for (int i = at + 1; i < argc; ++i) options.args.push_back(argv[i]);
    kit::fake_surface* surface = steps.empty() ? nullptr : &bed.add_surface({});
    child c = bed.start(program, options);
    if (surface) {
        surface->wait_sysex(1);
        settle(*surface);
        for (const auto& step : steps) {
            surface->send(kit::hex(step));
            settle(*surface);
        }
    }
    if (term) c.signal(SIGTERM);
    run_result r = c.wait();
    if (surface) {
        FILE* out = std::fopen((std::string(argv[1]) + ".sysex").c_str(), "w");
        if (!out) return 1;
        std::fprintf(out, "%s\n", joined(surface->sysex()).c_str());
        std::fclose(out);
    }
    std::fputs(r.err.c_str(), stderr);
    if (!r.exited || r.status != status) {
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
