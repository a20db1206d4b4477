#include "next.hpp"

#include "glibc_versions.hpp"

#include <cerrno>
#include <dlfcn.h>

void* find_next(const char* name) {
    int saved = errno;
    void* fn = dlsym(RTLD_NEXT, name);
    errno = saved;
    return fn;
}

constinit next_function<open_fn> real_open{"open"};
constinit next_function<open_fn> real_open64{"open64"};
constinit next_function<openat_fn> real_openat{"openat"};
constinit next_function<openat_fn> real_openat64{"openat64"};
constinit next_function<open_2_fn> real_open_2{"__open_2"};
constinit next_function<open_2_fn> real_open64_2{"__open64_2"};
constinit next_function<openat_2_fn> real_openat_2{"__openat_2"};
constinit next_function<openat_2_fn> real_openat64_2{"__openat64_2"};
constinit next_function<read_fn> real_read{"read"};
constinit next_function<read_chk_fn> real_read_chk{"__read_chk"};
constinit next_function<close_fn> real_close{"close"};
constinit next_function<close_range_fn> real_close_range{"close_range"};
constinit next_function<closefrom_fn> real_closefrom{"closefrom"};
constinit next_function<dup2_fn> real_dup2{"dup2"};
constinit next_function<dup3_fn> real_dup3{"dup3"};
constinit next_function<ioctl_fn> real_ioctl{"ioctl"};
