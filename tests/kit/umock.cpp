/*
 * Lets a test answer the ioctls, writes and reads that programs make on mocked device nodes. A
 * mock_dir owns the test bed; attach() ties a handlers record to a node through GLib signals,
 * whose callbacks get that record back as their user pointer, run the test's function and complete
 * the umockdev client with its reply. For an ioctl the client is wrapped in an ioctl_call, which
 * follows the program's pointers; arg() has to come before pointee(), which starts from the
 * structure arg() resolved. Failures throw during setup, but give null while resolving memory.
 */
#include "umock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <umockdev.h>

namespace kit::detail {

bool umockdev_available() { return true; }

namespace {

UMockdevIoctlClient* as_client(void* p) { return static_cast<UMockdevIoctlClient*>(p); }
UMockdevIoctlData* as_data(void* p) { return static_cast<UMockdevIoctlData*>(p); }

// Takes ownership of the error, so the message is copied before the free.
std::string take_error(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

} // namespace

ioctl_call::~ioctl_call() {
    // Every successful resolve left one reference here, top_ included. A handler must not keep the
    // pointers it got from arg() or pointee() beyond the call.
    for (void* d : resolved_) g_object_unref(d);
}

unsigned long ioctl_call::request() const {
    return umockdev_ioctl_client_get_request(as_client(client_));
}

unsigned long ioctl_call::value() const {
    UMockdevIoctlData* a = umockdev_ioctl_client_get_arg(as_client(client_));
    unsigned long v = 0;
    if (a->data_len >= int(sizeof v)) __builtin_memcpy(&v, a->data, sizeof v);
    return v;
}

void* ioctl_call::arg(std::size_t size) {
    // The first success is kept, so size counts only then: arg(16) followed by arg(64) returns the
    // same 16-byte block. A failure is not kept and the next call tries again.
    if (!top_) {
        UMockdevIoctlData* a = umockdev_ioctl_client_get_arg(as_client(client_));
        GError* error = nullptr;
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(a, 0, size, &error);
        if (error) g_error_free(error);
        if (!d) return nullptr;
        resolved_.push_back(d);
        top_ = d;
    }
    return as_data(top_)->data;
}

void* ioctl_call::pointee(std::size_t at, std::size_t len) {
    // Also null as long as arg() has not succeeded.
    if (!top_ || len == 0) return nullptr;
    GError* error = nullptr;
    UMockdevIoctlData* d = umockdev_ioctl_data_resolve(as_data(top_), at, len, &error);
    if (error) g_error_free(error);
    if (!d) return nullptr;
    resolved_.push_back(d);
    return d->data;
}

unsigned long ioctl_call::file_value(const char* key) const {
    // The number is stored in the pointer itself, not behind it. An unset key gives a null
    // pointer, hence 0, so a stored 0 cannot be told from none.
    return reinterpret_cast<unsigned long>(g_object_get_data(G_OBJECT(client_), key));
}

void ioctl_call::set_file_value(const char* key, unsigned long value) {
    g_object_set_data(G_OBJECT(client_), key, reinterpret_cast<gpointer>(value));
}

// The signals hold this record's address, so it lives behind a unique_ptr: growth of handlers_
// moves the pointers, not the records.
struct mock_dir::handlers {
    ioctl_handler on_ioctl;
    write_handler on_write;
    read_handler on_read;
    UMockdevIoctlBase* base = nullptr;
};

namespace {

// An exception must not unwind through GLib's C frames on the worker thread.
template <class F> reply guarded(F handle) {
    try {
        return handle();
    } catch (...) {
        // An empty ioctl handler ends here too: attach() connects it unchecked, and calling it
        // throws std::bad_function_call.
        return fail(EIO);
    }
}

gboolean finish(UMockdevIoctlClient* client, const reply& r) {
    // The client stays uncompleted, because FALSE passes the request on to umockdev's default
    // handling.
    if (!r.handled) return FALSE;
    umockdev_ioctl_client_complete(client, r.result, r.error);
    return TRUE;
}

gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    auto* h = static_cast<mock_dir::handlers*>(user);
    // The resolved memory goes back to the program on completion, so
    // complete while the call still holds it.
    ioctl_call call(client);
    return finish(client, guarded([&] { return h->on_ioctl(call); }));
}

gboolean on_write(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    auto* h = static_cast<mock_dir::handlers*>(user);
    UMockdevIoctlData* a = umockdev_ioctl_client_get_arg(client);
    return finish(client, guarded([&] { return h->on_write(a->data, std::size_t(a->data_len)); }));
}

// Not handled: umockdev then lets the read reach the node.
gboolean on_read(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    auto* h = static_cast<mock_dir::handlers*>(user);
    UMockdevIoctlData* a = umockdev_ioctl_client_get_arg(client);
    return finish(client, guarded([&] { return h->on_read(std::size_t(a->data_len)); }));
}

} // namespace

mock_dir::mock_dir() {
    UMockdevTestbed* bed = umockdev_testbed_new();
    testbed_ = bed;
    gchar* root = umockdev_testbed_get_root_dir(bed);
    root_ = root;
    g_free(root);
}

mock_dir::~mock_dir() {
    // Stops the worker thread before the handlers it calls go away.
    g_object_unref(testbed_);
    // The records are still alive here, since members are destroyed after this body.
    for (auto& h : handlers_) g_object_unref(h->base);
    for (int fd : files_) close(fd);
}

void mock_dir::add_device(const std::string& record) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(static_cast<UMockdevTestbed*>(testbed_), record.c_str(),
                                          &error))
        throw std::runtime_error("umockdev device: " + take_error(error));
}

void mock_dir::attach(const std::string& devnode, ioctl_handler on_ioctl_fn,
                      write_handler on_write_fn, read_handler on_read_fn) {
    auto h = std::make_unique<handlers>();
    h->on_ioctl = std::move(on_ioctl_fn);
    h->on_write = std::move(on_write_fn);
    h->on_read = std::move(on_read_fn);
    h->base = umockdev_ioctl_base_new();
    g_signal_connect(h->base, "handle-ioctl", G_CALLBACK(on_ioctl), h.get());
    if (h->on_write) g_signal_connect(h->base, "handle-write", G_CALLBACK(on_write), h.get());
    if (h->on_read) g_signal_connect(h->base, "handle-read", G_CALLBACK(on_read), h.get());
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(static_cast<UMockdevTestbed*>(testbed_), devnode.c_str(),
                                       h->base, &error)) {
        // The record is not in handlers_ yet, so the destructor would not release this base.
        g_object_unref(h->base);
        throw std::runtime_error("umockdev attach " + devnode + ": " + take_error(error));
    }
    handlers_.push_back(std::move(h));
}

int mock_dir::dev_fd(const std::string& devnode) {
    // Not entered in files_, so the destructor does not close it itself.
    return umockdev_testbed_get_dev_fd(static_cast<UMockdevTestbed*>(testbed_), devnode.c_str());
}

} // namespace kit::detail

namespace kit::detail {

int mock_dir::backing_file(const std::string& devnode) {
    // The node path brings its own slash: "/dev/fb0" is appended to the root as it is. Each call
    // opens a new descriptor, which the destructor closes, so callers must not close it.
    int fd = open((root_ + devnode).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("no backing file for " + devnode);
    files_.push_back(fd);
    return fd;
}

} // namespace kit::detail
