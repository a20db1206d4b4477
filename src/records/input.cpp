/*
 * Turns a three-byte MIDI message into changes of the shared menu state (sel, theme, shift,
 * asking, the note) and a code that tells the caller to boot, to power off or to do nothing.
 * handle sorts by status byte: notes on channel 0 are buttons, notes on the pad channel are pads,
 * and one controller is the encoder. While asking is set, only shift and the two answer buttons
 * act. *changed is set to 1 but never cleared here, so the caller resets it.
 */
#include "input.hpp"

#include <cstdio>
#include <cstring>

#include "clock.hpp"
#include "records.hpp"
#include "surface.hpp"
#include "theme_file.hpp"

namespace {

constexpr uint8_t ENCODER = 100;
constexpr uint8_t PUSH = 111, SHIFT = 49, B1_NO = 12, B3_YES = 14;
constexpr int PAD_CHANNEL = 9;
constexpr uint8_t PAD_MIN_VELOCITY = 12;
constexpr int64_t THEME_NOTE_MS = 1500, INFO_NOTE_MS = 4000, PIN_NOTE_MS = 2000;

void show_note(const char* text, int64_t ms) {
    std::snprintf(note_, sizeof note_, "%s", text);
    note_until = now_ms() + ms;
}

void switch_theme() {
    theme = 1 - theme;
    char text[sizeof note_];
    // The new theme stays in force when saving fails; only the message differs.
    const char* form = theme_save(theme) == 0 ? "THEME: %s" : "THEME %s (NOT SAVED)";
    std::snprintf(text, sizeof text, form, THEME_NAME[theme]);
    show_note(text, THEME_NOTE_MS);
}

// SHIFT and a push: the selected entry becomes the pinned default, or stops
// being it. The information entry and SD card access start nothing by
// themselves, so neither can be the default.
void toggle_pin() {
    int result =
        std::strcmp(ent[sel].id, INFO_ID) == 0 ? -1 : menu_toggle_pin(state_path, &boot, ent[sel].id);
    const char* text = "THIS ENTRY CANNOT BE PINNED";
    if (result >= 0 && (result & PIN_NOT_SAVED))
        text = result & PIN_SET ? "PINNED FOR THIS RUN (NOT SAVED)" : "UNPINNED FOR THIS RUN (NOT SAVED)";
    else if (result >= 0)
        text = result & PIN_SET ? "PINNED AS THE DEFAULT" : "UNPINNED";
    show_note(text, PIN_NOTE_MS);
}

int encoder_turn(uint8_t value, int* changed) {
    if (value == 0)
        return HANDLE_NOTHING;
    // Values 1 to 63 step forward, 64 and up step back. Adding n keeps the remainder from going
    // negative: with n = 5, a step back from 0 gives (0 - 1 + 5) % 5 = 4.
    if (shift)
        switch_theme(); // either direction toggles
    else
        sel = (sel + (value < 64 ? 1 : -1) + n) % n;
    *changed = 1;
    return HANDLE_NOTHING;
}

int pad_hit(uint8_t note, uint8_t velocity, int pressed, int* changed) {
    if (asking || !pressed || velocity < PAD_MIN_VELOCITY)
        return HANDLE_NOTHING;
    int pads = n < 16 ? n : 16;
    for (int i = 0; i < pads; i++)
        if (PAD_NOTES[i] == note) {
            sel = i;
            *changed = 1; // also when it was selected already
            break;
        }
    return HANDLE_NOTHING;
}

int question_answer(uint8_t note, int pressed, int* changed) {
    if (!pressed)
        return HANDLE_NOTHING;
    if (note == B3_YES)
        return HANDLE_POWER_OFF;
    if (note == B1_NO) {
        asking = 0;
        *changed = 1;
    }
    return HANDLE_NOTHING;
}

int button(uint8_t note, int pressed, int* changed) {
    // Tracked before the question is looked at, so that a release while asking still clears shift;
    // otherwise it would stay held afterwards.
    if (note == SHIFT) {
        shift = pressed;
        return HANDLE_NOTHING;
    }
    if (asking)
        return question_answer(note, pressed, changed);
    if (note != PUSH || !pressed)
        return HANDLE_NOTHING;
    if (shift) {
        toggle_pin(); // instead of starting, and the countdown starts again
        *changed = 1;
        return HANDLE_NOTHING;
    }
    // The information entry has nothing to start: it explains itself instead.
    if (std::strcmp(ent[sel].id, INFO_ID) == 0) {
        show_note("Needs 1.3.0.12 - turn to go back", INFO_NOTE_MS);
        *changed = 1;
        return HANDLE_NOTHING;
    }
    return HANDLE_BOOT;
}

} // namespace

int handle(const uint8_t msg[3], int* changed) {
    uint8_t s = msg[0], kind = s & 0xF0;
    if (kind == 0x90 || kind == 0x80) {
        // A note-on with velocity 0 counts as a release, as MIDI defines it.
        int pressed = kind == 0x90 && msg[2] != 0;
        int channel = s & 0x0F;
        if (channel == 0)
            return button(msg[1], pressed, changed);
        return channel == PAD_CHANNEL ? pad_hit(msg[1], msg[2], pressed, changed) : HANDLE_NOTHING;
    }
    // The whole status byte is compared, so the encoder is heard on channel 0 only.
    if (asking || s != 0xB0 || msg[1] != ENCODER)
        return HANDLE_NOTHING;
    return encoder_turn(msg[2], changed);
}
