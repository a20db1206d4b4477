// The scanner of vxrecords simulate: any text as the hexadecimal input,
// over a small catalogue. Its result is one of the documented statuses.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_files.hpp"
#include "records.hpp"
#include "simulate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        snprintf(conf, sizeof conf, "%s/rvn-boot.conf", fuzz_dir().c_str());
        n = 3;
        strcpy(ent[0].id, "sys");
        strcpy(ent[1].id, INFO_ID);
        strcpy(ent[2].id, "stock");
        return true;
    }();
    (void)once;
    sel = theme = asking = shift = 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string words[] = {"vxrecords", "simulate", "autorun", "state", text.c_str()};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(),
                    words[4].data(), nullptr};
    int r = simulate(5, argv);
    FUZZ_CHECK(r == 0 || r == 2 || r == 3);
    FUZZ_CHECK(sel >= 0 && sel < n);
    return 0;
}
