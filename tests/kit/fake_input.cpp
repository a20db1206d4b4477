/*
 * Imitates an input event node: the test writes input_event records into the master side of the
 * node, and the program reads them from the device path. Queries for the device name are answered
 * from the configuration and logged, while other ioctls go to the log's unknown handling.
 */
#include "fake_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/input.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kit {

fake_input::fake_input(detail::mock_dir& dir, const input_config& config) : config_(config) {
    std::string name = "event" + std::to_string(config_.index);
    // Event nodes have minors from 64 on, so index 2 becomes 13:66.
    dir.add_device("P: /devices/platform/vxkit-keys/input/input" + std::to_string(config_.index) +
                   "/" + name + "\nN: input/" + name + "\nE: SUBSYSTEM=input\nE: DEVNAME=/dev/input/" +
                   name + "\nA: dev=13:" + std::to_string(64 + config_.index) + "\n");
    std::string path = "/dev/input/" + name;
    dir.attach(path, [this](detail::ioctl_call& call) { return answer(call); });
    master_ = dir.dev_fd(path);
}

void fake_input::send(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event ev{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    // A partial write counts as failure too, since a cut record would misalign all events after
    // it.
    if (::write(master_, &ev, sizeof ev) != ssize_t(sizeof ev))
        throw std::runtime_error("input event send failed");
}

void fake_input::press(std::uint16_t code) {
    send(EV_KEY, code, 1);
    send(EV_SYN, SYN_REPORT, 0);
    send(EV_KEY, code, 0);
    send(EV_SYN, SYN_REPORT, 0);
}

detail::reply fake_input::answer(detail::ioctl_call& call) {
    unsigned long req = call.request();
    // The request number encodes the caller's buffer size, so type, number and direction are
    // compared and the size is left out; this way a name query of any length matches.
    if (_IOC_TYPE(req) != 'E' || _IOC_NR(req) != _IOC_NR(EVIOCGNAME(0)) || _IOC_DIR(req) != _IOC_READ)
        return log_.unknown(req);
    std::size_t len = _IOC_SIZE(req);
    std::string args = "len=" + std::to_string(len);
    if (config_.name_error) {
        log_.add({"EVIOCGNAME", args, -1, config_.name_error});
        return detail::fail(config_.name_error);
    }
    auto* out = static_cast<char*>(call.arg(len));
    if (!out) {
        log_.add({"EVIOCGNAME", args, -1, EFAULT});
        return detail::fail(EFAULT);
    }
    // As the kernel's str_to_user: the name with its terminator, cut at len.
    std::size_t n = std::min(config_.name.size() + 1, len);
    // For "pwrkey" and len 64 this copies 7 bytes, terminator included; with len 4 it copies
    // "pwrk" and no terminator. The count is also the ioctl's result.
    std::memcpy(out, config_.name.c_str(), n);
    log_.add({"EVIOCGNAME", args, long(n), 0});
    return {long(n), 0, true};
}

} // namespace kit
