// vxboot list, started and ok: the catalogue for the scripts, and the two
// records of a boot that feed the crash fallback.
#include "commands.hpp"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "program.hpp"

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

} // namespace

// A state file that cannot be read still gives the listing, from the empty
// state, but the exit status says that the default and the fallback line
// may be wrong.
int list_command(const char* autorun_dir, const char* state_path) {
    boot_state st;
    int status = state_load(state_path, &st) == 0 ? 0 : 1;
    n = entries_load(autorun_dir, ent, MENU_CAPACITY);
    int def = boot_default(ent, n, &st, &fallback);
    for (int i = 0; i < n; ++i) {
        const entry& e = ent[i];
        printf("%c %-8s %-20s %-8s %-7s %s\n", i == def ? '*' : ' ', e.id, e.label, e.version,
               kind_name(e.kind), e.script);
    }
    if (fallback) printf("fallback: %s crashed %d times in a row\n", st.pending, st.crashes);
    return status;
}

int started_command(const char* state_path, const char* id) {
    return record(state_path, id, [](boot_state* st, const char* x) { state_started(st, x); });
}

int ok_command(const char* state_path, const char* id) {
    return record(state_path, id, state_ok);
}
