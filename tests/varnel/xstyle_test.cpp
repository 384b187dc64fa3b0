/*
 * Draws icons and button frames into the canvas and checks single pixels of the screen buffer. The
 * fixture builds a two-frame animation, turns it into an actor and registers it as the source of
 * the style module's icons, so canvas, actor and animation modules must exist first.
 */
#include "varnel/xstyle.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/varnel_images.h"
#include "support/vrf_writer.h"
#include "varnel/xactanim.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel_test_fixture.h"

using vantis_test::DeltFromPicture;

namespace {

class Style : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
    xactor_Create_Actor_Module();
    xactanim_Create_Anim_Actor_Module();
    // Two frames: a 2x2 block of colour 5, and a 4x2 block of colour 6.
    std::vector<uint8_t> anim = vantis_test::BuildAnim({DeltFromPicture(0, 0, {"55", "55"}),
                                                        DeltFromPicture(0, 0, {"6666", "6666"})});
    host_.PutFile(0, "ICONS.VRF", vantis_test::VrfWriter().Add("ANIM", "icons", anim).Build());
    VarnelResFile* library = xres_Open_Resource("ICONS.VRF");
    ASSERT_NE(library, nullptr);
    // Rectangles are given as top, left, bottom, right, hence 480 before 640.
    VarnelRect r{0, 0, 480, 640};
    icons_ = xactanim_Res_Anim_Actor(library, "icons", &r, 0, 0, 0);
    ASSERT_NE(icons_, nullptr);
    xstyle_Style_Set_Icon_Actor(icons_);
  }
  void TearDown() override {
    // The style module lets go of the actor before the modules behind it are destroyed, in reverse
    // order of their creation.
    xstyle_Style_Clear_Icon_Actor();
    xactanim_Destroy_Anim_Actor_Module();
    xactor_Destroy_Actor_Module();
    xcanvas_Destroy_Canvas_Module();
    VarnelHosted::TearDown();
  }
  uint8_t At(int x, int y) { return xcanvas_Get_Screen_Buffer()[y * 640 + x]; }
  VarnelActor* icons_ = nullptr;
};

TEST_F(Style, CentredIconsAndMissingFrames) {
  VarnelRect rect{0, 0, 10, 10}, clip{0, 0, 480, 640};
  // The frame is icon * 2 + the last argument, here 0 * 2 + 1. Centring puts the left edge at (10
  // - 4) / 2 = 3 and the top at (10 - 2) / 2 = 4, so the icon covers x 3 to 6 and y 4 to 5.
  xstyle_Style_Draw_Centered_Icon(0, &rect, &clip, 1);  // frame 1, 4 x 2, centred in 10 x 10
  EXPECT_EQ(At(3, 4), 6);
  EXPECT_EQ(At(6, 5), 6);
  EXPECT_EQ(At(2, 4), 0);
  EXPECT_EQ(At(3, 3), 0);
  EXPECT_EQ(icons_->state, 0);  // restored
  icons_->state = 0;
  xstyle_Style_Draw_Centered_Icon(1, &rect, &clip, 1);  // frame 3 does not exist
  EXPECT_EQ(icons_->state, 0);
  xstyle_Style_Draw_Icon(0, &rect, &clip, 20, 20, 0);
  EXPECT_EQ(At(20, 20), 5);
}

TEST_F(Style, ButtonsBordersAndTrims) {
  VarnelRect r;
  xrect_Set_Rect(&r, 0, 0, 10, 10);
  xstyle_Style_Paint_Button(&r, 0);
  EXPECT_EQ(At(0, 0), 16);   // the frame
  EXPECT_EQ(At(1, 1), 42);   // the double bevel inside it
  EXPECT_EQ(At(5, 5), 32);   // fill
  xstyle_Style_Paint_Button(&r, 1);
  EXPECT_EQ(At(5, 5), 30);   // pressed fill
  xstyle_Style_Paint_TextField(&r);
  EXPECT_EQ(At(5, 0), 26);   // always sunken
  EXPECT_EQ(At(5, 5), 16);
  // Trimming changes the rectangle in place: the button takes 2 from each side, 0..10 becoming
  // 2..8, and the border then takes 1 more, moving the top from 2 to 3.
  xstyle_Style_Trim_Button(&r);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 8);
  xstyle_Style_Trim_Border(&r);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(xstyle_Get_Style_Down_Color(), 38);
}

}  // namespace
