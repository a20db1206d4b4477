// The menu key fuzz target's stand-in for starting the return script: what
// is looked at there is the parser and the gesture, and a process started
// from inside the fuzzer would share its memory and its sanitizer's state.
// Starting the script for real is tested with real hosts.
#include "launch.hpp"

int launch_detached(const char*, char* const[], char* const[]) {
    return 0;
}
