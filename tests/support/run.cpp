/*
 * Starts programs with posix_spawn and collects what they write through pipes. The child
 * constructor builds the argument vector and environment, spawn_piped launches the process, and
 * pump or wait moves output from the two descriptors into result_, where -1 marks a stream that
 * has ended. A process is reaped once, either by wait or by the destructor, and reaped_ guards the
 * pid after that. full_pipe and lost_stdout supply descriptors on which a child's writes to
 * standard output fail.
 */
#include "run.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The monotonic clock keeps deadlines unaffected by changes to the system time.
long long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

bool has_prefix(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The pointers borrow from v, which must outlive them and stay unmodified; the null entry ends the
// list as exec expects.
std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::vector<std::string> clean_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        if (has_prefix(var, "VXBOOT_") || has_prefix(var, "VXRECORDS_") || has_prefix(var, "VXMK_"))
            continue;
        env.push_back(var);
    }
    return env;
}

std::vector<std::string> emulator_prefix(const std::string& program) {
#ifdef VX_TEST_EMULATOR
    // Only aarch64 programs need the emulator; host tools such as /bin/sh
    // run natively even from a test that itself runs under qemu.
    unsigned char header[20] = {};
    int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ssize_t got = read(fd, header, sizeof header);
    close(fd);
    const unsigned em_aarch64 = 183;
    // The machine type is the little-endian 16-bit field at offset 18 of the ELF header, so 183 is
    // stored as B7 00. A shell script fails the magic check and gets no prefix.
    if (got < 20 || std::memcmp(header, "\x7f" "ELF", 4) != 0 ||
        unsigned(header[18] | header[19] << 8) != em_aarch64)
        return {};
    std::vector<std::string> prefix;
    std::string words = VX_TEST_EMULATOR;
    size_t start = 0;
    // Splits at semicolons and drops empty pieces: "a;;b" gives "a" and "b".
    while (start < words.size()) {
        size_t end = words.find(';', start);
        if (end == std::string::npos) end = words.size();
        if (end > start) prefix.push_back(words.substr(start, end - start));
        start = end + 1;
    }
    return prefix;
#else
    (void)program;
    return {};
#endif
}

spawned spawn_piped(std::vector<std::string> argv, std::vector<std::string> env, int in_fd,
                    const std::vector<int>& blocked, int stdout_fd) {
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 makes on
    // 0, 1 and 2 do not carry the flag.
    if (pipe2(out_pipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    if (pipe2(err_pipe, O_CLOEXEC)) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        throw std::runtime_error("pipe failed");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdout_fd == STDOUT_CLOSED) posix_spawn_file_actions_addclose(&actions, 1);
    else posix_spawn_file_actions_adddup2(&actions, stdout_fd >= 0 ? stdout_fd : out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    // The child starts with default signal handling and only the blocked
    // signals in its mask.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, mask;
    sigfillset(&all);
    sigemptyset(&mask);
    for (int signo : blocked) sigaddset(&mask, signo);
    // Ignored signals would otherwise stay ignored across exec, including SIGPIPE, which the child
    // constructor ignores in the test process.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto argv_c = c_strings(argv);
    auto env_c = c_strings(env);
    spawned started;
    int rc = posix_spawnp(&started.pid, argv_c[0], &actions, &attr, argv_c.data(), env_c.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop its write ends, or reading would never reach end of file. When standard
    // output goes elsewhere, this leaves out_fd with no writer, so it reports the end at once.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error(argv[0] + ": " + std::strerror(rc));
    }
    started.out_fd = out_pipe[0];
    started.err_fd = err_pipe[0];
    return started;
}

child::child(const std::string& program, const run_options& options) {
    std::vector<std::string> argv = emulator_prefix(program);
    argv.push_back(program);
    argv.insert(argv.end(), options.args.begin(), options.args.end());

    std::vector<std::string> env;
    for (auto& var : clean_environment()) {
        bool removed = false;
        // The "=" is part of the prefix, so removing FOO leaves FOOBAR alone. For an added "FOO=1"
        // the prefix is likewise "FOO=", which drops the inherited value and avoids a duplicate;
        // entries in options.env must therefore contain "=".
        for (auto& name : options.unset) removed |= has_prefix(var, (name + "=").c_str());
        for (auto& extra : options.env)
            removed |= has_prefix(var, extra.substr(0, extra.find('=') + 1).c_str());
        if (!removed) env.push_back(var);
    }
    env.insert(env.end(), options.env.begin(), options.env.end());

    int in_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    spawned started;
    try {
        started = spawn_piped(argv, env, in_pipe[0], options.blocked, options.stdout_fd);
    } catch (...) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        throw;
    }
    close(in_pipe[0]);
    pid_ = started.pid;

    // Standard input is small in tests; a child that never reads it must not
    // block the test, so the write is bounded by the pipe buffer.
    ::signal(SIGPIPE, SIG_IGN);
    // A single write is made, and input beyond what the pipe accepts is dropped. Closing the end
    // afterwards gives the child its end of input.
    if (!options.input.empty()) {
        fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
        ssize_t ignored = write(in_pipe[1], options.input.data(), options.input.size());
        (void)ignored;
    }
    close(in_pipe[1]);
    out_fd_ = started.out_fd;
    err_fd_ = started.err_fd;
    deadline_ms_ = monotonic_ms() + options.timeout_ms;
}

child::~child() {
    // The kill comes first because waitpid would otherwise block for as long as the child runs.
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

void child::signal(int signo) {
    // After reaping, the system may give the pid to another process, so nothing is sent.
    if (!reaped_) kill(pid_, signo);
}

// Waits once for either stream, then reads at most 4096 bytes from each that is ready. Poll skips
// negative descriptors, so a closed stream does no harm here.
void child::pump(int timeout_ms) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) return;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        // A hang-up can arrive with data still in the pipe, so it is read too; only a read that
        // returns nothing more closes the stream.
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        if (got > 0) {
            (i == 0 ? result_.out : result_.err).append(buf, size_t(got));
        } else {
            close(fds[i].fd);
            (i == 0 ? out_fd_ : err_fd_) = -1;
        }
    }
}

// Zero timeout means no blocking, but also at most one buffer per stream and call, so a caller
// expecting more has to call again. The reference sees text added later.
const std::string& child::out_so_far() {
    if (out_fd_ >= 0 && err_fd_ >= 0) pump(0);
    return result_.out;
}

const std::string& child::err_so_far() {
    if (out_fd_ >= 0 && err_fd_ >= 0) pump(0);
    return result_.err;
}

run_result child::wait() {
    // A second call returns the stored result, since the process can be waited for only once.
    if (reaped_) return result_;
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        long long left = deadline_ms_ - monotonic_ms();
        if (left <= 0) {
            result_.timed_out = true;
            kill(pid_, SIGKILL);
            break;
        }
        if (out_fd_ < 0 || err_fd_ < 0) {
            // One stream closed: keep draining the other.
            int fd = out_fd_ >= 0 ? out_fd_ : err_fd_;
            pollfd p{fd, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the deadline is checked
            // again.
            if (poll(&p, 1, int(left)) <= 0) continue;
            char buf[4096];
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) {
                (fd == out_fd_ ? result_.out : result_.err).append(buf, size_t(got));
            } else {
                close(fd);
                (fd == out_fd_ ? out_fd_ : err_fd_) = -1;
            }
            continue;
        }
        pump(int(left));
    }
    int st = 0;
    // A signal handled by the test can interrupt waitpid; without the retry, st would be decoded
    // without a real status.
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    result_.exited = WIFEXITED(st);
    result_.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    result_.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return result_;
}

run_result run_program(const std::string& program, const run_options& options) {
    child c(program, options);
    return c.wait();
}

full_pipe::full_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_end_ = fds[0];
    write_end_ = fds[1];
    // The flag belongs to the open file description, which a child given this descriptor by dup2
    // shares; its writes then fail at once instead of blocking.
    fcntl(write_end_, F_SETFL, O_NONBLOCK);
    // Large writes fill the pages, single bytes the room left in the last.
    const std::string chunk(4096, 'f');
    // Each size is written until the pipe refuses it, and filled_ adds up what was accepted.
    for (size_t size : {chunk.size(), size_t(1)})
        for (ssize_t w; (w = write(write_end_, chunk.data(), size)) > 0;) filled_ += size_t(w);
}

full_pipe::~full_pipe() {
    close(read_end_);
    if (write_end_ >= 0) close(write_end_);
}

std::string full_pipe::read_all() {
    // Our own writer has to go first, or the loop below would never see end of file. The -1 then
    // keeps the destructor from closing the descriptor twice.
    close(write_end_);
    write_end_ = -1;
    std::string text;
    char buf[4096];
    for (ssize_t got; (got = read(read_end_, buf, sizeof buf)) > 0;) text.append(buf, size_t(got));
    return text;
}

lost_stdout::lost_stdout() : full_(open("/dev/full", O_WRONLY | O_CLOEXEC)) {
    if (full_ < 0) throw std::runtime_error("/dev/full: " + std::string(std::strerror(errno)));
    // The descriptors are borrowed from full_ and pipe_, so a way is usable only while this object
    // lives. The texts are the system's messages for EBADF, ENOSPC and EAGAIN.
    ways_ = {{STDOUT_CLOSED, "stdout: Bad file descriptor\n"},
             {full_, "stdout: No space left on device\n"},
             {pipe_.write_end(), "stdout: Resource temporarily unavailable\n"}};
}

lost_stdout::~lost_stdout() { close(full_); }
