#pragma once
// The device test kit: fake panels, control surface and power key on
// umockdev, for end-to-end tests of the unmodified programs.
//
//   #include "kit.hpp"
//
//   TEST(splash, portrait_drm_panel) {
//       VXKIT_REQUIRE(VXBOOT_PATH);              // skips where the kit cannot run
//       kit::test_bed bed;                       // first: it outlives what follows
//       auto& card = bed.add_drm({.connectors = {{.modes = {kit::mode(240, 320)}}},
//                                 .set_master_busy = 2});
//       auto r = bed.run(VXBOOT_PATH, {.args = {"splash", "..."}});
//       EXPECT_EQ(r.status, 0) << r.err;
//       ASSERT_FALSE(card.frames().empty());
//       EXPECT_EQ(card.frames().back().rgb(0, 319), 0xFFFFFFu);
//   }
//
//   TEST(picker, lights_follow_the_encoder) {
//       VXKIT_REQUIRE(VXBOOT_PATH);
//       kit::test_bed bed;
//       auto& surface = bed.add_surface({});     // "Control Surface" is card 1
//       auto& fb = bed.add_fb({});               // 320 x 240, 32 bpp
//       auto c = bed.start(VXBOOT_PATH, {.args = {"pick", dir, state}});
//       ASSERT_TRUE(surface.wait_sysex(17));     // init and 16 pads
//       surface.send(kit::hex("B0 64 01"));      // one step forward
//       surface.send(kit::hex("90 6F 7F"));      // push
//       auto r = c.wait();
//       EXPECT_EQ(kit::to_hex(surface.sysex()[0]), "F0 47 7F 5C 42 00 00 F7");
//       kit::save_png_if_failed(fb.current(), "picker-lights");
//   }
//
// Rules that come from umockdev (see tests/kit/README.md):
// - One test_bed per test process; CTest runs each test case as its own
//   process, so cases may still run in parallel.
// - Declare the bed before any child: a child still running when the bed
//   goes would abort at its next emulated call.
// - The fakes answer on umockdev's worker thread; their accessors are
//   thread-safe, and the usual place to assert is after the program exited.
// - Every test that uses the kit carries the CTest label `device`.
//
// On the aarch64 build the programs are static, so VXKIT_REQUIRE skips their
// device tests; the kit's own smoke tests run an aarch64 probe under
// qemu-aarch64 from the native build instead (umockdev's handlers are then
// x86-64 code in the test process, which reads the guest's structures
// unchanged; an aarch64 test binary would need an aarch64 GLib to link).
// tools/ci.d/device-aarch64.sh does the same for the programs themselves:
// a native test build whose VX_DEVICE_* paths name dynamic aarch64 builds.
#include "bed.hpp"
#include "bytes.hpp"
#include "fake_drm.hpp"
#include "fake_fb.hpp"
#include "fake_input.hpp"
#include "fake_vt.hpp"
#include "fake_surface.hpp"
#include "frame.hpp"
#include "holder.hpp"
#include "log.hpp"
#include "run.hpp"

#include <gtest/gtest.h>

// Skips the current test with the reason when the kit cannot test the
// program (or, without an argument, cannot run at all) on this host.
#define VXKIT_REQUIRE(...)                                                                  \
    do {                                                                                    \
        if (std::string vxkit_why = ::kit::skip_reason(__VA_ARGS__); !vxkit_why.empty())    \
            GTEST_SKIP() << vxkit_why;                                                      \
    } while (0)
