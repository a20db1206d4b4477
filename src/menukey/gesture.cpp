// How the hold works: each read follows the MIDI stream (running status,
// real-time bytes inside messages) and tracks the Shift and Stop buttons'
// note messages; the changes a read brings raise the generation counter by
// their number, and a read after which both buttons are down arms the hold
// at its time. One hold thread, started by the first arming, waits out the
// hold time of the latest arming and starts the return script only if no
// change happened meanwhile and the port's descriptor is still the file
// that was opened; between holds it sleeps on the counter until a change,
// and once the script has started it ends. So a storm of taps costs one
// thread, not one per tap, and no thread ever ends while another starts.
// The thread runs with every signal blocked, so that the host's signals go
// to the host's own threads and never cut the wait short.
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
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t SHIFT_NOTE = 49;
constexpr std::uint8_t STOP_NOTE = 81;
constexpr const char* DEFAULT_BACK = "/tmp/vx-boot/back.sh";
constexpr timespec DEFAULT_HOLD = {2, 0};
constexpr long NS_PER_S = 1000000000;
// Longer holds wait this long: a century, where the deadline cannot overflow.
constexpr time_t LONGEST_HOLD_S = 100L * 365 * 24 * 3600;

// Parser state between reads; relaxed atomics only so that several reading
// threads stay defined.
std::atomic<std::uint8_t> status{0};
std::atomic<std::uint8_t> nd{0};
std::atomic<std::uint8_t> d1{0};

// Shared with the hold thread.
std::atomic<int> shift_down{0};
std::atomic<int> stop_down{0};
std::atomic<int> gen{0};
std::atomic<int> fired{0};
// Monotonic time of the latest arming, in nanoseconds.
std::atomic<std::int64_t> armed_at{0};
// 1 once the hold thread has been started (and until it ends); 1 in idle
// while it sleeps until gen changes, and the next arming wakes it.
std::atomic<int> started{0};
std::atomic<int> idle{0};

bool both_down() {
    return shift_down.load(std::memory_order_acquire) && stop_down.load(std::memory_order_acquire);
}

std::int64_t now_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

timespec hold_time() {
    const char* text = std::getenv("VXMK_HOLD_MS");
    if (text == nullptr) return DEFAULT_HOLD;
    long ms = std::strtol(text, nullptr, 10);
    return {static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000};
}

// Once, up to the hold time after since; a negative hold (a sleep the
// kernel would refuse) means no wait at all.
void wait_hold(std::int64_t since, timespec hold) {
    if (hold.tv_sec < 0 || hold.tv_nsec < 0) return;
    if (hold.tv_sec > LONGEST_HOLD_S) hold.tv_sec = LONGEST_HOLD_S;
    timespec until{static_cast<time_t>(since / NS_PER_S + hold.tv_sec),
                   since % NS_PER_S + hold.tv_nsec};
    if (until.tv_nsec >= NS_PER_S) until.tv_sec++, until.tv_nsec -= NS_PER_S;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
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

int* futex_word(std::atomic<int>& word) {
    static_assert(sizeof word == sizeof(int));
    return reinterpret_cast<int*>(&word);
}

// Sleeps while gen is still g. Together with wake_hold: either the arming
// sees idle set, or this sees its change of gen.
void sleep_while_unchanged(int g) {
    idle.store(1, std::memory_order_seq_cst);
    if (gen.load(std::memory_order_seq_cst) == g)
        syscall(SYS_futex, futex_word(gen), FUTEX_WAIT_PRIVATE, g, nullptr, nullptr, 0);
    idle.store(0, std::memory_order_relaxed);
}

void* hold(void*) {
    for (;;) {
        int g = gen.load(std::memory_order_acquire);
        if (both_down()) {
            wait_hold(armed_at.load(std::memory_order_relaxed), hold_time());
            // A change meanwhile: the latest arming, if any, has its own time.
            if (gen.load(std::memory_order_acquire) != g) continue;
            if (port_unchanged()) go_back();
            if (fired.load(std::memory_order_acquire)) break;
        }
        sleep_while_unchanged(g);
    }
    // Detached: nothing waits for its end, and nothing starts another.
    return nullptr;
}

// A fork child has none of its parent's threads.
void forget_hold_thread() {
    started.store(0, std::memory_order_relaxed);
    idle.store(0, std::memory_order_relaxed);
}

// The hold thread starts with every signal blocked: the mask is inherited
// from the creating thread, whose own mask is restored right after.
void start_hold_thread() {
    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        pthread_t thread;
        error = pthread_create(&thread, &attr, hold, nullptr);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        pthread_attr_destroy(&attr);
    }
    // Failed: the next arming tries again.
    if (error != 0) started.store(0, std::memory_order_release);
}

// After gen has been raised with both buttons down.
void arm() {
    if (fired.load(std::memory_order_acquire)) return;
    if (!started.exchange(1, std::memory_order_acq_rel)) {
        static bool fork_handled = false; // only the starting arming gets here
        if (!fork_handled) fork_handled = pthread_atfork(nullptr, nullptr, forget_hold_thread) == 0;
        start_hold_thread();
    } else if (idle.load(std::memory_order_seq_cst)) {
        syscall(SYS_futex, futex_word(gen), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

} // namespace

midi_read::midi_read()
    : status_(status.load(std::memory_order_relaxed)), waiting_(nd.load(std::memory_order_relaxed)),
      note_(d1.load(std::memory_order_relaxed)), shift_(shift_down.load(std::memory_order_acquire)),
      stop_(stop_down.load(std::memory_order_acquire)) {}

void midi_read::feed(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t s = status_, waiting = waiting_, note = note_;
    bool shift = shift_, stop = stop_;
    unsigned changes = changes_;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = bytes[i];
        if (b >= 0xF8) continue; // real-time bytes may sit inside a message
        if (b >= 0x80) {
            s = b < 0xF0 ? b : 0;
            waiting = 0;
        } else if (s < 0x80 || s > 0x9F) {
            continue; // only note messages matter
        } else if (!waiting) {
            note = b;
            waiting = 1;
        } else {
            waiting = 0;
            bool pressed = s >= 0x90 && b != 0;
            if (note == SHIFT_NOTE) {
                changes += shift != pressed;
                shift = pressed;
            } else if (note == STOP_NOTE) {
                changes += stop != pressed;
                stop = pressed;
            }
        }
    }
    status_ = s, waiting_ = waiting, note_ = note;
    shift_ = shift, stop_ = stop;
    changes_ = changes;
}

void midi_read::done() {
    status.store(status_, std::memory_order_relaxed);
    nd.store(waiting_, std::memory_order_relaxed);
    d1.store(note_, std::memory_order_relaxed);
    if (changes_ == 0) return;
    bool armed = shift_ && stop_;
    // The arming's time first: whoever sees the buttons or the counter sees it.
    if (armed) armed_at.store(now_ns(), std::memory_order_relaxed);
    shift_down.store(shift_, std::memory_order_release);
    stop_down.store(stop_, std::memory_order_release);
    gen.fetch_add(static_cast<int>(changes_), std::memory_order_seq_cst);
    if (armed) arm();
}

void gesture_reset() {
    status.store(0, std::memory_order_relaxed);
    nd.store(0, std::memory_order_relaxed);
    shift_down.store(0, std::memory_order_release);
    stop_down.store(0, std::memory_order_release);
}
