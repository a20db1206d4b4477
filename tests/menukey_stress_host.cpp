// A many-threaded stand-in host for vx-menukey: threads open, read and close
// the port (argument 1) and /dev/zero in parallel, each checking that it
// reads exactly the bytes that are there. Prints "stress ok" when all did.
// The gesture fires only while a descriptor of the port is open, so the
// main thread then reads the port once more and keeps it open: the script
// starts exactly once, during the churn or at the end.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int THREADS = 8;
constexpr int ROUNDS = 200;

std::atomic<int> faults{0};

std::string whole_file(const char* path) {
    std::string content;
    int fd = open(path, O_RDONLY);
    char buffer[256];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, size_t(got));
    if (fd >= 0) close(fd);
    return content;
}

void read_port(const char* path, const std::string& expected) {
    for (int round = 0; round < ROUNDS; ++round) {
        if (whole_file(path) != expected) faults++;
    }
}

void read_zero() {
    for (int round = 0; round < ROUNDS; ++round) {
        int fd = open("/dev/zero", O_RDONLY);
        char buffer[64];
        std::memset(buffer, 1, sizeof buffer);
        if (fd < 0 || read(fd, buffer, sizeof buffer) != ssize_t(sizeof buffer) ||
            std::memchr(buffer, 1, sizeof buffer) != nullptr)
            faults++;
        if (fd >= 0 && close(fd) != 0) faults++;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const std::string expected = whole_file(argv[1]);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back(i % 2 ? std::thread(read_zero) : std::thread(read_port, argv[1], expected));
    for (auto& t : threads) t.join();
    int fd = open(argv[1], O_RDONLY);
    char buffer[256];
    if (fd < 0 || read(fd, buffer, sizeof buffer) != ssize_t(expected.size())) faults++;
    // Leave the last hold threads time to finish their decision.
    usleep(300000);
    if (fd >= 0) close(fd);
    if (faults == 0 && !expected.empty())
        std::printf("stress ok\n");
    else
        std::printf("stress failed: %d\n", faults.load());
    return 0;
}
