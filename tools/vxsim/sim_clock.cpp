// libvxsim-clock.so: preloaded into a program run by `vxsim script` after
// `clock manual`, so that the pictures it draws do not depend on how fast the
// machine is. The program's monotonic clock is the 64-bit count of
// nanoseconds in the file VXSIM_CLOCK, which vxsim moves forward; every other
// clock, and every program run without the variable, gets the real one.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using clock_fn = int (*)(clockid_t, timespec*);

// Mapped once, on the first call: the process has one thread.
const std::atomic<std::int64_t>* sim_now() {
    static const std::atomic<std::int64_t>* now = [] {
        const char* path = getenv("VXSIM_CLOCK");
        int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0) return static_cast<const std::atomic<std::int64_t>*>(nullptr);
        void* m = mmap(nullptr, sizeof(std::int64_t), PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        return m == MAP_FAILED ? nullptr : static_cast<const std::atomic<std::int64_t>*>(m);
    }();
    return now;
}

} // namespace

extern "C" int clock_gettime(clockid_t id, timespec* ts) {
    static clock_fn real = reinterpret_cast<clock_fn>(dlsym(RTLD_NEXT, "clock_gettime"));
    const std::atomic<std::int64_t>* now = id == CLOCK_MONOTONIC ? sim_now() : nullptr;
    if (!now) return real(id, ts);
    std::int64_t ns = now->load();
    ts->tv_sec = ns / 1000000000;
    ts->tv_nsec = ns % 1000000000;
    return 0;
}
