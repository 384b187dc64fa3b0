// The same flight picture in display modes 511 and 273, each drawn by the
// picture step with the real renderer behind it: the flight display is
// brought up for mode 511 over the emulation (Direct3D on Mesa's software
// Vulkan driver, the back buffer's render target read back), and the same
// display's software surface takes mode 273's picture from the span
// rasteriser. The craft are built models placed in the object table and
// turned by their own angles; the picture step culls, sorts and draws them.
//
// The sky pass runs as in a flight, stars and all: the stars are drawn with
// the CPU over the pixels that still show the background, so both modes
// show them at the same places in the same greys (in mode 511 once the
// frame is flipped), and the software picture is the oracle for the frame
// mode 511 shows. A picture of the sky alone, taken in each mode with the
// craft taken out, tells the craft's pixels from the sky's.
//
// The two paths light and texture differently by design, so the pictures
// are compared by structure, not by colour: which pixels show a craft
// (anything that differs from the same mode's sky alone, whose background
// both paths fill with one colour no craft uses). How close they must be,
// and why:
// - Every craft's centre is covered in both, and the covered area's bounding
//   box agrees within 2 pixels on each side: both paths cover the pixel
//   centres inside the projected faces, so they may differ by a pixel on an
//   edge that passes through a centre, plus the rounding of the projection.
// - The covered areas overlap by at least 99 % (intersection over union):
//   the differences can only be edge pixels, and the silhouettes of the
//   thirteen craft (ten near, partly hiding one another, and three at 3,000
//   drawn at their far level of detail) have some 4,000 edge pixels against
//   some 32,000 covered; a craft misplaced, missing, turned otherwise, drawn
//   in another order or clipped differently costs far more. (Measured here:
//   31,796 and 31,794 pixels, overlap 0.9999, the same box.)
//
// Texturing is compared by the texture's pattern, which lighting leaves
// alone: the craft's skin is a checker of red and blue squares, so every
// covered pixel that is not too dark or grey to tell reads as red or as
// blue in either picture. Most covered pixels must be told in both; where
// both tell, they agree on at least 98 % of the pixels, and both show each
// colour on at least a quarter of them. What may differ is the squares'
// edges: the software spans step the texture coordinates linearly over 16
// pixels and take the nearest texel, Direct3D interpolates them per pixel,
// so an edge may fall a pixel apart, and each path picks its own mip level
// for the far craft. Two checkers mapped otherwise (turned, shifted, scaled)
// agree on about half the pixels. (Measured here: 22,492 pixels told in
// both, 0.9993 agreeing. With the fixture's earlier texture axes, which
// disagreed with its texture coordinates, the software picture sampled the
// texture some twenty times over per model unit and only 4,110 pixels could
// be told in both.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/opt_fixture.h"
#include "game98/render/direct3d_fake.h"
#include "game98/render/flight_light.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/std3d.h"
#include "game98/render/sw3d_setup.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "port/legacy/d3d.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/world/flight_world.h"
#include "support/craft_scene.h"
#include "support/display_stand_in.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

constexpr int kWidth = 640, kHeight = 480, kCraft = 13;
constexpr uint16_t kBackground = 0xF81F;  // magenta in 5-6-5: no craft texel
constexpr int kShownRows = 360;

// What a craft pixel shows of the skin's checker: red, blue, or too dark
// (or too grey) to tell, by 8-bit components.
enum Texel : uint8_t { kNone, kRed, kBlue, kUnclear };
Texel Classify(int red, int blue) {
  if (std::max(red, blue) < 48) return kUnclear;
  if (red > blue + 24) return kRed;
  if (blue > red + 24) return kBlue;
  return kUnclear;
}

// A picture as read back: 8-bit components, row by row.
using Frame = std::vector<Rgba>;
constexpr Rgba kBackgroundShown = {255, 0, 255, 255};

// A 5-6-5 pixel as the display shows it in 8-bit components.
Rgba Shown(uint16_t p) {
  return {(uint8_t)(((p >> 11) & 31) * 255 / 31), (uint8_t)(((p >> 5) & 63) * 255 / 63),
          (uint8_t)((p & 31) * 255 / 31), 255};
}

// Which pixels show a craft, and what each shows of its texture.
struct Coverage {
  std::vector<uint8_t> covered, texels;
  int count = 0;
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
  void Set(int x, int y, Texel texel) {
    covered[(size_t)y * kWidth + x] = 1;
    texels[(size_t)y * kWidth + x] = texel;
    ++count;
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  bool At(int x, int y) const { return covered[(size_t)y * kWidth + x] != 0; }
};

class PictureModes : public OptRuntime {
 protected:
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    saved_rows_ = g_modelTypeTable[1];
    saved_camera_ = g_flightCamera;
    OstrelInitDesc desc = TestInitDesc();
    ASSERT_EQ(Ostrel_Init(&desc), 1) << SDL_GetError();
    running_ = true;
    g_quitRequested = 0;
    ASSERT_TRUE(OpenHardwareFlightDisplay(kWidth, kHeight)) << "the display and the device opened";
    ASSERT_NE(g_flightBackBuffer, nullptr);
    ASSERT_NE(g_flightAuxiliarySurface, nullptr);
    saved_background_ = g_flightTextPalette[g_flightBackgroundPaletteIndex];
    g_flightTextPalette[g_flightBackgroundPaletteIndex] = kBackground;
    // No view is open for the capture, and the flight world's view routine
    // keeps the test's camera.
    vantis_test::InstallHeldView();
    // The stars' colours rolled once, as at a flight's start.
    FlightStarfield_RenderOnce();
    saved_list_ = g_renderObjectListEntries;
    g_renderObjectListEntries = reinterpret_cast<uint8_t*>(list_);
    g_flightCamera = {};
    g_flightCamera.target = KS_FLIGHT_WORLD_NO_OBJECT;
    saved_target_ = g_playerFlightState.target;
    g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;  // no target box
  }

  void TearDown() override {
    scene_.reset();
    KsFlightWorld_Install(nullptr);
    FlightStarfield_Release();
    Ks_ClearRenderList();
    g_renderObjectListEntries = saved_list_;
    g_modelTypeTable[1] = saved_rows_;
    g_flightCamera = saved_camera_;
    g_playerFlightState.target = saved_target_;
    g_flightTextPalette[g_flightBackgroundPaletteIndex] = saved_background_;
    if (running_) {
      CloseHardwareFlightDisplay();
      Ostrel_Shutdown();
    }
    ResetDirect3DLayer();
    g_modelLightDirectionX = g_modelLightDirectionY = g_modelLightDirectionZ = 0;
    g_objectLightDirectionX = g_objectLightDirectionY = g_objectLightDirectionZ = 0;
    g_objViewMat_R0_X = g_objViewMat_R1_Y = g_objViewMat_R2_Z = 0;
    g_flightFullscreen = 0;
    g_flightPageFlip = 0;
    g_quitRequested = 0;
    OptRuntime::TearDown();
  }

  // The craft: built after the display's depth is set, each turned its own
  // way by its angles, and sized for the picture step's cull.
  //
  // The textures load at texture quality 1, where the Direct3D path makes no
  // key palette: at quality 2 the renderer's filter turns row 0 of the
  // checker's table (whose colours all darken with the light) transparent,
  // and most of the hardware picture's craft pixels no longer tell red from
  // blue, so the two pictures' textures could not be compared.
  void BuildScene() {
    g_modelTextureQuality = 1;
    scene_ = std::make_unique<CraftScene>(kCraft);
    ASSERT_TRUE(scene_->ok());
    g_modelTypeTable[1].size = 64;
    g_modelLightDirectionX = 18918, g_modelLightDirectionY = -18918, g_modelLightDirectionZ = 18918;
    g_transformLightDirectionToObjectSpace = 1;
    for (int i = 0; i < kCraft; ++i) {
      KsFlightObject& o = g_objectTable[i];
      o.heading = (uint16_t)(0x1800 * i + 0x0C00);
      o.pitch = (uint16_t)(0x0900 * i);
      o.roll = (uint16_t)(0x2000 * i);
      o.orientStale = 1;
    }
  }

  Frame Direct3DFrame() {
    g_useHardware3D = 1;
    RenderScene_ClearFrameBuffers();
    Ks_updatescreen();
    const TargetImage image = ReadTarget(g_flightBackBuffer->render_target);
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    Frame frame((size_t)kWidth * kHeight, kBackgroundShown);
    if (image.width != kWidth || image.height != kHeight) return frame;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) frame[(size_t)y * kWidth + x] = image.At(x, y);
    return frame;
  }

  Frame SoftwareFrame() {
    g_useHardware3D = 0;
    FillSoftwareSurface();
    Ks_updatescreen();
    Frame frame((size_t)kWidth * kHeight, kBackgroundShown);
    DDSURFACEDESC d = {};
    d.dwSize = sizeof d;
    DDSurface* s = g_flightAuxiliarySurface;
    if (s->lpVtbl->Lock(s, nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) {
      ADD_FAILURE() << "the software surface could not be read";
      return frame;
    }
    for (int y = 0; y < kHeight; ++y) {
      const uint16_t* row = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch);
      for (int x = 0; x < kWidth; ++x) frame[(size_t)y * kWidth + x] = Shown(row[x]);
    }
    s->lpVtbl->Unlock(s, nullptr);
    return frame;
  }

  // The craft's pixels: those that differ from the same mode's sky alone
  // by more than `tolerance` on a component (the software surface is read
  // exactly; the Direct3D target went through the GPU's blending).
  static Coverage CoverageOf(const Frame& picture, const Frame& sky, int tolerance) {
    Coverage c;
    c.covered.assign((size_t)kWidth * kHeight, 0);
    c.texels.assign((size_t)kWidth * kHeight, kNone);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Rgba p = picture[(size_t)y * kWidth + x];
        if (!Near(p, sky[(size_t)y * kWidth + x], tolerance)) c.Set(x, y, Classify(p.r, p.b));
      }
    return c;
  }

  // The pictures of the sky alone: the scene with its craft taken out of
  // the object table for them.
  void TakeSkies() {
    ASSERT_EQ(g_flightBytesPerPixel, 2);
    uint8_t types[kCraft];
    for (int i = 0; i < kCraft; ++i) types[i] = g_objectTable[i].type, g_objectTable[i].type = 0;
    hardware_sky_ = Direct3DFrame();
    software_sky_ = SoftwareFrame();
    EXPECT_EQ(g_renderObjectListCount, 0);
    for (int i = 0; i < kCraft; ++i) g_objectTable[i].type = types[i];
  }

  void FillSoftwareSurface() {
    DDSURFACEDESC d = {};
    d.dwSize = sizeof d;
    DDSurface* s = g_flightAuxiliarySurface;
    ASSERT_EQ(s->lpVtbl->Lock(s, nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < kHeight; ++y) {
      uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch);
      std::fill(row, row + kWidth, kBackground);
    }
    s->lpVtbl->Unlock(s, nullptr);
  }

  bool running_ = false;
  Frame hardware_sky_, software_sky_;
  std::unique_ptr<CraftScene> scene_;
  KsModelTypeInfo saved_rows_ = {};
  uint16_t saved_background_ = 0, saved_target_ = 0;
  KsFlightCameraState saved_camera_ = {};
  uint8_t* saved_list_ = nullptr;
  KsRenderListEntry list_[KS_RENDER_LIST_CAPACITY] = {};
};

}  // namespace

TEST_F(PictureModes, TheDirect3DPictureShowsTheCraftWhereTheSoftwarePictureDoes) {
  BuildScene();
  if (HasFatalFailure()) return;
  TakeSkies();
  if (HasFatalFailure()) return;
  const Coverage hardware = CoverageOf(Direct3DFrame(), hardware_sky_, 24);
  EXPECT_EQ(g_renderObjectListCount, kCraft) << "every craft was queued";
  const Coverage software = CoverageOf(SoftwareFrame(), software_sky_, 0);
  EXPECT_EQ(g_renderObjectListCount, kCraft);
  EXPECT_TRUE(boxes_.boxes().empty()) << LastBox();

  ASSERT_GT(software.count, 5000);
  ASSERT_GT(hardware.count, 5000);
  // Each craft where the projection puts it.
  for (int i = 0; i < kCraft; ++i) {
    const KsFlightObject& o = g_objectTable[i];
    const int x = 320 + o.x * 512 / o.z, y = 240 + o.y * 512 / o.z;
    EXPECT_TRUE(software.At(x, y)) << "craft " << i << " at " << x << ", " << y << " in mode 273";
    EXPECT_TRUE(hardware.At(x, y)) << "craft " << i << " at " << x << ", " << y << " in mode 511";
  }
  EXPECT_NEAR(hardware.left, software.left, 2);
  EXPECT_NEAR(hardware.right, software.right, 2);
  EXPECT_NEAR(hardware.top, software.top, 2);
  EXPECT_NEAR(hardware.bottom, software.bottom, 2);
  int both = 0, either = 0;
  for (size_t i = 0; i < software.covered.size(); ++i) {
    both += software.covered[i] && hardware.covered[i];
    either += software.covered[i] || hardware.covered[i];
  }
  const double overlap = (double)both / (double)either;
  EXPECT_GE(overlap, 0.99);
  std::printf("mode 511 against mode 273: %d and %d pixels covered, overlap %.4f; boxes (%d, %d)-(%d, %d) and "
              "(%d, %d)-(%d, %d)\n",
              hardware.count, software.count, overlap, hardware.left, hardware.top, hardware.right, hardware.bottom,
              software.left, software.top, software.right, software.bottom);

  // The texture: where both pictures tell red from blue, they agree.
  int told = 0, same = 0, red[2] = {}, blue[2] = {};
  for (size_t i = 0; i < software.texels.size(); ++i) {
    const uint8_t a = hardware.texels[i], b = software.texels[i];
    if ((a != kRed && a != kBlue) || (b != kRed && b != kBlue)) continue;
    ++told;
    same += a == b;
    red[0] += a == kRed, blue[0] += a == kBlue;
    red[1] += b == kRed, blue[1] += b == kBlue;
  }
  ASSERT_GT(told, both / 2) << "most of the craft's pixels show their texture in both pictures";
  const double agreement = (double)same / (double)told;
  EXPECT_GE(agreement, 0.98);
  for (int k = 0; k < 2; ++k) {
    EXPECT_GE(red[k], told / 4) << (k ? "mode 273" : "mode 511") << " shows the red squares";
    EXPECT_GE(blue[k], told / 4) << (k ? "mode 273" : "mode 511") << " shows the blue squares";
  }
  std::printf("texture: %d pixels told in both, %.4f agree; red %d and %d, blue %d and %d\n", told, agreement,
              red[0], red[1], blue[0], blue[1]);
}

// A flight's frame in mode 511: the sky pass draws the stars into the back
// buffer with the CPU before the craft are drawn by Direct3D; after the flip
// the picture shown holds both. The software picture of the same scene says
// where the stars show between the craft: there the frame shown has them.
TEST_F(PictureModes, TheDirect3DFrameShowsWhatTheCpuDrewIntoTheBackBuffer) {
  BuildScene();
  if (HasFatalFailure()) return;
  TakeSkies();
  if (HasFatalFailure()) return;
  const Frame software = SoftwareFrame();
  const Coverage craft = CoverageOf(software, software_sky_, 0);
  // The stars no craft lies within two pixels of (the two paths may cover
  // an edge pixel apart), in the rows above the bottom quarter: the frame
  // presented here shows black from row 360 down.
  std::vector<size_t> stars;
  for (int y = 0; y < kShownRows; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = (size_t)y * kWidth + x;
      if (Near(software_sky_[i], kBackgroundShown, 0)) continue;
      const Rgba star = software_sky_[i];
      EXPECT_TRUE(star.r == star.b && star.r >= star.g && star.r - star.g <= 8) << "a star is grey";
      bool near_craft = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int u = x + dx, v = y + dy;
          near_craft |= u >= 0 && u < kWidth && v >= 0 && v < kHeight && craft.At(u, v);
        }
      if (!near_craft) stars.push_back(i);
    }
  ASSERT_GT(stars.size(), 100u) << "stars between the craft";

  KsDisplayHost host = vantis_test::QuietDisplayHost();
  host.display_surface_mode = [] { return 1; };  // a flight's display is up
  KsDisplay_SetHost(&host);
  // Two frames as the frame loop runs them: the flip, then the cleared back
  // buffer for the next picture.
  g_useHardware3D = 1;
  RenderScene_ClearFrameBuffers();
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    Ks_updatescreen();
    EXPECT_EQ(FlightDisplay_Flip(), 0);
    DDSurface* shown = DDShim_LastPresented();
    ASSERT_EQ(shown, g_flightBackBuffer);
    ASSERT_NE(shown->presented_target, nullptr);
    const TargetImage image = ReadTarget(shown->presented_target);
    ASSERT_EQ(image.width, kWidth);
    size_t shown_stars = 0;
    for (size_t i : stars) shown_stars += Near(image.At((int)(i % kWidth), (int)(i / kWidth)), software[i], 3);
    EXPECT_EQ(shown_stars, stars.size()) << "the stars the software picture shows between the craft";
    for (int i = 0; i < kCraft; ++i) {
      const KsFlightObject& o = g_objectTable[i];
      const int x = 320 + o.x * 512 / o.z, y = 240 + o.y * 512 / o.z;
      EXPECT_FALSE(Near(image.At(x, y), kBackgroundShown, 24)) << "craft " << i << " at " << x << ", " << y;
    }
    RenderScene_ClearFrameBuffers();
  }
}

// In mode 511 the lights of the explosions near a craft reach its vertices
// as the picture step draws it: with local lights on, an explosion just in
// front of the nearest craft brightens the craft's pixels in the frame.
TEST_F(PictureModes, LocalLightsBrightenACraftInTheDirect3DPicture) {
  BuildScene();
  if (HasFatalFailure()) return;
  for (int i = 1; i < kCraft; ++i) g_objectTable[i].type = 0;
  const KsFlightObject& craft = g_objectTable[0];
  KsFlightObject& ember = g_objectTable[92];
  ember = {};
  ember.genus = 13, ember.type = 133, ember.frame = 4;
  ember.x = craft.x, ember.y = craft.y, ember.z = craft.z - 60;
  const int cx = 320 + craft.x * 512 / craft.z, cy = 240 + craft.y * 512 / craft.z;
  const int32_t saved_level = g_localLightsLevel, saved_lighting = g_dirLightingEnabled;
  g_dirLightingEnabled = 0;  // only the point lights light the craft
  long brightness[2] = {};
  for (int level : {0, 1}) {
    g_localLightsLevel = level;
    const Frame frame = Direct3DFrame();
    for (int y = cy - 20; y <= cy + 20; ++y)
      for (int x = cx - 20; x <= cx + 20; ++x) {
        const Rgba p = frame[(size_t)y * kWidth + x];
        if (!Near(p, kBackgroundShown, 24)) brightness[level] += p.r + p.b;
      }
  }
  g_localLightsLevel = saved_level, g_dirLightingEnabled = saved_lighting;
  ember = {};
  EXPECT_GT(brightness[0], 0) << "the craft is drawn";
  EXPECT_GT(brightness[1], brightness[0] + 10000) << "lit by the explosion";
}
