// The gate-light table: the rules of "gate_lights.yaml", the look-up by file
// name, and the point lights of lit lamps.
#include "remaster/assets/gate_lights.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/scene/scene.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/shared/world_fixture.h"
#include "settings_fixture.h"
#include "support/scene_gpu_recorder.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

const char kLamp[] =
    "  - model: gate.opt\n"
    "    color: [1.0, 0.5, 0.0]\n"
    "    lamps:\n"
    "      - component: 1\n"
    "        variants: [1, 3]\n"
    "        position: [1.0, 2.0, 3.0]\n";

// The header ends in an open "models:" key, so a test must append a list, or "  []" for an empty
// one. The arguments are YAML text rather than values, which lets a test pass a wrong type such as
// "1" for the boolean.
std::string Root(const std::string& enabled = "true", const std::string& radius = "2.0") {
  return "version: 1\nenabled: " + enabled + "\nintensity: 2.0\nradius: " + radius + "\nmodels:\n";
}

class GateLights : public ::testing::Test {
 protected:
  // The loaded table outlives the fixture object, so it is dropped here to keep it out of the next
  // test.
  void TearDown() override { KsGateLights_Shutdown(); }
  // Writes the file and loads it without a shutdown in between, so a second call in one test
  // replaces the table of the first. The message is cleared first, so text found afterwards comes
  // from this call.
  bool Load(const std::string& text) {
    EXPECT_TRUE(WriteHostFile(folders.resources().Path("gate_lights.yaml"), text));
    message[0] = '\0';
    return KsGateLights_Init(folders.vfs(), message, sizeof message);
  }
  ConfigFolders folders;
  char message[256] = "";
};

TEST_F(GateLights, LoadsTheTable) {
  ASSERT_TRUE(Load(Root() + kLamp)) << message;
  const KsGateLightTable* table = KsGateLights_Table();
  EXPECT_EQ(table->enabled, 1);
  // The file's radius is scaled by 40.96 on loading (2.0 becomes 81.92), while the intensity is
  // kept as written.
  EXPECT_FLOAT_EQ(table->radius, 2.0f * 40.96f);
  EXPECT_FLOAT_EQ(table->intensity, 2.0f);
  ASSERT_EQ(table->model_count, 1u);
  EXPECT_STREQ(table->models[0].name, "GATE.OPT");
  EXPECT_FLOAT_EQ(table->models[0].colour[0], 1.0f);
  // Colours are converted from sRGB to linear: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about
  // 0.214, and 1.0 stays 1.0.
  EXPECT_NEAR(table->models[0].colour[1], 0.2140411f, 1e-6f);
  // Each listed variant sets the bit of its number: 1 and 3 give 2 + 8 = 0xA. A slot without a
  // lamp has mask 0, as the next slot shows.
  EXPECT_EQ(table->models[0].lamps[0].variant_mask, 0xAu);
  EXPECT_FLOAT_EQ(table->models[0].lamps[0].position[2], 3.0f);
  EXPECT_EQ(table->models[0].lamps[1].variant_mask, 0u);
  // By the file name after the last slash or backslash, in any case.
  EXPECT_EQ(KsGateLights_Model("flightmodels\\Gate.Opt"), &table->models[0]);
  EXPECT_EQ(KsGateLights_Model("kestracd/flightmodels/gate.opt"), &table->models[0]);
  // Nothing follows the last slash, so the name looked up is empty and no model matches.
  EXPECT_EQ(KsGateLights_Model("gate.opt/"), nullptr);
  EXPECT_EQ(KsGateLights_Model(""), nullptr);
  EXPECT_EQ(KsGateLights_Model("other.opt"), nullptr);
  // A boolean false loads; radius 8.3e36 loads.
  ASSERT_TRUE(Load(Root("false", "8.3e36") + kLamp)) << message;
  // 8.3e36 x 40.96 is about 3.400e38, just below the largest float of about 3.403e38. The 8.4e36
  // refused in the next test would give about 3.441e38.
  EXPECT_EQ(KsGateLights_Table()->enabled, 0);
  ASSERT_TRUE(Load(Root() + "  []\n")) << message;
}

TEST_F(GateLights, RefusesBrokenFiles) {
  const struct {
    std::string text;
    // The line where the faulty map starts, not that of the bad value: 1 for the header fields, 6
    // for the first model, even when the fault lies in a lamp further down.
    int line;
  } cases[] = {
      {Root("1") + kLamp, 1},                                  // an integer is not a boolean
      {Root("true", "8.4e36") + kLamp, 1},                     // x 40.96 would not be finite
      {Root("true", "0") + kLamp, 1},
      {"version: 2\nenabled: true\nintensity: 1\nradius: 1\nmodels: []\n", 1},
      {Root() + kLamp + "  - model: GATE.OPT\n    color: [0, 0, 0]\n    lamps: []\n", 12},  // a duplicate
      {Root() + "  - model: a/b.opt\n    color: [0, 0, 0]\n    lamps: []\n", 6},
      {Root() + "  - model: g.opt\n    color: [0, 1.5, 0]\n    lamps: []\n", 6},
      {Root() + "  - model: g.opt\n    color: [0, 1]\n    lamps: []\n", 6},
      {Root() + "  - model: g.opt\n    color: [0, 0, 0]\n    lamps:\n      - component: 2\n        variants: []\n"
                "        position: [0, 0, 0]\n      - component: 2\n        variants: []\n        position: [0, 0, 0]\n",
       6},  // two lamps on one component
      {Root() + "  - model: g.opt\n    color: [0, 0, 0]\n    lamps:\n      - component: 1\n        variants: [2, 2]\n"
                "        position: [0, 0, 0]\n",
       6},  // a variant listed twice
      {Root() + "  - model: g.opt\n    color: [0, 0, 0]\n    lamps:\n      - component: 4\n        variants: []\n"
                "        position: [0, 0, 0]\n",
       6},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Load(c.text)) << c.text;
    EXPECT_EQ(std::string(message),
              "gate_lights.yaml:" + std::to_string(c.line) + ": invalid settings or duplicate model/component/variant")
        << c.text;
    // A refused file leaves a zero table, not the part that was read before the fault.
    EXPECT_EQ(KsGateLights_Table()->model_count, 0u);
    EXPECT_EQ(KsGateLights_Table()->radius, 0.0f);
  }
  std::remove(folders.resources().Path("gate_lights.yaml").c_str());
  // The last case left a message with the same file name in front; without this reset the prefix
  // check below could pass on that old text.
  message[0] = '\0';
  EXPECT_FALSE(KsGateLights_Init(folders.vfs(), message, sizeof message));
  EXPECT_EQ(std::string(message).rfind("gate_lights.yaml:", 0), 0u) << message;
}

TEST_F(GateLights, LitLampsBecomePointLights) {
  SceneGpuRecorder gpu;
  RemasterSettings settings;
  ASSERT_TRUE(settings.Load(""));
  OstrelScene* scene = SmallScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(Load(Root() + kLamp)) << message;
  const KsGateLightModel* model = KsGateLights_Model("gate.opt");
  // Row by row, with the translation in the fourth column: scale 2, then move by (100, 200, 300).
  // The lamp at (1, 2, 3) lands on (102, 204, 306).
  const float matrix[16] = {2, 0, 0, 100, 0, 2, 0, 200, 0, 0, 2, 300, 0, 0, 0, 1};
  KsGateLights_Submit(scene, model, 1, 0, matrix);  // variant 0 is not lit
  KsGateLights_Submit(scene, model, 2, 1, matrix);  // no lamp on component 2
  // A null model is what the look-up returns for an unknown file, so it must add nothing.
  KsGateLights_Submit(scene, nullptr, 1, 1, matrix);
  // Variant 4 has no bit in the mask 0xA.
  KsGateLights_Submit(scene, model, 1, 4, matrix);
  EXPECT_EQ(scene->light_count, 0);
  KsGateLights_Submit(scene, model, 1, 3, matrix);
  ASSERT_EQ(scene->light_count, 1);
  const OstrelScenePointLight& light = scene->lights[0];
  EXPECT_FLOAT_EQ(light.position[0], 102.0f);
  EXPECT_FLOAT_EQ(light.position[1], 204.0f);
  EXPECT_FLOAT_EQ(light.position[2], 306.0f);
  EXPECT_GT(light.range, 0.0f);
  // Linear red 1.0 times the file's intensity 2.0 times the configured scale, which is read here
  // so that the test holds for whatever scale is in effect.
  EXPECT_FLOAT_EQ(light.color[0], 2.0f * KsRemasterConfig_Effective()->point_lights_scale);
  EXPECT_FLOAT_EQ(light.color[2], 0.0f);
  // A table loaded with enabled false adds none.
  ASSERT_TRUE(Load(Root("false") + kLamp)) << message;
  // The model is looked up again because the earlier pointer came from the table before this load.
  // The count of 1 is still the light added above.
  KsGateLights_Submit(scene, KsGateLights_Model("gate.opt"), 1, 3, matrix);
  EXPECT_EQ(scene->light_count, 1);
  OstrelScene_Destroy(scene);
}

}  // namespace
