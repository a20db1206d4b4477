#pragma once
// What the simulator shows of the current run: the last presented frame,
// the pad lights, the program's output as it came and how it ended. The
// session writes it from its threads (and umockdev's); the web page's event
// streams and the script runner read it, waiting for the next change.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "controls.hpp"
#include "panel_drm.hpp"

namespace vxsim {

struct run_view {
    std::uint64_t run = 0; // 1 for the first run, one more on each restart
    std::string command;   // the command line, for the page's title line
    bool portrait = false;
    bool running = false;
    bool surface_ready = false; // the initialisation message arrived
    bool exited = false;
    int status = -1; // exit status, when it exited normally
    int signal = 0;  // or the signal that ended it
    std::string out, err;
    std::array<pad_colour, 16> pads{};
    std::uint64_t frame_seq = 0; // 0 before the first frame
};

class sim_state {
public:
    void begin_run(std::string command, bool portrait);
    void add_frame(panel_frame f);
    void set_pad(int index, pad_colour c);
    void surface_init();
    void add_output(int stream, std::string_view text); // 1 stdout, 2 stderr
    void set_ended(int status, int signal);

    run_view view() const;
    // The last frame and its sequence number (0 and an empty frame before any).
    panel_frame frame(std::uint64_t* seq = nullptr) const;
    // Waits until the state changed after version `seen`, or timeout_ms
    // passed; returns the version now.
    std::uint64_t wait(std::uint64_t seen, int timeout_ms) const;
    std::uint64_t version() const;

private:
    void changed(); // with the mutex held

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::uint64_t version_ = 0;
    run_view view_;
    panel_frame frame_;
};

} // namespace vxsim
