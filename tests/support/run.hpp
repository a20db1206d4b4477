#pragma once
// Runs a built program as a child process: arguments, environment, standard
// input, captured standard output and error, signals, and a deadline. The
// child is always reaped. Under a cross build the program is started through
// the emulator that CMake names (qemu-aarch64).
#include <cstddef>
#include <string>
#include <vector>

struct run_result {
    bool exited = false;  // false when killed by a signal or by the deadline
    int status = -1;      // exit status when exited
    int signal = 0;       // terminating signal otherwise
    bool timed_out = false;
    std::string out;
    std::string err;
};

inline constexpr int STDOUT_CLOSED = -2;

struct run_options {
    std::vector<std::string> args;  // after the program path
    std::vector<std::string> env;   // "NAME=value", added to the test's environment
    std::vector<std::string> unset; // names removed from it
    std::string input;              // written to standard input, then closed
    std::vector<int> blocked;       // signals the child starts with blocked, as a caller may leave them
    // The child's standard output: -1 the pipe that fills run_result::out;
    // STDOUT_CLOSED none at all; any other value that descriptor (nothing
    // captured).
    int stdout_fd = -1;
    int timeout_ms = 20000;
};

class child {
public:
    child(const std::string& program, const run_options& options);
    ~child(); // kills and reaps a child still running
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    int pid() const { return pid_; }
    void signal(int signo);
    // Collects output until the child ends or the deadline passes (then
    // SIGKILL), and reaps it.
    run_result wait();
    // What has arrived so far, without waiting for the end.
    const std::string& out_so_far();
    const std::string& err_so_far();

private:
    void pump(int timeout_ms);
    int pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    long long deadline_ms_ = 0;
    run_result result_;
    bool reaped_ = false;
};

run_result run_program(const std::string& program, const run_options& options);

// A started process with its standard output and error on pipes.
struct spawned {
    int pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};
// Starts argv (searched on PATH) with exactly env; standard input reads
// in_fd, or /dev/null when it is -1; standard output is as stdout_fd of
// run_options says. The child starts with default signal handling and a
// mask of just the blocked signals. Throws std::runtime_error naming the
// program when it cannot be started.
spawned spawn_piped(std::vector<std::string> argv, std::vector<std::string> env, int in_fd,
                    const std::vector<int>& blocked = {}, int stdout_fd = -1);

// The environment a child starts from: the test's own, without any
// VXBOOT_, VXRECORDS_ or VXMK_ variables, so that the caller's shell cannot
// change a test's outcome.
std::vector<std::string> clean_environment();

// Argument vector prefix that runs program under the emulator of a cross
// build: empty natively and for programs of the host's own architecture.
std::vector<std::string> emulator_prefix(const std::string& program);

// A pipe whose buffer is full, its write end non-blocking: what a caller
// that reads a moment later may hand over as standard output
// (run_options::stdout_fd = write_end()).
class full_pipe {
public:
    full_pipe();
    ~full_pipe();
    full_pipe(const full_pipe&) = delete;
    full_pipe& operator=(const full_pipe&) = delete;

    int write_end() const { return write_end_; }
    size_t filled() const { return filled_; }
    // Closes this end's writer, then reads until the last other writer is
    // gone.
    std::string read_all();

private:
    int read_end_ = -1, write_end_ = -1;
    size_t filled_ = 0;
};

// The ways a caller's standard output loses what a program writes, for
// run_options::stdout_fd, each with the line the programs then print:
// closed, /dev/full, and a full non-blocking pipe that nobody drains.
class lost_stdout {
public:
    struct way {
        int fd;
        std::string err;
    };
    lost_stdout();
    ~lost_stdout();
    lost_stdout(const lost_stdout&) = delete;
    lost_stdout& operator=(const lost_stdout&) = delete;

    const std::vector<way>& ways() const { return ways_; }

private:
    int full_ = -1;
    full_pipe pipe_;
    std::vector<way> ways_;
};
