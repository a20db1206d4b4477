#include "menu.hpp"
#include "surface.hpp"

// Channel 1 carries the encoder, channel 10 the pads.
static constexpr uint8_t ENCODER_NOTE_ON = 0x90;
static constexpr uint8_t PAD_NOTE_ON = 0x99;
static constexpr uint8_t ENCODER_PUSH = 111;
static constexpr uint8_t ENCODER_CONTROL_CHANGE = 0xB0;
static constexpr uint8_t ENCODER_TURN = 100;
static constexpr uint8_t PAD_HIT_VELOCITY = 12;

static int pad_input(uint8_t note, uint8_t velocity, int count, int* sel) {
    if (velocity < PAD_HIT_VELOCITY || count <= 0)
        return 0;
    int pads = count < 16 ? count : 16;
    for (int i = 0; i < pads; i++) {
        if (PAD_NOTES[i] == note) {
            *sel = i;
            return 1;
        }
    }
    return 0;
}

// The encoder is relative: only the direction of the value counts.
static int encoder_input(uint8_t value, int count, int* sel) {
    if (value == 0 || count <= 0)
        return 0;
    int step = value < 64 ? 1 : -1;
    *sel = (*sel + step + count) % count;
    return 1;
}

// Releases (velocity 0) never act; note-off, other notes, other channels and
// other controllers are ignored.
int menu_input(const uint8_t msg[3], int count, int* sel) {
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
