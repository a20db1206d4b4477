#pragma once
// The live simulator: one program run at a time, shown and driven from a web
// page served on 127.0.0.1.
#include "session.hpp"

namespace vxsim {

// Serves until SIGINT or SIGTERM; port 0 takes any free port, the default
// tries a few ports upwards when taken. Returns the exit status.
int serve(const run_config& first, int port, bool port_given);

} // namespace vxsim
