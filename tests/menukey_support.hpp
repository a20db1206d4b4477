#pragma once
// Running the stand-in host with vx-menukey preloaded, and reading what the
// return script reported.
#include "run.hpp"
#include "temp_dir.hpp"

#include <string>
#include <vector>

// MIDI bytes of the surface.
std::string midi(std::initializer_list<int> bytes);
std::string note_on(int note, int velocity = 127, int channel = 0);
std::string note_off(int note, int channel = 0);
constexpr int SHIFT = 49;
constexpr int STOP = 81;
// Shift, then Stop, both pressed.
std::string both_pressed();

// A 32-byte framed record of the kernel's raw MIDI framing mode.
std::string record(const std::string& data, int type = 0, int length = -1);

// One start of the return script, as the script itself reported it.
struct back_start {
    std::string argument;
    long long at_ms = 0;      // wall clock
    bool session_leader = false;
    bool clean_environment = false;
};

struct host_output {
    run_result run;
    std::vector<std::string> lines; // the host's own, without the script's
    std::vector<back_start> backs;
    std::vector<long long> marks;
    int pid = 0;
};

host_output parse_host_output(const run_result& run);

// The environment entries that preload libraries (in this order) into
// host, natively or through the emulator for an aarch64 host.
std::vector<std::string> preload_env(const std::string& host, const std::string& libraries);

// A return script that reports its start on standard output, which it
// shares with the host.
void write_back_script(const std::string& path);
