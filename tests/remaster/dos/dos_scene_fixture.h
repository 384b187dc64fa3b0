// A DOS flight's frame for the DOS scene and DOS sky tests on the GPU
// (lavapipe): the renderer's settings, a 1994 resource set with the DOS
// colour tables and a square model built in the asset cache, a snapshot
// of a presented view with the camera at the origin looking down -z, and
// the flight view record that matches it (64 x 48 output, the classic
// picture 48 wide in the middle).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "support/ostrel_fixture.h"

namespace vantis_test {

class DosFrameFixture : public OstrelRunning {
 protected:
  static constexpr int kWidth = 64, kHeight = 48;
  static constexpr uint32_t kSlot = 20;  // the square model's slot
  OstrelInitDesc Desc() override { return TestInitDesc(kWidth, kHeight); }
  void SetUp() override;
  void TearDown() override;
  // Registers a kind-8 model source in the set's list (before Build).
  uint64_t AddModel(const char* name);
  // Builds the set in the asset cache.
  void Build();
  // One object of the square's slot: a projectile `depth` ahead, `x` to the side.
  void AddObject(float x, float depth);
  // The linear colour of palette entry 0xRRGGBB, as the scene clears to it.
  static void Linear(uint32_t rgb, float out[3]);

  RemasterSettings settings;
  std::unique_ptr<FlightSet> set;
  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  std::unique_ptr<KsCameraFrame> frame{new KsCameraFrame()};
};

// The RGBA16F texels of a render target (width x height x 4 floats).
std::vector<float> ReadTarget(OstrelRenderTarget* target, int width, int height);

}  // namespace vantis_test
