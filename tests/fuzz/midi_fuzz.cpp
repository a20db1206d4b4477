// Surface byte streams through the message assembler, checked against a
// plain reference assembler, and every message through menu_input (as
// vxboot's picker uses it) and through vxrecords' handle, whose menu state
// must stay within bounds. The first byte sets the catalogue size.
#include <cstdio>
#include <cstring>

#include "fuzz_files.hpp"
#include "input.hpp"
#include "menu.hpp"
#include "records.hpp"
#include "surface.hpp"

namespace {

// The assembler's contract written the obvious way: note-off, note-on and
// control change with running status; other statuses close the message and
// their data is dropped; real-time bytes change nothing.
struct reference_assembler {
    uint8_t running = 0; // 0 when data bytes are dropped
    bool first = false;
    uint8_t msg[3] = {};

    bool feed(uint8_t b) {
        if (b >= 0xF8) return false;
        if (b >= 0x80) {
            uint8_t kind = b & 0xF0;
            running = b < 0xF0 && (kind == 0x80 || kind == 0x90 || kind == 0xB0) ? b : 0;
            first = false;
            return false;
        }
        if (!running) return false;
        if (!first) {
            msg[1] = b;
            first = true;
            return false;
        }
        msg[0] = running;
        msg[2] = b;
        first = false;
        return true;
    }
};

void set_catalogue(int count) {
    n = count;
    for (int i = 0; i < n - 1; ++i) {
        entry& e = ent[i];
        memset(&e, 0, sizeof e);
        if (i == 1) snprintf(e.id, sizeof e.id, "%s", INFO_ID);
        else snprintf(e.id, sizeof e.id, "sys%d", i);
        snprintf(e.label, sizeof e.label, "System %d", i);
    }
    memset(&ent[n - 1], 0, sizeof ent[n - 1]);
    strcpy(ent[n - 1].id, "stock");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    static bool once = [] {
        // A SHIFT+turn saves the theme file.
        snprintf(conf, sizeof conf, "%s/rvn-boot.conf", fuzz_dir().c_str());
        return true;
    }();
    (void)once;
    set_catalogue(1 + data[0] % MAX_ENTRIES);
    sel = theme = asking = shift = 0;
    int boot_sel = 0;

    midi_assembler a{};
    reference_assembler r;
    for (size_t i = 1; i < size; ++i) {
        bool done = midi_feed(a, data[i]);
        FUZZ_CHECK(done == r.feed(data[i]));
        if (!done) continue;
        FUZZ_CHECK(memcmp(a.msg, r.msg, 3) == 0);

        int action = menu_input(a.msg, n, &boot_sel);
        FUZZ_CHECK(action >= 0 && action <= 2);
        FUZZ_CHECK(boot_sel >= 0 && boot_sel < n);

        int changed = 0;
        int result = handle(a.msg, &changed);
        FUZZ_CHECK(result == HANDLE_NOTHING || result == HANDLE_BOOT ||
                   result == HANDLE_POWER_OFF);
        FUZZ_CHECK(changed == 0 || changed == 1);
        FUZZ_CHECK(sel >= 0 && sel < n && (theme == 0 || theme == 1));
        FUZZ_CHECK(asking == 0 || asking == 1);
        FUZZ_CHECK(has_nul(note_, sizeof note_));
        if (result == HANDLE_POWER_OFF) FUZZ_CHECK(asking);
        if (result != HANDLE_NOTHING) asking = 0;
        // The power key, as the pick loop sees it, now and then.
        if (a.msg[2] == 0x42) asking = 1;
    }
    return 0;
}
