// os.json descriptors: any text, with the catalogue's buffer sizes and with
// tiny ones taken from the input, in buffers of exactly that size.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_files.hpp"
#include "menu.hpp"

namespace {

void parse_with(const std::string& text, size_t name_size, size_t version_size,
                size_t start_size) {
    auto name = std::make_unique<char[]>(name_size);
    auto version = std::make_unique<char[]>(version_size);
    auto start = std::make_unique<char[]>(start_size);
    int r = osjson_parse(text.c_str(), name.get(), name_size, version.get(), version_size,
                         start.get(), start_size);
    FUZZ_CHECK(r == 0 || r == -1);
    if (r != 0) return;
    FUZZ_CHECK(has_nul(name.get(), name_size) && name[0] != '\0');
    FUZZ_CHECK(has_nul(version.get(), version_size));
    FUZZ_CHECK(has_nul(start.get(), start_size) && start[0] != '\0');
    FUZZ_CHECK(start[0] != '/' && !strstr(start.get(), ".."));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The catalogue reads the file into a NUL-terminated buffer; a NUL byte
    // in the file ends the text there, as it does for the parser.
    std::string text(reinterpret_cast<const char*>(data), size);
    parse_with(text, 40, 32, 256);
    if (size > 0) parse_with(text, 1 + data[0] % 4, 1 + data[0] / 4 % 4, 2 + data[0] / 16);
    return 0;
}
