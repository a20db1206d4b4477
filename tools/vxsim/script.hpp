#pragma once
// vxsim script <file>: runs menu programs on the simulated device from a
// short text file of timed inputs and writes PNG screenshots of the panel,
// for documentation and bug reports.
namespace vxsim {

// The exit status: 0 when every line ran, 1 on a bad line or a failed
// command, 2 when the file cannot be read.
int run_script(const char* path);

} // namespace vxsim
