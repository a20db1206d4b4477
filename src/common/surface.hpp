#pragma once
// The control surface: its raw MIDI port, the message assembler that turns
// the byte stream into three-byte channel messages, and the bounded writer
// for the system exclusive messages that light the pads.
#include <cstddef>
#include <cstdint>

extern int panel; // -1 until opened

// The card number of the "Control Surface" card from /proc/asound/cards, or
// -1. Unless quiet, a failure is reported on standard error.
int surface_card(bool quiet);

// Opens device 0 of the surface card read-write and non-blocking, with the
// input stream's parameters set; the descriptor, or -1 (reported).
int open_card();

// The message assembler that every reader of panel uses. It assembles
// note-off, note-on and control change messages with running status; the
// data bytes of every other status are discarded, real-time bytes (F8..FF)
// are ignored even inside a message, and data before any status is dropped.
// Zero-initialise it ({}) and keep it across reads.
struct midi_assembler {
    uint8_t msg[3]; // the message, valid when midi_feed returned true
    // 0 at start. Bit 1: inside a message whose data is assembled; bit 0:
    // its first data byte has arrived.
    unsigned state;
};

// Feeds one byte; true when a.msg holds a complete message. Written with
// masks rather than branches: surface streams are unpredictable byte by
// byte, and the work per byte stays constant and small.
inline bool midi_feed(midi_assembler& a, uint8_t b) {
    // Note-off 8x, note-on 9x and control change Bx, one bit per high nibble.
    constexpr unsigned ASSEMBLED_NIBBLES = (1u << 0x8) | (1u << 0x9) | (1u << 0xB);
    constexpr unsigned IN_MESSAGE = 2, FIRST_DATA = 3;
    const unsigned s = a.state;
    const unsigned data = unsigned(b < 0x80);
    const unsigned status = 0u - unsigned(uint8_t(b - 0x80) < 0x78); // 80..F7
    const unsigned opened = ((ASSEMBLED_NIBBLES >> (b >> 4)) & 1u) * IN_MESSAGE;
    // A data byte toggles between first and second (running status); a status
    // byte opens or closes a message; real time changes nothing.
    a.state = ((s ^ data) & ~status) | (opened & status);
    const unsigned first = 0u - (data & unsigned(s == IN_MESSAGE));
    const unsigned second = 0u - (data & unsigned(s == FIRST_DATA));
    a.msg[0] = uint8_t((b & status) | (a.msg[0] & ~status));
    a.msg[1] = uint8_t((b & first) | (a.msg[1] & ~first));
    a.msg[2] = uint8_t((b & second) | (a.msg[2] & ~second));
    return second != 0;
}

inline constexpr uint8_t PAD_NOTES[16] = {37, 36, 42, 82, 40, 38, 46, 44,
                                          48, 47, 45, 43, 49, 55, 51, 53};

// Writes one message to panel within 250 ms; a system exclusive message cut
// short is closed with a lone F7.
void panel_send(const uint8_t* bytes, size_t count);
void panel_init(); // sends the initialisation message

struct pad_colours {
    uint8_t selected[3];
    uint8_t other[3];
};
// Colours all 16 pads for n entries with sel selected, or switches them off.
void pads_light(const pad_colours& colours, int n, int sel, int off);
