// Presenting the back buffer.
//
// How it works: /dev/fb0 is opened read-write; its variable and fixed screen
// information must describe a 32-bit surface of at least 320 x 240, which is
// unblanked and mapped shared; each flush copies the back buffer into the
// top-left corner of the mapping. Only when /dev/fb0 cannot be opened at all
// does the DRM panel (screen.cpp) take over: then `fb` is its dumb buffer and
// each flush ends with a damage report. A 240 x 320 DRM panel gets the frame
// transposed.
#include "display.hpp"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "screen.hpp"

// The back buffer and the surface it is presented on: process-wide because
// every screen of both programs draws into the one buffer and flushes it.
uint32_t screen[SCREEN_W * SCREEN_H];
uint32_t* fb;
int fbstride;

namespace {

int open_drm_surface() {
    if (screen_open(&drm_panel) < 0) {
        std::perror("fb0");
        return -1;
    }
    fb = drm_panel.map;
    fbstride = static_cast<int>(drm_panel.stride);
    return 0;
}

int map_framebuffer(int fd) {
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    if (ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0 || ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0) {
        std::perror("fb info");
        return -1;
    }
    if (var.bits_per_pixel != 32 || var.xres < SCREEN_W || var.yres < SCREEN_H) {
        std::fprintf(stderr, "fb0 %ux%u %ubpp\n", var.xres, var.yres, var.bits_per_pixel);
        return -1;
    }
    if (ioctl(fd, FBIOBLANK, FB_BLANK_UNBLANK) < 0) std::perror("fb unblank");
    fbstride = static_cast<int>(fix.line_length / 4);
    void* map = mmap(nullptr, size_t(fix.line_length) * var.yres, PROT_READ | PROT_WRITE,
                     MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        std::perror("fb mmap");
        fb = nullptr;
        return -1;
    }
    fb = static_cast<uint32_t*>(map);
    return 0;
}

// Screen column c becomes panel line c. Done in square tiles so that both
// the column reads and the line writes stay within a few cache lines.
void copy_transposed() {
    constexpr int TILE = 16; // divides both 320 and 240
    for (int r0 = 0; r0 < SCREEN_H; r0 += TILE)
        for (int c0 = 0; c0 < SCREEN_W; c0 += TILE) {
            uint32_t tile[TILE][TILE];
            for (int r = 0; r < TILE; r++)
                for (int c = 0; c < TILE; c++) tile[c][r] = screen[(r0 + r) * SCREEN_W + c0 + c];
            for (int c = 0; c < TILE; c++)
                std::memcpy(fb + (c0 + c) * fbstride + r0, tile[c], sizeof tile[c]);
        }
}

void copy_rows() {
    for (int r = 0; r < SCREEN_H; r++)
        std::memcpy(fb + r * fbstride, screen + r * SCREEN_W, SCREEN_W * sizeof(uint32_t));
}

} // namespace

int fb_open() {
    int fd = open("/dev/fb0", O_RDWR);
    if (fd < 0) return open_drm_surface();
    if (map_framebuffer(fd) < 0) {
        close(fd);
        return -1;
    }
    return 0; // the descriptor stays open for the life of the process
}

void fb_flush() {
    bool portrait = drm_panel.active && drm_panel.portrait;
    if (portrait)
        copy_transposed();
    else
        copy_rows();
    if (!drm_panel.active) return;
    dirty_rect whole = portrait ? dirty_rect{0, 0, SCREEN_H, SCREEN_W} : dirty_rect{0, 0, SCREEN_W, SCREEN_H};
    screen_flush(&drm_panel, &whole, 1);
}
