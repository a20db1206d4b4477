// The ten calls the library takes over from the C library. Each passes its
// arguments to the next definition of its name and returns that result and
// errno untouched; the port bookkeeping runs around the real call and keeps
// errno as the real call left it. A name the dynamic linker cannot find
// fails with ENOSYS rather than taking the host down.
#include "next.hpp"
#include "port.hpp"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <typename T>
T missing() {
    errno = ENOSYS;
    return -1;
}

// The mode argument exists only when the flags create a file.
bool needs_mode(int flags) {
    constexpr int tmpfile_bit = O_TMPFILE & ~O_DIRECTORY;
    return (flags & O_CREAT) != 0 || (flags & tmpfile_bit) == tmpfile_bit;
}

mode_t mode_argument(int flags, va_list args) {
    return needs_mode(flags) ? va_arg(args, mode_t) : 0;
}

int after_open(int fd, const char* path, int flags) {
    if (fd >= 0) {
        int saved = errno;
        opened(fd, path, flags);
        errno = saved;
    }
    return fd;
}

ssize_t after_read(int fd, const void* buffer, ssize_t n) {
    if (watched(fd)) {
        int saved = errno;
        scan(buffer, n);
        errno = saved;
    }
    return n;
}

} // namespace

VX_EXPORT int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    open_fn real = real_open.get();
    return real ? after_open(real(path, flags, mode), path, flags) : missing<int>();
}

VX_EXPORT int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    open_fn real = real_open64.get();
    return real ? after_open(real(path, flags, mode), path, flags) : missing<int>();
}

VX_EXPORT int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    openat_fn real = real_openat.get();
    return real ? after_open(real(dir, path, flags, mode), path, flags) : missing<int>();
}

VX_EXPORT int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    openat_fn real = real_openat64.get();
    return real ? after_open(real(dir, path, flags, mode), path, flags) : missing<int>();
}

VX_EXPORT int __open_2(const char* path, int flags) {
    open_2_fn real = real_open_2.get();
    return real ? after_open(real(path, flags), path, flags) : missing<int>();
}

VX_EXPORT int __open64_2(const char* path, int flags) {
    open_2_fn real = real_open64_2.get();
    return real ? after_open(real(path, flags), path, flags) : missing<int>();
}

VX_EXPORT ssize_t read(int fd, void* buffer, size_t count) {
    read_fn real = real_read.get();
    return real ? after_read(fd, buffer, real(fd, buffer, count)) : missing<ssize_t>();
}

VX_EXPORT ssize_t __read_chk(int fd, void* buffer, size_t count, size_t buffer_size) {
    read_chk_fn real = real_read_chk.get();
    return real ? after_read(fd, buffer, real(fd, buffer, count, buffer_size))
                : missing<ssize_t>();
}

VX_EXPORT int close(int fd) {
    close_fn real = real_close.get();
    if (!real) return missing<int>();
    closing(fd);
    return real(fd);
}

VX_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    ioctl_fn real = real_ioctl.get();
    if (!real) return missing<int>();
    int result = real(fd, request, argument);
    ioctl_done(fd, request, argument, result);
    return result;
}
