#pragma once
// The SHIFT+STOP hold: a MIDI parser over the bytes the host reads from the
// surface, one hold thread at a time that waits out the hold time, and the
// start of the return script, at most once per process.
#include <cstddef>
#include <cstdint>

// The MIDI bytes of one read of the surface: in one piece, or in several
// from framed records. The button changes they bring take effect together
// when the read is done, as the host received them together.
class midi_read {
public:
    midi_read();
    void feed(const std::uint8_t* bytes, std::size_t count);
    // Keeps the parser's state for the next read and acts on the buttons.
    void done();

private:
    std::uint8_t status_;
    std::uint8_t waiting_;
    std::uint8_t note_;
    bool shift_;
    bool stop_;
    unsigned changes_ = 0;
};

// Forgets any partial message and marks both buttons released, for a newly
// recognised surface descriptor.
void gesture_reset();
