// The boot state file on arbitrary contents: what is loaded stays within the
// record's bounds, survives a save and a reload unchanged, and the rules and
// the default choice keep their invariants on it.
#include <cstring>

#include "fuzz_files.hpp"
#include "menu.hpp"

namespace {

void check_state(const boot_state& st) {
    for (const char* text : {st.last, st.pending, st.pin, st.next})
        FUZZ_CHECK(has_nul(text, 64) && !strpbrk(text, "\r\n"));
    FUZZ_CHECK(st.crashes >= 0 && st.crashes <= 99);
    FUZZ_CHECK(st.pin_paused == 0 || st.pin_paused == 1);
}

// A pause without a pin means nothing and is not written.
bool same(const boot_state& a, const boot_state& b) {
    return strcmp(a.last, b.last) == 0 && strcmp(a.pending, b.pending) == 0 &&
           a.crashes == b.crashes && strcmp(a.pin, b.pin) == 0 && strcmp(a.next, b.next) == 0 &&
           (a.pin[0] && a.pin_paused) == (b.pin[0] && b.pin_paused);
}

entry make_entry(const char* id) {
    entry e{};
    strcpy(e.id, id);
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_file("state", data, size);
    boot_state st;
    state_load(path.c_str(), &st);
    check_state(st);

    std::string copy = fuzz_dir() + "/copy";
    FUZZ_CHECK(state_save(copy.c_str(), &st) == 0);
    boot_state again;
    state_load(copy.c_str(), &again);
    FUZZ_CHECK(same(st, again));

    static const entry catalogue[] = {make_entry("sd-access"), make_entry("a"), make_entry("b"),
                                      make_entry("stock")};
    int fallback = -1;
    int def = boot_default(catalogue, 4, &st, &fallback);
    FUZZ_CHECK(def >= 0 && def < 4 && (fallback == 0 || fallback == 1));
    FUZZ_CHECK(def != 0);
    if (fallback) FUZZ_CHECK(def == 3);

    boot_state next = st;
    const char* id = st.pending[0] ? st.pending : "a";
    int c = state_started(&next, id);
    check_state(next);
    FUZZ_CHECK(c == next.crashes && strcmp(next.last, id) == 0 && next.next[0] == '\0');
    // A file may name stock as pending; starting stock still clears it.
    if (strcmp(id, "stock") == 0) FUZZ_CHECK(c == 0 && next.pending[0] == '\0');
    else FUZZ_CHECK(c >= 1 && strcmp(next.pending, id) == 0);
    state_ok(&next, next.pending);
    FUZZ_CHECK(next.pending[0] == '\0' && next.crashes == 0);
    return 0;
}
