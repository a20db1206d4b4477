#pragma once
// Panel frames as PNG files, each panel pixel a square of scale x scale.
#include <string>

#include "panel_drm.hpp"

namespace vxsim {

// 0 on success, -1 when the file cannot be written (reported on stderr).
int write_png(const std::string& path, const panel_frame& f, int scale);

} // namespace vxsim
