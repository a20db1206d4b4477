#include "input_wait.hpp"

#include <algorithm>
#include <climits>
#include <ctime>

#include "clock.hpp"

int wait_input(pollfd* fds, nfds_t count, int64_t wake_at, const volatile sig_atomic_t& quit) {
    // Blocking every signal closes the gap between the caller's look at
    // quit and the wait; ppoll restores the mask for the wait alone.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int ready = 0;
    if (!quit) {
        timespec limit{};
        timespec* timeout = nullptr;
        if (wake_at != NO_WAKE) {
            int64_t ms = std::clamp<int64_t>(wake_at - now_ms(), 0, INT_MAX);
            limit = {time_t(ms / 1000), long(ms % 1000) * 1000000};
            timeout = &limit;
        }
        ready = ppoll(fds, count, timeout, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return ready;
}
