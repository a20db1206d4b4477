#pragma once
// Small helpers for the fuzz entry points that feed a reader through a file:
// one scratch directory per fuzzing process, files rewritten on each input.
#include <cstddef>
#include <cstdint>
#include <string>

// The process's scratch directory (created on first use, under TMPDIR).
const std::string& fuzz_dir();

// Writes size bytes to fuzz_dir()/name and returns the full path.
std::string fuzz_file(const char* name, const uint8_t* data, size_t size);

// The content of fuzz_dir()/name, or "<missing>".
std::string fuzz_read(const char* name);

// Removes fuzz_dir()/name if it exists.
void fuzz_remove(const char* name);

// Splits data at the first occurrence of the separator byte sequence: the
// part before goes to *first, the rest to *second.
void fuzz_split(const uint8_t* data, size_t size, std::string* first, std::string* second);

// Aborts the fuzzing run (reported as a crash) when cond is false.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) fuzz_fail(#cond, __FILE__, __LINE__);                                        \
    } while (0)
[[noreturn]] void fuzz_fail(const char* what, const char* file, int line);

// True when the first size bytes of s hold a NUL.
bool has_nul(const char* s, size_t size);
