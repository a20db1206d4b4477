// How the port is recognised: after each successful open that is not
// write-only, the path is compared with VXMK_DEV when that is set, or else
// must be "/dev/snd/midiC<card>D0" of a card whose /proc/asound id file
// says "Surface". The id file is read through the next definitions of open,
// read and close, so that whatever the host itself preloads (a device test
// bed, for instance) sees it too. Reads on the port are handed to the gesture
// detector as plain bytes, or, in the kernel's framing mode, as the MIDI
// bytes of each complete 32-byte record; the host's own raw MIDI parameter
// request on the input stream switches between the two, as the kernel does:
// it honours the framing bits only for a file that declared protocol 2.0.2
// or later beforehand, and otherwise clears them and still succeeds. The
// port's device and inode, taken at the open, let the gesture confirm that
// the descriptor was not closed and its number reused behind the wrappers.
#include "port.hpp"

#include "gesture.hpp"
#include "next.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic<int> panel_fd{-1};

namespace {

// The process that opened the port: a child sharing the host's memory
// (vfork) runs the wrappers on the same state, and a fork child on a copy;
// neither's descriptors are the host's.
std::atomic<pid_t> port_owner{0};

// The system call itself: glibc before 2.25 caches the process id, and a
// child that the host starts with a clone system call of its own sees its
// parent's there.
pid_t current_pid() {
    return static_cast<pid_t>(syscall(SYS_getpid));
}

} // namespace

namespace {

// 1 while reads on panel_fd deliver framed records; set by the open and by
// the host's parameter requests.
std::atomic<int> framed{0};
// The file behind panel_fd at its open, for port_unchanged.
std::atomic<dev_t> port_device{0};
std::atomic<ino_t> port_inode{0};

// The raw MIDI protocol version the host declared on panel_fd; a new open
// starts without one.
std::atomic<std::uint32_t> declared{0};

constexpr std::size_t RECORD_SIZE = 32;
constexpr std::size_t RECORD_DATA = 16;
constexpr std::size_t RECORD_MAX_BYTES = 16;

constexpr unsigned long RAWMIDI_TYPE = 'W';
constexpr unsigned long USER_PVERSION_NUMBER = 0x02;
constexpr unsigned long PARAMS_NUMBER = 0x10;
constexpr std::uint32_t FRAMING_PROTOCOL = 2 << 16 | 0 << 8 | 2; // 2.0.2
constexpr std::size_t PARAMS_STREAM_OFFSET = 0;
constexpr std::size_t PARAMS_MODE_OFFSET = 28;
constexpr int STREAM_INPUT = 1;

bool write_only(int flags) {
    return (flags & O_ACCMODE) == O_WRONLY;
}

// The card number of a raw MIDI port path, read as scanf reads "%d".
bool port_card(const char* path, int* card) {
    int end = -1;
    return std::sscanf(path, "/dev/snd/midiC%dD0%n", card, &end) == 1 && end > 0 &&
           path[end] == '\0';
}

bool card_is_surface(int card) {
    char id_path[48];
    std::snprintf(id_path, sizeof id_path, "/proc/asound/card%d/id", card);
    open_fn open_id = real_open.get();
    read_fn read_id = real_read.get();
    close_fn close_id = real_close.get();
    if (!open_id || !read_id || !close_id) return false;
    int fd = open_id(id_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char line[32];
    ssize_t got = read_id(fd, line, sizeof line - 1);
    close_id(fd);
    if (got < 0) return false;
    line[got] = '\0';
    line[std::strcspn(line, "\n")] = '\0';
    return std::strcmp(line, "Surface") == 0;
}

// The system call itself: on aarch64 the C library's fstat has a symbol
// version newer than the firmware's C library offers.
bool file_identity(int fd, dev_t* device, ino_t* inode) {
    struct stat st;
    if (syscall(SYS_fstat, fd, &st) != 0) return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

bool is_surface_port(const char* path) {
    if (const char* dev = std::getenv("VXMK_DEV")) return std::strcmp(path, dev) == 0;
    int card = 0;
    return port_card(path, &card) && card_is_surface(card);
}

} // namespace

void opened(int fd, const char* path, int flags) {
    if (fd < 0 || path == nullptr || write_only(flags) || !is_surface_port(path)) return;
    dev_t device;
    ino_t inode;
    if (!file_identity(fd, &device, &inode)) return;
    port_device.store(device, std::memory_order_relaxed);
    port_inode.store(inode, std::memory_order_relaxed);
    port_owner.store(current_pid(), std::memory_order_relaxed);
    framed.store(std::getenv("VXMK_FRAMED") != nullptr, std::memory_order_relaxed);
    declared.store(0, std::memory_order_relaxed);
    gesture_reset();
    // Release: whoever sees the new descriptor sees its identity too.
    panel_fd.store(fd, std::memory_order_release);
}

bool in_port_owner() {
    return current_pid() == port_owner.load(std::memory_order_relaxed);
}

void closing_range(unsigned first, unsigned last) {
    int fd = panel_fd.load(std::memory_order_relaxed);
    if (fd >= 0 && first <= unsigned(fd) && unsigned(fd) <= last) closing(fd);
}

bool port_unchanged() {
    int fd = panel_fd.load(std::memory_order_acquire);
    if (fd < 0) return false;
    dev_t device;
    ino_t inode;
    if (file_identity(fd, &device, &inode) &&
        device == port_device.load(std::memory_order_relaxed) &&
        inode == port_inode.load(std::memory_order_relaxed))
        return true;
    closing(fd);
    return false;
}

void scan(const void* buffer, ssize_t n) {
    if (n <= 0) return;
    auto bytes = static_cast<const std::uint8_t*>(buffer);
    auto count = static_cast<std::size_t>(n);
    midi_read midi;
    if (!framed.load(std::memory_order_relaxed)) {
        midi.feed(bytes, count);
    } else {
        for (std::size_t at = 0; at + RECORD_SIZE <= count; at += RECORD_SIZE) {
            const std::uint8_t* record = bytes + at;
            if (record[0] == 0 && record[1] <= RECORD_MAX_BYTES)
                midi.feed(record + RECORD_DATA, record[1]);
        }
    }
    midi.done();
}

namespace {

template <typename T> T field(const void* argument, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(argument) + offset, sizeof value);
    return value;
}

void parameters_set(const void* argument) {
    if (field<std::int32_t>(argument, PARAMS_STREAM_OFFSET) != STREAM_INPUT) return;
    // The mode the kernel applied: none at all for an undeclared file.
    std::uint32_t mode = field<std::uint32_t>(argument, PARAMS_MODE_OFFSET);
    if (declared.load(std::memory_order_relaxed) < FRAMING_PROTOCOL) mode = 0;
    framed.store(mode & 1, std::memory_order_relaxed);
}

} // namespace

void ioctl_done(int fd, unsigned long request, const void* argument, int result) {
    if (result != 0 || !watched(fd) || argument == nullptr) return;
    if (((request >> 8) & 0xff) != RAWMIDI_TYPE) return;
    switch (request & 0xff) {
    case USER_PVERSION_NUMBER:
        declared.store(field<std::uint32_t>(argument, 0), std::memory_order_relaxed);
        break;
    case PARAMS_NUMBER: parameters_set(argument); break;
    }
}
