// Label files of a system directory: "rvn-record.txt" (label and version
// text) and "sampleboot.txt" (label), with the directory name as the last
// resort. Only printable ASCII comes out of them.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "card_files.hpp"
#include "menu.hpp"
#include "menu_internal.hpp"

namespace {

// Replaces every byte outside 0x20-0x7E by '?'.
void make_printable(char* s) {
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c < 0x20 || c > 0x7e) *s = '?';
    }
}

// Cuts a raw line at its end, cleans it and trims blanks; returns its start.
char* clean_line(char* line) {
    line[strcspn(line, "\r\n")] = '\0';
    make_printable(line);
    while (*line == ' ') ++line;
    size_t len = strlen(line);
    while (len > 0 && line[len - 1] == ' ') line[--len] = '\0';
    return line;
}

} // namespace

int read_lines(const char* root, const char* path, char* first, size_t first_size,
               char* second, size_t second_size) {
    copy_cut(first, first_size, "");
    if (second) copy_cut(second, second_size, "");
    int fd = card_open(root, path);
    if (fd < 0) return 0;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return 0;
    }
    int taken = 0;
    char buf[512];
    while (taken < (second ? 2 : 1) && fgets(buf, sizeof buf, f)) {
        char* line = buf;
        if (taken == 0 && strncmp(line, "\xEF\xBB\xBF", 3) == 0) line += 3;
        line = clean_line(line);
        if (taken == 0) copy_cut(first, first_size, line);
        else copy_cut(second, second_size, line);
        ++taken;
    }
    fclose(f);
    return taken;
}

int label_name(const char* root, const char* dir, const char* name, char* label,
               size_t label_size, char* version, size_t version_size) {
    char path[700];
    snprintf(path, sizeof path, "%s/rvn-record.txt", dir);
    if (read_lines(root, path, label, label_size, version, version_size) >= 1 &&
        label[0] != '\0')
        return 1;
    if (version) copy_cut(version, version_size, "");
    snprintf(path, sizeof path, "%s/sampleboot.txt", dir);
    if (read_lines(root, path, label, label_size, nullptr, 0) == 1 && label[0] != '\0') return 2;
    copy_cut(label, label_size, name);
    make_printable(label);
    return 0;
}
