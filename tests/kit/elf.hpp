#pragma once
// What the kit needs to know about a program file before preloading into it.
#include <string>

namespace kit {

// True for an ELF file without PT_INTERP: linked statically, so no preload
// library can enter it.
bool is_static_program(const std::string& path);
// True for an aarch64 ELF file on a host of another architecture: it runs
// under qemu-aarch64, which must pass the arm64 preload on to it.
bool needs_emulator(const std::string& path);

} // namespace kit
