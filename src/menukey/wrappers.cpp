// The calls the library takes over from the C library: every entry point
// that opens, reads, closes or replaces a descriptor, fortified and 64-bit
// ones included, and ioctl. Each passes its arguments to the next
// definition of its name and returns that result and errno untouched; the
// port bookkeeping runs around the real call and keeps errno as the real
// call left it. A name the dynamic linker cannot find fails with ENOSYS
// rather than taking the host down.
#include "next.hpp"
#include "port.hpp"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <linux/close_range.h>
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

// The port's number, taken over by another file: after the real call, when
// no other open can get that number any more.
int after_dup(int from, int to, int result) {
    if (result >= 0 && from != to) closing(to);
    return result;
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

VX_EXPORT int __openat_2(int dir, const char* path, int flags) {
    openat_2_fn real = real_openat_2.get();
    return real ? after_open(real(dir, path, flags), path, flags) : missing<int>();
}

VX_EXPORT int __openat64_2(int dir, const char* path, int flags) {
    openat_2_fn real = real_openat64_2.get();
    return real ? after_open(real(dir, path, flags), path, flags) : missing<int>();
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

VX_EXPORT int close_range(unsigned first, unsigned last, int flags) noexcept {
    close_range_fn real = real_close_range.get();
    if (!real) return missing<int>();
    // Marking the range close-on-exec closes nothing here.
    if ((flags & CLOSE_RANGE_CLOEXEC) == 0) closing_range(first, last);
    return real(first, last, flags);
}

VX_EXPORT void closefrom(int lowest) noexcept {
    closefrom_fn real = real_closefrom.get();
    if (!real) return;
    // The C library takes a negative lowest as 0 and closes everything.
    closing_range(lowest > 0 ? static_cast<unsigned>(lowest) : 0u, ~0u);
    real(lowest);
}

VX_EXPORT int dup2(int from, int to) noexcept {
    dup2_fn real = real_dup2.get();
    return real ? after_dup(from, to, real(from, to)) : missing<int>();
}

VX_EXPORT int dup3(int from, int to, int flags) noexcept {
    dup3_fn real = real_dup3.get();
    return real ? after_dup(from, to, real(from, to, flags)) : missing<int>();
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
