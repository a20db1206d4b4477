// `vxrecords show` on the panel: the frame it presents through fbdev and
// through a DRM dumb buffer, and the cases that never open the display.
#include "kit.hpp"

#include <string>

#include "autorun_tree.hpp"
#include "temp_dir.hpp"

namespace {

constexpr uint32_t BACKGROUND = 0x08090B;
constexpr uint32_t RED = 0xFF2028;
constexpr uint32_t CARD_BODY = 0x1B1C20;

class RecordsShow : public testing::Test {
protected:
    void SetUp() override {
        add_native_named(a, "synth", "Synth OS", "2.1");
        add_native_named(a, "looper", "Looper");
    }
    run_result show(const kit::test_bed& bed, std::vector<std::string> extra) {
        std::vector<std::string> args = {"show", a, dir / "state"};
        args.insert(args.end(), extra.begin(), extra.end());
        return bed.run(VXRECORDS_PATH, {.args = args});
    }
    temp_dir dir;
    std::string a = dir / "autorun";
};

// The centre card's body, the footer line and the background: the frame
// that render drew, pixel for pixel in the panel's orientation.
void expect_card_frame(const kit::frame& f) {
    EXPECT_EQ(f.rgb(2, 2), BACKGROUND);
    EXPECT_EQ(f.rgb(110, 104), CARD_BODY);
    EXPECT_EQ(f.rgb(4, 225), RED);
}

TEST_F(RecordsShow, Framebuffer) {
    VXKIT_REQUIRE(VXRECORDS_PATH);
    kit::test_bed bed;
    auto& fb = bed.add_fb({.xres = 480, .yres = 272});
    run_result r = show(bed, {"0", "sdcard"});
    ASSERT_EQ(r.status, 0) << r.err;
    kit::frame f = fb.current();
    expect_card_frame(f);
    EXPECT_EQ(f.rgb(400, 250), 0u); // outside the 320 x 240 picture
    kit::save_png_if_failed(f, "records-show-fb");
}

TEST_F(RecordsShow, DrmPanel) {
    VXKIT_REQUIRE(VXRECORDS_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({});
    run_result r = show(bed, {"0", "sdcard"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(card.frames().size(), 1u);
    expect_card_frame(card.frames()[0]);
    kit::save_png_if_failed(card.frames()[0], "records-show-drm");
}

TEST_F(RecordsShow, PortraitDrmPanelIsTransposed) {
    VXKIT_REQUIRE(VXRECORDS_PATH);
    kit::test_bed bed;
    auto& card = bed.add_drm({.connectors = {{.modes = {kit::mode(240, 320)}}}});
    ASSERT_EQ(show(bed, {"0", "sdcard"}).status, 0);
    ASSERT_EQ(card.frames().size(), 1u);
    EXPECT_EQ(card.frames()[0].rgb(104, 110), CARD_BODY);
    EXPECT_EQ(card.frames()[0].rgb(225, 4), RED);
}

TEST_F(RecordsShow, BadIndexOrLayoutFaultNeverOpensTheDisplay) {
    VXKIT_REQUIRE(VXRECORDS_PATH);
    add_native_named(a, "wide", std::string(39, 'M'));
    kit::test_bed bed;
    auto& fb = bed.add_fb({});
    EXPECT_EQ(show(bed, {"4"}).status, 2); // n: looper, synth, wide, stock
    run_result r = show(bed, {"2"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "vxrecords: 1 layout faults\n");
    EXPECT_TRUE(fb.log().records().empty());
}

TEST_F(RecordsShow, NoDisplay) {
    VXKIT_REQUIRE(VXRECORDS_PATH);
    kit::test_bed bed;
    run_result r = show(bed, {"0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("No usable MPC panel on DRM cards\n"), std::string::npos);
}

} // namespace
