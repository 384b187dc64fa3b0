/*
 * Checks that the flight model's release functions clear what they should and that a default
 * material has the expected values. Filled builds a record with its arrays on the heap, and the
 * first two tests pass it to the release functions. AllZero then checks the raw bytes, so a stale
 * count or pointer left behind fails the test.
 */
#include "ostrel/model/flight_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

template <typename T>
T* Array(size_t count) {
  return (T*)std::calloc(count, sizeof(T));
}

// A record with both halves filled, every array allocated.
OstrelFlightModel Filled() {
  OstrelFlightModel m;
  // Clears padding too, and leaves null or zero whatever is not set below.
  std::memset(&m, 0, sizeof m);
  m.vertexCount = 3;
  m.vertices = Array<OstrelFlightVertex>(3);
  m.indexCount = 3;
  m.indices = Array<uint16_t>(3);
  // With indexCount 3, the opaque run takes all the indices, and mask and blend start at their
  // end.
  m.opaqueCount = m.maskFirst = m.blendFirst = 3;
  for (OstrelFlightAtlas& atlas : m.atlases) {
    atlas.size = 16;
    atlas.data = Array<uint8_t>(16);
  }
  m.materialCount = 2;
  m.materials = Array<OstrelFlightMaterial>(2);
  m.variantCount = 3;
  m.variantSlots = 3;
  m.primitiveCount = 1;
  // One entry per primitive and variant slot: 1 x 3 = 3.
  m.primitiveMaterials = Array<uint32_t>(3);
  m.componentCount = 2;
  m.components = Array<OstrelFlightComponent>(2);
  m.components[0].vertexCount = 3;
  m.components[0].vertices = Array<float>(9);
  m.components[0].triangleCount = 1;
  m.components[0].triangles = Array<OstrelFlightTriangle>(1);
  // Component 0 has only mesh arrays and component 1 only hardpoints, so freeing also meets null
  // arrays.
  m.components[1].hardpointCount = 1;
  m.components[1].hardpoints = Array<OstrelFlightHardpoint>(1);
  m.components[1].meshType = 7;
  m.engineGlowCount = 1;
  m.engineGlows = Array<OstrelFlightEngineGlow>(1);
  m.boundsMax[0] = 4;
  m.largestExtent = 4;
  m.bridgeComponent = 1;
  return m;
}

bool AllZero(const void* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (((const uint8_t*)bytes)[i]) return false;
  return true;
}

// The sanitizer build's leak check proves that every array is released.
TEST(FlightModel, FreeReleasesEverythingAndZeroes) {
  OstrelFlightModel m = Filled();
  Ostrel_FlightModelFree(&m);
  EXPECT_TRUE(AllZero(&m, sizeof m));
  Ostrel_FlightModelFree(&m);  // an all-zero record, as a failed build leaves it
  Ostrel_FlightModelFree(nullptr);
}

TEST(FlightModel, ReleasingRenderDataKeepsTheSemantics) {
  OstrelFlightModel m = Filled();
  Ostrel_FlightModelReleaseRenderData(&m);
  EXPECT_EQ(m.vertices, nullptr);
  EXPECT_EQ(m.indices, nullptr);
  EXPECT_EQ(m.materials, nullptr);
  EXPECT_EQ(m.primitiveMaterials, nullptr);
  EXPECT_EQ(m.indexCount, 0u);
  EXPECT_EQ(m.variantSlots, 0u);
  for (const OstrelFlightAtlas& atlas : m.atlases) {
    EXPECT_EQ(atlas.data, nullptr);
    EXPECT_EQ(atlas.size, 0u);
  }
  // Stops the test here on a mismatch, because the next lines index the components.
  ASSERT_EQ(m.componentCount, 2u);
  EXPECT_EQ(m.components[1].meshType, 7u);
  EXPECT_EQ(m.components[0].triangleCount, 1u);
  EXPECT_EQ(m.engineGlowCount, 1u);
  EXPECT_EQ(m.boundsMax[0], 4.0f);
  EXPECT_EQ(m.bridgeComponent, 1);
  // The render arrays are already null here, so this frees only the remaining half.
  Ostrel_FlightModelFree(&m);
  EXPECT_TRUE(AllZero(&m, sizeof m));
}

TEST(FlightModel, MaterialDefaults) {
  const OstrelFlightMaterial d = Ostrel_FlightMaterialDefaults();
  for (float f : d.baseColorFactor) EXPECT_EQ(f, 1.0f);
  for (float f : d.emissiveFactor) EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(d.emissiveStrength, 1.0f);
  EXPECT_EQ(d.metallicFactor, 0.0f);
  EXPECT_EQ(d.roughnessFactor, 1.0f);
  EXPECT_EQ(d.doubleSided, 0u);
  EXPECT_EQ(d.alphaMode, (uint32_t)OSTREL_FLIGHT_ALPHA_OPAQUE);
  EXPECT_EQ(d.alphaCutoff, 0.5f);
  EXPECT_EQ(d.emissiveMode, (uint32_t)OSTREL_FLIGHT_EMISSIVE_DEFAULT);
  // The size is four times the field's, so the check runs on into the fields after
  // baseColorTransform and depends on their order.
  EXPECT_TRUE(AllZero(d.baseColorTransform, sizeof d.baseColorTransform * 4));
}

}  // namespace
