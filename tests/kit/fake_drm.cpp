/*
 * Plays a DRM card for a program under test, answering its mode-setting ioctls from the
 * configuration. Each call enters through answer, which finds the request's name, applies a
 * configured interruption or failure or else hands over to dispatch, and logs the outcome.
 * create_dumb sizes the backing file that snapshot later reads the pixels from, while set_crtc and
 * dirty_fb record what the program asked for. The handlers run on umockdev's worker thread and
 * tests read from their own, so mutex_ guards the buffer's geometry and both record lists.
 */
#include "fake_drm.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kit {

namespace {

struct request_name {
    unsigned long request;
    const char* name;
};

// The names are also the keys of the interrupt and fail settings and what dispatch compares. A
// request added here needs its own branch there, or it would be handled as CLOSEFB.
constexpr request_name REQUESTS[] = {
    {DRM_IOCTL_SET_MASTER, "SET_MASTER"},       {DRM_IOCTL_DROP_MASTER, "DROP_MASTER"},
    {DRM_IOCTL_MODE_GETRESOURCES, "GETRESOURCES"}, {DRM_IOCTL_MODE_GETCONNECTOR, "GETCONNECTOR"},
    {DRM_IOCTL_MODE_GETENCODER, "GETENCODER"},  {DRM_IOCTL_MODE_CREATE_DUMB, "CREATE_DUMB"},
    {DRM_IOCTL_MODE_ADDFB2, "ADDFB2"},          {DRM_IOCTL_MODE_MAP_DUMB, "MAP_DUMB"},
    {DRM_IOCTL_MODE_SETCRTC, "SETCRTC"},        {DRM_IOCTL_MODE_DIRTYFB, "DIRTYFB"},
    {DRM_IOCTL_MODE_CLOSEFB, "CLOSEFB"},
};

std::string format(const char* fmt, auto... values) {
    // Longer text is cut at 511 characters, which affects the log alone.
    char text[512];
    std::snprintf(text, sizeof text, fmt, values...);
    return text;
}

// Copies n 32-bit ids into the program's array behind the pointer field at `at`.
bool put_ids(detail::ioctl_call& call, std::size_t at, const std::vector<std::uint32_t>& ids,
             std::size_t n) {
    // With nothing to copy the pointer field is not followed, so a program may leave it null.
    // Otherwise n must not exceed ids.size().
    if (n == 0) return true;
    void* out = call.pointee(at, n * 4);
    if (!out) return false;
    std::memcpy(out, ids.data(), n * 4);
    return true;
}

} // namespace

drm_mode_modeinfo mode(std::uint16_t w, std::uint16_t h, std::uint32_t vrefresh) {
    drm_mode_modeinfo m{};
    m.hdisplay = w;
    // The sync pulse lies inside the blanking, so display < sync start < sync end < total holds in
    // both directions.
    m.hsync_start = std::uint16_t(w + 10);
    m.hsync_end = std::uint16_t(w + 20);
    m.htotal = std::uint16_t(w + 30);
    m.vdisplay = h;
    m.vsync_start = std::uint16_t(h + 4);
    m.vsync_end = std::uint16_t(h + 6);
    m.vtotal = std::uint16_t(h + 8);
    m.vrefresh = vrefresh;
    // The clock is in kHz, rounded down: 640x480 at 60 gives 670 * 488 * 60 / 1000 = 19617.
    m.clock = std::uint32_t(m.htotal) * m.vtotal * vrefresh / 1000;
    m.type = DRM_MODE_TYPE_DRIVER | DRM_MODE_TYPE_PREFERRED;
    std::snprintf(m.name, sizeof m.name, "%ux%u", unsigned(w), unsigned(h));
    return m;
}

fake_drm::fake_drm(detail::mock_dir& dir, const drm_config& config) : config_(config) {
    // An id of 0 asks for a default based on the position: two connectors without ids become 31
    // and 32, while ids set by the test stay as they are.
    for (std::size_t i = 0; i < config_.connectors.size(); ++i)
        if (!config_.connectors[i].id) config_.connectors[i].id = std::uint32_t(31 + i);
    for (std::size_t i = 0; i < config_.encoders.size(); ++i)
        if (!config_.encoders[i].id) config_.encoders[i].id = std::uint32_t(51 + i);
    busy_left_ = config_.set_master_busy;
    std::string card = "card" + std::to_string(config_.card);
    // The device in umockdev's text format; 226 is the major number of DRM nodes on Linux, and the
    // card number serves as the minor.
    dir.add_device("P: /devices/platform/vxkit-drm/drm/" + card + "\nN: dri/" + card +
                   "=00\nE: SUBSYSTEM=drm\nE: DEVNAME=/dev/dri/" + card + "\nA: dev=226:" +
                   std::to_string(config_.card) + "\n");
    backing_ = dir.backing_file(path());
    // The handler captures this, so the fake must neither move nor be destroyed while it can still
    // be called.
    dir.attach(path(), [this](detail::ioctl_call& call) { return answer(call); });
}

std::string fake_drm::path() const { return "/dev/dri/card" + std::to_string(config_.card); }

detail::reply fake_drm::answer(detail::ioctl_call& call) {
    auto known = std::find_if(std::begin(REQUESTS), std::end(REQUESTS),
                              [&](const request_name& r) { return r.request == call.request(); });
    if (known == std::end(REQUESTS)) return log_.unknown(call.request());
    std::string name = known->name, args;
    detail::reply r;
    // Interruptions come before failures and are used up, whereas a failure repeats: interrupt 2
    // with fail EIO on SETCRTC gives EINTR, EINTR, then EIO on each later call.
    if (auto it = config_.interrupt.find(name); it != config_.interrupt.end() && it->second > 0) {
        --it->second;
        r = detail::fail(EINTR);
    } else if (auto f = config_.fail.find(name); f != config_.fail.end()) {
        r = detail::fail(f->second);
    } else {
        r = dispatch(name, call, args);
    }
    // args is empty for an injected error, since dispatch did not run to fill it.
    log_.add({name, args, r.result, r.error});
    return r;
}

detail::reply fake_drm::dispatch(const std::string& name, detail::ioctl_call& call,
                                 std::string& args) {
    if (name == "SET_MASTER") {
        // With set_master_busy at 2, two calls get EBUSY and the third gets set_master_error, or
        // success if that is 0.
        if (busy_left_ > 0) return --busy_left_, detail::fail(EBUSY);
        return config_.set_master_error ? detail::fail(config_.set_master_error) : detail::reply{};
    }
    if (name == "DROP_MASTER") return {};
    if (name == "GETRESOURCES") return get_resources(call, args);
    if (name == "GETCONNECTOR") return get_connector(call, args);
    if (name == "GETENCODER") return get_encoder(call, args);
    if (name == "CREATE_DUMB") return create_dumb(call, args);
    if (name == "ADDFB2") {
        auto* a = call.arg<drm_mode_fb_cmd2>();
        if (!a) return detail::fail(EFAULT);
        // pixel_format packs four characters without a terminating NUL, hence the %.4s. The line
        // is built before the handle check so that refused calls are logged in full too.
        args = format("width=%u height=%u format=%.4s handle=%u pitch=%u offset=%u flags=%u "
                      "modifier=%llu",
                      a->width, a->height, reinterpret_cast<const char*>(&a->pixel_format),
                      a->handles[0], a->pitches[0], a->offsets[0], a->flags,
                      (unsigned long long)a->modifier[0]);
        if (a->handles[0] != config_.handle) return detail::fail(ENOENT);
        a->fb_id = config_.fb_id;
        return {};
    }
    if (name == "MAP_DUMB") {
        auto* a = call.arg<drm_mode_map_dumb>();
        if (!a) return detail::fail(EFAULT);
        args = format("handle=%u", a->handle);
        if (a->handle != config_.handle) return detail::fail(ENOENT);
        a->offset = 0;
        return {};
    }
    if (name == "SETCRTC") return set_crtc(call, args);
    if (name == "DIRTYFB") return dirty_fb(call, args);
    // CLOSEFB: drm_ioctl answers EINVAL for a number it does not know.
    auto* a = call.arg<drm_mode_closefb>();
    if (!a) return detail::fail(EFAULT);
    args = format("fb_id=%u pad=%u", a->fb_id, a->pad);
    if (!config_.closefb) return detail::fail(EINVAL);
    return a->fb_id == config_.fb_id ? detail::reply{} : detail::fail(ENOENT);
}

detail::reply fake_drm::get_resources(detail::ioctl_call& call, std::string& args) {
    auto* r = call.arg<drm_mode_card_res>();
    if (!r) return detail::fail(EFAULT);
    args = format("room fbs=%u crtcs=%u connectors=%u encoders=%u", r->count_fbs, r->count_crtcs,
                  r->count_connectors, r->count_encoders);
    std::vector<std::uint32_t> connectors, encoders;
    for (auto& c : config_.connectors) connectors.push_back(c.id);
    for (auto& e : config_.encoders) encoders.push_back(e.id);
    // Copies as many ids as the program has room for. A first call with room for 0 just learns the
    // counts; room for 1 of 2 connectors gets one id, and the count still comes back as 2.
    auto fill = [&](std::size_t at, std::uint32_t room, const std::vector<std::uint32_t>& ids) {
        return put_ids(call, at, ids, std::min<std::size_t>(room, ids.size()));
    };
    if (!fill(offsetof(drm_mode_card_res, crtc_id_ptr), r->count_crtcs, config_.crtcs) ||
        !fill(offsetof(drm_mode_card_res, connector_id_ptr), r->count_connectors, connectors) ||
        !fill(offsetof(drm_mode_card_res, encoder_id_ptr), r->count_encoders, encoders))
        return detail::fail(EFAULT);
    // The counts hold the program's room until here, so they may be overwritten only after the
    // lists are filled.
    r->count_fbs = 0;
    r->count_crtcs = std::uint32_t(config_.crtcs.size());
    r->count_connectors = std::uint32_t(connectors.size());
    r->count_encoders = std::uint32_t(encoders.size());
    r->min_width = r->min_height = 1;
    r->max_width = r->max_height = 4096;
    return {};
}

detail::reply fake_drm::get_connector(detail::ioctl_call& call, std::string& args) {
    auto* c = call.arg<drm_mode_get_connector>();
    if (!c) return detail::fail(EFAULT);
    args = format("connector_id=%u room modes=%u encoders=%u props=%u", c->connector_id,
                  c->count_modes, c->count_encoders, c->count_props);
    auto spec = std::find_if(config_.connectors.begin(), config_.connectors.end(),
                             [&](const drm_connector_spec& s) { return s.id == c->connector_id; });
    if (spec == config_.connectors.end()) return detail::fail(ENOENT);
    std::vector<std::uint32_t> encoders;
    // An encoder list that is set but empty means a connector with no encoders; an unset one means
    // that all the card's encoders fit.
    if (spec->encoders)
        encoders = *spec->encoders;
    else
        for (auto& e : config_.encoders) encoders.push_back(e.id);
    std::size_t modes = spec->modes.size();
    // Unlike in get_resources, a list is copied whole or not at all: room for 1 of 2 modes leaves
    // the array untouched, and the count of 2 tells the program to ask again.
    if (c->count_encoders >= encoders.size() &&
        !put_ids(call, offsetof(drm_mode_get_connector, encoders_ptr), encoders, encoders.size()))
        return detail::fail(EFAULT);
    if (c->count_modes >= modes && modes) {
        void* out = call.pointee(offsetof(drm_mode_get_connector, modes_ptr),
                                 modes * sizeof(drm_mode_modeinfo));
        if (!out) return detail::fail(EFAULT);
        std::memcpy(out, spec->modes.data(), modes * sizeof(drm_mode_modeinfo));
    }
    c->count_modes = std::uint32_t(modes);
    c->count_encoders = std::uint32_t(encoders.size());
    c->count_props = 0;
    c->encoder_id = 0;
    c->connector_type = DRM_MODE_CONNECTOR_DSI;
    c->connector_type_id = 1;
    // The DRM interface uses 1 for connected and 2 for disconnected.
    c->connection = spec->connected ? 1 : 2;
    c->mm_width = 70;
    c->mm_height = 52;
    args += format(" -> modes=%u encoders=%u connection=%u", c->count_modes, c->count_encoders,
                   c->connection);
    return {};
}

detail::reply fake_drm::get_encoder(detail::ioctl_call& call, std::string& args) {
    auto* e = call.arg<drm_mode_get_encoder>();
    if (!e) return detail::fail(EFAULT);
    args = format("encoder_id=%u", e->encoder_id);
    auto spec = std::find_if(config_.encoders.begin(), config_.encoders.end(),
                             [&](const drm_encoder_spec& s) { return s.id == e->encoder_id; });
    if (spec == config_.encoders.end()) return detail::fail(ENOENT);
    if (spec->error) return detail::fail(spec->error);
    e->encoder_type = DRM_MODE_ENCODER_DSI;
    e->crtc_id = 0;
    // A bit mask over positions in the GETRESOURCES CRTC list, not over ids: the value 2 allows
    // just the second CRTC listed.
    e->possible_crtcs = spec->possible_crtcs;
    e->possible_clones = 0;
    return {};
}

detail::reply fake_drm::create_dumb(detail::ioctl_call& call, std::string& args) {
    auto* d = call.arg<drm_mode_create_dumb>();
    if (!d) return detail::fail(EFAULT);
    args = format("width=%u height=%u bpp=%u flags=%u", d->width, d->height, d->bpp, d->flags);
    if (!d->width || !d->height || d->bpp != 32) return detail::fail(EINVAL);
    // A configured pitch imitates padded rows. Without one, 640x480 gets 640 * 4 = 2560 bytes a
    // row and 2560 * 480 = 1228800 bytes in all.
    dumb made{d->width, d->height, config_.pitch ? config_.pitch : d->width * 4, 0};
    made.size = std::uint64_t(made.pitch) * made.height;
    // The file grows before the new geometry is published, so a snapshot does not expect pixels
    // that the file cannot hold yet.
    if (ftruncate(backing_, off_t(made.size)) != 0) return detail::fail(ENOMEM);
    d->handle = config_.handle;
    d->pitch = made.pitch;
    d->size = made.size;
    std::lock_guard lock(mutex_);
    dumb_ = made;
    return {};
}

detail::reply fake_drm::set_crtc(detail::ioctl_call& call, std::string& args) {
    auto* c = call.arg<drm_mode_crtc>();
    if (!c) return detail::fail(EFAULT);
    setcrtc_record r{c->crtc_id, c->fb_id, c->x, c->y, c->mode_valid, c->gamma_size, {}, c->mode};
    // A call that switches the CRTC off passes no connectors, and its pointer is then not read.
    if (c->count_connectors) {
        auto* ids = static_cast<const std::uint32_t*>(
            call.pointee(offsetof(drm_mode_crtc, set_connectors_ptr), c->count_connectors * 4u));
        if (!ids) return detail::fail(EFAULT);
        r.connectors.assign(ids, ids + c->count_connectors);
    }
    args = format("crtc_id=%u fb_id=%u x=%u y=%u connectors=%u mode_valid=%u mode=%ux%u",
                  r.crtc_id, r.fb_id, r.x, r.y, c->count_connectors, r.mode_valid,
                  unsigned(r.mode.hdisplay), unsigned(r.mode.vdisplay));
    std::lock_guard lock(mutex_);
    setcrtcs_.push_back(r);
    return {};
}

detail::reply fake_drm::dirty_fb(detail::ioctl_call& call, std::string& args) {
    auto* d = call.arg<drm_mode_fb_dirty_cmd>();
    if (!d) return detail::fail(EFAULT);
    dirty_record r;
    if (d->num_clips) {
        auto* clips = static_cast<const drm_clip_rect*>(call.pointee(
            offsetof(drm_mode_fb_dirty_cmd, clips_ptr), d->num_clips * sizeof(drm_clip_rect)));
        if (!clips) return detail::fail(EFAULT);
        r.clips.assign(clips, clips + d->num_clips);
    }
    // Logged before the checks below, so a refused call shows in the log although it adds no
    // dirty_record.
    args = format("fb_id=%u flags=%u color=%u clips=%u", d->fb_id, d->flags, d->color, d->num_clips);
    if (!r.clips.empty())
        args += format(" first=%u,%u,%u,%u", unsigned(r.clips[0].x1), unsigned(r.clips[0].y1),
                       unsigned(r.clips[0].x2), unsigned(r.clips[0].y2));
    if (d->fb_id != config_.fb_id) return detail::fail(ENOENT);
    // The kernel's answer for a framebuffer without a dirty hook.
    if (!config_.dirtyfb) return detail::fail(ENOSYS);
    // The pixels are captured during the call, before the program can draw its next frame.
    // snapshot takes mutex_ itself, so it has to come before the lock here.
    r.shown = snapshot();
    std::lock_guard lock(mutex_);
    dirties_.push_back(std::move(r));
    return {};
}

frame fake_drm::snapshot() const {
    dumb d;
    {
        std::lock_guard lock(mutex_);
        d = dumb_;
    }
    // The frame's stride is in pixels and the pitch in bytes: a pitch of 4096 gives a stride of
    // 1024, even when the width is 640.
    frame f{d.width, d.height, d.pitch / 4, {}};
    f.pixels.resize(d.size / 4);
    // A failed or short read leaves the pixels empty while the size stays set, so a partial
    // picture is not passed off as a frame.
    if (pread(backing_, f.pixels.data(), f.pixels.size() * 4, 0) != ssize_t(f.pixels.size() * 4))
        f.pixels.clear();
    return f;
}

frame fake_drm::current() const { return snapshot(); }

// Returns a copy made under the lock, which the worker thread cannot change while the test looks
// at it.
std::vector<setcrtc_record> fake_drm::setcrtcs() const {
    std::lock_guard lock(mutex_);
    return setcrtcs_;
}

std::vector<dirty_record> fake_drm::dirties() const {
    std::lock_guard lock(mutex_);
    return dirties_;
}

// One frame for each accepted DIRTYFB, in call order; drawing that was never flushed shows only
// through current.
std::vector<frame> fake_drm::frames() const {
    std::vector<frame> out;
    for (auto& d : dirties()) out.push_back(d.shown);
    return out;
}

} // namespace kit
