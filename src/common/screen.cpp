// DRM/KMS output for panels that have no fbdev emulation.
//
// How it works: on the first card node "/dev/dri/card%u" that can be opened,
// become DRM master (waiting out another master for about a second), read
// the card's resources, probe each connector for its modes and take the
// first connected one that lists a 320 x 240 or 240 x 320 mode with an
// encoder that can drive one of the card's CRTCs. Then create one dumb
// buffer of the mode's size, wrap it in a framebuffer (XRGB8888), map it,
// clear it and show it with SETCRTC. Frames are copied into the mapping by
// fb_flush and announced with DIRTYFB, until a driver answers that it has
// no use for the announcement. Everything a failed step set up is released
// by closing the card descriptor.
#include "screen.hpp"

#include "drm_uapi.hpp"

#include <drm_fourcc.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

// The one DRM output of the process; fb_flush reads it on every frame.
drm_display drm_panel;

namespace {

// Cleared by the first DIRTYFB that fails with ENOSYS: that driver scans the
// dumb buffer out as it is (bochs does), so asking again would only repeat
// the message at every frame.
bool dirtyfb_wanted = true;

constexpr int MAX_CARDS = 16;
constexpr unsigned MAX_CRTCS = 4, MAX_CONNECTORS = 4, MAX_MODES = 32, MAX_ENCODERS = 16;
constexpr unsigned MAX_CLIPS = 256;
constexpr int MASTER_ATTEMPTS = 50;

struct panel_match {
    uint32_t connector;
    uint32_t crtc;
    drm_mode_modeinfo mode;
};

template <typename T> uint64_t user_pointer(T* p) { return reinterpret_cast<uintptr_t>(p); }

void sleep_ms(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

int become_master(int fd) {
    for (int attempt = 1;; attempt++) {
        if (ioctl(fd, DRM_IOCTL_SET_MASTER, 0) == 0) return 0;
        if (errno != EBUSY || attempt == MASTER_ATTEMPTS) {
            std::fprintf(stderr, "drm set master: %s\n", std::strerror(errno));
            return -1;
        }
        sleep_ms(20);
    }
}

bool qualifies(const drm_mode_modeinfo& m) {
    return (m.hdisplay == 320 && m.vdisplay == 240) || (m.hdisplay == 240 && m.vdisplay == 320);
}

// The CRTC id that one of the connector's encoders can drive, or 0.
uint32_t crtc_for(int fd, const uint32_t* encoders, unsigned count, const uint32_t* crtcs,
                  unsigned crtc_count) {
    for (unsigned i = 0; i < count; i++) {
        drm_mode_get_encoder enc{};
        enc.encoder_id = encoders[i];
        if (drm_call(fd, DRM_IOCTL_MODE_GETENCODER, &enc, "panel encoder") < 0) continue;
        for (unsigned k = 0; k < crtc_count; k++)
            if (enc.possible_crtcs & (1u << k)) {
                if (crtcs[k]) return crtcs[k];
                break;
            }
    }
    return 0;
}

bool match_connector(int fd, uint32_t id, const uint32_t* crtcs, unsigned crtc_count,
                     panel_match& out) {
    drm_mode_get_connector probe{};
    probe.connector_id = id;
    if (drm_call(fd, DRM_IOCTL_MODE_GETCONNECTOR, &probe, "probe connector") < 0) return false;
    if (probe.count_modes < 1 || probe.count_modes > MAX_MODES) return false;
    if (probe.count_encoders > MAX_ENCODERS) return false;

    drm_mode_modeinfo modes[MAX_MODES]{};
    uint32_t encoders[MAX_ENCODERS]{};
    drm_mode_get_connector conn{};
    conn.connector_id = id;
    conn.modes_ptr = user_pointer(modes);
    conn.encoders_ptr = user_pointer(encoders);
    conn.count_modes = probe.count_modes;
    conn.count_encoders = probe.count_encoders;
    if (drm_call(fd, DRM_IOCTL_MODE_GETCONNECTOR, &conn, "panel modes") < 0) return false;
    if (conn.connection != 1 || conn.count_modes == 0 || conn.count_modes > MAX_MODES ||
        conn.count_encoders > MAX_ENCODERS)
        return false;

    for (unsigned m = 0; m < conn.count_modes; m++) {
        if (!qualifies(modes[m])) continue;
        uint32_t crtc = crtc_for(fd, encoders, conn.count_encoders, crtcs, crtc_count);
        if (crtc) {
            out = {id, crtc, modes[m]};
            return true;
        }
    }
    return false;
}

// 1 with a match, 0 without one, -1 when the card is rejected outright.
int find_panel(int fd, panel_match& out) {
    uint32_t crtcs[MAX_CRTCS]{}, connectors[MAX_CONNECTORS]{};
    drm_mode_card_res res{};
    res.crtc_id_ptr = user_pointer(crtcs);
    res.connector_id_ptr = user_pointer(connectors);
    res.count_crtcs = MAX_CRTCS;
    res.count_connectors = MAX_CONNECTORS;
    if (drm_call(fd, DRM_IOCTL_MODE_GETRESOURCES, &res, "getresources") < 0) return -1;
    if (res.count_crtcs == 0 || res.count_crtcs > MAX_CRTCS || res.count_connectors > MAX_CONNECTORS)
        return -1;
    for (unsigned i = 0; i < res.count_connectors; i++)
        if (match_connector(fd, connectors[i], crtcs, res.count_crtcs, out)) return 1;
    return 0;
}

// Dumb buffer, framebuffer, mapping, mode: steps that the card descriptor's
// close undoes when a later one fails.
int show_buffer(drm_display* d, const panel_match& p) {
    drm_mode_create_dumb dumb{};
    dumb.width = p.mode.hdisplay;
    dumb.height = p.mode.vdisplay;
    dumb.bpp = 32;
    if (drm_call(d->fd, DRM_IOCTL_MODE_CREATE_DUMB, &dumb, "create dumb") < 0) return -1;

    drm_mode_fb_cmd2 fbcmd{};
    fbcmd.width = p.mode.hdisplay;
    fbcmd.height = p.mode.vdisplay;
    fbcmd.pixel_format = DRM_FORMAT_XRGB8888;
    fbcmd.handles[0] = dumb.handle;
    fbcmd.pitches[0] = dumb.pitch;
    if (drm_call(d->fd, DRM_IOCTL_MODE_ADDFB2, &fbcmd, "addfb2") < 0) return -1;

    drm_mode_map_dumb map{};
    map.handle = dumb.handle;
    if (drm_call(d->fd, DRM_IOCTL_MODE_MAP_DUMB, &map, "map dumb") < 0) return -1;
    void* pixels = mmap(nullptr, dumb.size, PROT_READ | PROT_WRITE, MAP_SHARED, d->fd,
                        static_cast<off_t>(map.offset));
    if (pixels == MAP_FAILED) {
        std::perror("mmap dumb");
        return -1;
    }
    std::memset(pixels, 0, dumb.size);

    uint32_t connector = p.connector;
    drm_mode_crtc crtc{};
    crtc.crtc_id = p.crtc;
    crtc.fb_id = fbcmd.fb_id;
    crtc.set_connectors_ptr = user_pointer(&connector);
    crtc.count_connectors = 1;
    crtc.mode_valid = 1;
    crtc.mode = p.mode;
    if (drm_call(d->fd, DRM_IOCTL_MODE_SETCRTC, &crtc, "setcrtc") < 0) {
        munmap(pixels, dumb.size);
        return -1;
    }

    d->map = static_cast<uint32_t*>(pixels);
    d->stride = dumb.pitch / 4;
    d->fb_id = fbcmd.fb_id;
    d->size = dumb.size;
    d->active = 1;
    d->portrait = p.mode.vdisplay == 320;
    return 0;
}

} // namespace

int drm_call(int fd, unsigned long request, void* arg, const char* step) {
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        int error = errno; // kept for the caller: printing may change it
        std::fprintf(stderr, "drm %s: %s\n", step, std::strerror(error));
        errno = error;
    }
    return r;
}

int open_card_display(drm_display* d, const char* path) {
    *d = drm_display{};
    d->fd = open(path, O_RDWR | O_CLOEXEC);
    if (d->fd < 0) {
        if (errno != ENOENT) std::perror(path);
        return -1;
    }
    panel_match match{};
    int found = become_master(d->fd) < 0 ? -1 : find_panel(d->fd, match);
    if (found == 0) std::fprintf(stderr, "%s: no matching panel\n", path);
    if (found <= 0 || show_buffer(d, match) < 0) {
        screen_close(d);
        return -1;
    }
    std::fprintf(stderr, "drm %ux%u crtc %u connector %u fb %u\n", match.mode.hdisplay,
                 match.mode.vdisplay, match.crtc, match.connector, d->fb_id);
    return 0;
}

int screen_open(drm_display* d) {
    for (unsigned i = 0; i < MAX_CARDS; i++) {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/dri/card%u", i);
        if (open_card_display(d, path) == 0) return 0;
    }
    std::fputs("No usable MPC panel on DRM cards\n", stderr);
    return -1;
}

void screen_flush(drm_display* d, const dirty_rect* rects, int count) {
    if (!d->map || count <= 0 || !rects || !dirtyfb_wanted) return;
    drm_clip_rect clips[MAX_CLIPS];
    unsigned n = 0;
    for (int i = 0; i < count && i < int(MAX_CLIPS); i++) {
        const dirty_rect& r = rects[i];
        if (r.x1 >= r.x2 || r.y1 >= r.y2) continue;
        clips[n++] = {static_cast<unsigned short>(r.x1), static_cast<unsigned short>(r.y1),
                      static_cast<unsigned short>(r.x2), static_cast<unsigned short>(r.y2)};
    }
    if (n == 0) return;
    drm_mode_fb_dirty_cmd cmd{};
    cmd.fb_id = d->fb_id;
    cmd.num_clips = n;
    cmd.clips_ptr = user_pointer(clips);
    if (drm_call(d->fd, DRM_IOCTL_MODE_DIRTYFB, &cmd, "dirtyfb") < 0 && errno == ENOSYS)
        dirtyfb_wanted = false;
}

int screen_keep_frame(drm_display* d) {
    if (!d->active) return 1;
    drm_mode_closefb closefb{};
    closefb.fb_id = d->fb_id;
    if (drm_call(d->fd, DRM_IOCTL_MODE_CLOSEFB, &closefb, "keep startup frame") < 0) return -1;
    munmap(d->map, d->size);
    close(d->fd);
    d->map = nullptr;
    d->fd = -1;
    d->active = 0;
    return 0;
}

void screen_close(drm_display* d) {
    if (d->active && d->map) {
        std::memset(d->map, 0, d->size);
        dirty_rect whole = d->portrait ? dirty_rect{0, 0, 240, 320} : dirty_rect{0, 0, 320, 240};
        screen_flush(d, &whole, 1);
    }
    if (d->map) munmap(d->map, d->size);
    d->map = nullptr;
    if (d->fd >= 0) {
        ioctl(d->fd, DRM_IOCTL_DROP_MASTER, 0);
        close(d->fd);
        d->fd = -1;
    }
    d->active = 0;
}
