// How the script is started: the calling thread clones an intermediate
// process, which clones the script's process and exits as soon as that has
// called exec; the thread reaps the intermediate, and the script, orphaned,
// is adopted by init (or the host's subreaper), so the host keeps no zombie.
//
// The intermediate sends no signal when it ends (exit signal 0): the host
// gets no SIGCHLD, so no read of its fails with EINTR, and a wait of the
// host's for any child never finds it, since only __WCLONE or __WALL waits
// for such a child; the thread reaps it with __WALL. Both children share
// the host's memory (CLONE_VM | CLONE_VFORK: the caller sleeps until the
// child has called exec or exited), so a host with large or locked memory
// pays nothing and none of the host's fork handlers run. Each runs on a
// stack of its own, so the caller's frames stay intact.
//
// The clone is the system call itself: the C library's vfork cannot take
// an exit signal, and its clone, before glibc 2.25, overwrote the process
// id cached in the thread's descriptor, which the child shares. The
// children make nothing but system calls through syscall(), which neither
// sanitizers nor other preloads wrap, so that no wrapper of the host's runs
// in a process that shares its memory (ThreadSanitizer's sigaction would
// rewrite the host's own table of handlers, ASan's and TSan's vfork are not
// a vfork at all); they write nothing but their error, where the thread
// reads it. qemu-user starts such a child as a copy, sending SIGCHLD, and
// refuses exit signal 0: there the thread asks for SIGCHLD instead, and
// an exec that fails goes unnoticed.
#include "launch.hpp"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// No instrumentation in the children, whose thread state is the caller's.
#if defined(__has_attribute)
#if __has_attribute(disable_sanitizer_instrumentation)
#define VX_CHILD_CODE __attribute__((disable_sanitizer_instrumentation))
#endif
#endif
#ifndef VX_CHILD_CODE
#define VX_CHILD_CODE
#endif

namespace {

constexpr std::size_t CHILD_STACK = 16 * 1024;
constexpr unsigned long SHARED_VFORK = CLONE_VM | CLONE_VFORK;

struct launch_request {
    const char* path;
    char* const* argv;
    char* const* envp;
    char* script_stack; // top of the script's process's stack
    volatile int error; // set by a child whose step failed
};

using child_body = void (*)(launch_request*);

// The kernel's sigaction, as rt_sigaction takes it on x86-64 and aarch64.
struct kernel_sigaction {
    void (*handler)(int);
    unsigned long flags;
    void* restorer;
    unsigned long mask;
};

// clone(flags, stack_top): the child calls body(request) on that stack and
// never returns; the caller gets the child's pid, or -errno.
VX_CHILD_CODE long start_child(unsigned long flags, char* stack_top, child_body body, launch_request* request) {
#if defined(__x86_64__)
    long result;
    register long child_tid __asm__("r10") = 0;
    register long tls __asm__("r8") = 0;
    __asm__ volatile("syscall\n\t"
                     "test %%rax, %%rax\n\t"
                     "jnz 1f\n\t"
                     "mov %[request], %%rdi\n\t"
                     "call *%[body]\n\t"
                     "ud2\n"
                     "1:"
                     : "=a"(result)
                     : "0"(long(SYS_clone)), "D"(flags), "S"(stack_top), "d"(0L), "r"(child_tid),
                       "r"(tls), [body] "r"(body), [request] "r"(request)
                     : "rcx", "r11", "memory");
    return result;
#elif defined(__aarch64__)
    register long x0 __asm__("x0") = long(flags);
    register char* x1 __asm__("x1") = stack_top;
    register long x2 __asm__("x2") = 0; // parent tid
    register long x3 __asm__("x3") = 0; // tls
    register long x4 __asm__("x4") = 0; // child tid
    register long x8 __asm__("x8") = SYS_clone;
    __asm__ volatile("svc #0\n\t"
                     "cbnz x0, 1f\n\t"
                     "mov x0, %[request]\n\t"
                     "blr %[body]\n\t"
                     "brk #0\n"
                     "1:"
                     : "+r"(x0)
                     : "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x8), [body] "r"(body),
                       [request] "r"(request)
                     : "x30", "memory");
    return x0;
#else
#error "no clone sequence for this architecture"
#endif
}

[[noreturn]] VX_CHILD_CODE void fail(launch_request* request, int error) {
    request->error = error;
    syscall(SYS_exit, 127);
    __builtin_unreachable();
}

// The host's handlers must not run in the child, which shares its memory,
// once signals are unblocked; ignored signals stay ignored across exec.
VX_CHILD_CODE void default_handlers() {
    for (int sig = 1; sig < NSIG; ++sig) {
        kernel_sigaction current{};
        if (syscall(SYS_rt_sigaction, sig, nullptr, &current, sizeof current.mask) != 0) continue;
        if (current.handler == SIG_DFL || current.handler == SIG_IGN) continue;
        kernel_sigaction fallback{};
        syscall(SYS_rt_sigaction, sig, &fallback, nullptr, sizeof fallback.mask);
    }
}

[[noreturn]] VX_CHILD_CODE void become_script(launch_request* request) {
    if (syscall(SYS_setsid) < 0) fail(request, errno);
    default_handlers();
    unsigned long none = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    syscall(SYS_execve, request->path, request->argv, request->envp);
    fail(request, errno);
}

// Exits once the script's process has called exec (or failed), leaving it
// to init.
[[noreturn]] VX_CHILD_CODE void intermediate(launch_request* request) {
    long script = start_child(SHARED_VFORK | SIGCHLD, request->script_stack, become_script, request);
    if (script < 0) request->error = int(-script);
    syscall(SYS_exit, 0);
    __builtin_unreachable();
}

} // namespace

int launch_detached(const char* path, char* const argv[], char* const envp[]) {
    void* stacks = mmap(nullptr, 2 * CHILD_STACK, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stacks == MAP_FAILED) return -1;
    char* base = static_cast<char*>(stacks);
    launch_request request{path, argv, envp, base + 2 * CHILD_STACK, 0};
    long middle = start_child(SHARED_VFORK, base + CHILD_STACK, intermediate, &request);
    if (middle == -EINVAL) // qemu-user
        middle = start_child(SHARED_VFORK | SIGCHLD, base + CHILD_STACK, intermediate, &request);
    // Signals are blocked; a host that ignores SIGCHLD under qemu-user has
    // the kernel reap it instead.
    if (middle > 0)
        while (waitpid(pid_t(middle), nullptr, __WALL) < 0 && errno == EINTR) {
        }
    munmap(stacks, 2 * CHILD_STACK);
    return middle > 0 && request.error == 0 ? 0 : -1;
}
