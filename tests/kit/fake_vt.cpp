/*
 * Imitates the console node so that a program can query and change the text or graphics mode
 * without touching a real terminal. The test sets the starting mode or makes the node refuse, and
 * reads back what the program did. One mutex guards the mode, the refusal flag and the history
 * shared between the test and the ioctl handler.
 */
#include "fake_vt.hpp"

#include <cerrno>
#include <linux/kd.h>

namespace kit {

fake_vt::fake_vt(detail::mock_dir& dir) {
    dir.add_device("P: /devices/virtual/tty/tty0\nN: tty0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/tty0\n"
                   "A: dev=4:0\n");
    dir.attach("/dev/tty0", [this](detail::ioctl_call& call) { return answer(call); });
}

void fake_vt::set_mode(int mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

void fake_vt::not_a_terminal() {
    std::lock_guard lock(mutex_);
    refuse_ = true;
}

int fake_vt::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

std::vector<int> fake_vt::modes_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

detail::reply fake_vt::answer(detail::ioctl_call& call) {
    unsigned long req = call.request();
    if (req != KDGETMODE && req != KDSETMODE) return log_.unknown(req);
    std::lock_guard lock(mutex_);
    const char* name = req == KDGETMODE ? "KDGETMODE" : "KDSETMODE";
    if (refuse_) {
        log_.add({name, "", -1, ENOTTY});
        return detail::fail(ENOTTY);
    }
    if (req == KDSETMODE) {
        // KDSETMODE carries the mode as the argument itself, whereas KDGETMODE below passes a
        // pointer to fill.
        auto mode = static_cast<int>(call.value());
        log_.add({name, "mode=" + std::to_string(mode), 0, 0});
        // The kernel accepts only these two.
        if (mode != KD_TEXT && mode != KD_GRAPHICS) return detail::fail(EINVAL);
        // Reached by accepted modes only, so a rejected value changes neither the mode nor the
        // history.
        mode_ = mode;
        set_.push_back(mode);
        return {};
    }
    int* out = call.arg<int>();
    if (!out) return detail::fail(EFAULT);
    *out = mode_;
    log_.add({name, "", 0, 0});
    return {};
}

} // namespace kit
