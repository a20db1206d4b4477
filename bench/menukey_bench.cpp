// The cost vx-menukey adds to the host's reads, as a host sees it: run once
// without the library, once preloaded with the port unwatched and once with
// the file named on the command line as the watched port (VXMK_DEV);
// tools/bench-menukey.sh does all three and prints the differences. The
// storm benchmarks read "PORT-FILE.storm" and "PORT-FILE.fifo" instead,
// watched when VXMK_DEV names them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string port_path;
constexpr std::size_t CHUNK = 64 * 1024;

void read_dev_zero(benchmark::State& state) {
    int fd = open("/dev/zero", O_RDONLY);
    char byte;
    for (auto _ : state) benchmark::DoNotOptimize(read(fd, &byte, 1));
    close(fd);
}
BENCHMARK(read_dev_zero);

// 64 KiB of surface traffic without the gesture: notes, running status,
// pressure and clock bytes.
void read_port_chunk(benchmark::State& state) {
    int fd = open(port_path.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("no port file");
        return;
    }
    static char buffer[CHUNK];
    for (auto _ : state) {
        lseek(fd, 0, SEEK_SET);
        benchmark::DoNotOptimize(read(fd, buffer, CHUNK));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CHUNK));
    close(fd);
}
BENCHMARK(read_port_chunk);

// SHIFT held and STOP pressed and released 100,000 times: 600 KB.
constexpr int STORM_TAPS = 100000;
constexpr std::size_t USB_PACKET = 48; // 16 three-byte messages
constexpr std::size_t HOST_BUFFER = 4096;

std::string storm() {
    std::string bytes = "\x90\x31\x7f";
    for (int i = 0; i < STORM_TAPS; ++i) bytes += "\x90\x51\x7f\x80\x51\x40";
    return bytes;
}

// Reads fd to its end with the host's buffer; the bytes read.
std::size_t read_to_end(int fd) {
    static char buffer[HOST_BUFFER];
    std::size_t total = 0;
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) total += std::size_t(got);
    return total;
}

double thread_cpu_ms() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The storm as the surface delivers it: a writer sends it through a FIFO in
// USB-MIDI packets, and the host reads whatever has arrived, 4 KiB at most
// per read, until the writer is done. Real time, writer included; the
// reading thread's own processor time is the counter host_cpu_ms.
void read_storm_fifo(benchmark::State& state) {
    const std::string fifo = port_path + ".fifo";
    const std::string bytes = storm();
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        state.SkipWithError("no fifo");
        return;
    }
    double cpu_ms = 0;
    for (auto _ : state) {
        std::thread surface([&] {
            int out = open(fifo.c_str(), O_WRONLY);
            for (std::size_t at = 0; out >= 0 && at < bytes.size(); at += USB_PACKET)
                if (write(out, bytes.data() + at, std::min(USB_PACKET, bytes.size() - at)) < 0) break;
            if (out >= 0) close(out);
        });
        double start = thread_cpu_ms();
        int fd = open(fifo.c_str(), O_RDONLY);
        if (read_to_end(fd) != bytes.size()) state.SkipWithError("storm cut short");
        close(fd);
        cpu_ms += thread_cpu_ms() - start;
        surface.join();
    }
    state.counters["host_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    unlink(fifo.c_str());
}
BENCHMARK(read_storm_fifo)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same storm from a file, 4 KiB per read: the library's whole cost,
// with no delivery to wait for.
void read_storm_file(benchmark::State& state) {
    const std::string path = port_path + ".storm";
    const std::string bytes = storm();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        if (read_to_end(fd) != bytes.size()) state.SkipWithError("storm cut short");
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    unlink(path.c_str());
}
BENCHMARK(read_storm_file)->Unit(benchmark::kMicrosecond);

void write_port_file(const std::string& path) {
    static const unsigned char pattern[] = {0x90, 0x24, 0x7F, 0x30, 0x00, 0xF8, 0xA0,
                                            0x24, 0x40, 0xB0, 0x07, 0x64, 0x80, 0x24};
    std::string content;
    while (content.size() < CHUNK) content.append(reinterpret_cast<const char*>(pattern), sizeof pattern);
    content.resize(CHUNK);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: menukey_bench [benchmark options] PORT-FILE\n");
        return 2;
    }
    port_path = argv[1];
    write_port_file(port_path);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
