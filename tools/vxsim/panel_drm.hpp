#pragma once
// The simulated device panel: a DRM card /dev/dri/card0 with one connected
// panel of 320 x 240 (or 240 x 320, scanned in portrait) on the test kit's
// umockdev layer. Unlike the kit's own DRM fake it keeps no history: every
// presented frame (each DIRTYFB) goes to a callback and is forgotten.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "umock.hpp"

namespace vxsim {

// Pixels as the panel received them: width x height words 0x00RRGGBB.
struct panel_frame {
    unsigned width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

class panel_drm {
public:
    using presented = std::function<void(panel_frame)>;
    panel_drm(kit::detail::mock_dir& dir, bool portrait, presented on_frame);

private:
    kit::detail::reply answer(kit::detail::ioctl_call& call);
    kit::detail::reply resources(kit::detail::ioctl_call& call);
    kit::detail::reply connector(kit::detail::ioctl_call& call);
    kit::detail::reply create_dumb(kit::detail::ioctl_call& call);
    kit::detail::reply dirty(kit::detail::ioctl_call& call);

    unsigned width_, height_;
    presented on_frame_;
    int backing_ = -1;
    std::mutex mutex_; // the dumb buffer's geometry
    std::uint32_t pitch_ = 0, dumb_height_ = 0, dumb_width_ = 0;
};

} // namespace vxsim
