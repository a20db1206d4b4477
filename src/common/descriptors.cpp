// Readers of the two system descriptors: os.json through a strict scanner
// for one flat object, parsed in place without allocating, and autorun.json
// searched as plain text for a "path" value.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "card_files.hpp"
#include "menu.hpp"
#include "menu_internal.hpp"

namespace {

// autorun.json is read here, not on the stack: up to 64 KiB of text.
char js[65536];

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skip_space(const char* p) {
    while (is_space(static_cast<unsigned char>(*p))) ++p;
    return p;
}

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character a backslash escape stands for, or -1 when it is invalid;
// *p is moved past the escape.
int unescape(const char** p) {
    unsigned char e = static_cast<unsigned char>(**p);
    ++*p;
    switch (e) {
    case '"':
    case '\\':
    case '/':
        return e;
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return ' ';
    case 'u': {
        int code = 0;
        for (int i = 0; i < 4; ++i) {
            int d = hex_digit(static_cast<unsigned char>((*p)[i]));
            if (d < 0) return -1;
            code = code * 16 + d;
        }
        *p += 4;
        return code >= 0x20 && code <= 0x7e ? code : '?';
    }
    default:
        return -1;
    }
}

// Skips a value that is not a string: brackets nest, strings inside are
// skipped whole. Returns the position after the value, or null at the end of
// the text or on a bad string inside.
const char* skip_value(const char* p) {
    if (static_cast<unsigned char>(*p) < 0x21) return nullptr;
    int depth = 0;
    for (;;) {
        switch (*p) {
        case '\0':
            return nullptr;
        case '"':
            p = read_str(p, nullptr, 0);
            if (!p) return nullptr;
            break;
        case '[':
        case '{':
            ++depth;
            ++p;
            break;
        case ']':
        case '}':
            if (depth == 0) return p;
            ++p;
            if (--depth == 0) return p;
            break;
        case ',':
            if (depth == 0) return p;
            ++p;
            break;
        default:
            ++p;
        }
    }
}

// A name or version that does not fit is cut after its last whole
// character, so that no UTF-8 sequence is left broken at its end.
void copy_text(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    int length = whole_chars(src, static_cast<int>(std::min<size_t>(size - 1, INT_MAX)), ENTRY_TEXT);
    memcpy(dst, src, static_cast<size_t>(length));
    dst[length] = '\0';
}

bool valid_start(const char* start) {
    return start[0] != '\0' && start[0] != '/' && !strstr(start, "..");
}

// One member at p: key, colon, value. Returns the position after the value,
// or null when the member is invalid.
const char* parse_member(const char* p, char* name, size_t name_size, char* version,
                         size_t version_size, char* start, size_t start_size) {
    char key[32];
    p = read_str(skip_space(p), key, sizeof key);
    if (!p) return nullptr;
    p = skip_space(p);
    if (*p != ':') return nullptr;
    p = skip_space(p + 1);

    char* out = nullptr;
    size_t out_size = 0;
    if (strcmp(key, "name") == 0) out = name, out_size = name_size;
    else if (strcmp(key, "version") == 0) out = version, out_size = version_size;
    else if (strcmp(key, "start") == 0) out = start, out_size = start_size;
    if (!out) return *p == '"' ? read_str(p, nullptr, 0) : skip_value(p);

    char value[1024];
    if (*p != '"') return nullptr;
    p = read_str(p, value, sizeof value);
    if (!p) return nullptr;
    if (out == start) {
        if (strlen(value) >= 256) return nullptr;
        copy_cut(out, out_size, value);
    } else {
        copy_text(out, out_size, value);
    }
    return p;
}

// The first acceptable "path" value of the text, or -1.
int find_path(const char* dir, const char* text, char* start, size_t start_size) {
    const char* p = text;
    while ((p = strstr(p, "\"path\""))) {
        p = skip_space(p + 6);
        if (*p != ':') continue;
        p = skip_space(p + 1);
        if (*p != '"') continue;
        const char* value = p + 1;
        const char* end = strchr(value, '"');
        if (!end) return -1;
        size_t len = static_cast<size_t>(end - value);
        p = end + 1;
        if (len < 1 || len > 255 || len >= start_size || value[0] == '/') continue;
        // A line break would let the printed script path say something else
        // than the file that was checked here.
        if (has_control(std::string_view(value, len))) continue;
        char rel[256];
        memcpy(rel, value, len);
        rel[len] = '\0';
        if (strstr(rel, "..") || strchr(rel, '\\')) continue;
        char path[800];
        if (static_cast<size_t>(snprintf(path, sizeof path, "%s/%s", dir, rel)) >= sizeof path)
            continue;
        if (!is_regular(path)) continue;
        copy_cut(start, start_size, rel);
        return 0;
    }
    return -1;
}

} // namespace

const char* read_str(const char* p, char* out, size_t size) {
    if (*p != '"') return nullptr;
    ++p;
    size_t len = 0;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20) return nullptr;
        ++p;
        if (c == '"') break;
        int ch = c;
        if (c == '\\' && (ch = unescape(&p)) < 0) return nullptr;
        if (out && len + 1 < size) out[len++] = static_cast<char>(ch);
    }
    if (out && size > 0) out[len] = '\0';
    return p;
}

int osjson_parse(const char* text, char* name, size_t name_size, char* version,
                 size_t version_size, char* start, size_t start_size) {
    copy_cut(name, name_size, "");
    copy_cut(version, version_size, "");
    copy_cut(start, start_size, "");
    const char* p = skip_space(text);
    if (*p != '{') return -1;
    if (*skip_space(p + 1) == '}') return -1;
    ++p;
    for (;;) {
        p = parse_member(p, name, name_size, version, version_size, start, start_size);
        if (!p) return -1;
        p = skip_space(p);
        if (*p == '}') break;
        if (*p != ',') return -1;
        ++p;
    }
    return name[0] != '\0' && valid_start(start) ? 0 : -1;
}

int autorun_script(const char* root, const char* dir, char* start, size_t start_size) {
    char path[700];
    bool whole;
    snprintf(path, sizeof path, "%s/autorun.json", dir);
    if (card_read(root, path, js, sizeof js, &whole) >= 0 &&
        find_path(dir, js, start, start_size) == 0)
        return 0;
    snprintf(path, sizeof path, "%s/autorun.sh", dir);
    if (is_regular(path) && start_size > 10) {
        copy_cut(start, start_size, "autorun.sh");
        return 0;
    }
    return -1;
}
