// vxrecords: the records-shelf boot menu. The mode is the first argument,
// the autorun directory the second and the boot state file the third.
#include <climits>
#include <cstdio>
#include <string_view>

#include "modes.hpp"
#include "pick.hpp"
#include "records.hpp"
#include "simulate.hpp"

namespace {

struct mode {
    std::string_view name;
    int min_argc, max_argc; // program name included
    int (*run)(int argc, char** argv);
};

// Tried in order; a mode with an argument count outside its range is no match.
constexpr mode MODES[] = {
    {"list", 4, INT_MAX, list},
    {"simulate", 5, 5, simulate},
    {"show", 5, 6, show},
    {"preview", 6, 7, preview},
    {"pick", 4, INT_MAX, pick},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: vxrecords pick|list <autorun> <state> | simulate <autorun> <state> <hex "
                   "midi> | preview <autorun> <state> <out.ppm> <index> [records|sdcard] | show "
                   "<autorun> <state> <index> [theme]\n",
                   stderr);
        return 2;
    }
    if (records_start(argv[2], argv[3]) != 0)
        return 2;
    for (const mode& m : MODES)
        if (argv[1] == m.name && argc >= m.min_argc && argc <= m.max_argc)
            return m.run(argc, argv);
    return 2;
}
