#include "log.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kit {

void ioctl_log::add(ioctl_record r) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(r));
}

std::vector<ioctl_record> ioctl_log::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> ioctl_log::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& r : records_) out.push_back(r.name);
    return out;
}

std::size_t ioctl_log::count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(records_.begin(), records_.end(),
                                     [&](const ioctl_record& r) { return r.name == name; }));
}

detail::reply ioctl_log::unknown(unsigned long request) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%lx", request);
    add({hex, "", -1, ENOTTY});
    return detail::not_handled();
}

} // namespace kit
