#pragma once
// /dev/fb0: a file-backed node whose file is the framebuffer memory, so the
// program's shared mapping is the file and frame() reads what it presented.
#include <cstdint>
#include <string>

#include "frame.hpp"
#include "log.hpp"
#include "umock.hpp"

namespace kit {

struct fb_config {
    unsigned xres = 320, yres = 240, bits_per_pixel = 32;
    unsigned line_length = 0; // bytes per line; 0: xres * bits_per_pixel / 8
    int vscreeninfo_error = 0; // errno for FBIOGET_VSCREENINFO, 0 to answer
    int fscreeninfo_error = 0;
    int blank_error = 0;       // errno for FBIOBLANK
};

class fake_fb {
public:
    fake_fb(detail::mock_dir& dir, const fb_config& config);

    // The framebuffer memory now: xres x yres pixels, line_length / 4 per line.
    frame current() const;
    // FBIOGET_VSCREENINFO, FBIOGET_FSCREENINFO, FBIOBLANK (args "blank=0"), ...
    const ioctl_log& log() const { return log_; }

private:
    detail::reply answer(detail::ioctl_call& call);
    fb_config config_;
    int backing_ = -1;
    ioctl_log log_;
};

} // namespace kit
