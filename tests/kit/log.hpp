#pragma once
// The record every fake keeps of the ioctls it answered, filled on
// umockdev's worker thread and read by the test after the program ran.
#include <mutex>
#include <string>
#include <vector>

#include "umock.hpp"

namespace kit {

struct ioctl_record {
    std::string name;  // "SET_MASTER", "GETCONNECTOR", "FBIOBLANK", or the number in hex
    std::string args;  // the decoded arguments, "connector_id=31 count_modes=0 ..."
    long result = 0;
    int error = 0;     // errno of a failed call
};

class ioctl_log {
public:
    void add(ioctl_record r);
    std::vector<ioctl_record> records() const;
    // The names in call order, for asserting on a sequence.
    std::vector<std::string> names() const;
    std::size_t count(const std::string& name) const;
    // Records a request the fake does not know, by its number, and leaves it
    // unhandled: the program sees ENOTTY, as from a driver without it.
    detail::reply unknown(unsigned long request);

private:
    mutable std::mutex mutex_;
    std::vector<ioctl_record> records_;
};

} // namespace kit
