/*
 * Reads scene settings from YAML into three plain records, either as a full load or as an overlay
 * on values already there. A load needs each key of its maps and zeroes all three records when it
 * fails; an overlay takes whichever keys are present and leaves the records untouched when it
 * fails. The tests start from one complete document, break it by text replacement, and check the
 * message, the position and the bytes of the records afterwards.
 */
#include "ostrel/config/scene_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/config_fixture.h"

using namespace vantis_test;

namespace {
// A complete document that loads without error, used as the base for the broken variants. Those
// find exact pieces of this text and replace them by a fixed length, so a changed value or spacing
// here must be matched there: a piece that isn't found makes std::string::replace throw.
const char kComplete[] =
    "ssao: {quality: 2, intensity: 1, power: 1.5, radius_view: 0.5, bias_view: 0.02, direct: 0.3, debug_viz: false, "
    "min_screen_frac: 0.002, max_screen_frac: 0.1, sample_jitter: 1}\n"
    "shadows: {mode: pcf, atlas_size: 4096, cascade_count: 4, fit_mode: frustum, max_distance: 2000, split_lambda: 0.75, "
    "explicit_splits: false, split_1: 0.05, split_2: 0.2, split_3: 0.5, filter_quality: 2, filter_radius: 1.5, "
    "contact_hardening: true, light_angular_radius_degrees: 0.5, max_filter_radius: 8, pcss_min_filter_radius: 1, "
    "normal_bias_texels: 1, depth_bias_texels: 1, transition_fraction: 0.1, distance_fade_fraction: 0.1, "
    "debug_cascades: false}\n"
    "tonemap: {operator: aces, agx_look: punchy, agx_eotf_exponent: 2.2, agx_punchy_power: 1.35, "
    "agx_punchy_saturation: 1.4, aces_pre_exposure: 1}\n";
}

TEST(SceneSettings, LoadNeedsEveryKeyAndOverlayAnyOfThem) {
  ConfigDoc doc = ParseYaml(kComplete, nullptr, 3, "ostrel/scene3d_defaults.yaml");
  ASSERT_TRUE(doc);
  OstrelSceneSsaoSettings ssao;
  OstrelSceneShadowSettings shadows;
  OstrelSceneTonemapSettings tonemap;
  OstrelConfigError err;
  ASSERT_TRUE(OstrelSceneSettings_Load(OstrelConfigFile_Root(doc.get()), &ssao, &shadows, &tonemap, &err)) << err.message;
  EXPECT_EQ(ssao.quality, 2);
  // Words in the text become integers in the records: "frustum" is stored as 1, true as 1 and
  // "punchy" as 1.
  EXPECT_EQ(shadows.fit_mode, 1);
  EXPECT_EQ(shadows.contact_hardening, 1);
  EXPECT_EQ(tonemap.agx_look, 1);
  EXPECT_FLOAT_EQ(tonemap.agx_punchy_power, 1.35f);

  ConfigDoc over = ParseYaml("shadows: {atlas_size: 1024}\nother: 5\n");
  // The unknown top-level key "other" is ignored, whereas an unknown key inside a known map is
  // refused, as the cases further down show.
  ASSERT_TRUE(OstrelSceneSettings_Overlay(OstrelConfigFile_Root(over.get()), &ssao, &shadows, &tonemap, &err));
  EXPECT_EQ(shadows.atlas_size, 1024);
  // Keys absent from the overlay keep their loaded values: atlas_size goes from 4096 to 1024 while
  // cascade_count stays 4.
  EXPECT_EQ(shadows.cascade_count, 4);
  // A null root counts as an overlay with nothing in it and succeeds.
  ASSERT_TRUE(OstrelSceneSettings_Overlay(nullptr, &ssao, &shadows, &tonemap, &err));

  // An overlay that breaks a record as a whole changes nothing.
  ConfigDoc narrow = ParseYaml("shadows: {max_filter_radius: 1.0}\n");
  // The value 1.0 is a proper number by itself. It is refused by the check on the merged record,
  // which still holds filter_radius 1.5 and pcss_min_filter_radius 1 from the load.
  EXPECT_FALSE(OstrelSceneSettings_Overlay(OstrelConfigFile_Root(narrow.get()), &ssao, &shadows, &tonemap, &err));
  EXPECT_STREQ(err.message, "invalid directional-shadow settings");
  EXPECT_EQ(err.line, 1);
  EXPECT_FLOAT_EQ(shadows.max_filter_radius, 8.0f);
  ConfigDoc agx = ParseYaml("tonemap: {operator: agx}\n");
  ASSERT_TRUE(OstrelSceneSettings_Overlay(OstrelConfigFile_Root(agx.get()), &ssao, &shadows, &tonemap, &err));
  EXPECT_EQ(tonemap.tone_operator, 1);
  // Changing the operator leaves the look alone: "punchy" was loaded while the operator was still
  // aces.
  EXPECT_EQ(tonemap.agx_look, 1);

  std::string without_shadows = kComplete;
  size_t shadows_at = without_shadows.find("shadows:");
  // Cuts from "shadows:" up to "tonemap:", which leaves the other two maps whole.
  without_shadows.erase(shadows_at, without_shadows.find("tonemap:") - shadows_at);
  ConfigDoc partial = ParseYaml(without_shadows);
  EXPECT_FALSE(OstrelSceneSettings_Load(OstrelConfigFile_Root(partial.get()), &ssao, &shadows, &tonemap, &err));
  EXPECT_STREQ(err.message, "missing required 'shadows' map");
  // A map that is absent has no node to point at, so the line is 0. A single missing key is
  // reported with a line above 0, as the loop below checks.
  EXPECT_EQ(err.line, 0);
  // The ssao map in this document is complete and the record held quality 2 before, yet it ends up
  // zero: one failing map clears the records of the others too.
  EXPECT_EQ(ssao.quality, 0) << "a failed load leaves the records zero";

  struct Case {
    std::string text;
    // Null means the load must succeed, as with the extra top-level key. Among the others, 1e39
    // fits a double but exceeds the float range of about 3.4e38, so it counts as not finite. A
    // split_3 of 1.0 is refused even though explicit_splits is false, and a max_screen_frac of
    // 0.001 falls below the min_screen_frac of 0.002.
    const char* message;
  } cases[] = {
      {std::string(kComplete).replace(std::string(kComplete).find("power: 1.5, "), 12, ""),
       "missing required setting 'ssao.power'"},
      {std::string(kComplete) + "extra: 1\n", nullptr},
      {std::string(kComplete).replace(std::string(kComplete).find("tonemap: {"), 10, "tonemap: {gamma: 2, "),
       "unknown setting 'tonemap.gamma'"},
      {std::string(kComplete).replace(std::string(kComplete).find("split_lambda: 0.75"), 18, "split_lambda: 1e39"),
       "setting 'shadows.split_lambda' must be finite"},
      {std::string(kComplete).replace(std::string(kComplete).find("mode: pcf"), 9, "mode: soft"),
       "shadows.mode must be 'off' or 'pcf'"},
      {std::string(kComplete).replace(std::string(kComplete).find("atlas_size: 4096"), 16, "atlas_size: 3000"),
       "invalid directional-shadow settings"},
      {std::string(kComplete).replace(std::string(kComplete).find("split_3: 0.5"), 12, "split_3: 1.0"),
       "invalid directional-shadow settings"},
      {std::string(kComplete).replace(std::string(kComplete).find("cascade_count: 4"), 16, "cascade_count: -1"),
       "invalid negative shadow integer setting"},
      {std::string(kComplete).replace(std::string(kComplete).find("max_screen_frac: 0.1"), 20, "max_screen_frac: 0.001"),
       "invalid SSAO settings"},
      {std::string(kComplete).replace(std::string(kComplete).find("aces_pre_exposure: 1"), 20, "aces_pre_exposure: 4"),
       "invalid tone-map settings"},
      {std::string(kComplete).replace(std::string(kComplete).find("debug_viz: false"), 16, "debug_viz: 0"),
       "setting 'ssao.debug_viz' must be boolean"},
      {std::string(kComplete).replace(std::string(kComplete).find("agx_look: punchy"), 16, "agx_look: 1"),
       "setting 'tonemap.agx_look' must be a string"},
      {std::string(kComplete).replace(std::string(kComplete).find("atlas_size: 4096"), 16, "atlas_size: 4096.0"),
       "setting 'shadows.atlas_size' must be an integer"},
  };
  // The records as a whole, compared byte for byte (every field is 4 bytes).
  struct Records {
    OstrelSceneSsaoSettings ssao;
    OstrelSceneShadowSettings shadows;
    OstrelSceneTonemapSettings tonemap;
  };
  auto same = [](const Records& a, const Records& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const Records zero = {};
  for (const Case& c : cases) {
    ConfigDoc broken = ParseYaml(c.text, nullptr, 3, "ostrel/scene3d_defaults.yaml");
    ASSERT_TRUE(broken) << c.text;
    Records records;
    // Filling the records from the intact document first gives both the overlay and the load
    // known, nonzero values to keep or clear.
    ASSERT_TRUE(OstrelSceneSettings_Load(OstrelConfigFile_Root(doc.get()), &records.ssao, &records.shadows,
                                         &records.tonemap, &err));
    const Records before = records;
    // A failed overlay leaves all three records as they were.
    if (!OstrelSceneSettings_Overlay(OstrelConfigFile_Root(broken.get()), &records.ssao, &records.shadows,
                                     &records.tonemap, &err)) {
      EXPECT_TRUE(same(records, before)) << c.text;
    }
    // An overlay that succeeded may have changed the records, so they are put back before the load
    // is tried.
    records = before;
    int ok = OstrelSceneSettings_Load(OstrelConfigFile_Root(broken.get()), &records.ssao, &records.shadows,
                                      &records.tonemap, &err);
    if (!c.message) {
      EXPECT_TRUE(ok) << err.message;
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_STREQ(err.message, c.message);
    EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_INVALID_ARGUMENTS);
    EXPECT_EQ(err.root, 3u);
    EXPECT_STREQ(err.path, "ostrel/scene3d_defaults.yaml");
    EXPECT_GT(err.line, 0);
    // A failed load leaves all three records zero, whatever they held before,
    // never a half-read mix of old and new values.
    EXPECT_FALSE(same(before, zero));
    EXPECT_TRUE(same(records, zero)) << c.text;
  }
}

// The rest of the document's messages, each from an overlay that changes
// nothing when it fails, and each at the node it names.
TEST(SceneSettings, OverlayMessagesNameTheOffendingNode) {
  ConfigDoc doc = ParseYaml(kComplete);
  OstrelSceneSsaoSettings ssao;
  OstrelSceneShadowSettings shadows;
  OstrelSceneTonemapSettings tonemap;
  OstrelConfigError err;
  ASSERT_TRUE(OstrelSceneSettings_Load(OstrelConfigFile_Root(doc.get()), &ssao, &shadows, &tonemap, &err));
  struct Case {
    const char* text;
    const char* message;
    // Expected line of the node at fault, counted from 1. For "ssao:\n  radius: 1" that is 2, the
    // line of the key and not of its map. In the range cases, 3000000000 is above the 32-bit limit
    // of 2147483647, and -1e300 is finite as a double but not as a float.
    int line;
  } cases[] = {
      {"ssao: 5\n", "'ssao' must be a map", 1},
      {"ssao: {quality: 1.0}\n", "setting 'ssao.quality' must be an integer", 1},
      {"ssao:\n  radius: 1\n", "unknown setting 'ssao.radius'", 2},
      {"ssao: {intensity: yes}\n", "setting 'ssao.intensity' must be numeric", 1},
      {"ssao: {intensity: -1e300}\n", "setting 'ssao.intensity' must be finite", 1},
      {"shadows: {cascade_count: 3000000000}\n", "setting 'shadows.cascade_count' is outside the integer range", 1},
      {"shadows:\n  fit_mode: tight\n", "invalid shadows.fit_mode", 2},
      {"tonemap: {operator: filmic}\n", "tonemap.operator must be 'agx' or 'aces'", 1},
      {"tonemap: {agx_look: golden}\n", "tonemap.agx_look must be 'base' or 'punchy'", 1},
      {"tonemap: {operator: 1}\n", "setting 'tonemap.operator' must be a string", 1},
      {"shadows: {split_1: 0.1, split_2: 0.3, split_3: 0.6}\n", nullptr, 0},
      {"- 1\n", "invalid scene settings root or output", 1},
  };
  for (const Case& c : cases) {
    ConfigDoc over = ParseYaml(c.text);
    ASSERT_TRUE(over) << c.text;
    // Each case works on fresh copies, so the one overlay that succeeds can't affect the cases
    // after it, and the loaded records remain as the reference for the byte comparison.
    OstrelSceneSsaoSettings a = ssao;
    OstrelSceneShadowSettings b = shadows;
    OstrelSceneTonemapSettings t = tonemap;
    int ok = OstrelSceneSettings_Overlay(OstrelConfigFile_Root(over.get()), &a, &b, &t, &err);
    if (!c.message) {
      EXPECT_TRUE(ok) << err.message;
      // The three splits are stored, taking split_3 from 0.5 to 0.6, although explicit_splits
      // remains false.
      EXPECT_FLOAT_EQ(b.split_3, 0.6f);
      continue;
    }
    EXPECT_FALSE(ok) << c.text;
    EXPECT_STREQ(err.message, c.message);
    EXPECT_EQ(err.line, c.line) << c.text;
    EXPECT_STREQ(err.path, "config.yaml");
    EXPECT_EQ(std::memcmp(&a, &ssao, sizeof a), 0) << c.text;
    EXPECT_EQ(std::memcmp(&b, &shadows, sizeof b), 0) << c.text;
    EXPECT_EQ(std::memcmp(&t, &tonemap, sizeof t), 0) << c.text;
  }
  // One null output is enough to refuse the call, even with a valid document and the other two
  // outputs given.
  EXPECT_FALSE(OstrelSceneSettings_Load(OstrelConfigFile_Root(doc.get()), nullptr, &shadows, &tonemap, &err));
  EXPECT_STREQ(err.message, "missing scene settings output");
}
