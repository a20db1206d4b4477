/*
 * Stands in for a framebuffer device by keeping its memory in an ordinary file that tests can read
 * back. The constructor settles the line length first, because the file size, the answers to the
 * program and the stride in current() all come from it, then sizes the file and attaches the ioctl
 * handler. Screen queries are answered from the stored configuration, and each recognised request
 * is logged with its outcome.
 */
#include "fake_fb.hpp"

#include <cstring>
#include <linux/fb.h>
#include <cerrno>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kit {

fake_fb::fake_fb(detail::mock_dir& dir, const fb_config& config) : config_(config) {
    // With 320 pixels of 32 bits, a length left at 0 becomes 320 * 32 / 8 = 1280 bytes.
    if (!config_.line_length) config_.line_length = config_.xres * config_.bits_per_pixel / 8;
    dir.add_device("P: /devices/platform/vxkit-fb/graphics/fb0\n"
                   "N: fb0=00\n"
                   "E: SUBSYSTEM=graphics\n"
                   "E: DEVNAME=/dev/fb0\n"
                   "A: dev=29:0\n");
    backing_ = dir.backing_file("/dev/fb0");
    // The cast makes the product an off_t; 1280 bytes by 240 lines gives a file of 307200 bytes.
    if (backing_ < 0 || ftruncate(backing_, off_t(config_.line_length) * config_.yres) != 0)
        throw std::runtime_error("fb0 backing file");
    dir.attach("/dev/fb0", [this](detail::ioctl_call& call) { return answer(call); });
}

frame fake_fb::current() const {
    frame f{config_.xres, config_.yres, config_.line_length / 4, {}};
    f.pixels.resize(std::size_t(f.stride) * f.height);
    // A short read leaves the remaining pixels at the zeros resize() put there; a failed read
    // returns a frame without pixels.
    ssize_t got = pread(backing_, f.pixels.data(), f.pixels.size() * 4, 0);
    if (got < 0) f.pixels.clear();
    return f;
}

detail::reply fake_fb::answer(detail::ioctl_call& call) {
    auto logged = [&](const char* name, std::string args, int error) {
        log_.add({name, std::move(args), error ? -1 : 0, error});
        return error ? detail::fail(error) : detail::reply{};
    };
    switch (call.request()) {
    case FBIOGET_VSCREENINFO: {
        auto* v = call.arg<fb_var_screeninfo>();
        if (!v) return logged("FBIOGET_VSCREENINFO", "", EFAULT);
        // With an error configured, the program's structure stays untouched, as only the errno is
        // reported.
        if (!config_.vscreeninfo_error) {
            *v = {};
            v->xres = v->xres_virtual = config_.xres;
            v->yres = v->yres_virtual = config_.yres;
            v->bits_per_pixel = config_.bits_per_pixel;
            // Offset, length and msb_right of each channel: red sits in bits 16 to 23, green in 8
            // to 15, blue in 0 to 7.
            v->red = {16, 8, 0};
            v->green = {8, 8, 0};
            v->blue = {0, 8, 0};
        }
        return logged("FBIOGET_VSCREENINFO", "", config_.vscreeninfo_error);
    }
    case FBIOGET_FSCREENINFO: {
        auto* f = call.arg<fb_fix_screeninfo>();
        if (!f) return logged("FBIOGET_FSCREENINFO", "", EFAULT);
        if (!config_.fscreeninfo_error) {
            *f = {};
            std::strncpy(f->id, "vxkit", sizeof f->id);
            f->smem_len = config_.line_length * config_.yres;
            f->line_length = config_.line_length;
            f->type = FB_TYPE_PACKED_PIXELS;
            f->visual = FB_VISUAL_TRUECOLOR;
        }
        return logged("FBIOGET_FSCREENINFO", "", config_.fscreeninfo_error);
    }
    case FBIOBLANK:
        return logged("FBIOBLANK", "blank=" + std::to_string(call.value()), config_.blank_error);
    default:
        return log_.unknown(call.request());
    }
}

} // namespace kit
