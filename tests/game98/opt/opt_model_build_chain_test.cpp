// The modern renderer's model road on the synthetic 1998 installation: the
// engine's OPT model build, fed the files the game's craft lists name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/draw2d/ktx2.h"
#include "ostrel/model/opt_model_build.h"
#include "support/flight_installation.h"

namespace {

struct Ktx2Closer {
  void operator()(OstrelKtx2* image) const { ktx2_close(image); }
};
using Ktx2Ptr = std::unique_ptr<OstrelKtx2, Ktx2Closer>;

// Every model that a craft list names becomes a flight model with its
// semantics, its merged mesh and four RGBA8 atlases, and frees to nothing
// (the sanitizer build's leak check covers every allocation of the chain).
TEST(OptModelBuildChain, EveryCraftOfThe1998InstallationBuilds) {
  const vantis_test::FileTree tree = vantis_test::Ks98FlightInstallation();
  const std::vector<std::string> models = vantis_test::Ks98CraftModels(tree);
  ASSERT_EQ(models.size(), 2u);  // the craft and the prop
  for (const std::string& name : models) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(tree.Has(name));
    const std::string& bytes = tree.Get(name);
    const OstrelOptBuildOptions options{45.0f, 1.5f, 1, nullptr, 0};
    OstrelFlightModel model{};
    OstrelDecodeError error{};
    ASSERT_EQ(Ostrel_OptModelBuildMemory(bytes.data(), bytes.size(), name.c_str(), &options, &model, &error), 1)
        << error.message;
    EXPECT_GT(model.componentCount, 0u);
    EXPECT_GT(model.vertexCount, 0u);
    EXPECT_GT(model.indexCount, 0u);
    EXPECT_EQ(model.opaqueCount + model.maskCount + model.blendCount, model.indexCount);
    EXPECT_GT(model.largestExtent, 0.0f);
    EXPECT_GT(model.materialCount, 0u);
    for (uint32_t i = 0; i < model.componentCount; ++i) EXPECT_GT(model.components[i].triangleCount, 0u) << i;
    // Every vertex of the mesh lies inside the semantics' bounds.
    for (uint32_t v = 0; v < model.vertexCount; ++v)
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_GE(model.vertices[v].position[axis], model.boundsMin[axis] - 1e-3f) << v;
        EXPECT_LE(model.vertices[v].position[axis], model.boundsMax[axis] + 1e-3f) << v;
      }
    for (const OstrelFlightAtlas& atlas : model.atlases) {
      Ktx2Ptr image(ktx2_open_mem(atlas.data, atlas.size, name.c_str()));
      ASSERT_TRUE(image);
      EXPECT_FALSE(ktx2_is_block_compressed(image.get()));
    }
    Ostrel_FlightModelFree(&model);
  }
}

}  // namespace
