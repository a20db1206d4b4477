// A host for vx-menukey that reads the surface port (argument 1) a given
// number of times in all (argument 2) from a given number of threads
// (argument 3): 16 bytes a read, back to the start at the end of the file,
// a fresh descriptor every 4096 reads. Every read must return exactly the
// file's bytes at that place. Prints "reads <count> faults <count>".
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long> reads{0};
std::atomic<long> faults{0};

std::string whole_file(const char* path) {
    std::string content;
    int fd = open(path, O_RDONLY);
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, size_t(got));
    if (fd >= 0) close(fd);
    return content;
}

void reader(const char* path, const std::string& expected, long count) {
    constexpr size_t READ = 16;
    constexpr long REOPEN_EVERY = 4096;
    int fd = -1;
    size_t at = 0;
    long bad = 0;
    for (long i = 0; i < count; ++i) {
        if (i % REOPEN_EVERY == 0) {
            if (fd >= 0 && close(fd) != 0) ++bad;
            fd = open(path, O_RDONLY);
            at = 0;
            if (fd < 0) {
                ++bad;
                break;
            }
        }
        char buffer[READ];
        ssize_t got = read(fd, buffer, sizeof buffer);
        size_t want = std::min(READ, expected.size() - at);
        if (got != ssize_t(want) || std::memcmp(buffer, expected.data() + at, want) != 0) ++bad;
        at += want;
        if (at == expected.size()) {
            if (lseek(fd, 0, SEEK_SET) != 0) ++bad;
            at = 0;
        }
    }
    if (fd >= 0) close(fd);
    reads += count;
    faults += bad;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    const std::string expected = whole_file(argv[1]);
    long total = atol(argv[2]);
    int threads = atoi(argv[3]);
    if (expected.empty() || total <= 0 || threads <= 0) return 64;
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(reader, argv[1], std::cref(expected),
                          total / threads + (i < total % threads ? 1 : 0));
    for (auto& t : pool) t.join();
    // The hold thread of the gesture decides after the hold time.
    usleep(300000);
    std::printf("reads %ld faults %ld\n", reads.load(), faults.load());
    return faults == 0 ? 0 : 1;
}
