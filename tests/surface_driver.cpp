// Drives the shared surface link from the command line, so that device tests
// can run open_card and panel_send under the umockdev preload:
//   surface-driver open               open_card; exit 0 when it returned a descriptor
//   surface-driver send HEX...        open_card, then panel_send of each message in turn
//   surface-driver send-late HEX      the same, with a clock that jumps 300 ms after
//                                     its first reading: a process held off the
//                                     processor past the send deadline
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "clock.hpp"
#include "surface.hpp"

// The driver's own clock in place of the library's (the linker takes this
// definition, so the library's clock is never pulled in).
static bool late = false;
int64_t now_ms() {
    static int readings = 0;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t ms = int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    return late && readings++ > 0 ? ms + 300 : ms;
}

static std::vector<uint8_t> parse_hex(const char* text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        char pair[3] = {text[i], text[i + 1], '\0'};
        out.push_back(uint8_t(strtoul(pair, nullptr, 16)));
    }
    return out;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    panel = open_card();
    if (panel < 0)
        return 1;
    late = strcmp(argv[1], "send-late") == 0;
    if (late || strcmp(argv[1], "send") == 0) {
        for (int i = 2; i < argc; i++) {
            std::vector<uint8_t> message = parse_hex(argv[i]);
            panel_send(message.data(), message.size());
        }
    }
    return 0;
}
