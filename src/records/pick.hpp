#pragma once
// The interactive records menu on the device: runs until a push, the end of
// the countdown, a confirmed power-off or a signal. 0 after printing the
// chosen entry, 2 without surface or display or after a signal, 3 for
// power-off.
int pick(int argc, char** argv);
