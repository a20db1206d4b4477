// Preloaded beside vx-menukey, it makes the C library answer as an older
// glibc does: before 2.26 POSIX_SPAWN_SETSID is an unknown spawn flag, and
// a function the library lacks (close_range and closefrom before 2.34) is
// not found by the dynamic linker. OLD_LIBC_LACKS names the lacking
// functions, separated by blanks.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <spawn.h>

namespace {

using dlsym_fn = void* (*)(void*, const char*);

bool lacks(const char* name) {
    const char* list = std::getenv("OLD_LIBC_LACKS");
    std::size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)); at += length) {
        bool starts = at == list || at[-1] == ' ';
        if (starts && (at[length] == '\0' || at[length] == ' ')) return true;
    }
    return false;
}

dlsym_fn real_dlsym() {
    for (const char* version : {"GLIBC_2.34", "GLIBC_2.17", "GLIBC_2.2.5"})
        if (void* fn = dlvsym(RTLD_NEXT, "dlsym", version)) return reinterpret_cast<dlsym_fn>(fn);
    return nullptr;
}

} // namespace

// The next definition after the shim is the C library's, here looked up in
// the C library itself: a lookup relative to this module would find the
// shim's own.
extern "C" __attribute__((visibility("default"))) void* dlsym(void* handle,
                                                            const char* name) noexcept {
    static dlsym_fn next = real_dlsym();
    if (next == nullptr) return nullptr;
    if (handle != RTLD_NEXT) return next(handle, name);
    if (lacks(name)) return nullptr;
    static void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    return libc ? next(libc, name) : nullptr;
}

extern "C" __attribute__((visibility("default"))) int
posix_spawnattr_setflags(posix_spawnattr_t* attr, short flags) noexcept {
    if (flags & POSIX_SPAWN_SETSID) return EINVAL;
    using setflags_fn = int (*)(posix_spawnattr_t*, short);
    auto next = reinterpret_cast<setflags_fn>(dlsym(RTLD_NEXT, "posix_spawnattr_setflags"));
    return next ? next(attr, flags) : ENOSYS;
}
