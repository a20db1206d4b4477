// The cost vx-menukey adds to the host's reads, as a host sees it: run once
// without the library, once preloaded with the port unwatched and once with
// the file named on the command line as the watched port (VXMK_DEV);
// tools/bench-menukey.sh does all three and prints the differences.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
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
