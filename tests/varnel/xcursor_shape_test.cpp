/*
 * Checks how the cursor takes its shape, size and hot spot from the frames of a default animation
 * actor. The fixture builds that actor from a handle to an array of image handles, and each test
 * creates the cursor module itself, because the result depends on whether an actor was already
 * known at that moment.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/varnel_images.h"
#include "varnel/xactanim.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xio.h"
#include "varnel_test_fixture.h"

using vantis_test::DeltWriter;

namespace {

class CursorShapes : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    xio_Reset_Module();
    xactor_Create_Actor_Module();
    // Frames 0 to 3 of 16x16, frame 4 of 40x8 (too wide for a cursor).
    std::vector<VarnelHandle> frames;
    for (int i = 0; i < 5; ++i) {
      int16_t w = i == 4 ? 40 : 16;
      // DeltWriter takes inclusive right and bottom edges, so 15 gives 16 pixels.
      std::vector<uint8_t> image = DeltWriter(0, 0, (int16_t)(w - 1), i == 4 ? 7 : 15).Plain(0, 0, {1, 2}).Build();
      frames.push_back(xmemhdl_Data_To_Handle(image.data(), (uint32_t)image.size()));
    }
    array_ = xmemhdl_Data_To_Handle(frames.data(), (uint32_t)(frames.size() * sizeof(VarnelHandle)));
    VarnelRect r{0, 0, 480, 640};
    actor_ = xactanim_Alloc_Anim_Actor(array_, &r, 0, 0, 0);
    ASSERT_NE(actor_, nullptr);
  }
  void TearDown() override {
    // The cursor module goes first, while the actor it may still refer to exists.
    xcursor_Destroy_Cursor_Module();
    xactor_Destroy_Actor_Module();
    VarnelHosted::TearDown();
  }
  VarnelHandle array_ = 0;
  VarnelActor* actor_ = nullptr;
};

TEST_F(CursorShapes, ShapesComeFromTheDefaultActor) {
  xcursor_Create_Cursor_Module();
  xcursor_Set_Cursor(1);  // no default actor yet: nothing
  EXPECT_EQ(xcursor_Get_Cursor(), 0);
  xcursor_Set_Default_Cursor_Actor(actor_);
  int16_t x, y, w, h;
  xcursor_Get_Cursor_HotSpot(&x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  xcursor_Get_Cursor_Size(&w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  xcursor_Set_Cursor(3);
  EXPECT_EQ(xcursor_Get_Cursor(), 3);
  xcursor_Get_Cursor_HotSpot(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 5);
  // Presenting the cursor clears any pending redraw, so the next check sees only what selecting
  // shape 3 again does.
  xcursor_Cursor_To_Screen(0, 0);
  xcursor_Set_Cursor(3);  // already in use: nothing changes
  EXPECT_FALSE(xcursor_Is_Redraw_Requested());
  xcursor_Set_Cursor(4);
  xcursor_Get_Cursor_Size(&w, &h);
  EXPECT_EQ(w, 0);  // larger than 32: no size
  xcursor_Set_Cursor(9);  // no such frame
  xcursor_Get_Cursor_Size(&w, &h);
  EXPECT_EQ(h, 0);
  xcursor_Disable_Cursor();
  xcursor_Set_Cursor(1);
  // Shape 9 was stored although it has no frame; the disabled cursor then ignored the change to 1.
  EXPECT_EQ(xcursor_Get_Cursor(), 9);
}

TEST_F(CursorShapes, CreatingTheModuleSelectsShape2OfAKnownActor) {
  xcursor_Create_Cursor_Module();
  xcursor_Set_Default_Cursor_Actor(actor_);
  // The default actor survives a second create, which can then select shape 2 at once.
  xcursor_Create_Cursor_Module();
  EXPECT_EQ(xcursor_Get_Cursor(), 2);
  int16_t x, y;
  xcursor_Get_Cursor_HotSpot(&x, &y);
  EXPECT_EQ(x, 0);
}

}  // namespace
