// A special-world build record over a synthetic snapshot, resource set,
// flight view record and world layout (the 1,252-byte "world/layout" with
// the values the capture derives from the game's tables), for the surface,
// trench and course tests (the 1998 and the DOS gates).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/core/camera.h"
#include "remaster/shared/world.h"

namespace vantis_test {

// A small scene (64 x 64, RGBA16F, no MSAA) for queueing instances and
// lights; on the recording backend nothing reaches a GPU.
OstrelScene* SmallScene();

// The asset cache of a 1998 mission on the GPU: the registry with an open
// mission, the scene meshes' atlas decoder, and the cache.
void StartMissionAssets(void);
// Empties the cache and ends the mission; the scene's shared fallback
// textures go with the engine's device.
void StopMissionAssets();

// The layout as the capture fills it; every object record empty.
std::vector<uint8_t> WorldLayout();
// Object record r: `count` entries of (position byte, type).
void SetWorldRecord(std::vector<uint8_t>* layout, uint32_t record, uint8_t count, uint8_t position, uint8_t type);

class WorldFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Camera position with the forward row along +y (level flight) unless given.
  void Camera(int32_t x, int32_t y, int32_t z, float fx = 0.0f, float fy = 1.0f, float fz = 0.0f);
  // Object 0 of the snapshot made a gate of the course (genus 14, a mission
  // object in slot 0) of `type` straight ahead at `depth`, new in the view
  // record; the snapshot's and the view's object counts are the test's.
  KsRenderObject& Gate(uint8_t type, int32_t depth, uint8_t course_bits = 0, uint8_t colours = 0,
                       uint8_t checkpoints = 0);
  // Quads of a type recorded, and the types in order.
  int CountQuads(uint32_t type) const;
  std::vector<uint32_t> QuadTypes() const;

  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  std::unique_ptr<KsRenderResourceSet> set{new KsRenderResourceSet()};
  std::unique_ptr<KsCameraFrame> view{new KsCameraFrame()};
  std::vector<uint8_t> layout = WorldLayout();
  KsWorldBuild build = {};
};

}  // namespace vantis_test
