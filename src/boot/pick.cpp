// The interactive picker.
//
// How it works: the boot state, the catalogue and the default entry come
// first; then the control surface is opened (20 attempts, 100 ms apart), the
// display, and the surface gets its initialisation message. The loop waits in
// poll() on the surface until the next moment the frame can change (the
// countdown's next second, the carousel's next spin or slide step; never, for
// an idle list without countdown), feeds what it reads to the message
// assembler, acts on each complete message at once, and redraws only when the
// seconds left, the selection, the spin phase or the slide offset changed. A
// surface that drops off USB is looked for again while the menu goes on.
#include "pick.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.hpp"
#include "display.hpp"
#include "input_wait.hpp"
#include "lights.hpp"
#include "picker_screen.hpp"
#include "pin_key.hpp"
#include "program.hpp"
#include "quit_signals.hpp"
#include "script_output.hpp"
#include "splash.hpp"
#include "surface.hpp"
#include "surface_link.hpp"

namespace {

constexpr int64_t DEFAULT_TIMEOUT_MS = 5000, DEFAULT_BROWSE_MS = 20000;
constexpr int64_t SPIN_STEP_MS = 85, SPIN_STEPS = 24;
constexpr int64_t SLIDE_STEP_MS = 24, SLIDE_STEPS = 8, SLIDE_DISTANCE = 106;
constexpr int PUSH = 2, TOUCH = 1;
constexpr uint8_t CONTROL_CHANGE = 0xB0;

// The countdown, input and animation state of one run.
struct run_state {
    int64_t start;    // origin of the spin and of the debug line's time
    int64_t deadline; // moment of the automatic choice; 0: no countdown
    int64_t browse;   // countdown restarted by each turn or pad
    int no_auto;
    int touched;      // a turn or pad action was seen (or no-auto)
    int carousel;
    midi_assembler assembler;
    surface_link link;
    int slide_direction; // -1, 0, +1
    int64_t slide_start;
    pin_key pins;
};

// The inputs of the frame now on the panel.
struct shown {
    int64_t seconds = -1;
    int sel = -1;
    int phase = -1;
    int slide = 0;
    int pinned = -1;
    int pin_paused = 0;
    int64_t note = 0; // the shown note's end; 0 when none
};

// Seconds from the environment as milliseconds. Nothing is validated (an
// unparsable or empty value is 0), but the value is saturated so that
// adding it to a clock reading cannot overflow.
int64_t env_ms(const char* name, int64_t unset) {
    const char* text = std::getenv(name);
    if (!text) return unset;
    constexpr int64_t LIMIT_S = INT64_MAX / 4000;
    return std::clamp<int64_t>(std::strtol(text, nullptr, 10), -LIMIT_S, LIMIT_S) * 1000;
}

int env_flag(const char* name) {
    const char* text = std::getenv(name);
    return text && *text;
}

int carousel_marker(const char* autorun_dir) {
    char path[536];
    int len = std::snprintf(path, sizeof path, "%s/boot/carousel", autorun_dir);
    return len >= 0 && len < int(sizeof path) && access(path, F_OK) == 0;
}

// The chosen-entry block: 0, or 2 when the script did not get it whole
// (reported).
int print_block(const entry& e) {
    out_printf("%s\n%s\n%s\n%s\n", e.id, e.script, e.dir, kind_name(e.kind));
    return out_finish() == 0 ? 0 : 2;
}

run_state start_run(const char* autorun_dir, const char* state_path, boot_state* state) {
    run_state r{};
    r.pins.state_path = state_path;
    r.pins.state = state;
    int64_t timeout = env_ms("VXBOOT_TIMEOUT", DEFAULT_TIMEOUT_MS);
    r.start = now_ms();
    r.no_auto = env_flag("VXBOOT_NOAUTO");
    r.browse = env_ms("VXBOOT_TIMEOUT_BROWSE", DEFAULT_BROWSE_MS);
    r.touched = r.no_auto;
    r.deadline = r.no_auto ? 0 : r.start + timeout;
    r.carousel = carousel_marker(autorun_dir);
    r.slide_start = r.start;
    r.link.program = "vxboot";
    return r;
}

// The slide follows the encoder's direction, or for a pad the direction in
// which the selection jumped.
void start_slide(run_state& r, const uint8_t msg[3], int old_sel) {
    if (msg[0] == CONTROL_CHANGE)
        r.slide_direction = msg[2] <= 63 ? 1 : -1;
    else
        r.slide_direction = sel > old_sel ? 1 : -1;
    r.slide_start = now_ms();
}

int dispatch(run_state& r, const uint8_t msg[3]) {
    int old_sel = sel;
    int action = pin_key_shift(r.pins, msg) ? 0 : menu_input(msg, n, &sel);
    // SHIFT and a push pin instead of choosing, and restart the countdown.
    if (action == PUSH && r.pins.shift) {
        pin_key_toggle(r.pins, ent[sel]);
        action = TOUCH;
    }
    if (r.carousel && sel != old_sel) start_slide(r, msg, old_sel);
    if (action != 0 && !r.touched)
        std::fprintf(stderr, "vxboot: input %02X %02X %02X after %ld ms\n", msg[0], msg[1],
                     msg[2], long(now_ms() - r.start));
    if (action == TOUCH) {
        r.touched = 1;
        r.deadline = r.browse != 0 && !r.no_auto ? now_ms() + r.browse : 0;
    }
    return action;
}

// The moment the frame can next change without input: the countdown's next
// second, the end of a note, and in carousel mode the next spin step and,
// while sliding, the next slide step; NO_WAKE when nothing can.
int64_t wake_at(const run_state& r, int64_t now) {
    int64_t wake = r.deadline ? next_second_at(r.deadline, now) : NO_WAKE;
    if (pin_key_note(r.pins, now)) wake = std::min(wake, r.pins.note_until);
    if (!r.carousel) return wake;
    wake = std::min(wake, now + SPIN_STEP_MS - (now - r.start) % SPIN_STEP_MS);
    int64_t elapsed = now - r.slide_start;
    if (r.slide_direction != 0 && elapsed < SLIDE_STEPS * SLIDE_STEP_MS)
        wake = std::min(wake, now + SLIDE_STEP_MS - elapsed % SLIDE_STEP_MS);
    return wake;
}

// Waits for input and acts on it; true when a push chose (the rest of that
// read is dropped). A surface that came back gets its messages again.
bool take_input(run_state& r, int64_t now) {
    pollfd p{panel, POLLIN, 0};
    wait_input(&p, 1, std::min(wake_at(r, now), surface_wake_at(r.link)), quit);
    uint8_t bytes[256];
    size_t got = surface_read(r.link, p.revents, bytes, sizeof bytes);
    if (surface_back(r.link)) {
        panel_init();
        lights(0);
    }
    for (size_t i = 0; i < got; i++)
        if (midi_feed(r.assembler, bytes[i]) && dispatch(r, r.assembler.msg) == PUSH) return true;
    return false;
}

// Falls from 106 pixels to 0 in eight steps of 24 ms after a change.
int slide_offset(const run_state& r, int64_t now) {
    int64_t elapsed = now - r.slide_start;
    if (elapsed >= SLIDE_STEPS * SLIDE_STEP_MS) return 0;
    return int((SLIDE_STEPS - elapsed / SLIDE_STEP_MS) * (r.slide_direction * SLIDE_DISTANCE) /
               SLIDE_STEPS);
}

// Index of the pinned entry, -1 when none is in the catalogue.
int pinned_index(const boot_state& st) {
    for (int i = 0; i < n; i++)
        if (pin_mark(&st, ent[i].id)) return i;
    return -1;
}

void redraw_if_changed(const run_state& r, shown& last, int64_t seconds, int64_t now) {
    int phase = r.carousel ? int((now - r.start) / SPIN_STEP_MS % SPIN_STEPS) : -1;
    int slide = slide_offset(r, now);
    int pinned = pinned_index(*r.pins.state);
    int paused = r.pins.state->pin_paused;
    const char* note = pin_key_note(r.pins, now);
    int64_t note_end = note ? r.pins.note_until : 0;
    if (seconds == last.seconds && sel == last.sel && phase == last.phase && slide == last.slide &&
        pinned == last.pinned && paused == last.pin_paused && note_end == last.note)
        return;
    picker_frame frame{int(std::min<int64_t>(seconds, INT_MAX)), r.carousel, phase, slide,
                       pinned, paused, note};
    picker_draw(ent, n, sel, fallback, frame);
    fb_flush();
    if (sel != last.sel) lights(0);
    last = {seconds, sel, phase, slide, pinned, paused, note_end};
}

// True when an entry was chosen, false when a signal ended the menu.
bool run_menu(run_state& r) {
    if (quit) return false;
    shown last;
    for (;;) {
        int64_t now = now_ms(), seconds = 0;
        if (r.deadline) {
            seconds = (r.deadline - now + 999) / 1000;
            if (seconds <= 0) return true;
        }
        redraw_if_changed(r, last, seconds, now);
        bool pushed = take_input(r, now);
        if (quit) return false;
        if (pushed) return true;
    }
}

int finish_chosen(const run_state& r) {
    lights(1);
    const entry& chosen = ent[sel];
    if (std::strcmp(chosen.id, "stock") == 0)
        boot_splash("", "Starting stock");
    else
        boot_splash(chosen.label, "Loading", ENTRY_TEXT);
    fb_flush();
    if (print_block(chosen) != 0) return 2;
    std::fprintf(stderr, "vxboot: chose %s%s\n", chosen.id, r.touched ? "" : " (timeout)");
    return 0;
}

} // namespace

int pick(const char* autorun_dir, const char* state_path) {
    boot_state state{};
    state_load(state_path, &state);
    n = entries_load(autorun_dir, ent, MENU_CAPACITY);
    sel = boot_default(ent, n, &state, &fallback);
    catch_quit_signals(on_sig);
    std::signal(SIGPIPE, SIG_IGN);
    if (std::getenv("VXBOOT_HEADLESS")) return print_block(ent[sel]);
    if (surface_connect("vxboot") < 0 || fb_open() < 0) return 2;
    panel_init();
    run_state r = start_run(autorun_dir, state_path, &state);
    if (!run_menu(r)) {
        lights(1);
        return 2;
    }
    return finish_chosen(r);
}
