/*
 * Drives the flight display through its whole life over an emulated DirectDraw: coming up,
 * switching modes, locking, presenting and release. The fixture puts the shared globals into a
 * known state; a test then changes the ones it needs, calls FlightDisplay_Init and reads the
 * outcome back from those globals and from the surfaces. Failures and odd pixel formats are
 * produced by copying a function table, replacing entries in the copy and pointing the live object
 * at it. That swap has to follow Init, because the device exists only from then on, and each such
 * test puts the real device table back when it is done.
 */
#include "game98/world/flight_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game98/world/flight.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/storage/game_version.h"
#include "support/active_flight.h"
#include "support/display_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"
#include "varnel/xvesa.h"

using namespace vantis_test;

namespace {


// Takes the pointer by reference and nulls it, so a second call on the same global does nothing.
// Another global naming the same object is not cleared and must be dealt with by the caller.
template <typename T>
void Release(T*& object) {
  if (object) object->lpVtbl->Release(object);
  object = nullptr;
}

// The flight display over the emulation, started afresh for each test with
// the settings the test gives before calling FlightDisplay_Init.
class FlightDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOstrelState();
    KsRenderCapture_Init();
    KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
    OstrelDx5_ResetPresentationState();
    KsDisplay_Reset();
    g_quitRequested = 0;
    g_windowActive = 1;
    g_useHardware3D = 0;
    g_flightFullscreen = 0;
    // Page flipping matters only in full screen: the windowed tests leave this at 1 and still
    // expect a back buffer that is not the primary's next surface.
    g_flightPageFlip = 1;
    g_flightDisplayWidth = g_surfaceWidth = 640;
    g_flightDisplayHeight = g_surfaceHeight = 480;
    g_flightBytesPerPixel = 1;
    g_appliedDisplayMode = KS_FLIGHT_MODE_640x480;
    g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
    // The Direct3D layer above the display is not under test here: it comes
    // up and goes down without a device (the mode 511 test below watches it).
    static const FlightDisplayDirect3D kQuietLayer = {[] {}, [] {}};
    // The table is static, so the address handed over stays valid after SetUp returns.
    FlightDisplay_BindDirect3D(&kQuietLayer);
  }

  // Also called by tests that loop over several displays, so it has to cope with a display that is
  // only partly there: Release skips whatever is already null.
  void TearDown() override {
    FlightDisplay_BindDirect3D(nullptr);
    KsDisplay_Reset();
    Release(g_flightOffscreenSurface);
    Release(g_flightAuxiliarySurface);
    // The back buffer may be the primary itself, and releasing both names would then release one
    // surface twice.
    if (g_flightBackBuffer != g_flightPrimarySurface) Release(g_flightBackBuffer);
    // The render surface is only a second name for the back buffer in full screen, so it is
    // cleared without a release of its own.
    g_flightBackBuffer = g_flightRenderSurface = nullptr;
    Release(g_flightPrimarySurface);
    Release(g_ddPalette);
    Release(g_flightDirectDraw);
    KsRenderCapture_Shutdown();
    OstrelDx5_Shutdown();
    xvesa_Set_Video_Buffer(nullptr);
    g_quitRequested = 0;
    g_useHardware3D = 0;
  }

  // Returns the address of the first pixel and stores the pitch in bytes. The caller passes the
  // same address to KsDisplay_UnlockRaw when it has finished.
  static uint8_t* Lock(DDSurface* surface, int32_t* pitch) {
    DDSURFACEDESC description;
    *pitch = KsDisplay_LockRaw(surface, &description);
    return static_cast<uint8_t*>(description.lpSurface);
  }
  // Asks the surface itself, so a surface made in the wrong size shows even when the global width
  // is right. DirectDraw requires dwSize to be filled in before the call.
  static int32_t Width(DDSurface* surface) {
    DDSURFACEDESC description = {};
    description.dwSize = sizeof description;
    surface->lpVtbl->GetSurfaceDesc(surface, &description);
    return (int32_t)description.dwWidth;
  }

  MessageBoxRecorder boxes_;
  LogCapture log_;
  vantis_test::QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
};

}  // namespace

TEST_F(FlightDisplay, AWindowed8BitDisplayHasPlainSurfacesAndABlackPaletteOnThePrimary) {
  // A colour that is not black, so that the zero read back below shows that Init overwrote the
  // entry.
  g_directDrawPaletteEntries[5] = PALETTEENTRY{1, 2, 3, 0};
  ASSERT_EQ(FlightDisplay_Init(), 1);
  ASSERT_NE(g_flightPrimarySurface, nullptr);
  ASSERT_NE(g_flightBackBuffer, nullptr);
  EXPECT_NE(g_flightBackBuffer, g_flightPrimarySurface->next);  // a surface of its own
  EXPECT_EQ(Width(g_flightBackBuffer), 640);
  EXPECT_EQ(Width(g_flightOffscreenSurface), 640);
  EXPECT_EQ(Width(g_flightAuxiliarySurface), 640);
  EXPECT_EQ(g_flightRenderSurface, nullptr);
  EXPECT_EQ(g_pixelFormatCode, 8);
  ASSERT_NE(g_ddPalette, nullptr);
  EXPECT_EQ(g_flightPrimarySurface->palette, g_ddPalette);
  EXPECT_EQ(g_directDrawPaletteEntries[5].peRed, 0);
  EXPECT_EQ(g_surfaceLockCount, 0);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(FlightDisplay, AWindowed16BitDisplayTakesItsBackBufferWidthFromThePrimaryPitch) {
  g_flightBytesPerPixel = 2;
  ASSERT_EQ(FlightDisplay_Init(), 1);
  // 640 pixels of 2 bytes make a pitch of 1280; the back buffer's width must be that divided by 2,
  // not the pitch itself.
  EXPECT_EQ(g_flightSurfacePitchBytes, 1280);
  EXPECT_EQ(g_flightBytesPerPixel, 2);
  EXPECT_EQ(Width(g_flightBackBuffer), 640);
  // The emulation's 16-bit pixels are 5-6-5 (green mask 0x07E0).
  EXPECT_EQ(g_pixelFormatCode, 565);
  EXPECT_FALSE(FlightDisplay_IsPixelFormat555());
  // 16-bit pixels carry their own colour, so no palette is made.
  EXPECT_EQ(g_ddPalette, nullptr);
}

TEST_F(FlightDisplay, AFullScreenPageFlippingDisplayDrawsIntoThePrimarysBackBuffer) {
  g_flightFullscreen = 1;
  ASSERT_EQ(FlightDisplay_Init(), 1);
  EXPECT_EQ(g_flightBackBuffer, g_flightPrimarySurface->next);
  EXPECT_EQ(g_flightRenderSurface, g_flightBackBuffer);
  EXPECT_EQ(g_flightSurfacePitchBytes, 640);
  EXPECT_EQ(g_surfacePitch, 640);
  EXPECT_NE(g_flightOffscreenSurface, nullptr);
  EXPECT_NE(g_flightAuxiliarySurface, nullptr);
  EXPECT_EQ(FlightDisplay_Flip(), 0);
  EXPECT_EQ(DDShim_LastPresented(), g_flightBackBuffer);
}

// Takes one display through a chain of modes while a lock is held, checking after each step what
// was rebuilt and what was kept.
TEST_F(FlightDisplay, SwitchingModesRebuildsSurfacesAndPaletteAndKeepsTheLockDepth) {
  g_flightFullscreen = 1;
  ASSERT_EQ(FlightDisplay_Init(), 1);
  DDPalette* palette = g_ddPalette;
  // The pointer alone would not show a palette changed in place, so its revision is compared as
  // well.
  uint64_t revision = palette->revision;
  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_640x480);  // already applied: nothing
  EXPECT_EQ(g_ddPalette, palette);
  EXPECT_EQ(g_ddPalette->revision, revision);

  // Held until the end of the test. The rebuilds replace the surface under this lock, so the count
  // must still be 1 afterwards for the single unlock to bring it to 0.
  FlightDisplay_LockSurface();
  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_640x480x16);
  EXPECT_EQ(g_ddPalette, nullptr);
  EXPECT_EQ(g_flightBytesPerPixel, 2);
  EXPECT_EQ(g_appliedDisplayMode, KS_FLIGHT_MODE_640x480x16);
  EXPECT_EQ(g_useHardware3D, 0);
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 1);
  EXPECT_EQ(g_surfacePitch, 1280);

  // The hardware flag follows the mode in both directions: set on entering the Direct3D mode,
  // cleared on leaving it.
  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_DIRECT3D);
  EXPECT_EQ(g_useHardware3D, 1);
  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_640x480x16);
  EXPECT_EQ(g_useHardware3D, 0);

  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_320x200);
  ASSERT_NE(g_ddPalette, nullptr);
  EXPECT_EQ(g_flightResolutionMode, KS_FLIGHT_MODE_320x200);
  EXPECT_EQ(g_surfaceWidth, 320);
  EXPECT_EQ(g_flightDisplayHeight, 200);
  EXPECT_EQ(Width(g_flightBackBuffer), 320);
  // The palette made by a switch is a ramp, with red and blue equal to the index, unlike the black
  // one Init leaves. The ends, an entry next to one and the middle are sampled.
  for (int i : {0, 1, 128, 255}) {
    EXPECT_EQ(g_directDrawPaletteEntries[i].peRed, i);
    EXPECT_EQ(g_directDrawPaletteEntries[i].peBlue, i);
  }
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 1);
  FlightDisplay_UnlockSurface();
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 0);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(FlightDisplay, TheOffscreenPictureIsBlittedCentredIntoTheBackBuffer) {
  g_flightFullscreen = 1;
  ASSERT_EQ(FlightDisplay_Init(), 1);
  int32_t pitch = 0;
  uint8_t* offscreen = Lock(g_flightOffscreenSurface, &pitch);
  offscreen[0] = 5;
  // The last pixel of a 320x200 picture: row 199, column 319, at one byte a pixel.
  offscreen[199 * pitch + 319] = 6;
  KsDisplay_UnlockRaw(g_flightOffscreenSurface, offscreen);
  // Only the picture's size shrinks; the surfaces stay 640x480 as Init made them.
  g_surfaceWidth = 320;
  g_surfaceHeight = 200;

  FlightDisplay_BlitRenderSurface();
  uint8_t* back = Lock(g_flightBackBuffer, &pitch);
  // The margins are (640 - 320) / 2 = 160 columns and (480 - 200) / 2 = 140 rows. The first pixel
  // therefore lands at column 160 of row 140 and the last at column 479 of row 339, while column
  // 159 is still outside the picture.
  EXPECT_EQ(back[140 * pitch + 160], 5);
  EXPECT_EQ(back[140 * pitch + 159], 0);
  EXPECT_EQ(back[339 * pitch + 479], 6);
  KsDisplay_UnlockRaw(g_flightBackBuffer, back);
}

TEST_F(FlightDisplay, WhileTheDosFrameIsTheBaseOrAQuitIsPendingPresentAndBlitTouchNothing) {
  g_flightFullscreen = 1;
  ASSERT_EQ(FlightDisplay_Init(), 1);
  int32_t pitch = 0;
  uint8_t* offscreen = Lock(g_flightOffscreenSurface, &pitch);
  offscreen[0] = 5;
  KsDisplay_UnlockRaw(g_flightOffscreenSurface, offscreen);
  uint64_t serial = OstrelDx5_GetClassicFlightFrameSerial();

  // Each pass sets just one of the two conditions: first a DOS flight without a quit, then a quit
  // without a DOS flight.
  for (int dos : {1, 0}) {
    // Lives for one pass only, so the second pass and the present after the loop run without a DOS
    // flight.
    std::unique_ptr<vantis_test::ActiveFlight> flight;
    if (dos) flight = std::make_unique<vantis_test::ActiveFlight>(KS_EDITION_94, 0);
    g_quitRequested = !dos;
    FlightDisplay_PresentBackBuffer();
    FlightDisplay_BlitRenderSurface();
    EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial);
    g_quitRequested = 0;
    uint8_t* back = Lock(g_flightBackBuffer, &pitch);
    EXPECT_EQ(back[0], 0);
    KsDisplay_UnlockRaw(g_flightBackBuffer, back);
  }
  // With neither condition set the same call does present a frame, which shows that the unchanged
  // serial above came from the conditions.
  FlightDisplay_PresentBackBuffer();
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), serial + 1);
}

namespace {

// The table with replaced entries and the untouched copy it forwards to. Both are globals because
// the device keeps pointing at the first while the replacement functions read the second.
IDirectDraw2Vtbl g_refusingDevice;
IDirectDraw2Vtbl g_savedDevice;
// Capability bits whose surfaces are refused; 0 refuses none.
DWORD g_refusedCaps = 0;

HRESULT RefuseLevel(DDDevice*, HWND, DWORD) { return E_FAIL; }
// Fails a request that has at least one refused bit and hands the others to the real function, so
// a test can pick which surface goes missing.
HRESULT RefuseSurface(DDDevice* self, LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, LPUNKNOWN outer) {
  if (desc->ddsCaps.dwCaps & g_refusedCaps) return E_FAIL;
  return g_savedDevice.CreateSurface(self, desc, out, outer);
}

}  // namespace

// The old code left the process with exit codes 100 and 101 here.
TEST_F(FlightDisplay, ARefusedLevelOrWindowedPrimaryDuringASwitchFailsThePortWithExitCode1) {
  // The first case refuses the cooperative level and no surface; the second leaves the level alone
  // and refuses only the primary.
  struct Case {
    bool refuse_level;
    DWORD refused_caps;
  } cases[] = {{true, 0}, {false, DDSCAPS_PRIMARYSURFACE}};
  for (const Case& c : cases) {
    // The framework has already run SetUp and will run TearDown after the body, so each pass does
    // them in this order to drop the previous display and keep the pairs matched.
    TearDown();
    SetUp();
    ASSERT_EQ(FlightDisplay_Init(), 1);
    g_savedDevice = *g_flightDirectDraw->lpVtbl;
    g_refusingDevice = g_savedDevice;
    if (c.refuse_level) g_refusingDevice.SetCooperativeLevel = RefuseLevel;
    g_refusedCaps = c.refused_caps;
    g_refusingDevice.CreateSurface = RefuseSurface;
    // Swapped in after Init, so the first start succeeds and only the switch meets the refusal.
    g_flightDirectDraw->lpVtbl = &g_refusingDevice;

    FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_320x200);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_EQ(KsPort_GetExitCode(), 1);
    EXPECT_EQ(g_flightPrimarySurface, nullptr);
    EXPECT_TRUE(log_.Contains("while switching modes"));
    g_flightDirectDraw->lpVtbl = &g_ddDeviceVtbl;
  }
}

TEST_F(FlightDisplay, ASurfaceThatCannotBeMadeIsReportedOnceAndTheDisplayIsReleased) {
  ASSERT_EQ(FlightDisplay_Init(), 1);
  g_savedDevice = *g_flightDirectDraw->lpVtbl;
  g_refusingDevice = g_savedDevice;
  // Only requests for a plain offscreen surface fail, so the primary is still granted and must be
  // released again on the way out.
  g_refusedCaps = DDSCAPS_OFFSCREENPLAIN;
  g_refusingDevice.CreateSurface = RefuseSurface;
  g_flightDirectDraw->lpVtbl = &g_refusingDevice;

  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_320x200);
  EXPECT_STREQ(g_flightDisplayDebugMessage, "___CleanupAndExit  err = 6\n");
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "ERROR");
  EXPECT_EQ(boxes_.boxes()[0].text, "Game could not start");
  EXPECT_EQ(g_flightPrimarySurface, nullptr);
  EXPECT_EQ(g_ddPalette, nullptr);
  g_flightDirectDraw->lpVtbl = &g_ddDeviceVtbl;
}

namespace {

IDirectDrawSurfaceVtbl g_fiveFiveFivePrimary;

// Starts from the real description and changes two masks. 0x03E0 is five green bits (5 to 9),
// where 5-6-5 has six (0x07E0, bits 5 to 10); red moves down one bit to 0x7C00. Blue is the same
// in both layouts.
HRESULT DescribeAs555(DDSurface* self, LPDDSURFACEDESC desc) {
  HRESULT result = g_ddSurfaceVtbl.GetSurfaceDesc(self, desc);
  desc->ddpfPixelFormat.dwRBitMask = 0x7C00;
  desc->ddpfPixelFormat.dwGBitMask = 0x03E0;
  return result;
}
HRESULT CreateWith555Primary(DDDevice* self, LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, LPUNKNOWN outer) {
  HRESULT result = g_savedDevice.CreateSurface(self, desc, out, outer);
  // Only the primary describes itself as 5-5-5, so the format code has to come from it.
  if (result == DD_OK && (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) (*out)->lpVtbl = &g_fiveFiveFivePrimary;
  return result;
}

}  // namespace

TEST_F(FlightDisplay, TheGreenMaskOfA16BitPrimaryTellsFiveSixFiveFromFiveFiveFive) {
  for (int full_screen : {0, 1}) {
    TearDown();
    SetUp();
    g_flightFullscreen = full_screen;
    // Comes up in 8 bits with the real table; the format under test is read during the rebuild
    // below.
    ASSERT_EQ(FlightDisplay_Init(), 1);
    g_savedDevice = *g_flightDirectDraw->lpVtbl;
    g_refusingDevice = g_savedDevice;
    g_fiveFiveFivePrimary = g_ddSurfaceVtbl;
    g_fiveFiveFivePrimary.GetSurfaceDesc = DescribeAs555;
    g_refusingDevice.CreateSurface = CreateWith555Primary;
    g_flightDirectDraw->lpVtbl = &g_refusingDevice;

    FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_640x480x16);
    EXPECT_EQ(g_flightBytesPerPixel, 2) << full_screen;
    EXPECT_EQ(g_pixelFormatCode, 555) << full_screen;
    EXPECT_TRUE(FlightDisplay_IsPixelFormat555()) << full_screen;
    g_flightDirectDraw->lpVtbl = &g_ddDeviceVtbl;
  }
}

// Windowed, page flipping and a single full-screen primary: each display
// comes down whole at the end of the game, a held lock included (the
// sanitizer build reports any surface left behind).
TEST_F(FlightDisplay, ReleasingTheDisplayFreesEverySurfaceOfEachKindOnce) {
  struct Case {
    int fullscreen, page_flip, bytes_per_pixel;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {0, 1, 2}};
  // Any non-null address will do: the test only checks that the release clears the handle.
  static int s_window;
  for (const Case& c : cases) {
    g_flightFullscreen = c.fullscreen;
    g_flightPageFlip = c.page_flip;
    g_flightBytesPerPixel = c.bytes_per_pixel;
    g_flightMainWindowHandle = &s_window;
    ASSERT_EQ(FlightDisplay_Init(), 1) << c.fullscreen << c.page_flip;
    FlightDisplay_LockSurface();
    // Two locks, so a release that gave back just one would leave a count of 1.
    FlightDisplay_LockSurface();
    if (c.fullscreen && c.page_flip) {
      ASSERT_EQ(FlightDisplay_GetSurfaceLockCount(), 2);
    }
    FlightDisplay_Release();
    EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 0);
    EXPECT_EQ(g_flightDirectDraw, nullptr);
    EXPECT_EQ(g_flightPrimarySurface, nullptr);
    EXPECT_EQ(g_flightBackBuffer, nullptr);
    EXPECT_EQ(g_flightOffscreenSurface, nullptr);
    EXPECT_EQ(g_flightAuxiliarySurface, nullptr);
    EXPECT_EQ(g_flightRenderSurface, nullptr);
    EXPECT_EQ(g_ddPalette, nullptr);
    EXPECT_EQ(g_flightMainWindowHandle, nullptr);
    FlightDisplay_Release();  // nothing left: nothing happens
  }
}

namespace {

// What the display asked of the Direct3D layer, with whether the back
// buffer existed then.
std::vector<std::string> g_direct3dCalls;
// Makes the start callback act like a layer that cannot start. The callbacks are plain function
// pointers whose lambdas cannot capture, so this flag and the call list are globals.
bool g_fallBack = false;

}  // namespace

// Display mode 511 brings the Direct3D layer up once the surfaces and the
// palette exist and takes it down before they go; a layer that cannot start
// leaves the display in mode 273.
TEST_F(FlightDisplay, Mode511StartsDirect3DOnItsSurfacesAndStopsItBeforeARebuild) {
  FlightDisplayDirect3D links = {};
  links.start = [] {
    g_direct3dCalls.push_back(std::string("start") + (g_flightBackBuffer ? " on the back buffer" : ""));
    if (g_fallBack) {
      g_useHardware3D = 0;
      g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
    }
  };
  links.stop = [] { g_direct3dCalls.push_back(std::string("stop") + (g_flightBackBuffer ? " on the back buffer" : "")); };
  FlightDisplay_BindDirect3D(&links);
  g_direct3dCalls.clear();
  g_fallBack = false;
  g_flightFullscreen = 1;
  g_useHardware3D = 1;
  ASSERT_EQ(FlightDisplay_Init(), 1);
  // The suffix shows the order: the back buffer already existed when the layer was started.
  EXPECT_EQ(g_direct3dCalls, (std::vector<std::string>{"start on the back buffer"}));

  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_640x480x16);
  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_DIRECT3D);
  EXPECT_EQ(g_direct3dCalls, (std::vector<std::string>{"start on the back buffer", "stop on the back buffer",
                                                        "start on the back buffer"}));
  EXPECT_EQ(g_useHardware3D, 1);
  EXPECT_EQ(g_flightResolutionMode, KS_FLIGHT_MODE_DIRECT3D);

  // A layer that cannot start: the flight draws in mode 273 on the same
  // surfaces.
  g_direct3dCalls.clear();
  // Set while the layer from the step above is still running, so the first rebuild below only
  // stops it and the second meets the failed start.
  g_fallBack = true;
  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_640x480);
  FlightDisplay_RebuildForMode(KS_FLIGHT_MODE_DIRECT3D);
  EXPECT_EQ(g_direct3dCalls, (std::vector<std::string>{"stop on the back buffer", "start on the back buffer"}));
  EXPECT_EQ(g_useHardware3D, 0);
  EXPECT_EQ(g_flightResolutionMode, KS_FLIGHT_MODE_640x480x16);
  EXPECT_NE(g_flightBackBuffer, nullptr);
  EXPECT_EQ(g_flightBytesPerPixel, 2);
  // The links are a local of this test, so they are unbound before they go out of scope.
  FlightDisplay_BindDirect3D(nullptr);
  EXPECT_EQ(FlightDisplay_Direct3D(), nullptr);
}
