// The scene renderer's logic tests: a scene over the recording backend, with
// log capture, a camera and a cube mesh made through the recorder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_mesh.h"
#include "support/ostrel_fixture.h"
#include "support/scene_gpu_recorder.h"
#include "support/scene_meshes.h"

namespace vantis_test {

// A camera at the origin looking down +z, 45-degree half-angles, near 0.1.
OstrelSceneView ForwardView();
// An instance of a mesh placed at a position, identity otherwise.
OstrelSceneMeshInstance InstanceAt(const OstrelSceneMesh* mesh, float x, float y, float z);
// A point light.
OstrelScenePointLight LightAt(float x, float y, float z, float range, float r = 1, float g = 1, float b = 1);

class SceneLogic : public ::testing::Test {
 protected:
  void TearDown() override;
  // A scene of the given output size and samples over the recorder (with
  // the normal target the screen-space effects need when `normal_target`).
  OstrelScene* MakeScene(int32_t width = 320, int32_t height = 240, int32_t samples = 1, int32_t normal_target = 0);
  // A cube mesh made through the recorder (destroyed at the end of the test).
  const OstrelSceneMesh* Cube();
  // Begin, queue nothing more, and render into a stand-in command buffer.
  bool Render();
  // A hook that notes "hook N" with its pass (null or not) and size.
  static void NoteHook(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height, void* user);

  LogCapture log;
  SceneGpuRecorder gpu;
  OstrelScene* scene = nullptr;
  OstrelCommandBuffer command_buffer = {};
  std::vector<OstrelSceneMesh*> meshes;
  SceneMeshSource cube_source = CubeMesh();
};

}  // namespace vantis_test
