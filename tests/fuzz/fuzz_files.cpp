/*
 * Gives fuzz targets a scratch directory and the means to write, read back and remove files in it,
 * split an input in two and report a failed check. Each file helper builds its path from
 * fuzz_dir(), so whichever runs first creates the directory. A normal exit deletes it, while
 * abort() skips exit handlers and leaves the files behind.
 */
#include "fuzz_files.hpp"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const std::string& fuzz_dir() {
    // Never destroyed, so that the exit handler below can still read it.
    static const std::string& dir = *new std::string([] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vxfuzz.XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
        if (!mkdtemp(pattern.data())) {
            perror("mkdtemp");
            abort();
        }
        return pattern;
    }());
    // Being static, this registers the handler once, after dir has been set.
    static const bool removed_at_exit = atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(fuzz_dir(), ignored);
    }) == 0;
    (void)removed_at_exit;
    return dir;
}

std::string fuzz_file(const char* name, const uint8_t* data, size_t size) {
    std::string path = fuzz_dir() + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(path.c_str());
        abort();
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done; an empty input skips
    // it and leaves an empty file.
    while (done < size) {
        ssize_t w = write(fd, data + done, size - done);
        if (w <= 0) {
            perror(path.c_str());
            abort();
        }
        done += static_cast<size_t>(w);
    }
    close(fd);
    return path;
}

std::string fuzz_read(const char* name) {
    std::string path = fuzz_dir() + "/" + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    std::string out;
    char buf[4096];
    // A read error ends the loop just as the end of the file does, and what was read so far is
    // returned.
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(got));
    close(fd);
    return out;
}

void fuzz_remove(const char* name) { unlink((fuzz_dir() + "/" + name).c_str()); }

// The separator itself is dropped, and later ones stay in the second part: "a\n--\nb\n--\nc" gives
// "a" and "b\n--\nc".
void fuzz_split(const uint8_t* data, size_t size, std::string* first, std::string* second) {
    static constexpr char SEP[] = "\n--\n";
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t at = all.find(SEP);
    if (at == std::string::npos) {
        *first = all;
        second->clear();
        return;
    }
    *first = all.substr(0, at);
    *second = all.substr(at + sizeof SEP - 1);
}

// The fuzzing runs close standard error (-close_fd_mask) so that the
// programs' own warnings do not fill the logs; the sanitizer runtime still
// reports to a copy of it.
extern "C" void __sanitizer_report_error_summary(const char* text) __attribute__((weak));

void fuzz_fail(const char* what, const char* file, int line) {
    char text[512];
    snprintf(text, sizeof text, "check failed: %s at %s:%d", what, file, line);
    // The weak symbol is null when no sanitizer runtime is linked in, and the text then goes to
    // standard error.
    if (__sanitizer_report_error_summary) __sanitizer_report_error_summary(text);
    else fprintf(stderr, "%s\n", text);
    abort();
}

bool has_nul(const char* s, size_t size) { return memchr(s, '\0', size) != nullptr; }
