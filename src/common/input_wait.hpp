#pragma once
// Waiting for input: the menus sleep in poll until a descriptor is ready, a
// signal arrives, or the next moment at which the screen can change.
#include <poll.h>

#include <csignal>
#include <cstdint>

// A wake-up time meaning "not before the next input".
inline constexpr int64_t NO_WAKE = INT64_MAX;

// Waits until one of fds is ready, a handled signal arrives, or the
// monotonic clock reaches wake_at (NO_WAKE: no time-out); poll's result.
// A signal that lands after the caller last looked at quit still ends the
// wait: signals are held back from that look until ppoll lets them in.
int wait_input(pollfd* fds, nfds_t count, int64_t wake_at, const volatile sig_atomic_t& quit);

// The moment at which a countdown shown in whole seconds, rounded up, next
// shows one second less (the deadline itself for its last second).
inline int64_t next_second_at(int64_t deadline, int64_t now) {
    return deadline - (deadline - now - 1) / 1000 * 1000;
}
