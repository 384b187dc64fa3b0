// Camera, sky and world capture over the fake flight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "port/present/capture_fixture.h"
#include "port/present/render_assets.h"
#include "port/present/render_camera.h"
#include "port/present/render_capture.h"
#include "port/present/render_objects.h"
#include "port/present/render_sky.h"
#include "port/present/render_snapshot.h"
#include "port/present/render_world.h"
#include "support/ostrel_fixture.h"

namespace {

// SetUp binds the fake engine but opens no mission, so a test can set engine fields first and then
// choose the edition through Mission(). View() is the pending snapshot that the sky, world and
// whole-world captures fill, so Mission() has to run before it is used.
class RenderScene : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderSnapshot_Init();
    // The last built camera rows live outside the fixture, since Build and CopyRows share them
    // without a handle. Without this reset the rows of one test could reach the next.
    KsRenderCamera_Reset();
    flight_.Bind();
  }
  void TearDown() override {
    KsRenderSnapshot_Shutdown();
    vantis_test::ResetOstrelState();
  }
  // Anything other than 98 selects the 1994 object types, and does so before the mission begins.
  // The view opens on surface 2 for 98 and on surface 5 otherwise.
  void Mission(uint8_t edition) {
    if (edition != 98) KsFlightTypes_Select(KS_EDITION_94);
    KsRenderCapture_BeginMission(edition, 0);
    KsRenderCapture_BeginView(edition == 98 ? 2 : 5);
  }
  KsRenderSnapshot* View() { return KsRenderCapture_Pending(); }
  // Returns the first recorded box, so in a test with several failures it is the text of the
  // earliest one. An empty result means that nothing was reported.
  std::string FatalText() const { return boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text; }
  vantis_test::CaptureFlightFake flight_;
  vantis_test::MessageBoxRecorder boxes_;
};

// Rows are stored one after another, so entry 3 is the first of row 1. The tolerance leaves room
// for the rounding of sines and cosines in float.
void ExpectRows(const float* rows, const double* expected, const char* what) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(rows[i], expected[i], 1e-6) << what << " entry " << i;
}

// CopyRows has two sources: the precise rows of the last build while the game's view matrix still
// matches it, and the game's own matrix once that has changed.
TEST_F(RenderScene, CameraRowsComeFromTheBuildWhileTheGameMatrixIsUnchanged) {
  float rows[9];
  KsRenderCamera_Build(0, 0, 0, 0, 0, 0);
  KsRenderCamera_CopyRows(rows);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ExpectRows(rows, identity, "zero angles");

  // Heading 16384: a = half a turn, so rows 1 and 2 become (0, 0, 1) and
  // (0, -1, 0) before they are negated.
  KsRenderCamera_Build(0, 16384, 0, 0, 0, 0);
  KsRenderCamera_CopyRows(rows);
  const double quarter[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  ExpectRows(rows, quarter, "heading 16384");

  // A pitch of a quarter turn: row 0 = (cos b, sin b, 0) with b = -90 degrees.
  KsRenderCamera_Build(0, 0, 16384, 0, 0, 0);
  KsRenderCamera_CopyRows(rows);
  EXPECT_NEAR(rows[0], 0.0, 1e-6);
  EXPECT_NEAR(rows[1], -1.0, 1e-6);

  // The game changes its matrix without a build (a DOS view): the rows are
  // its fixed-point entries.
  flight_.display.view_matrix[0] = 16384;
  // Entries are divided by 32768, so 16384 gives 0.5 and -32768 gives exactly -1.
  flight_.display.view_matrix[1] = -32768;
  KsRenderCamera_CopyRows(rows);
  EXPECT_FLOAT_EQ(rows[0], 0.5f);
  EXPECT_FLOAT_EQ(rows[1], -1.0f);
  // This entry was not changed above, yet it is read from the game matrix too: one difference
  // switches the whole set. 32767 is the largest signed 16-bit value, so a one comes out just
  // below 1.
  EXPECT_FLOAT_EQ(rows[8], 32767.0f / 32768.0f);
}

TEST_F(RenderScene, CameraCaptureFollowsTheEngineAndTheEdition) {
  flight_.state.eye[0] = 77;
  // Mission references start at 0x3800, so this is mission object 2. Its id below has kind 2 at
  // bit 48, index 2 at bit 32 and generation 1.
  flight_.state.camera_target = 0x3800 + 2;
  // The chase value is reduced to a flag, 9 becoming 1, while the panel view is copied as the
  // number it is.
  flight_.state.chase = 9;
  flight_.state.panel_view = 3;
  flight_.display.hardware_3d = 1;
  Mission(98);
  KsRenderCamera camera;
  ASSERT_EQ(KsRenderCamera_Capture(&camera), 1);
  EXPECT_EQ(camera.eye_x, 77);
  EXPECT_EQ(camera.target_id, (uint64_t)2 << 48 | (uint64_t)2 << 32 | 1);
  EXPECT_EQ(camera.chase_view, 1);
  EXPECT_EQ(camera.panel_view, 3);
  EXPECT_EQ(camera.render_path, 2);
  EXPECT_EQ(camera.projection_scale, 300);
  EXPECT_EQ(camera.aspect, 0x1234);

  KsRenderCapture_EndMission();
  Mission(94);
  ASSERT_EQ(KsRenderCamera_Capture(&camera), 1);
  // The engine fields set at the top still stand, including hardware_3d, so the different path,
  // scale and aspect come from the edition alone.
  EXPECT_EQ(camera.render_path, 0);
  EXPECT_EQ(camera.projection_scale, 256);
  EXPECT_EQ(camera.aspect, 0xE8BA);

  // Each row has one bad value: a zero width, a negative height or a zero screen width. The loop
  // writes the three fields every time, so no row inherits the fault of the one before.
  const struct {
    int32_t width, height;
    uint16_t screen;
  } invalid[] = {{0, 100, 640}, {100, -1, 640}, {100, 100, 0}};
  for (const auto& c : invalid) {
    flight_.display.viewport_width = c.width;
    flight_.display.viewport_height = c.height;
    flight_.display.screen_width = c.screen;
    EXPECT_EQ(KsRenderCamera_Capture(&camera), 0) << c.width << " " << c.height << " " << c.screen;
  }
}

TEST_F(RenderScene, BackdropCountsMustFitTheSnapshot) {
  Mission(98);
  // The limit of 64 applies to the sum of the six counts, not to each one: 40 + 30 = 70 fails,
  // while 5 * 10 + 14 = 64 just fits.
  const struct {
    uint16_t counts[6];
    int ok;
  } cases[] = {
      {{40, 30, 0, 0, 0, 0}, 0},
      {{64, 0, 0, 0, 0, 0}, 1},
      {{10, 10, 10, 10, 10, 14}, 1},
      {{0, 0, 0, 0, 0, 65}, 0},
  };
  for (const auto& c : cases) {
    std::memcpy(flight_.display.backdrop_counts, c.counts, sizeof c.counts);
    EXPECT_EQ(KsRenderSky_Capture(View()), c.ok) << c.counts[0] << "," << c.counts[1];
  }
  // The last passing case copied its 64 types and directions.
  std::memcpy(flight_.display.backdrop_counts, cases[2].counts, sizeof cases[2].counts);
  // The table ended on a failing row, so the sky is captured again before its contents are read.
  // Entry 63 is the last one the snapshot can hold.
  ASSERT_EQ(KsRenderSky_Capture(View()), 1);
  EXPECT_EQ(View()->sky.backdrop_types[63], 64);
  EXPECT_EQ(View()->sky.backdrop_directions[0], 200);
  // This text comes from the first row, with its sum of 70. The captures that passed afterwards do
  // not take the report back.
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource sky:\n\nbackdrop count exceeds snapshot capacity");
}

TEST_F(RenderScene, StreaksCountRepeatsAndFailPastTheirCapacity) {
  Mission(98);
  KsRenderSnapshot* view = View();
  // Validity is set by hand because no world capture ran here; the failures below can then be seen
  // clearing it.
  view->view_valid = 1;
  // The repeat number counts the earlier streaks of the same index: index 5 gets 0, 1 and 2, and
  // index 6 starts again at 0.
  for (int i = 0; i < 3; ++i) KsRenderSky_Hyperstar(5, i, 0, 0, 100);
  KsRenderSky_Hyperstar(6, 0, 0, 0, 0);
  ASSERT_EQ(view->sky.streak_count, 4u);
  EXPECT_EQ(view->sky.streaks[0].repeat, 0);
  EXPECT_EQ(view->sky.streaks[1].repeat, 1);
  EXPECT_EQ(view->sky.streaks[2].repeat, 2);
  EXPECT_EQ(view->sky.streaks[3].repeat, 0);
  EXPECT_EQ(view->sky.streaks[2].heading, 100);
  KsRenderSky_DosHyperstar(1, 0, 0, 0);  // another edition's hook: ignored
  EXPECT_EQ(view->sky.streak_count, 4u);
  EXPECT_EQ(view->view_valid, 1);

  // Indices run from 0 to 63. One past the end adds no streak and makes the whole view invalid,
  // rather than dropping the streak quietly.
  KsRenderSky_Hyperstar(64, 0, 0, 0, 0);
  EXPECT_EQ(view->view_valid, 0);
  EXPECT_EQ(view->sky.streak_count, 4u);
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource hyperspace:\n\ninstance count exceeds snapshot capacity");

  // The loop starts at 4 streaks and keeps the index in range with % 64. Index 5 comes up again at
  // counts 5, 69 and 133 and so reaches six streaks: the limit of 192 is on the total, not on the
  // repeats.
  view->view_valid = 1;
  while (view->sky.streak_count < 192) KsRenderSky_Hyperstar(view->sky.streak_count % 64, 0, 0, 0, 0);
  EXPECT_EQ(view->view_valid, 1);
  KsRenderSky_Hyperstar(1, 0, 0, 0, 0);
  EXPECT_EQ(view->sky.streak_count, 192u);
  EXPECT_EQ(view->view_valid, 0);
}

TEST_F(RenderScene, DosStreaksAreEyeRelativeAndColouredByIndex) {
  Mission(94);
  KsRenderSnapshot* view = View();
  // The hook adds the eye stored in the view, not the engine's, so the test writes it there: 1000
  // + 1 = 1001 and -5 + 3 = -2.
  view->camera.eye_x = 1000;
  view->camera.eye_z = -5;
  KsRenderSky_DosHyperstar(7, 1, 2, 3);
  ASSERT_EQ(view->sky.streak_count, 1u);
  EXPECT_EQ(view->sky.streaks[0].x, 1001);
  EXPECT_EQ(view->sky.streaks[0].z, -2);
  EXPECT_EQ(view->sky.streaks[0].colour_index, 252 + 3);
  KsRenderSky_Hyperstar(1, 0, 0, 0, 0);  // the 1998 hook: ignored
  EXPECT_EQ(view->sky.streak_count, 1u);
  // Offsets and eyes at the ends of the range wrap as the engine's sums do.
  view->camera.eye_y = INT32_MAX;
  KsRenderSky_DosHyperstar(2, INT32_MAX, 1, INT32_MIN);
  ASSERT_EQ(view->sky.streak_count, 2u);
  // 1000 + INT32_MAX passes the top by 1000 and lands on INT32_MIN + 999. In the same way -5 +
  // INT32_MIN lands on INT32_MAX - 4.
  EXPECT_EQ(view->sky.streaks[1].x, INT32_MIN + 999);
  EXPECT_EQ(view->sky.streaks[1].y, INT32_MIN);
  EXPECT_EQ(view->sky.streaks[1].z, INT32_MAX - 4);
  view->sky.streak_count = 1;

  // The DOS sky: star table from the random byte pairs and the hyperstar words.
  ASSERT_EQ(KsRenderSky_Capture(view), 1);
  EXPECT_EQ(view->sky.dos_hyperstar_words, 0x56781234u);
  const KsRenderAssetSource* stars = KsRenderAssets_Source(view->star_field);
  ASSERT_NE(stars, nullptr);
  // The table is two halves of 256 bytes. Star i takes byte 2 * i of the random pairs for the
  // first half and byte 2 * i + 1 for the second, so star 1 uses bytes 2 and 3.
  ASSERT_EQ(stars->size, 512u);
  const uint8_t* table = static_cast<const uint8_t*>(stars->data);
  EXPECT_EQ(table[1], flight_.random_pairs[2]);
  EXPECT_EQ(table[256 + 1], flight_.random_pairs[3]);
  // Hyperstar words that cannot be read fail the sky capture as a whole.
  flight_.hyperstar_readable = 0;
  EXPECT_EQ(KsRenderSky_Capture(view), 0);
}

TEST_F(RenderScene, TheStarFieldWidensEachDisplayFormat) {
  Mission(98);
  uint8_t directions[KS_SKY_STARS];
  uint16_t colours[KS_SKY_STARS];
  // Each direction equals its own index, so a shifted direction plane would show in the check of
  // image[200].
  for (uint32_t i = 0; i < KS_SKY_STARS; ++i) directions[i] = (uint8_t)i, colours[i] = 0;
  const struct {
    uint8_t bytes_per_pixel, format_555;
    uint16_t colour;
    uint32_t argb;
  } cases[] = {
      {2, 0, 0xF800, 0xFFFF0000u},  // 565 red
      {2, 0, 0x07E0, 0xFF00FF00u},  // 565 green
      {2, 0, 0x0821, 0xFF080408u},  // 565 ones: 1 << 3 | 1 >> 2, 1 << 2 | 1 >> 4
      {2, 1, 0x7C00, 0xFFFF0000u},  // 555 red
      {2, 1, 0x0421, 0xFF080808u},
      {1, 0, 2, 0xFF181C20u},       // palette entry 2: triples 6, 7, 8 widened << 2
  };
  // Widening repeats a component's top bits at the bottom, so a full 31 becomes 31 << 3 | 31 >> 2
  // = 255 and not 248. In the 555 colour 0x0421 each component is 1 and becomes 8.
  for (const auto& c : cases) {
    flight_.display.bytes_per_pixel = c.bytes_per_pixel;
    flight_.display.format_555 = c.format_555;
    colours[10] = c.colour;
    KsRenderSky_Stars(directions, colours);
    const KsRenderAssetSource* source = KsRenderAssets_Source(View()->star_field);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->size, (uint64_t)KS_SKY_STAR_IMAGE_BYTES);
    const uint8_t* image = static_cast<const uint8_t*>(source->data);
    uint32_t argb;
    // The image holds one direction byte for each star and then four colour bytes for each, which
    // puts the colour of star 10 at KS_SKY_STARS + 40.
    std::memcpy(&argb, image + KS_SKY_STARS + 4 * 10, 4);
    EXPECT_EQ(argb, c.argb) << std::hex << c.colour;
    EXPECT_EQ(image[200], 200);
  }
  // The sky capture of a 1998 view finds the registered field.
  ASSERT_EQ(KsRenderSky_Capture(View()), 1);
  EXPECT_EQ(View()->star_field, KsRenderAssets_Find(KS_ASSET_STAR_FIELD, "windows-stars"));
}

TEST_F(RenderScene, TheWorldLayoutIsBuiltOncePerEdition) {
  // The surface mode decides whether the world capture builds a layout at all; the end of this
  // test shows the other case.
  flight_.state.surface_mode = 1;
  Mission(98);
  ASSERT_EQ(KsRenderWorld_Capture(View()), 1);
  uint64_t layout = KsRenderAssets_Find(KS_ASSET_WORLD_LAYOUT, "layout");
  ASSERT_NE(layout, 0u);
  const KsRenderAssetSource* source = KsRenderAssets_Source(layout);
  ASSERT_EQ(source->size, (uint64_t)KS_WORLD_LAYOUT_BYTES);
  const uint8_t* bytes = static_cast<const uint8_t*>(source->data);
  // List 1: count 2; entry 0 health from the one-entry health list, entry 1 past it.
  EXPECT_EQ(bytes[58], 2);
  EXPECT_EQ(bytes[58 + 1], 10);
  EXPECT_EQ(bytes[58 + 3], 200);
  EXPECT_EQ(bytes[58 + 6], 0);
  // Surface face corner 1: vertex 1 with y negated; trench face C's normal.
  float value;
  // A corner is three floats, so corner 1 starts 12 bytes into the face and its y lies 4 bytes
  // further.
  std::memcpy(&value, bytes + 812 + 12 + 4, 4);
  EXPECT_EQ(value, -11.0f);
  std::memcpy(&value, bytes + 1088 + 80, 4);
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(bytes[1180], 0xA0);
  const uint8_t fixed[8] = {1, 2, 3, 4, 7, 7, 7, 7};
  EXPECT_EQ(std::memcmp(bytes + 1204, fixed, 8), 0);
  EXPECT_EQ(bytes[1231], 2);
  EXPECT_EQ(bytes[1232], 0x30);
  EXPECT_EQ(bytes[1251], 0);
  EXPECT_EQ(View()->world.surface_cells[1][0], 16 * 3);

  // A later world of the same edition finds the layout and builds nothing,
  // even when the station's tables read differently by then.
  int before = KsRenderAssets_Count();
  flight_.detail_scales[0] = 0x11;
  KsRenderCapture_WorldChanged();
  KsRenderCapture_BeginView(2);
  ASSERT_EQ(KsRenderWorld_Capture(View()), 1);
  EXPECT_EQ(KsRenderAssets_Count(), before);
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_WORLD_LAYOUT, "layout"), layout);
  // The earlier pointer still reads the registered bytes: the changed scale of 0x11 did not reach
  // them.
  EXPECT_EQ(bytes[1180], 0xA0);
  // Without the surface nothing is built at all.
  KsRenderCapture_EndMission();
  flight_.state.surface_mode = 0;
  Mission(98);
  ASSERT_EQ(KsRenderWorld_Capture(View()), 1);
  // A layout does not outlast its mission, so the one built above is no longer found either.
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_WORLD_LAYOUT, "layout"), 0u);
}

TEST_F(RenderScene, ABadLayoutFailsTheWorldCapture) {
  flight_.state.surface_mode = 1;
  Mission(98);
  // Lambdas without captures convert to plain function pointers, so each case can carry its own
  // damage.
  struct Damage {
    const char* what;
    void (*apply)(vantis_test::CaptureFlightFake&);
  } cases[] = {
      {"a count above 19", [](vantis_test::CaptureFlightFake& f) { f.placements[3][0] = 20; }},
      {"a missing health list", [](vantis_test::CaptureFlightFake& f) { f.station.health[9] = nullptr; }},
      {"a face vertex past the table", [](vantis_test::CaptureFlightFake& f) { f.trench_face[36] = 8; }},
  };
  for (const Damage& c : cases) {
    // The fresh fake is never bound. It only supplies undamaged tables to copy back after the
    // case.
    vantis_test::CaptureFlightFake fresh;
    c.apply(flight_);
    EXPECT_EQ(KsRenderWorld_Capture(View()), 0) << c.what;
    std::memcpy(flight_.placements, fresh.placements, sizeof fresh.placements);
    std::memcpy(flight_.trench_face, fresh.trench_face, sizeof fresh.trench_face);
    // The pointer has to go back to the array of flight_ itself, because fresh is destroyed at the
    // end of each pass.
    flight_.station.health[9] = flight_.health[9];
  }
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource special world:\n\ninvalid immutable placement layout");
  // A failed build registers nothing. Otherwise the second case would have found a layout and
  // passed.
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_WORLD_LAYOUT, "layout"), 0u);
}

TEST_F(RenderScene, CheckpointLightsBlinkAndFollowTheCourse) {
  Mission(98);
  flight_.state.checkpoint_blink = 999;
  KsRenderCapture_CaptureWorld();
  KsRenderSnapshot* view = View();
  EXPECT_EQ(view->objects[0].checkpoint_lights, 7);
  // The lights change between 999 and 1000: below, the three bits are set (7), and from 1000 they
  // are clear.
  flight_.state.checkpoint_blink = 1000;
  KsRenderCapture_CaptureWorld();
  EXPECT_EQ(view->objects[116 + 4].checkpoint_lights, 0);
  // Light n is bit n - 1, so lights 2 and 3 give 2 + 4 = 6, and switching light 2 off leaves 4.
  KsRenderWorld_Checkpoint(4, 2, 1);
  KsRenderWorld_Checkpoint(4, 3, 1);
  KsRenderWorld_Checkpoint(4, 4, 1);  // no fourth light
  EXPECT_EQ(view->objects[116 + 4].checkpoint_lights, 6);
  KsRenderWorld_Checkpoint(4, 2, 0);
  EXPECT_EQ(view->objects[116 + 4].checkpoint_lights, 4);
  // Mission objects follow the 116 slots, so this is the neighbour of the one changed, and it
  // stays dark.
  EXPECT_EQ(view->objects[116 + 5].checkpoint_lights, 0);
}

TEST_F(RenderScene, AppearanceFlagsAreZeroOrOne) {
  flight_.look.gouraud_mask = 0x40;
  flight_.look.markings = 9;
  flight_.look.directional_lighting = 0;
  flight_.look.light_to_object_space = 1;
  flight_.display.brightness_q8 = 300;
  Mission(98);
  KsRenderAppearance look;
  KsRenderCamera_Appearance(&look);
  EXPECT_EQ(look.gouraud, 1);
  EXPECT_EQ(look.markings, 1);
  EXPECT_EQ(look.directional_lighting, 0);
  EXPECT_EQ(look.brightness_scale, 300);
  // 0xBF is every bit of a byte except 0x40, which shows that this one bit decides the flag.
  flight_.look.gouraud_mask = 0xBF;
  KsFlightTypes_Select(KS_EDITION_94);
  KsRenderCamera_Appearance(&look);
  EXPECT_EQ(look.gouraud, 0);
  // The engine's field is still 0, so for the 1994 types directional lighting does not depend on
  // it.
  EXPECT_EQ(look.directional_lighting, 1);
}

}  // namespace
