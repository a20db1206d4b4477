// How the hold works: feed follows the MIDI stream (running status, real-time
// bytes inside messages) and tracks the Shift and Stop buttons' note
// messages. Every change of either button raises the generation counter;
// when both are down, a detached thread sleeps for the hold time and starts
// the return script only if no change happened meanwhile and the port's
// descriptor is still the file that was opened. The thread runs
// with every signal blocked, so that the host's signals go to the host's own
// threads and never cut the wait short.
#include "gesture.hpp"

#include "glibc_versions.hpp"
#include "launch.hpp"
#include "port.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t SHIFT_NOTE = 49;
constexpr std::uint8_t STOP_NOTE = 81;
constexpr const char* DEFAULT_BACK = "/tmp/vx-boot/back.sh";
constexpr timespec DEFAULT_HOLD = {2, 0};

// Parser state, used by the thread reading the port (and reset by a new
// open); relaxed atomics only so that several reading threads stay defined.
std::atomic<std::uint8_t> status{0};
std::atomic<std::uint8_t> nd{0};
std::atomic<std::uint8_t> d1{0};

// Shared with the hold threads.
std::atomic<int> shift_down{0};
std::atomic<int> stop_down{0};
std::atomic<int> gen{0};
std::atomic<int> fired{0};

bool both_down() {
    return shift_down.load(std::memory_order_acquire) && stop_down.load(std::memory_order_acquire);
}

timespec hold_time() {
    const char* text = std::getenv("VXMK_HOLD_MS");
    if (text == nullptr) return DEFAULT_HOLD;
    long ms = std::strtol(text, nullptr, 10);
    return {static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000};
}

// Starts "/bin/sh script pid" with only PATH in its environment and every
// descriptor of the host that is not close-on-exec.
int spawn_script(const char* script) {
    char pid[16];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    char sh[] = "sh";
    char path_var[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* argv[] = {sh, const_cast<char*>(script), pid, nullptr};
    char* envp[] = {path_var, nullptr};
    return launch_detached("/bin/sh", argv, envp);
}

// Once per process; a missing script or a failed start leaves the gesture
// free to try again.
void go_back() {
    if (fired.exchange(1, std::memory_order_acq_rel)) return;
    const char* script = std::getenv("VXMK_BACK");
    if (script == nullptr) script = DEFAULT_BACK;
    if (access(script, R_OK) != 0 || spawn_script(script) != 0)
        fired.store(0, std::memory_order_release);
}

void* hold(void* generation) {
    int g = static_cast<int>(reinterpret_cast<std::intptr_t>(generation));
    timespec wait = hold_time();
    // Once: a refused sleep (zero, negative) means no wait at all.
    nanosleep(&wait, nullptr);
    if (gen.load(std::memory_order_acquire) == g && both_down() && port_unchanged()) go_back();
    return nullptr;
}

// The hold thread starts with every signal blocked: the mask is inherited
// from the creating thread, whose own mask is restored right after.
void arm(int g) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    pthread_create(&thread, &attr, hold, reinterpret_cast<void*>(static_cast<std::intptr_t>(g)));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attr);
}

std::atomic<int>* button_of(std::uint8_t note) {
    switch (note) {
    case SHIFT_NOTE: return &shift_down;
    case STOP_NOTE: return &stop_down;
    default: return nullptr;
    }
}

void note_message(std::uint8_t message_status, std::uint8_t note, std::uint8_t velocity) {
    std::atomic<int>* button = button_of(note);
    if (button == nullptr) return;
    int pressed = (message_status & 0xF0) == 0x90 && velocity != 0;
    if (button->load(std::memory_order_acquire) == pressed) return;
    button->store(pressed, std::memory_order_release);
    // The counter wraps in a long session; the value after the increment is
    // taken the same way, without a signed overflow.
    unsigned before = static_cast<unsigned>(gen.fetch_add(1, std::memory_order_acq_rel));
    int g = static_cast<int>(before + 1u);
    if (both_down()) arm(g);
}

bool is_note_status(std::uint8_t s) {
    return s >= 0x80 && s <= 0x9F;
}

} // namespace

void feed(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t s = status.load(std::memory_order_relaxed);
    std::uint8_t waiting = nd.load(std::memory_order_relaxed);
    std::uint8_t note = d1.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = bytes[i];
        if (b >= 0xF8) continue; // real-time bytes may sit inside a message
        if (b >= 0x80) {
            s = b < 0xF0 ? b : 0;
            waiting = 0;
        } else if (!is_note_status(s)) {
            continue;
        } else if (!waiting) {
            note = b;
            waiting = 1;
        } else {
            waiting = 0;
            note_message(s, note, b);
        }
    }
    status.store(s, std::memory_order_relaxed);
    nd.store(waiting, std::memory_order_relaxed);
    d1.store(note, std::memory_order_relaxed);
}

void gesture_reset() {
    status.store(0, std::memory_order_relaxed);
    nd.store(0, std::memory_order_relaxed);
    shift_down.store(0, std::memory_order_release);
    stop_down.store(0, std::memory_order_release);
}
