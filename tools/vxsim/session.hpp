#pragma once
// One run of a menu program on the simulated device: the umockdev test bed
// with the panel, the control surface (card 1, "Control Surface") and the
// power key, and the unmodified program started under umockdev's preload.
// The run reports into a sim_state; inputs go in through send() and
// power_key(). Destroying the session ends the program and the bed.
#include <atomic>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "bed.hpp"
#include "controls.hpp"
#include "panel_drm.hpp"
#include "sim_state.hpp"

namespace kit {
class fake_surface;
class fake_input;
} // namespace kit

namespace vxsim {

struct run_config {
    std::string program;           // path of the program
    std::vector<std::string> args; // its arguments: pick <autorun dir> <state file>, ...
    bool portrait = false;         // a 240 x 320 panel instead of 320 x 240
    std::vector<std::string> env;  // NAME=value for the program
};

// "vxboot" and "vxrecords" name the programs of this build; anything else
// is taken as a path.
std::string program_path(const std::string& name);

class session {
public:
    // Throws std::runtime_error when the bed or the program cannot start.
    session(const run_config& config, sim_state& state);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Bytes from the surface to the program; false once it has ended.
    bool send(const bytes& b);
    // A press and release of the power key.
    bool power_key();
    bool running() const { return !ended_; }

private:
    void spawn(const run_config& config);
    void read_output();
    void watch_lights();
    void stop();

    sim_state& state_;
    // Before the bed: umockdev's worker thread calls the panel until the
    // bed's directory is gone.
    std::unique_ptr<panel_drm> panel_;
    kit::test_bed bed_;
    kit::fake_surface* surface_ = nullptr;
    kit::fake_input* keys_ = nullptr;
    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::atomic<bool> ended_{false}, stopping_{false};
    std::thread reader_, lights_;
};

} // namespace vxsim
