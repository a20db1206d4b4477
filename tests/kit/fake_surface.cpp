#include "fake_surface.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sound/asound.h>
#include <unistd.h>

#include "temp_dir.hpp"

namespace kit {

const char* const default_cards =
    " 0 [Generic        ]: HDA-Intel - HD-Audio Generic\n"
    "                      HD-Audio Generic at 0xfcd00000 irq 87\n"
    " 1 [Surface        ]: USB-Audio - Control Surface\n"
    "                      Control Surface at usb-xhci-hcd.0-1, high speed\n";

namespace {

std::string midi_path(const midi_node& n) {
    return "/dev/snd/midiC" + std::to_string(n.card) + "D" + std::to_string(n.device);
}

std::string midi_record(const midi_node& n) {
    std::string name = "midiC" + std::to_string(n.card) + "D" + std::to_string(n.device);
    // ALSA's static minors: card * 32 + 8 + device.
    return "P: /devices/virtual/sound/card" + std::to_string(n.card) + "/" + name + "\n" +
           "N: snd/" + name + "\n" + "E: SUBSYSTEM=sound\n" + "E: DEVNAME=/dev/snd/" + name +
           "\n" + "A: dev=116:" + std::to_string(n.card * 32 + 8 + n.device) + "\n";
}

} // namespace

std::vector<bytes> split_sysex(const bytes& stream) {
    std::vector<bytes> out;
    bool inside = false;
    for (std::uint8_t b : stream) {
        if (b == 0xF0 || !inside) out.emplace_back();
        out.back().push_back(b);
        inside = (b == 0xF0) || (inside && b != 0xF7);
    }
    return out;
}

fake_surface::fake_surface(detail::mock_dir& dir, const surface_config& config)
    : config_(config) {
    if (config_.cards) write_file(dir.root() + "/proc/asound/cards", *config_.cards);
    for (auto& [card, id] : config_.ids)
        write_file(dir.root() + "/proc/asound/card" + std::to_string(card) + "/id", id + "\n");
    for (auto& n : config_.nodes) {
        std::string path = midi_path(n);
        dir.add_device(midi_record(n));
        dir.attach(
            path, [this](detail::ioctl_call& call) { return answer(call); },
            [this, path](const std::uint8_t* data, std::size_t size) {
                return accept(path, data, size);
            },
            [this](std::size_t) {
                std::lock_guard lock(mutex_);
                reads_++;
            });
        int master = dir.dev_fd(path);
        // A program must not inherit the surface's side, or the pty could
        // never hang up while it runs.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        masters_.push_back(master);
    }
}

std::string fake_surface::node_path(std::size_t index) const {
    return midi_path(config_.nodes.at(index));
}

void fake_surface::send(const bytes& b, std::size_t index) {
    std::size_t done = 0;
    while (done < b.size()) {
        ssize_t n = ::write(masters_.at(index), b.data() + done, b.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("surface send failed");
        done += std::size_t(n);
    }
}

void fake_surface::hang_up(std::size_t index) {
    // umockdev closes the master when the bed goes: keep the number taken.
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup3(null, masters_.at(index), O_CLOEXEC) < 0)
        throw std::runtime_error("surface hang-up failed");
    ::close(null);
}

void fake_surface::limit_writes(std::size_t more) {
    std::lock_guard lock(mutex_);
    config_.write_limit = written_.size() + more;
}

detail::reply fake_surface::accept(const std::string& node, const std::uint8_t* data,
                                   std::size_t size) {
    std::lock_guard lock(mutex_);
    write_record r{node, bytes(data, data + size), 0, 0};
    std::size_t room = size;
    if (config_.write_limit)
        room = std::min(size, *config_.write_limit - std::min(*config_.write_limit, written_.size()));
    if (config_.write_error) {
        r.result = -1;
        r.error = config_.write_error;
    } else if (room == 0 && size > 0) {
        r.result = -1;
        r.error = EAGAIN;
    } else {
        r.result = long(room);
        written_.insert(written_.end(), data, data + room);
    }
    writes_.push_back(r);
    changed_.notify_all();
    return r.error ? detail::fail(r.error) : detail::reply{r.result, 0, true};
}

namespace {
// Where the kit keeps the protocol version that a file declared.
constexpr const char* DECLARED_VERSION = "rawmidi-user-pversion";
constexpr unsigned FRAMING_PROTOCOL = SNDRV_PROTOCOL_VERSION(2, 0, 2);
} // namespace

detail::reply fake_surface::answer(detail::ioctl_call& call) {
    switch (call.request()) {
    case SNDRV_RAWMIDI_IOCTL_USER_PVERSION: return declare_version(call);
    case SNDRV_RAWMIDI_IOCTL_PARAMS: return set_params(call);
    default: return log_.unknown(call.request());
    }
}

// The kernel keeps the version with the open file and accepts any value.
detail::reply fake_surface::declare_version(detail::ioctl_call& call) {
    auto* version = call.arg<unsigned>();
    if (!version) {
        log_.add({"USER_PVERSION", "", -1, EFAULT});
        return detail::fail(EFAULT);
    }
    char args[32];
    std::snprintf(args, sizeof args, "version=0x%x", *version);
    log_.add({"USER_PVERSION", args, 0, 0});
    call.set_file_value(DECLARED_VERSION, *version);
    return {};
}

detail::reply fake_surface::set_params(detail::ioctl_call& call) {
    auto* p = call.arg<snd_rawmidi_params>();
    if (!p) {
        log_.add({"PARAMS", "", -1, EFAULT});
        return detail::fail(EFAULT);
    }
    rawmidi_params got{p->stream, p->buffer_size, p->avail_min, p->no_active_sensing, p->mode, true};
    for (unsigned char c : p->reserved) got.reserved_zero &= c == 0;
    // The kernel works on its own copy: the program's record stays as it was.
    got.applied_mode = call.file_value(DECLARED_VERSION) >= FRAMING_PROTOCOL ? p->mode : 0;
    char args[192];
    std::snprintf(args, sizeof args,
                  "stream=%d buffer_size=%zu avail_min=%zu no_active_sensing=%u mode=%u applied=%u",
                  got.stream, got.buffer_size, got.avail_min, got.no_active_sensing, got.mode,
                  got.applied_mode);
    log_.add({"PARAMS", args, config_.params_error ? -1 : 0, config_.params_error});
    {
        std::lock_guard lock(mutex_);
        params_.push_back(got);
    }
    return config_.params_error ? detail::fail(config_.params_error) : detail::reply{};
}

bytes fake_surface::written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::vector<bytes> fake_surface::sysex() const { return split_sysex(written()); }

std::vector<write_record> fake_surface::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::size_t fake_surface::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

std::vector<rawmidi_params> fake_surface::params() const {
    std::lock_guard lock(mutex_);
    return params_;
}

template <class Ready> bool fake_surface::wait_until(int timeout_ms, Ready ready) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return ready(); });
}

bool fake_surface::wait_written(std::size_t count, int timeout_ms) const {
    return wait_until(timeout_ms, [&] { return written_.size() >= count; });
}

bool fake_surface::wait_sysex(std::size_t count, int timeout_ms) const {
    return wait_until(timeout_ms, [&] { return split_sysex(written_).size() >= count; });
}

} // namespace kit
