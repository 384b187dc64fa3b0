// The real flight pipeline on a running engine's GPU (lavapipe), for its own
// tests and for the modules that call it: an empty scene whose view fills
// width x height, the HUD's draws counted (one per composition) by the
// debug group the HUD renderer opens through the scene's GPU table (the
// real backend's table with that one entry wrapped), and one scene frame at a
// time. The renderer's settings must be loaded first
// (FlightPipelineSettings).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ostrel/scene/scene_gpu.h"
#include "port/present/render_snapshot.h"
#include "remaster/world98/flight_pipeline.h"

namespace vantis_test {

// The shipped settings without ambient occlusion (the scene has no
// resources for it) or the motion blur pass, with the blur's shutter at
// half, a temporal upscaling mode and a bloom intensity.
std::string FlightPipelineSettings(const char* upscaling = "off", const char* bloom = "0.5");

class FlightPipelineFrames {
 public:
  FlightPipelineFrames(int32_t width, int32_t height);
  // Shuts the pipeline down, destroys the scene and puts the real GPU table back.
  ~FlightPipelineFrames();
  // Every GPU resource of a flight, as while the loading screen shows.
  bool Prepare();
  // One scene frame through Begin, Finish and the submit (or a cancelled
  // buffer); the commit's result.
  bool Frame(bool direct, bool submit = true);
  // The HUD renderer's draws into an open pass since the start (only a
  // prepared HUD draws: HudFixture::PrepareCockpit).
  static int HudDraws();

  OstrelScene* scene = nullptr;
  KsRenderView main = {};
  KsFlightPipelineView view = {};
  KsRenderSnapshot snapshot = {};

 private:
  int32_t width_, height_;
  OstrelSceneGpu gpu_ = {};
};

}  // namespace vantis_test
