// Preloaded beside vx-menukey, it makes the C library answer as glibc
// before 2.26 does: POSIX_SPAWN_SETSID is an unknown spawn flag there.
#include <cerrno>
#include <dlfcn.h>
#include <spawn.h>

extern "C" __attribute__((visibility("default"))) int
posix_spawnattr_setflags(posix_spawnattr_t* attr, short flags) noexcept {
    if (flags & POSIX_SPAWN_SETSID) return EINVAL;
    using setflags_fn = int (*)(posix_spawnattr_t*, short);
    auto next = reinterpret_cast<setflags_fn>(dlsym(RTLD_NEXT, "posix_spawnattr_setflags"));
    return next ? next(attr, flags) : ENOSYS;
}
