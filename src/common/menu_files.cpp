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

long read_prefix(const char* path, char* buf, size_t size, bool* whole) {
    *whole = false;
    if (size == 0) return -1;
    int fd = open_for_reading(path);
    if (fd < 0) return -1;
    size_t got = 0;
    while (got < size - 1) {
        ssize_t r = read(fd, buf + got, size - 1 - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) {
            *whole = true;
            break;
        }
        got += static_cast<size_t>(r);
    }
    buf[got] = '\0';
    close(fd);
    return static_cast<long>(got);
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
