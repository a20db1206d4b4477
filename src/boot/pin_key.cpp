#include "pin_key.hpp"

#include <cstdio>

#include "clock.hpp"

namespace {

constexpr uint8_t BUTTON_ON = 0x90, BUTTON_OFF = 0x80, SHIFT = 49;
constexpr int64_t NOTE_MS = 2000;

} // namespace

bool pin_key_shift(pin_key& k, const uint8_t msg[3]) {
    if ((msg[0] != BUTTON_ON && msg[0] != BUTTON_OFF) || msg[1] != SHIFT) return false;
    k.shift = msg[0] == BUTTON_ON && msg[2] != 0;
    return true;
}

void pin_key_toggle(pin_key& k, const entry& e) {
    int result = menu_toggle_pin(k.state_path, k.state, e.id);
    if (result < 0) {
        std::snprintf(k.note, sizeof k.note, "SD card access cannot be pinned");
    } else {
        // The label comes last, so that a long one loses only its own end.
        const char* done = result & PIN_SET ? "Pinned" : "Unpinned";
        const char* saved = result & PIN_NOT_SAVED ? " (not saved)" : "";
        std::snprintf(k.note, sizeof k.note, "%s%s: %s", done, saved, e.label);
    }
    k.note_until = now_ms() + NOTE_MS;
}

const char* pin_key_note(const pin_key& k, int64_t now) {
    return k.note[0] && now < k.note_until ? k.note : nullptr;
}
