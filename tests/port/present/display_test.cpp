/*
 * Exercises the display layer over an emulated DirectDraw: locking, blitting, flipping, palettes,
 * surface changes, and the hand-over of captured views and HUD records. The fixture registers a
 * host whose callbacks read two globals, opens a 640x480 display and resets the shared flags, so a
 * test steers the code by setting globals and then reads other globals, the log and the
 * presentation serial. Surfaces are named by number in the capture calls: 2 is the back buffer, 3
 * the offscreen surface and 4 the auxiliary one. Failures are provoked by swapping a surface's
 * function table for one that reports a lost surface or lost exclusive mode a set number of times.
 */
#include "port/present/display.h"
#include "port/present/hud.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display_fixture.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/storage/game_version.h"
#include "support/active_flight.h"
#include "support/display_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"
#include "varnel/xvesa.h"

using namespace vantis_test;

namespace {

// Globals rather than fixture members, because the host callbacks are plain function pointers and
// their lambdas cannot capture the fixture.
int g_flightView = 0;
int g_offscreen = 0;

// A 640x480 8-bit display of the emulation: a flipping primary with its back
// buffer, and offscreen and auxiliary surfaces of the picture size, set into
// the shared display state the way the flight display sets them.
class DisplaySurfaces : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    ResetOstrelState();
    g_flightView = g_offscreen = 0;
    KsDisplayHost host = vantis_test::QuietDisplayHost();
    host.display_surface_mode = [] { return g_flightView; };
    host.lock_offscreen = [] { return g_offscreen; };
    KsDisplay_SetHost(&host);
    KsRenderSnapshot_Init();  // starts the capture state
    KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
    OstrelDx5_ResetPresentationState();
    // The flip and lock paths depend on these process-wide flags, so each test starts from the
    // same values: no quit pending, window active, page flipping on, software rendering.
    g_quitRequested = 0;
    g_windowActive = 1;
    g_flightPageFlip = 1;
    g_useHardware3D = 0;
    g_SoftwareCursor = 0;

    ASSERT_TRUE(OpenEmulatedDisplay(640, 480));
  }

  void TearDown() override {
    // The surfaces are released while the display host is still registered; the host and the
    // presentation state go after them.
    CloseEmulatedDisplay();
    KsDisplay_SetHost(nullptr);
    KsRenderSnapshot_Shutdown();
    OstrelDx5_Shutdown();
    g_quitRequested = 0;
  }

  // A flight picture of a new size; the presentation takes its extent at
  // once, as at the flight's first present (an extent that changes later
  // forgets the views sealed before it).
  static void SetPictureSize(int32_t width, int32_t height) {
    SetEmulatedPictureSize(width, height);
    KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  }

  // Used to drop a surface in the middle of a test. The pointer becomes null, so closing the
  // display later does not release it a second time.
  template <typename T>
  static void Release(T*& object) {
    if (object) object->lpVtbl->Release(object);
    object = nullptr;
  }

  // Rows are stepped by the pitch, which may be larger than the width, and a pixel is one byte.
  // The value is read before the unlock because the pointer is only valid while locked.
  static uint8_t PixelAt(DDSurface* surface, int32_t x, int32_t y) {
    DDSURFACEDESC description;
    int32_t pitch = KsDisplay_LockRaw(surface, &description);
    uint8_t value = static_cast<uint8_t*>(description.lpSurface)[y * pitch + x];
    KsDisplay_UnlockRaw(surface, description.lpSurface);
    return value;
  }

  MessageBoxRecorder boxes_;
  LogCapture log_;
  QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  QuietDisplayRegistered hosts_;  // the presentation's neighbours, quiet; SetUp replaces the display's
};

// Finds a surface's memory address through a direct lock and unlock, independent of the display
// code being tested. Comparing it with a later lock relies on the emulated surface keeping its
// memory in one place.
uint8_t* Base(DDSurface* surface, int32_t* pitch) {
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  surface->lpVtbl->Lock(surface, nullptr, &description, 0, nullptr);
  surface->lpVtbl->Unlock(surface, description.lpSurface);
  *pitch = description.lPitch;
  return static_cast<uint8_t*>(description.lpSurface);
}

}  // namespace

TEST_F(DisplaySurfaces, TheLockTakesTheAuxiliarySurfaceOutsideAFlightViewAndTheBackBufferOrOffscreenInOne) {
  SetPictureSize(320, 200);
  // A 320x200 picture in the 640x480 back buffer is centred: (640 - 320) / 2 = 160 columns and
  // (480 - 200) / 2 = 140 rows. With a pitch of 640 its first pixel lies 140 * 640 + 160 = 89760
  // bytes into the surface. The other two surfaces are as large as the picture, so there the
  // picture starts at the base.
  struct Case {
    int flight_view, offscreen;
    DDSurface** surface;
    int index;
    bool centred;
  } cases[] = {
      {0, 0, &g_flightAuxiliarySurface, 4, false},  // the same size as the picture
      {1, 0, &g_flightBackBuffer, 2, true},
      {1, 1, &g_flightOffscreenSurface, 3, false},
  };
  for (const Case& c : cases) {
    g_flightView = c.flight_view;
    g_offscreen = c.offscreen;
    // The surface number has to be the same before the lock and during it, so callers may ask at
    // either time.
    EXPECT_EQ(KsDisplay_RenderSurface(), c.index);
    int32_t pitch = 0;
    uint8_t* base = Base(*c.surface, &pitch);
    KsDisplay_LockSurface();
    ASSERT_EQ(g_surfaceLockCount, 1);
    EXPECT_EQ(KsDisplay_RenderSurface(), c.index);
    EXPECT_EQ(g_swFramebufferBase, base);
    EXPECT_EQ(g_surfacePitch, pitch);
    EXPECT_EQ(g_surfacePixels, c.centred ? base + pitch * 140 + 160 : base);
    EXPECT_EQ(g_flightSwFramebufferBase, g_surfacePixels);
    KsDisplay_UnlockSurface();
    EXPECT_EQ(g_surfaceLockCount, 0);
  }
}

namespace {

// What the flight renderer was told of the picture.
struct ViewportCalls {
  // The counters tell a repeated call from a missing one; the values below hold only the latest
  // call's arguments.
  int spans = 0, binds = 0;
  int32_t span = 0, rows = 0;
  uint8_t* pixels = nullptr;
  uint16_t pitch = 0;
} g_viewport;

}  // namespace

TEST_F(DisplaySurfaces, EveryFirstLockTellsTheRendererItsRowSpanAndANewPictureItsPointers) {
  SetPictureSize(320, 200);
  KsDisplayHost host = vantis_test::QuietDisplayHost();
  host.display_surface_mode = [] { return g_flightView; };
  host.lock_offscreen = [] { return g_offscreen; };
  host.viewport_span = [](int32_t bytes) { ++g_viewport.spans, g_viewport.span = bytes; };
  host.bind_frame = [](uint8_t* pixels, uint16_t pitch, int32_t rows) {
    ++g_viewport.binds, g_viewport.pixels = pixels, g_viewport.pitch = pitch, g_viewport.rows = rows;
  };
  // This replaces the fixture's host, so the view and offscreen callbacks had to be set again next
  // to the two recording ones.
  KsDisplay_SetHost(&host);
  g_viewport = {};
  // The back buffer (the picture centred), again (nothing new to bind), a
  // nested lock (nothing more than its first lock), then the offscreen
  // surface (a new picture).
  struct Case {
    // The counts are running totals over the cases. The third case adds one span but no bind,
    // although it locks twice.
    int offscreen, nested, spans, binds;
    uint16_t pitch;
  } cases[] = {{0, 0, 1, 1, 640}, {0, 0, 2, 1, 640}, {0, 1, 3, 1, 640}, {1, 0, 4, 2, 320}};
  for (const Case& c : cases) {
    g_flightView = 1;
    g_offscreen = c.offscreen;
    KsDisplay_LockSurface();
    if (c.nested) KsDisplay_LockSurface();
    EXPECT_EQ(g_viewport.spans, c.spans);
    EXPECT_EQ(g_viewport.binds, c.binds);
    // The span is the pitch times 480: 640 * 480 = 307200 for the back buffer and 320 * 480 =
    // 153600 for the offscreen surface. The row count is 480 for both, not the picture's 200.
    EXPECT_EQ(g_viewport.span, c.pitch * 480);
    EXPECT_EQ(g_viewport.pixels, g_surfacePixels);
    EXPECT_EQ(g_viewport.pitch, c.pitch);
    EXPECT_EQ(g_viewport.rows, 480);
    if (c.nested) KsDisplay_UnlockSurface();
    KsDisplay_UnlockSurface();
  }
  // The framework's buffer pointer is global and would otherwise still point into a surface that
  // the teardown releases.
  xvesa_Set_Video_Buffer(nullptr);
}

TEST_F(DisplaySurfaces, LocksNestAndOnlyTheLastUnlockReleasesTheSurfaceAndReportsTheWrite) {
  g_flightView = 1;
  // Surface 2 is the back buffer, which a flight view locks. Its write serial shows when a write
  // is reported.
  uint64_t before = KsRenderCapture_Surface(2)->hud_write_serial;
  KsDisplay_LockSurface();
  KsDisplay_LockSurface();
  EXPECT_EQ(g_surfaceLockCount, 2);
  // The framework's video buffer follows the 8-bit lock.
  EXPECT_EQ(xvesa_Get_Video_Buffer(), g_surfacePixels);
  KsDisplay_UnlockSurface();
  EXPECT_EQ(g_surfaceLockCount, 1);
  // The inner unlock only lowers the depth: the surface is still being drawn on, so no write may
  // be reported yet.
  EXPECT_EQ(KsRenderCapture_Surface(2)->hud_write_serial, before);
  KsDisplay_UnlockSurface();
  EXPECT_NE(KsRenderCapture_Surface(2)->hud_write_serial, before);
  // A surplus unlock changes nothing.
  KsDisplay_UnlockSurface();
  EXPECT_EQ(g_surfaceLockCount, 0);
  // The surface can be locked again: it was really unlocked.
  DDSURFACEDESC description;
  // A surface that was still locked would refuse this direct lock, so a positive pitch proves the
  // release.
  EXPECT_GT(KsDisplay_LockRaw(g_flightBackBuffer, &description), 0);
  EXPECT_EQ(KsDisplay_UnlockRaw(g_flightBackBuffer, description.lpSurface), 1);
  xvesa_Set_Video_Buffer(nullptr);
}

TEST_F(DisplaySurfaces, WhileTheDosFrameIsTheBaseTheLockCallsDoNothing) {
  // Makes a DOS flight the active one until the end of the test, when its destructor runs.
  vantis_test::ActiveFlight dos(KS_EDITION_94, 0);
  KsDisplay_LockSurface();
  EXPECT_EQ(g_surfaceLockCount, 0);
  EXPECT_EQ(g_surfacePixels, nullptr);
}

namespace {

// Must outlive the test body's locals, since a surface keeps only a pointer to its table.
IDirectDrawSurfaceVtbl g_losingVtbl;
int g_lostLocks = 0;

// Reports a lost surface while the counter is above 0, then passes through to the real lock. With
// 1 the first call fails and the second succeeds; with 2 the retry fails as well.
HRESULT LockLosingOnce(DDSurface* self, LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) {
  if (g_lostLocks-- > 0) return DDERR_SURFACELOST;
  return g_ddSurfaceVtbl.Lock(self, rect, desc, flags, event);
}

}  // namespace

TEST_F(DisplaySurfaces, ALockThatFindsTheSurfaceLostIsRestoredAndTakenAgainWithoutAMessage) {
  // The table is a copy with one entry replaced, and only this surface points to it, so other
  // calls and other surfaces behave as usual.
  g_losingVtbl = g_ddSurfaceVtbl;
  g_losingVtbl.Lock = LockLosingOnce;
  g_flightBackBuffer->lpVtbl = &g_losingVtbl;
  g_lostLocks = 1;
  DDSURFACEDESC description;
  int32_t pitch = KsDisplay_LockRaw(g_flightBackBuffer, &description);
  EXPECT_EQ(pitch, 640);
  EXPECT_NE(description.lpSurface, nullptr);
  // The description was never initialised here, so a correct size shows that the raw lock fills it
  // in itself.
  EXPECT_EQ(description.dwSize, sizeof description);
  EXPECT_EQ(KsDisplay_UnlockRaw(g_flightBackBuffer, description.lpSurface), 1);
  EXPECT_FALSE(log_.Contains("failed"));
  EXPECT_FALSE(Ostrel_FatalErrorRequested());

  // Lost twice: a fatal stop, and no pitch.
  g_lostLocks = 2;
  // One retry is all a lock gets. A result of 0 therefore means failure, and callers must not use
  // the description.
  EXPECT_EQ(KsDisplay_LockRaw(g_flightBackBuffer, &description), 0);
  EXPECT_TRUE(log_.Contains("Lock surface failed (0x887601c2)"));
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  g_flightBackBuffer->lpVtbl = &g_ddSurfaceVtbl;
}

TEST_F(DisplaySurfaces, ASurfaceSmallerThanThePictureIsAFatalStopAndStaysUnlocked) {
  g_flightView = 1;
  // A successful lock first leaves a pointer behind, so the null checked below shows that the
  // failing lock clears it and does not just leave it unset.
  KsDisplay_LockSurface();
  KsDisplay_UnlockSurface();
  ASSERT_NE(g_surfacePixels, nullptr);
  SetPictureSize(800, 600);  // larger than the 640x480 back buffer
  KsDisplay_LockSurface();
  EXPECT_EQ(g_surfaceLockCount, 0);
  EXPECT_EQ(g_surfacePixels, nullptr);
  EXPECT_TRUE(log_.Contains("Invalid surface extent failed (0xffffffff)"));
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  DDSURFACEDESC description;
  // The refused lock must have released the back buffer again, or this one would fail.
  EXPECT_GT(KsDisplay_LockRaw(g_flightBackBuffer, &description), 0);
  KsDisplay_UnlockRaw(g_flightBackBuffer, description.lpSurface);
}

TEST_F(DisplaySurfaces, OnlyAnExactlyCentredOffscreenBlitCarriesItsHudRecordToTheBackBuffer) {
  SetPictureSize(320, 200);
  // The offscreen record is written first and the back buffer's is renewed before each blit. The
  // back buffer therefore starts with the higher serial, and an equal one afterwards can only have
  // come from the offscreen surface.
  KsRenderCapture_SurfaceWrite(3);
  const uint64_t offscreen_write = KsRenderCapture_Surface(3)->hud_write_serial;
  RECT source = {0, 0, 320, 200};
  // The exact centre is (160, 140), as (640 - 320) / 2 and (480 - 200) / 2. One pixel off in
  // either direction is enough to stop the record from being carried.
  struct Case {
    LONG left, top;
    bool carried;
  } cases[] = {{160, 140, true}, {161, 140, false}, {160, 139, false}};
  for (const Case& c : cases) {
    KsRenderCapture_SurfaceWrite(2);
    RECT destination = {c.left, c.top, c.left + 320, c.top + 200};
    ASSERT_EQ(KsDisplay_Blit(g_flightBackBuffer, &destination, g_flightOffscreenSurface, &source, 0, nullptr), 1);
    if (c.carried)
      EXPECT_EQ(KsRenderCapture_Surface(2)->hud_write_serial, offscreen_write) << c.left << "," << c.top;
    else
      EXPECT_GT(KsRenderCapture_Surface(2)->hud_write_serial, offscreen_write) << c.left << "," << c.top;
  }
}

TEST_F(DisplaySurfaces, ClearingFillsTheSurfaceWithColourZero) {
  DDSURFACEDESC description;
  int32_t pitch = KsDisplay_LockRaw(g_flightAuxiliarySurface, &description);
  // The whole surface is filled with a value other than 0, so the opposite corners checked below
  // show that the clear reaches from the first pixel to the last.
  std::memset(description.lpSurface, 7, (size_t)pitch * 480);
  KsDisplay_UnlockRaw(g_flightAuxiliarySurface, description.lpSurface);
  KsDisplay_ClearSurface(g_flightAuxiliarySurface);
  EXPECT_EQ(PixelAt(g_flightAuxiliarySurface, 0, 0), 0);
  EXPECT_EQ(PixelAt(g_flightAuxiliarySurface, 639, 479), 0);
  KsDisplay_ClearSurface(nullptr);  // nothing
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

TEST_F(DisplaySurfaces, AFlipPresentsTheBackBufferUnlessTheWindowIsInactiveOrAQuitIsPending) {
  uint64_t serial = OstrelDx5_GetClassicFlightFrameSerial();
  g_windowActive = 0;
  EXPECT_EQ(KsDisplay_Flip(), 0);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial);
  g_windowActive = 1;
  // The flip returns the pending quit value itself, here 3, while an inactive window gives 0. The
  // unchanged serial shows that neither presents a frame.
  g_quitRequested = 3;
  EXPECT_EQ(KsDisplay_Flip(), 3);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial);
  g_quitRequested = 0;
  // The DOS frame is shown by its own engine: the flip leaves the surfaces alone.
  {
    // The inner block ends the DOS flight before the flips below, which need the surfaces to be in
    // use again.
    vantis_test::ActiveFlight dos(KS_EDITION_94, 0);
    EXPECT_EQ(KsDisplay_Flip(), 0);
    EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial);
  }

  EXPECT_EQ(KsDisplay_Flip(), 0);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial + 1);
  EXPECT_EQ(DDShim_LastPresented(), g_flightBackBuffer);

  // Without page flipping the back buffer is blitted onto the primary.
  g_flightPageFlip = 0;
  EXPECT_EQ(KsDisplay_Flip(), 0);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial + 2);

  // With no back buffer the flip returns -1 and also requests a quit, so the game does not go on
  // without a picture.
  Release(g_flightBackBuffer);
  EXPECT_EQ(KsDisplay_Flip(), -1);
  EXPECT_TRUE(log_.Contains("Present missing surface failed"));
  EXPECT_EQ(g_quitRequested, 1);
}

TEST_F(DisplaySurfaces, PaletteUpdatesAndRestoresStoreTheEntriesShiftedAndKeepTheLockDepth) {
  // Starting from zero makes any entry written outside the requested range visible.
  std::memset(g_directDrawPaletteEntries, 0, sizeof g_directDrawPaletteEntries);
  // A whole table: entry k holds (k, k + 1, k + 2) modulo 64.
  uint8_t triples[256 * 3];
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c) triples[3 * k + c] = (uint8_t)((k + c) & 63);
  g_flightView = 1;
  // Two locks are held across the palette calls, which must hand them back at the same depth.
  KsDisplay_LockSurface();
  KsDisplay_LockSurface();

  // From 250 only six entries are left, so the count of 20 is cut to 250..255. The triples are
  // read by entry number, not from the start: entry 250 takes red 250 & 63 = 58, stored as 58 * 4
  // = 232.
  KsDisplay_SetPalette(triples, 250, 20);
  EXPECT_EQ(g_surfaceLockCount, 2);
  EXPECT_EQ(g_directDrawPaletteEntries[249].peRed, 0);
  PALETTEENTRY stored[256];
  // The palette object is read back separately, because the global table alone would not show that
  // the display received the colours.
  ASSERT_EQ(g_ddPalette->lpVtbl->GetEntries(g_ddPalette, 0, 0, 256, stored), DD_OK);
  for (int i = 0; i < 6; ++i) {
    const PALETTEENTRY& e = g_directDrawPaletteEntries[250 + i];
    EXPECT_EQ(e.peRed, ((250 + i) & 63) * 4);
    EXPECT_EQ(e.peGreen, ((251 + i) & 63) * 4);
    EXPECT_EQ(e.peBlue, ((252 + i) & 63) * 4);
    EXPECT_EQ(e.peFlags, 0);
    EXPECT_EQ(stored[250 + i].peRed, e.peRed);
  }
  EXPECT_EQ(stored[249].peRed, 0);

  // Nothing for a first entry past the table, a count of 0 or no triples.
  KsDisplay_SetPalette(triples, 256, 1);
  KsDisplay_SetPalette(triples, 0, 0);
  KsDisplay_SetPalette(nullptr, 0, 1);
  EXPECT_EQ(g_directDrawPaletteEntries[0].peRed, 0);

  // Restoring puts every stored entry back into the palette object.
  PALETTEENTRY other[256] = {};
  // The object is blanked while the global table keeps its colours, so what comes back can only be
  // from the table. Entry 252 has green 253 & 63 = 61, stored as 244, which cannot be mistaken for
  // the blank.
  ASSERT_EQ(g_ddPalette->lpVtbl->SetEntries(g_ddPalette, 0, 0, 256, other), DD_OK);
  KsDisplay_RestorePalette();
  EXPECT_EQ(g_surfaceLockCount, 2);
  ASSERT_EQ(g_ddPalette->lpVtbl->GetEntries(g_ddPalette, 0, 0, 256, stored), DD_OK);
  EXPECT_EQ(stored[252].peGreen, g_directDrawPaletteEntries[252].peGreen);
  EXPECT_NE(stored[252].peGreen, 0);

  KsDisplay_UnlockSurface();
  KsDisplay_UnlockSurface();
}

TEST_F(DisplaySurfaces, ASurfaceChangeReleasesTheLocksAndRestoresTheirDepthOnTheNewSurfaces) {
  g_flightView = 1;
  KsDisplay_LockSurface();
  KsDisplay_LockSurface();
  // Set by hand so that the change can be seen to clear it; a pointer to an old surface must not
  // survive.
  g_flightRenderSurface = g_flightBackBuffer;
  KsHud_Record(2)->valid = 1;  // a HUD captured on the old surfaces
  uint64_t revision = KsHud_Record(2)->revision;
  // Returns the depth it released, which the caller has to hand to the end call so that nested
  // locks stay balanced.
  EXPECT_EQ(KsDisplay_BeginSurfaceChange(), 2);
  EXPECT_EQ(KsHud_Record(2)->valid, 0) << "the HUD of the old surfaces is forgotten";
  EXPECT_GT(KsHud_Record(2)->revision, revision);
  EXPECT_EQ(g_surfaceLockCount, 0);
  EXPECT_EQ(g_surfacePixels, nullptr);
  EXPECT_EQ(g_flightRenderSurface, nullptr);
  EXPECT_EQ(xvesa_Get_Video_Buffer(), nullptr);

  KsDisplay_EndSurfaceChange(2);
  EXPECT_EQ(g_surfaceLockCount, 2);
  EXPECT_NE(g_surfacePixels, nullptr);
  // The palette went onto every surface.
  for (DDSurface* s : {g_flightPrimarySurface, g_flightBackBuffer, g_flightAuxiliarySurface, g_flightOffscreenSurface})
    EXPECT_EQ(s->palette, g_ddPalette);
  KsDisplay_UnlockSurface();
  KsDisplay_UnlockSurface();

  // With no lock held the depth is 0 and the end call takes none, so the back buffer stays free
  // for the raw lock below.
  EXPECT_EQ(KsDisplay_BeginSurfaceChange(), 0);
  KsDisplay_EndSurfaceChange(0);
  EXPECT_EQ(g_surfaceLockCount, 0);
  DDSURFACEDESC description;
  EXPECT_GT(KsDisplay_LockRaw(g_flightBackBuffer, &description), 0);
  KsDisplay_UnlockRaw(g_flightBackBuffer, description.lpSurface);
  xvesa_Set_Video_Buffer(nullptr);
}

TEST_F(DisplaySurfaces, TheBackBufferLockGivesItsExtentForTheFrameworkCanvas) {
  int32_t width = 0, height = 0, pitch = 0;
  uint8_t* pixels = KsDisplay_LockBackBuffer(&width, &height, &pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(pitch, 640);
  // Written through the returned pointer and read back by a separate lock, which proves that the
  // pointer is the back buffer's own memory and that the unlock released it.
  pixels[0] = 9;
  KsDisplay_UnlockBackBuffer();
  EXPECT_EQ(PixelAt(g_flightBackBuffer, 0, 0), 9);
}

namespace {

// One 1998 tick in which the engine draws a complete view on `surface`.
void SealViewOn(int surface) {
  // Opens a tick and leaves it open, so the caller must commit or cancel it afterwards.
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_BeginView(surface);
  // A view counts as complete only when it is marked valid before it is sealed. Nothing is marked
  // when no view is pending.
  if (KsRenderSnapshot* view = KsRenderCapture_Pending()) view->view_valid = 1;
  KsRenderCapture_SealView();
}

}  // namespace

TEST_F(DisplaySurfaces, ShowingTheBackBufferHandsItsSealedViewToTheSnapshot) {
  SetPictureSize(320, 200);
  RECT source = {0, 0, 320, 200}, centred = {160, 140, 480, 340};
  struct Case {
    int page_flip;
    int view_surface;  // 3: a replay view drawn off-screen and blitted centred into the back buffer
  } cases[] = {{1, 2}, {0, 2}, {1, 3}};
  uint64_t views = 0;
  for (const Case& c : cases) {
    g_flightPageFlip = c.page_flip;
    // Each case begins a new mission, yet the view serial keeps counting: it is 1, 2 and 3 after
    // the three flips.
    KsRenderCapture_BeginMission(98, 0);
    SealViewOn(c.view_surface);
    if (c.view_surface == 3) {
      // The view was sealed on the offscreen surface, so it reaches the back buffer only through
      // this exactly centred blit.
      ASSERT_EQ(KsDisplay_Blit(g_flightBackBuffer, &centred, g_flightOffscreenSurface, &source, 0, nullptr), 1);
    }
    ASSERT_EQ(KsDisplay_Flip(), 0);
    EXPECT_EQ(KsRenderSnapshot_Writer()->view_serial, ++views) << c.page_flip << " " << c.view_surface;
    KsRenderSnapshot_Commit(1, 0);
  }

  // A view on the auxiliary surface is not what the flip shows: the writer
  // keeps the last view shown.
  SealViewOn(4);
  // The flip itself succeeds; it just finds no newly sealed view on the back buffer.
  ASSERT_EQ(KsDisplay_Flip(), 0);
  EXPECT_EQ(KsRenderSnapshot_Writer()->view_serial, views);
  KsRenderSnapshot_CancelTick();
}

namespace {

IDirectDrawSurfaceVtbl g_failingVtbl;
// Each failure counter is the number of calls still to fail. It is tested before it is lowered, so
// once it is at or below 0 the calls go through.
int g_lostBlits = 0, g_restores = 0, g_noExclusiveFlips = 0;
HRESULT g_blitResult = DD_OK;

HRESULT BltLosing(DDSurface* self, LPRECT d, LPDIRECTDRAWSURFACE s, LPRECT r, DWORD flags, LPDDBLTFX fx) {
  if (g_lostBlits-- > 0) return DDERR_SURFACELOST;
  if (g_blitResult != DD_OK) return g_blitResult;
  return g_ddSurfaceVtbl.Blt(self, d, s, r, flags, fx);
}
// Only counts and reports success, which is enough for the caller to try its blit again.
HRESULT CountRestore(DDSurface*) {
  ++g_restores;
  return DD_OK;
}
HRESULT FlipWithoutExclusiveMode(DDSurface* self, LPDIRECTDRAWSURFACE target, DWORD flags) {
  // The DirectDraw code for a missing exclusive mode, returned as long as the counter allows.
  if (g_noExclusiveFlips-- > 0) return (HRESULT)0x887600E1u;
  return g_ddSurfaceVtbl.Flip(self, target, flags);
}

}  // namespace

TEST_F(DisplaySurfaces, ABlitOrFlipRetriesOnceAfterALostSurfaceOrALostExclusiveMode) {
  g_failingVtbl = g_ddSurfaceVtbl;
  g_failingVtbl.Blt = BltLosing;
  g_failingVtbl.Restore = CountRestore;
  g_failingVtbl.Flip = FlipWithoutExclusiveMode;
  // Source and destination both get the table, so the restore of either one is counted.
  g_flightPrimarySurface->lpVtbl = &g_failingVtbl;
  g_flightAuxiliarySurface->lpVtbl = &g_failingVtbl;
  g_restores = 0;

  // Destination and source are both restored, then the blit is made again.
  g_lostBlits = 1;
  EXPECT_EQ(KsDisplay_Blit(g_flightPrimarySurface, nullptr, g_flightAuxiliarySurface, nullptr, 0, nullptr), 1);
  // One restore for each of the two surfaces, although the blit reported the loss only once.
  EXPECT_EQ(g_restores, 2);
  // Read after the blit, so that the next check counts the flip alone.
  uint64_t serial = OstrelDx5_GetClassicFlightFrameSerial();
  EXPECT_EQ(DDShim_LastPresented(), g_flightAuxiliarySurface);

  g_noExclusiveFlips = 1;
  EXPECT_EQ(KsDisplay_Flip(), 0);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial + 1);
  EXPECT_FALSE(log_.Contains("failed"));

  // Lost twice: a renderer failure that stops the game.
  g_lostBlits = 2;
  EXPECT_EQ(KsDisplay_Blit(g_flightPrimarySurface, nullptr, g_flightAuxiliarySurface, nullptr, 0, nullptr), 0);
  EXPECT_TRUE(log_.Contains("Blit surface failed (0x887601c2)"));
  EXPECT_EQ(g_quitRequested, 1);
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  // A missing destination has no DirectDraw result of its own, so the log shows 0xffffffff in
  // place of an error code.
  EXPECT_EQ(KsDisplay_Blit(nullptr, nullptr, g_flightAuxiliarySurface, nullptr, 0, nullptr), 0);
  EXPECT_TRUE(log_.Contains("Blit missing surface failed (0xffffffff)"));

  // The normal tables are put back before the teardown uses these surfaces.
  g_flightPrimarySurface->lpVtbl = &g_ddSurfaceVtbl;
  g_flightAuxiliarySurface->lpVtbl = &g_ddSurfaceVtbl;
}

TEST_F(DisplaySurfaces, TheFrameworkVideoIsBoundOnlyToAnIndexedLockWithAUsablePitch) {
  g_flightView = 1;
  KsDisplay_LockSurface();
  uint8_t* pixels = g_surfacePixels;
  // The lock has already bound the buffer, so it is cleared first to see the binding call do it
  // alone.
  xvesa_Set_Video_Buffer(nullptr);
  KsDisplay_BindVarnelVideo();
  EXPECT_EQ(xvesa_Get_Video_Buffer(), pixels);

  xvesa_Set_Video_Buffer(nullptr);
  // At two bytes per pixel the surface no longer holds palette indices, which the framework's
  // 8-bit buffer needs, so the pointer must stay null even though the lock is held.
  g_flightBytesPerPixel = 2;
  KsDisplay_BindVarnelVideo();
  EXPECT_EQ(xvesa_Get_Video_Buffer(), nullptr);
  // The depth is set back before the unlock, so the surface is released under the same format it
  // was locked with.
  g_flightBytesPerPixel = 1;
  KsDisplay_UnlockSurface();
}
