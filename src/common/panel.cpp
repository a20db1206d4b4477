// Writing to the control surface. The raw MIDI descriptor is non-blocking:
// each message is written in pieces as the kernel accepts them, waiting in
// poll() for writability between pieces, until a 250 ms deadline. A system
// exclusive message cut short is closed with F7 so that the surface's parser
// does not swallow the next message; when even that byte is refused, it is
// owed, and the next message goes out only after it.
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "clock.hpp"
#include "surface.hpp"

// The surface descriptor: opened by the pick loops, read by them and written
// here; it stays open until the program exits.
int panel = -1;

// A system exclusive message on panel was cut and its F7 is still owed.
static bool sysex_open = false;

static constexpr int64_t SEND_DEADLINE_MS = 250;
static constexpr int WRITABLE_WAIT_MS = 10;
static constexpr uint8_t SYSEX_START = 0xF0;
static constexpr uint8_t SYSEX_END = 0xF7;

static void wait_writable() {
    pollfd p{panel, POLLOUT, 0};
    poll(&p, 1, WRITABLE_WAIT_MS);
}

// The number of bytes written before the deadline or a hard error. The
// first write is always tried: a process held off the processor past the
// deadline (a loaded system) still sends what the kernel takes at once.
static size_t write_until(const uint8_t* bytes, size_t count, int64_t deadline) {
    size_t done = 0;
    do {
        ssize_t r = write(panel, bytes + done, count - done);
        if (r > 0)
            done += size_t(r);
        else if (r == 0 || errno == EAGAIN || errno == EINTR)
            wait_writable();
        else
            break;
    } while (done < count && now_ms() < deadline);
    return done;
}

void panel_send(const uint8_t* bytes, size_t count) {
    int64_t deadline = now_ms() + SEND_DEADLINE_MS;
    // The surface would read the new message as the rest of the cut one.
    if (sysex_open && write_until(&SYSEX_END, 1, deadline) == 0)
        return;
    sysex_open = false;
    size_t done = write_until(bytes, count, deadline);
    if (done > 0 && done < count && bytes[0] == SYSEX_START)
        sysex_open = write(panel, &SYSEX_END, 1) != 1;
}

void panel_close() {
    if (panel >= 0)
        close(panel);
    panel = -1;
    sysex_open = false; // a port opened later starts clean
}

void panel_init() {
    static constexpr uint8_t INIT[] = {0xF0, 0x47, 0x7F, 0x5C, 0x42, 0x00, 0x00, 0xF7};
    panel_send(INIT, sizeof INIT);
}

void pads_light(const pad_colours& colours, int n, int sel, int off) {
    static constexpr uint8_t DARK[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++) {
        const uint8_t* rgb = off || i >= n ? DARK : i == sel ? colours.selected : colours.other;
        const uint8_t msg[12] = {0xF0, 0x47, 0x7F, 0x5C,   0x65,   0x00,
                                 0x04, uint8_t(i), rgb[0], rgb[1], rgb[2], 0xF7};
        panel_send(msg, sizeof msg);
    }
}
