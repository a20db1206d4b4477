// Test-only preload library that makes the file calls of a save fail, come
// up short, or kill the process, at one chosen step.
//
// How it works: the library wraps open, creat, read, write, fsync, syscall,
// fdatasync, close, rename and unlink. A call is a counted step when it
// concerns the directory named by VXFAULT_DIR: an open of a path under it
// for writing or of a directory (reading a file is not a step), a write,
// fsync or close of a descriptor such an open returned, the fsync of a file
// under it opened for reading (a flush writes, whichever way the file was
// opened: the renamed file is flushed so), and a rename or unlink of a path
// under it. Step VXFAULT_AT (from 1) gets the fault VXFAULT_MODE:
//   fail         the call does nothing and fails (EIO, ENOSPC for write;
//                close really closes and then reports EIO, as Linux does)
//   short        a write writes half of its bytes and returns that count
//   kill-before  SIGKILL before the call
//   kill-after   SIGKILL after the call has been made
// With VXFAULT_TRACE naming a file, every step is appended to it as
// "<step> <call>\n", so that a test learns how many steps a save takes.
// Steps on a directory descriptor are named "open-dir", "fsync-dir" and
// "close-dir", so that a test can tell the flush after the rename apart.
// VXFAULT_DENY names one file whose opens for reading fail with EACCES, as
// for a file without read permission: the tests run as root, whom the
// permission bits do not stop. VXFAULT_EIO names one file that opens, but
// every read of it fails with EIO, as on a failing card, or with the error
// number VXFAULT_READ_ERRNO; EINTR fails every other read, so that a reader
// that retries gets through. An open with O_PATH reads nothing and is never
// a step. With VXFAULT_NO_OPENAT2 set, the openat2 system call fails with
// ENOSYS, as on a kernel older than 5.6.
// Nothing here is part of the product; only the tests preload it.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class mode { none, fail, short_write, kill_before, kill_after };

// Configuration read once, the step counter, and the descriptors that
// belong to counted opens. The programs under test have one thread.
struct config {
    bool loaded = false;
    char dir[4096] = "";
    size_t dir_len = 0;
    char deny[4096] = "";
    char eio[4096] = ""; // the file's real path
    int read_errno = EIO;
    bool no_openat2 = false;
    long at = 0;
    mode how = mode::none;
    int trace_fd = -1;
};
config cfg;
long steps;
constexpr int MAX_FD = 4096;
// What an open under the directory returned: none, a file opened for
// writing (a counted open), a directory, or a file opened for reading (not
// counted, but its flush is).
enum class kind : unsigned char { none, file, directory, reading };
kind watched[MAX_FD];

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using open_fn = int (*)(const char*, int, ...);
using openat_fn = int (*)(int, const char*, int, ...);
using read_fn = ssize_t (*)(int, void*, size_t);
using write_fn = ssize_t (*)(int, const void*, size_t);
using fd_fn = int (*)(int);
using rename_fn = int (*)(const char*, const char*);
using renameat_fn = int (*)(int, const char*, int, const char*);
using unlink_fn = int (*)(const char*);

mode parse_mode(const char* s) {
    if (!s) return mode::none;
    if (strcmp(s, "fail") == 0) return mode::fail;
    if (strcmp(s, "short") == 0) return mode::short_write;
    if (strcmp(s, "kill-before") == 0) return mode::kill_before;
    if (strcmp(s, "kill-after") == 0) return mode::kill_after;
    return mode::none;
}

void load() {
    if (cfg.loaded) return;
    cfg.loaded = true;
    const char* dir = getenv("VXFAULT_DIR");
    if (dir && *dir) {
        snprintf(cfg.dir, sizeof cfg.dir, "%s", dir);
        cfg.dir_len = strlen(cfg.dir);
        while (cfg.dir_len > 1 && cfg.dir[cfg.dir_len - 1] == '/') cfg.dir[--cfg.dir_len] = '\0';
    }
    const char* deny = getenv("VXFAULT_DENY");
    if (deny) snprintf(cfg.deny, sizeof cfg.deny, "%s", deny);
    const char* eio = getenv("VXFAULT_EIO");
    if (eio && *eio && !realpath(eio, cfg.eio)) cfg.eio[0] = '\0';
    const char* read_errno = getenv("VXFAULT_READ_ERRNO");
    if (read_errno) cfg.read_errno = static_cast<int>(strtol(read_errno, nullptr, 10));
    cfg.no_openat2 = getenv("VXFAULT_NO_OPENAT2") != nullptr;
    const char* at = getenv("VXFAULT_AT");
    cfg.at = at ? strtol(at, nullptr, 10) : 0;
    cfg.how = parse_mode(getenv("VXFAULT_MODE"));
    const char* trace = getenv("VXFAULT_TRACE");
    if (trace && *trace)
        cfg.trace_fd = next<open_fn>("open")(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool under_dir(const char* path) {
    load();
    if (cfg.dir_len == 0 || !path) return false;
    return strncmp(path, cfg.dir, cfg.dir_len) == 0 &&
           (path[cfg.dir_len] == '/' || path[cfg.dir_len] == '\0');
}

kind kind_at(int fd) { return fd >= 0 && fd < MAX_FD ? watched[fd] : kind::none; }

// A descriptor of a counted open, whose calls are all steps.
bool is_counted(int fd) { return kind_at(fd) == kind::file || kind_at(fd) == kind::directory; }

bool is_directory(int fd) { return kind_at(fd) == kind::directory; }

void watch(int fd, kind k) {
    if (fd >= 0 && fd < MAX_FD) watched[fd] = k;
}

kind kind_of(int flags) { return (flags & O_DIRECTORY) ? kind::directory : kind::file; }

const char* open_name(int flags) { return (flags & O_DIRECTORY) ? "open-dir" : "open"; }

// Counts a step and returns the fault it gets (none for all but step at).
mode step(const char* call) {
    load();
    ++steps;
    if (cfg.trace_fd >= 0) {
        char line[64];
        int len = snprintf(line, sizeof line, "%ld %s\n", steps, call);
        if (next<write_fn>("write")(cfg.trace_fd, line, static_cast<size_t>(len)) < 0) {
            // A lost trace line only makes the test see fewer steps.
        }
    }
    if (steps != cfg.at) return mode::none;
    if (cfg.how == mode::kill_before) raise(SIGKILL);
    return cfg.how;
}

void kill_if(mode m) {
    if (m == mode::kill_after) raise(SIGKILL);
}

int fail_with(int err) {
    errno = err;
    return -1;
}

bool denied(const char* path, int flags) {
    load();
    return cfg.deny[0] && (flags & O_ACCMODE) == O_RDONLY && !(flags & O_PATH) &&
           strcmp(path, cfg.deny) == 0;
}

// denied for a path relative to a directory descriptor, named through /proc.
bool denied_at(int dirfd, const char* path, int flags) {
    load();
    if (path[0] == '/' || !cfg.deny[0]) return denied(path, flags);
    char link[64], full[8192];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t len = readlink(link, full, 4096);
    if (len < 0) return false;
    snprintf(full + len, sizeof full - static_cast<size_t>(len), "/%s", path);
    return denied(full, flags);
}

bool counted_open(const char* path, int flags) {
    return under_dir(path) && !(flags & O_PATH) &&
           ((flags & O_ACCMODE) != O_RDONLY || (flags & O_DIRECTORY));
}

// Remembers a file under the directory opened for reading, whose flush is
// a step.
int note_reading(int fd, const char* path) {
    watch(fd, under_dir(path) ? kind::reading : kind::none);
    return fd;
}

int wrap_open(const char* path, int flags, mode_t perm, int (*real)(const char*, int, ...)) {
    if (denied(path, flags)) return fail_with(EACCES);
    if (!counted_open(path, flags)) return note_reading(real(path, flags, perm), path);
    mode m = step(open_name(flags));
    if (m == mode::fail) return fail_with(EIO);
    int fd = real(path, flags, perm);
    if (fd >= 0) watch(fd, kind_of(flags));
    kill_if(m);
    return fd;
}

mode_t mode_arg(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, unsigned)) : 0;
}

// fsync and fdatasync are one step kind: the flush to storage.
int wrap_sync(int fd, fd_fn real) {
    if (kind_at(fd) == kind::none) return real(fd);
    mode m = step(is_directory(fd) ? "fsync-dir" : "fsync");
    if (m == mode::fail) return fail_with(EIO);
    int r = real(fd);
    kill_if(m);
    return r;
}

} // namespace

#define VXFAULT_EXPORT extern "C" __attribute__((visibility("default")))

VXFAULT_EXPORT int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t perm = mode_arg(flags, ap);
    va_end(ap);
    static auto real = next<open_fn>("open");
    return wrap_open(path, flags, perm, real);
}

VXFAULT_EXPORT int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t perm = mode_arg(flags, ap);
    va_end(ap);
    static auto real = next<open_fn>("open64");
    return wrap_open(path, flags, perm, real);
}

VXFAULT_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t perm = mode_arg(flags, ap);
    va_end(ap);
    static auto real = next<openat_fn>("openat");
    if (denied_at(dirfd, path, flags)) return fail_with(EACCES);
    // Only absolute paths can be matched against the directory.
    if (path[0] != '/' || !counted_open(path, flags))
        return note_reading(real(dirfd, path, flags, perm), path);
    mode m = step(open_name(flags));
    if (m == mode::fail) return fail_with(EIO);
    int fd = real(dirfd, path, flags, perm);
    if (fd >= 0) watch(fd, kind_of(flags));
    kill_if(m);
    return fd;
}

VXFAULT_EXPORT int creat(const char* path, mode_t perm) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, perm);
}

// What _FORTIFY_SOURCE makes of an open whose flags the compiler cannot see
// (never with a mode): the same counted step.
VXFAULT_EXPORT int __open_2(const char* path, int flags) {
    return open(path, flags);
}

VXFAULT_EXPORT int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}

VXFAULT_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
    return openat(dirfd, path, flags);
}

// The descriptor is the file named by VXFAULT_EIO, however it was opened.
bool read_fails(int fd) {
    load();
    if (!cfg.eio[0]) return false;
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t len = readlink(link, target, sizeof target - 1);
    if (len < 0) return false;
    target[len] = '\0';
    return strcmp(target, cfg.eio) == 0;
}

VXFAULT_EXPORT ssize_t read(int fd, void* buf, size_t len) {
    static auto real = next<read_fn>("read");
    static long reads;
    if (read_fails(fd) && (cfg.read_errno != EINTR || reads++ % 2 == 0))
        return fail_with(cfg.read_errno);
    return real(fd, buf, len);
}

VXFAULT_EXPORT ssize_t __read_chk(int fd, void* buf, size_t len, size_t size) {
    if (len > size) abort();
    return read(fd, buf, len);
}

// openat2 as the C library has no wrapper for it: through syscall, whose
// arguments are passed on as six words (the calling convention of every
// architecture the tests run on leaves unused ones harmless).
VXFAULT_EXPORT long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& word : a) word = va_arg(ap, long);
    va_end(ap);
    load();
    if (number == SYS_openat2) {
        if (cfg.no_openat2) return fail_with(ENOSYS);
        const auto* how = reinterpret_cast<const unsigned long long*>(a[2]);
        if (cfg.deny[0] && denied_at(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]),
                                     static_cast<int>(how[0])))
            return fail_with(EACCES);
    }
    static auto real = next<long (*)(long, ...)>("syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

VXFAULT_EXPORT ssize_t write(int fd, const void* buf, size_t len) {
    static auto real = next<write_fn>("write");
    if (!is_counted(fd)) return real(fd, buf, len);
    mode m = step("write");
    if (m == mode::fail) return fail_with(ENOSPC);
    ssize_t r = real(fd, buf, m == mode::short_write ? len / 2 : len);
    kill_if(m);
    return r;
}

VXFAULT_EXPORT int fsync(int fd) {
    static auto real = next<fd_fn>("fsync");
    return wrap_sync(fd, real);
}

VXFAULT_EXPORT int fdatasync(int fd) {
    static auto real = next<fd_fn>("fdatasync");
    return wrap_sync(fd, real);
}

VXFAULT_EXPORT int close(int fd) {
    static auto real = next<fd_fn>("close");
    if (!is_counted(fd)) {
        watch(fd, kind::none);
        return real(fd);
    }
    const char* call = is_directory(fd) ? "close-dir" : "close";
    watch(fd, kind::none);
    mode m = step(call);
    int r = real(fd);
    if (m == mode::fail) return fail_with(EIO);
    kill_if(m);
    return r;
}

VXFAULT_EXPORT int rename(const char* from, const char* to) {
    static auto real = next<rename_fn>("rename");
    if (!under_dir(from) && !under_dir(to)) return real(from, to);
    mode m = step("rename");
    if (m == mode::fail) return fail_with(EIO);
    int r = real(from, to);
    kill_if(m);
    return r;
}

VXFAULT_EXPORT int renameat(int fromfd, const char* from, int tofd, const char* to) {
    static auto real = next<renameat_fn>("renameat");
    if (!under_dir(from) && !under_dir(to)) return real(fromfd, from, tofd, to);
    mode m = step("rename");
    if (m == mode::fail) return fail_with(EIO);
    int r = real(fromfd, from, tofd, to);
    kill_if(m);
    return r;
}

VXFAULT_EXPORT int unlink(const char* path) {
    static auto real = next<unlink_fn>("unlink");
    if (!under_dir(path)) return real(path);
    mode m = step("unlink");
    if (m == mode::fail) return fail_with(EIO);
    int r = real(path);
    kill_if(m);
    return r;
}
