#pragma once
// The kit's only contact with umockdev: a test bed directory with mocked
// nodes, and handlers for the ioctls and writes that programs issue on them.
// Handlers run on umockdev's worker thread. In a build without umockdev (the
// aarch64 cross build, whose test binaries have no aarch64 GLib to link) the
// same interface exists but every constructor throws; tests never get that
// far because kit::skip_reason() tells them to skip first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::detail {

bool umockdev_available();

// One intercepted ioctl. Memory reached through arg() and pointee() is the
// program's own: edits are written back when the call completes.
class ioctl_call {
public:
    explicit ioctl_call(void* client) : client_(client) {}
    ~ioctl_call();
    ioctl_call(const ioctl_call&) = delete;
    ioctl_call& operator=(const ioctl_call&) = delete;

    unsigned long request() const;
    // The argument itself, for requests that pass a value (FBIOBLANK).
    unsigned long value() const;
    // The structure the argument points to, size bytes; null for a null pointer.
    void* arg(std::size_t size);
    template <class T> T* arg() { return static_cast<T*>(arg(sizeof(T))); }
    // The user memory that the pointer at byte offset `at` of the argument
    // structure points to, len bytes; null for a null pointer or len 0.
    void* pointee(std::size_t at, std::size_t len);

    // State of the program's open file, as the kernel keeps it per file
    // (umockdev serves each open of a node as its own client): 0 until set,
    // gone when the program closes the file.
    unsigned long file_value(const char* key) const;
    void set_file_value(const char* key, unsigned long value);

private:
    void* client_;
    void* top_ = nullptr;
    std::vector<void*> resolved_;
};

// A handler's answer: a result >= 0, or a failure with an errno value.
struct reply {
    long result = 0;
    int error = 0;
    bool handled = true; // false: the program sees ENOTTY
};
inline reply fail(int error) { return {-1, error, true}; }
inline reply not_handled() { return {-1, 0, false}; }

using ioctl_handler = std::function<reply(ioctl_call&)>;
// Bytes a program writes; the reply's result is the count accepted.
using write_handler = std::function<reply(const std::uint8_t* data, std::size_t size)>;
// Told of each read a program makes (the size it asked for); not_handled()
// lets the read go to the node, a failure fails it.
using read_handler = std::function<reply(std::size_t size)>;

class mock_dir {
public:
    mock_dir();
    ~mock_dir();
    mock_dir(const mock_dir&) = delete;
    mock_dir& operator=(const mock_dir&) = delete;

    const std::string& root() const { return root_; }
    // A device in umockdev's record form (P:, N:, E:, A: lines).
    void add_device(const std::string& record);
    // Routes the node's ioctls (and, with a write handler, its writes) to the
    // test; a read handler sees the node's reads go by and may fail them.
    void attach(const std::string& devnode, ioctl_handler on_ioctl, write_handler on_write = {},
                read_handler on_read = {});
    // The test's side of a pty-backed node: the master.
    int dev_fd(const std::string& devnode);
    // The file behind a node added with contents ("N: fb0=00"), opened
    // read-write; it stays open as long as the directory.
    int backing_file(const std::string& devnode);

    struct handlers; // defined where umockdev is

private:
    void* testbed_ = nullptr;
    std::string root_;
    std::vector<std::unique_ptr<handlers>> handlers_;
    std::vector<int> files_;
};

} // namespace kit::detail
