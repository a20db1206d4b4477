#pragma once
// vxboot pick: the interactive boot menu. Chooses an entry by push or
// countdown and prints its block (id, script, dir, kind name) on standard
// output. 0 when chosen; 2 without surface or display, or on SIGINT, SIGTERM or SIGHUP.
int pick(const char* autorun_dir, const char* state_path);
