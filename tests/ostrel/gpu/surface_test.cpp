// CPU pixel surfaces: locking, fills, colour-keyed blits, palettes and the
// frame view the compositor draws.
#include "ostrel/gpu/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ostrel/gpu/gpu.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

namespace {

// Lets a unique_ptr own a surface, so it is destroyed even when a failed ASSERT leaves the test
// early.
struct SurfaceDeleter {
  void operator()(OstrelSurface* s) const { OstrelSurface_Destroy(s); }
};
using SurfacePtr = std::unique_ptr<OstrelSurface, SurfaceDeleter>;

// Uses EXPECT because gtest's ASSERT macros return without a value and so compile only in
// functions returning void. After a failed creation the test goes on with whatever pointer came
// back.
SurfacePtr Make(int w, int h, OstrelPixelFormat format, uint32_t flags) {
  OstrelSurface* s = nullptr;
  EXPECT_EQ(OstrelSurface_Create(w, h, format, flags, &s), 1);
  return SurfacePtr(s);
}

// Reads one pixel of a 16-bit surface, which must have been made with OSTREL_SURFACE_LOCKABLE,
// since Lock gives null otherwise. The lock and unlock also raise the surface's generation, so
// compare generations before calling this.
uint16_t Pixel16(OstrelSurface* s, int x, int y) {
  int32_t pitch = 0;
  auto* p = static_cast<uint8_t*>(OstrelSurface_Lock(s, &pitch));
  uint16_t v;
  // Rows are pitch bytes apart, which may be more than width * 2. The memcpy reads the two bytes
  // without any demand on alignment.
  std::memcpy(&v, p + y * pitch + x * 2, 2);
  OstrelSurface_Unlock(s);
  return v;
}

TEST(Surface, CreationChecksItsArguments) {
  // Starts from a pointer that is not null, so the check below proves that a failed creation
  // writes null to the output.
  OstrelSurface* s = reinterpret_cast<OstrelSurface*>(1);
  EXPECT_EQ(OstrelSurface_Create(8, 8, 8, 0, &s), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(OstrelSurface_Create(0, 8, 1, 0, &s), 0);
  EXPECT_EQ(OstrelSurface_Create(8, 8, 1, 0, nullptr), 0);
  // The flag alone turns the key on, with key value 0 until one is set. A new surface starts at
  // generation 1.
  SurfacePtr keyed = Make(8, 4, OSTREL_PIXEL_RGB565, OSTREL_SURFACE_COLOR_KEY);
  EXPECT_EQ(OstrelSurface_HasColorKey(keyed.get()), 1);
  EXPECT_EQ(OstrelSurface_GetColorKey(keyed.get()), 0u);
  EXPECT_EQ(OstrelSurface_GetFlags(keyed.get()), (uint32_t)OSTREL_SURFACE_COLOR_KEY);
  EXPECT_EQ(OstrelSurface_GetGeneration(keyed.get()), 1u);
  EXPECT_EQ(OstrelSurface_GetBpp(keyed.get()), 16);
  EXPECT_EQ(OstrelSurface_GetWidth(keyed.get()), 8);
  // 8 pixels of 2 bytes need 16 bytes; the row may be padded beyond that.
  EXPECT_GE(OstrelSurface_GetPitch(keyed.get()), 16);
  EXPECT_EQ(OstrelSurface_GetWidth(nullptr), 0);
}

TEST(Surface, LockingNeedsTheFlagAndRaisesTheGenerationOnce) {
  SurfacePtr fixed = Make(4, 4, OSTREL_PIXEL_ARGB8888, 0);
  // Without OSTREL_SURFACE_LOCKABLE the lock is refused.
  EXPECT_EQ(OstrelSurface_Lock(fixed.get(), nullptr), nullptr);
  SurfacePtr s = Make(4, 4, OSTREL_PIXEL_ARGB8888, OSTREL_SURFACE_LOCKABLE);
  int32_t pitch = 0;
  void* first = OstrelSurface_Lock(s.get(), &pitch);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pitch, 16);
  // A second lock returns the same pointer and counts nothing up, so the single unlock below
  // releases the surface and takes the generation from 1 to 2.
  EXPECT_EQ(OstrelSurface_Lock(s.get(), &pitch), first);  // not nested
  EXPECT_EQ(OstrelSurface_IsLocked(s.get()), 1);
  OstrelSurface_Unlock(s.get());
  EXPECT_EQ(OstrelSurface_IsLocked(s.get()), 0);
  EXPECT_EQ(OstrelSurface_GetGeneration(s.get()), 2u);
  OstrelSurface_Unlock(s.get());  // not locked: nothing changes
  EXPECT_EQ(OstrelSurface_GetGeneration(s.get()), 2u);
}

TEST(Surface, BlitsUseTheSourceKeyOnlyWhenAsked) {
  const uint16_t key = 0xF81F, green = 0x07E0, blue = 0x001F;
  SurfacePtr source = Make(2, 1, OSTREL_PIXEL_RGB565, OSTREL_SURFACE_LOCKABLE);
  SurfacePtr target = Make(2, 1, OSTREL_PIXEL_RGB565, OSTREL_SURFACE_LOCKABLE);
  SDL_Rect left = {0, 0, 1, 1};
  ASSERT_EQ(OstrelSurface_Clear(source.get(), green), 1);
  // The source is now one key pixel on the left and one green pixel on the right, so a single blit
  // shows both outcomes.
  ASSERT_EQ(OstrelSurface_ClearRect(source.get(), &left, key), 1);
  ASSERT_EQ(OstrelSurface_SetColorKey(source.get(), 1, key), 1);
  ASSERT_EQ(OstrelSurface_Clear(target.get(), blue), 1);
  // Taken just before the blit and compared straight after it, because Pixel16 raises the target's
  // generation too.
  uint32_t generation = OstrelSurface_GetGeneration(target.get());
  ASSERT_EQ(OstrelSurface_Blit(target.get(), 0, 0, source.get(), nullptr, 1), 1);
  EXPECT_EQ(OstrelSurface_GetGeneration(target.get()), generation + 1);
  EXPECT_EQ(Pixel16(target.get(), 0, 0), blue);  // keyed out
  EXPECT_EQ(Pixel16(target.get(), 1, 0), green);
  // The last argument turns keying off for this blit alone. The source must still have its key
  // afterwards, both in the OstrelSurface and in the SDL surface beneath it.
  ASSERT_EQ(OstrelSurface_Blit(target.get(), 0, 0, source.get(), nullptr, 0), 1);
  EXPECT_EQ(Pixel16(target.get(), 0, 0), key);  // copied with the key pixels
  EXPECT_EQ(OstrelSurface_HasColorKey(source.get()), 1);
  uint32_t sdl_key = 0;
  EXPECT_TRUE(SDL_GetSurfaceColorKey(source->surface, &sdl_key));  // restored on the SDL surface too
  EXPECT_EQ(sdl_key, key);
}

TEST(Surface, PalettesOnlyForIndexedSurfaces) {
  SurfacePtr rgb = Make(4, 4, OSTREL_PIXEL_RGB565, 0);
  uint8_t colours[16 * 4];
  // The bytes run from 1 to 64, so none is zero and the last byte of entry 15 is 64.
  for (int i = 0; i < 64; ++i) colours[i] = (uint8_t)(i + 1);
  EXPECT_EQ(OstrelSurface_SetPalette(rgb.get(), colours, 16), 0);
  SurfacePtr indexed = Make(4, 4, OSTREL_PIXEL_INDEX8, 0);
  OstrelPixelLayerDesc view;
  std::memset(&view, 0, sizeof view);
  ASSERT_EQ(OstrelSurface_GetFrameView(indexed.get(), &view), 1);
  EXPECT_EQ(view.palette, nullptr);
  // Fills the palette with junk first, so the loop below proves that setting 16 entries also
  // zeroes the other 240, bytes 64 to 1023.
  std::memset(indexed->palette, 0xee, sizeof indexed->palette);
  ASSERT_EQ(OstrelSurface_SetPalette(indexed.get(), colours, 16), 1);
  EXPECT_EQ(indexed->palette[15 * 4 + 3], 64);
  for (int i = 16 * 4; i < 256 * 4; ++i) ASSERT_EQ(indexed->palette[i], 0) << i;
  // An indexed surface has 256 entries at most. The count must be refused before the colours are
  // read, as the array here holds just 16.
  EXPECT_EQ(OstrelSurface_SetPalette(indexed.get(), colours, 257), 0);
}

TEST(Surface, FrameViewsCarryTheGeneration) {
  SurfacePtr s = Make(6, 4, OSTREL_PIXEL_XRGB1555, OSTREL_SURFACE_LOCKABLE);
  OstrelPixelLayerDesc a, b;
  std::memset(&a, 0, sizeof a);
  // The view fills in what describes the pixels and leaves the placement to the caller, so
  // dest_width must come through unchanged.
  a.dest_width = 640;  // left as the caller set it
  b = a;
  OstrelSurface_GetFrameView(s.get(), &a);
  OstrelSurface_GetFrameView(s.get(), &b);
  EXPECT_EQ(a.content_generation, b.content_generation);
  EXPECT_EQ(a.width, 6);
  EXPECT_EQ(a.bits_per_pixel, 16);
  EXPECT_EQ(a.format, OSTREL_PIXEL_XRGB1555);
  EXPECT_EQ(a.dest_width, 640);
  // Clearing raises the generation, but a view is a snapshot: b sees the change only because it is
  // fetched again, while a keeps the old number.
  OstrelSurface_Clear(s.get(), 0x7fff);
  OstrelSurface_GetFrameView(s.get(), &b);
  EXPECT_NE(a.content_generation, b.content_generation);
}

// Runs with Ostrel up, as composing needs the GPU device; the tests above use surfaces on the CPU
// alone.
class SurfaceOnScreen : public vantis_test::OstrelRunning {};

// The way the emulated display hands its back buffer to the compositor: a
// keyed cursor surface over a frame, both through their frame views.
TEST_F(SurfaceOnScreen, FrameViewsComposeWithTheirKeys) {
  SurfacePtr frame = Make(64, 48, OSTREL_PIXEL_INDEX8, OSTREL_SURFACE_LOCKABLE);
  uint8_t palette[2 * 4] = {0, 0, 0, 255, 200, 100, 50, 255};
  ASSERT_EQ(OstrelSurface_SetPalette(frame.get(), palette, 2), 1);
  // On an indexed surface the clear value is a palette index, here entry 1, the orange.
  OstrelSurface_Clear(frame.get(), 1);
  SurfacePtr cursor = Make(8, 8, OSTREL_PIXEL_ARGB8888, OSTREL_SURFACE_LOCKABLE);
  OstrelSurface_Clear(cursor.get(), 0xff00ff00u);
  // The left 4 of the cursor's 8 columns take the key colour and the rest stay green.
  SDL_Rect hole = {0, 0, 4, 8};
  OstrelSurface_ClearRect(cursor.get(), &hole, 0xffff00ffu);
  OstrelSurface_SetColorKey(cursor.get(), 1, 0xffff00ffu);

  OstrelPixelLayerDesc back;
  std::memset(&back, 0, sizeof back);
  back.dest_width = 640;
  back.dest_height = 480;
  OstrelSurface_GetFrameView(frame.get(), &back);
  OstrelPixelLayerDesc pointer;
  std::memset(&pointer, 0, sizeof pointer);
  pointer.dest_x = 320;
  pointer.dest_y = 240;
  // 8 cursor pixels over 80 units is a scale of 10, so the keyed half covers x 320 to 359 and the
  // green half 360 to 399. The probes at x 330 and 380 fall in cursor columns 1 and 6.
  pointer.dest_width = pointer.dest_height = 80;
  pointer.blend_mode = OSTREL_BLEND_ALPHA;
  pointer.filter = OSTREL_FILTER_NEAREST;
  pointer.color_key_enabled = OstrelSurface_HasColorKey(cursor.get());
  pointer.color_key = OstrelSurface_GetColorKey(cursor.get());
  OstrelSurface_GetFrameView(cursor.get(), &pointer);
  // Drops layers submitted earlier, so that the frame holds just these two. The cursor goes in
  // second and so lies over the background.
  Ostrel_ClearRenderSubmissions();
  ASSERT_NE(Ostrel_SubmitPixelLayer(&back), 0);
  ASSERT_NE(Ostrel_SubmitPixelLayer(&pointer), 0);
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(640, 480);
  ASSERT_EQ(Ostrel_ComposeFrameToRenderTarget(target), 1) << Ostrel_RenderLastError();
  vantis_test::TargetImage image = vantis_test::ReadTarget(target);
  EXPECT_TRUE(vantis_test::Near(image.At(100, 100), {200, 100, 50, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(330, 280), {200, 100, 50, 255}));  // keyed half of the cursor
  EXPECT_TRUE(vantis_test::Near(image.At(380, 280), {0, 255, 0, 255}));
  Ostrel_DestroyRenderTarget(target);
}

}  // namespace
