// Presenting the back buffer.
//
// How it works: /dev/fb0 is opened read-write; its variable and fixed screen
// information must describe a 32-bit surface of at least 320 x 240, which is
// unblanked and mapped shared; each flush copies the back buffer into the
// top-left corner of the mapping. When /dev/fb0 cannot be opened, or is of
// the wrong depth or size (the kernel's fbdev emulation of a portrait panel
// is 240 x 320), the DRM panel (screen.cpp) takes over: then `fb` is its
// dumb buffer and each flush ends with a damage report. A 240 x 320 DRM
// panel gets the frame transposed.
#include "display.hpp"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "console.hpp"
#include "screen.hpp"

// The back buffer and the surface it is presented on: process-wide because
// every screen of both programs draws into the one buffer and flushes it.
uint32_t screen[SCREEN_W * SCREEN_H];
uint32_t* fb;
int fbstride;

namespace {

enum class fb_result { mapped, unusable, failed };

// The DRM panel in place of /dev/fb0; `fb0` says why fb0 was not used, so
// that the last line names the real cause when DRM fails too.
int open_drm_surface(fb_result fb0) {
    if (screen_open(&drm_panel) < 0) {
        if (fb0 == fb_result::unusable)
            std::fputs("fb0: not a 32 bpp panel of at least 320 x 240, and no usable DRM panel\n", stderr);
        else
            std::perror("fb0");
        return -1;
    }
    fb = drm_panel.map;
    fbstride = static_cast<int>(drm_panel.stride);
    return 0;
}

fb_result map_framebuffer(int fd) {
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    if (ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0 || ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0) {
        std::perror("fb info");
        return fb_result::failed;
    }
    if (var.bits_per_pixel != 32 || var.xres < SCREEN_W || var.yres < SCREEN_H) {
        std::fprintf(stderr, "fb0 %ux%u %ubpp\n", var.xres, var.yres, var.bits_per_pixel);
        return fb_result::unusable;
    }
    if (ioctl(fd, FBIOBLANK, FB_BLANK_UNBLANK) < 0) std::perror("fb unblank");
    fbstride = static_cast<int>(fix.line_length / 4);
    void* map = mmap(nullptr, size_t(fix.line_length) * var.yres, PROT_READ | PROT_WRITE,
                     MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        std::perror("fb mmap");
        fb = nullptr;
        return fb_result::failed;
    }
    fb = static_cast<uint32_t*>(map);
    return fb_result::mapped;
}

// One column of a band of screen rows: consecutive pixels of a panel line.
// Spelled out by the fold, so that no loop counter sits between the moves.
template <int... R>
void copy_column(uint32_t* line, const uint32_t* column, std::integer_sequence<int, R...>) {
    ((line[R] = column[R * SCREEN_W]), ...);
}

// Screen column c becomes panel line c, a band of 16 screen rows at a time:
// each column of the band fills one 64-byte stretch of its panel line, and
// the band's source lines stay in cache while all 320 columns are read.
void copy_transposed() {
    constexpr int BAND = 16;
    static_assert(SCREEN_H % BAND == 0);
    const int stride = fbstride; // a local: the pixel stores could alias the global
    for (int r0 = 0; r0 < SCREEN_H; r0 += BAND) {
        const uint32_t* band = screen + r0 * SCREEN_W;
        uint32_t* line = fb + r0;
        for (int c = 0; c < SCREEN_W; c++, line += stride)
            copy_column(line, band + c, std::make_integer_sequence<int, BAND>{});
    }
}

void copy_rows() {
    for (int r = 0; r < SCREEN_H; r++)
        std::memcpy(fb + r * fbstride, screen + r * SCREEN_W, SCREEN_W * sizeof(uint32_t));
}

} // namespace

namespace {

int open_surface() {
    int fd = open("/dev/fb0", O_RDWR);
    if (fd < 0) return open_drm_surface(fb_result::failed);
    fb_result result = map_framebuffer(fd);
    if (result == fb_result::mapped) return 0; // the descriptor stays open for the life of the process
    close(fd);
    return result == fb_result::unusable ? open_drm_surface(result) : -1;
}

} // namespace

int fb_open() {
    if (open_surface() < 0) return -1;
    console_to_graphics();
    return 0;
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
