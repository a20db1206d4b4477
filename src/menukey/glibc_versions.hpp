#pragma once
// The device's C library can be older than the build machine's. glibc 2.32
// and 2.34 moved the thread and dynamic-linking calls into libc under new
// symbol versions; we bind them to the versions of each architecture's
// first release, which every C library provides (in libpthread and libdl
// there, as compatibility symbols in libc here), so that the library asks
// for nothing newer than GLIBC_2.17 (tools/ci.d/menukey-symbols.sh).
#if defined(__GLIBC__)
#if defined(__aarch64__)
#define VX_GLIBC_BASE "GLIBC_2.17"
#elif defined(__x86_64__)
#define VX_GLIBC_BASE "GLIBC_2.2.5"
#endif
#endif
#ifdef VX_GLIBC_BASE
__asm__(".symver dlsym, dlsym@" VX_GLIBC_BASE);
__asm__(".symver pthread_create, pthread_create@" VX_GLIBC_BASE);
__asm__(".symver pthread_sigmask, pthread_sigmask@" VX_GLIBC_BASE);
#endif
