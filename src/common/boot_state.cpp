// The boot state file: which entry was started last, which system is still
// waiting for its "ok", and how often it was started without one. Two
// unconfirmed starts of the same system make the stock entry the default.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "menu.hpp"
#include "menu_internal.hpp"

namespace {

constexpr int MAX_CRASHES = 99;

int parse_crashes(const char* value) {
    long v = strtol(value, nullptr, 10);
    if (v < 0) return 0;
    return v > MAX_CRASHES ? MAX_CRASHES : static_cast<int>(v);
}

void apply_line(boot_state* st, char* line) {
    line[strcspn(line, "\r\n")] = '\0';
    char* eq = strchr(line, '=');
    if (!eq) return;
    *eq = '\0';
    const char* value = eq + 1;
    if (strcmp(line, "last") == 0) copy_cut(st->last, sizeof st->last, value);
    else if (strcmp(line, "pending") == 0) copy_cut(st->pending, sizeof st->pending, value);
    else if (strcmp(line, "crashes") == 0) st->crashes = parse_crashes(value);
}

// Flushes the directory that holds path, so that the rename survives a power
// cut: a lost rename after a start would hide that start from the crash
// count, and a hanging system would never reach the fallback.
int sync_parent(const char* path) {
    char dir[PATH_MAX + 8];
    copy_cut(dir, sizeof dir, path);
    char* slash = strrchr(dir, '/');
    if (!slash) copy_cut(dir, sizeof dir, ".");
    else slash[slash == dir ? 1 : 0] = '\0';
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        perror(dir);
        if (fd >= 0) close(fd);
        return -1;
    }
    close(fd);
    return 0;
}

// Writes the whole text to the new file, flushes it and closes it.
bool write_out(int fd, const char* text, size_t len) {
    ssize_t written = write(fd, text, len);
    // A short write sets no error of its own; a full device is its usual cause.
    if (written >= 0 && static_cast<size_t>(written) < len) errno = ENOSPC;
    if (written != static_cast<ssize_t>(len) || fsync(fd) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    return close(fd) == 0;
}

} // namespace

void state_load(const char* path, boot_state* st) {
    memset(st, 0, sizeof *st);
    int fd = open_for_reading(path);
    if (fd < 0) return;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return;
    }
    char line[128];
    while (fgets(line, sizeof line, f)) apply_line(st, line);
    fclose(f);
}

int state_save(const char* path, const boot_state* st) {
    char tmp[PATH_MAX + 8];
    if (static_cast<size_t>(snprintf(tmp, sizeof tmp, "%s.tmp", path)) >= sizeof tmp) {
        // No file can have this name; report it as opening it would.
        fprintf(stderr, "%s.tmp: %s\n", path, strerror(ENAMETOOLONG));
        return -1;
    }
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(tmp);
        return -1;
    }
    char text[256];
    int len = snprintf(text, sizeof text, "last=%s\npending=%s\ncrashes=%d\n", st->last,
                       st->pending, st->crashes);
    if (!write_out(fd, text, static_cast<size_t>(len)) || rename(tmp, path) != 0) {
        perror(path);
        unlink(tmp);
        return -1;
    }
    // A failed flush of the directory is reported too: the new state is in
    // place but may not survive a power cut, so the caller must not rely on it.
    return sync_parent(path);
}

int state_started(boot_state* st, const char* id) {
    copy_cut(st->last, sizeof st->last, id);
    if (strcmp(id, "stock") == 0) {
        st->pending[0] = '\0';
        st->crashes = 0;
    } else if (strcmp(st->pending, id) != 0) {
        copy_cut(st->pending, sizeof st->pending, id);
        st->crashes = 1;
    } else if (st->crashes < MAX_CRASHES) {
        ++st->crashes;
    }
    return st->crashes;
}

void state_ok(boot_state* st, const char* id) {
    if (strcmp(st->pending, id) != 0) return;
    st->pending[0] = '\0';
    st->crashes = 0;
}

int boot_default(const entry* ent, int count, const boot_state* st, int* fallback) {
    *fallback = 0;
    if (st->pending[0] != '\0' && st->crashes >= 2) {
        *fallback = 1;
        for (int i = 0; i < count; ++i)
            if (strcmp(ent[i].id, "stock") == 0) return i;
        return count - 1;
    }
    int candidate = 0;
    if (st->last[0] != '\0') {
        for (int i = 0; i < count; ++i) {
            if (strcmp(ent[i].id, st->last) == 0) {
                candidate = i;
                break;
            }
        }
    }
    return strcmp(ent[candidate].id, "sd-access") == 0 ? count - 1 : candidate;
}
