/*
 * Drives the emulated DirectDraw objects through their lpVtbl tables, as a game would, and checks
 * returned codes, reference counts and the fields of the structs behind the interfaces. A test
 * starts from a device, creates surfaces or palettes from it and inspects them after each step.
 * References are balanced by hand: what a test creates, or is handed by GetAttachedSurface or
 * QueryInterface, it releases itself. Pixels are written by blits or direct drawing and read back
 * from CPU memory, so no window takes part. The palette revision counter is global, so it is
 * compared with a value read at the start and not with a fixed number.
 */
#include "port/legacy/ddraw.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ddraw_fixture.h"
#include "port/legacy/d3d.h"
#include "support/ostrel_fixture.h"

using namespace ddraw_test;

namespace {

// The objects run on CPU surfaces alone; the presentation state is reset
// around every test.
class DirectDrawObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the shutdown here and after it in TearDown. Both therefore also run
    // when no test has set anything up yet.
    vantis_test::ResetOstrelState();
    OstrelDx5_Shutdown();
  }
  // GoogleTest calls this even when a failed ASSERT has left the test body early and skipped the
  // releases at its end.
  void TearDown() override {
    OstrelDx5_Shutdown();
    vantis_test::ResetOstrelState();
  }
};

TEST_F(DirectDrawObjects, APrimaryAskedForTwoBackBuffersGetsOne) {
  DDDevice* device = MakeDevice(640, 480, 8);
  DDSurface* primary = MakePrimary(device, 2);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->role, DD_ROLE_PRIMARY);
  // The primary has no CPU surface of its own. The pixels a game draws live in the back buffer
  // checked below.
  EXPECT_EQ(primary->cpu, nullptr);
  EXPECT_EQ(device->primary, primary);
  DDSurface* back = primary->next;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->next, nullptr);
  // The request goes to the primary, so these flags are put on the back buffer by the creation
  // itself. Its size and depth follow the display mode.
  EXPECT_EQ(back->caps, DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP);
  EXPECT_EQ(back->width, 640);
  EXPECT_EQ(back->height, 480);
  EXPECT_EQ(back->bits_per_pixel, 8);
  ASSERT_NE(back->cpu, nullptr);
  EXPECT_EQ(OstrelSurface_GetFormat(back->cpu), OSTREL_PIXEL_INDEX8);

  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  DDSurface* asked = nullptr;
  ASSERT_EQ(primary->lpVtbl->GetAttachedSurface(primary, &caps, &asked), S_OK);
  EXPECT_EQ(asked, back);
  // One reference belongs to the chain and one was added by GetAttachedSurface. The test gives
  // back only the second, since it never owned the first.
  EXPECT_EQ(back->ref_count, 2u);
  back->lpVtbl->Release(back);
  primary->lpVtbl->Release(primary);
  // Releasing the primary must also clear the device's pointer to it, or the device would keep a
  // dangling one.
  EXPECT_EQ(device->primary, nullptr);
  device->lpVtbl->Release(device);
}

TEST_F(DirectDrawObjects, AMipChainHalvesDownToOneByOne) {
  DDDevice* device = MakeDevice(640, 480, 16);
  DDSURFACEDESC desc = Desc(DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP);
  desc.dwWidth = 64;
  desc.dwHeight = 32;
  // The longer side is 64, which takes six halvings to reach 1, so the full chain has 6 + 1 = 7
  // levels. The shorter side stops at 1 while the longer goes on: 2 x 1 is followed by 1 x 1.
  desc.dwMipMapCount = 7;
  DDSurface* chain = nullptr;
  ASSERT_EQ(device->lpVtbl->CreateSurface(device, &desc, &chain, nullptr), S_OK);
  std::vector<std::pair<int, int>> sizes;
  for (DDSurface* level = chain; level; level = level->next) {
    sizes.push_back({level->width, level->height});
    // The description names no pixel format, so every level takes the 16-bit one of the device.
    EXPECT_EQ(OstrelSurface_GetFormat(level->cpu), OSTREL_PIXEL_RGB565);
  }
  std::vector<std::pair<int, int>> expected = {{64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}};
  EXPECT_EQ(sizes, expected);
  chain->lpVtbl->Release(chain);

  // An eighth level would have to be smaller than 1 x 1.
  desc.dwMipMapCount = 8;
  // Starts as a stale, non-null pointer so that the check below shows the failed call wrote null
  // to it. It is compared but never dereferenced.
  DDSurface* refused = chain;
  EXPECT_EQ(device->lpVtbl->CreateSurface(device, &desc, &refused, nullptr), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);
  // Zero covers two things: the single release of the head took all seven levels with it, and the
  // refused request left no partial chain behind.
  EXPECT_EQ(device->surface_count, 0u);
  device->lpVtbl->Release(device);
}

TEST_F(DirectDrawObjects, APaletteRevisionRisesOnlyWithAChangedEntry) {
  DDDevice* device = MakeDevice(640, 480, 8);
  uint64_t before = g_ddPaletteRevision;
  DDPalette* palette = MakePalette(device, 7);
  // Creating a palette counts as one change, so the expected values below start from before + 1.
  EXPECT_EQ(palette->revision, before + 1);
  // Entries are stored as four bytes each, so entry 10 starts at byte 40 and its fourth byte is
  // 43. That byte is 255 here, while GetEntries reports peFlags as 0 further down.
  EXPECT_EQ(palette->entries[4 * 10 + 3], 255);

  // These are the values entries 10 to 12 already hold, so the call succeeds without raising the
  // revision.
  PALETTEENTRY same[3] = {{10, 245, 7, 0}, {11, 244, 7, 0}, {12, 243, 7, 0}};
  ASSERT_EQ(palette->lpVtbl->SetEntries(palette, 0, 10, 3, same), S_OK);
  EXPECT_EQ(palette->revision, before + 1);
  PALETTEENTRY one_changed[3] = {{10, 245, 7, 0}, {99, 244, 7, 0}, {12, 243, 7, 0}};
  ASSERT_EQ(palette->lpVtbl->SetEntries(palette, 0, 10, 3, one_changed), S_OK);
  // The revision rises once per call that changes something, however many entries were passed.
  EXPECT_EQ(palette->revision, before + 2);

  // A range running past the last entry stops there; an empty one changes nothing.
  PALETTEENTRY tail[10] = {};
  // Entries 250 to 255 are set to zero and the last four of the ten are ignored. Entry 249 keeps
  // its value, which the second GetEntries below relies on.
  ASSERT_EQ(palette->lpVtbl->SetEntries(palette, 0, 250, 10, tail), S_OK);
  EXPECT_EQ(palette->revision, before + 3);
  EXPECT_EQ(palette->lpVtbl->SetEntries(palette, 0, 256, 1, tail), S_OK);
  EXPECT_EQ(palette->lpVtbl->SetEntries(palette, 0, 0, 0, tail), S_OK);
  EXPECT_EQ(palette->revision, before + 3);
  EXPECT_EQ(palette->lpVtbl->SetEntries(palette, 0, 0, 1, nullptr), E_INVALIDARG);

  PALETTEENTRY read[3];
  ASSERT_EQ(palette->lpVtbl->GetEntries(palette, 0, 10, 3, read), S_OK);
  EXPECT_EQ(read[1].peRed, 99);
  EXPECT_EQ(read[1].peFlags, 0);
  ASSERT_EQ(palette->lpVtbl->GetEntries(palette, 0, 249, 3, read), S_OK);
  EXPECT_EQ(read[0].peRed, 249);
  EXPECT_EQ(read[1].peRed, 0);

  // A surface takes the palette in; a blit refreshes it after a change.
  DDSurface* source = MakePlain(device, 4, 4);
  DDSurface* target = MakePlain(device, 4, 4);
  ASSERT_EQ(source->lpVtbl->SetPalette(source, palette), S_OK);
  EXPECT_EQ(palette->ref_count, 2u);
  // Attaching copies the colours into the CPU surface at once: entry 11 starts at byte 44 and
  // holds the red value 99 set above.
  EXPECT_EQ(source->cpu->palette[4 * 11], 99);
  PALETTEENTRY changed = {1, 2, 3, 0};
  palette->lpVtbl->SetEntries(palette, 0, 11, 1, &changed);
  // The refreshed surface is the source of the blit, not its target. Matching applied_revision
  // against the palette's revision shows that the copy is current.
  ASSERT_EQ(target->lpVtbl->BltFast(target, 0, 0, source, nullptr, 0), S_OK);
  EXPECT_EQ(source->cpu->palette[4 * 11], 1);
  EXPECT_EQ(source->applied_revision, palette->revision);

  palette->lpVtbl->Release(palette);
  source->lpVtbl->Release(source);
  target->lpVtbl->Release(target);
  device->lpVtbl->Release(device);
}

TEST_F(DirectDrawObjects, GetAttachedSurfaceFindsTheBackBufferAndTheZBuffer) {
  DDDevice* device = MakeDevice(640, 480, 16);
  DDSurface* primary = MakePrimary(device, 1);
  DDSurface* back = primary->next;
  DDSurface* z = MakePlain(device, 640, 480, 16, DDSCAPS_ZBUFFER);
  ASSERT_EQ(primary->lpVtbl->AddAttachedSurface(primary, z), S_OK);
  EXPECT_EQ(z->attached_to, primary);
  // The attachment holds its own reference beside the caller's, so either can be dropped first.
  EXPECT_EQ(z->ref_count, 2u);

  DDSCAPS zcaps = {DDSCAPS_ZBUFFER}, bcaps = {DDSCAPS_BACKBUFFER}, texture = {DDSCAPS_TEXTURE};
  DDSurface* found = nullptr;
  ASSERT_EQ(primary->lpVtbl->GetAttachedSurface(primary, &zcaps, &found), S_OK);
  EXPECT_EQ(found, z);
  found->lpVtbl->Release(found);
  ASSERT_EQ(primary->lpVtbl->GetAttachedSurface(primary, &bcaps, &found), S_OK);
  EXPECT_EQ(found, back);
  found->lpVtbl->Release(found);
  EXPECT_EQ(primary->lpVtbl->GetAttachedSurface(primary, &texture, &found), E_FAIL);
  // A failed search overwrites the pointer left from the previous lookup, so a caller can't
  // release the back buffer a second time by mistake.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(primary->lpVtbl->GetAttachedSurface(primary, nullptr, &found), E_INVALIDARG);

  // Only the surface held can be let go; itself cannot be attached.
  EXPECT_EQ(primary->lpVtbl->DeleteAttachedSurface(primary, 0, back), E_INVALIDARG);
  // The refused detach must leave the count alone. Dropping a reference here would free a back
  // buffer still linked to the primary.
  EXPECT_EQ(back->ref_count, 1u);
  EXPECT_EQ(z->lpVtbl->AddAttachedSurface(z, z), E_INVALIDARG);

  // A depth fill of the Z buffer marks the surface it is attached to.
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  // The largest 16-bit depth maps to the far end of the range: 65535 / 65535 = 1.0.
  fx.dwFillDepth = 0xFFFF;
  ASSERT_EQ(z->lpVtbl->Blt(z, nullptr, nullptr, nullptr, DDBLT_DEPTHFILL, &fx), S_OK);
  EXPECT_EQ(primary->depth_clear_pending, 1u);
  EXPECT_EQ(primary->depth_clear_value, 1.0f);

  // The caller's reference first, then the primary with the attachment.
  z->lpVtbl->Release(z);
  EXPECT_EQ(primary->lpVtbl->Release(primary), 0u);
  EXPECT_EQ(device->lpVtbl->Release(device), 0u);
}

TEST_F(DirectDrawObjects, ObjectsOutliveTheirDeviceAndAttachmentsEndInEitherOrder) {
  DDDevice* device = MakeDevice(320, 200, 8);
  DDSurface* a = MakePlain(device, 8, 8);
  DDSurface* b = MakePlain(device, 8, 8);
  ASSERT_EQ(a->lpVtbl->AddAttachedSurface(a, b), S_OK);
  // The count reaches 0 with two surfaces alive, so surfaces do not add to the device's reference
  // count. The record is kept by other means.
  EXPECT_EQ(device->lpVtbl->Release(device), 0u);
  // The device's record stays while surfaces point at it.
  EXPECT_EQ(a->device, device);
  EXPECT_EQ(a->lpVtbl->Release(a), 0u);
  // When the holder goes first, it must clear the back pointer in the attached surface and give up
  // its reference. The caller's own reference then is the last one.
  EXPECT_EQ(b->attached_to, nullptr);
  EXPECT_EQ(b->lpVtbl->Release(b), 0u);

  device = MakeDevice(320, 200, 8);
  a = MakePlain(device, 8, 8);
  b = MakePlain(device, 8, 8);
  ASSERT_EQ(a->lpVtbl->AddAttachedSurface(a, b), S_OK);
  // The other order: detaching by hand drops the count from 2 to 1, and b can then go before a.
  ASSERT_EQ(a->lpVtbl->DeleteAttachedSurface(a, 0, b), S_OK);
  EXPECT_EQ(b->attached_to, nullptr);
  EXPECT_EQ(b->ref_count, 1u);
  EXPECT_EQ(b->lpVtbl->Release(b), 0u);
  EXPECT_EQ(a->lpVtbl->Release(a), 0u);
  EXPECT_EQ(device->lpVtbl->Release(device), 0u);
}

TEST_F(DirectDrawObjects, ABltIntoALargerRectangleCopiesWithoutScaling) {
  DDDevice* device = MakeDevice(640, 480, 8);
  DDSurface* source = MakePlain(device, 4, 4);
  DDSurface* target = MakePlain(device, 16, 16);
  // The sixteen pixels get the values 1 to 16 row by row. Zero is left out, so it marks target
  // pixels that no copy has touched.
  Draw(source, [](uint8_t* p, LONG pitch) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) p[y * pitch + x] = (uint8_t)(1 + y * 4 + x);
  });
  // The rectangle is 12 x 12 but the source only 4 x 4, so only its top left corner is used.
  RECT dest = {2, 3, 14, 15};
  ASSERT_EQ(target->lpVtbl->Blt(target, &dest, source, nullptr, DDBLT_WAIT, nullptr), S_OK);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
      // At (5, 6) the expected value is 1 + 3 * 4 + 3 = 16, the last source pixel. At (6, 6),
      // still within the destination rectangle, it is 0.
      EXPECT_EQ(Pixel8(target, x, y), inside ? 1 + (y - 3) * 4 + (x - 2) : 0) << x << "," << y;
    }

  // A source rectangle, keyed: pixels equal to the key stay as they were.
  DDCOLORKEY key = {6, 6};
  ASSERT_EQ(source->lpVtbl->SetColorKey(source, DDCKEY_SRCBLT, &key), S_OK);
  RECT part = {1, 1, 3, 3};  // values 6, 7, 10, 11
  ASSERT_EQ(target->lpVtbl->BltFast(target, 10, 10, source, &part, DDBLTFAST_SRCCOLORKEY), S_OK);
  EXPECT_EQ(Pixel8(target, 10, 10), 0);
  EXPECT_EQ(Pixel8(target, 11, 10), 7);
  EXPECT_EQ(Pixel8(target, 10, 11), 10);
  // The key stays set on the source but has no effect unless the flag asks for it, so the value 6
  // is now copied too.
  ASSERT_EQ(target->lpVtbl->BltFast(target, 10, 10, source, &part, 0), S_OK);
  EXPECT_EQ(Pixel8(target, 10, 10), 6);

  // Rectangles that describe pixels outside the surfaces are refused.
  RECT outside = {2, 2, 5, 4}, inverted = {3, 3, 1, 1};
  EXPECT_EQ(target->lpVtbl->BltFast(target, 0, 0, source, &outside, 0), E_INVALIDARG);
  EXPECT_EQ(target->lpVtbl->BltFast(target, 0, 0, source, &inverted, 0), E_INVALIDARG);
  EXPECT_EQ(target->lpVtbl->BltFast(target, 16, 0, source, nullptr, 0), E_INVALIDARG);
  // Read as a signed number this x would be -1, so it must be refused and not wrap round to a
  // position before the row.
  EXPECT_EQ(target->lpVtbl->BltFast(target, 0xFFFFFFFFu, 0, source, nullptr, 0), E_INVALIDARG);
  // With neither a source nor a fill flag there is nothing to do, and the call counts as an
  // invalid argument.
  EXPECT_EQ(target->lpVtbl->Blt(target, nullptr, nullptr, nullptr, 0, nullptr), E_INVALIDARG);
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwROP = 0x00EE0086;  // anything but a plain copy
  EXPECT_EQ(target->lpVtbl->Blt(target, nullptr, source, nullptr, DDBLT_ROP, &fx), E_FAIL);

  // Colour fills: a rectangle, then the whole surface.
  fx.dwFillColor = 42;
  // The unsupported dwROP is still in fx. The fill succeeds because DDBLT_ROP is not passed, so
  // the field is ignored.
  RECT fill = {0, 0, 2, 1};
  ASSERT_EQ(target->lpVtbl->Blt(target, &fill, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);
  EXPECT_EQ(Pixel8(target, 1, 0), 42);
  EXPECT_EQ(Pixel8(target, 2, 0), 0);
  // One column too wide for the 16-pixel target: a fill is refused, not clipped.
  RECT too_big = {0, 0, 17, 1};
  EXPECT_EQ(target->lpVtbl->Blt(target, &too_big, nullptr, nullptr, DDBLT_COLORFILL, &fx), E_INVALIDARG);
  // The next call does pass DDBLT_ROP, so dwROP must hold a plain copy by then.
  fx.dwROP = SRCCOPY;
  ASSERT_EQ(target->lpVtbl->Blt(target, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_ROP, &fx), S_OK);
  EXPECT_EQ(Pixel8(target, 15, 15), 42);

  source->lpVtbl->Release(source);
  target->lpVtbl->Release(target);
  device->lpVtbl->Release(device);
}

TEST_F(DirectDrawObjects, LockAndGetSurfaceDescDescribeTheSurface) {
  DDDevice* device = MakeDevice(640, 480, 16);
  DDSurface* surface = MakePlain(device, 20, 10);
  EXPECT_EQ(surface->lpVtbl->IsLost(surface), S_OK);
  EXPECT_EQ(surface->lpVtbl->Restore(surface), S_OK);

  DDSURFACEDESC desc;
  // The pattern makes fields that Lock does not write recognisable, as the check of
  // dwBackBufferCount shows.
  std::memset(&desc, 0xAB, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = 0;
  ASSERT_EQ(surface->lpVtbl->Lock(surface, nullptr, &desc, DDLOCK_WAIT, nullptr), S_OK);
  EXPECT_EQ(desc.dwFlags, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT);
  EXPECT_EQ(desc.dwWidth, 20u);
  EXPECT_EQ(desc.dwHeight, 10u);
  EXPECT_EQ(desc.lPitch, OstrelSurface_GetPitch(surface->cpu));
  // Twenty pixels of two bytes need at least 40 bytes per row; the pitch may be larger, so rows
  // must be stepped by lPitch.
  EXPECT_GE(desc.lPitch, 40);
  OstrelPixelLayerDesc view = {};
  OstrelSurface_GetFrameView(surface->cpu, &view);
  // Lock hands out the surface's own pixels, not a copy.
  EXPECT_EQ(desc.lpSurface, view.pixels);
  EXPECT_EQ(desc.ddsCaps.dwCaps, (DWORD)DDSCAPS_OFFSCREENPLAIN);
  EXPECT_EQ(desc.ddpfPixelFormat.dwSize, 32u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwFlags, (DWORD)DDPF_RGB);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x07E0u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, 0x001Fu);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBAlphaBitMask, 0u);
  EXPECT_EQ(desc.dwBackBufferCount, 0xABABABABu);  // left as the caller set it
  // Writes through the locked pointer go unseen by the surface, so Unlock must raise the
  // generation for a change to be noticed.
  uint32_t generation = OstrelSurface_GetGeneration(surface->cpu);
  ASSERT_EQ(surface->lpVtbl->Unlock(surface, desc.lpSurface), S_OK);
  EXPECT_GT(OstrelSurface_GetGeneration(surface->cpu), generation);

  // A rectangle must lie inside the surface even though the whole is locked.
  RECT inside = {0, 0, 20, 10}, outside = {10, 5, 21, 10};
  EXPECT_EQ(surface->lpVtbl->Lock(surface, &outside, &desc, 0, nullptr), E_INVALIDARG);
  ASSERT_EQ(surface->lpVtbl->Lock(surface, &inside, &desc, 0, nullptr), S_OK);
  surface->lpVtbl->Unlock(surface, nullptr);
  // A missing description gives E_FAIL here, unlike GetSurfaceDesc below, which answers
  // E_INVALIDARG to null.
  EXPECT_EQ(surface->lpVtbl->Lock(surface, nullptr, nullptr, 0, nullptr), E_FAIL);

  // An 8-bit explicit format comes back as it was asked.
  DDSurface* indexed = MakePlain(device, 4, 4, 8);
  DDSURFACEDESC idesc;
  std::memset(&idesc, 0, sizeof idesc);
  // The description is all zero, dwSize included, and is still filled in.
  ASSERT_EQ(indexed->lpVtbl->GetSurfaceDesc(indexed, &idesc), S_OK);
  EXPECT_EQ(idesc.ddpfPixelFormat.dwFlags, (DWORD)(DDPF_PALETTEINDEXED8 | DDPF_RGB));
  EXPECT_EQ(idesc.ddpfPixelFormat.dwRGBBitCount, 8u);
  EXPECT_EQ(idesc.lPitch, OstrelSurface_GetPitch(indexed->cpu));
  EXPECT_EQ(indexed->lpVtbl->GetSurfaceDesc(indexed, nullptr), E_INVALIDARG);

  DDCOLORKEY key = {0, 0};
  EXPECT_EQ(indexed->lpVtbl->SetColorKey(indexed, DDCKEY_SRCBLT, nullptr), E_INVALIDARG);
  // Only the low value counts: the range 5 to 9 is kept as the single key 5, and both ends read
  // back as 5.
  DDCOLORKEY set = {5, 9};
  ASSERT_EQ(indexed->lpVtbl->SetColorKey(indexed, DDCKEY_SRCBLT, &set), S_OK);
  ASSERT_EQ(indexed->lpVtbl->GetColorKey(indexed, DDCKEY_SRCBLT, &key), S_OK);
  EXPECT_EQ(key.dwColorSpaceLowValue, 5u);
  EXPECT_EQ(key.dwColorSpaceHighValue, 5u);
  EXPECT_EQ(OstrelSurface_GetColorKey(indexed->cpu), 5u);

  indexed->lpVtbl->Release(indexed);
  surface->lpVtbl->Release(surface);
  device->lpVtbl->Release(device);
}

TEST_F(DirectDrawObjects, TheDeviceAnswersTheCallsOfTheGameWithoutADisplay) {
  DDDevice* device = nullptr;
  EXPECT_EQ(DirectDrawCreate_Compat(nullptr, nullptr), E_INVALIDARG);
  ASSERT_EQ(DirectDrawCreate_Compat(nullptr, &device), S_OK);
  // This is the format before any display mode is set; SetDisplayMode changes it further down.
  EXPECT_EQ(device->default_format, OSTREL_PIXEL_RGB565);
  void* same = nullptr;
  ASSERT_EQ(device->lpVtbl->QueryInterface(device, &IID_IDirectDraw2, &same), S_OK);
  EXPECT_EQ(same, device);
  // QueryInterface returns the same object with one more reference, which the next line gives
  // back.
  EXPECT_EQ(device->ref_count, 2u);
  device->lpVtbl->Release(device);
  // The Direct3D object is always there: it names the device it came from.
  D3D* d3d = nullptr;
  ASSERT_EQ(device->lpVtbl->QueryInterface(device, &IID_IDirect3D, (LPVOID*)&d3d), S_OK);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->device, device);
  d3d->lpVtbl->Release(d3d);

  DWORD value = 7;
  EXPECT_EQ(device->lpVtbl->GetMonitorFrequency(device, &value), S_OK);
  EXPECT_EQ(value, 60u);
  EXPECT_EQ(device->lpVtbl->GetScanLine(device, &value), S_OK);
  EXPECT_EQ(value, 0u);
  BOOL blank = TRUE;
  // The call reports failure but still writes its output, so blank starts as TRUE to make that
  // visible.
  EXPECT_EQ(device->lpVtbl->GetVerticalBlankStatus(device, &blank), E_FAIL);
  EXPECT_EQ(blank, FALSE);
  // Both start at 1, so that a sum of 0 shows that both were written.
  DWORD total = 1, free_bytes = 1;
  EXPECT_EQ(device->lpVtbl->GetAvailableVidMem(device, nullptr, &total, &free_bytes), S_OK);
  EXPECT_EQ(total + free_bytes, 0u);
  EXPECT_EQ(device->lpVtbl->Compact(device), E_NOTIMPL);
  // Any non-null pointer would do here: it is only there to be overwritten with null and is never
  // used as a surface.
  DDSurface* copy = (DDSurface*)device;
  EXPECT_EQ(device->lpVtbl->DuplicateSurface(device, nullptr, &copy), E_NOTIMPL);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(device->lpVtbl->SetDisplayMode(device, 320, 200, 8, 0, 0), S_OK);
  EXPECT_EQ(device->default_format, OSTREL_PIXEL_INDEX8);

  // A surface without a size takes the display's.
  DDSURFACEDESC desc = Desc(0, DDSCAPS_OFFSCREENPLAIN);
  DDSurface* surface = nullptr;
  ASSERT_EQ(device->lpVtbl->CreateSurface(device, &desc, &surface, nullptr), S_OK);
  // Size and depth both come from the 320 x 200 x 8 mode set above, since the description has no
  // flags set.
  EXPECT_EQ(surface->width, 320);
  EXPECT_EQ(surface->height, 200);
  EXPECT_EQ(surface->bits_per_pixel, 8);
  // A texture holds the surface it came from.
  D3DTexture* d3d_texture = nullptr;
  ASSERT_EQ(surface->lpVtbl->QueryInterface(surface, &IID_IDirect3DTexture, (LPVOID*)&d3d_texture), S_OK);
  ASSERT_NE(d3d_texture, nullptr);
  EXPECT_EQ(d3d_texture->surface, surface);
  EXPECT_EQ(surface->ref_count, 2u);
  d3d_texture->lpVtbl->Release(d3d_texture);
  EXPECT_EQ(surface->ref_count, 1u);
  void* texture = surface;
  EXPECT_EQ(surface->lpVtbl->QueryInterface(surface, &IID_IDirectDrawSurface, &texture), E_NOTIMPL);
  EXPECT_EQ(surface->lpVtbl->QueryInterface(surface, nullptr, &texture), E_NOTIMPL);
  EXPECT_EQ(surface->lpVtbl->GetDC(surface, nullptr), E_NOTIMPL);
  surface->lpVtbl->Release(surface);
  device->lpVtbl->Release(device);
}

}  // namespace
