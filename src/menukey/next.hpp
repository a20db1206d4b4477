#pragma once
// The C library's own definitions of the wrapped functions: the next
// definition of each name after this library, looked up on first use.
#include <atomic>
#include <cstddef>
#include <sys/types.h>

// Asks the dynamic linker for the next definition of name, leaving errno
// as it was; null when there is none.
void* find_next(const char* name);

template <typename Fn>
class next_function {
public:
    constexpr explicit next_function(const char* name) : name_(name) {}

    // Concurrent first calls find and store the same pointer.
    Fn get() {
        Fn fn = fn_.load(std::memory_order_relaxed);
        if (fn == nullptr) {
            fn = reinterpret_cast<Fn>(find_next(name_));
            fn_.store(fn, std::memory_order_relaxed);
        }
        return fn;
    }

private:
    const char* name_;
    std::atomic<Fn> fn_{nullptr};
};

using open_fn = int (*)(const char*, int, ...);
using openat_fn = int (*)(int, const char*, int, ...);
using open_2_fn = int (*)(const char*, int);
using openat_2_fn = int (*)(int, const char*, int);
using read_fn = ssize_t (*)(int, void*, std::size_t);
using read_chk_fn = ssize_t (*)(int, void*, std::size_t, std::size_t);
using close_fn = int (*)(int);
using close_range_fn = int (*)(unsigned, unsigned, int);
using closefrom_fn = void (*)(int);
using dup2_fn = int (*)(int, int);
using dup3_fn = int (*)(int, int, int);
using ioctl_fn = int (*)(int, unsigned long, ...);

extern next_function<open_fn> real_open;
extern next_function<open_fn> real_open64;
extern next_function<openat_fn> real_openat;
extern next_function<openat_fn> real_openat64;
extern next_function<open_2_fn> real_open_2;
extern next_function<open_2_fn> real_open64_2;
extern next_function<openat_2_fn> real_openat_2;
extern next_function<openat_2_fn> real_openat64_2;
extern next_function<read_fn> real_read;
extern next_function<read_chk_fn> real_read_chk;
extern next_function<close_fn> real_close;
extern next_function<close_range_fn> real_close_range;
extern next_function<closefrom_fn> real_closefrom;
extern next_function<dup2_fn> real_dup2;
extern next_function<dup3_fn> real_dup3;
extern next_function<ioctl_fn> real_ioctl;
