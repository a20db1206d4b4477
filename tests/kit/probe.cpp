// A stand-in for the product in the kit's own tests: it makes the calls the
// programs make on each device (open, ioctl, mmap, poll, read, write, stat,
// fopen, access) and prints what the kernel answered, one line per step.
//   vxkit-probe fb                 geometry, unblank, fill the mapping
//   vxkit-probe midi N TIMEOUT_MS  cards file, id, stat, PARAMS, init, read N bytes
//   vxkit-probe framing VERSION MODE  declare VERSION (hex, or - for none), ask for
//                                  input MODE; then again on a new open, undeclared
//   vxkit-probe send HEX           a bounded write of HEX with the 250 ms rule
//   vxkit-probe input TIMEOUT_MS   names of event0..7, then events read
//   vxkit-probe drm                mode setting on the first card with a 320x240 or 240x320 mode
//   vxkit-probe stat PATH          the device number of PATH
//   vxkit-probe hold PATH          opens PATH, prints "held", waits for a signal
//   vxkit-probe access PATH        access(PATH, F_OK)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/input.h>
#include <poll.h>
#include <sound/asound.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "drm_uapi.hpp"

namespace {

// The monotonic clock keeps the deadlines right when the wall clock is set during a run.
long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Reads errno on failure, so nothing that may change errno can come between the call and this.
// Callers whose function signals failure by a pointer pass -1 themselves. The result is handed
// back so that a step can be printed and tested in one expression.
int report(const char* step, int rc) {
    if (rc < 0)
        std::printf("%s: %s\n", step, std::strerror(errno));
    else
        std::printf("%s: ok %d\n", step, rc);
    return rc;
}

int probe_fb() {
    int fd = open("/dev/fb0", O_RDWR);
    if (report("open", fd) < 0) return 1;
    fb_var_screeninfo v{};
    fb_fix_screeninfo f{};
    if (report("vscreeninfo", ioctl(fd, FBIOGET_VSCREENINFO, &v)) < 0) return 1;
    if (report("fscreeninfo", ioctl(fd, FBIOGET_FSCREENINFO, &f)) < 0) return 1;
    std::printf("geometry %ux%u %ubpp line %u\n", v.xres, v.yres, v.bits_per_pixel, f.line_length);
    // A refusal is printed and the probe carries on, so the mapping is still tested.
    report("unblank", ioctl(fd, FBIOBLANK, FB_BLANK_UNBLANK));
    // Whole lines with their padding are mapped: 2048 * 272 = 557056 bytes for a 480x272 panel
    // with 2048-byte lines.
    std::size_t size = std::size_t(f.line_length) * v.yres;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The comma expression prints the error first and then returns 1; the other probes use the
    // same form.
    if (map == MAP_FAILED) return report("mmap", -1), 1;
    // Pixel (x, y) becomes 0x00XXXYYY: easy to check at any coordinate.
    auto* px = static_cast<std::uint32_t*>(map);
    // Lines lie line_length / 4 words apart, not xres. The two coordinates stay distinct in the
    // word while y is below 4096.
    for (unsigned y = 0; y < v.yres; ++y)
        for (unsigned x = 0; x < v.xres; ++x) px[y * (f.line_length / 4) + x] = x << 12 | y;
    msync(map, size, MS_SYNC);
    return 0;
}

// The space comes before each byte, so the line has no trailing blank, and with no bytes the label
// stands alone.
void print_hex(const char* label, const unsigned char* b, std::size_t n) {
    std::printf("%s", label);
    for (std::size_t i = 0; i < n; ++i) std::printf(" %02X", b[i]);
    std::printf("\n");
}

int probe_stat(const char* path) {
    struct stat st{};
    if (report("stat", stat(path, &st)) < 0) return 1;
    std::printf("rdev %u:%u %s\n", major(st.st_rdev), minor(st.st_rdev),
                S_ISCHR(st.st_mode) ? "char" : "other");
    return 0;
}

int probe_midi(int want, int timeout_ms) {
    FILE* cards = std::fopen("/proc/asound/cards", "r");
    if (!cards) return report("cards", -1), 1;
    char line[256];
    int card = -1;
    // Stops at the first line that has both the text and a leading number. A line with the text
    // but no number leaves card at -1, and the search goes on.
    while (card < 0 && std::fgets(line, sizeof line, cards))
        if (std::strstr(line, "Control Surface")) std::sscanf(line, " %d [", &card);
    std::fclose(cards);
    std::printf("card %d\n", card);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/asound/card%d/id", card);
    if (FILE* id = std::fopen(path, "r")) {
        // fgets keeps the newline of the file, so the format adds none.
        if (std::fgets(line, sizeof line, id)) std::printf("id %s", line);
        std::fclose(id);
    }
    std::snprintf(path, sizeof path, "/dev/snd/midiC%dD0", card);
    probe_stat(path);
    // Non-blocking, so that the poll below decides how long the probe waits and a read cannot hang
    // past the deadline.
    int fd = open(path, O_RDWR | O_NONBLOCK);
    if (report("open", fd) < 0) return 1;
    // Zeroed because the reserved bytes go to the driver too, and the smoke test checks that they
    // arrive as zero.
    snd_rawmidi_params p{};
    p.stream = SNDRV_RAWMIDI_STREAM_INPUT;
    p.buffer_size = 4096;
    p.avail_min = 1;
    if (report("params", ioctl(fd, SNDRV_RAWMIDI_IOCTL_PARAMS, &p)) < 0) return 1;
    const unsigned char init[] = {0xF0, 0x47, 0x7F, 0x5C, 0x42, 0x00, 0x00, 0xF7};
    report("write", int(write(fd, init, sizeof init)));
    unsigned char got[256];
    int have = 0;
    long long deadline = now_ms() + timeout_ms;
    // Polls in slices of 10 ms so that the deadline is looked at often. Each read asks for the
    // missing bytes alone: after 2 of 6 it asks for 4 and puts them behind the first two.
    while (have < want && now_ms() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 10) <= 0) continue;
        ssize_t n = read(fd, got + have, std::size_t(want - have));
        if (n > 0) have += int(n);
    }
    print_hex("read", got, std::size_t(have));
    // A timeout also ends with 0; a short read shows in the printed bytes.
    return 0;
}

int probe_framing(const char* version, unsigned mode) {
    // The second round opens the node afresh and declares nothing, which shows whether a
    // declaration outlives its descriptor. The close at the end of the first round is needed for
    // that.
    for (int round = 0; round < 2; ++round) {
        int fd = open("/dev/snd/midiC1D0", O_RDONLY | O_NONBLOCK);
        if (report("open", fd) < 0) return 1;
        // For "-" this gives 0, which is not used because the declaration is skipped.
        unsigned declared = unsigned(std::strtoul(version, nullptr, 16));
        if (round == 0 && std::strcmp(version, "-") != 0)
            report("pversion", ioctl(fd, SNDRV_RAWMIDI_IOCTL_USER_PVERSION, &declared));
        snd_rawmidi_params p{};
        p.stream = SNDRV_RAWMIDI_STREAM_INPUT;
        p.buffer_size = 4096;
        p.avail_min = 1;
        p.mode = mode;
        report("params", ioctl(fd, SNDRV_RAWMIDI_IOCTL_PARAMS, &p));
        // Printed from the record after the call, so a driver that changed the caller's mode would
        // show here.
        std::printf("mode %u\n", p.mode);
        close(fd);
    }
    return 0;
}

// The bounded writer of the pad lights: 250 ms for the whole message, then
// a lone F7 if a system exclusive message was cut short.
int probe_send(const char* hex) {
    unsigned char msg[256];
    std::size_t n = 0;
    // Takes two digits at a time and drops a single one left at the end. h[0] is tested before
    // h[1], so the loop does not look past the terminator.
    for (const char* h = hex; h[0] && h[1] && n < sizeof msg; h += 2) {
        unsigned v = 0;
        std::sscanf(h, "%2x", &v);
        msg[n++] = static_cast<unsigned char>(v);
    }
    int fd = open("/dev/snd/midiC1D0", O_RDWR | O_NONBLOCK);
    if (report("open", fd) < 0) return 1;
    long long deadline = now_ms() + 250;
    std::size_t done = 0;
    while (done < n && now_ms() < deadline) {
        // Offers the part not yet accepted: once 5 of 12 bytes are through, the next call offers
        // 7.
        ssize_t w = write(fd, msg + done, n - done);
        if (w > 0) {
            // A full or interrupted device is worth another try after up to 10 ms of waiting for
            // room; other errors end the loop at once. errno is looked at only when the write
            // returned a negative value, as a zero is caught first.
            done += std::size_t(w);
        } else if (w == 0 || errno == EAGAIN || errno == EINTR) {
            pollfd pfd{fd, POLLOUT, 0};
            poll(&pfd, 1, 10);
        } else {
            report("write", -1);
            break;
        }
    }
    std::printf("sent %zu of %zu\n", done, n);
    // Needed only for a message cut in the middle: with nothing sent the device has no open
    // message, and with everything sent the message brought its own end. It is tried once, and a
    // failure is just printed.
    if (done > 0 && done < n && msg[0] == 0xF0) {
        const unsigned char end = 0xF7;
        report("end", int(write(fd, &end, 1)));
    }
    return 0;
}

// Asks each of the eight nodes for its name and keeps the first that gives one as the key to
// listen on. Returns 1 if there is none. The end of the wait returns 0, whether by a key release
// or by the timeout, so the printed events tell the two apart.
int probe_input(int timeout_ms) {
    int key = -1;
    for (int i = 0; i < 8; ++i) {
        char path[64], name[64] = {};
        std::snprintf(path, sizeof path, "/dev/input/event%d", i);
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Returns the number of bytes copied, terminator included. A long name can fill the buffer
        // without one, which is why the output is limited to the buffer's size.
        int rc = ioctl(fd, EVIOCGNAME(sizeof name), name);
        if (rc < 0)
            std::printf("event%d name: %s\n", i, std::strerror(errno));
        else
            std::printf("event%d name %d \"%.*s\"\n", i, rc, int(sizeof name), name);
        // The kept descriptor must stay open for the loop below; the others are closed at once.
        if (key < 0 && rc > 0) key = fd; else close(fd);
    }
    if (key < 0) return 1;
    long long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        pollfd pfd{key, POLLIN, 0};
        if (poll(&pfd, 1, 10) <= 0) continue;
        input_event ev{};
        // Drains the events that are waiting. When the queue is empty the non-blocking read
        // returns -1, which ends this loop and leads back to the poll.
        while (read(key, &ev, sizeof ev) == ssize_t(sizeof ev)) {
            std::printf("event %u %u %d\n", ev.type, ev.code, ev.value);
            if (ev.type == EV_KEY && ev.value == 0) return 0;
        }
    }
    return 0;
}


// Repeats a call that a signal interrupted, with the same argument, and reports just the final
// result: two interruptions make three calls and one line of output. Other errors keep their errno
// for report.
int drm_step(int fd, unsigned long request, void* arg, const char* name) {
    int rc;
    while ((rc = ioctl(fd, request, arg)) < 0 && errno == EINTR) {
    }
    return report(name, rc);
}

// The connector, mode and CRTC of the first 320x240 or 240x320 mode; false if none.
bool find_panel(int fd, drm_mode_crtc& set, std::uint32_t& connector) {
    // Room for four of each. The counts tell the kernel that size on the way in and come back as
    // the real numbers, which may be larger, so the loops below also stop at 4.
    std::uint32_t crtcs[4], connectors[4];
    drm_mode_card_res res{};
    res.crtc_id_ptr = reinterpret_cast<std::uintptr_t>(crtcs);
    res.connector_id_ptr = reinterpret_cast<std::uintptr_t>(connectors);
    res.count_crtcs = res.count_connectors = 4;
    if (drm_step(fd, DRM_IOCTL_MODE_GETRESOURCES, &res, "getresources") < 0) return false;
    std::printf("crtcs %u connectors %u\n", res.count_crtcs, res.count_connectors);
    for (unsigned i = 0; i < res.count_connectors && i < 4; ++i) {
        drm_mode_modeinfo modes[32];
        std::uint32_t encoders[16];
        drm_mode_get_connector c{};
        c.connector_id = connectors[i];
        // With zero counts the kernel looks at the connector anew and returns how many modes and
        // encoders it has, without filling arrays.
        if (drm_step(fd, DRM_IOCTL_MODE_GETCONNECTOR, &c, "probe connector") < 0) continue;
        // The counts are then used as the array sizes of the second call, so a connector with more
        // than fits is passed over: 33 modes are too many for 32 places.
        if (c.count_modes < 1 || c.count_modes > 32 || c.count_encoders > 16) continue;
        c.modes_ptr = reinterpret_cast<std::uintptr_t>(modes);
        c.encoders_ptr = reinterpret_cast<std::uintptr_t>(encoders);
        // The first call set this to the number of properties. No arrays are given for them, so it
        // must go back to zero.
        c.count_props = 0;
        if (drm_step(fd, DRM_IOCTL_MODE_GETCONNECTOR, &c, "panel modes") < 0) continue;
        std::printf("connector %u connection %u modes %u\n", c.connector_id, c.connection, c.count_modes);
        // Connection 1 means connected. Any other state is printed above but none of its modes is
        // considered.
        for (unsigned m = 0; m < c.count_modes && c.connection == 1; ++m) {
            unsigned w = modes[m].hdisplay, h = modes[m].vdisplay;
            if (!((w == 320 && h == 240) || (w == 240 && h == 320))) continue;
            for (unsigned e = 0; e < c.count_encoders; ++e) {
                drm_mode_get_encoder enc{};
                enc.encoder_id = encoders[e];
                if (drm_step(fd, DRM_IOCTL_MODE_GETENCODER, &enc, "panel encoder") < 0) continue;
                // Bit k stands for the position in the CRTC list, not for an id: with CRTCs 40 and
                // 41, a mask of 0b10 selects 41.
                for (unsigned k = 0; k < res.count_crtcs && k < 4; ++k)
                    if (enc.possible_crtcs & (1u << k)) {
                        set.crtc_id = crtcs[k];
                        set.mode = modes[m];
                        connector = c.connector_id;
                        return true;
                    }
            }
        }
    }
    return false;
}

int probe_drm() {
    int fd = open("/dev/dri/card0", O_RDWR | O_CLOEXEC);
    if (report("open", fd) < 0) return 1;
    int busy = 0;
    // Another process may still be master, so EBUSY is tried again after 20 ms. The 50th one gives
    // up after 49 pauses, about a second; a different error ends the probe at once.
    while (ioctl(fd, DRM_IOCTL_SET_MASTER, 0) < 0) {
        if (errno != EBUSY || ++busy == 50) return report("set master", -1), 1;
        usleep(20000);
    }
    std::printf("master after %d busy\n", busy);
    drm_mode_crtc set{};
    std::uint32_t connector = 0;
    if (!find_panel(fd, set, connector)) return std::printf("no matching panel\n"), 1;
    drm_mode_create_dumb dumb{};
    dumb.width = set.mode.hdisplay;
    dumb.height = set.mode.vdisplay;
    dumb.bpp = 32;
    if (drm_step(fd, DRM_IOCTL_MODE_CREATE_DUMB, &dumb, "create dumb") < 0) return 1;
    drm_mode_fb_cmd2 fb{};
    fb.width = dumb.width;
    fb.height = dumb.height;
    // The DRM code for 32-bit XRGB, the characters XR24 with the first in the lowest byte:
    // 0x34325258.
    fb.pixel_format = 'X' | 'R' << 8 | '2' << 16 | unsigned('4') << 24;
    fb.handles[0] = dumb.handle;
    fb.pitches[0] = dumb.pitch;
    if (drm_step(fd, DRM_IOCTL_MODE_ADDFB2, &fb, "addfb2") < 0) return 1;
    drm_mode_map_dumb map{};
    map.handle = dumb.handle;
    if (drm_step(fd, DRM_IOCTL_MODE_MAP_DUMB, &map, "map dumb") < 0) return 1;
    // The offset is a key the driver gave out for this buffer, not a position in a file, so it is
    // usable only with this descriptor.
    void* mem = mmap(nullptr, dumb.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(map.offset));
    if (mem == MAP_FAILED) return report("mmap dumb", -1), 1;
    auto* px = static_cast<std::uint32_t*>(mem);
    for (unsigned y = 0; y < dumb.height; ++y)
        for (unsigned x = 0; x < dumb.width; ++x) px[y * (dumb.pitch / 4) + x] = x << 12 | y;
    // The buffer is filled before this point, so the panel shows the finished picture from the
    // start. CRTC and mode are already in set from find_panel.
    set.fb_id = fb.fb_id;
    set.set_connectors_ptr = reinterpret_cast<std::uintptr_t>(&connector);
    set.count_connectors = 1;
    set.mode_valid = 1;
    if (drm_step(fd, DRM_IOCTL_MODE_SETCRTC, &set, "setcrtc") < 0) return 1;
    // One rectangle over the whole buffer, for drivers that update the panel only when told what
    // changed. A refusal is printed and ignored.
    drm_clip_rect clip{0, 0, std::uint16_t(dumb.width), std::uint16_t(dumb.height)};
    drm_mode_fb_dirty_cmd dirty{};
    dirty.fb_id = fb.fb_id;
    dirty.clips_ptr = reinterpret_cast<std::uintptr_t>(&clip);
    dirty.num_clips = 1;
    drm_step(fd, DRM_IOCTL_MODE_DIRTYFB, &dirty, "dirtyfb");
    // Gives up the framebuffer id without switching the CRTC off, as removing it would, so the
    // picture can stay after the probe exits.
    drm_mode_closefb close_fb{fb.fb_id, 0};
    drm_step(fd, DRM_IOCTL_MODE_CLOSEFB, &close_fb, "keep startup frame");
    std::printf("drm %ux%u crtc %u connector %u fb %u\n", dumb.width, dumb.height, set.crtc_id,
                connector, fb.fb_id);
    return 0;
}

int probe_hold(const char* path) {
    int fd = open(path, O_RDWR | O_NONBLOCK);
    if (report("open", fd) < 0) return 1;
    std::printf("held\n");
    // The line has to leave the process before pause, because surface_holder waits for it.
    std::fflush(stdout);
    pause();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before any output. Into a pipe stdout would otherwise be buffered in blocks, and
    // a probe that is killed would lose its last lines.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // A known command with too few arguments matches none of the tests below and ends in the usage
    // text with status 2.
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "fb") return probe_fb();
    if (cmd == "midi" && argc > 3) return probe_midi(std::atoi(argv[2]), std::atoi(argv[3]));
    if (cmd == "framing" && argc > 3)
        return probe_framing(argv[2], unsigned(std::strtoul(argv[3], nullptr, 10)));
    if (cmd == "send" && argc > 2) return probe_send(argv[2]);
    if (cmd == "input" && argc > 2) return probe_input(std::atoi(argv[2]));
    if (cmd == "drm") return probe_drm();
    if (cmd == "stat" && argc > 2) return probe_stat(argv[2]);
    if (cmd == "hold" && argc > 2) return probe_hold(argv[2]);
    // The comparison turns a failed access into exit status 1 and a successful one into 0.
    if (cmd == "access" && argc > 2) return report("access", access(argv[2], F_OK)) < 0;
    std::fprintf(stderr, "usage: vxkit-probe fb|midi|framing|send|input|drm|stat|hold|access ...\n");
    return 2;
}
