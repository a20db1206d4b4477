// A stand-in for the music application, for the tests of vx-menukey: it runs
// the calls named on its command line and prints each result and errno, so
// that a run with the library preloaded can be compared with one without.
//
//   open:FUNC:FLAGS:PATH   FUNC open open64 openat openat64 __open_2 __open64_2
//                          __openat_2 __openat64_2, or fortified fortified64
//                          fortified_at fortified_at64 (open, open64, openat,
//                          openat64 without a mode: the checking variants under
//                          _FORTIFY_SOURCE); FLAGS r w rw, plus c (create, mode
//                          0640) or t (tmpfile)
//   read:FUNC:SLOT:COUNT   FUNC read __read_chk; SLOT counts the opens from 0
//   close:SLOT
//   close_range:SLOT:TO:FLAGS  TO a slot or max
//   closefrom:SLOT
//   dup2:FROM:TO, dup3:FROM:TO  slots; dup3 with O_CLOEXEC
//   fclose:SLOT            fclose of an fdopen'ed stream
//   sysclose:SLOT          the close system call, past the C library
//   vfork:CALL             one of the calls above in a vfork child, which then
//                          exits: a child that shares the host's memory
//   drain:SLOT:COUNT       reads of COUNT bytes up to the end of the file; the
//                          bytes, and the most threads seen after any read
//   threads                the process's threads
//   children               whether a child has ended unreaped, runs, or none exists
//   params:SLOT:STREAM:MODE  the raw MIDI parameter request
//   pversion:SLOT:HEX      the raw MIDI protocol version the host declares
//   fionread:SLOT          another ioctl
//   sleep:MS               resumed after signals
//   mark                   the wall clock in milliseconds
//   link:TARGET:PATH       a symbolic link
//   wait:MS                poll on a silent pipe, not resumed after a signal
//   catch:SIG, block:SIG   a handler (without SA_RESTART) that counts where
//                          signals land; block in this thread. SIG USR1 ALRM CHLD
//   caught                 deliveries on this thread and on others
//   pid
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sound/asound.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" int __open_2(const char*, int);
extern "C" int __open64_2(const char*, int);
extern "C" int __openat_2(int, const char*, int);
extern "C" int __openat64_2(int, const char*, int);
extern "C" ssize_t __read_chk(int, void*, size_t, size_t);

namespace {

// errno before every call: a wrapper that touches it shows.
constexpr int SENTINEL = 4000;

std::vector<int> slots;
pid_t main_tid;
volatile sig_atomic_t caught_main = 0, caught_other = 0;

std::vector<std::string> split(const std::string& s, size_t fields) {
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < fields) {
        size_t colon = s.find(':', start);
        if (colon == std::string::npos) break;
        out.push_back(s.substr(start, colon - start));
        start = colon + 1;
    }
    out.push_back(s.substr(start));
    return out;
}

void report(const std::string& what, long result, int error) {
    std::printf("%s = %ld errno=%d\n", what.c_str(), result, error);
}

int parse_flags(const std::string& f, bool* with_mode) {
    int flags = f.find("rw") != std::string::npos ? O_RDWR
                : f.find('w') != std::string::npos ? O_WRONLY
                                                   : O_RDONLY;
    *with_mode = false;
    if (f.find('c') != std::string::npos) flags |= O_CREAT | O_TRUNC, *with_mode = true;
    if (f.find('t') != std::string::npos) flags |= O_TMPFILE, *with_mode = true;
    return flags;
}

int call_open(const std::string& fn, const char* path, int flags, mode_t mode) {
    if (fn == "open") return open(path, flags, mode);
    if (fn == "open64") return open64(path, flags, mode);
    if (fn == "openat") return openat(AT_FDCWD, path, flags, mode);
    if (fn == "openat64") return openat64(AT_FDCWD, path, flags, mode);
    if (fn == "__open_2") return __open_2(path, flags);
    if (fn == "__open64_2") return __open64_2(path, flags);
    if (fn == "__openat_2") return __openat_2(AT_FDCWD, path, flags);
    if (fn == "__openat64_2") return __openat64_2(AT_FDCWD, path, flags);
    // Under _FORTIFY_SOURCE, run-time flags without a mode take the checking variants.
    if (fn == "fortified") return open(path, flags);
    if (fn == "fortified64") return open64(path, flags);
    if (fn == "fortified_at") return openat(AT_FDCWD, path, flags);
    if (fn == "fortified_at64") return openat64(AT_FDCWD, path, flags);
    std::fprintf(stderr, "host: unknown open %s\n", fn.c_str());
    std::exit(64);
}

void do_open(const std::string& arg) {
    auto f = split(arg, 4);
    bool with_mode;
    int flags = parse_flags(f[2], &with_mode);
    mode_t mode = f[2].find('t') != std::string::npos ? 0600 : 0640;
    errno = SENTINEL;
    int fd = with_mode ? call_open(f[1], f[3].c_str(), flags, mode)
                       : call_open(f[1], f[3].c_str(), flags, 0);
    int error = errno;
    slots.push_back(fd);
    report(arg, fd, error);
    struct stat st;
    if (with_mode && fd >= 0 && fstat(fd, &st) == 0) std::printf("mode %o\n", st.st_mode & 0777);
}

int slot(const std::string& s) {
    size_t i = std::strtoul(s.c_str(), nullptr, 10);
    return i < slots.size() ? slots[i] : -1;
}

void do_read(const std::string& arg) {
    auto f = split(arg, 4);
    static unsigned char buffer[4096];
    size_t count = std::strtoul(f[3].c_str(), nullptr, 10);
    if (count > sizeof buffer) count = sizeof buffer;
    int fd = slot(f[2]);
    errno = SENTINEL;
    // Under _FORTIFY_SOURCE the plain read is __read_chk too.
    ssize_t got = f[1] == "read" ? read(fd, buffer, count)
                                 : __read_chk(fd, buffer, count, sizeof buffer);
    int error = errno;
    report(arg, got, error);
    for (ssize_t i = 0; i < got; ++i) std::printf("%02x", buffer[i]);
    if (got > 0) std::printf("\n");
}

void do_ioctl(const std::string& arg) {
    auto f = split(arg, 4);
    int fd = slot(f[1]);
    long result;
    errno = SENTINEL;
    if (f[0] == "params") {
        snd_rawmidi_params params{};
        params.stream = std::atoi(f[2].c_str());
        params.buffer_size = 4096;
        params.avail_min = 1;
        params.mode = std::strtoul(f[3].c_str(), nullptr, 10);
        result = ioctl(fd, SNDRV_RAWMIDI_IOCTL_PARAMS, &params);
    } else if (f[0] == "pversion") {
        unsigned version = std::strtoul(f[2].c_str(), nullptr, 16);
        result = ioctl(fd, SNDRV_RAWMIDI_IOCTL_USER_PVERSION, &version);
    } else {
        int available = -1;
        result = ioctl(fd, FIONREAD, &available);
        if (result == 0) std::printf("available %d\n", available);
    }
    report(arg, result, errno);
}

// The calls that close or replace a descriptor.
long replace(const std::string& arg) {
    auto f = split(arg, 4);
    int fd = slot(f[1]);
    if (f[0] == "close") return close(fd);
    if (f[0] == "close_range") {
        unsigned last = f[2] == "max" ? ~0u : unsigned(slot(f[2]));
        return close_range(unsigned(fd), last, std::atoi(f[3].c_str()));
    }
    if (f[0] == "closefrom") {
        closefrom(fd);
        return 0;
    }
    if (f[0] == "dup2") return dup2(fd, slot(f[2]));
    if (f[0] == "dup3") return dup3(fd, slot(f[2]), O_CLOEXEC);
    if (f[0] == "fclose") {
        FILE* stream = fdopen(fd, "r");
        return stream ? std::fclose(stream) : -1;
    }
    return syscall(SYS_close, fd);
}

void do_replace(const std::string& arg) {
    errno = SENTINEL;
    long result = replace(arg);
    report(arg, result, errno);
}

// The child only makes the call and exits, as a vfork child may.
void do_vfork(const std::string& arg) {
    std::string call = arg.substr(arg.find(':') + 1);
    pid_t pid = vfork();
    if (pid == 0) {
        replace(call);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || status != 0) {
        std::fprintf(stderr, "host: %s failed\n", arg.c_str());
        std::exit(70);
    }
    std::printf("%s\n", arg.c_str());
}

int thread_count() {
    DIR* tasks = opendir("/proc/self/task");
    int count = 0;
    if (tasks == nullptr) return -1;
    while (dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') count++;
    closedir(tasks);
    return count;
}

void do_drain(const std::string& arg) {
    auto f = split(arg, 3);
    int fd = slot(f[1]);
    static unsigned char buffer[4096];
    size_t count = std::min<size_t>(std::strtoul(f[2].c_str(), nullptr, 10), sizeof buffer);
    long total = 0;
    int most = thread_count();
    for (ssize_t got; (got = read(fd, buffer, count)) > 0;) {
        total += got;
        most = std::max(most, thread_count());
    }
    std::printf("drain %ld bytes, at most %d threads\n", total, most);
}

// A signal cuts the wait short: poll is never restarted.
void do_wait(const std::string& arg) {
    int ends[2];
    if (pipe(ends) != 0) std::exit(70);
    pollfd silent{ends[0], POLLIN, 0};
    errno = SENTINEL;
    int result = poll(&silent, 1, std::atoi(arg.c_str() + 5));
    report(arg, result, errno);
    ::close(ends[0]);
    ::close(ends[1]);
}

void report_children() {
    int status;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    std::printf("children %s\n", pid > 0 ? "ended" : pid == 0 ? "running" : "none");
}

void sleep_ms(long ms) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000) until.tv_sec++, until.tv_nsec -= 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void on_signal(int) {
    if (static_cast<pid_t>(syscall(SYS_gettid)) == main_tid)
        caught_main = caught_main + 1;
    else
        caught_other = caught_other + 1;
}

int signal_number(const std::string& name) {
    if (name == "USR1") return SIGUSR1;
    if (name == "ALRM") return SIGALRM;
    if (name == "CHLD") return SIGCHLD;
    std::fprintf(stderr, "host: unknown signal %s\n", name.c_str());
    std::exit(64);
}

void do_signals(const std::string& arg) {
    auto f = split(arg, 2);
    int sig = signal_number(f[1]);
    if (f[0] == "catch") {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    } else {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    std::printf("%s\n", arg.c_str());
}

void run(const std::string& arg) {
    std::string name = arg.substr(0, arg.find(':'));
    if (name == "open") return do_open(arg);
    if (name == "read") return do_read(arg);
    if (name == "vfork") return do_vfork(arg);
    if (name == "drain") return do_drain(arg);
    if (name == "wait") return do_wait(arg);
    if (name == "threads") {
        std::printf("threads %d\n", thread_count());
        return;
    }
    if (name == "close" || name == "close_range" || name == "closefrom" || name == "dup2" || name == "dup3" ||
        name == "fclose" || name == "sysclose")
        return do_replace(arg);
    if (name == "children") return report_children();
    if (name == "params" || name == "pversion" || name == "fionread") return do_ioctl(arg);
    if (name == "catch" || name == "block") return do_signals(arg);
    if (name == "sleep") return sleep_ms(std::strtol(arg.c_str() + 6, nullptr, 10));
    if (name == "mark") {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("mark %lld\n", now.tv_sec * 1000LL + now.tv_nsec / 1000000);
        return;
    }
    if (name == "link") {
        auto f = split(arg, 3);
        report(arg, symlink(f[1].c_str(), f[2].c_str()), errno);
        return;
    }
    if (name == "caught") {
        std::printf("caught main=%d other=%d\n", int(caught_main), int(caught_other));
        return;
    }
    if (name == "pid") {
        std::printf("pid %d\n", int(getpid()));
        return;
    }
    std::fprintf(stderr, "host: unknown command %s\n", arg.c_str());
    std::exit(64);
}

} // namespace

int main(int argc, char** argv) {
    main_tid = static_cast<pid_t>(syscall(SYS_gettid));
    umask(0);
    for (int i = 1; i < argc; ++i) {
        run(argv[i]);
        std::fflush(stdout);
    }
    return 0;
}
