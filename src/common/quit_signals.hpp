#pragma once
// The signals that end an interactive screen: SIGINT, SIGTERM and SIGHUP
// (a closed session or a supervisor's hang-up), all handled alike, so that
// every one of them darkens the pads and restores what the program changed.

// Installs handler for those signals, without restarting interrupted calls,
// so that a signal cuts the current wait short. The handler only records
// the signal; the screens test that after every wait.
void catch_quit_signals(void (*handler)(int));
