#pragma once
// Several processes of vxboot rewriting one boot state file at once, and a
// reader that looks at the file all the while.
#include <string>

struct race_figures {
    int rounds = 0;
    int calls = 0;       // started and ok runs
    int succeeded = 0;   // of them, the ones that exited 0
    long reads = 0;      // times the reader read the file
    long bad_reads = 0;  // reads that were none of the states the calls can leave
    int lost = 0;        // rounds whose final count missed a successful start
    long slowest_ms = 0; // the longest single call, waiting for the others included
};

// rounds rounds; in each, writers processes at a time run
// "started <state> sys" starts_per_writer times each, every start followed
// by "ok <state> other", which finds nothing to confirm. Every read must be
// no file or "last=sys\npending=sys\ncrashes=N\n" with N from 1 to 99 and
// never smaller than the read before; after the round the count must be the
// number of starts that exited 0. writers * starts_per_writer stays below 99.
race_figures state_race(const std::string& program, const std::string& state, int writers,
                        int starts_per_writer, int rounds);
