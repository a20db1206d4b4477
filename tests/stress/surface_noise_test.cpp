// A surface that sends a flood of random bytes to vxboot pick and vxrecords
// pick through the device kit: the menu keeps up, a push after the noise
// still chooses, and the program's memory does not grow. The amount is
// VXSTRESS_NOISE_MIB (a setting of this test; 1 by default, 100 in
// tools/ci.d/stress.sh).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>

#include "autorun_tree.hpp"
#include "kit.hpp"
#include "temp_dir.hpp"

namespace {

struct memory {
    long rss_kb = -1, hwm_kb = -1;
};

memory memory_of(int pid) {
    memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) m.rss_kb = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) m.hwm_kb = std::stol(line.substr(6));
    }
    return m;
}

// Bytes the program has read so far, files and surface alike.
long read_bytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("rchar:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Random bytes in which no message would end the menu or write a file:
// the velocity of every encoder push and SHIFT press (note-on, channel 1,
// notes 111 and 49) is made 0, a release. Running status is followed, so
// the stream is otherwise exactly what the generator gave.
class noise {
public:
    explicit noise(unsigned seed) : rng_(seed) {}

    kit::bytes next(size_t size) {
        kit::bytes out(size);
        for (auto& b : out) {
            b = static_cast<uint8_t>(rng_());
            if (b >= 0xF8) continue;
            if (b >= 0x80) {
                running_ = b < 0xF0 ? b : 0;
                first_ = false;
            } else if (running_ && !first_) {
                note_ = b;
                first_ = true;
            } else if (running_) {
                if (running_ == 0x90 && (note_ == 111 || note_ == 49)) b = 0;
                first_ = false;
            }
        }
        return out;
    }

private:
    std::mt19937 rng_;
    uint8_t running_ = 0, note_ = 0;
    bool first_ = false;
};

size_t noise_bytes() {
    const char* mib = getenv("VXSTRESS_NOISE_MIB");
    return size_t(mib && *mib ? atol(mib) : 1) << 20;
}

void flood(const char* program, const char* chose_line) {
    temp_dir tree;
    for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"})
        add_native_named(tree.path(), name, name);
    kit::test_bed bed;
    auto& surface = bed.add_surface({});
    bed.add_fb({});
    auto c = bed.start(program, {.args = {"pick", tree.path(), tree / "state"},
                                 .env = {"VXBOOT_NOAUTO=1"},
                                 .timeout_ms = 900000});
    // The initialisation message and the first lighting of the pads.
    ASSERT_TRUE(surface.wait_sysex(17, 20000)) << c.err_so_far();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    memory before = memory_of(c.pid());

    noise gen(12345);
    const size_t total = noise_bytes(), chunk = 64 << 10;
    auto start = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < total; sent += chunk) {
        surface.send(gen.next(chunk));
        c.err_so_far(); // keeps its standard error flowing
    }
    // Wait until the last of it has been read.
    for (long last = -1, now; (now = read_bytes(c.pid())) != last; last = now)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    memory after = memory_of(c.pid());

    surface.send(kit::hex("90 6F 7F"));
    run_result r = c.wait();
    printf("%s: %zu MiB of noise in %.1f s; VmRSS %ld -> %ld kB, VmHWM %ld -> %ld kB; %zu "
           "pad messages sent\n",
           program, total >> 20, seconds, before.rss_kb, after.rss_kb, before.hwm_kb,
           after.hwm_kb, surface.sysex().size());
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_NE(r.err.find(chose_line), std::string::npos) << r.err;
    int lines = 0;
    for (char ch : r.out) lines += ch == '\n';
    EXPECT_EQ(lines, 4) << r.out;
    // The loops use fixed buffers only: the noise may touch a few more pages
    // of them, but no more than that.
    EXPECT_LE(after.rss_kb - before.rss_kb, 1024);
    EXPECT_LE(after.hwm_kb - before.hwm_kb, 1024);
}

TEST(SurfaceNoise, VxbootPick) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    flood(VXBOOT_PATH, "vxboot: chose ");
}

TEST(SurfaceNoise, VxrecordsPick) {
    VXKIT_REQUIRE(VXRECORDS_PATH);
    flood(VXRECORDS_PATH, "vxrecords: chose ");
}

} // namespace
