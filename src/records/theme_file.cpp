#include "theme_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "card_files.hpp"
#include "records.hpp"

namespace {

constexpr std::string_view THEME_PREFIX = "THEME=";
constexpr size_t LINE_LIMIT = 255;

// A whole line of the file, without its newline: the theme it selects, or -1.
int line_theme(const char* line, size_t len) {
    std::string_view text(line, len);
    text = text.substr(0, text.find('\r'));
    if (!text.starts_with(THEME_PREFIX))
        return -1;
    text.remove_prefix(THEME_PREFIX.size());
    for (int i = 0; i < THEME_COUNT; i++)
        if (text == THEME_KEY[i])
            return i;
    return -1;
}

// Old and new content of a rewrite. The new text can exceed the old by an
// added final newline and one theme line.
char old_text[THEME_FILE_MAX + 1];
char new_text[THEME_FILE_MAX + 32];

// Reads the theme file into old_text: one byte beyond the largest file
// that is rewritten, so that a larger one shows. It is a card file of the
// directory that holds it, the autorun directory. Returns the length, or
// -1 with errno set (ENOENT when there is no file).
long read_conf(const char* path) {
    char dir[CONF_SIZE];
    std::snprintf(dir, sizeof dir, "%s", path);
    char* slash = std::strrchr(dir, '/');
    *(slash ? slash : dir) = '\0';
    int fd = card_open(dir, path);
    if (fd < 0)
        return -1;
    bool whole;
    long len = read_upto(fd, old_text, sizeof old_text, &whole);
    int err = errno;
    close(fd);
    errno = err;
    return len;
}

// Length of the theme file read into old_text, 0 when there is none; -1
// (reported) when it is a link, cannot be read or is too large to rewrite
// whole. Only a missing file may become one with just the theme line: after
// any other failure its other lines would be lost.
long read_old(const char* path) {
    struct stat st;
    long len;
    // The rename would put a copy of whatever a link names in its place.
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        len = -1;
    } else {
        len = read_conf(path);
    }
    if (len < 0 && errno == ENOENT)
        return 0;
    if (len < 0) {
        std::perror(path);
        return -1;
    }
    if (len > THEME_FILE_MAX) {
        std::fprintf(stderr, "vxrecords: %s: larger than %ld bytes, not rewritten\n", path,
                     THEME_FILE_MAX);
        return -1;
    }
    return len;
}

size_t append(char* out, size_t at, std::string_view text) {
    std::memcpy(out + at, text.data(), text.size());
    return at + text.size();
}

size_t append_theme_line(char* out, size_t at, int theme_index) {
    at = append(out, at, THEME_PREFIX);
    at = append(out, at, THEME_KEY[theme_index]);
    return append(out, at, "\n");
}

// Every line of the old text, the first THEME= line replaced and later ones
// dropped, each line ending in a newline; the theme line appended when the
// old text had none.
size_t build_new(std::string_view old, int theme_index) {
    size_t out = 0;
    bool themed = false;
    while (!old.empty()) {
        size_t end = old.find('\n');
        end = end == std::string_view::npos ? old.size() : end + 1;
        std::string_view line = old.substr(0, end);
        old.remove_prefix(end);
        if (line.starts_with(THEME_PREFIX)) {
            if (!themed)
                out = append_theme_line(new_text, out, theme_index);
            themed = true;
            continue;
        }
        out = append(new_text, out, line);
        if (line.back() != '\n')
            out = append(new_text, out, "\n");
    }
    if (!themed)
        out = append_theme_line(new_text, out, theme_index);
    return out;
}

int write_fully_synced(int fd, const char* text, size_t len) {
    ssize_t put = write(fd, text, len);
    if (put >= 0 && static_cast<size_t>(put) != len) {
        errno = EIO;
        return -1;
    }
    if (put < 0)
        return -1;
    return fsync(fd);
}

int replace_file(const char* path, const char* text, size_t len) {
    char tmp[CONF_SIZE + 8];
    std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    // Whatever is left under the name (an interrupted save, or a link
    // planted there) goes; the new file is made afresh and never through a
    // link, so no other file is written.
    unlink(tmp);
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(tmp);
        return -1;
    }
    if (write_fully_synced(fd, text, len) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        std::perror(path);
        unlink(tmp);
        return -1;
    }
    if (close(fd) != 0 || rename(tmp, path) != 0) {
        std::perror(path);
        unlink(tmp);
        return -1;
    }
    // Once the rename has happened the theme is saved, and a failure
    // reported after it would say it was not; the flush of the file under
    // its new name is still worth trying, since vfat writes a renamed file's
    // size into its directory entry only with the file, and a power cut
    // could otherwise leave the card's file empty.
    fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return 0;
}

} // namespace

int theme_read(const char* path) {
    long len = read_conf(path);
    if (len < 0 && errno != ENOENT)
        std::perror(path);
    int result = 0;
    std::string_view text(old_text, len > 0 ? static_cast<size_t>(len) : 0);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only the first LINE_LIMIT characters of a line are looked at.
        if (int t = line_theme(line.data(), std::min(line.size(), LINE_LIMIT)); t >= 0)
            result = t;
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return result;
}

int theme_save(int theme_index) {
    long len = read_old(conf);
    if (len < 0)
        return -1;
    size_t out = build_new(std::string_view(old_text, static_cast<size_t>(len)), theme_index);
    return replace_file(conf, new_text, out);
}
