// How it works: the card node is file-backed, so the program's mapping of
// its dumb buffer (MAP_DUMB answers offset 0) is that file. The program
// asks for resources, the connector (twice: counts, then arrays), the
// encoder, creates one dumb buffer (the file is sized to it), wraps it in a
// framebuffer, sets the CRTC, and after each frame reports damage with
// DIRTYFB; it waits inside that call, so the file read there is exactly the
// frame it presented.
#include "panel_drm.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

#include "drm_uapi.hpp"



namespace vxsim {

namespace {

// The card has one object of each kind, so fixed ids are enough: the handlers hand these out and
// compare what comes back against them.
constexpr std::uint32_t CRTC_ID = 41, CONNECTOR_ID = 31, ENCODER_ID = 51, FB_ID = 61, HANDLE = 1;

using kit::detail::fail;
using kit::detail::reply;

drm_mode_modeinfo panel_mode(unsigned w, unsigned h) {
    drm_mode_modeinfo m{};
    m.hdisplay = std::uint16_t(w);
    m.hsync_start = std::uint16_t(w + 10);
    m.hsync_end = std::uint16_t(w + 20);
    m.htotal = std::uint16_t(w + 30);
    m.vdisplay = std::uint16_t(h);
    m.vsync_start = std::uint16_t(h + 4);
    m.vsync_end = std::uint16_t(h + 6);
    m.vtotal = std::uint16_t(h + 8);
    m.vrefresh = 60;
    // The clock is in kHz: for 320 x 240 the totals are 350 and 248, and 350 * 248 * 60 / 1000
    // gives 5208.
    m.clock = std::uint32_t(m.htotal) * m.vtotal * 60 / 1000;
    m.type = DRM_MODE_TYPE_DRIVER | DRM_MODE_TYPE_PREFERRED;
    std::snprintf(m.name, sizeof m.name, "%ux%u", w, h);
    return m;
}

// Copies one id into the program's array behind the pointer field at `at`,
// when the program made room for it.
bool put_id(kit::detail::ioctl_call& call, std::size_t at, std::uint32_t room, std::uint32_t id) {
    // No room means the program is only asking for the count, which is a success, and its pointer
    // must not be touched.
    if (room == 0) return true;
    void* out = call.pointee(at, 4);
    if (!out) return false;
    std::memcpy(out, &id, 4);
    return true;
}

} // namespace

panel_drm::panel_drm(kit::detail::mock_dir& dir, bool portrait, presented on_frame)
    : width_(portrait ? 240 : 320), height_(portrait ? 320 : 240), on_frame_(std::move(on_frame)) {
    dir.add_device("P: /devices/platform/vxsim-panel/drm/card0\nN: dri/card0=00\n"
                   "E: SUBSYSTEM=drm\nE: DEVNAME=/dev/dri/card0\nA: dev=226:0\n");
    // The file must be known before the handler is attached, since create_dumb and dirty work on
    // it. The handler captures this, so the object has to outlive the requests it answers.
    backing_ = dir.backing_file("/dev/dri/card0");
    dir.attach("/dev/dri/card0", [this](kit::detail::ioctl_call& call) { return answer(call); });
}

reply panel_drm::answer(kit::detail::ioctl_call& call) {
    switch (call.request()) {
    case DRM_IOCTL_SET_MASTER:
    case DRM_IOCTL_DROP_MASTER:
        return {};
    case DRM_IOCTL_MODE_GETRESOURCES:
        return resources(call);
    case DRM_IOCTL_MODE_GETCONNECTOR:
        return connector(call);
    case DRM_IOCTL_MODE_GETENCODER: {
        auto* e = call.arg<drm_mode_get_encoder>();
        if (!e) return fail(EFAULT);
        if (e->encoder_id != ENCODER_ID) return fail(ENOENT);
        e->encoder_type = DRM_MODE_ENCODER_DSI;
        e->crtc_id = 0;
        // This is a bit mask over the CRTC list of the resources answer: bit 0 stands for its
        // first and only entry.
        e->possible_crtcs = 1;
        e->possible_clones = 0;
        return {};
    }
    case DRM_IOCTL_MODE_CREATE_DUMB:
        return create_dumb(call);
    case DRM_IOCTL_MODE_ADDFB2: {
        auto* a = call.arg<drm_mode_fb_cmd2>();
        if (!a) return fail(EFAULT);
        if (a->handles[0] != HANDLE) return fail(ENOENT);
        a->fb_id = FB_ID;
        return {};
    }
    case DRM_IOCTL_MODE_MAP_DUMB: {
        auto* a = call.arg<drm_mode_map_dumb>();
        if (!a) return fail(EFAULT);
        if (a->handle != HANDLE) return fail(ENOENT);
        // The mapping has to begin where dirty starts reading, which is also offset 0.
        a->offset = 0;
        return {};
    }
    // Setting the CRTC succeeds without presenting anything; a frame reaches the callback only
    // through dirty.
    case DRM_IOCTL_MODE_SETCRTC:
    case DRM_IOCTL_MODE_CLOSEFB:
        return {};
    case DRM_IOCTL_MODE_DIRTYFB:
        return dirty(call);
    default:
        return kit::detail::not_handled();
    }
}

reply panel_drm::resources(kit::detail::ioctl_call& call) {
    auto* r = call.arg<drm_mode_card_res>();
    if (!r) return fail(EFAULT);
    // On entry the counts say how much room the program's arrays have, so the ids are copied
    // before the counts are overwritten below with the real ones.
    if (!put_id(call, offsetof(drm_mode_card_res, crtc_id_ptr), r->count_crtcs, CRTC_ID) ||
        !put_id(call, offsetof(drm_mode_card_res, connector_id_ptr), r->count_connectors,
                CONNECTOR_ID) ||
        !put_id(call, offsetof(drm_mode_card_res, encoder_id_ptr), r->count_encoders, ENCODER_ID))
        return fail(EFAULT);
    r->count_fbs = 0;
    r->count_crtcs = r->count_connectors = r->count_encoders = 1;
    r->min_width = r->min_height = 1;
    r->max_width = r->max_height = 4096;
    return {};
}

reply panel_drm::connector(kit::detail::ioctl_call& call) {
    auto* c = call.arg<drm_mode_get_connector>();
    if (!c) return fail(EFAULT);
    if (c->connector_id != CONNECTOR_ID) return fail(ENOENT);
    if (!put_id(call, offsetof(drm_mode_get_connector, encoders_ptr), c->count_encoders,
                ENCODER_ID))
        return fail(EFAULT);
    // A first call with count 0 skips the copy and just learns that there is one mode; the second
    // brings an array and gets it filled.
    if (c->count_modes >= 1) {
        void* out = call.pointee(offsetof(drm_mode_get_connector, modes_ptr), sizeof(drm_mode_modeinfo));
        if (!out) return fail(EFAULT);
        drm_mode_modeinfo m = panel_mode(width_, height_);
        std::memcpy(out, &m, sizeof m);
    }
    c->count_modes = c->count_encoders = 1;
    c->count_props = 0;
    // No encoder is reported as current, so the program has to choose one from the encoder list.
    c->encoder_id = 0;
    c->connector_type = DRM_MODE_CONNECTOR_DSI;
    c->connector_type_id = 1;
    c->connection = 1;
    c->mm_width = 70;
    c->mm_height = 52;
    return {};
}

reply panel_drm::create_dumb(kit::detail::ioctl_call& call) {
    auto* d = call.arg<drm_mode_create_dumb>();
    if (!d) return fail(EFAULT);
    if (!d->width || !d->height || d->bpp != 32) return fail(EINVAL);
    // Rows carry no padding: a width of 320 gives a pitch of 1280, and 240 rows make 307200 bytes.
    // dirty relies on this when it reads the whole image as one run of pixels.
    std::uint32_t pitch = d->width * 4;
    // The file is resized before the geometry is stored, so a failure leaves the previous geometry
    // in place. The cast widens the product before the multiplication.
    if (ftruncate(backing_, off_t(pitch) * d->height) != 0) return fail(ENOMEM);
    d->handle = HANDLE;
    d->pitch = pitch;
    d->size = std::uint64_t(pitch) * d->height;
    std::lock_guard lock(mutex_);
    pitch_ = pitch;
    dumb_width_ = d->width;
    dumb_height_ = d->height;
    return {};
}

reply panel_drm::dirty(kit::detail::ioctl_call& call) {
    auto* d = call.arg<drm_mode_fb_dirty_cmd>();
    if (!d) return fail(EFAULT);
    if (d->fb_id != FB_ID) return fail(ENOENT);
    panel_frame f;
    {
        // The lock covers just the copy of the geometry, so neither the file read nor the callback
        // holds up another user of the mutex.
        std::lock_guard lock(mutex_);
        f.width = dumb_width_;
        f.height = dumb_height_;
    }
    f.pixels.resize(std::size_t(f.width) * f.height);
    std::size_t bytes = f.pixels.size() * 4;
    // Without a dumb buffer the size is 0 and no frame is passed on; a short read drops the frame
    // too. The program gets a success in either case. The callback runs before the reply is
    // returned, so a slow one delays the program.
    if (bytes && pread(backing_, f.pixels.data(), bytes, 0) == ssize_t(bytes)) on_frame_(std::move(f));
    return {};
}

} // namespace vxsim
