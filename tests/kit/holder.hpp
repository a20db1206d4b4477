#pragma once
// A process that holds a mocked raw MIDI node open, for the surface-busy
// probe. The probe compares st_rdev of the mocked nodes with that of the
// objects behind /proc/<pid>/fd; behind the holder's descriptor is the pty
// that backs the node, so the node is first given the pty's real number.
#include <string>

#include "bed.hpp"
#include "run.hpp"

namespace kit {

class surface_holder {
public:
    // Starts the holder on node (e.g. "/dev/snd/midiC1D0") and waits until it
    // has the node open; throws if it does not manage within 10 s.
    surface_holder(test_bed& bed, const std::string& node);
    int pid() const { return holder_.pid(); }
    // Its command name in /proc/<pid>/comm.
    static std::string command() { return "vxkit-probe"; }

private:
    child holder_;
};

// Gives the mocked node the device number of the pty behind it.
void match_node_number(test_bed& bed, const std::string& node);

} // namespace kit
