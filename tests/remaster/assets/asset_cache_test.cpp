// The asset cache on the GPU: OPT model sources become scene meshes once per
// key, shared sources carry over between sets, the model policy decides what
// is rebuilt, failures name their resource once, and nothing stays behind
// from one mission to the next.
#include "remaster/assets/asset_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/platform/core.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "support/act_writer.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// GPU objects the meshes made and have not destroyed: buffers through the
// scene's table, atlases through the decoder.
int g_liveObjects;
int g_created;
OstrelSceneGpu g_countingGpu;

OstrelBuffer* CountedBuffer(const OstrelBufferDesc* desc, const char* name) {
  OstrelBuffer* buffer = OstrelSceneGpu_Real()->create_buffer(desc, name);
  if (buffer) ++g_liveObjects, ++g_created;
  return buffer;
}
void CountedBufferGone(OstrelBuffer* buffer) {
  if (buffer) --g_liveObjects;
  OstrelSceneGpu_Real()->destroy_buffer(buffer);
}
OstrelTexture* CountedTexture(const OstrelTextureDesc* desc, const char* name) {
  OstrelTexture* texture = OstrelSceneGpu_Real()->create_texture(desc, name);
  if (texture) ++g_liveObjects, ++g_created;
  return texture;
}
void CountedTextureGone(OstrelTexture* texture) {
  if (texture) --g_liveObjects;
  OstrelSceneGpu_Real()->destroy_texture(texture);
}

class AssetCache : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    g_liveObjects = g_created = 0;
    g_countingGpu = *OstrelSceneGpu_Real();
    g_countingGpu.create_buffer = CountedBuffer;
    g_countingGpu.destroy_buffer = CountedBufferGone;
    g_countingGpu.create_texture = CountedTexture;
    g_countingGpu.destroy_texture = CountedTextureGone;
    OstrelSceneGpu_Set(&g_countingGpu);
    // The shipped model settings: smoothing at 45 degrees, OPT emissive 1.
    ASSERT_TRUE(settings.Load(""));
    KsRenderAssets_Init();
    snapshot.reset(new KsRenderSnapshot());
  }
  void TearDown() override {
    KsAssetCache_Shutdown();
    KsRenderAssets_Shutdown();
    OstrelSceneGpu_Set(nullptr);
    OstrelRunning::TearDown();
  }
  uint64_t Opt(const char* name, const std::vector<uint8_t>& bytes) {
    return KsRenderAssets_RegisterBytes(KS_ASSET_OPT_MODEL, 0, name, 98, bytes.data(), bytes.size());
  }
  // A resource set of the open mission listing `handles`.
  uint64_t Set(const std::vector<uint64_t>& handles, uint8_t failed = 0) {
    auto* set = static_cast<KsRenderResourceSet*>(std::calloc(1, sizeof(KsRenderResourceSet)));
    set->edition = 98;
    set->failed = failed;
    for (uint64_t h : handles) set->handles[set->handle_count++] = h;
    return KsRenderAssets_RegisterOwned(KS_ASSET_RESOURCE_SET, "flight/set", 98, set, sizeof *set, nullptr);
  }
  KsAssetBuildState Frame(uint64_t set) {
    snapshot->resource_set = set;
    return KsAssetCache_Frame(snapshot.get());
  }
  RemasterSettings settings;
  std::unique_ptr<KsRenderSnapshot> snapshot;
  std::vector<uint8_t> craft = OptTwoMeshCraft();
  std::vector<uint8_t> box = OptBoxModel();
};

TEST_F(AssetCache, EachModelIsUploadedOncePerKeyAndMissionsLeaveNothingBehind) {
  const int registry_before = KsRenderAssets_Count();
  int live_when_ready = -1;
  for (int mission = 0; mission < 10; ++mission) {
    SCOPED_TRACE(mission);
    KsRenderAssets_BeginMission(98, 0);
    const uint64_t a = Opt("ships/craft.opt", craft);
    const uint64_t b = Opt("ships/box.opt", box);
    const int16_t codes[2] = {1, 2};
    const uint64_t table = KsRenderAssets_RegisterBytes(KS_ASSET_ANIMATION, 0, "animation/damage", 98, codes, 4);
    const uint64_t set = Set({a, table, b});
    ASSERT_EQ(Frame(set), KS_ASSETS_READY);
    const int created = g_created;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Frame(set), KS_ASSETS_READY);
    EXPECT_EQ(g_created, created) << "later frames upload nothing";
    EXPECT_EQ(KsAssetCache_CommittedCount(), 2u) << "the animation table is not the cache's";
    const KsRemasterMesh* mesh = KsAssetCache_Mesh(a);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->component_count, 2u);
    EXPECT_EQ(mesh->root_component, 1) << "the bridge";
    for (OstrelTexture* atlas : mesh->mesh->atlases) EXPECT_NE(atlas, nullptr);
    EXPECT_NE(KsAssetCache_Mesh(b), nullptr);
    EXPECT_EQ(KsAssetCache_Mesh(table), nullptr);
    EXPECT_EQ(KsAssetCache_Image(a), nullptr);
    if (live_when_ready < 0) live_when_ready = g_liveObjects;
    EXPECT_EQ(g_liveObjects, live_when_ready) << "no growth from mission to mission";
    EXPECT_GT(g_liveObjects, 0);
    // The mission ends: the driver empties the cache, the game its sources.
    KsAssetCache_Shutdown();
    EXPECT_EQ(g_liveObjects, 0);
    EXPECT_EQ(KsAssetCache_Mesh(a), nullptr);
    snapshot->resource_set = 0;
    KsRenderAssets_EndMission();
  }
  EXPECT_EQ(KsRenderAssets_Count(), registry_before) << "the cache holds no source or set";
}

TEST_F(AssetCache, ANewSetBuildsOnlyWhatItAddsAndThePolicyDecidesRebuilds) {
  KsRenderAssets_BeginMission(98, 0);
  const uint64_t a = Opt("ships/craft.opt", craft);
  const uint64_t b = Opt("ships/box.opt", box);
  ASSERT_EQ(Frame(Set({a})), KS_ASSETS_READY);
  const OstrelSceneMesh* first = KsAssetCache_Mesh(a)->mesh;
  const int live_one = g_liveObjects;

  int created = g_created;
  ASSERT_EQ(Frame(Set({b, a})), KS_ASSETS_READY);
  EXPECT_EQ(KsAssetCache_Mesh(a)->mesh, first) << "carried over without a copy";
  EXPECT_GT(g_created, created);
  const int live_two = g_liveObjects;

  // A set without the craft drops its mesh at the commit.
  ASSERT_EQ(Frame(Set({b})), KS_ASSETS_READY);
  EXPECT_EQ(KsAssetCache_Mesh(a), nullptr);
  EXPECT_EQ(g_liveObjects, live_two - live_one);

  // The draw-time strengths rebuild nothing; the smoothing angle rebuilds
  // every OPT mesh.
  const OstrelSceneMesh* box_mesh = KsAssetCache_Mesh(b)->mesh;
  created = g_created;
  ASSERT_TRUE(settings.Load("models:\n  opt_projectile_emissive_strength: 7.0\n  engine_emissive_strength: 3.0\n"));
  EXPECT_EQ(Frame(snapshot->resource_set), KS_ASSETS_READY);
  EXPECT_EQ(g_created, created);
  ASSERT_TRUE(settings.Load("models:\n  smooth_angle_degrees: 30.0\n"));
  EXPECT_EQ(Frame(snapshot->resource_set), KS_ASSETS_READY);
  EXPECT_GT(g_created, created);
  EXPECT_NE(KsAssetCache_Mesh(b)->mesh, nullptr);
  EXPECT_EQ(g_liveObjects, live_two - live_one) << "the old mesh went with the rebuild";
  (void)box_mesh;
  KsRenderAssets_EndMission();
}

TEST_F(AssetCache, AFailureNamesItsResourceOnceUntilTheSettingsChange) {
  KsRenderAssets_BeginMission(98, 0);
  const uint64_t good = Opt("ships/craft.opt", craft);
  std::vector<uint8_t> damaged(craft.begin(), craft.begin() + 40);
  const uint64_t bad = Opt("ships/broken.opt", damaged);
  const uint64_t set = Set({good, bad});
  EXPECT_EQ(Frame(set), KS_ASSETS_FAILED);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Renderer Error");
  const std::string expected =
      "Unable to prepare modern rendering resource ships/broken.opt (set " + std::to_string(set) + "):\n\n";
  EXPECT_EQ(boxes_.boxes()[0].text.rfind(expected, 0), 0u) << boxes_.boxes()[0].text;
  EXPECT_EQ(KsAssetCache_PendingCount(), 0u) << "the pending set is dropped";
  EXPECT_EQ(g_liveObjects, 0) << "the craft built before the failure is destroyed";
  // The same set, and another set holding the failed source, answer at once.
  const int created = g_created;
  EXPECT_EQ(Frame(set), KS_ASSETS_FAILED);
  EXPECT_EQ(Frame(Set({bad})), KS_ASSETS_FAILED);
  EXPECT_EQ(g_created, created);
  // A set without it builds.
  EXPECT_EQ(Frame(Set({good})), KS_ASSETS_READY);
  KsRenderAssets_EndMission();
}

// The 1998 images are built by the cache itself: an ACT picture becomes an
// atlas of its frames, and bytes that are no picture stop the renderer
// naming the image and what the image builder found.
TEST_F(AssetCache, The1998ImagesAreBuiltIntoAtlasesAndABrokenOneNamesItself) {
  KsRenderAssets_BeginMission(98, 0);
  ActFrame frame;
  frame.width = frame.height = 2;
  frame.palette = {0xFF8040};
  frame.codes = {0x01, 0xFE, 0x01, 0xFE};
  const std::vector<uint8_t> act = BuildActPayload({frame, frame}).bytes;
  const uint64_t image =
      KsRenderAssets_RegisterBytes(KS_ASSET_IMAGE, 0, "flight/explode.act", 98, act.data(), act.size());
  ASSERT_EQ(Frame(Set({image})), KS_ASSETS_READY);
  const OstrelRuntimeAtlas* atlas = KsAssetCache_Image(image);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->atlas.frame_count, 2);
  EXPECT_EQ(KsAssetCache_Mesh(image), nullptr);

  const uint8_t pixels[16] = {};
  const uint64_t broken =
      KsRenderAssets_RegisterBytes(KS_ASSET_IMAGE, 0, "images/backdrop.img", 98, pixels, sizeof pixels);
  const uint64_t set = Set({image, broken});
  EXPECT_EQ(Frame(set), KS_ASSETS_FAILED);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  const std::string& text = boxes_.boxes()[0].text;
  EXPECT_EQ(text.rfind("Unable to prepare modern rendering resource images/backdrop.img (set " + std::to_string(set) +
                           "):\n\n",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.find("no image builder is linked"), std::string::npos) << text;
  EXPECT_NE(KsAssetCache_Image(image), nullptr) << "the committed set stays";
  KsRenderAssets_EndMission();
}

TEST_F(AssetCache, CaptureFailuresAndMissingSnapshots) {
  KsRenderAssets_BeginMission(98, 0);
  EXPECT_EQ(KsAssetCache_Frame(nullptr), KS_ASSETS_NOTHING);
  EXPECT_EQ(Frame(0), KS_ASSETS_NOTHING);
  const uint64_t failed = Set({Opt("ships/craft.opt", craft)}, 1);
  EXPECT_EQ(Frame(failed), KS_ASSETS_FAILED);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "Unable to prepare modern rendering resources (set " +
                                        std::to_string(failed) + "):\n\nsource capture failed");
  // New renderer settings try again (and fail again, quietly: only the
  // first fatal request of a process shows).
  ASSERT_TRUE(settings.Load("models:\n  engine_emissive_strength: 3.0\n"));
  EXPECT_EQ(Frame(failed), KS_ASSETS_FAILED);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  KsRenderAssets_EndMission();
}

// A resource folder whose alpha-override table is not YAML at all: the
// box names that file and the parser's reason, and not the model that was
// being built when the table was read (before, it blamed the craft and gave
// the cause only in the log).
class AssetCacheOverDamagedResources : public AssetCache {
 protected:
  OstrelInitDesc Desc() override {
    WriteHostFile(resources_.Path("opt_alpha_overrides.yaml"), std::string("version: 1\n\x01\x02\xff\x00binary", 20));
    OstrelInitDesc desc = TestInitDesc();
    desc.resource_root = resources_.path().c_str();
    return desc;
  }
  TempDir resources_;
};

TEST_F(AssetCacheOverDamagedResources, ADamagedOverrideTableIsNamedInTheBoxWithItsCause) {
  KsRenderAssets_BeginMission(98, 0);
  const uint64_t set = Set({Opt("ivfiles/craft.opt", craft)});
  EXPECT_EQ(Frame(set), KS_ASSETS_FAILED);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Renderer Error");
  EXPECT_EQ(boxes_.boxes()[0].text, "Unable to prepare modern rendering resources (set " + std::to_string(set) +
                                        "):\n\nRESOURCE/opt_alpha_overrides.yaml:2:1: control characters are not "
                                        "allowed");
  KsRenderAssets_EndMission();
}

}  // namespace
