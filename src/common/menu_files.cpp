// File access shared by the catalogue, the descriptor readers, the label
// files and the state file: bounded reads that never wait on a FIFO.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "menu_internal.hpp"

int open_for_reading(const char* path) {
    // O_NONBLOCK so that a FIFO can hang the boot neither when it is opened
    // without a writer nor later when its writer sends nothing; regular
    // files read as usual with it.
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

namespace {

// Reads fd until size - 1 bytes, the end of the file or an error, and
// terminates the text. Returns the byte count; *end is 1 at the end of the
// file, 0 at the bound, -1 after a failed read (errno set).
size_t read_upto(int fd, char* buf, size_t size, int* end) {
    size_t got = 0;
    *end = 0;
    while (got < size - 1) {
        ssize_t r = read(fd, buf + got, size - 1 - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            *end = r == 0 ? 1 : -1;
            break;
        }
        got += static_cast<size_t>(r);
    }
    buf[got] = '\0';
    return got;
}

} // namespace

long read_prefix(const char* path, char* buf, size_t size, bool* whole) {
    *whole = false;
    if (size == 0) return -1;
    int fd = open_for_reading(path);
    if (fd < 0) return -1;
    int end;
    size_t got = read_upto(fd, buf, size, &end);
    *whole = end == 1;
    close(fd);
    return static_cast<long>(got);
}

long read_regular(const char* path, char* buf, size_t size) {
    if (size == 0) return -1;
    int fd = open_for_reading(path);
    if (fd < 0) return -1;
    struct stat st;
    long got = -1;
    if (fstat(fd, &st) == 0) {
        int end = 0;
        if (S_ISREG(st.st_mode)) got = static_cast<long>(read_upto(fd, buf, size, &end));
        else errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        if (end < 0) got = -1;
    }
    int err = errno;
    close(fd);
    errno = err;
    return got;
}

void copy_cut(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    size_t len = strnlen(src, size - 1);
    memcpy(dst, src, len);
    dst[len] = '\0';
}

bool is_regular(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool has_control(std::string_view text) {
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}
