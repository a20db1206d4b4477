// Small tools for the guest side of the real-kernel tests, one static binary
// in the style of busybox:
//
//   vxvm ask WORDS...            one request to the host driver, its answer on stdout
//   vxvm hold NAME PROG ARGS...  runs PROG and, when it exits but before its files
//                                close, asks the host for screendump NAME
//   vxvm pwrkey                  a uinput power key; SIGUSR1 presses it, SIGTERM ends it
//   vxvm eject DEV               SCSI START STOP UNIT with eject, as a computer does
//   vxvm send DEV HEX...         writes the bytes into a raw MIDI node
//   vxvm listen DEV FILE         appends what the node delivers to FILE as hex, until killed,
//                                through unbinds of the node's gadget
//   vxvm master CARD             holds DRM master on the card until killed
//   vxvm wait-for FILE TEXT MS   waits until FILE contains TEXT (exit 1 on time-out)
//   vxvm settle FILE MS          waits until FILE is not empty and has not grown for MS
//   vxvm kdmode text|graphics    sets the mode of the active virtual terminal
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/uinput.h>
#include <poll.h>
#include <scsi/sg.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "drm_uapi.hpp"

namespace {

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

int fail(const char* what) {
    fprintf(stderr, "vxvm: %s: %s\n", what, strerror(errno));
    return 2;
}

// The host driver listens on a serial line of its own: one request line
// "VXVM ...", one answer line back.
int ask(const std::string& request, std::string* answer) {
    const char* path = getenv("VXVM_CTL");
    int fd = open(path ? path : "/dev/vxvm-ctl", O_RDWR | O_NOCTTY);
    if (fd < 0) return fail("ctl");
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    std::string line = "VXVM " + request + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return fail("ctl write");
    answer->clear();
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        if (c != '\r') answer->push_back(c);
    close(fd);
    return 0;
}

int ask_command(int argc, char** argv) {
    std::string request;
    for (int i = 0; i < argc; ++i) request += (i ? " " : "") + std::string(argv[i]);
    std::string answer;
    if (ask(request, &answer) != 0) return 2;
    printf("%s\n", answer.c_str());
    return 0;
}

// Stops the program at its exit, before the kernel closes its files: a DRM
// frame is still on the panel then, even on a kernel that removes it at exit.
int hold_command(const char* name, char** argv) {
    pid_t pid = fork();
    if (pid < 0) return fail("fork");
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execvp(argv[0], argv);
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    for (;;) {
        if (waitpid(pid, &st, 0) < 0) return fail("waitpid");
        if (WIFEXITED(st)) return WEXITSTATUS(st);
        if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
        long sig = WSTOPSIG(st);
        if (st >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            // The kernel may still be copying the last frame to the panel
            // (fbdev's deferred writes, virtio's transfer): give it a moment.
            usleep(200 * 1000);
            const char* panel = getenv("VXVM_PANEL");
            std::string answer;
            ask(std::string("SHOT ") + name + " " + (panel ? panel : "panel0"), &answer);
            sig = 0;
        } else if (sig == SIGTRAP) {
            sig = 0; // the stop after exec
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(sig));
    }
}

volatile sig_atomic_t presses = 0, done = 0;

void emit(int fd, unsigned short type, unsigned short code, int value) {
    input_event ev{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    if (write(fd, &ev, sizeof ev) != sizeof ev) fail("uinput write");
}

int pwrkey_command() {
    int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
    if (fd < 0) return fail("/dev/uinput");
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    ioctl(fd, UI_SET_KEYBIT, KEY_POWER);
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    strcpy(setup.name, "vxvm pwrkey");
    if (ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0) return fail("uinput create");
    struct sigaction sa{};
    sa.sa_handler = [](int sig) {
        if (sig == SIGUSR1) presses = presses + 1;
        else done = 1;
    };
    sigaction(SIGUSR1, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    printf("ready\n");
    fflush(stdout);
    while (!done) {
        pause();
        while (presses > 0) {
            presses = presses - 1;
            emit(fd, EV_KEY, KEY_POWER, 1);
            emit(fd, EV_SYN, SYN_REPORT, 0);
            emit(fd, EV_KEY, KEY_POWER, 0);
            emit(fd, EV_SYN, SYN_REPORT, 0);
        }
    }
    ioctl(fd, UI_DEV_DESTROY);
    return 0;
}

int scsi(int fd, unsigned char op, unsigned char arg4) {
    unsigned char cdb[6] = {op, 0, 0, 0, arg4, 0};
    unsigned char sense[32];
    sg_io_hdr io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_NONE;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 5000;
    if (ioctl(fd, SG_IO, &io) < 0) return fail("SG_IO");
    if (io.status != 0) {
        fprintf(stderr, "vxvm: scsi %02X: status %u\n", op, io.status);
        return 1;
    }
    return 0;
}

int eject_command(const char* dev) {
    int fd = open(dev, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return fail(dev);
    // ALLOW MEDIUM REMOVAL, then START STOP UNIT with LoEj and not Start.
    if (scsi(fd, 0x1E, 0) != 0) return 1;
    return scsi(fd, 0x1B, 0x02);
}

int send_command(const char* dev, int argc, char** argv) {
    std::string bytes;
    for (int i = 0; i < argc; ++i) bytes.push_back(static_cast<char>(strtoul(argv[i], nullptr, 16)));
    int fd = open(dev, O_WRONLY);
    if (fd < 0) return fail(dev);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return fail("send");
    return 0;
}

// The node opened for reading once it is there; -1 when asked to stop first.
int open_when_there(const char* dev) {
    int fd;
    while ((fd = open(dev, O_RDONLY | O_NONBLOCK)) < 0 && !done) usleep(10000);
    return fd;
}

// Follows the node through an unbind of its gadget: the kernel then reports
// an error on the open file, which must be closed for the unbind to finish
// (the card waits for its files); the node is opened again once it is back.
// FILE is made only once the node is open, so that a caller waiting for it
// knows that nothing sent from then on is missed.
int listen_command(const char* dev, const char* file) {
    signal(SIGTERM, [](int) { done = 1; });
    int fd = open_when_there(dev);
    if (fd < 0) return 0;
    FILE* out = fopen(file, "a");
    if (!out) return fail(file);
    while (!done) {
        if (fd < 0 && (fd = open_when_there(dev)) < 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        unsigned char buf[256];
        ssize_t got = (p.revents & POLLIN) ? read(fd, buf, sizeof buf) : -1;
        if (got < 0 && (p.revents & (POLLERR | POLLHUP) || errno == ENODEV)) {
            close(fd);
            fd = -1;
        }
        for (ssize_t i = 0; i < got; ++i) fprintf(out, "%02X%c", buf[i], buf[i] == 0xF7 ? '\n' : ' ');
        fflush(out);
    }
    return 0;
}

int master_command(const char* card) {
    int fd = open(card, O_RDWR);
    if (fd < 0) return fail(card);
    if (ioctl(fd, DRM_IOCTL_SET_MASTER, 0) < 0) return fail("set master");
    printf("ready\n");
    fflush(stdout);
    for (;;) pause();
}

int wait_for_command(const char* file, const char* text, long ms) {
    long long end = now_ms() + ms;
    do {
        if (FILE* f = fopen(file, "r")) {
            std::string all;
            char buf[4096];
            size_t got;
            while ((got = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, got);
            fclose(f);
            if (all.find(text) != std::string::npos) return 0;
        }
        usleep(20000);
    } while (now_ms() < end);
    return 1;
}

long file_size(const char* file) {
    FILE* f = fopen(file, "r");
    if (!f) return 0;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    return size;
}

int settle_command(const char* file, long quiet_ms) {
    long long start = now_ms(), since = start;
    long last = file_size(file);
    while (now_ms() - start < 20000) {
        usleep(20000);
        long size = file_size(file);
        if (size != last) {
            last = size;
            since = now_ms();
        } else if (size > 0 && now_ms() - since >= quiet_ms) {
            return 0;
        }
    }
    return 1;
}

// A start-up script's console as the boot left it (text), whatever a
// splash before left behind.
int kdmode_command(const char* mode) {
    int fd = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail("/dev/tty0");
    int ok = ioctl(fd, KDSETMODE, std::string(mode) == "graphics" ? KD_GRAPHICS : KD_TEXT);
    close(fd);
    return ok < 0 ? fail("KDSETMODE") : 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "ask" && argc > 2) return ask_command(argc - 2, argv + 2);
    if (cmd == "hold" && argc > 3) return hold_command(argv[2], argv + 3);
    if (cmd == "pwrkey") return pwrkey_command();
    if (cmd == "eject" && argc == 3) return eject_command(argv[2]);
    if (cmd == "send" && argc > 3) return send_command(argv[2], argc - 3, argv + 3);
    if (cmd == "listen" && argc == 4) return listen_command(argv[2], argv[3]);
    if (cmd == "master" && argc == 3) return master_command(argv[2]);
    if (cmd == "wait-for" && argc == 5) return wait_for_command(argv[2], argv[3], atol(argv[4]));
    if (cmd == "settle" && argc == 4) return settle_command(argv[2], atol(argv[3]));
    if (cmd == "kdmode" && argc == 3) return kdmode_command(argv[2]);
    fputs("usage: vxvm ask|hold|pwrkey|eject|send|listen|master|wait-for|settle|kdmode ...\n", stderr);
    return 2;
}
