#include "fuzz_files.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const std::string& fuzz_dir() {
    static const std::string dir = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vxfuzz.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            perror("mkdtemp");
            abort();
        }
        return pattern;
    }();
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

void fuzz_remove(const char* name) { unlink((fuzz_dir() + "/" + name).c_str()); }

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

void fuzz_fail(const char* what, const char* file, int line) {
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    abort();
}

bool has_nul(const char* s, size_t size) { return memchr(s, '\0', size) != nullptr; }
