// A hosted framework with the canvas, the dirty lists, the actor module and
// the image kinds created, for the actor and drawing tests.
#pragma once
#include <vector>

#include "support/vrf_writer.h"
#include "varnel/xactanim.h"
#include "varnel/xactback.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xactrect.h"
#include "varnel/xdirty.h"
#include "varnel_canvas_fixture.h"

class VarnelActorTest : public VarnelCanvasTest {
 protected:
  void SetUp() override {
    VarnelCanvasTest::SetUp();
    ASSERT_EQ(xdirty_Create_Dirty_List_Module(64), 1);
    VarnelRect screen;
    xrect_Set_Rect(&screen, 0, 0, 640, 480);
    xdirty_Dirty_Master_Rect(&screen);
    xactor_Create_Actor_Module();
    xactanim_Create_Anim_Actor_Module();
    xactdelt_Create_Delta_Actor_Module();
    xactcust_Create_Custom_Actor_Module();
    xrect_Set_Rect(&screen_, 0, 0, 640, 480);
    handles_ = xmemhdl_Count_Handles();
  }
  void TearDown() override {
    xactor_Free_Actors(xactor_Ask_Actor_List());
    for (VarnelHandle h : shared_) xmemhdl_Free_Handle(h);
    xres_Destroy_Resource_Module();
    EXPECT_EQ(xmemhdl_Count_Handles(), handles_) << "handle blocks left behind";
    xactcust_Destroy_Custom_Actor_Module();
    xactdelt_Destroy_Delta_Actor_Module();
    xactanim_Destroy_Anim_Actor_Module();
    xdirty_Destroy_Dirty_List_Module();
    VarnelCanvasTest::TearDown();
  }
  // A handle holding the bytes, freed at the end of the test.
  VarnelHandle Shared(const std::vector<uint8_t>& bytes) {
    VarnelHandle h = xmemhdl_Data_To_Handle(bytes.data(), (uint32_t)bytes.size());
    shared_.push_back(h);
    return h;
  }
  // An actor on a caller's DELT image, visible and active, in the whole screen.
  VarnelActor* Delt(const std::vector<uint8_t>& image, int x, int y, int z = 0) {
    VarnelActor* a = xactdelt_Alloc_Delta_Actor(Shared(image), &screen_, (int16_t)x, (int16_t)y, (int16_t)z);
    if (a) xactor_Start_Actor(a);
    return a;
  }
  // One draw pass over the actor list, then the clip back to the screen.
  static void Draw() {
    xactor_Draw_System_Actors();
    xcanvas_Max_Drawing_Canvas_Clip();
  }
  // Puts a library in the fake host's files and opens it.
  VarnelResFile* Library(const vantis_test::VrfWriter& vrf) {
    host_.PutFile(0, "ART.VRF", vrf.Build());
    return xres_Open_Resource("ART.VRF");
  }
  VarnelRect screen_{};
  int32_t handles_ = 0;
  std::vector<VarnelHandle> shared_;
};
