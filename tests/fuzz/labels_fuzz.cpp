// Label files: the input is split at "\n--\n" into rvn-record.txt and
// sampleboot.txt (a missing second part removes sampleboot.txt). Whatever
// comes out is printable ASCII, trimmed, and within its buffer.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_files.hpp"
#include "menu.hpp"
#include "menu_internal.hpp"

namespace {

void check_text(const char* s, size_t size, bool trimmed) {
    FUZZ_CHECK(has_nul(s, size));
    size_t len = strlen(s);
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        FUZZ_CHECK(c >= 0x20 && c <= 0x7e);
    }
    // Blanks are trimmed before the cut, so only a leading one is certain
    // to be gone.
    if (trimmed && len > 0) FUZZ_CHECK(s[0] != ' ');
}

void lines_with(const std::string& path, size_t first_size, size_t second_size) {
    auto first = std::make_unique<char[]>(first_size);
    auto second = std::make_unique<char[]>(second_size);
    int taken = read_lines(fuzz_dir().c_str(), path.c_str(), first.get(), first_size, second.get(),
                           second_size);
    FUZZ_CHECK(taken >= 0 && taken <= 2);
    check_text(first.get(), first_size, true);
    check_text(second.get(), second_size, true);
    taken = read_lines(fuzz_dir().c_str(), path.c_str(), first.get(), first_size, nullptr, 0);
    FUZZ_CHECK(taken >= 0 && taken <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string record, sample;
    fuzz_split(data, size, &record, &sample);
    std::string record_path = fuzz_file("rvn-record.txt",
                                        reinterpret_cast<const uint8_t*>(record.data()),
                                        record.size());
    if (sample.empty()) fuzz_remove("sampleboot.txt");
    else fuzz_file("sampleboot.txt", reinterpret_cast<const uint8_t*>(sample.data()), sample.size());

    lines_with(record_path, 512, 512);
    lines_with(record_path, 40, 32);
    if (size > 0) lines_with(record_path, 1 + data[0] % 5, 1 + data[size - 1] % 5);

    char label[40], version[32];
    // The directory name is the last resort; give it bytes to clean up.
    int source = label_name(fuzz_dir().c_str(), fuzz_dir().c_str(), "sys\x01\xff name", label,
                            sizeof label, version, sizeof version);
    FUZZ_CHECK(source >= 0 && source <= 2);
    check_text(label, sizeof label, source != 0);
    check_text(version, sizeof version, false);
    if (source != 0) FUZZ_CHECK(label[0] != '\0');
    if (source != 1) FUZZ_CHECK(version[0] == '\0');
    return 0;
}
