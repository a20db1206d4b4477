// The theme file: reading any old content, and rewriting it with either
// theme. The rewrite keeps every line it does not own, in order, and holds
// exactly one THEME= line, which reads back as the theme saved.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_files.hpp"
#include "records.hpp"
#include "theme_file.hpp"

namespace {

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string line(text.substr(0, end));
        if (line.back() != '\n') line += '\n';
        out.push_back(line);
        text.remove_prefix(end);
    }
    return out;
}

// The reading rule: the last line (its first 255 bytes, up to a CR) that is
// exactly a theme's line wins; records without one.
int reference_read(std::string_view text) {
    int result = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, 255);
        line = line.substr(0, line.find('\r'));
        for (int t = 0; t < THEME_COUNT; ++t)
            if (line == std::string("THEME=") + THEME_KEY[t]) result = t;
    }
    return result;
}

bool is_theme_line(const std::string& line) { return line.starts_with("THEME="); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(THEME_FILE_MAX)) return -1;
    std::string old(reinterpret_cast<const char*>(data), size);
    std::string path = fuzz_file("rvn-boot.conf", data, size);
    int before = theme_read(path.c_str());
    FUZZ_CHECK(before == reference_read(old));

    std::vector<std::string> kept;
    for (const std::string& line : lines_of(old))
        if (!is_theme_line(line)) kept.push_back(line);

    snprintf(conf, sizeof conf, "%s", path.c_str());
    for (int t : {1 - before, before}) {
        fuzz_file("rvn-boot.conf", reinterpret_cast<const uint8_t*>(old.data()), old.size());
        FUZZ_CHECK(theme_save(t) == 0);
        FUZZ_CHECK(fuzz_read("rvn-boot.conf.tmp") == "<missing>");
        std::string now = fuzz_read("rvn-boot.conf");
        FUZZ_CHECK(theme_read(path.c_str()) == t);
        int theme_lines = 0;
        std::vector<std::string> others;
        for (const std::string& line : lines_of(now)) {
            if (is_theme_line(line)) {
                ++theme_lines;
                FUZZ_CHECK(line == std::string("THEME=") + THEME_KEY[t] + "\n");
            } else {
                others.push_back(line);
            }
        }
        FUZZ_CHECK(theme_lines == 1);
        FUZZ_CHECK(others == kept);
        FUZZ_CHECK(now.empty() || now.back() == '\n');
    }
    return 0;
}
