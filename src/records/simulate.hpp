#pragma once
// The simulate mode: a string of MIDI bytes in hexadecimal fed through the
// menu's input handling without any device. "pw" stands for the power key.
// 0 after a choice (the entry's block) or power-off ("poweroff"), 2 for a
// token that is not a byte, 3 when the input ends without either.
int simulate(int argc, char** argv);
