// Stands in for umock.cpp where umockdev cannot be linked (the aarch64 cross
// build): kit::skip_reason() reports that, so no test reaches these.
#include "umock.hpp"

#include <stdexcept>

namespace kit::detail {

namespace {
[[noreturn]] void absent() { throw std::runtime_error("umockdev is not available in this build"); }
} // namespace

bool umockdev_available() { return false; }

ioctl_call::~ioctl_call() = default;
unsigned long ioctl_call::request() const { absent(); }
unsigned long ioctl_call::value() const { absent(); }
void* ioctl_call::arg(std::size_t) { absent(); }
void* ioctl_call::pointee(std::size_t, std::size_t) { absent(); }
unsigned long ioctl_call::file_value(const char*) const { absent(); }
void ioctl_call::set_file_value(const char*, unsigned long) { absent(); }

struct mock_dir::handlers {};
mock_dir::mock_dir() { absent(); }
mock_dir::~mock_dir() = default;
void mock_dir::add_device(const std::string&) { absent(); }
void mock_dir::attach(const std::string&, ioctl_handler, write_handler, read_handler) { absent(); }
int mock_dir::dev_fd(const std::string&) { absent(); }
int mock_dir::backing_file(const std::string&) { absent(); }

} // namespace kit::detail
