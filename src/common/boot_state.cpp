// The boot state file: which entry was started last, which system is still
// waiting for its "ok", and how often it was started without one. Two
// unconfirmed starts of the same system make the stock entry the default.
// The user's choices follow those three lines, each only when set: the
// pinned entry, the one-shot entry, and whether the pin is paused after two
// crashes of the pinned entry. A file without them reads as before, and an
// older reader ignores them.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "menu.hpp"
#include "menu_internal.hpp"
#include "script_output.hpp"

namespace {

constexpr int MAX_CRASHES = 99;
// The file this module writes is under 160 bytes; what lies beyond this
// much of a longer one is not read, so that no file can keep a boot waiting.
constexpr size_t READ_MAX = 4096;
// How long a writer waits for another one before it gives up: far longer
// than any save takes, short enough not to hang a boot on a stuck holder.
constexpr unsigned LOCK_WAIT_S = 10;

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
    else if (strcmp(line, "pin") == 0) copy_cut(st->pin, sizeof st->pin, value);
    else if (strcmp(line, "next") == 0) copy_cut(st->next, sizeof st->next, value);
    else if (strcmp(line, "pin-paused") == 0) st->pin_paused = strtol(value, nullptr, 10) != 0;
}

// The three lines every version writes, then the others only when set.
int format_state(const boot_state* st, char* text, size_t size) {
    int len = snprintf(text, size, "last=%s\npending=%s\ncrashes=%d\n", st->last, st->pending,
                       st->crashes);
    if (st->pin[0]) len += snprintf(text + len, size - len, "pin=%s\n", st->pin);
    if (st->next[0]) len += snprintf(text + len, size - len, "next=%s\n", st->next);
    if (st->pin[0] && st->pin_paused) len += snprintf(text + len, size - len, "pin-paused=1\n");
    return len;
}

bool same_state(const boot_state& a, const boot_state& b) {
    return strcmp(a.last, b.last) == 0 && strcmp(a.pending, b.pending) == 0 &&
           a.crashes == b.crashes && strcmp(a.pin, b.pin) == 0 && strcmp(a.next, b.next) == 0 &&
           a.pin_paused == b.pin_paused;
}

// Index of the entry named id, or -1 (also for an empty id).
int find_entry(const entry* ent, int count, const char* id) {
    if (id[0] == '\0') return -1;
    for (int i = 0; i < count; ++i)
        if (strcmp(ent[i].id, id) == 0) return i;
    return -1;
}

// The directory that holds path, into dir.
void parent_of(const char* path, char* dir, size_t size) {
    copy_cut(dir, size, path);
    char* slash = strrchr(dir, '/');
    if (!slash) copy_cut(dir, size, ".");
    else slash[slash == dir ? 1 : 0] = '\0';
}

// Opens path with flags and flushes it; on failure the line
// "<path>: flush after rename: <error>", which tells a reader of the log
// that the new state is in place, unlike the bare line of a failed write.
int flush_path(const char* path, int flags) {
    int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        fprintf(stderr, "%s: flush after rename: %s\n", path, strerror(errno));
        if (fd >= 0) close(fd);
        return -1;
    }
    close(fd);
    return 0;
}

// Flushes the renamed file under its new name, then the directory that holds
// it, so that the rename survives a power cut: a lost rename after a start
// would hide that start from the crash count, and a hanging system would
// never reach the fallback. vfat keeps a file's size and first cluster in
// its directory entry and writes them only with the file itself, so a
// directory flush alone leaves an empty state file there.
int sync_renamed(const char* path) {
    char dir[PATH_MAX + 8];
    parent_of(path, dir, sizeof dir);
    if (flush_path(path, O_RDONLY | O_NOFOLLOW) != 0) return -1;
    return flush_path(dir, O_RDONLY | O_DIRECTORY);
}

// Errors that concern the temporary file (creating it, or the lock that
// guards it) name the temporary path, as the error printer would.
void report_for_tmp(const char* path, int err) {
    fprintf(stderr, "%s.tmp: %s\n", path, strerror(err));
}

void on_lock_alarm(int) {}

// Takes the exclusive lock on fd, waiting up to LOCK_WAIT_S. The kernel
// hands the lock on as soon as it is free (waiting in turns of polling lets
// one writer lose for seconds); the alarm, without SA_RESTART, ends a wait
// for a holder that never lets go. A caller may have left SIGALRM blocked
// (a blocked signal carries over into a started program), so it is
// unblocked for the wait.
int wait_for_lock(int fd) {
    struct sigaction alarm_action = {};
    struct sigaction old_action;
    alarm_action.sa_handler = on_lock_alarm;
    sigemptyset(&alarm_action.sa_mask);
    sigaction(SIGALRM, &alarm_action, &old_action);
    sigset_t alarm_only;
    sigset_t old_mask;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm_only, &old_mask);
    alarm(LOCK_WAIT_S);
    int result = flock(fd, LOCK_EX);
    int err = errno;
    alarm(0);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGALRM, &old_action, nullptr);
    errno = result != 0 && err == EINTR ? EWOULDBLOCK : err;
    return result;
}

// Splits the text into lines as a 128-byte line buffer would (a longer line
// comes in pieces of 127 bytes) and applies each.
void apply_text(boot_state* st, const char* text, size_t len) {
    char line[128];
    while (len > 0) {
        size_t take = len < sizeof line - 1 ? len : sizeof line - 1;
        const void* newline = memchr(text, '\n', take);
        if (newline) take = static_cast<size_t>(static_cast<const char*>(newline) - text) + 1;
        memcpy(line, text, take);
        line[take] = '\0';
        apply_line(st, line);
        text += take;
        len -= take;
    }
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

int state_load(const char* path, boot_state* st) {
    memset(st, 0, sizeof *st);
    char text[READ_MAX + 1];
    long len = read_regular(path, text, sizeof text);
    if (len >= 0) {
        apply_text(st, text, static_cast<size_t>(len));
        return 0;
    }
    if (errno == ENOENT) return 0;
    perror(path);
    return -1;
}

int state_lock(const char* path) {
    char dir[PATH_MAX + 8];
    parent_of(path, dir, sizeof dir);
    // The directory stays while the rename replaces the state file, and a
    // lock on it works on every local file system, vfat included.
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && wait_for_lock(fd) == 0) return fd;
    int err = errno;
    if (fd >= 0) close(fd);
    report_for_tmp(path, err);
    return -1;
}

int state_save(const char* path, const boot_state* st) {
    char tmp[PATH_MAX + 8];
    if (static_cast<size_t>(snprintf(tmp, sizeof tmp, "%s.tmp", path)) >= sizeof tmp) {
        // No file can have this name; report it as opening it would.
        report_for_tmp(path, ENAMETOOLONG);
        return -1;
    }
    // Whatever is left under the name (an interrupted save, or a link
    // planted there) goes; the new file is made afresh and never through a
    // link, so no other file is written.
    unlink(tmp);
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(tmp);
        return -1;
    }
    char text[512];
    int len = format_state(st, text, sizeof text);
    if (!write_out(fd, text, static_cast<size_t>(len)) || rename(tmp, path) != 0) {
        perror(path);
        unlink(tmp);
        return -1;
    }
    // Past the rename a reader sees the new state, whatever fails now: a
    // failed flush is its own outcome, so that a caller does not take it
    // for a save that changed nothing and record the same start again.
    return sync_renamed(path) == 0 ? 0 : STATE_UNFLUSHED;
}

int state_started(boot_state* st, const char* id) {
    copy_cut(st->last, sizeof st->last, id);
    // The one-shot entry is used up before the system runs, so that a crash
    // brings back the usual default.
    st->next[0] = '\0';
    if (strcmp(id, "stock") == 0) {
        st->pending[0] = '\0';
        st->crashes = 0;
    } else if (strcmp(st->pending, id) != 0) {
        copy_cut(st->pending, sizeof st->pending, id);
        st->crashes = 1;
    } else if (st->crashes < MAX_CRASHES) {
        ++st->crashes;
    }
    // A pinned entry that failed twice must not come back as the default
    // once the fallback has started another entry: that would start it
    // again and again.
    if (st->pin[0] && st->crashes >= 2 && strcmp(st->pending, st->pin) == 0) st->pin_paused = 1;
    return st->crashes;
}

void state_ok(boot_state* st, const char* id) {
    if (strcmp(st->pending, id) != 0) return;
    st->pending[0] = '\0';
    st->crashes = 0;
    if (strcmp(st->pin, id) == 0) st->pin_paused = 0;
}

void state_pin(boot_state* st, const char* id) {
    copy_cut(st->pin, sizeof st->pin, id);
    st->pin_paused = 0;
}

void state_next(boot_state* st, const char* id) { copy_cut(st->next, sizeof st->next, id); }

void state_toggle_pin(boot_state* st, const char* id) {
    bool in_effect = strcmp(st->pin, id) == 0 && !st->pin_paused;
    state_pin(st, in_effect ? "" : id);
}

int state_change(const char* path, state_rule rule, const char* id, boot_state* after) {
    int lock = state_lock(path);
    if (lock < 0) return -1;
    boot_state st;
    int result = state_load(path, &st);
    if (result == 0) {
        boot_state before = st;
        rule(&st, id);
        if (!same_state(before, st)) result = state_save(path, &st);
        if (after) *after = st;
    }
    close(lock);
    return result;
}

int menu_toggle_pin(const char* path, boot_state* st, const char* id) {
    if (strcmp(id, "sd-access") == 0) return -1;
    boot_state after;
    bool saved = state_change(path, state_toggle_pin, id, &after) == 0;
    if (saved) *st = after;
    else state_toggle_pin(st, id);
    return (strcmp(st->pin, id) == 0 ? PIN_SET : PIN_CLEARED) | (saved ? 0 : PIN_NOT_SAVED);
}

int pin_mark(const boot_state* st, const char* id) {
    if (st->pin[0] == '\0' || strcmp(st->pin, id) != 0) return 0;
    return st->pin_paused ? PIN_MARK_PAUSED : PIN_SET;
}

int boot_default(const entry* ent, int count, const boot_state* st, int* fallback) {
    *fallback = 0;
    if (st->pending[0] != '\0' && st->crashes >= 2) {
        *fallback = 1;
        int stock = find_entry(ent, count, "stock");
        return stock >= 0 ? stock : count - 1;
    }
    const char* wanted[] = {st->next, st->pin_paused ? "" : st->pin, st->last};
    int candidate = 0;
    for (const char* id : wanted) {
        int found = find_entry(ent, count, id);
        if (found >= 0) {
            candidate = found;
            break;
        }
    }
    return strcmp(ent[candidate].id, "sd-access") == 0 ? count - 1 : candidate;
}

void state_print_choices(const boot_state* st) {
    // The file may have been written by hand: no control byte reaches the
    // terminal.
    char shown[sizeof st->pin];
    if (st->pin[0]) {
        terminal_text(st->pin, shown, sizeof shown);
        out_printf("pinned: %s%s\n", shown, st->pin_paused ? " (paused: crashed twice)" : "");
    }
    if (st->next[0]) {
        terminal_text(st->next, shown, sizeof shown);
        out_printf("next: %s\n", shown);
    }
}
