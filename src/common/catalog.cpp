// The catalogue: built-in entries, one entry per installed system under the
// autorun directory's "os", and the stock entry last. Rebuilt from the file
// system on every call, into fixed-size buffers.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card_files.hpp"
#include "menu.hpp"
#include "menu_internal.hpp"

namespace {

constexpr int MAX_CANDIDATES = 256;
constexpr const char* RESERVED_IDS[] = {"vx-akai", "vx-fx", "sd-access", "stock"};

// Formats into buf and tells whether the text fitted.
template <size_t N, typename... Args>
bool format_fits(char (&buf)[N], const char* fmt, Args... args) {
    int len = snprintf(buf, N, fmt, args...);
    return len >= 0 && static_cast<size_t>(len) < N;
}

// A start script: readable, and a regular file, so that a FIFO or a device
// is never handed to the scripts to run.
bool script_usable(const char* path) { return access(path, R_OK) == 0 && is_regular(path); }

// Fills one built-in entry; returns true when it is kept.
bool builtin(const char* autorun_dir, entry* e, const char* id, const char* label) {
    memset(e, 0, sizeof *e);
    copy_cut(e->id, sizeof e->id, id);
    copy_cut(e->label, sizeof e->label, label);
    e->kind = 0;
    if (!format_fits(e->art_path, "%s/boot/art/%s.png", autorun_dir, id) ||
        !is_regular(e->art_path))
        e->art_path[0] = '\0';
    if (strcmp(id, "stock") == 0) return true;
    return format_fits(e->script, "%s/boot/%s.sh", autorun_dir, id) && script_usable(e->script);
}

// Byte-wise name order (strcmp compares the bytes as unsigned values).
bool cmp_names(const char* a, const char* b) { return strcmp(a, b) < 0; }

bool name_allowed(const char* name) {
    if (name[0] == '\0' || name[0] == '.') return false;
    if (strlen(name) > 63) return false;
    for (const char* id : RESERVED_IDS)
        if (strcmp(name, id) == 0) return false;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 0x01 && c <= 0x1f) || c == 0x7f || c == '=') return false;
    }
    return true;
}

bool is_visible_system(const char* os_path, const char* name) {
    char path[800];
    char marker[900];
    struct stat st;
    snprintf(path, sizeof path, "%s/%s", os_path, name);
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    snprintf(marker, sizeof marker, "%s/vx-hidden", path);
    return lstat(marker, &st) != 0;
}

// The names kept from a scan: the MAX_CANDIDATES first in byte order,
// whatever order the directory gives them in. While collecting, heap is a
// max-heap over the copies in store, so the largest kept name is at heap[0]
// and a smaller newcomer takes its place; memory stays fixed however many
// directories there are.
struct candidates {
    char store[MAX_CANDIDATES][64];
    char* heap[MAX_CANDIDATES];
    int count;
};

void keep_name(candidates* c, const char* name) {
    if (c->count < MAX_CANDIDATES) {
        c->heap[c->count] = c->store[c->count];
        copy_cut(c->heap[c->count], sizeof c->store[0], name);
        ++c->count;
        std::push_heap(c->heap, c->heap + c->count, cmp_names);
        return;
    }
    std::pop_heap(c->heap, c->heap + MAX_CANDIDATES, cmp_names);
    copy_cut(c->heap[MAX_CANDIDATES - 1], sizeof c->store[0], name);
    std::push_heap(c->heap, c->heap + MAX_CANDIDATES, cmp_names);
}

// Collects the names of visible systems into c, sorted; returns how many.
int collect_names(const char* os_path, candidates* c) {
    c->count = 0;
    DIR* d = opendir(os_path);
    if (!d) return 0;
    while (const dirent* de = readdir(d)) {
        // The order test first: in a large directory most names lose it,
        // and it costs no system call.
        if (c->count == MAX_CANDIDATES && !cmp_names(de->d_name, c->heap[0])) continue;
        if (name_allowed(de->d_name) && is_visible_system(os_path, de->d_name))
            keep_name(c, de->d_name);
    }
    closedir(d);
    std::sort_heap(c->heap, c->heap + c->count, cmp_names);
    return c->count;
}

// Label, version and start path of a native system from the text of its
// os.json. Returns false (after the warning) when the descriptor is unusable.
bool read_native(const char* autorun_dir, entry* e, const char* name, const char* text, bool whole,
                 char* start) {
    if (!whole || osjson_parse(text, e->label, sizeof e->label, e->version, sizeof e->version,
                               start, 256) != 0) {
        fprintf(stderr, "vxboot: %s: bad os.json\n", name);
        return false;
    }
    e->kind = 1;
    char label[sizeof e->label];
    char version[sizeof e->version];
    if (label_name(autorun_dir, e->dir, name, label, sizeof label, version, sizeof version) == 1) {
        copy_cut(e->label, sizeof e->label, label);
        if (version[0]) copy_cut(e->version, sizeof e->version, version);
    }
    return true;
}

// Fills slot e for the system called name; returns true when it is kept.
bool load_system(const char* autorun_dir, const char* os_path, const char* name, entry* e) {
    memset(e, 0, sizeof *e);
    copy_cut(e->id, sizeof e->id, name);
    if (!format_fits(e->dir, "%s/%s", os_path, name)) {
        fprintf(stderr, "vxboot: %s: path too long\n", name);
        return false;
    }
    char json_path[700];
    char text[4096];
    char start[256];
    bool whole;
    snprintf(json_path, sizeof json_path, "%s/os.json", e->dir);
    if (card_read(autorun_dir, json_path, text, sizeof text, &whole) >= 0 || errno != ENOENT) {
        // An os.json that exists but cannot be read, or is refused, is a
        // bad one, not an absent one: the system must not start through
        // its autorun.sh.
        if (!read_native(autorun_dir, e, name, text, whole, start)) return false;
    } else if (autorun_script(autorun_dir, e->dir, start, sizeof start) == 0) {
        e->kind = 2;
        label_name(autorun_dir, e->dir, name, e->label, sizeof e->label, e->version,
                   sizeof e->version);
    } else {
        fprintf(stderr, "vxboot: %s: no os.json, autorun.json or autorun.sh\n", name);
        return false;
    }
    if (!format_fits(e->script, "%s/%s", e->dir, start) || !script_usable(e->script)) {
        fprintf(stderr, "vxboot: %s: start script %s missing\n", name, start);
        return false;
    }
    if (!format_fits(e->art_path, "%s/rvn-record.png", e->dir) || !is_regular(e->art_path))
        e->art_path[0] = '\0';
    return true;
}

// Adds the installed systems in name order from slot c on; returns the new c.
int scan_systems(const char* autorun_dir, entry* out, int capacity, int c) {
    char os_path[512];
    snprintf(os_path, sizeof os_path, "%s/os", autorun_dir);
    candidates names;
    int count = collect_names(os_path, &names);
    for (int i = 0; i < count; ++i) {
        if (c >= capacity - 1) fprintf(stderr, "vxboot: %s: menu full\n", names.heap[i]);
        else if (load_system(autorun_dir, os_path, names.heap[i], &out[c])) ++c;
    }
    return c;
}

} // namespace

const char* kind_name(int kind) {
    switch (kind) {
    case 1:
        return "native";
    case 2:
        return "autorun";
    default:
        return "builtin";
    }
}

int entries_load(const char* autorun_dir, entry* out, int capacity) {
    if (capacity < 2) return 0;
    int c = 0;
    // Every printed path of an entry starts with the autorun directory; a
    // line break there would add lines to what the scripts read back.
    if (has_control(autorun_dir)) {
        fputs("vxboot: control byte in the autorun directory path\n", stderr);
    } else {
        c = builtin(autorun_dir, &out[0], "vx-akai", "VI VODO") ? 1 : 0;
        if (c < capacity - 1 && builtin(autorun_dir, &out[c], "vx-fx", "VX FX")) ++c;
        c = scan_systems(autorun_dir, out, capacity, c);
        if (c < capacity - 1 && access("/dev/fb0", F_OK) != 0 &&
            builtin(autorun_dir, &out[c], "sd-access", "SD Card Access"))
            ++c;
    }
    builtin(autorun_dir, &out[c], "stock", "Stock");
    return c + 1;
}
