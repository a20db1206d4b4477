// vxrecords: the records-shelf boot menu. The mode is the first argument,
// the autorun directory the second and the boot state file the third.
#include <climits>
#include <cstdio>
#include <string_view>

#include "modes.hpp"
#include "pick.hpp"
#include "records.hpp"
#include "script_output.hpp"
#include "simulate.hpp"
#include "version.hpp"

namespace {

// One row of the dispatch table in main. A row matches on the exact name and an inclusive argument
// count, and its function then receives the command line unshifted, so show finds its index at
// argv[4] and preview at argv[5].
struct mode {
    std::string_view name;
    // For show, 5 to 6 covers program, mode, autorun, state and index, plus an optional theme key.
    // INT_MAX lets list and pick take extra words, which both ignore.
    int min_argc, max_argc; // program name included
    // The result becomes the exit status of the program unchanged.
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

// Everything the scripts can ask of the program, for --help.
constexpr char HELP[] =
    "usage: vxrecords pick|list <autorun> <state> | simulate <autorun> <state> <hex midi> |\n"
    "                 preview <autorun> <state> <out.ppm> <index> [records|sdcard] |\n"
    "                 show <autorun> <state> <index> [records|sdcard] | --version | --help | -h\n"
    "\n"
    "The records-shelf boot menu. The boot state file is only read, but for a pin made\n"
    "with SHIFT and a push of the encoder.\n"
    "\n"
    "  list <autorun> <state>          print the catalogue as the shelf shows it, the pinned and\n"
    "                                  the next entry, then the theme\n"
    "  simulate <autorun> <state> <hex midi>\n"
    "                                  feed surface bytes (and \"pw\" for the power key) through\n"
    "                                  the menu's input; print the choice or \"poweroff\"\n"
    "  show <autorun> <state> <index> [records|sdcard]\n"
    "                                  draw one frame with entry <index> on the panel\n"
    "  preview <autorun> <state> <out.ppm> <index> [records|sdcard]\n"
    "                                  write the same frame as a 320 x 240 binary PPM image\n"
    "  pick <autorun> <state>          run the menu on the panel and the control surface;\n"
    "                                  print the chosen entry: id, start script, directory, kind\n"
    "  --version                       print the version\n"
    "  --help, -h                      print this text\n"
    "\n"
    "Environment:\n"
    "  VXBOOT_MRV_INFO                 set: add the information entry \"Morvane OS 0.4.0\"\n"
    "  VXRECORDS_ASK                   show, preview: set: draw the power-off question\n"
    "  VXRECORDS_LOADING               show, preview: set: draw the frame of a starting entry\n"
    "  VXBOOT_TIMEOUT=<seconds>        pick: first countdown, held to 0-60 (default 5)\n"
    "  VXBOOT_TIMEOUT_BROWSE=<seconds> pick: countdown after each change (default 20;\n"
    "                                  0 or less: none)\n"
    "  VXBOOT_NOAUTO=1                 pick: no countdown at all: only a push chooses\n"
    "  VXBOOT_HEADLESS                 pick: set: print the default entry, open no device\n"
    "\n"
    "Exit status: 0 success; 2 usage or argument error, no surface or display, other failure,\n"
    "or a signal; 3 power-off confirmed, or simulated input ended without a choice; 4 a frame\n"
    "with layout faults. See vxrecords(8).\n";

// The only words accepted beyond the modes: answers on standard output.
int about(std::string_view word) {
    if (word == "--version") {
        std::printf("vxrecords %s\n", VX_VERSION);
        return 0;
    }
    if (word == "--help" || word == "-h") {
        std::fputs(HELP, stdout);
        return 0;
    }
    // No exit status is negative here, so -1 tells main that the word was not answered; with just
    // two arguments it then ends in the usage error.
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    out_hold_descriptor();
    // Answered before records_start, so neither word needs an autorun directory or a state file. A
    // further argument turns this off: "--help x" has an argc of 3 and gets the usage error.
    if (argc == 2)
        if (int status = about(argv[1]); status >= 0) return status;
    // Guards the reads of argv[2] and argv[3] below. Later arguments are covered by min_argc of
    // the matching row.
    if (argc < 4) {
        std::fputs("usage: vxrecords pick|list <autorun> <state> | simulate <autorun> <state> <hex "
                   "midi> | preview <autorun> <state> <out.ppm> <index> [records|sdcard] | show "
                   "<autorun> <state> <index> [theme]\n",
                   stderr);
        return 2;
    }
    // Start-up comes before the mode is looked up, so a failure here gives 2 even for an unknown
    // mode name.
    if (records_start(argv[2], argv[3]) != 0)
        return 2;
    // The string_view on the right makes this a comparison of text, not of pointers.
    for (const mode& m : MODES)
        if (argv[1] == m.name && argc >= m.min_argc && argc <= m.max_argc)
            return m.run(argc, argv);
    // Reached by an unknown name or a count outside the row's range: "show" with only autorun and
    // state has an argc of 4, passes the check above, but needs 5.
    return 2;
}
