// The power key over evdev.
//
// How it works: each of /dev/input/event0..7 that exists is opened read-only
// and non-blocking and asked its name with EVIOCGNAME; the first whose name
// contains "pwrkey" (the PMIC's key) or is exactly "gpio-keys" is kept, the
// others are closed. The pick loop polls the kept descriptor and drains it
// here, one struct input_event per read, looking for KEY_POWER going down.
#include "power_key.hpp"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int EVENT_NODES = 8;
constexpr int NAME_SIZE = 64;

bool is_power_key(int fd) {
    char name[NAME_SIZE] = {};
    if (ioctl(fd, EVIOCGNAME(NAME_SIZE), name) < 0)
        return false;
    name[NAME_SIZE - 1] = '\0';
    return name[0] && (std::strstr(name, "pwrkey") || std::strcmp(name, "gpio-keys") == 0);
}

} // namespace

int power_key_open() {
    for (int i = 0; i < EVENT_NODES; i++) {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/input/event%d", i);
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (is_power_key(fd))
            return fd;
        close(fd);
    }
    return -1;
}

bool power_key_pressed(int fd) {
    bool pressed = false;
    input_event ev;
    while (read(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev))
        pressed |= ev.type == EV_KEY && ev.code == KEY_POWER && ev.value == 1;
    return pressed;
}
