// The shim's reading path: the bytes a host reads from the surface port,
// handed to scan in plain or framed mode (the first byte chooses, through
// the host's parameter request as the shim sees it) and cut into reads of
// sizes the input gives. The hold gesture may fire; its script is started
// by a stand-in that does nothing.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <vector>

#include "fuzz_files.hpp"
#include "gesture.hpp"
#include "port.hpp"

namespace {

// A real descriptor: the shim takes the identity of the file it watches.
int port_fd = -1;

// The raw MIDI parameter request on the input stream, framing bit in mode,
// after the protocol declaration that makes the kernel honour it.
void request_framing(bool on) {
    uint32_t version = 2 << 16 | 0 << 8 | 2;
    ioctl_done(port_fd, (1ul << 30) | (sizeof version << 16) | ('W' << 8) | 0x02, &version, 0);
    unsigned char params[40] = {};
    int32_t stream = 1;
    uint32_t mode = on ? 1 : 0;
    memcpy(params, &stream, sizeof stream);
    memcpy(params + 28, &mode, sizeof mode);
    unsigned long request = (2ul << 30) | (sizeof params << 16) | ('W' << 8) | 0x10;
    ioctl_done(port_fd, request, params, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        std::string back = fuzz_file("back.sh", reinterpret_cast<const uint8_t*>("exit 0\n"), 7);
        setenv("VXMK_BACK", back.c_str(), 1);
        setenv("VXMK_HOLD_MS", "0", 1);
        setenv("VXMK_DEV", "/vxmk-fuzz-port", 1);
        port_fd = open(back.c_str(), O_RDONLY | O_CLOEXEC);
        opened(port_fd, "/vxmk-fuzz-port", 0);
        return true;
    }();
    (void)once;
    if (size < 2) return -1;
    request_framing(data[0] & 1);
    if (data[0] & 2) opened(port_fd, "/vxmk-fuzz-port", 0); // a reopen resets the parser
    std::vector<uint8_t> copy(data + 2, data + size);
    size_t chunk = 1 + data[1];
    for (size_t at = 0; at < copy.size(); at += chunk) {
        size_t len = std::min(chunk, copy.size() - at);
        // The shim reads the host's buffer, so give it exactly that much.
        std::vector<uint8_t> read_buffer(copy.begin() + long(at), copy.begin() + long(at + len));
        scan(read_buffer.data(), static_cast<ssize_t>(len));
        FUZZ_CHECK(memcmp(read_buffer.data(), copy.data() + at, len) == 0);
    }
    scan(copy.data(), 0);
    scan(copy.data(), -1);
    return 0;
}
