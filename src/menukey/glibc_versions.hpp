#pragma once
// The device's C library can be older than the build machine's. glibc 2.32
// and 2.34 moved the thread and dynamic-linking calls into libc under new
// symbol versions; on aarch64 we bind them to the versions of the first
// aarch64 release, which every firmware provides (in libpthread and libdl
// there, as compatibility symbols in libc here).
#if defined(__aarch64__) && defined(__GLIBC__)
__asm__(".symver dlsym, dlsym@GLIBC_2.17");
__asm__(".symver pthread_create, pthread_create@GLIBC_2.17");
__asm__(".symver pthread_sigmask, pthread_sigmask@GLIBC_2.17");
#endif
