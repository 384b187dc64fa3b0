// The DOS flight scene on the GPU (lavapipe): a frame of a DOS flight with
// one shape, the black bars beside the classic picture, the clear colour
// from the DOS palette, the reuse of an unchanged picture, a re-render for
// a new palette alone, the order of the sprite and HUD calls and of the
// pass hooks, and the refusals and failures.
#include "remaster/dos/dos_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/scene/scene.h"
#include "remaster/core/presented_frame.h"
#include "remaster/dos/dos_scene_fixture.h"
#include "remaster/dos/dos_sky.h"

namespace {

std::vector<std::string> g_calls;

class DosScene : public vantis_test::DosFrameFixture {
 protected:
  void SetUp() override {
    DosFrameFixture::SetUp();
    g_calls.clear();
    KsDosSceneLinks l = {};
    l.sprites_begin = [](int32_t samples) { return g_calls.push_back("sprites begin " + std::to_string(samples)), true; };
    l.sprites_effects = [](const KsRenderSnapshot*, const KsRenderView*, const KsDosShipList*) {
      return g_calls.push_back("sprites effects"), true;
    };
    l.sprites_upload = [](OstrelCommandBuffer*) { return g_calls.push_back("sprites upload"), true; };
    l.sprites_draw = [](OstrelRenderPass*, int sky) { g_calls.push_back("sprites draw " + std::to_string(sky)); };
    l.hud_prepare_world_markers = [](OstrelCommandBuffer*, const KsRenderSnapshot*, const KsCameraFrame*,
                                     OstrelScene*) { return g_calls.push_back("markers prepare"), true; };
    l.hud_draw_world_markers = [](OstrelCommandBuffer*, OstrelRenderPass*, OstrelRenderTarget*) {
      g_calls.push_back("markers draw");
    };
    l.hud_draw = [](OstrelCommandBuffer*, OstrelRenderPass*, OstrelRenderTarget*) { g_calls.push_back("hud draw"); };
    KsDosScene_SetLinks(&l);
    KsDosSkyLinks sky = {};
    sky.sprites_draw = l.sprites_draw;
    KsDosSky_SetLinks(&sky);
  }
  void TearDown() override {
    KsDosScene_Shutdown();
    KsDosScene_SetLinks(nullptr);
    KsDosSky_SetLinks(nullptr);
    DosFrameFixture::TearDown();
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
};

// A frame with the square ahead: the bars are black, space has the DOS
// palette's background colour, the square its ramp's colour in the middle;
// the same snapshot again reuses the picture, a new palette alone draws it
// again.
TEST_F(DosScene, AFrameIsDrawnReusedAndRedrawnForANewPalette) {
  AddObject(0.0f, 40.0f);
  Build();
  ASSERT_TRUE(KsDosScene_PrepareResources(kWidth, kHeight));
  ASSERT_EQ(KsDosScene_Frame(snapshot.get(), frame.get()), 1);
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

  const std::vector<std::string> expected = {
      "sprites begin 1", "sprites begin 1", "sprites effects", "sprites upload", "markers prepare",
      "sprites draw 1",  "sprites draw 0",  "markers draw",    "hud draw"};
  EXPECT_EQ(g_calls, expected) << "prepare, then the sky's sprites before the world's, markers, HUD last";

  g_calls.clear();
  ASSERT_EQ(KsDosScene_Frame(snapshot.get(), frame.get()), 1);
  EXPECT_EQ(KsDosScene_Output()->output_revision, revision) << "nothing changed: the picture stands";
  EXPECT_TRUE(g_calls.empty());

  snapshot->dos_palette[247] = 0xFFC00000u;
  snapshot->dos_palette_revision = 2;
  ASSERT_EQ(KsDosScene_Frame(snapshot.get(), frame.get()), 1);
  EXPECT_EQ(KsDosScene_Output()->output_revision, revision + 1) << "a new palette alone draws again";
  p = Picture();
  ASSERT_FALSE(p.empty());
  ExpectColour(p, 12, 5, 0xC00000, "space in the new palette");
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
  g_calls.clear();
  EXPECT_EQ(KsDosScene_Frame(snapshot.get(), frame.get()), 0);
  EXPECT_TRUE(g_calls.empty()) << "the same key is not tried again";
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
  ASSERT_EQ(KsDosScene_Frame(snapshot.get(), frame.get()), 1);
  ASSERT_NE(KsDosScene_Output(), nullptr);
  const std::vector<float> p = Picture();
  ASSERT_FALSE(p.empty());
  ExpectColour(p, 32, 24, 0x00FF00, "the square that can be drawn");
  snapshot->dos_palette_revision = 2;  // a new palette: the frame is drawn again
  ASSERT_EQ(KsDosScene_Frame(snapshot.get(), frame.get()), 1);
  EXPECT_EQ(log.Count("DOS object type 21 (genus 5) is left out of the modern picture: its model is missing"), 1);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  EXPECT_TRUE(boxes_.boxes().empty());
}

}  // namespace
