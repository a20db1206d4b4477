#pragma once
// The kernel's text console may still be bound to the panel (many firmware
// images leave the framebuffer console there): its text and blinking cursor
// would land on every frame. While a program shows frames, the active
// virtual terminal is kept in graphics mode, as splash programs do. Without
// a virtual terminal that may be used, nothing happens and nothing is said.

// Puts the active virtual terminal in graphics mode; its previous mode
// comes back when the process exits, unless console_keep_graphics() was
// called. Called once the panel is open.
void console_to_graphics();

// The frame now on the panel is meant to outlast the program (a splash, a
// kept frame): the terminal stays in graphics mode after the exit.
void console_keep_graphics();
