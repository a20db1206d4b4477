#pragma once
// The active virtual terminal /dev/tty0, present in every test bed so that
// a program under test never reaches the host's own console. KDGETMODE
// answers the terminal's mode and KDSETMODE changes it, as the kernel does;
// `not_a_terminal` answers both with ENOTTY, as a serial console does.
#include <mutex>
#include <vector>

#include "log.hpp"
#include "umock.hpp"

namespace kit {

inline constexpr int KD_TEXT_MODE = 0, KD_GRAPHICS_MODE = 1;

class fake_vt {
public:
    explicit fake_vt(detail::mock_dir& dir);

    // Before the program starts: its mode, or no usable terminal at all.
    void set_mode(int mode);
    void not_a_terminal();

    int mode() const;
    // Every mode a program set, in order.
    std::vector<int> modes_set() const;
    const ioctl_log& log() const { return log_; }

private:
    detail::reply answer(detail::ioctl_call& call);
    mutable std::mutex mutex_;
    int mode_ = KD_TEXT_MODE;
    bool refuse_ = false;
    std::vector<int> set_;
    ioctl_log log_;
};

} // namespace kit
