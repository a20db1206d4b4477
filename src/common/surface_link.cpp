#include "surface_link.hpp"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "clock.hpp"
#include "input_wait.hpp"
#include "surface.hpp"

static constexpr int OPEN_ATTEMPTS = 20, OPEN_RETRY_MS = 100;
static constexpr short GONE_EVENTS = POLLERR | POLLHUP | POLLNVAL;

int surface_connect(const char* program) {
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; attempt++) {
        panel = open_card();
        if (panel >= 0)
            return 0;
        if (attempt == 0)
            fprintf(stderr, "%s: waiting for the control surface (%d attempts, %d ms apart)\n",
                    program, OPEN_ATTEMPTS, OPEN_RETRY_MS);
        poll(nullptr, 0, OPEN_RETRY_MS);
    }
    return -1;
}

static void lose(surface_link& link) {
    panel_close();
    link.lost = true;
    link.retry_at = now_ms() + SURFACE_RETRY_MS;
    fprintf(stderr, "%s: control surface gone, looking for it every %d ms\n", link.program,
            SURFACE_RETRY_MS);
}

int64_t surface_wake_at(const surface_link& link) { return link.lost ? link.retry_at : NO_WAKE; }

size_t surface_read(surface_link& link, short revents, uint8_t* bytes, size_t size) {
    if (panel < 0)
        return 0;
    // A gone surface's reads fail anyway: the kernel reports POLLERR, a
    // pty standing in for it a hang-up.
    if (revents & GONE_EVENTS) {
        lose(link);
        return 0;
    }
    if (!(revents & POLLIN))
        return 0;
    ssize_t got = read(panel, bytes, size);
    // ENODEV is what an unbind gives; any other end of the port (EOF, an
    // error that is not a mere retry) would otherwise keep poll ready.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
        lose(link);
    return got > 0 ? size_t(got) : 0;
}

bool surface_back(surface_link& link) {
    if (!link.lost || now_ms() < link.retry_at)
        return false;
    panel = open_card(true);
    if (panel < 0) {
        link.retry_at = now_ms() + SURFACE_RETRY_MS;
        return false;
    }
    link.lost = false;
    fprintf(stderr, "%s: control surface back\n", link.program);
    return true;
}
