// vxrecords pick from exec to its first frame on the device kit's fakes,
// counted by callgrind (tools/bench-records-start.sh):
//   vxbench-records-start <vxrecords> full|examples <out dir>
// builds the catalogue (full: thirty-nine systems with 500 x 500 pictures
// and stock; examples: the bundled example tree), then starts the menu four
// times: under callgrind with no artwork cache file (cold) and again with
// the file the first start left (warm), each dumping its counts after every
// frame flush and before every poll (so that each later dump is the work
// between two looks at the input) and left running until it has gone idle; then natively, cold
// and warm, for the peak memory at the first frame and after idling. The
// callgrind files go to the out directory; the figures to standard output.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "art_memory.hpp"
#include "kit.hpp"
#include "records_scenes.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int RUN_TIMEOUT_MS = 600000;

// The CPU time the process has used, in clock ticks.
long cpu_ticks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; i++) fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// Waits until the process has used no CPU time for 600 ms.
void wait_idle(int pid) {
    long last = cpu_ticks(pid);
    for (int quiet = 0; quiet < 3;) {
        std::this_thread::sleep_for(200ms);
        long now = cpu_ticks(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

long peak_kb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

struct menu {
    kit::test_bed bed;
    kit::fake_drm* card;
    std::string autorun, state;
};

// One start: until the first frame, then until idle; the peaks at both.
void start(menu& m, std::vector<std::string> command, const char* name) {
    std::string program = command.front();
    command.erase(command.begin());
    for (const char* arg : {"pick", m.autorun.c_str(), m.state.c_str()}) command.push_back(arg);
    auto run = m.bed.start(program, {.args = command, .env = {"VXBOOT_NOAUTO=1"},
                                     .timeout_ms = RUN_TIMEOUT_MS});
    size_t before = m.card->log().count("DIRTYFB");
    while (m.card->log().count("DIRTYFB") == before) std::this_thread::sleep_for(1ms);
    long first = peak_kb(run.pid());
    wait_idle(run.pid());
    long idle = peak_kb(run.pid());
    run.signal(SIGTERM);
    run.wait();
    if (command.size() == 3) // natively
        std::printf("%s: peak memory %ld kB at the first frame, %ld kB after idling\n", name,
                    first, idle);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[2], "full") != 0 && std::strcmp(argv[2], "examples") != 0)) {
        std::fputs("usage: vxbench-records-start <vxrecords> full|examples <out dir>\n", stderr);
        return 1;
    }
    std::string vxrecords = argv[1], out = argv[3];
    temp_dir dir;
    menu m{{}, nullptr, dir / "autorun", dir / "state"};
    if (std::strcmp(argv[2], "full") == 0)
        turn_scene(dir);
    else
        fs::copy(std::string(VX_SOURCE_DIR) + "/examples/autorun", m.autorun,
                 fs::copy_options::recursive);
    m.bed.add_surface({});
    m.card = &m.bed.add_drm({});
    std::string cache = m.autorun + "/" + ART_MEMORY_NAME;
    for (const char* warmth : {"cold", "warm"}) {
        if (std::strcmp(warmth, "cold") == 0)
            fs::remove(cache);
        std::string file = "--callgrind-out-file=" + out + "/" + warmth + ".%p";
        start(m, {"valgrind", "--tool=callgrind", "--dump-after=fb_flush*", "--dump-before=poll", file, vxrecords},
              warmth);
    }
    for (const char* warmth : {"cold", "warm"}) {
        if (std::strcmp(warmth, "cold") == 0)
            fs::remove(cache);
        start(m, {vxrecords}, warmth);
    }
    std::error_code ec;
    auto size = fs::file_size(cache, ec);
    if (ec)
        std::puts("cache file: none");
    else
        std::printf("cache file: %ju bytes\n", uintmax_t(size));
    return 0;
}
