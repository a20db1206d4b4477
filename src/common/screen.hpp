#pragma once
// DRM/KMS output through one dumb buffer on the first usable /dev/dri/card%u.
#include <cstdint>

struct drm_display {
    uint32_t* map;
    uint32_t stride; // pixels per scan line
    int fd;
    uint32_t fb_id;
    uint64_t size;
    int active;
    int portrait; // 1 for a 240 x 320 mode
};

struct dirty_rect {
    int32_t x1, y1, x2, y2;
};

extern drm_display drm_panel;

int screen_open(drm_display* d);
// Reports the damage with DIRTYFB; after one ENOSYS answer, never again in this run.
void screen_flush(drm_display* d, const dirty_rect* rects, int count);
int screen_keep_frame(drm_display* d);
void screen_close(drm_display* d);

// Internal steps, declared for the module's own tests: one card node, and
// one DRM ioctl with its EINTR retry and "drm <step>: <error>" message.
int open_card_display(drm_display* d, const char* path);
int drm_call(int fd, unsigned long request, void* arg, const char* step);
