#pragma once
// The control surface: its raw MIDI port, the message assembler that turns
// the byte stream into three-byte channel messages, and the bounded writer
// for the system exclusive messages that light the pads.
#include <array>
#include <cstddef>
#include <cstdint>

extern int panel; // -1 until opened

// The card number of the "Control Surface" card from /proc/asound/cards, or
// -1. Unless quiet, a failure is reported on standard error.
int surface_card(bool quiet);

// Opens device 0 of the surface card read-write and non-blocking, with the
// input stream's parameters set; the descriptor, or -1 (reported unless
// quiet).
int open_card(bool quiet = false);

// The message assembler that every reader of panel uses. It assembles
// note-off, note-on and control change messages with running status; the
// data bytes of every other status are discarded, real-time bytes (F8..FF)
// are ignored even inside a message, and data before any status is dropped.
// Zero-initialise it ({}) and keep it across reads.
struct midi_assembler {
    // The message, valid when midi_feed has just returned true; the next
    // byte may overwrite it.
    uint8_t msg[3];
    // 0 at start. Bit 1: inside a message whose data is assembled; bit 0:
    // its first data byte has arrived. Data bytes toggle bit 0 even outside
    // a message, where it means nothing.
    unsigned state;
};

namespace midi_detail {

// What a byte does to the assembler state, one entry per byte value so that
// a lookup drives the step: state' = (state & keep) ^ set. A status byte
// keeps nothing and sets 2 (a message whose data is assembled) or 0; a data
// byte keeps the state and toggles bit 0; a real-time byte keeps it and sets
// nothing.
struct midi_action {
    uint8_t keep;
    uint8_t set;
};
inline constexpr midi_action MIDI_DATA{3, 1};
inline constexpr midi_action MIDI_REAL_TIME{3, 0};
inline constexpr midi_action MIDI_OPEN{0, 2}; // note-off, note-on, control change
inline constexpr midi_action MIDI_CLOSE{0, 0}; // every other status

inline constexpr std::array<midi_action, 256> MIDI_ACTIONS = [] {
    std::array<midi_action, 256> actions{};
    for (unsigned b = 0; b < 256; b++) {
        const unsigned kind = b >> 4;
        if (b < 0x80)
            actions[b] = MIDI_DATA;
        else if (b >= 0xF8)
            actions[b] = MIDI_REAL_TIME;
        else
            actions[b] = kind == 0x8 || kind == 0x9 || kind == 0xB ? MIDI_OPEN : MIDI_CLOSE;
    }
    return actions;
}();

} // namespace midi_detail

// Feeds one byte; true when a.msg holds a complete message. Surface streams
// are unpredictable byte by byte, so the step is one table lookup and two
// selects that depend on the byte alone, with no branch but the one on a
// complete message; the work per byte is constant and small.
inline bool midi_feed(midi_assembler& a, uint8_t b) {
    using namespace midi_detail;
    const midi_action& action = MIDI_ACTIONS[b];
    const unsigned kept = a.state & action.keep;
    a.state = kept ^ action.set;
    // Only a data byte adds 1 to a kept 3: the message's second data byte.
    if (kept + action.set == 4) {
        a.msg[2] = b;
        return true;
    }
    a.msg[0] = action.keep == 0 ? b : a.msg[0]; // a status byte keeps nothing
    // msg[1] only matters while the first data byte waits in it; the next
    // byte that is not real time then completes the message or ends it, so
    // every other byte may take the slot, which keeps the select off the state.
    a.msg[1] = b >= 0xF8 ? a.msg[1] : b;
    return false;
}

inline constexpr uint8_t PAD_NOTES[16] = {37, 36, 42, 82, 40, 38, 46, 44,
                                          48, 47, 45, 43, 49, 55, 51, 53};

// Writes one message to panel within 250 ms; a system exclusive message cut
// short is closed with a lone F7.
void panel_send(const uint8_t* bytes, size_t count);
void panel_init(); // sends the initialisation message
// Closes panel (-1 from then on) and forgets what its messages owed.
void panel_close();

struct pad_colours {
    uint8_t selected[3];
    uint8_t other[3];
};
// Colours all 16 pads for n entries with sel selected, or switches them off.
void pads_light(const pad_colours& colours, int n, int sel, int off);
