// A stand-in for the music application that vx-menukey is preloaded into:
// dynamically linked, it opens the surface's raw MIDI port as an application
// would, asks for plain or framed input, and reads until the time is up.
//
//   vxvm-app DEV plain|framed|framed-undeclared SECONDS
//
// "framed" declares protocol 2.0.2 first (USER_PVERSION), as an application
// that knows about framing does; "framed-undeclared" asks for framing
// without it. It prints what the kernel delivered: records or bytes. Like
// an application that manages children of its own, it catches SIGCHLD
// without SA_RESTART and reaps any child between reads; it prints what
// reached it: signals, waits cut short (EINTR) and children reaped.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sound/asound.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t sigchld = 0;

void on_sigchld(int) {
    sigchld = sigchld + 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: vxvm-app DEV plain|framed|framed-undeclared SECONDS\n", stderr);
        return 2;
    }
    std::string mode = argv[2];
    int fd = open(argv[1], O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    if (mode == "framed") {
        int version = SNDRV_PROTOCOL_VERSION(2, 0, 2);
        if (ioctl(fd, SNDRV_RAWMIDI_IOCTL_USER_PVERSION, &version) < 0) std::perror("pversion");
    }
    if (mode != "plain") {
        snd_rawmidi_params p{};
        p.stream = SNDRV_RAWMIDI_STREAM_INPUT;
        p.buffer_size = 4096;
        p.avail_min = 1;
        p.mode = SNDRV_RAWMIDI_MODE_FRAMING_TSTAMP;
        if (ioctl(fd, SNDRV_RAWMIDI_IOCTL_PARAMS, &p) < 0) std::perror("params");
    }
    struct sigaction sa {};
    sa.sa_handler = on_sigchld;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, nullptr);
    std::printf("app: ready\n");
    std::fflush(stdout);
    time_t end = time(nullptr) + atoi(argv[3]);
    long bytes = 0, records = 0, interrupted = 0, reaped = 0;
    while (time(nullptr) < end) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) reaped++;
        pollfd pfd{fd, POLLIN, 0};
        int ready = poll(&pfd, 1, 100);
        if (ready < 0 && errno == EINTR) interrupted++;
        if (ready <= 0) continue;
        unsigned char buf[512];
        ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) continue;
        bytes += got;
        if (got % 32 == 0 && buf[0] == 0 && buf[1] <= 16) records += got / 32;
    }
    std::printf("app: read %ld bytes, %ld framed records\n", bytes, records);
    std::printf("app: %d SIGCHLD, %ld EINTR, %ld children reaped\n", int(sigchld), interrupted, reaped);
    return 0;
}
