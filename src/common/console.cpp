#include "console.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The terminal whose mode was changed, and that mode, for the way out.
int terminal = -1;
int previous_mode = KD_TEXT;
bool keep_graphics = false;

// Runs at exit: the normal end, an exit status of 2, and every quit signal
// the programs handle, since all of them leave through exit().
void restore_mode() {
    if (terminal < 0 || keep_graphics) return;
    ioctl(terminal, KDSETMODE, previous_mode);
    close(terminal);
    terminal = -1;
}

} // namespace

void console_to_graphics() {
    if (terminal >= 0) return;
    // tty0 is whichever virtual terminal is in the foreground.
    int fd = open("/dev/tty0", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int mode = KD_TEXT;
    if (ioctl(fd, KDGETMODE, &mode) < 0 || ioctl(fd, KDSETMODE, KD_GRAPHICS) < 0) {
        close(fd);
        return;
    }
    terminal = fd;
    previous_mode = mode;
    std::atexit(restore_mode);
}

void console_keep_graphics() { keep_graphics = true; }
