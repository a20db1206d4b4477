// vxsim: the device simulator for developing the menus and packaging
// systems. Runs the real vxboot or vxrecords on the device test kit's fake
// panel, control surface and power key, live in a web page or from a script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script.hpp"
#include "server.hpp"

namespace {

int usage() {
    std::fputs("usage: vxsim [--port <n>] [--portrait] vxboot|vxrecords|<program> <arguments...>\n"
               "       vxsim script <file>\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "script") == 0) return vxsim::run_script(argv[2]);
    vxsim::run_config config;
    int port = 0;
    bool port_given = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (std::strcmp(argv[i], "--portrait") == 0) {
            config.portrait = true;
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
            port_given = true;
        } else {
            return usage();
        }
    }
    if (i >= argc) return usage();
    config.program = vxsim::program_path(argv[i]);
    config.args.assign(argv + i + 1, argv + argc);
    return vxsim::serve(config, port, port_given);
}
