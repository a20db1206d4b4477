/*
 * Holds the menu's shared state and fills it at startup. records_start loads the boot state first,
 * because picking the default reads it, then the catalogue with the optional information entry,
 * and settles sel only after that insertion, which shifts the last entry. Later, choice prints the
 * entry sel points at for the calling script.
 */
#include "records.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script_output.hpp"
#include "shelf_draw.hpp"
#include "theme_file.hpp"

entry ent[MAX_ENTRIES];
int n;
int sel;
int theme;
int asking;
int shift;
char note_[40];
int64_t note_until;
volatile sig_atomic_t quit;
int fallback;
boot_state boot;
const char* state_path = "";
char conf[CONF_SIZE];
const char* art_root = "";

uint32_t* art[MAX_ENTRIES];
int art_checked[MAX_ENTRIES];

// Same order as THEME_KEY and THEME_NAME, since theme indexes all three.
const entry_draw DRAW[THEME_COUNT] = {draw_record, draw_sdcard};

int theme_index(const char* key) {
    for (int i = 0; i < THEME_COUNT; i++)
        if (std::strcmp(key, THEME_KEY[i]) == 0)
            return i;
    return -1;
}

void info_entry_insert() {
    if (n < 1 || n >= MAX_ENTRIES)
        return;
    // Stock has to stay last, so it moves up one slot: with n at 3, ent[2] is copied to ent[3] and
    // ent[2] becomes the new entry.
    ent[n] = ent[n - 1];
    entry& info = ent[n - 1];
    info = entry{};
    std::snprintf(info.id, sizeof info.id, "%s", INFO_ID);
    std::snprintf(info.label, sizeof info.label, "Morvane OS 0.4.0");
    std::snprintf(info.version, sizeof info.version, "Requires firmware 1.3.0.12");
    n++;
}

static bool is_info(int i) { return std::strcmp(ent[i].id, INFO_ID) == 0; }

int records_start(const char* autorun_dir, const char* state_file) {
    state_load(state_file, &boot);
    state_path = state_file;
    n = entries_load(autorun_dir, ent, MAX_ENTRIES);
    if (std::getenv("VXBOOT_MRV_INFO"))
        info_entry_insert();
    sel = boot_default(ent, n, &boot, &fallback);
    // The information entry cannot start anything, so it is never handed to
    // the calling script as the default: entry 0, or stock when that is it.
    if (sel >= 0 && sel < n && is_info(sel))
        sel = 0;
    // With stock alone loaded, the information entry lands at 0 and stock at 1, so sel ends at 1.
    if (n > 0 && is_info(sel))
        sel = n - 1;
    int len = std::snprintf(conf, sizeof conf, "%s/rvn-boot.conf", autorun_dir);
    // snprintf returns the length it needed, so CONF_SIZE or more means the path was cut.
    if (len < 0 || len >= CONF_SIZE)
        return -1;
    theme = theme_read(conf);
    art_root = autorun_dir;
    return 0;
}

int choice() {
    const entry& e = ent[sel];
    out_printf("%s\n%s\n%s\n%s\n", e.id, e.script, e.dir, kind_name(e.kind));
    return out_finish() == 0 ? 0 : 2;
}

void on_sig(int) { quit = 1; }
