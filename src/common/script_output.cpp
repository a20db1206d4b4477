// Standard output for the calling script, written with write(2) rather than
// through stdio, which on a full non-blocking pipe drops its buffer and on
// some failures sets no error that a flush would still report.
#include "script_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "clock.hpp"

namespace {

// How long a full pipe may take to drain: a script that reads a moment
// later still gets its text, one that never reads does not hang the boot.
constexpr int64_t DRAIN_WAIT_MS = 2000;

// The text not yet written and the first failure, kept between calls for
// the one out_finish at the end of the process.
char pending[4096];
size_t used;
int failure;

// Waits for room in the pipe until deadline; false once it has passed.
bool wait_for_room(int64_t deadline) {
    int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
    return true;
}

// Writes all of text; 0, or the error that stopped it.
int write_all(const char* text, size_t len) {
    int64_t deadline = 0;
    while (len > 0) {
        ssize_t written = write(STDOUT_FILENO, text, len);
        if (written > 0) {
            text += written;
            len -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (deadline == 0) deadline = now_ms() + DRAIN_WAIT_MS;
            if (wait_for_room(deadline)) continue;
            return EAGAIN;
        }
        return written < 0 ? errno : EIO;
    }
    return 0;
}

void drain() {
    if (failure == 0 && used > 0) failure = write_all(pending, used);
    used = 0;
}

} // namespace

void out_hold_descriptor() {
    if (fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF) return;
    // The root directory is always there, even before /dev is mounted, and
    // a write to it fails with EBADF, as on the closed descriptor. Should
    // standard input be closed too, it stays closed.
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && fd != STDOUT_FILENO) {
        dup3(fd, STDOUT_FILENO, O_CLOEXEC);
        close(fd);
    }
}

void out_printf(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int len = vsnprintf(pending + used, sizeof pending - used, format, args);
    if (len >= 0 && used > 0 && used + static_cast<size_t>(len) >= sizeof pending) {
        // It did not fit behind the text already there: that goes first.
        drain();
        len = vsnprintf(pending, sizeof pending, format, again);
    }
    va_end(again);
    va_end(args);
    if (len >= 0) used += std::min(static_cast<size_t>(len), sizeof pending - 1 - used);
}

int out_finish() {
    drain();
    if (failure == 0) return 0;
    fprintf(stderr, "stdout: %s\n", strerror(failure));
    return -1;
}
