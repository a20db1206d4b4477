/*
 * Plays a MIDI control surface to a program: it writes the sound card list, announces a node per
 * configured entry and hooks that node's ioctls, writes and reads. Bytes from send() go into a pty
 * master and reach the program's reads, while the program's writes end in accept(), which decides
 * how many are taken and records each attempt. config_.nodes, masters_ and gone_ share one index.
 * The records of writes, reads and parameters are guarded by mutex_, and accept() signals changed_
 * to wake the wait functions. plug_in() belongs after an unplug() of the same node.
 */
#include "fake_surface.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sound/asound.h>
#include <termios.h>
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

// Builds the umockdev description of one node; card 1, device 0 gets minor 1 * 32 + 8 + 0 = 40.
std::string midi_record(const midi_node& n) {
    std::string name = "midiC" + std::to_string(n.card) + "D" + std::to_string(n.device);
    // ALSA's static minors: card * 32 + 8 + device.
    return "P: /devices/virtual/sound/card" + std::to_string(n.card) + "/" + name + "\n" +
           "N: snd/" + name + "\n" + "E: SUBSYSTEM=sound\n" + "E: DEVNAME=/dev/snd/" + name +
           "\n" + "A: dev=116:" + std::to_string(n.card * 32 + 8 + n.device) + "\n";
}

// The cards file without the lines of card `card`: its short line and the
// long-name lines after it, up to the next card's line.
std::string cards_without(const std::string& cards, int card) {
    std::istringstream in(cards);
    std::string line, out;
    bool skipping = false;
    while (std::getline(in, line)) {
        char* end = nullptr;
        long number = std::strtol(line.c_str(), &end, 10);
        // strtol skips leading blanks and moves end only when it finds a number. A long-name line
        // starting with text therefore keeps the decision made for the card line above it.
        if (end != line.c_str()) skipping = number == card;
        if (!skipping) out += line + "\n";
    }
    return out;
}

// A fresh pty in raw mode, as umockdev makes them: the master, and the
// slave's path in *slave.
int raw_pty(std::string* slave) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0)
        throw std::runtime_error("surface pty failed");
    *slave = ptsname(master);
    // The slave is opened just to set its attributes. They belong to the terminal and not to this
    // descriptor, so the program's later open finds raw mode.
    int fd = ::open(slave->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (fd < 0 || tcgetattr(fd, &t) < 0) throw std::runtime_error("surface pty slave failed");
    // Without raw mode the line discipline could echo, translate or hold back MIDI bytes, for
    // example 0x0D or 0x03.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    ::close(fd);
    return master;
}

} // namespace

// A new message starts at each F0 and at any byte that arrives outside a message. So F0 01 F7 F8
// F0 02 gives three entries: F0 01 F7, then F8 alone, then the unfinished F0 02. An empty stream
// gives an empty list.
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
    : config_(config), dir_(dir), gone_(config.nodes.size(), false) {
    // The first burst is available at once, without a pause before it.
    if (config_.write_bursts) burst_left_ = config_.write_bursts->bytes;
    write_cards();
    for (auto& [card, id] : config_.ids)
        write_file(dir.root() + "/proc/asound/card" + std::to_string(card) + "/id", id + "\n");
    for (auto& n : config_.nodes) {
        std::string path = midi_path(n);
        dir.add_device(midi_record(n));
        // The three handlers take ioctls, writes and reads in that order. The write handler
        // captures the path by value because it outlives this loop pass; the read handler captures
        // masters_.size(), which is this node's index as its master is appended only at the end of
        // the pass.
        dir.attach(
            path, [this](detail::ioctl_call& call) { return answer(call); },
            [this, path](const std::uint8_t* data, std::size_t size) {
                return accept(path, data, size);
            },
            [this, index = masters_.size()](std::size_t) {
                std::lock_guard lock(mutex_);
                reads_++;
                // While the node is plugged in, the read is just counted and left to the pty,
                // which holds the bytes from send().
                return gone_[index] ? detail::fail(ENODEV) : detail::not_handled();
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

// The pty may take fewer bytes than offered, so the loop goes on from where the last write stopped
// and repeats one interrupted by a signal.
void fake_surface::send(const bytes& b, std::size_t index) {
    std::size_t done = 0;
    while (done < b.size()) {
        ssize_t n = ::write(masters_.at(index), b.data() + done, b.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("surface send failed");
        done += std::size_t(n);
    }
}

// Starts from the configured text each time, so a card that is plugged in again reappears in its
// old place. Without a configured text no file is written.
void fake_surface::write_cards() const {
    if (!config_.cards) return;
    std::string cards = *config_.cards;
    for (std::size_t i = 0; i < gone_.size(); i++)
        if (gone_[i]) cards = cards_without(cards, config_.nodes[i].card);
    write_file(dir_.root() + "/proc/asound/cards", cards);
}

void fake_surface::unplug(std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        // Set before the files change, so that reads and writes already fail with ENODEV when the
        // program sees the card or node disappear.
        gone_.at(index) = true;
    }
    write_cards();
    std::filesystem::remove(dir_.root() + node_path(index));
    // Hangs up the program's side. umockdev closes the master when the bed
    // goes: keep the number taken.
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup3(null, masters_.at(index), O_CLOEXEC) < 0)
        throw std::runtime_error("surface unplug failed");
    ::close(null);
}

void fake_surface::plug_in(std::size_t index) {
    std::string slave;
    // The new master is duplicated onto the old descriptor number, so masters_ stays valid and
    // send() works on without a change.
    int master = raw_pty(&slave);
    ::dup3(master, masters_.at(index), O_CLOEXEC);
    ::close(master);
    // create_symlink throws if the path still exists, so unplug() must have removed the node. The
    // card list is rewritten last: a program that finds the card there also finds its node.
    std::filesystem::create_symlink(slave, dir_.root() + node_path(index));
    {
        std::lock_guard lock(mutex_);
        gone_.at(index) = false;
    }
    write_cards();
}

void fake_surface::limit_writes(std::size_t more) {
    std::lock_guard lock(mutex_);
    // The limit is a total over all nodes: with 10 bytes written and 5 more allowed it becomes 15.
    config_.write_limit = written_.size() + more;
}

// Decides one write of the program. A missing node comes before a configured error, and both come
// before the burst is charged, so a refused write uses up none of it. A write that gets no room
// fails with EAGAIN, but an empty write succeeds with 0.
detail::reply fake_surface::accept(const std::string& node, const std::uint8_t* data,
                                   std::size_t size) {
    std::lock_guard lock(mutex_);
    write_record r{node, bytes(data, data + size), 0, 0};
    std::size_t room = size;
    // With limit 10 and 8 bytes written, a write of 5 gets 2. The inner min keeps the unsigned
    // subtraction from wrapping when more than the limit was already written.
    if (config_.write_limit)
        room = std::min(size, *config_.write_limit - std::min(*config_.write_limit, written_.size()));
    bool gone = false;
    for (std::size_t i = 0; i < gone_.size(); i++) gone |= gone_[i] && node_path(i) == node;
    if (gone || config_.write_error) {
        r.result = -1;
        r.error = gone ? ENODEV : config_.write_error;
    } else if (config_.write_bursts && (room = burst_room(room)) == 0 && size > 0) {
        r.result = -1;
        r.error = EAGAIN;
    } else if (room == 0 && size > 0) {
        r.result = -1;
        r.error = EAGAIN;
    } else {
        r.result = long(room);
        written_.insert(written_.end(), data, data + room);
    }
    // Refused writes are recorded as well, with their errno, while written_ grows only by accepted
    // bytes.
    writes_.push_back(r);
    changed_.notify_all();
    return r.error ? detail::fail(r.error) : detail::reply{r.result, 0, true};
}

// The part of room that the present burst takes; a burst used up starts
// the pause after which the next one begins.
std::size_t fake_surface::burst_room(std::size_t room) {
    // Runs under the lock that accept() holds. With bursts of 3 bytes, a write of 8 gets 3 and
    // starts the pause; writes during the pause get 0.
    auto now = std::chrono::steady_clock::now();
    if (burst_left_ == 0 && now >= burst_again_) burst_left_ = config_.write_bursts->bytes;
    room = std::min(room, burst_left_);
    burst_left_ -= room;
    // The check on room keeps a retry during the pause from pushing its end further away.
    if (burst_left_ == 0 && room > 0)
        burst_again_ = now + std::chrono::milliseconds(config_.write_bursts->pause_ms);
    return room;
}

namespace {
// Where the kit keeps the protocol version that a file declared.
constexpr const char* DECLARED_VERSION = "rawmidi-user-pversion";
// The macro packs the parts into 0x20002, so versions compare as plain integers.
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
    // One nonzero reserved byte is enough to clear the flag for good.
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
        // Kept even when params_error makes the request fail, so a test can still see what was
        // asked.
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

std::size_t fake_surface::cards_opened_within(int ms) const {
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The directory is watched, so events for files in it carry a name, while an open of the
    // directory itself has len 0 and is not counted.
    if (fd < 0 || inotify_add_watch(fd, (dir_.root() + "/proc/asound").c_str(), IN_OPEN) < 0)
        throw std::runtime_error("inotify on the cards file failed");
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::size_t opens = 0;
    for (;;) {
        // Recomputed on each pass, because every event wakes poll and would otherwise restart the
        // full wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
        alignas(inotify_event) char buf[4096];
        ssize_t got = ::read(fd, buf, sizeof buf);
        for (ssize_t at = 0; at < got;) {
            auto* event = reinterpret_cast<const inotify_event*>(buf + at);
            opens += event->len > 0 && std::string(event->name) == "cards";
            // Events vary in size: a fixed header is followed by len bytes of padded name, and one
            // read can return several.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    return opens;
}

std::vector<rawmidi_params> fake_surface::params() const {
    std::lock_guard lock(mutex_);
    return params_;
}

// The condition runs with mutex_ held, so it must read members directly; calling written() or
// sysex() there would lock the same mutex twice. Only accept() wakes it early, so it should depend
// on what accept() changes.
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
