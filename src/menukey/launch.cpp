// How the script is started: the calling thread vforks an intermediate
// process, which vforks the script's process and exits as soon as that has
// called exec; the thread reaps the intermediate, and the script, orphaned,
// is adopted by init (or the host's subreaper), so the host keeps no zombie.
// The script's process calls setsid itself, which every C library offers,
// where the spawn flag for it is refused by glibc before 2.26. vfork shares
// the host's memory instead of copying it, so a host with large or locked
// memory pays nothing and none of the host's fork handlers run; until exec
// the two children only make system calls and write their result where the
// calling thread reads it.
#include "launch.hpp"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct launch_request {
    const char* path;
    char* const* argv;
    char* const* envp;
    volatile int error; // set by a child whose step failed
};

// The host's handlers must not run in the child, which shares its memory,
// once signals are unblocked; ignored signals stay ignored across exec.
void default_handlers() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) != 0) continue;
        if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) continue;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(sig, &fallback, nullptr);
    }
}

[[noreturn]] void become_script(launch_request* request) {
    if (setsid() < 0) {
        request->error = errno;
        _exit(127);
    }
    default_handlers();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(request->path, request->argv, request->envp);
    request->error = errno;
    _exit(127);
}

[[noreturn]] void intermediate(launch_request* request) {
    pid_t script = vfork();
    if (script == 0) become_script(request);
    if (script < 0) request->error = errno;
    _exit(0);
}

} // namespace

int launch_detached(const char* path, char* const argv[], char* const envp[]) {
    launch_request request{path, argv, envp, 0};
    pid_t middle = vfork();
    if (middle == 0) intermediate(&request);
    if (middle < 0) return -1;
    // Signals are blocked, but a host that ignores SIGCHLD reaps it itself.
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    return request.error == 0 ? 0 : -1;
}
