// The pick loop: the surface and the power key are polled together; bytes
// from the surface go through the shared message assembler into handle, and
// every change of the menu restarts the countdown and slides the shelf to
// the new selection. Frames are drawn only when something visible changed,
// and the loop sleeps until the next moment one can change (a slide's next
// frame, the countdown's next second, the end of a note; without those,
// until the next input); the time it would spend waiting goes to decoding
// artwork ahead and to keeping the artwork cache file. A surface that drops
// off USB is looked for again meanwhile.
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
#include "input_wait.hpp"
#include "lights.hpp"
#include "power_key.hpp"
#include "quit_signals.hpp"
#include "records.hpp"
#include "render.hpp"
#include "screen.hpp"
#include "surface.hpp"
#include "surface_link.hpp"

namespace {

constexpr long DEFAULT_TIMEOUT_S = 5, MAX_TIMEOUT_S = 60, DEFAULT_BROWSE_S = 20;
constexpr double SLIDE_MS = 180;
constexpr int SLIDE_WAIT_MS = 16;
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
    int seconds = -1, sel = -1, theme = -1, asking = 0;
    int64_t note = 0; // the end of the note shown; 0 when none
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
    surface_link link;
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

// The end of the note while one shows, else 0: a new note is a change even
// when one showed before.
int64_t note_shown(int64_t now) { return note_[0] && now < note_until ? note_until : 0; }

void redraw_if_changed(shown& last, double position, int seconds, int64_t note) {
    if (std::fabs(position - last.position) <= REDRAW_STEP && seconds == last.seconds &&
        sel == last.sel && theme == last.theme && note == last.note && asking == last.asking)
        return;
    render(seconds, 0, position);
    fb_flush();
    last = {position, seconds, sel, theme, asking, note};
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
    s.link.program = "vxrecords";
    return s;
}

// One read from the surface, every message of it handled; a change restarts
// the countdown and the slide from where the shelf is now.
void read_surface(loop_state& s, short revents, int64_t now) {
    uint8_t bytes[READ_SIZE];
    size_t got = surface_read(s.link, revents, bytes, sizeof bytes);
    int changed = 0;
    for (size_t i = 0; i < got; i++) {
        if (!midi_feed(s.assembler, bytes[i]))
            continue;
        int result = handle(s.assembler.msg, &changed);
        if (result == HANDLE_POWER_OFF)
            s.power_off = true;
        else if (result != HANDLE_NOTHING)
            s.chosen = true;
    }
    if (!changed)
        return;
    s.counting = s.config.browse_ms > 0 && !s.config.no_auto && !asking;
    s.deadline = now + std::max<int64_t>(s.config.browse_ms, 0);
    s.anim = {now, s.position, sel};
    lights(0);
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

// When the frame can next change without input: the next frame of a
// slide, the countdown's next second, the end of a note; NO_WAKE when
// nothing can.
int64_t wake_at(const loop_state& s, int64_t now, double progress) {
    if (progress < 1)
        return now + SLIDE_WAIT_MS;
    int64_t wake = s.counting ? next_second_at(s.deadline, now) : NO_WAKE;
    if (note_shown(now))
        wake = std::min(wake, note_until);
    return wake;
}

// Waits for input until wake, giving the time without input to idle_work,
// with a look at the input after each piece.
int wait_working(pollfd* fds, int count, int64_t wake, bool sliding) {
    for (;;) {
        int ready = poll(fds, count, 0);
        if (ready != 0 || quit || now_ms() >= wake || !idle_work(sliding))
            return ready != 0 ? ready : wait_input(fds, count, wake, quit);
    }
}

// A power key that went away would keep poll returning at once.
void drop_gone_key(loop_state& s, short revents) {
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        close(s.key);
        s.key = -1;
    }
}

// Waits for input and acts on it; false once the menu has ended.
bool wait_and_read(loop_state& s, int64_t now, double progress) {
    pollfd fds[2] = {{panel, POLLIN, 0}, {s.key, POLLIN, 0}};
    int64_t wake = std::min(wake_at(s, now, progress), surface_wake_at(s.link));
    int ready = wait_working(fds, 2, wake, progress < 1);
    if (surface_back(s.link)) {
        panel_init();
        lights(0);
    }
    if (ready <= 0)
        return true;
    // Deadlines and slides start when the input arrived, not before the wait.
    now = now_ms();
    if (s.key >= 0) {
        if ((fds[1].revents & POLLIN) && power_key_pressed(s.key) && !asking) {
            asking = 1;
            s.counting = false;
        }
        drop_gone_key(s, fds[1].revents);
    }
    read_surface(s, fds[0].revents, now);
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
    return wait_and_read(s, now, progress);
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
    if (choice() != 0)
        return 2;
    std::fprintf(stderr, "vxrecords: chose %s (theme %s)\n", ent[sel].id, THEME_KEY[theme]);
    return 0;
}

} // namespace

int pick(int, char**) {
    install_signals();
    if (std::getenv("VXBOOT_HEADLESS"))
        return choice();
    if (surface_connect("vxrecords") != 0 || fb_open() != 0) {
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
