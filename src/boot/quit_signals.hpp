#pragma once
// SIGINT and SIGTERM only set `quit` (on_sig); the interactive screens test
// it after every wait.

// Installs on_sig for SIGINT and SIGTERM, without restarting interrupted
// calls, so that a signal cuts the current poll short.
void catch_quit_signals();
