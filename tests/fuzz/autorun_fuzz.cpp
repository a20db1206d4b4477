// autorun.json on arbitrary contents, in a system directory that holds a few
// start scripts, a directory and (for odd-sized inputs) an autorun.sh.
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "fuzz_files.hpp"
#include "menu.hpp"
#include "menu_internal.hpp"

namespace {

// Built for the first input only; the directory outlives each input, so later ones find the tree
// in place.
void make_tree() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::string& d = fuzz_dir();
    mkdir((d + "/bin").c_str(), 0755);
    mkdir((d + "/dir").c_str(), 0755);
    fuzz_file("run.sh", reinterpret_cast<const uint8_t*>("#!/bin/sh\n"), 10);
    fuzz_file("bin/start.sh", reinterpret_cast<const uint8_t*>("#!/bin/sh\n"), 10);
}

// The heap buffer has exactly start_size bytes, so that a sanitizer can catch a write just past
// its end.
void look_up(size_t start_size) {
    auto start = std::make_unique<char[]>(start_size);
    int r = autorun_script(fuzz_dir().c_str(), fuzz_dir().c_str(), start.get(), start_size);
    FUZZ_CHECK(r == 0 || r == -1);
    if (r != 0) return;
    FUZZ_CHECK(has_nul(start.get(), start_size) && start[0] != '\0');
    FUZZ_CHECK(start[0] != '/' && !strstr(start.get(), ".."));
    FUZZ_CHECK(is_regular((fuzz_dir() + "/" + start.get()).c_str()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    make_tree();
    fuzz_file("autorun.json", data, size);
    // The file would stay from one input to the next, so even sizes have to remove it.
    if (size % 2) fuzz_file("autorun.sh", data, 0);
    else fuzz_remove("autorun.sh");
    look_up(256);
    // Sizes run from 1 to 16: 35 bytes of input give 4. At size 1 only the NUL fits, so the checks
    // accept nothing but -1.
    look_up(1 + size % 16);
    return 0;
}
