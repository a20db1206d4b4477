#pragma once
// The SHIFT+STOP hold: a MIDI parser over the bytes the host reads from the
// surface, a detached thread per arming that waits out the hold time, and
// the start of the return script, at most once per process.
#include <cstddef>
#include <cstdint>

// Consumes bytes of the surface's MIDI input stream.
void feed(const std::uint8_t* bytes, std::size_t count);

// Forgets any partial message and marks both buttons released, for a newly
// recognised surface descriptor.
void gesture_reset();
