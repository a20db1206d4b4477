#pragma once
// Recognising the control surface's raw MIDI port among the host's opens,
// and handing what the host reads from it to the gesture detector.
#include <atomic>
#include <sys/types.h>

// Descriptor of the watched port, -1 when none. The host normally opens,
// configures and reads the port from one thread; relaxed atomics keep the
// unsynchronised accesses from other threads well defined at the cost of a
// plain load.
extern std::atomic<int> panel_fd;

inline bool watched(int fd) {
    return fd == panel_fd.load(std::memory_order_relaxed);
}

// After a wrapped open returned fd for path with flags.
void opened(int fd, const char* path, int flags);

// After a read on the watched descriptor returned n bytes into buffer.
void scan(const void* buffer, ssize_t n);

// After an ioctl on fd with request and argument returned result.
void ioctl_done(int fd, unsigned long request, const void* argument, int result);

// Whether the calling process is the one that opened the port.
bool in_port_owner();

// Before the host closes fd. A descriptor that another thread has just
// made the port is left alone, and so is the port in any process but the
// one that opened it.
inline void closing(int fd) {
    if (watched(fd) && in_port_owner())
        panel_fd.compare_exchange_strong(fd, -1, std::memory_order_relaxed);
}

// Before the process closes every descriptor from first to last.
void closing_range(unsigned first, unsigned last);

// Whether panel_fd still refers to the file opened as the port. No wrapper
// sees a descriptor closed inside the C library (fclose of an fdopen'ed
// stream) or by a raw system call, and its number may since belong to
// another file: then the watch ends here.
bool port_unchanged();
