// Card files, opened beneath the autorun directory.
//
// How it works: the autorun directory is opened as a path-only descriptor,
// and the rest of the path is resolved beneath it by openat2 with
// RESOLVE_BENEATH, which refuses absolute links and anything that climbs
// out. A kernel older than 5.6 lacks openat2 (ENOSYS); then the path is
// walked one component at a time, every link read with readlinkat and its
// target walked in its place, and every directory opened with O_NOFOLLOW,
// so that the walk follows no link the kernel would resolve on its own.
// Each file is first opened path-only and checked to be a regular file
// before it is opened for reading.
#include "card_files.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#else
// The kernel's structure, for older uapi headers.
struct open_how {
    unsigned long long flags;
    unsigned long long mode;
    unsigned long long resolve;
};
#define RESOLVE_NO_MAGICLINKS 0x02
#define RESOLVE_BENEATH 0x08
#endif
#ifndef SYS_openat2
#define SYS_openat2 437 // the same number on every architecture
#endif

namespace {

constexpr int MAX_DEPTH = 40; // directories open at once during a walk
constexpr int MAX_LINKS = 40; // links followed in one path, as the kernel allows

// Set once openat2 has answered ENOSYS, so that later opens walk at once.
bool no_openat2;

int fail(int err) {
    errno = err;
    return -1;
}

// Closes fd without letting its result change errno.
void close_quietly(int fd) {
    int err = errno;
    close(fd);
    errno = err;
}

// The part of path beneath root, or null when path does not start there.
const char* beneath(const char* root, const char* path) {
    size_t len = strlen(root);
    if (strncmp(path, root, len) != 0) return nullptr;
    const char* rel = path + len;
    if (*rel != '/' && (len == 0 || root[len - 1] != '/')) return nullptr;
    while (*rel == '/') ++rel;
    return rel;
}

// The directory descriptors of a walk below its root, innermost last.
struct dir_stack {
    int fd[MAX_DEPTH];
    int depth = 0;
    ~dir_stack() {
        while (depth > 0) close_quietly(fd[--depth]);
    }
};

// Puts the link target in front of the rest of the path in buf (rest
// points into buf). Returns the new start, or null when it does not fit.
char* splice(char* buf, size_t size, const char* rest, const char* target, size_t len) {
    size_t tail = strlen(rest) + 1;
    if (len + tail > size) return nullptr;
    memmove(buf + len, rest, tail);
    memcpy(buf, target, len);
    return buf;
}

// Resolves rel beneath root without openat2, with the same refusals: an
// absolute link, or a ".." above root, gives EACCES.
int walk_beneath(int root, const char* rel, int flags) {
    char path[PATH_MAX];
    if (strlen(rel) >= sizeof path) return fail(ENAMETOOLONG);
    strcpy(path, rel);
    dir_stack dirs;
    int links = 0;
    char* p = path;
    for (;;) {
        while (*p == '/') ++p;
        size_t len = strcspn(p, "/");
        char name[NAME_MAX + 1];
        if (len > NAME_MAX) return fail(ENAMETOOLONG);
        memcpy(name, p, len);
        name[len] = '\0';
        p += len;
        while (*p == '/') ++p;
        bool last = *p == '\0';
        int at = dirs.depth > 0 ? dirs.fd[dirs.depth - 1] : root;
        if (len == 0 || strcmp(name, ".") == 0) {
            if (last) return openat(at, ".", flags | O_CLOEXEC);
            continue;
        }
        if (strcmp(name, "..") == 0) {
            if (dirs.depth == 0) return fail(EACCES);
            close(dirs.fd[--dirs.depth]);
            if (last)
                return openat(dirs.depth > 0 ? dirs.fd[dirs.depth - 1] : root, ".",
                              flags | O_CLOEXEC);
            continue;
        }
        struct stat st;
        if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            ssize_t got = readlinkat(at, name, target, sizeof target);
            if (got < 0) return -1;
            if (++links > MAX_LINKS) return fail(ELOOP);
            if (got == 0 || static_cast<size_t>(got) == sizeof target) return fail(ENAMETOOLONG);
            if (target[0] == '/') return fail(EACCES);
            p = splice(path, sizeof path, p - (last ? 0 : 1), target, static_cast<size_t>(got));
            if (!p) return fail(ENAMETOOLONG);
            continue;
        }
        if (last) return openat(at, name, flags | O_NOFOLLOW | O_CLOEXEC);
        if (dirs.depth == MAX_DEPTH) return fail(ENAMETOOLONG);
        int dir = openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) return -1;
        dirs.fd[dirs.depth++] = dir;
    }
}

// Opens rel beneath root with flags (O_PATH, or O_RDONLY and others).
int open_beneath(int root, const char* rel, int flags) {
    if (!no_openat2) {
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = syscall(SYS_openat2, root, rel, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno != ENOSYS) return fail(errno == EXDEV ? EACCES : errno);
        no_openat2 = true;
    }
    return walk_beneath(root, rel, flags);
}

// Opens rel for reading once a path-only open has shown a regular file;
// the open for reading must reach the same file.
int open_regular_beneath(int root, const char* rel) {
    int named = keep_regular(open_beneath(root, rel, O_PATH));
    if (named < 0) return -1;
    struct stat want, got;
    int fd = -1;
    if (fstat(named, &want) == 0)
        fd = keep_regular(open_beneath(root, rel, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (fd >= 0 &&
        (fstat(fd, &got) != 0 || got.st_dev != want.st_dev || got.st_ino != want.st_ino)) {
        close(fd);
        fd = fail(EINVAL);
    }
    close_quietly(named);
    return fd;
}

} // namespace

int card_open(const char* root, const char* path) {
    const char* rel = beneath(root, path);
    if (!rel) return fail(EACCES);
    int dir = open(root[0] ? root : "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    int fd = open_regular_beneath(dir, rel);
    close_quietly(dir);
    return fd;
}

long card_read(const char* root, const char* path, char* buf, size_t size, bool* whole) {
    *whole = false;
    if (size == 0) return fail(EINVAL);
    int fd = card_open(root, path);
    if (fd < 0) return -1;
    long got = read_text(fd, buf, size, whole);
    close_quietly(fd);
    return got;
}

long read_upto(int fd, void* buf, size_t cap, bool* whole) {
    auto* bytes = static_cast<unsigned char*>(buf);
    size_t got = 0;
    *whole = false;
    while (got < cap) {
        ssize_t r = read(fd, bytes + got, cap - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) {
            *whole = true;
            break;
        }
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

long read_text(int fd, char* buf, size_t size, bool* whole) {
    *whole = false;
    if (size == 0) return fail(EINVAL);
    long got = read_upto(fd, buf, size - 1, whole);
    buf[got > 0 ? got : 0] = '\0';
    return got;
}

int keep_regular(int fd) {
    if (fd < 0) return -1;
    struct stat st;
    int err = errno;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISREG(st.st_mode))
        return fd;
    else
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return fail(err);
}
