// Drives the shared surface link from the command line, so that device tests
// can run open_card and panel_send under the umockdev preload:
//   surface-driver open        open_card; exit 0 when it returned a descriptor
//   surface-driver send HEX    open_card, then panel_send of the bytes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "surface.hpp"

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
    if (strcmp(argv[1], "send") == 0 && argc == 3) {
        std::vector<uint8_t> message = parse_hex(argv[2]);
        panel_send(message.data(), message.size());
    }
    return 0;
}
