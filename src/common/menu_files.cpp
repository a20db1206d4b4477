// Small helpers of the menu module: the state file's bounded read (the
// card's own files go through card_files), text copies and checks.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card_files.hpp"
#include "menu_internal.hpp"

long read_regular(const char* path, char* buf, size_t size) {
    if (size == 0) return -1;
    // O_NONBLOCK so that a FIFO can hang the boot neither when it is opened
    // without a writer nor later when its writer sends nothing.
    int fd = keep_regular(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0) return -1;
    bool whole;
    long got = read_text(fd, buf, size, &whole);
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
