#pragma once
// vxboot surface-busy: which other process holds the surface's MIDI devices.

// 0 and prints "pid comm" when a holder was found; 1 when none (or /proc
// cannot be listed); 2 when the surface card or its nodes cannot be found.
// Silent on standard error.
int surface_busy();
