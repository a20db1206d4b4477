#pragma once
// One frame of the interactive picker: header, list or carousel body with
// the pinned entry's mark, the crash warning or a note, and the bottom panel
// with the countdown ring.
#include "menu.hpp"

// What changes from frame to frame, besides the catalogue and the selection.
struct picker_frame {
    int seconds;  // seconds left of the countdown; 0 when there is none
    int carousel; // 1: carousel body, 0: list body
    int phase;    // spin phase 0..23 of the centre item (carousel only)
    int slide;    // horizontal offset of the carousel slots in pixels
    int pinned = -1;          // index of the pinned entry; -1 when none
    int pin_paused = 0;       // its pin is paused after two crashes: the mark greyed
    const char* note = nullptr; // shown in the warning's place; null when none
};

// Paints the frame into `screen`. The same arguments always give the same
// frame; nothing is read or written besides them and `screen`.
void picker_draw(const entry* ent, int n, int sel, int fallback, const picker_frame& frame);
