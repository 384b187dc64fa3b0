// A hosted framework with the drawing canvas created and the screen bitmap
// filled with a background value, for the drawing tests.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "support/varnel_images.h"
#include "varnel/xbitmap.h"
#include "varnel/xcanvas.h"
#include "varnel_test_fixture.h"

class VarnelCanvasTest : public VarnelHosted {
 protected:
  static constexpr int kBackground = 0xEE;
  void SetUp() override {
    VarnelHosted::SetUp();
    xbitmap_Reset_Logical_Screen();
    ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
    std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  }
  void TearDown() override {
    xcanvas_Destroy_Canvas_Module();
    VarnelHosted::TearDown();
  }
  static void SetClip(int left, int top, int right, int bottom) {
    VarnelRect r;
    xrect_Set_Rect(&r, (int16_t)left, (int16_t)top, (int16_t)right, (int16_t)bottom);
    xcanvas_Set_Drawing_Canvas_Clip(&r);
  }
  // The screen's w x h block at (x, y) as picture rows.
  static std::vector<std::string> Screen(int x, int y, int w, int h) {
    return vantis_test::ReadPicture(xcanvas_Get_Screen_Buffer(), 640, x, y, w, h, kBackground);
  }
  // Pixels of the screen that are not the background.
  static int ChangedPixels() {
    const uint8_t* p = xcanvas_Get_Screen_Buffer();
    int n = 0;
    for (int i = 0; i < 640 * 480; ++i) n += p[i] != kBackground;
    return n;
  }
};
