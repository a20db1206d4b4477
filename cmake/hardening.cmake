# Hardening: vxboot and vxrecords run as root and parse what anyone may have
# written to the card, so everything we compile gets what a distribution
# builds such programs with: the stack protector, fortified C library calls,
# stack clash protection, position-independent programs (static-pie when
# linked statically) and read-only relocations bound at start. Off under the
# sanitizers and the fuzzer, which instrument the same faults their own way.
# tools/ci.d/hardening.sh reads the built files for each of these.
option(VX_HARDEN "Build with the stack protector, _FORTIFY_SOURCE, stack clash protection and PIE" ON)
# How vx_program links a program statically: -static here, static-pie below.
set(VX_STATIC_LINK -static)
if(NOT VX_HARDEN OR VX_SANITIZE OR VX_FUZZ)
  return()
endif()

include(CheckCXXSourceCompiles)

# Level 3 checks the sizes the compiler only knows at run time (GCC 12 and
# clang with glibc 2.34 or newer); the C library warns where it takes 3 as 2.
set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -Werror")
check_cxx_source_compiles("#include <cstdio>\nint main() { return 0; }" VX_FORTIFY_3)
unset(CMAKE_REQUIRED_FLAGS)
if(VX_FORTIFY_3)
  set(VX_FORTIFY_LEVEL 3)
else()
  set(VX_FORTIFY_LEVEL 2)
endif()

# The C library's checks need the optimizer: not in Debug builds.
set(VX_HARDEN_COMPILE -fstack-protector-strong -fstack-clash-protection
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${VX_FORTIFY_LEVEL}>)
set(VX_HARDEN_LINK -Wl,-z,relro,-z,now -Wl,-z,noexecstack)
target_compile_options(vx_flags INTERFACE ${VX_HARDEN_COMPILE}
  $<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,EXECUTABLE$<SEMICOLON>STATIC_LIBRARY$<SEMICOLON>OBJECT_LIBRARY>:-fPIE>)
# Position-independent programs; the ones vx_program links statically
# (VX_STATIC_PROGRAM) as static-pie, which a later -pie would undo.
target_link_options(vx_flags INTERFACE ${VX_HARDEN_LINK}
  $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<IF:$<BOOL:$<TARGET_PROPERTY:VX_STATIC_PROGRAM>>,-static-pie,-pie>>)
set(VX_STATIC_LINK)
