/*
 * Drives the flight pipeline one frame at a time for tests. Construction installs the wrapped GPU
 * table, creates the scene and fills a fixed view; each frame then records through Begin and
 * Finish and reports the buffer's fate to Commit. The draw count is shared by all instances and
 * restarts with each new one.
 */
#include "remaster/world98/flight_pipeline_fixture.h"

#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/scene/scene.h"

namespace vantis_test {

namespace {

int g_hudDraws = 0;

void CountHudGroup(OstrelCommandBuffer* cb, const char* name) {
  if (name && std::strcmp(name, "Kestra HUD") == 0) ++g_hudDraws;
  // Forwards through the real table, since the installed one would call this function again.
  OstrelSceneGpu_Real()->debug_push(cb, name);
}

}  // namespace

std::string FlightPipelineSettings(const char* upscaling, const char* bloom) {
  return std::string("render:\n  ssao:\n    quality: 0\n  temporal_upscaling:\n    mode: \"") + upscaling +
         "\"\n  motion_blur:\n    quality: 0\n    shutter: 0.5\nbloom:\n  intensity: " + bloom + "\n";
}

FlightPipelineFrames::FlightPipelineFrames(int32_t width, int32_t height) : width_(width), height_(height) {
  g_hudDraws = 0;
  gpu_ = *OstrelSceneGpu_Real();
  gpu_.debug_push = CountHudGroup;
  // The installed table and the view both point into this object, so it must stay at its address.
  OstrelSceneGpu_Set(&gpu_);
  OstrelSceneDesc desc = {};
  desc.max_width = width;
  desc.max_height = height;
  scene = OstrelScene_Create(&desc);
  EXPECT_NE(scene, nullptr);
  main.scene.rotation[0] = 1.0f;
  main.scene.half_angle_x = main.scene.half_angle_y = 0.7853982f;
  main.scene.near_plane = 1.0f;
  main.scene.viewport[2] = width;
  main.scene.viewport[3] = height;
  // Elements 0, 5, 10 and 15 are the diagonal, giving an identity matrix.
  for (int i = 0; i < 4; ++i) main.view_proj[i * 5] = 1.0f;
  view = {&main, &main, {0, 0, width, height}, 16667, 1};
}

FlightPipelineFrames::~FlightPipelineFrames() {
  KsFlightPipeline_Shutdown();
  OstrelScene_Destroy(scene);
  // Comes last, so that the pipeline and the scene are torn down with the table still installed,
  // before gpu_ dies.
  OstrelSceneGpu_Set(nullptr);
}

bool FlightPipelineFrames::Prepare() { return KsFlightPipeline_PrepareResources(scene, width_, height_); }

bool FlightPipelineFrames::Frame(bool direct, bool submit) {
  KsFlightPipeline_SetDirect(direct, width_, height_);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  EXPECT_NE(cb, nullptr);
  EXPECT_TRUE(KsFlightPipeline_Begin(scene, &snapshot, &view, false));
  EXPECT_TRUE(KsFlightPipeline_Finish(cb, scene));
  // A cancelled buffer still reaches Commit, with false, just as a failed submit does.
  if (!submit) {
    Ostrel_CancelCommandBuffer(cb);
    return KsFlightPipeline_Commit(false);
  }
  return KsFlightPipeline_Commit(Ostrel_SubmitCommandBuffer(cb) != 0);
}

int FlightPipelineFrames::HudDraws() { return g_hudDraws; }

}  // namespace vantis_test
