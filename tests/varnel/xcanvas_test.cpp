/*
 * Draws into small in-memory bitmaps and the 640 by 480 screen, then reads the pixels back as text
 * pictures to check where each copy, blit, scroll or erase landed. The canvas calls share one
 * current target with its clip and a stack of pushed targets, so each push is matched by a pop
 * before the screen is examined again. Rectangles exclude their right and bottom edges. In the
 * copy calls tested here, 1 means some part of the block met the clip and 0 means nothing could be
 * drawn.
 */
#include <gtest/gtest.h>

#include <vector>

#include "varnel_canvas_fixture.h"

using vantis_test::ReadPicture;
using vantis_test::WritePicture;

namespace {

// Takes left first and goes through xrect_Set_Rect, because brace initialisation of a VarnelRect
// runs top, left, bottom, right.
VarnelRect Rect(int left, int top, int right, int bottom) {
  VarnelRect r;
  xrect_Set_Rect(&r, (int16_t)left, (int16_t)top, (int16_t)right, (int16_t)bottom);
  return r;
}

void ExpectRect(const VarnelRect& r, int left, int top, int right, int bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

}  // namespace

using BitmapTest = VarnelCanvasTest;

TEST_F(BitmapTest, ClippedCopiesPlaceTheSourceAndHonourTransparency) {
  VarnelBitmap source{}, target{};
  ASSERT_EQ(xbitmap_Alloc_Bitmap(&source, 8, 2), 1);
  ASSERT_EQ(xbitmap_Alloc_Bitmap(&target, 6, 3), 1);
  std::memset(target.pixels, kBackground, 18);
  // Every column gets its own digit, so a shift by even one pixel shows in the result.
  WritePicture(source.pixels, 8, 0, 0, {"01234567", "89abcdef"});
  // Source column 5 onward lands at column 0.
  EXPECT_EQ(xbitmap_Copy_Bitmap(&target, &source, -5, 1), 1);
  EXPECT_EQ(ReadPicture(target.pixels, 6, 0, 0, 6, 3, kBackground),
            (std::vector<std::string>{"......", "567...", "def..."}));
  // A portion lands with its top-left at (x, y), cut by the target's clip.
  std::memset(target.pixels, kBackground, 18);
  // Source columns 2 to 5 would land at columns 1 to 4, but the clip ends before column 4, so only
  // 2, 3 and 4 (a, b and c below) arrive. A copy placed at x 4 therefore misses the clip entirely.
  VarnelRect portion = Rect(2, 0, 6, 2);
  VarnelRect clip = Rect(0, 0, 4, 3);
  xbitmap_Set_Bitmap_Clipping(&target, &clip);
  EXPECT_EQ(xbitmap_Copy_Bitmap_Portion(&target, &source, &portion, 1, 0), 1);
  EXPECT_EQ(ReadPicture(target.pixels, 6, 0, 0, 6, 3, kBackground),
            (std::vector<std::string>{".234..", ".abc..", "......"}));
  EXPECT_EQ(xbitmap_Copy_Bitmap(&target, &source, 4, 0), 0);  // wholly right of the clip
  // A transparent bitmap full of colour 0 changes nothing.
  VarnelBitmap clear{};
  ASSERT_EQ(xbitmap_Alloc_Trans_Bitmap(&clear, 16, 16), 1);
  EXPECT_EQ(clear.transparent, 1);
  xbitmap_Erase_Bitmap(&clear);
  // The result is 1 although no pixel changes: it reports that the areas overlap, not that
  // anything was visibly drawn.
  EXPECT_EQ(xcanvas_Copy_Bitmap_To_Canvas(&clear, 10, 10), 1);
  EXPECT_EQ(ChangedPixels(), 0);
  WritePicture(clear.pixels, 16, 0, 0, {"0700"});
  xcanvas_Copy_Bitmap_To_Canvas(&clear, 10, 10);
  EXPECT_EQ(Screen(10, 10, 4, 1), (std::vector<std::string>{".7.."}));
  xbitmap_Free_Bitmap(&clear);
  xbitmap_Free_Bitmap(&source);
  xbitmap_Free_Bitmap(&target);
}

TEST_F(BitmapTest, FailedAllocationLeavesAnInertBitmap) {
  VarnelBitmap bitmap{};
  // Set beforehand so that the check below proves a failed allocation resets the flag too.
  bitmap.transparent = 1;
  EXPECT_EQ(xbitmap_Alloc_Bitmap(&bitmap, -4, 10), 0);
  EXPECT_EQ(bitmap.pixels, nullptr);
  EXPECT_EQ(bitmap.transparent, 0);
  EXPECT_EQ(xbitmap_Lock_Bitmap(&bitmap), nullptr);
  // An empty bitmap is refused both as source and as target.
  EXPECT_EQ(xbitmap_Copy_Bitmap(xcanvas_Get_Current_Canvas_Bitmap(), &bitmap, 0, 0), 0);
  EXPECT_EQ(xbitmap_Copy_Bitmap(&bitmap, xcanvas_Get_Current_Canvas_Bitmap(), 0, 0), 0);
  EXPECT_EQ(ChangedPixels(), 0);
}

TEST_F(BitmapTest, BlitterDoublesPixelsAndStaysInsideItsDestination) {
  const uint8_t source[4] = {1, 2, 3, 4};
  std::vector<uint8_t> screen(640 * 480, 0xEE);
  // A 320 by 200 logical screen doubles to 640 by 400, which leaves (480 - 400) / 2 = 40 rows
  // above it. Logical (0, 0) therefore lands at row 40, and row 39 must stay untouched.
  xbitmap_Set_VGA_Compatibility_Mode(1, 320, 200);
  EXPECT_EQ(xbitmap_Get_Video_Flags() & VARNEL_VIDEO_VGA_COMPATIBLE, VARNEL_VIDEO_VGA_COMPATIBLE);
  Raster_BlitIndexed8Clipped(screen.data(), 640, 480, source, 2, 2, 2, 0, 0, VARNEL_RASTER_DOUBLE);
  EXPECT_EQ(ReadPicture(screen.data(), 640, 0, 39, 5, 6, 0xEE),
            (std::vector<std::string>{".....", "1122.", "1122.", "3344.", "3344.", "....."}));
  xbitmap_Reset_Logical_Screen();

  // Mode 4 draws nothing and logs once.
  size_t logs = host_.log_lines.size();
  Raster_BlitIndexed8Clipped(screen.data(), 640, 480, source, 2, 2, 2, 100, 100, 4);
  ASSERT_EQ(host_.log_lines.size(), logs + 1);
  EXPECT_TRUE(host_.LogContains("unsupported Varnel raster mode 4"));
  EXPECT_EQ(screen[100 * 640 + 100], 0xEE);

  // A destination smaller than the logical screen is never overrun (the
  // sanitizer build catches a write past the vector).
  std::vector<uint8_t> wide(640 * 3, 7);
  std::vector<uint8_t> small(100 * 50, 0);
  // Of the three source rows placed at row 48, only rows 48 and 49 exist in the destination, and
  // each is cut from 640 to 100 pixels: 200 written.
  Raster_BlitIndexed8Clipped(small.data(), 100, 50, wide.data(), 640, 3, 640, 0, 48, VARNEL_RASTER_PLAIN);
  int written = 0;
  for (uint8_t v : small) written += v == 7;
  EXPECT_EQ(written, 100 * 2);
  std::vector<uint8_t> half(300 * 200, 0);
  // Doubling makes the block 1280 by 6, of which 300 columns fit: 1800 pixels.
  Raster_BlitIndexed8Clipped(half.data(), 300, 200, wide.data(), 640, 3, 640, 0, 0, VARNEL_RASTER_DOUBLE);
  written = 0;
  for (uint8_t v : half) written += v == 7;
  EXPECT_EQ(written, 300 * 6);
}

using CanvasTest = VarnelCanvasTest;

TEST_F(CanvasTest, StackHoldsFourTargetsAndRestoresTheScreen) {
  VarnelBitmap bitmaps[5]{};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(xbitmap_Alloc_Bitmap(&bitmaps[i], (int16_t)(10 + i), 5), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(xcanvas_Push_Bitmap_Canvas(&bitmaps[i]), 1);
  // The fifth push is refused and leaves the fourth bitmap, 10 + 3 = 13 wide, as the target.
  EXPECT_EQ(xcanvas_Push_Bitmap_Canvas(&bitmaps[4]), 0);
  EXPECT_EQ(xcanvas_Get_Draw_Buffer(), bitmaps[3].pixels);
  EXPECT_EQ(xcanvas_Get_Draw_Width(), 13);
  EXPECT_FALSE(xcanvas_Is_Screen_Drawing_Target());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(xcanvas_Pop_Bitmap_Canvas(), 1);
  EXPECT_EQ(xcanvas_Pop_Bitmap_Canvas(), 0);
  EXPECT_EQ(xcanvas_Get_Draw_Buffer(), xcanvas_Get_Screen_Buffer());
  EXPECT_TRUE(xcanvas_Is_Screen_Drawing_Target());
  VarnelRect r;
  xcanvas_Get_Raster_Clip(&r);
  ExpectRect(r, 0, 0, 640, 480);
  // Freed only after the pops, since a pushed bitmap's pixels are the draw buffer.
  for (auto& b : bitmaps) xbitmap_Free_Bitmap(&b);

  // 160 * 176 = 28160 bytes fills the shared buffer exactly, so one more column must be refused. A
  // refused push leaves the stack depth unchanged.
  EXPECT_EQ(xcanvas_Push_Buffer_Canvas(160, 176), 1);
  int32_t size = 0;
  EXPECT_EQ(xcanvas_Get_Draw_Buffer(), xcanvas_Ask_Buffer(&size));
  EXPECT_EQ(size, 28160);
  EXPECT_EQ(xcanvas_Pop_Buffer_Canvas(), 1);
  EXPECT_EQ(xcanvas_Push_Buffer_Canvas(161, 176), 0);
  EXPECT_EQ(xcanvas_Push_Buffer_Canvas(0, 10), 0);
  EXPECT_EQ(xcanvas_Get_Canvas_Stack_Depth(), 0);
}

TEST_F(CanvasTest, MaximumClipNeverExceedsASmallerCanvas) {
  VarnelBitmap small{};
  ASSERT_EQ(xbitmap_Alloc_Bitmap(&small, 100, 50), 1);
  ASSERT_EQ(xcanvas_Push_Bitmap_Canvas(&small), 1);
  // The maximum follows the current target, not the screen; a 640 by 480 clip here would let
  // drawing run past the 100 by 50 buffer.
  xcanvas_Max_Drawing_Canvas_Clip();
  VarnelRect r;
  xcanvas_Get_Raster_Clip(&r);
  ExpectRect(r, 0, 0, 100, 50);
  xcanvas_InitClippingScratch();
  xcanvas_Get_Raster_Clip(&r);
  ExpectRect(r, 0, 0, 100, 50);
  // A clipped copy after the reset stays inside the small buffer.
  std::vector<uint8_t> block(200 * 80, 5);
  // Larger than the target both ways, so only the clip keeps the copy within its memory.
  VarnelRect all = Rect(0, 0, 200, 80);
  EXPECT_EQ(stub_Copy_From_Clipped_Buffer(block.data(), &all, 0, 0, 200), 1);
  EXPECT_EQ(xcanvas_Pop_Bitmap_Canvas(), 1);
  xcanvas_Max_Drawing_Canvas_Clip();
  xcanvas_Get_Raster_Clip(&r);
  ExpectRect(r, 0, 0, 640, 480);
  xbitmap_Free_Bitmap(&small);
}

TEST_F(CanvasTest, ClippedBufferCopiesInBothDirections) {
  std::vector<uint8_t> source(100 * 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) source[y * 100 + x] = (uint8_t)(x % 16);
  VarnelRect rect = Rect(0, 0, 100, 50);
  // Ten columns fall off the left and forty rows off the bottom, leaving 90 by 10. Screen column 0
  // gets source column 10 (a), and column 89 gets source column 99, which holds 99 % 16 = 3.
  EXPECT_EQ(stub_Copy_From_Clipped_Buffer(source.data(), &rect, -10, 470, 100), 1);
  EXPECT_EQ(ChangedPixels(), 90 * 10);
  EXPECT_EQ(Screen(0, 469, 3, 2), (std::vector<std::string>{"...", "abc"}));
  EXPECT_EQ(Screen(88, 479, 3, 1), (std::vector<std::string>{"23."}));
  EXPECT_EQ(xcanvas_Get_Screen_Buffer()[479 * 640 + 89], 3);
  EXPECT_EQ(stub_Copy_From_Clipped_Buffer(source.data(), &rect, 640, 0, 100), 0);

  // And back: the canvas block at (-10, 470) into a buffer, canvas side clipped.
  std::vector<uint8_t> back(100 * 50, 0xEE);
  // Buffer column 10 lines up with canvas column 0, so columns 8 and 9 have no canvas pixel and
  // keep their old value. Canvas rows 470 to 479 fill buffer rows 0 to 9.
  EXPECT_EQ(stub_Copy_To_Clipped_Buffer(back.data(), &rect, -10, 470, 100), 1);
  EXPECT_EQ(ReadPicture(back.data(), 100, 8, 0, 4, 1, 0xEE), (std::vector<std::string>{"..ab"}));
  EXPECT_EQ(back[10 * 100 + 10], 0xEE);  // rows below the canvas stay
}

TEST_F(CanvasTest, ScrollMovesInsideTheRectangleOnly) {
  std::vector<uint8_t> buffer(10 * 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) buffer[y * 10 + x] = (uint8_t)x;
  VarnelRect rect = Rect(0, 0, 10, 10);
  EXPECT_EQ(xcanvas_Scroll_Clipped_Buffer(buffer.data(), &rect, 3, 0, 10, 10), 1);
  // Columns 0 to 2 still hold 0, 1, 2: a scroll does not clear the strip it moves away from.
  EXPECT_EQ(ReadPicture(buffer.data(), 10, 0, 4, 10, 1, 0xEE), (std::vector<std::string>{"0120123456"}));
  // Vertical moves in both directions, overlap-safe.
  for (int y = 0; y < 10; ++y) std::memset(&buffer[y * 10], y, 10);
  EXPECT_EQ(xcanvas_Scroll_Clipped_Buffer(buffer.data(), &rect, 0, 2, 10, 10), 1);
  EXPECT_EQ(buffer[9 * 10], 7);
  EXPECT_EQ(buffer[2 * 10], 0);
  // Rows now hold 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, so moving up by four brings the 2 from row 4 to
  // row 0.
  EXPECT_EQ(xcanvas_Scroll_Clipped_Buffer(buffer.data(), &rect, 0, -4, 10, 10), 1);
  EXPECT_EQ(buffer[0], 2);
  // A shift by the full width leaves nothing to move and returns 0, while a shift by zero counts
  // as success.
  EXPECT_EQ(xcanvas_Scroll_Clipped_Buffer(buffer.data(), &rect, 10, 0, 10, 10), 0);
  EXPECT_EQ(xcanvas_Scroll_Clipped_Buffer(buffer.data(), &rect, 0, 0, 10, 10), 1);
}

TEST_F(CanvasTest, CallerBufferIsBoundClearedAndGivenBack) {
  std::vector<uint8_t> backdrop(320 * 200, 9);
  uint8_t* old_pixels = nullptr;
  VarnelRect old_clip;
  int16_t old_w = 0, old_h = 0;
  SetClip(5, 6, 600, 400);
  // The previous buffer, clip and size come back through the pointers, and the caller must keep
  // them for the matching pop. The last argument asks for the new buffer to be cleared, hence the
  // check that every 9 became 0.
  xcanvas_Push_Canvas(&old_pixels, backdrop.data(), &old_clip, &old_w, &old_h, 320, 200, 1);
  VarnelRect r;
  xcanvas_Get_Drawing_Canvas_Bounds(&r);
  ExpectRect(r, 0, 0, 320, 200);
  for (uint8_t v : backdrop) ASSERT_EQ(v, 0);
  EXPECT_EQ(old_pixels, xcanvas_Get_Screen_Buffer());
  ExpectRect(old_clip, 5, 6, 600, 400);
  EXPECT_EQ(old_w, 640);
  EXPECT_EQ(old_h, 480);
  xcanvas_Pop_Canvas(old_pixels, &old_clip, old_w, old_h);
  EXPECT_TRUE(xcanvas_Is_Screen_Drawing_Target());
  xcanvas_Get_Raster_Clip(&r);
  ExpectRect(r, 5, 6, 600, 400);
  // Erasing works inside the stored clip.
  VarnelRect erase = Rect(-5, -5, 3, 2);
  // The rectangle is cut in place to 3 by 2, six pixels. The raster clip starting at (5, 6) does
  // not limit this erase.
  xcanvas_Erase_Canvas_Rect(&erase);
  ExpectRect(erase, 0, 0, 3, 2);
  EXPECT_EQ(ChangedPixels(), 6);
}

TEST_F(CanvasTest, TheScreenIsTheTargetUntilABufferIsPushed) {
  EXPECT_EQ(xcanvas_Is_Screen_Drawing_Target(), 1);
  ASSERT_EQ(xcanvas_Push_Buffer_Canvas(10, 10), 1);
  EXPECT_EQ(xcanvas_Is_Screen_Drawing_Target(), 0);
  xcanvas_Pop_Buffer_Canvas();
  EXPECT_EQ(xcanvas_Is_Screen_Drawing_Target(), 1);
}

TEST_F(CanvasTest, ActivatingAnotherScreenBitmap) {
  VarnelBitmap other{};
  ASSERT_EQ(xbitmap_Alloc_Bitmap(&other, 320, 200), 1);
  VarnelBitmap* screen = xcanvas_Get_Screen_Bitmap();
  // The first argument must be the bitmap currently serving as the screen, and the second its
  // replacement.
  EXPECT_EQ(xcanvas_Activate_Screen_Bitmap(&other, screen), 0);  // not the current one
  EXPECT_EQ(xcanvas_Activate_Screen_Bitmap(screen, nullptr), 0);
  ASSERT_EQ(xcanvas_Push_Buffer_Canvas(8, 8), 1);
  EXPECT_EQ(xcanvas_Activate_Screen_Bitmap(screen, &other), 0);  // the stack is in use
  xcanvas_Pop_Buffer_Canvas();
  EXPECT_EQ(xcanvas_Activate_Screen_Bitmap(screen, &other), 1);
  EXPECT_EQ(xcanvas_Get_Draw_Buffer(), other.pixels);
  EXPECT_EQ(xcanvas_Get_Draw_Width(), 320);
  xcanvas_Max_Drawing_Canvas_Clip();
  VarnelRect r;
  xcanvas_Get_Raster_Clip(&r);
  ExpectRect(r, 0, 0, 320, 200);
  // The original screen goes back before the other bitmap is freed, or the draw buffer would point
  // to released memory.
  EXPECT_EQ(xcanvas_Activate_Screen_Bitmap(&other, screen), 1);
  xcanvas_Set_Drawing_Canvas();
  EXPECT_TRUE(xcanvas_Is_Screen_Drawing_Target());
  xbitmap_Free_Bitmap(&other);
}
