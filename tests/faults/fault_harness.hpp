#pragma once
// Runs a program that saves one file under the fault preload library
// (vxfault.cpp): once per step of the save with each fault that fits the
// step, and many times with SIGKILL at random steps or after random delays.
// After every run the file must hold exactly its old or its new content.
#include <functional>
#include <string>
#include <vector>

#include "run.hpp"

struct save_target {
    std::string program;
    std::string dir;  // faults apply to calls under this directory
    std::string file; // the saved file, inside dir
    // The options of run number i (arguments, input, environment).
    std::function<run_options(int i)> options;
    // The content the file has after a complete run i that started from old.
    std::function<std::string(const std::string& old, int i)> expected;
    // Exit statuses of a run that saved and of one whose save failed; a
    // failed save is also told by its line on standard error, which a
    // successful run never prints.
    int success_status = 0;
    int failure_status = 1;
    // Exit status of a run whose save failed after the rename (a flush), with
    // the new content in place.
    int unflushed_status = 2;
};

struct fault_figures {
    int steps = 0;          // counted calls of one undisturbed save
    int faults = 0;         // runs with an injected failure or short write
    int kills = 0;          // runs that ended by SIGKILL
    int completed = 0;      // runs that finished (saved or reported a failure)
    int states_lost = 0;    // runs after which the file was neither old nor new
    int leftovers = 0;      // finished runs that left the temporary file
};

// The calls one undisturbed run i makes, in order ("open", "write", ...).
std::vector<std::string> trace_steps(const save_target& t, int i);

// Every step with every fault that applies to it: fail (all but unlink),
// short (write), kill-before and kill-after. The file is reset to old before
// each run. A run that fails must report it (failure_status and a line on
// standard error) and leave the old content; one that succeeds leaves the
// new content; a killed run leaves either, and the next
// undisturbed run then saves normally and removes any leftover.
fault_figures every_fault(const save_target& t, const std::string& old);

// runs runs, the file carried over from one to the next; each is killed
// at a random step (before or after the call) or, one time in eight, left
// to finish.
fault_figures random_step_kills(const save_target& t, int runs, unsigned seed);

// runs runs killed from outside after a random delay within the time an
// undisturbed run takes.
fault_figures random_delay_kills(const save_target& t, int runs, unsigned seed);

// Adds the preload library and its settings to the options.
void add_fault_env(run_options* o, const save_target& t, long at, const char* mode,
                   const std::string& trace);
