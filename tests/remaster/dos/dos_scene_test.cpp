// The DOS flight scene on the GPU (lavapipe), with its real neighbours: the
// DOS sprites, the DOS sky and the HUD renderer over resident cockpit images.
// A frame of a DOS flight with one shape, the black bars beside the classic
// picture, the clear colour from the DOS palette, the reuse of an unchanged
// picture, a re-render for a new palette alone, the order in which the sky's
// sprites, the world's sprites, the world markers and the HUD reach the GPU,
// and the refusals and failures.
#include "remaster/dos/dos_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"
#include "remaster/assets/cockpit_images.h"
#include "remaster/assets/dos_images.h"
#include "remaster/cockpit/hud_renderer.h"
#include "remaster/dos/dos_model_fixture.h"
#include "remaster/dos/dos_scene_fixture.h"
#include "remaster/dos/dos_sprites.h"
#include "remaster/driver/presented_frame.h"
#include "support/dos_shape.h"
#include "support/resident_cockpit.h"

namespace {

// The device's own calls, with what reaches it through the scene's backend
// table written down while one lives: each command buffer acquired ("frame"),
// each graphics pipeline made, each DOS sprite drawn (its uniform says
// whether it is a sky sprite) and each HUD debug group.
class DrawOrder {
 public:
  DrawOrder() {
    table_ = *OstrelSceneGpu_Real();
    table_.acquire_command_buffer = [] {
      calls_.push_back("frame");
      return OstrelSceneGpu_Real()->acquire_command_buffer();
    };
    table_.create_graphics_pipeline = [](const OstrelGraphicsPipelineDesc* desc) {
      calls_.push_back("pipeline");
      return OstrelSceneGpu_Real()->create_graphics_pipeline(desc);
    };
    table_.bind_uniform_data = [](OstrelRenderPass* pass, int32_t stage, uint32_t slot, const void* data,
                                  uint32_t size) {
      if (size == sizeof(KsDosSpriteUniform) && stage == 1 && slot == 0)
        calls_.push_back(static_cast<const KsDosSpriteUniform*>(data)->sky != 0.0f ? "sky sprite" : "world sprite");
      OstrelSceneGpu_Real()->bind_uniform_data(pass, stage, slot, data, size);
    };
    table_.debug_push = [](OstrelCommandBuffer* cb, const char* name) {
      if (name && std::strncmp(name, "Kestra HUD", 10) == 0) calls_.push_back(name);
      OstrelSceneGpu_Real()->debug_push(cb, name);
    };
    calls_.clear();
    OstrelSceneGpu_Set(&table_);
  }
  ~DrawOrder() { OstrelSceneGpu_Set(nullptr); }
  DrawOrder(const DrawOrder&) = delete;
  DrawOrder& operator=(const DrawOrder&) = delete;
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  OstrelSceneGpu table_;
  static inline std::vector<std::string> calls_;
};

class DosScene : public vantis_test::DosFrameFixture {
 protected:
  void SetUp() override {
    DosFrameFixture::SetUp();
    // The HUD as the driver prepares it before the scene's frame: a DOS
    // cockpit without panel art (nothing covers the picture) whose images
    // each frame makes resident.
    cockpit.Register(94);
    KsCockpitDefinition d = cockpit.d;
    d.panel_art = 0;
    snapshot->cockpit = snapshot->hud.cockpit = cockpit.Define(d);
    snapshot->hud.screen_width = 320;
    snapshot->hud.screen_height = 200;
  }
  void TearDown() override {
    KsDosScene_Shutdown();
    KsHudRenderer_Shutdown();
    DosFrameFixture::TearDown();
  }
  // One frame as the driver runs it: the cockpit images and the HUD, then
  // the scene.
  int Frame() {
    EXPECT_TRUE(KsCockpitImages_Prepare(snapshot.get()));
    EXPECT_TRUE(KsHudRenderer_Prepare(snapshot.get(), frame.get(), kWidth, kHeight));
    return KsDosScene_Frame(snapshot.get(), frame.get());
  }
  // The published picture's texels.
  std::vector<float> Picture() {
    const KsRemasterOutput* out = KsDosScene_Output();
    if (!out) return {};
    return vantis_test::ReadTarget(OstrelScene_SceneRt(KsDosScene_Scene()), kWidth, kHeight);
  }
  static const float* At(const std::vector<float>& p, int x, int y) { return &p[((size_t)y * kWidth + x) * 4]; }
  static void ExpectColour(const std::vector<float>& p, int x, int y, uint32_t rgb, const char* what) {
    float want[3];
    Linear(rgb, want);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(At(p, x, y)[k], want[k], 0.01f) << what << " at " << x << ", " << y;
  }

  vantis_test::CockpitRegistry cockpit;
};

// A frame with the square ahead: the bars are black, space has the DOS
// palette's background colour, the square its ramp's colour in the middle;
// the same snapshot again reuses the picture, a new palette alone draws it
// again.
TEST_F(DosScene, AFrameIsDrawnReusedAndRedrawnForANewPalette) {
  AddObject(0.0f, 40.0f);
  Build();
  ASSERT_TRUE(KsDosScene_PrepareResources(kWidth, kHeight));
  ASSERT_EQ(Frame(), 1);
  const KsRemasterOutput* out = KsDosScene_Output();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->output_mode, 2);
  EXPECT_EQ(out->direct, 0);
  EXPECT_EQ(out->width, kWidth);
  EXPECT_EQ(out->mission_serial, 3u);
  const uint64_t revision = out->output_revision;
  std::vector<float> p = Picture();
  ASSERT_FALSE(p.empty());
  ExpectColour(p, 2, 24, 0x000000, "the left bar");
  ExpectColour(p, 61, 24, 0x000000, "the right bar");
  ExpectColour(p, 12, 5, 0x0000C0, "space");
  ExpectColour(p, 32, 24, 0x00FF00, "the square");
  ExpectColour(p, 32, 40, 0x0000C0, "below the square");

  {
    DrawOrder gpu;
    ASSERT_EQ(Frame(), 1);
    EXPECT_EQ(KsDosScene_Output()->output_revision, revision) << "nothing changed: the picture stands";
    EXPECT_TRUE(gpu.calls().empty()) << "no GPU work for a picture that stands";
  }

  snapshot->dos_palette[247] = 0xFFC00000u;
  snapshot->dos_palette_revision = 2;
  ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(KsDosScene_Output()->output_revision, revision + 1) << "a new palette alone draws again";
  p = Picture();
  ASSERT_FALSE(p.empty());
  ExpectColour(p, 12, 5, 0xC00000, "space in the new palette");
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

// A frame with a backdrop and an object drawn as a sprite: the sprites are
// begun, queued and uploaded before the pass, then the sky's sprites reach
// the GPU before the world's, the world markers after them and the HUD last.
// The sprites' pipelines were made for the scene's sample count while the
// resources were prepared.
TEST_F(DosScene, SkySpritesWorldSpritesMarkersAndTheHudInOrder) {
  enum : uint32_t { kSprite = 40, kHolder = 50 };
  auto add = [&](KsRenderAssetKind kind, const char* name, const std::vector<uint8_t>& bytes) {
    const uint64_t h = KsRenderAssets_RegisterBytes(kind, 0, name, 94, bytes.data(), bytes.size());
    KsRenderAssets_Retain(h);
    set->set->handles[set->set->handle_count++] = h;
    return h;
  };
  // Slot 40: one 16 x 8 bitmap of colour code 1, remapped to palette entry
  // 101; slot 50: an object whose one part is that bitmap.
  const std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(16, 1));
  KsRenderTypeBinding& b = set->set->bindings[kSprite];
  b.image = add(KS_ASSET_IMAGE, "dos/alternate/40",
                vantis_test::DosBitmapSet({vantis_test::DosSpriteImage(-8, 4, 7, -3, 2, rows)}));
  std::vector<uint8_t> remap(16);
  for (int i = 0; i < 16; ++i) remap[i] = (uint8_t)(100 + i);
  b.dos_remap = add(KS_ASSET_FLIGHT_DATA, "dos/remap/40", remap);
  b.size_words = 60000;
  vantis_test::DosPartSpec part;
  part.words = {(uint16_t)(0x8000 | kSprite << 8)};
  part.base = 255;
  set->set->bindings[kHolder].dos_components =
      add(KS_ASSET_DOS_COMPONENTS, "dos/components/50", vantis_test::DosComponentTable({part}, 0));
  AddObject(0.0f, 256.0f);
  snapshot->objects[0].type = (uint8_t)kHolder;
  snapshot->objects[0].genus = 13;
  // One backdrop of slot 40 ahead (world -z).
  snapshot->appearance.backdrops = 1;
  snapshot->sky.backdrop_counts[5] = 1;
  snapshot->sky.backdrop_types[0] = (uint8_t)kSprite;
  Build();
  ASSERT_TRUE(KsDosScene_PrepareResources(kWidth, kHeight));

  DrawOrder gpu;
  ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(gpu.calls(), (std::vector<std::string>{"frame", "sky sprite", "world sprite", "Kestra HUD world markers",
                                                    "Kestra HUD"}));
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

// The clear colour: the surface's entry only while looking down onto the
// battle station's surface.
TEST(DosSceneClearColour, SpaceOrTheSurfaceBelow) {
  std::unique_ptr<KsRenderSnapshot> s(new KsRenderSnapshot());
  s->dos_palette[247] = 0xFF0000FFu;
  s->dos_palette[177] = 0xFFFF0000u;
  const struct {
    uint8_t surface;
    float z;
    bool below;
  } cases[] = {{1, -0.8f, true}, {1, -0.75f, false}, {1, 0.5f, false}, {0, -0.9f, false}};
  for (const auto& c : cases) {
    s->world.surface_mode = c.surface;
    s->camera.rotation[8] = c.z;
    float colour[4];
    KsDosScene_ClearColour(s.get(), colour);
    EXPECT_FLOAT_EQ(colour[0], c.below ? 1.0f : 0.0f) << (int)c.surface << " " << c.z;
    EXPECT_FLOAT_EQ(colour[2], c.below ? 0.0f : 1.0f) << (int)c.surface << " " << c.z;
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
  }
}

// Snapshots that are not a presented DOS view of the record are refused
// quietly; a failed frame is reported once and not tried again for the
// same mission, world, settings, resource set and size.
TEST_F(DosScene, RefusalsAndAFailureReportedOnce) {
  Build();
  const struct {
    const char* what;
    void (*change)(KsRenderSnapshot*, KsCameraFrame*);
  } refusals[] = {
      {"1998", [](KsRenderSnapshot* s, KsCameraFrame*) { s->edition_code = 98; }},
      {"no view", [](KsRenderSnapshot* s, KsCameraFrame*) { s->view_valid = 0; }},
      {"awaited", [](KsRenderSnapshot* s, KsCameraFrame*) { s->capture_owner = KS_CAPTURE_AWAITED; }},
      {"other commit", [](KsRenderSnapshot*, KsCameraFrame* f) { f->commit_serial = 6; }},
      {"other count", [](KsRenderSnapshot*, KsCameraFrame* f) { f->object_count = 1; }},
  };
  for (const auto& r : refusals) {
    KsRenderSnapshot s = *snapshot;
    KsCameraFrame f = *frame;
    r.change(&s, &f);
    EXPECT_EQ(KsDosScene_Frame(&s, &f), 0) << r.what;
    EXPECT_EQ(KsDosScene_Output(), nullptr) << r.what;
  }
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  EXPECT_EQ(KsDosScene_Scene(), nullptr) << "no GPU work for a refused snapshot";

  // A set without the DOS colour tables cannot be drawn.
  set->set->dos_materials = 0;
  EXPECT_EQ(KsDosScene_Frame(snapshot.get(), frame.get()), 0);
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("DOS flight scene preparation"), std::string::npos) << boxes_.boxes()[0].text;
  {
    DrawOrder gpu;
    EXPECT_EQ(KsDosScene_Frame(snapshot.get(), frame.get()), 0);
    EXPECT_TRUE(gpu.calls().empty()) << "the same key is not tried again";
  }
  EXPECT_EQ(KsDosScene_Output(), nullptr);
}

// An object the scene cannot draw (here its slot has no model) is left out
// of the picture with one warning naming it, however many frames show it:
// the frame, the other objects and the flight go on.
TEST_F(DosScene, AnObjectThatCannotBeDrawnIsLeftOutWithOneWarning) {
  AddObject(0.0f, 40.0f);
  AddObject(0.0f, 40.0f);
  snapshot->objects[1].type = kSlot + 1;  // a slot the set holds no model for
  Build();
  ASSERT_TRUE(KsDosScene_PrepareResources(kWidth, kHeight));
  vantis_test::LogCapture log;
  ASSERT_EQ(Frame(), 1);
  ASSERT_NE(KsDosScene_Output(), nullptr);
  const std::vector<float> p = Picture();
  ASSERT_FALSE(p.empty());
  ExpectColour(p, 32, 24, 0x00FF00, "the square that can be drawn");
  snapshot->dos_palette_revision = 2;  // a new palette: the frame is drawn again
  ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(log.Count("DOS object type 21 (genus 5) is left out of the modern picture: its model is missing"), 1);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  EXPECT_TRUE(boxes_.boxes().empty());
}

}  // namespace
