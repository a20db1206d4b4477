#pragma once
// The kernel's DRM mode-setting structures, from the uapi headers that
// libdrm-dev ships (headers only; nothing of libdrm is linked).
#include <drm.h>
#include <drm_mode.h>

// Handing a framebuffer over to the kernel without disabling its CRTC came
// with Linux 6.8; older uapi headers lack it.
#ifndef DRM_IOCTL_MODE_CLOSEFB
struct drm_mode_closefb {
    __u32 fb_id;
    __u32 pad;
};
#define DRM_IOCTL_MODE_CLOSEFB DRM_IOWR(0xD0, struct drm_mode_closefb)
#endif
