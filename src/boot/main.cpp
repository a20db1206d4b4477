// vxboot: the boot menu's entry point. The argument count selects the
// subcommand first and only then the words are compared, so every
// subcommand takes exactly its own number of arguments.
#include <cstdio>
#include <cstring>

#include "commands.hpp"
#include "pick.hpp"
#include "program.hpp"
#include "sd_access.hpp"
#include "splash.hpp"
#include "surface_busy.hpp"

// Program-wide state: the catalogue and the selection are shared by the
// subcommands and the picker; quit is written from the signal handler.
entry ent[MENU_CAPACITY];
int n;
int sel;
int fallback;
volatile sig_atomic_t quit;

void on_sig(int) { quit = 1; }

namespace {

bool is(const char* word, const char* expected) { return strcmp(word, expected) == 0; }

int usage() {
    fputs("usage: vxboot pick|list <autorun dir> <state file> | started|ok <state file> <id> | "
          "splash <title> <status> | surface-busy\n",
          stderr);
    return 1;
}

// w holds the words after the program name.
int dispatch(int words, char** w) {
    switch (words) {
    case 1:
        if (is(w[0], "surface-busy")) return surface_busy();
        break;
    case 2:
        if (is(w[0], "sd-access") && is(w[1], "confirm")) return sd_access(1, "", "");
        break;
    case 3:
        if (is(w[0], "splash")) return splash_command(w[1], w[2]);
        if (is(w[0], "pick")) return pick(w[1], w[2]);
        if (is(w[0], "list")) return list_command(w[1], w[2]);
        if (is(w[0], "started")) return started_command(w[1], w[2]);
        if (is(w[0], "ok")) return ok_command(w[1], w[2]);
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

int main(int argc, char** argv) { return dispatch(argc - 1, argv + 1); }
