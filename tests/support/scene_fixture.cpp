/*
 * Builds plain view, instance and light values for scene tests and runs the fixture's scene
 * against a recording backend. MakeScene and Cube store what they create in the fixture, and
 * TearDown destroys it and checks that no backend object is left.
 */
#include "support/scene_fixture.h"

#include <cmath>
#include <cstring>

#include "ostrel/scene/scene_frame.h"

namespace vantis_test {

OstrelSceneView ForwardView() {
  OstrelSceneView view = {};
  view.rotation[0] = 1.0f;
  // A quarter of pi, so the full view is 90 degrees and at depth z it reaches z to either side.
  view.half_angle_x = view.half_angle_y = 0.78539816f;
  view.near_plane = 0.1f;
  return view;
}

OstrelSceneMeshInstance InstanceAt(const OstrelSceneMesh* mesh, float x, float y, float z) {
  OstrelSceneMeshInstance instance = {};
  instance.mesh = mesh;
  // Steps of 5 hit the diagonal of a 4 x 4 matrix, and 3, 7 and 11 hold the translation. The
  // previous matrix equals the current one, so the instance shows no motion.
  for (int i = 0; i < 4; ++i) instance.world[i * 5] = instance.previous_world[i * 5] = 1.0f;
  instance.world[3] = instance.previous_world[3] = x;
  instance.world[7] = instance.previous_world[7] = y;
  instance.world[11] = instance.previous_world[11] = z;
  return instance;
}

OstrelScenePointLight LightAt(float x, float y, float z, float range, float r, float g, float b) {
  return OstrelScenePointLight{{x, y, z}, range, {r, g, b}};
}

// The live count is checked last, as the shared textures would otherwise still be counted.
void SceneLogic::TearDown() {
  OstrelScene_Destroy(scene);
  for (OstrelSceneMesh* mesh : meshes) OstrelScene_MeshDestroy(mesh);
  OstrelSceneInternal_ReleaseSharedTextures();
  EXPECT_EQ(gpu.Live(), 0u) << "the scene left backend objects behind";
}

// Call it once a test, since TearDown destroys only the scene held in this field.
OstrelScene* SceneLogic::MakeScene(int32_t width, int32_t height, int32_t samples, int32_t normal_target) {
  OstrelSceneDesc desc = {width, height, OSTREL_TEXTURE_RGBA16F, normal_target, samples, 0, 0, 0};
  scene = OstrelScene_Create(&desc);
  return scene;
}

const OstrelSceneMesh* SceneLogic::Cube() {
  // Starts at -1 so that a creation that never sets the status fails the check.
  int32_t status = -1;
  OstrelSceneMesh* mesh = OstrelScene_MeshCreate(&command_buffer, &cube_source.data, "cube", &status);
  EXPECT_EQ(status, 0);
  if (mesh) meshes.push_back(mesh);
  return mesh;
}

bool SceneLogic::Render() { return OstrelScene_Render(scene, &command_buffer) != 0; }

// The user pointer carries a number, not an address: 2 with no pass at 320 x 240 notes "hook 2
// null 320x240".
void SceneLogic::NoteHook(OstrelCommandBuffer*, OstrelRenderPass* pass, int32_t width, int32_t height, void* user) {
  SceneGpuRecorder::current->Note("hook " + std::to_string((int)(intptr_t)user) + (pass ? " pass " : " null ") +
                                  std::to_string(width) + "x" + std::to_string(height));
}

}  // namespace vantis_test
