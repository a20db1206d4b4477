#pragma once
// A DRM card /dev/dri/card<N> with KMS dumb buffers. The node is backed by
// a file; CREATE_DUMB sizes it and MAP_DUMB answers offset 0, so the
// program's mapping of the card is that file. DIRTYFB makes the program
// wait inside the call, so the snapshot taken there is exactly the frame it
// presented; a card configured without DIRTYFB answers it with ENOSYS, as a
// driver that scans the buffer out directly does (bochs), and only current()
// shows its frame. Arrays are answered as the kernel does: GETRESOURCES fills up
// to the room given and reports the real counts; GETCONNECTOR fills modes
// and encoders only when the room is enough for all of them.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drm_uapi.hpp"


#include "frame.hpp"
#include "log.hpp"
#include "umock.hpp"


namespace kit {

// A mode of w x h at 60 Hz with plausible timings, flagged preferred.
drm_mode_modeinfo mode(std::uint16_t w, std::uint16_t h, std::uint32_t vrefresh = 60);

struct drm_connector_spec {
    std::uint32_t id = 0; // 0: 31, 32, ... in list order
    bool connected = true;
    std::vector<drm_mode_modeinfo> modes = {mode(320, 240)};
    std::optional<std::vector<std::uint32_t>> encoders; // ids; nullopt: all of the card's
};

struct drm_encoder_spec {
    std::uint32_t id = 0; // 0: 51, 52, ... in list order
    std::uint32_t possible_crtcs = 1;
    int error = 0; // errno for GETENCODER of this encoder
};

struct drm_config {
    unsigned card = 0;                               // /dev/dri/card<card>
    std::vector<std::uint32_t> crtcs = {41};
    std::vector<drm_connector_spec> connectors = {{}};
    std::vector<drm_encoder_spec> encoders = {{}};
    int set_master_busy = 0;  // SET_MASTER fails with EBUSY this many times first
    int set_master_error = 0; // then fails with this errno every time (0: succeeds)
    // Steps that fail with an errno ("GETRESOURCES", "GETCONNECTOR",
    // "CREATE_DUMB", "ADDFB2", "MAP_DUMB", "SETCRTC", "DIRTYFB", "CLOSEFB", ...),
    std::map<std::string, int> fail;
    // and steps that fail with EINTR this many times before answering.
    std::map<std::string, int> interrupt;
    bool closefb = true;     // false: an older kernel, CLOSEFB fails with EINVAL
    bool dirtyfb = true;     // false: the buffer is scanned out directly, DIRTYFB fails with ENOSYS
    std::uint32_t pitch = 0; // bytes per dumb buffer line; 0: width * 4
    std::uint32_t fb_id = 61, handle = 1;
};

struct setcrtc_record {
    std::uint32_t crtc_id = 0, fb_id = 0, x = 0, y = 0, mode_valid = 0, gamma_size = 0;
    std::vector<std::uint32_t> connectors;
    drm_mode_modeinfo mode{};
};

struct dirty_record {
    std::vector<drm_clip_rect> clips;
    frame shown; // the dumb buffer at the time of the call
};

class fake_drm {
public:
    fake_drm(detail::mock_dir& dir, const drm_config& config);

    // Every ioctl in order, named without the DRM_IOCTL_(MODE_) prefix.
    const ioctl_log& log() const { return log_; }
    std::vector<setcrtc_record> setcrtcs() const;
    std::vector<dirty_record> dirties() const;
    // The frame of each DIRTYFB, in order.
    std::vector<frame> frames() const;
    // The dumb buffer now (empty before CREATE_DUMB).
    frame current() const;
    std::string path() const;

private:
    struct dumb {
        std::uint32_t width = 0, height = 0, pitch = 0;
        std::uint64_t size = 0;
    };
    detail::reply answer(detail::ioctl_call& call);
    detail::reply dispatch(const std::string& name, detail::ioctl_call& call, std::string& args);
    detail::reply get_resources(detail::ioctl_call& call, std::string& args);
    detail::reply get_connector(detail::ioctl_call& call, std::string& args);
    detail::reply get_encoder(detail::ioctl_call& call, std::string& args);
    detail::reply create_dumb(detail::ioctl_call& call, std::string& args);
    detail::reply set_crtc(detail::ioctl_call& call, std::string& args);
    detail::reply dirty_fb(detail::ioctl_call& call, std::string& args);
    frame snapshot() const;

    drm_config config_;
    int backing_ = -1;
    int busy_left_ = 0;
    ioctl_log log_;
    mutable std::mutex mutex_;
    dumb dumb_;
    std::vector<setcrtc_record> setcrtcs_;
    std::vector<dirty_record> dirties_;
};

} // namespace kit
