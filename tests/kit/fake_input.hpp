#pragma once
// An evdev node /dev/input/event<N>: pty-backed, so events the test sends
// are what the program reads; EVIOCGNAME answers with the configured name.
#include <cstdint>
#include <string>

#include "log.hpp"
#include "umock.hpp"

namespace kit {

struct input_config {
    int index = 0;              // /dev/input/event<index>
    std::string name = "pwrkey";
    int name_error = 0;         // errno for EVIOCGNAME
};

class fake_input {
public:
    fake_input(detail::mock_dir& dir, const input_config& config);

    // One struct input_event (24 bytes on a 64-bit program).
    void send(std::uint16_t type, std::uint16_t code, std::int32_t value);
    // A key pressed and released, each followed by a SYN_REPORT.
    void press(std::uint16_t code = 116 /* KEY_POWER */);
    // EVIOCGNAME with args "len=64", ...
    const ioctl_log& log() const { return log_; }

private:
    detail::reply answer(detail::ioctl_call& call);
    input_config config_;
    int master_ = -1;
    ioctl_log log_;
};

} // namespace kit
