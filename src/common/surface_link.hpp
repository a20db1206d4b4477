#pragma once
// Keeping the control surface through USB drop-outs. When the surface goes
// (unplugged, its gadget unbound), the kernel reports an error on the open
// descriptor and fails its reads and writes with ENODEV. The descriptor is
// then closed and the surface looked for again by the steps of open_card,
// quietly, every SURFACE_RETRY_MS until it is back; panel is -1 meanwhile,
// which poll skips, so the loops sleep between looks.
#include <poll.h>

#include <cstddef>
#include <cstdint>

inline constexpr int SURFACE_RETRY_MS = 250;

struct surface_link {
    const char* program; // the prefix of the lines on standard error
    bool lost;           // the surface went and is looked for
    int64_t retry_at;    // while lost: the next look
};

// open_card into panel, up to 20 attempts 100 ms apart (the wait also
// follows the last); 0 when open, -1 with panel -1 when all failed.
int surface_connect(const char* program);

// The next look for a lost surface, or NO_WAKE.
int64_t surface_wake_at(const surface_link& link);

// After a wait in which panel was polled for POLLIN: what the surface sent,
// up to size bytes; 0 when nothing came. An error or hang-up on the
// descriptor, or a read that fails (ENODEV after an unbind) or meets the
// end of the port, loses the surface.
size_t surface_read(surface_link& link, short revents, uint8_t* bytes, size_t size);

// While the surface is lost and a look is due, looks for it. True when it
// came back: the caller sends the initialisation message and the pad
// lights again.
bool surface_back(surface_link& link);
