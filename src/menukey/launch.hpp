#pragma once
// Starting the return script detached from the host: in a session of its
// own, and a child of init rather than of the host, so that nothing of it
// stays with the host when it ends.

// Runs path with argv and envp as the leader of a new session, with no
// signal blocked, keeping the host's descriptors that are not close-on-exec.
// Called with every signal blocked; 0 once the program has started, -1 when
// it could not.
int launch_detached(const char* path, char* const argv[], char* const envp[]);
