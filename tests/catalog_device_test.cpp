// The catalogue's one look at a device: a framebuffer hides the SD card
// access entry, whose screens need the DRM panel.
#include <gtest/gtest.h>

#include "autorun_tree.hpp"
#include "kit.hpp"
#include "temp_dir.hpp"

namespace {

std::string list_with_sd_access_script(const kit::test_bed& bed) {
    temp_dir t;
    add_builtins(t.path(), {"sd-access"});
    auto r = bed.run(VXBOOT_PATH, {.args = {"list", t.path(), t / "state"}});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(CatalogDevice, FramebufferHidesSdAccess) {
    VXKIT_REQUIRE(VXBOOT_PATH);
    kit::test_bed bed;
    EXPECT_NE(list_with_sd_access_script(bed).find("sd-access"), std::string::npos);
    bed.add_fb({});
    EXPECT_EQ(list_with_sd_access_script(bed), "* stock    Stock                         builtin \n");
}

} // namespace
