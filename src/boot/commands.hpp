#pragma once
// The non-interactive subcommands of vxboot. Each returns the exit status.

// Prints the catalogue with the default entry marked, the crash fallback,
// and the pinned and one-shot entries.
int list_command(const char* autorun_dir, const char* state_path);
// Records that the entry id is being started, or that it came up.
int started_command(const char* state_path, const char* id);
int ok_command(const char* state_path, const char* id);
// Pins the entry id as the default, or makes it the default of the next
// menu only; an empty id unpins or cancels.
int pin_command(const char* state_path, const char* id);
int next_command(const char* state_path, const char* id);
