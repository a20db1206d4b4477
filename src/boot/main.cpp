// vxboot: the boot menu's entry point. The argument count selects the
// subcommand first and only then the words are compared, so every
// subcommand takes exactly its own number of arguments.
#include <cstdio>
#include <cstring>

#include "commands.hpp"
#include "pick.hpp"
#include "program.hpp"
#include "script_output.hpp"
#include "sd_access.hpp"
#include "splash.hpp"
#include "surface_busy.hpp"
#include "version.hpp"

// Program-wide state: the catalogue and the selection are shared by the
// subcommands and the picker; quit is written from the signal handler.
entry ent[MENU_CAPACITY];
// Number of entries of ent in use, set from entries_load by both list and pick; at most
// MENU_CAPACITY.
int n;
// Index into ent. pick starts it at the default entry and menu_input moves it; list keeps its
// default in a local variable and leaves this alone.
int sel;
// Filled in by boot_default through a pointer. Non-zero makes list print the crash line and the
// picker show its warning when no pin note takes that place.
int fallback;
// A handler may interrupt the menu at any point, so the type is one that can be stored from a
// signal handler, and volatile makes each check in the loop read it afresh.
volatile sig_atomic_t quit;

// Only raises the flag. The menu loop tests it before its first frame and after each wait, and
// pick then switches the pads off and returns 2.
void on_sig(int) { quit = 1; }

namespace {

bool is(const char* word, const char* expected) { return strcmp(word, expected) == 0; }

// Everything the scripts can ask of the program, for --help.
constexpr char HELP[] =
    "usage: vxboot pick|list <autorun dir> <state file> |\n"
    "              started|ok|pin|next <state file> <id> |\n"
    "              splash <title> <status> | sd-access confirm |\n"
    "              sd-access wait <medium file> <usb state file> | surface-busy |\n"
    "              --version | --help | -h\n"
    "\n"
    "The boot menu of the device's start-up scripts.\n"
    "\n"
    "  pick <autorun dir> <state file>   run the menu on the panel and the control surface;\n"
    "                                    print the chosen entry: id, start script, directory, kind\n"
    "  list <autorun dir> <state file>   print the catalogue; * marks the entry the menu opens on\n"
    "  started <state file> <id>         record that entry <id> is being started\n"
    "  ok <state file> <id>              record that entry <id> came up\n"
    "  pin <state file> <id>             make entry <id> the default until unpinned (\"\": unpin)\n"
    "  next <state file> <id>            make entry <id> the default of the next menu only\n"
    "                                    (\"\": cancel)\n"
    "  splash <title> <status>           draw the splash screen with a progress line\n"
    "  sd-access confirm                 ask whether to share the SD card over USB\n"
    "                                    (exit 0 share, 1 declined, 2 no surface or display)\n"
    "  sd-access wait <medium file> <usb state file>\n"
    "                                    show the SD card screen until the computer lets go\n"
    "  surface-busy                      print the process that holds the control surface\n"
    "                                    (exit 1 when none does, 2 without a surface)\n"
    "  --version                         print the version\n"
    "  --help, -h                        print this text\n"
    "\n"
    "Environment, read by pick:\n"
    "  VXBOOT_TIMEOUT=<seconds>          countdown before the first automatic choice (default 5;\n"
    "                                    0 or less chooses at once)\n"
    "  VXBOOT_TIMEOUT_BROWSE=<seconds>   countdown restarted by each turn or pad (default 20;\n"
    "                                    0: none; below 0: the choice follows the turn)\n"
    "  VXBOOT_NOAUTO=1                   no countdown at all: only a push chooses\n"
    "  VXBOOT_HEADLESS                   set: print the default entry, open no device\n"
    "\n"
    "Exit status: 0 success; 1 usage error, state file not saved (the old state stands),\n"
    "SD card declined or no holder of the surface; 2 no surface or display, lost output,\n"
    "new state saved but not flushed, other failure, or a signal.\n"
    "See vxboot(8).\n";

// The only words accepted beyond the subcommands: answers on standard output.
int about(const char* word) {
    if (is(word, "--version")) {
        printf("vxboot %s\n", VX_VERSION);
        return 0;
    }
    if (is(word, "--help") || is(word, "-h")) {
        fputs(HELP, stdout);
        return 0;
    }
    // Negative because 0 is already a successful exit status; dispatch takes anything from 0 up as
    // the answer and goes on to the usage text otherwise.
    return -1;
}

// Written to stderr, so a script capturing the chosen entry from standard output never mistakes
// this text for one. Returning the status lets dispatch end with this call.
int usage() {
    fputs("usage: vxboot pick|list <autorun dir> <state file> | "
          "started|ok|pin|next <state file> <id> | splash <title> <status> | sd-access confirm | "
          "sd-access wait <medium file> <usb state file> | surface-busy\n",
          stderr);
    return 1;
}

// w holds the words after the program name.
int dispatch(int words, char** w) {
    // "pick /a" has 2 words, so it is compared with sd-access confirm alone, matches nothing and
    // ends in usage with status 1. With no words the default case is taken before w[0] is read,
    // which would be the null pointer ending argv.
    switch (words) {
    case 1:
        if (is(w[0], "surface-busy")) return surface_busy();
        if (int status = about(w[0]); status >= 0) return status;
        break;
    case 2:
        // Confirming involves no files, so both path arguments are empty; the leading 1 selects
        // the question and the 0 further down selects the wait.
        if (is(w[0], "sd-access") && is(w[1], "confirm")) return sd_access(1, "", "");
        break;
    case 3:
        if (is(w[0], "splash")) return splash_command(w[1], w[2]);
        if (is(w[0], "pick")) return pick(w[1], w[2]);
        if (is(w[0], "list")) return list_command(w[1], w[2]);
        if (is(w[0], "started")) return started_command(w[1], w[2]);
        if (is(w[0], "ok")) return ok_command(w[1], w[2]);
        // An empty id still counts as a word: pin with a state file and "" arrives here and
        // unpins, while leaving the id out makes 2 words and gives the usage error. The same holds
        // for next.
        if (is(w[0], "pin")) return pin_command(w[1], w[2]);
        if (is(w[0], "next")) return next_command(w[1], w[2]);
        break;
    case 4:
        if (is(w[0], "sd-access") && is(w[1], "wait")) return sd_access(0, w[2], w[3]);
        break;
    default:
        break;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    // Comes ahead of dispatch, and so before any subcommand opens a file or device or prints.
    out_hold_descriptor();
    return dispatch(argc - 1, argv + 1);
}
