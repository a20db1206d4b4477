// vxboot list, started and ok: the catalogue for the scripts, and the two
// records of a boot that feed the crash fallback.
#include "commands.hpp"

#include <cstdio>
#include <cstring>
#include <unistd.h>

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

using state_rule = void (*)(boot_state*, const char*);

bool same_state(const boot_state& a, const boot_state& b) {
    return strcmp(a.last, b.last) == 0 && strcmp(a.pending, b.pending) == 0 &&
           a.crashes == b.crashes;
}

// Load, rule and save, with the lock held. A state the rule leaves as it
// was is not written again. Exit 1 says that the old state stands, so the
// call may be repeated; 2 that the new one is in place but not flushed, so
// repeating a "started" would count the start twice.
int update(const char* state_path, const char* id, state_rule rule) {
    boot_state st;
    if (state_load(state_path, &st) != 0) return 1;
    boot_state before = st;
    rule(&st, id);
    if (same_state(before, st)) return 0;
    int saved = state_save(state_path, &st);
    if (saved == STATE_UNFLUSHED) return 2;
    return saved == 0 ? 0 : 1;
}

int record(const char* state_path, const char* id, state_rule rule) {
    if (!id_valid(id)) {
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
    int lock = state_lock(state_path);
    if (lock < 0) return 1;
    int status = update(state_path, id, rule);
    close(lock);
    return status;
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
    return out_finish() == 0 ? status : 2;
}

int started_command(const char* state_path, const char* id) {
    return record(state_path, id, [](boot_state* st, const char* x) { state_started(st, x); });
}

int ok_command(const char* state_path, const char* id) {
    return record(state_path, id, state_ok);
}
