// The pick loop: the surface and the power key are polled together; bytes
// from the surface go through the shared message assembler into handle, and
// every change of the menu restarts the countdown and slides the shelf to
// the new selection. Frames are drawn only when something visible changed;
// the time the loop would spend waiting goes to decoding artwork ahead and
// to keeping the artwork cache file.
#include "pick.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "art_cache.hpp"
#include "art_memory.hpp"
#include "clock.hpp"
#include "console.hpp"
#include "display.hpp"
#include "input.hpp"
#include "lights.hpp"
#include "power_key.hpp"
#include "quit_signals.hpp"
#include "records.hpp"
#include "render.hpp"
#include "screen.hpp"
#include "surface.hpp"

namespace {

constexpr int OPEN_ATTEMPTS = 20, OPEN_RETRY_MS = 100;
constexpr long DEFAULT_TIMEOUT_S = 5, MAX_TIMEOUT_S = 60, DEFAULT_BROWSE_S = 20;
constexpr double SLIDE_MS = 180;
constexpr int SLIDE_WAIT_MS = 16, IDLE_WAIT_MS = 100;
constexpr double REDRAW_STEP = 0.005;
constexpr size_t READ_SIZE = 256;

struct settings {
    int64_t countdown_ms;
    int64_t browse_ms;
    bool no_auto;
};

// The shelf easing from one position to an entry.
struct slide {
    int64_t start;
    double from;
    int target;
};

// What the frame on screen shows.
struct shown {
    double position = -1000;
    int seconds = -1, sel = -1, theme = -1, note = 0, asking = 0;
};

struct loop_state {
    settings config;
    bool counting;
    int64_t deadline;
    slide anim;
    double position; // of the latest turn
    int key;         // power key descriptor or -1
    int opening;     // the entry selected when the menu opened
    shown last;
    midi_assembler assembler;
    bool chosen, power_off, timed_out;
};

long env_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : fallback;
}

settings read_settings() {
    long timeout = std::clamp(env_number("VXBOOT_TIMEOUT", DEFAULT_TIMEOUT_S), 0L, MAX_TIMEOUT_S);
    // The browse period is not clamped; it is only held where its
    // milliseconds and the seconds shown stay representable.
    long browse = std::clamp(env_number("VXBOOT_TIMEOUT_BROWSE", DEFAULT_BROWSE_S),
                             -long{INT_MAX}, long{INT_MAX});
    const char* no_auto = std::getenv("VXBOOT_NOAUTO");
    return {timeout * 1000, int64_t{browse} * 1000, no_auto && no_auto[0]};
}

void sleep_ms(int ms) { poll(nullptr, 0, ms); }

void install_signals() {
    catch_quit_signals(on_sig);
    std::signal(SIGPIPE, SIG_IGN);
}

int open_surface() {
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; attempt++) {
        panel = open_card();
        if (panel >= 0)
            return 0;
        panel = -1;
        sleep_ms(OPEN_RETRY_MS);
    }
    return -1;
}

// Ease-out from anim.from to anim.target the shorter way round the shelf;
// *progress runs from 0 to 1 over SLIDE_MS.
double slide_position(const slide& anim, int64_t now, double* progress) {
    double t = std::min(1.0, static_cast<double>(now - anim.start) / SLIDE_MS);
    double delta = anim.target - anim.from, half = n / 2.0;
    while (delta > half)
        delta -= n;
    while (delta < -half)
        delta += n;
    double rest = 1 - t;
    *progress = t;
    return anim.from + (1 - rest * rest * rest) * delta;
}

int note_shown(int64_t now) { return note_[0] && now < note_until; }

void redraw_if_changed(shown& last, double position, int seconds, int note) {
    if (std::fabs(position - last.position) <= REDRAW_STEP && seconds == last.seconds &&
        sel == last.sel && theme == last.theme && note == last.note && asking == last.asking)
        return;
    render(seconds, 0, position);
    fb_flush();
    last = {position, seconds, sel, theme, note, asking};
}

loop_state start_state() {
    loop_state s{};
    s.config = read_settings();
    s.counting = !s.config.no_auto && s.config.countdown_ms > 0;
    int64_t now = now_ms();
    s.deadline = now + s.config.countdown_ms;
    s.anim = {now, static_cast<double>(sel), sel};
    s.position = sel;
    s.opening = sel;
    return s;
}

// One read from the surface, every message of it handled; a change restarts
// the countdown and the slide from where the shelf is now. False when the
// read brought nothing.
bool read_surface(loop_state& s, int64_t now) {
    uint8_t bytes[READ_SIZE];
    ssize_t got = read(panel, bytes, sizeof bytes);
    int changed = 0;
    for (ssize_t i = 0; i < got; i++) {
        if (!midi_feed(s.assembler, bytes[i]))
            continue;
        int result = handle(s.assembler.msg, &changed);
        if (result == HANDLE_POWER_OFF)
            s.power_off = true;
        else if (result != HANDLE_NOTHING)
            s.chosen = true;
    }
    if (!changed)
        return got > 0;
    s.counting = s.config.browse_ms > 0 && !s.config.no_auto && !asking;
    s.deadline = now + std::max<int64_t>(s.config.browse_ms, 0);
    s.anim = {now, s.position, sel};
    lights(0);
    return true;
}

// One piece of the work kept for time without input, each short beside a
// frame once the pictures come from the cache file: artwork not looked up
// yet, nearest the selection first (while the shelf stands still any
// entry's, during a slide only those that its frames reach, which a frame
// would otherwise decode itself, so that no slide waits for a picture it
// does not show), then, once every entry's is known and the shelf stands
// still, a slice of the cache file's rewrite. False when nothing is left.
bool idle_work(bool sliding) {
    int ahead = art_next_ahead(sel, sliding);
    if (ahead >= 0) {
        art_of(ahead);
        return true;
    }
    return !sliding && art_memory_write_step();
}

// poll for up to wait_ms, giving the time without input to idle_work, with
// a look at the input after each piece.
int wait_working(pollfd* fds, int count, int wait_ms, bool sliding) {
    int64_t until = now_ms() + wait_ms;
    for (;;) {
        int64_t left = std::max<int64_t>(until - now_ms(), 0);
        int ready = poll(fds, count, 0);
        if (ready != 0 || quit || left == 0 || !idle_work(sliding))
            return ready != 0 ? ready : poll(fds, count, static_cast<int>(left));
    }
}

// Waits for input and acts on it; false once the menu has ended.
bool wait_and_read(loop_state& s, double progress) {
    pollfd fds[2] = {{panel, POLLIN, 0}, {s.key, POLLIN, 0}};
    int count = s.key >= 0 ? 2 : 1;
    int wait_ms = progress < 1 ? SLIDE_WAIT_MS : IDLE_WAIT_MS;
    if (wait_working(fds, count, wait_ms, progress < 1) <= 0)
        return true;
    // Deadlines and slides start when the input arrived, not before the wait.
    int64_t now = now_ms();
    bool took_input = false;
    if (count == 2 && (fds[1].revents & POLLIN)) {
        took_input = true;
        if (power_key_pressed(s.key) && !asking) {
            asking = 1;
            s.counting = false;
        }
    }
    if (fds[0].revents & POLLIN)
        took_input |= read_surface(s, now);
    // A device that went away stays ready (hang-up, error) without data:
    // take the wait as one that brought nothing, or the loop would spin.
    if (!took_input)
        poll(nullptr, 0, wait_ms);
    return !s.chosen && !s.power_off;
}

// One turn of the loop: draw what changed, then wait; false once it ended.
bool turn(loop_state& s) {
    int64_t now = now_ms();
    double progress;
    s.position = slide_position(s.anim, now, &progress);
    int seconds = 0;
    if (s.counting) {
        int64_t left = (s.deadline - now + 999) / 1000;
        if (left < 1) {
            s.timed_out = true;
            return false;
        }
        seconds = static_cast<int>(left);
    }
    redraw_if_changed(s.last, s.position, seconds, note_shown(now));
    return wait_and_read(s, progress);
}

// The shelf eases over to the entry that starts.
void slide_to_choice(loop_state& s) {
    s.anim = {now_ms(), s.position, sel};
    for (double progress = 0; progress < 1; sleep_ms(SLIDE_WAIT_MS)) {
        int64_t now = now_ms();
        s.position = slide_position(s.anim, now, &progress);
        redraw_if_changed(s.last, s.position, 0, note_shown(now));
    }
}

// The R.V.N Pro loading frame stays on the panel while that system starts:
// handed over to the kernel under DRM, left in the framebuffer under fbdev.
// Either way the console must not draw over it after the exit.
void keep_startup_frame() {
    int kept = screen_keep_frame(&drm_panel);
    if (kept == 0)
        std::fputs("vxrecords: retained the R.V.N Pro startup frame\n", stderr);
    if (kept >= 0)
        console_keep_graphics();
}

bool is_info(int i) { return std::strcmp(ent[i].id, INFO_ID) == 0; }

int finish(loop_state& s) {
    art_memory_close();
    if (s.key >= 0)
        close(s.key);
    lights(1);
    if (s.power_off) {
        std::fputs("vxrecords: power off\n", stderr);
        return 3;
    }
    if (quit)
        return 2;
    // The information entry starts nothing: a countdown that runs out on it
    // starts the entry the menu opened with.
    if (s.timed_out && is_info(sel)) {
        sel = s.opening;
        slide_to_choice(s);
    }
    render(0, 1, sel);
    fb_flush();
    if (std::strcmp(ent[sel].id, "rvn-os") == 0)
        keep_startup_frame();
    choice();
    std::fprintf(stderr, "vxrecords: chose %s (theme %s)\n", ent[sel].id, THEME_KEY[theme]);
    return 0;
}

} // namespace

int pick(int, char**) {
    install_signals();
    if (std::getenv("VXBOOT_HEADLESS")) {
        choice();
        return 0;
    }
    if (open_surface() != 0 || fb_open() != 0) {
        std::fputs("vxrecords: no panel or screen\n", stderr);
        return 2;
    }
    panel_init();
    art_memory_open(art_root);
    loop_state s = start_state();
    s.key = power_key_open();
    if (s.key < 0)
        std::fputs("vxrecords: no power key found\n", stderr);
    lights(0);
    while (!quit && turn(s)) {
    }
    return finish(s);
}
