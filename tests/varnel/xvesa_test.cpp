/*
 * Checks the way pixels take from the canvas to what the host shows, over three routes: a locked
 * host surface, a software buffer, and native 320x200 frames with their palette. Tests choose the
 * route first, then open video and surfaces, paint the canvas, copy parts of it to video and look
 * at the target. The fixture's vector plays the host surface, and its lock counter tells whether a
 * copy touched that surface. Dirty flags and generation numbers are checked alongside, because
 * they tell a presenter whether anything changed.
 */
#include "varnel/xvesa.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xdirty.h"
#include "varnel/xio.h"
#include "varnel/xsurface.h"
#include "varnel_test_fixture.h"

namespace {

// Canvas, dirty lists and the video and surface modules over the recording host.
class Video : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    xio_Reset_Module();
    ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
    ASSERT_EQ(xdirty_Create_Dirty_List_Module(16), 1);
    // The buffer and pitch are handed over inside the lock callback, as a host would do whose
    // surface address is known only while it is locked.
    host_.on_video_lock = [this] {
      ++locks_;
      xvesa_Set_Video_Buffer(surface_.data());
      xvesa_Set_Platform_Pitch(kPitch);
    };
  }
  void TearDown() override {
    xsurface_Destroy_Surface_Module();
    xvesa_Destroy_VESA_Module();
    // The setter refuses changes while video is open, so the switch goes back only after the
    // surface and video modules are gone.
    varnel_port_Set_Native_Vga_Presentation(0);
    xdirty_Destroy_Dirty_List_Module();
    xcanvas_Destroy_Canvas_Module();
    xbitmap_Reset_Logical_Screen();
    VarnelHosted::TearDown();
  }
  // Video and surfaces as the host adapter opens them.
  void Open(uint16_t mode) {
    ASSERT_EQ(xvesa_Create_Vesa_Module(mode), 1);
    // A buffer that the module already has, such as the software backend's own, must stay; the
    // test surface fills in only where there is none.
    if (!xvesa_Get_Video_Buffer()) xvesa_Set_Video_Buffer(surface_.data());
    ASSERT_EQ(xsurface_Create_Surface_Module(), 1);
  }
  // Fills the canvas only; nothing reaches video until a copy is made. Bottom and right are
  // exclusive, and the canvas rows are 640 bytes apart in VGA mode too.
  void Paint(const VarnelRect& r, uint8_t colour) {
    uint8_t* canvas = xcanvas_Get_Draw_Buffer();
    for (int y = r.top; y < r.bottom; ++y) std::memset(canvas + y * 640 + r.left, colour, (size_t)(r.right - r.left));
  }
  uint8_t At(int x, int y) const { return surface_[(size_t)y * kPitch + x]; }
  static constexpr int kPitch = 704;  // the host's surface is wider than the picture
  // The 0xEE fill marks pixels that no copy has written.
  std::vector<uint8_t> surface_ = std::vector<uint8_t>((size_t)kPitch * 480, 0xEE);
  int locks_ = 0;
};

TEST_F(Video, VgaModeOnPlatformVideoAsksTheHostFor0x101) {
  Open(VARNEL_MODE_VGA);
  EXPECT_TRUE(varnel_port_Uses_Platform_Video());
  EXPECT_EQ(host_.video_modes, std::vector<int>{0x101});
  EXPECT_EQ(xbitmap_Get_Logical_Width(), 320);
  EXPECT_EQ(xbitmap_Get_Logical_Height(), 200);
  EXPECT_TRUE(xbitmap_Get_Video_Flags() & VARNEL_VIDEO_VGA_COMPATIBLE);
  ASSERT_FALSE(host_.logical_sizes.empty());
  EXPECT_EQ(host_.logical_sizes.back(), std::make_pair(320, 200));
  EXPECT_EQ(xsurface_Get_Surface_Set(), VARNEL_SURFACE_VGA);
  VarnelRect limits;
  xio_Get_Mouse_Limits(&limits);
  EXPECT_EQ(limits.right, 320);
  EXPECT_EQ(limits.bottom, 200);

  // Canvas pixels are doubled into the locked host surface.
  VarnelRect r{0, 0, 1, 1};
  Paint(r, 9);
  // Doubling 200 rows gives 400, centred in 480 with 40 rows left above. Canvas pixel (0, 0)
  // therefore becomes the 2x2 block at x 0 to 1, y 40 to 41.
  xcanvas_Copy_Screen_To_Video(&r);
  EXPECT_EQ(locks_, 1);
  EXPECT_EQ(host_.calls[29], 1);  // unlocked again
  EXPECT_EQ(At(0, 40), 9);
  EXPECT_EQ(At(1, 41), 9);
  EXPECT_EQ(At(2, 40), 0xEE);
  // Taking the flag also clears it, so the second call finds nothing.
  EXPECT_TRUE(xsurface_Take_Active_Video_Dirty());
  EXPECT_FALSE(xsurface_Take_Active_Video_Dirty());

  EXPECT_EQ(varnel_port_Present_Platform_Video(), 1);
  EXPECT_EQ(host_.calls[30], 1);
  EXPECT_EQ(host_.calls[31], 1);
}

TEST_F(Video, HostWithoutLockGetsTheSoftwareBackend) {
  host_.MutableTable().video_lock = nullptr;
  ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  // Without a lock function the platform backend is refused, both here before opening and at the
  // end of the test while video is running.
  EXPECT_EQ(varnel_port_Set_Initial_Video_Backend(VARNEL_BACKEND_PLATFORM), 0);
  Open(VARNEL_MODE_VESA);
  EXPECT_FALSE(varnel_port_Uses_Platform_Video());
  EXPECT_TRUE(host_.video_modes.empty());
  EXPECT_EQ(xvesa_Get_Video_Width(), 640);
  EXPECT_EQ(xvesa_Get_Video_Pitch(), 640);
  const uint8_t* buffer = xvesa_Get_Video_Buffer();
  ASSERT_NE(buffer, nullptr);
  // A step of 997 samples the buffer cheaply and, not being a divisor or multiple of the 640-byte
  // row, lands on changing columns.
  for (size_t i = 0; i < 640 * 480; i += 997) ASSERT_EQ(buffer[i], 0);
  uint64_t generation = xsurface_Presented_Generation();
  EXPECT_EQ(varnel_port_Present_Platform_Video(), 0);
  // A present that did nothing must not move the generation, or a consumer would take the old
  // picture for a new one.
  EXPECT_EQ(xsurface_Presented_Generation(), generation);
  EXPECT_EQ(host_.calls[30], 0);
  xvesa_Erase_Video(5);
  EXPECT_EQ(buffer[640 * 480 - 1], 5);
  EXPECT_TRUE(xvesa_Is_Video_Dirty());
  EXPECT_EQ(varnel_port_Select_Video_Backend(VARNEL_BACKEND_PLATFORM, VARNEL_MODE_VESA), 0);
}

TEST_F(Video, BitmapCopiesTransparencyAndDifferences) {
  Open(VARNEL_MODE_VESA);
  VarnelBitmap bitmap{};
  ASSERT_EQ(xbitmap_Alloc_Trans_Bitmap(&bitmap, 4, 4), 1);
  std::memset(bitmap.pixels, 0, 16);
  bitmap.pixels[5] = 3;  // (1, 1)
  VarnelRect all{0, 0, 4, 4};
  // The target is given as x, y: pixel (1, 1) of the bitmap lands at (11, 21).
  EXPECT_EQ(xvesa_Copy_Bitmap_Portion_To_Video(&bitmap, &all, 10, 20), 1);
  EXPECT_EQ(At(11, 21), 3);
  EXPECT_EQ(At(10, 20), 0xEE);  // under a 0 pixel
  // Off the target's edge: only the part inside is copied.
  EXPECT_EQ(xvesa_Copy_Bitmap_Portion_To_Video(&bitmap, &all, 638, 478), 1);
  // Only the top left 2x2 pixels fit at (638, 478), and the coloured one is the last of them.
  EXPECT_EQ(At(639, 479), 3);
  // Column 700 lies inside the 704-byte row of the surface but outside the 640-pixel picture, so
  // nothing is copied.
  EXPECT_EQ(xvesa_Copy_Bitmap_Portion_To_Video(&bitmap, &all, 700, 0), 0);
  // Reading back from video.
  EXPECT_EQ(xvesa_Copy_Video_Portion_To_Bitmap(&bitmap, &all, 10, 20), 1);
  // Reading back takes every pixel as it is, so the background replaces the zeros that were
  // transparent on the way out.
  EXPECT_EQ(bitmap.pixels[0], 0xEE);
  EXPECT_EQ(bitmap.pixels[5], 3);

  VarnelBitmap old_copy{};
  ASSERT_EQ(xbitmap_Alloc_Bitmap(&old_copy, 4, 4), 1);
  std::memcpy(old_copy.pixels, bitmap.pixels, 16);
  xvesa_Set_Video_Dirty(0);
  // The planted 77 occurs in neither bitmap, so any write to this pixel would show.
  surface_[(size_t)100 * kPitch + 100] = 77;
  EXPECT_EQ(xvesa_Copy_Diff_Bitmap_Portion_To_Video(&bitmap, &old_copy, &all, 100, 100), 0);
  EXPECT_FALSE(xvesa_Is_Video_Dirty());
  EXPECT_EQ(At(100, 100), 77);  // equal pixels are not written
  bitmap.pixels[0] = 1;
  EXPECT_EQ(xvesa_Copy_Diff_Bitmap_Portion_To_Video(&bitmap, &old_copy, &all, 100, 100), 1);
  EXPECT_EQ(At(100, 100), 1);
  // The old copy is brought up to date with the pixel written, so the next comparison starts from
  // what video now shows.
  EXPECT_EQ(old_copy.pixels[0], 1);
  EXPECT_TRUE(xvesa_Is_Video_Dirty());
  xbitmap_Free_Bitmap(&bitmap);
  xbitmap_Free_Bitmap(&old_copy);
}

TEST_F(Video, NativeVgaFramesAndTheirPaletteReachTheHost) {
  // The choice has to be made before video is opened.
  ASSERT_EQ(varnel_port_Set_Native_Vga_Presentation(1), 1);
  Open(VARNEL_MODE_VGA);
  EXPECT_EQ(varnel_port_Set_Native_Vga_Presentation(0), 0);  // too late
  ASSERT_TRUE(xsurface_Uses_Native_Vga_Presentation());
  VarnelPresentedFrame frame;
  EXPECT_EQ(xsurface_Get_Presented_Frame(&frame), 0);  // nothing committed yet

  VarnelRect r{10, 20, 12, 23};
  Paint(r, 42);
  xcanvas_Copy_Screen_To_Video(&r);  // into the 320x200 frame buffer, undoubled
  // The host surface is never locked: the frame buffer belongs to the framework and is handed out
  // through the presented frame.
  EXPECT_EQ(locks_, 0);
  uint8_t colours[6] = {63, 0, 0, 0, 63, 1};
  // Two colours go in from entry 41, so entry 42 gets the second triplet, 0, 63, 1.
  varnel_host_palette_set(colours, 41, 2);
  ASSERT_EQ(varnel_port_Present_Platform_Video(), 1);
  ASSERT_EQ(xsurface_Get_Presented_Frame(&frame), 1);
  EXPECT_EQ(frame.width, 320);
  EXPECT_EQ(frame.height, 200);
  EXPECT_EQ(frame.pitch, 320);
  EXPECT_EQ(frame.pixel_format, 4);
  EXPECT_EQ(frame.palette_format, 3);
  EXPECT_EQ(frame.pixels[10 * 320 + 20], 42);
  EXPECT_EQ(frame.pixels[11 * 320 + 22], 42);
  EXPECT_EQ(frame.pixels[11 * 320 + 23], 0);
  EXPECT_EQ(frame.pixels[12 * 320 + 22], 0);
  EXPECT_EQ(frame.palette[42 * 3 + 1], 63);  // 6-bit components as uploaded
  EXPECT_EQ(frame.palette[42 * 3 + 2], 1);
  EXPECT_EQ(host_.palette_uploads.size(), 1u);

  // A palette change moves the generation once; the same colours again do not.
  uint64_t generation = frame.presented_generation;
  varnel_host_palette_set(colours + 3, 0, 1);
  varnel_host_palette_set(colours + 3, 0, 1);
  EXPECT_EQ(xsurface_Presented_Generation(), generation + 1);

  // Invalidation drops the ready frame until the next commit.
  xsurface_Invalidate_Presentation();
  EXPECT_EQ(xsurface_Get_Presented_Frame(&frame), 0);
  varnel_port_Present_Platform_Video();
  EXPECT_EQ(xsurface_Get_Presented_Frame(&frame), 1);
  xsurface_Reset_Effective_Palette();
  EXPECT_EQ(xsurface_Get_Presented_Frame(&frame), 0);
}

TEST_F(Video, SurfaceSetsAndTheEffectivePalette) {
  EXPECT_EQ(xsurface_Select_Surface_Set(1), 0);  // no module yet
  Open(VARNEL_MODE_VESA);
  uint32_t generation = xsurface_Get_Presentation_Generation();
  EXPECT_EQ(xsurface_Select_Surface_Set(VARNEL_SURFACE_SVGA), 1);
  // Choosing the set already in use succeeds without counting as a change.
  EXPECT_EQ(xsurface_Get_Presentation_Generation(), generation);
  EXPECT_EQ(xsurface_Select_Surface_Set(2), 0);
  EXPECT_TRUE(host_.LogContains("invalid Varnel surface transition to VGA"));
  EXPECT_EQ(xsurface_Has_Surface_Set(1), 1);
  EXPECT_EQ(xsurface_Has_Surface_Set(2), 0);

  // The call returns 0 here, yet the surface set does change to VGA and the generation moves on.
  EXPECT_EQ(xvesa_Enter_VESA_Mode(VARNEL_MODE_VGA), 0);
  EXPECT_EQ(xsurface_Get_Surface_Set(), VARNEL_SURFACE_VGA);
  EXPECT_GT(xsurface_Get_Presentation_Generation(), generation);
  EXPECT_TRUE(xdirty_Is_Master_Used());  // the whole screen is dirty
  xsurface_Destroy_Surface_Module();     // back to the set it started in
  EXPECT_EQ(xsurface_Get_Surface_Set(), VARNEL_SURFACE_SVGA);
  EXPECT_EQ(xbitmap_Get_Logical_Width(), 640);

  const uint8_t source[15] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
  // The first two triplets would fall on entries -2 and -1 and are skipped. Entry 0 gets the
  // third, 3, 3, 3, and entry 2 the last, 5, 5, 5; entry 3, from byte 9, stays untouched.
  xsurface_Set_Effective_Palette(source, -2, 5);
  const uint8_t* palette = xsurface_Get_Effective_Palette();
  EXPECT_EQ(palette[0], 3);
  EXPECT_EQ(palette[8], 5);
  EXPECT_EQ(palette[9], 0);
}

TEST_F(Video, CopiesToVideoClipAndFollowTheDirtyList) {
  Open(VARNEL_MODE_VESA);
  VarnelRect outside{500, 700, 520, 720};
  xcanvas_Copy_Screen_To_Video(&outside);
  // A rectangle wholly off the screen is clipped to nothing before the host is asked for a lock.
  EXPECT_EQ(locks_, 0);

  VarnelRect a{0, 0, 10, 10}, b{20, 20, 30, 30}, c{300, 300, 310, 310};
  Paint(a, 1);
  Paint(b, 2);
  Paint(c, 3);
  xdirty_Dirty_Rect(&a);
  xdirty_Dirty_Rect(&b);
  xdirty_Dirty_Rect(&c);
  int16_t list = xdirty_Get_Current_List();
  VarnelRect area{0, 0, 100, 100};
  xcanvas_Copy_Dirty_Screen_To_Video(&area);
  // Each dirty block inside the area takes its own lock; the third, at 300, lies outside and stays
  // uncopied.
  EXPECT_EQ(locks_, 2);  // two blocks
  EXPECT_EQ(At(5, 5), 1);
  EXPECT_EQ(At(25, 25), 2);
  EXPECT_EQ(At(305, 305), 0xEE);
  // The copy also switches to another dirty list, so later marks do not mix with those just
  // handled.
  EXPECT_NE(xdirty_Get_Current_List(), list);

  // A block copied to another place of the screen.
  xcanvas_Copy_Screen_Portion_To_Video(400, 0, 20, 20, 10, 10);
  EXPECT_EQ(At(400, 0), 2);
  EXPECT_EQ(At(410, 0), 0xEE);
}

TEST_F(Video, ScreenDiffIsAbsent) {
  xcanvas_Enable_Screen_Diff();
  xcanvas_Valid_Screen_Diff();
  EXPECT_EQ(xcanvas_Is_Screen_Diff(), 0);
  EXPECT_EQ(xcanvas_Is_Screen_Diff_Used(), 0);
  EXPECT_EQ(xcanvas_Is_Screen_Diff_Valid(), 0);
  EXPECT_EQ(xsurface_Get_Active_Diff_Bitmap(), nullptr);
  // With no diff bitmap present, both copies only have to return without touching one.
  xcanvas_Copy_Screen_To_Diff();
  xcanvas_Copy_Diff_To_Screen();
}

}  // namespace
