/*
 * Reads ELF headers to tell whether a preload can enter a program and whether it needs qemu.
 */
#include "elf.hpp"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <vector>

namespace kit {

namespace {

bool read_header(std::ifstream& in, Elf64_Ehdr& h) {
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return false;
    return std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == ELFCLASS64;
}

} // namespace

bool is_static_program(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr h{};
    // A file that is missing, cut short or not 64-bit ELF counts as not static.
    if (!read_header(in, h)) return false;
    for (unsigned i = 0; i < h.e_phnum; ++i) {
        Elf64_Phdr ph{};
        // The step is the file's own e_phentsize, as the format allows entries larger than
        // Elf64_Phdr.
        in.seekg(std::streamoff(h.e_phoff + std::uint64_t(i) * h.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&ph), sizeof ph)) return false;
        if (ph.p_type == PT_INTERP) return false;
    }
    return true;
}

bool needs_emulator(const std::string& path) {
#if defined(__aarch64__)
    (void)path;
    return false;
#else
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr h{};
    return read_header(in, h) && h.e_machine == EM_AARCH64;
#endif
}

} // namespace kit
