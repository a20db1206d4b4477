#pragma once
// The control surface: the card list and id files under /proc/asound, and
// pty-backed raw MIDI nodes. Bytes the test sends arrive at the program's
// reads through the pty; the program's writes reach a write handler instead,
// which records them and can stop accepting them (umockdev's handle-write:
// deterministic, unlike a pty buffer that fills at some kernel-chosen size).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "log.hpp"
#include "umock.hpp"

namespace kit {

struct midi_node {
    int card = 1;
    int device = 0; // the node is /dev/snd/midiC<card>D<device>
};

// A /proc/asound/cards with the surface as card 1 (two lines per card).
extern const char* const default_cards;

struct surface_config {
    std::optional<std::string> cards = default_cards; // nullopt: no cards file
    std::map<int, std::string> ids = {{1, "Surface"}}; // /proc/asound/card<N>/id
    std::vector<midi_node> nodes = {{1, 0}};
    int params_error = 0;                   // errno for SNDRV_RAWMIDI_IOCTL_PARAMS
    std::optional<std::size_t> write_limit; // bytes accepted in all; later writes fail with EAGAIN
    int write_error = 0;                    // errno for every write, before any byte
    // A surface that takes bytes in small bursts: `bytes` at a time, then
    // EAGAIN for `pause_ms` after each burst is used up.
    struct bursts {
        std::size_t bytes;
        int pause_ms;
    };
    std::optional<bursts> write_bursts;
};

// The SNDRV_RAWMIDI_IOCTL_PARAMS argument as the program passed it, and the
// mode the kernel applied: as Linux does, the mode (framing) is cleared
// unless the file declared protocol 2.0.2 or later beforehand with
// SNDRV_RAWMIDI_IOCTL_USER_PVERSION, and the request still succeeds.
struct rawmidi_params {
    int stream = 0;
    std::size_t buffer_size = 0, avail_min = 0;
    unsigned no_active_sensing = 0, mode = 0;
    bool reserved_zero = true;
    unsigned applied_mode = 0;
};

// One write call of the program: what it offered and what it was told.
struct write_record {
    std::string node; // "/dev/snd/midiC1D0"
    bytes offered;
    long result = 0; // bytes accepted, or -1
    int error = 0;
};

class fake_surface {
public:
    fake_surface(detail::mock_dir& dir, const surface_config& config);

    // Sends bytes as the surface would, to node `index` of the config.
    void send(const bytes& b, std::size_t index = 0);
    // From now on accept only `more` further bytes (EAGAIN after them).
    void limit_writes(std::size_t more);
    // Unplugs node `index` as a real unbind does: its card leaves the cards
    // file, the node goes from /dev, and the open descriptor reports an
    // error (POLLERR; the pty behind it adds POLLHUP and POLLIN) while its
    // reads and writes fail with ENODEV.
    void unplug(std::size_t index = 0);
    // Plugs it in again, as the same card and node, behind a fresh pty.
    void plug_in(std::size_t index = 0);

    // The bytes accepted so far, in order, over all nodes.
    bytes written() const;
    // Those bytes split into messages: a message runs from F0 to the next F7
    // (or up to the next F0, or the end, when cut short); any other byte
    // outside a message stands alone.
    std::vector<bytes> sysex() const;
    // Waits until at least `count` bytes, or `count` messages, were
    // accepted, or timeout_ms passed; true when they were.
    bool wait_written(std::size_t count, int timeout_ms = 5000) const;
    bool wait_sysex(std::size_t count, int timeout_ms = 5000) const;

    std::vector<write_record> writes() const;
    // The read calls the program made on the nodes so far.
    std::size_t reads() const;
    // How often a program opened the cards file in the next `ms` milliseconds
    // (each look for the surface opens it once).
    std::size_t cards_opened_within(int ms) const;
    std::vector<rawmidi_params> params() const;
    const ioctl_log& log() const { return log_; }
    // "/dev/snd/midiC1D0" for node `index`.
    std::string node_path(std::size_t index = 0) const;

private:
    detail::reply answer(detail::ioctl_call& call);
    detail::reply declare_version(detail::ioctl_call& call);
    detail::reply set_params(detail::ioctl_call& call);
    detail::reply accept(const std::string& node, const std::uint8_t* data, std::size_t size);
    std::size_t burst_room(std::size_t size);
    void write_cards() const;
    template <class Ready> bool wait_until(int timeout_ms, Ready ready) const;

    surface_config config_;
    detail::mock_dir& dir_;
    std::vector<int> masters_;
    std::vector<bool> gone_;
    std::size_t burst_left_ = 0;
    std::chrono::steady_clock::time_point burst_again_;
    ioctl_log log_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bytes written_;
    std::vector<write_record> writes_;
    std::vector<rawmidi_params> params_;
    std::size_t reads_ = 0;
};

// Splits a byte stream into system exclusive messages as sysex() does.
std::vector<bytes> split_sysex(const bytes& stream);

} // namespace kit
