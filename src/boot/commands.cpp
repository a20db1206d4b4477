// vxboot list, started, ok, pin and next: the catalogue for the scripts, the
// two records of a boot that feed the crash fallback, and the user's choices
// of the default.
#include "commands.hpp"

#include <cstdio>
#include <cstring>

#include "characters.hpp"
#include "program.hpp"
#include "script_output.hpp"

namespace {

// An identifier the state file can hold and give back unchanged: one line of
// at most 63 bytes.
bool id_valid(const char* id) {
    size_t len = strlen(id);
    if (len == 0 || len > 63) return false;
    for (const char* p = id; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Load, rule and save under the lock. Exit 1 says that the old state
// stands, so the call may be repeated; 2 that the new one is in place but
// not flushed, so repeating a "started" would count the start twice. An
// empty id is accepted only where it clears a choice (pin, next).
int record(const char* state_path, const char* id, state_rule rule, bool empty_clears = false) {
    if (!(empty_clears && id[0] == '\0') && !id_valid(id)) {
        fputs("vxboot: bad id\n", stderr);
        return 1;
    }
    // An empty path names no file; without this check the lock and the
    // temporary file would land in the working directory and the error
    // line would name nothing.
    if (state_path[0] == '\0') {
        fputs("state file \"\": No such file or directory\n", stderr);
        return 1;
    }
    int saved = state_change(state_path, rule, id, nullptr);
    if (saved == STATE_UNFLUSHED) return 2;
    return saved == 0 ? 0 : 1;
}

// One column of a list line: the text as a terminal shows it without
// obeying it, then blanks up to width characters (not bytes, so that a
// UTF-8 label keeps the columns after it in line).
void put_column(const char* text, int width) {
    char shown[sizeof entry::script];
    int chars = terminal_text(text, shown, sizeof shown);
    out_printf("%s%*s", shown, chars < width ? width - chars : 0, "");
}

} // namespace

// A state file that cannot be read still gives the listing, from the empty
// state, but the exit status says that the default and the fallback line
// may be wrong. A listing that did not reach standard output whole is a
// failure of its own.
int list_command(const char* autorun_dir, const char* state_path) {
    boot_state st;
    int status = state_load(state_path, &st) == 0 ? 0 : 1;
    n = entries_load(autorun_dir, ent, MENU_CAPACITY);
    int def = boot_default(ent, n, &st, &fallback);
    for (int i = 0; i < n; ++i) {
        const entry& e = ent[i];
        out_printf("%c ", i == def ? '*' : ' ');
        put_column(e.id, 8);
        out_printf(" ");
        put_column(e.label, 20);
        out_printf(" ");
        put_column(e.version, 8);
        out_printf(" %-7s ", kind_name(e.kind));
        put_column(e.script, 0);
        out_printf("\n");
    }
    if (fallback) {
        out_printf("fallback: ");
        put_column(st.pending, 0);
        out_printf(" crashed %d times in a row\n", st.crashes);
    }
    state_print_choices(&st);
    return out_finish() == 0 ? status : 2;
}

int started_command(const char* state_path, const char* id) {
    return record(state_path, id, [](boot_state* st, const char* x) { state_started(st, x); });
}

int ok_command(const char* state_path, const char* id) {
    return record(state_path, id, state_ok);
}

int pin_command(const char* state_path, const char* id) {
    return record(state_path, id, state_pin, true);
}

int next_command(const char* state_path, const char* id) {
    return record(state_path, id, state_next, true);
}
