#pragma once
// The control surface: its raw MIDI port, the message assembler that turns
// the byte stream into three-byte channel messages, and the bounded writer
// for the system exclusive messages that light the pads.
#include <cstddef>
#include <cstdint>

extern int panel; // -1 until opened

int open_card();

// Assembles note-off, note-on and control change messages with running
// status; real-time bytes are ignored. Returns true when msg is complete.
struct midi_assembler {
    uint8_t msg[3];
    int pos;
};
bool midi_feed(midi_assembler& a, uint8_t b);

extern const uint8_t PAD_NOTES[16];

void panel_send(const uint8_t* bytes, size_t count);
void panel_init(); // sends the initialisation message

struct pad_colours {
    uint8_t selected[3];
    uint8_t other[3];
};
// Colours all 16 pads for n entries with sel selected, or switches them off.
void pads_light(const pad_colours& colours, int n, int sel, int off);
