// vxboot list, started and ok: the catalogue for the scripts, and the two
// records of a boot that feed the crash fallback.
#include "commands.hpp"

#include <cstdio>
#include <cstring>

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

int record(const char* state_path, const char* id, state_rule rule) {
    if (!id_valid(id)) {
        fputs("vxboot: bad id\n", stderr);
        return 1;
    }
    boot_state st;
    state_load(state_path, &st);
    rule(&st, id);
    return state_save(state_path, &st) == 0 ? 0 : 1;
}

} // namespace

int list_command(const char* autorun_dir, const char* state_path) {
    boot_state st;
    state_load(state_path, &st);
    n = entries_load(autorun_dir, ent, MENU_CAPACITY);
    int def = boot_default(ent, n, &st, &fallback);
    for (int i = 0; i < n; ++i) {
        const entry& e = ent[i];
        printf("%c %-8s %-20s %-8s %-7s %s\n", i == def ? '*' : ' ', e.id, e.label, e.version,
               kind_name(e.kind), e.script);
    }
    if (fallback) printf("fallback: %s crashed %d times in a row\n", st.pending, st.crashes);
    return 0;
}

int started_command(const char* state_path, const char* id) {
    return record(state_path, id, [](boot_state* st, const char* x) { state_started(st, x); });
}

int ok_command(const char* state_path, const char* id) {
    return record(state_path, id, state_ok);
}
