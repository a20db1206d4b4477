#pragma once
// menu_input, defined here so that every reader's loop can inline it: it runs
// on each assembled message, and an out-of-line call would force the caller's
// assembler state out of registers. Included by menu.hpp.
#include <array>
#include <cstdint>

#include "surface.hpp"

namespace menu_input_detail {

// Channel 1 carries the encoder, channel 10 the pads.
inline constexpr uint8_t ENCODER_NOTE_ON = 0x90;
inline constexpr uint8_t PAD_NOTE_ON = 0x99;
inline constexpr uint8_t ENCODER_PUSH = 111;
inline constexpr uint8_t ENCODER_CONTROL_CHANGE = 0xB0;
inline constexpr uint8_t ENCODER_TURN = 100;
inline constexpr uint8_t PAD_HIT_VELOCITY = 12;
inline constexpr uint8_t NO_PAD = 16;

// The pad index of each note number, NO_PAD for notes of no pad: one lookup
// in place of a search through PAD_NOTES. The notes are distinct, so the
// first match and the only match are the same pad.
inline constexpr std::array<uint8_t, 256> PAD_OF_NOTE = [] {
    std::array<uint8_t, 256> pads{};
    pads.fill(NO_PAD);
    for (uint8_t i = 16; i-- > 0;)
        pads[PAD_NOTES[i]] = i;
    return pads;
}();

inline int pad_input(uint8_t note, uint8_t velocity, int count, int* sel) {
    const int pad = PAD_OF_NOTE[note];
    if (velocity < PAD_HIT_VELOCITY || pad >= (count < 16 ? count : 16))
        return 0;
    *sel = pad;
    return 1;
}

// The encoder is relative: only the direction of the value counts.
inline int encoder_input(uint8_t value, int count, int* sel) {
    if (value == 0 || count <= 0)
        return 0;
    int step = value < 64 ? 1 : -1;
    *sel = (*sel + step + count) % count;
    return 1;
}

} // namespace menu_input_detail

// Releases (velocity 0) never act; note-off, other notes, other channels and
// other controllers are ignored.
inline int menu_input(const uint8_t msg[3], int count, int* sel) {
    using namespace menu_input_detail;
    switch (msg[0]) {
    case ENCODER_NOTE_ON:
        return msg[1] == ENCODER_PUSH && msg[2] != 0 ? 2 : 0;
    case PAD_NOTE_ON:
        return pad_input(msg[1], msg[2], count, sel);
    case ENCODER_CONTROL_CHANGE:
        return msg[1] == ENCODER_TURN ? encoder_input(msg[2], count, sel) : 0;
    default:
        return 0;
    }
}
