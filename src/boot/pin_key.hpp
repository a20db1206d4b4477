#pragma once
// SHIFT and a push of the encoder in the boot menu: the selected entry is
// pinned as the default, or unpinned, and a note says what happened.
#include <cstdint>

#include "menu.hpp"

struct pin_key {
    const char* state_path;
    boot_state* state; // the menu's state, which the marks show
    int shift;         // SHIFT is held
    char note[64];
    int64_t note_until; // the note shows while now_ms() is below this
};

// Follows SHIFT's button messages; true for one of them.
bool pin_key_shift(pin_key& k, const uint8_t msg[3]);
// Pins or unpins e in the state file (or for this run only when it cannot
// be saved) and sets the note.
void pin_key_toggle(pin_key& k, const entry& e);
// The note while it shows, else null.
const char* pin_key_note(const pin_key& k, int64_t now);
