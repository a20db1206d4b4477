/*
 * Makes a mocked node carry its pty's device number, then runs the probe's hold command on it and
 * polls the child's output until the node is open.
 */
#include "holder.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace kit {

namespace {

run_options hold_options(test_bed& bed, const std::string& node) {
    // Runs while the options are built, so the number is in place before the child starts.
    match_node_number(bed, node);
    return {.args = {"hold", node}};
}

} // namespace

void match_node_number(test_bed& bed, const std::string& node) {
    char pty[128];
    if (ptsname_r(bed.dir().dev_fd(node), pty, sizeof pty) != 0)
        throw std::runtime_error(node + " is not backed by a pty");
    struct stat st;
    if (stat(pty, &st) != 0) throw std::runtime_error(std::string("stat ") + pty);
    // umockdev keeps a node's number as the target of this link (its own
    // internal layout, so it is known here only).
    std::string flat = node.substr(std::string("/dev/").size());
    // /dev/snd/midiC1D0 gives the link name snd_midiC1D0.
    for (char& c : flat)
        if (c == '/') c = '_';
    std::filesystem::path link = bed.root() + "/dev/.node/" + flat;
    // create_symlink fails on an existing name, so the old link goes first.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(
        std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)), link);
}

surface_holder::surface_holder(test_bed& bed, const std::string& node)
    : holder_(bed.start(VXKIT_PROBE, hold_options(bed, node))) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A child that exits early is noticed at the deadline, and the exception then carries its
    // output.
    while (holder_.out_so_far().find("held\n") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("holder did not open " + node + ": " + holder_.out_so_far() +
                                     holder_.err_so_far());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace kit
