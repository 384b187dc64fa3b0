/*
 * Checks the settings record in both directions: YAML text parsed into KsSettings, and a changed
 * KsSettings written back into a user document. The parsing tests build a small user text, overlay
 * it on the shipped defaults through ParseUserText, and compare either the resulting fields or the
 * exact error message with its position. The writing tests share WriteFixture, which holds the
 * parsed defaults and can reparse a written document, so that a write is judged by the tree it
 * leaves and by what reads back. The remaining tests cover the error formats and the settings that
 * may be absent.
 */
#include "port/config/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/platform/input.h"
#include "port/bindings/keyboard_config.h"
#include "settings_fixture.h"

using namespace vantis_test;

namespace {

// User text setting one dotted key in block style; the value sits on the
// last line, so its position is known without the loader's help.
struct UserKey {
  std::string text;
  // Line and column count from 1 and point at the first character of the value, which is where the
  // parser is expected to report a bad one.
  int line;
  int column;
};

// Splits the key at its dots and nests one map per part, two spaces deeper each time. The key
// render.dos.msaa_samples gives a version line, "render:", "  dos:" and "    msaa_samples: "
// followed by the value. The value is pasted in unquoted, so a caller that wants a YAML string
// must include the quotes.
UserKey SetKey(const std::string& key, const std::string& value) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot; (dot = key.find('.', start)) != std::string::npos; start = dot + 1) parts.push_back(key.substr(start, dot - start));
  parts.push_back(key.substr(start));
  UserKey out;
  out.text = "version: 1\n";
  for (size_t i = 0; i + 1 < parts.size(); i++) out.text += std::string(2 * i, ' ') + parts[i] + ":\n";
  size_t indent = 2 * (parts.size() - 1);
  out.text += std::string(indent, ' ') + parts.back() + ": " + value + "\n";
  // The version line comes first and each key part takes one line, so the value is on line parts +
  // 1.
  out.line = (int)parts.size() + 1;
  out.column = (int)(indent + parts.back().size() + 3);
  return out;
}

// Builds the whole message, not a fragment, so that file, position, key and wording are all
// compared at once.
std::string At(const UserKey& k, const std::string& key, const std::string& text) {
  return "USER/config.yaml:" + std::to_string(k.line) + ":" + std::to_string(k.column) + ": " + key + ": " + text;
}

}  // namespace

// The user text holds nothing but the version, so every value checked here comes from the shipped
// documents.
TEST(Settings, ShippedDefaultsAreCompleteAndValid) {
  auto settings = NewSettings();
  std::string message;
  ASSERT_TRUE(ParseUserText("version: 1\n", settings.get(), &message)) << message;
  EXPECT_STREQ(settings->frontend_version, "ks98");
  EXPECT_STREQ(settings->music_arrangement, "windows");
  EXPECT_EQ(settings->flight_update_rate, 1);
  EXPECT_EQ(settings->sdr_gamma, -1.0f);
  EXPECT_EQ(settings->paper_white_nits, 0.0f);
  EXPECT_EQ(settings->render.msaa_samples, 4);
  EXPECT_EQ(settings->render.temporal_upscaling_mode, 1);
  EXPECT_EQ(settings->render.shadows.atlas_size, 4096);
  EXPECT_EQ(settings->render.tonemap.tone_operator, 1);
  // A lower bound only, so that shipped key bindings can be added without touching this test.
  EXPECT_GT(settings->keyboard.count, 60u);
  EXPECT_EQ(settings->gamepad_defaults.axes[0].source, 0);
  EXPECT_EQ(settings->controllers.count, 0u);
  ShellPreferences defaults;
  KsPreferences_Defaults(&defaults);
  // Comparing the whole record means that a game value changed in config.yaml but not in
  // KsPreferences_Defaults, or the other way round, fails here without being listed.
  EXPECT_EQ(std::memcmp(&defaults, &settings->preferences, sizeof defaults), 0)
      << "shipped game. values equal the preference defaults";
}

// Each row gives one key a value that must be refused. Several sit just past a limit or fail one
// check but not another: 16 characters against a limit of 15, 1e39 which fits a double but not a
// float, 100.0 which is a number but not an integer. An msaa_samples of 3 is inside 1 to 8 but not
// an allowed count, while 16 already fails the range check and so gets a different message. A
// cache size of 48 is in range but not a multiple of 32.
TEST(Settings, BrokenUserFilesNameFileLineColumnAndKey) {
  struct Case {
    const char* key;
    const char* value;
    const char* message;
  } cases[] = {
      {"startup.skip_intro", "1", "incorrect value type; expected true or false"},
      {"hyperspace_tunnel.travel_speed", "0", "number must be finite and within the supported range; expected a number above 0 and at most 64"},
      {"hyperspace_tunnel.rotation_speed", "8.5", "number must be finite and within the supported range; expected a number from -8 to 8"},
      {"point_lights.range_scale", "-1", "number must be finite and within the supported range; expected a number above 0"},
      {"models.opt_emissive_strength", "1e39", "number must be finite and within the supported range; expected a number of at least 0"},
      {"audio.player_engine_sound_volume_percent", "100.0", "incorrect value type; expected an integer from 0 to 100"},
      {"audio.player_engine_sound_volume_percent", "101", "integer outside the supported range; expected an integer from 0 to 100"},
      {"input.mouse_sensitivity", "0", "integer outside the supported range; expected an integer from 1 to 9"},
      {"music.arrangement", "\"sixteen-chars-xx\"", "text exceeds the supported length; expected text of at most 15 characters"},
      {"music.arrangement", "midi", "expected windows, gmid, adlb or rlnd"},
      {"music.backend", "opl", "expected auto, fm4, fluidsynth, sc55, adlib or mt32"},
      {"frontend.version", "ks93", "expected ks94 or ks98"},
      {"frontend.inflight_version", "ks93", "expected frontend, ks94 or ks98"},
      {"flight.version", "ks95", "expected ks93, ks94 or ks98"},
      {"flight.update_rate", "fast", "missing or unsupported option; expected native or unlocked"},
      {"input.mouse_mode", "1", "missing or unsupported option; expected virtual_stick or classic"},
      {"video.window_mode", "borderless", "missing or unsupported option; expected windowed or fullscreen"},
      {"presentation.sdr_gamma", "2.3", "expected auto, srgb, 2.2 or 2.4"},
      {"presentation.paper_white_nits", "0", "expected auto or a positive finite luminance"},
      {"presentation.vsync_divisor", "3", "integer outside the supported range; expected an integer from 1 to 2"},
      {"render.msaa_samples", "3", "expected 1, 2, 4 or 8"},
      {"render.msaa_samples", "16", "integer outside the supported range; expected an integer from 1 to 8"},
      {"render.dos.msaa_samples", "6", "expected 1, 2, 4 or 8"},
      {"render.temporal_upscaling.mode", "ultra", "missing or unsupported option"},
      {"skybox.mode", "nebula", "missing or unsupported option"},
      {"skybox.path", "../sky.ktx2", "expected a relative resource path"},
      {"ui.font", "/fonts/ui.font", "expected a relative font atlas path"},
      {"ui.font", "C:fonts", "expected a relative font atlas path"},
      {"game.replay_disk_cache_kb", "48", "value outside the supported range; expected an integer from 32 to 2048 in steps of 32"},
      {"game.music_volume", "true", "incorrect value type; expected an integer from 0 to 16"},
      {"game.music_volume", "99", "value outside the supported range; expected an integer from 0 to 16"},
      {"game.music_enabled", "\"on\"", "incorrect value type; expected true or false, or an integer 0 to 1"},
      {"game.brightness", "9", "value outside the supported range; expected an integer from 0 to 8"},
      {"game.joystick_actions", "[1, 2, 3]", "expected a fixed-length byte sequence"},
      {"game.compatibility.gap54", "7", "expected a fixed-length byte sequence"},
  };
  for (const Case& c : cases) {
    // For input.mouse_sensitivity the expected prefix works out as USER/config.yaml:3:22, from an
    // indent of 2, a name of 17 characters and the fixed 3.
    UserKey k = SetKey(c.key, c.value);
    auto settings = NewSettings();
    std::string message;
    EXPECT_FALSE(ParseUserText(k.text, settings.get(), &message)) << c.key << ": " << c.value;
    EXPECT_EQ(message, At(k, c.key, c.message)) << k.text;
  }
}

// These errors lie inside lists and nested maps, so the positions are written out by hand. In the
// first row the 300 is the 32nd element: the list's first number is at column 22, the ten codes
// take 44 columns and the 21 zeros take 63, which gives 129. Where a name is wrong, as with jump
// or tonemap.exposure, the position is still that of its value. With "input: 5" there is no map to
// look in, so the missing mouse_flight is reported at the 5.
TEST(Settings, ErrorsInsideSectionsPointAtTheOffendingNode) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"version: 1\ngame:\n  joystick_actions: [156, 157, 114, 46, 101, 105, 91, 8, 13, 93, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300]\n",
       "USER/config.yaml:3:129: game.joystick_actions: expected bytes in 0..255"},
      {"version: 1\ninput:\n  keyboard:\n    pause: \"Escape\"\n",
       "USER/config.yaml:4:12: input.keyboard: keyboard source 'Escape' is reserved or unsupported"},
      {"version: 1\ninput:\n  keyboard:\n    pause: [{key: \"M\", modifiers: [ctrl, alt]}]\n",
       "USER/config.yaml:4:13: input.keyboard: keyboard source 'M' is reserved or unsupported"},
      {"version: 1\ninput:\n  keyboard:\n    jump: \"J\"\n",
       "USER/config.yaml:4:11: input.keyboard: unknown keyboard action 'jump'"},
      {"version: 1\ninput:\n  controllers:\n    - {guid: \"0300aabb\", name: \"Pad\", layout: \"gamepad\", axes: "
       "{yaw: {source: \"nope\", invert: false, deadzone: 0.1}}}\n",
       "USER/config.yaml:4:79: input.controllers: unknown gamepad axis 'nope'"},
      {"version: 1\nrender:\n  shadows:\n    mode: \"soft\"\n",
       "USER/config.yaml:4:11: shadows.mode must be 'off' or 'pcf'"},
      {"version: 1\ninput: 5\n",
       "USER/config.yaml:2:8: input.mouse_flight: missing required setting"},
      {"version: 1\nrender:\n  tonemap:\n    exposure: 1.0\n",
       "USER/config.yaml:4:15: unknown setting 'tonemap.exposure'"},
  };
  for (const Case& c : cases) {
    auto settings = NewSettings();
    std::string message;
    EXPECT_FALSE(ParseUserText(c.text, settings.get(), &message)) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

// The counterpart of the refused values: spellings that must keep working. A gamma of 2.4 is taken
// both as a number and as quoted text, yes counts as a boolean, and a path may contain a "."
// segment although ".." is refused.
TEST(Settings, AcceptedForms) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"startup.skip_intro", "yes"},          {"point_lights.scale", "0"},
      {"texture_filtering.max_anisotropy", "4"}, {"game.replay_disk_cache_kb", "64"},
      {"game.music_enabled", "true"},         {"skybox.mode", "procedural"},
      {"presentation.sdr_gamma", "\"2.4\""},  {"presentation.sdr_gamma", "2.4"},
      {"presentation.sdr_gamma", "srgb"},     {"presentation.paper_white_nits", "203"},
      {"render.msaa_samples", "8"},           {"skybox.path", "\"sky/./stars.ktx2\""},
  };
  for (const Case& c : cases) {
    auto settings = NewSettings();
    std::string message;
    EXPECT_TRUE(ParseUserText(SetKey(c.key, c.value).text, settings.get(), &message)) << c.key << ": " << message;
  }
  // The same record is reused for the parses below. Each call overlays its text on freshly read
  // defaults, so a key set by one call is not in the document of the next.
  auto settings = NewSettings();
  std::string message;
  ASSERT_TRUE(ParseUserText(SetKey("presentation.sdr_gamma", "\"2.4\"").text, settings.get(), &message));
  EXPECT_EQ(settings->sdr_gamma, 2.4f);
  ASSERT_TRUE(ParseUserText("version: 1\nskybox: {mode: cube, path: \"sky/cube.ktx2\"}\n", settings.get(), &message))
      << message;
  EXPECT_EQ(settings->render.skybox_mode, 1);
  // Cube mode with an empty path is refused, and the error names skybox.path, not skybox.mode.
  EXPECT_FALSE(ParseUserText("version: 1\nskybox: {mode: cube, path: \"\"}\n", settings.get(), &message));
  EXPECT_NE(message.find("skybox.path: expected a relative resource path"), std::string::npos) << message;
  // This preference takes true or false as well as 0 or 1, and is stored as a number either way.
  ASSERT_TRUE(ParseUserText(SetKey("game.music_enabled", "false").text, settings.get(), &message));
  EXPECT_EQ(settings->preferences.music_enabled, 0);
  // The overlay works key by key: setting one value deep inside render.shadows must not replace
  // the rest of that map.
  ASSERT_TRUE(ParseUserText(SetKey("render.shadows.atlas_size", "2048").text, settings.get(), &message));
  EXPECT_EQ(settings->render.shadows.atlas_size, 2048);
  EXPECT_EQ(settings->render.shadows.cascade_count, 4) << "other scene values keep their defaults";
}

TEST(Settings, MissingShippedKeyIsReportedAgainstTheShippedFile) {
  ConfigDoc defaults = ShippedDefaults();
  OstrelConfigError err;
  // The key is taken out of the shipped document itself, because user text can only add to or
  // override it. ShippedDefaults reads the file anew on each call, so the edit stays within this
  // test.
  ASSERT_TRUE(OstrelConfigFile_Remove(defaults.get(), "startup.skip_intro", &err));
  KsSceneDefaults scene = ShippedSceneDefaults();
  auto settings = NewSettings();
  char message[1024];
  EXPECT_FALSE(KsSettings_Parse(defaults.get(), &scene, settings.get(), message, sizeof message));
  // The message carries RESOURCE since that document is the one lacking the key. The position 3:1
  // depends on how the shipped config.yaml is laid out, so adding lines near its top can change
  // the expected text.
  EXPECT_STREQ(message,
               "RESOURCE/config.yaml:3:1: startup.skip_intro: missing required setting");
}

// ---------------------------------------------------------------------------
// Writing back

namespace {
// Members are initialised in the order declared, so both documents are loaded before the
// constructor body parses them into defaults. That record then serves as the baseline for every
// write.
struct WriteFixture {
  ConfigDoc defaults_doc = ShippedDefaults();
  KsSceneDefaults scene = ShippedSceneDefaults();
  std::unique_ptr<KsSettings> defaults = NewSettings();

  WriteFixture() {
    char message[1024];
    EXPECT_TRUE(KsSettings_Parse(defaults_doc.get(), &scene, defaults.get(), message, sizeof message)) << message;
  }

  // The user document, overlaid on the defaults and parsed again.
  std::unique_ptr<KsSettings> Reparse(const OstrelConfigFile* user) {
    OstrelConfigFile* merged = nullptr;
    OstrelConfigError err;
    EXPECT_TRUE(OstrelConfigFile_Overlay(defaults_doc.get(), user, &merged, &err));
    // Takes charge of the merged tree before the parse, so it is released when the function
    // returns.
    ConfigDoc merged_doc(merged);
    auto out = NewSettings();
    char message[1024];
    // EXPECT and not ASSERT, because the fatal form of the macro cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(KsSettings_Parse(merged, &scene, out.get(), message, sizeof message)) << message;
    return out;
  }
};
}  // namespace

// The document starts with two settings that differ from the defaults. One is put back to its
// default and must vanish along with its emptied video map; the other is untouched and must stay.
TEST(SettingsWrite, KeepsOnlyWhatDiffersFromTheDefaults) {
  WriteFixture f;
  ConfigDoc user = ParseYaml("version: 1\nvideo:\n  window_mode: fullscreen\nmusic:\n  backend: fm4\n");
  auto current = f.Reparse(user.get());
  // Shows that the user value took effect, so that setting 0 below is a real change.
  ASSERT_EQ(current->window_mode, 1);

  auto next = NewSettings();
  *next = *current;
  next->window_mode = 0;  // back to the default
  char message[1024];
  // The arguments after the document are the record to store, the record the document stands for
  // now, and the defaults.
  ASSERT_TRUE(KsSettings_WriteDocument(user.get(), next.get(), current.get(), f.defaults.get(), message, sizeof message))
      << message;
  // Compares parsed trees, so formatting does not matter. The temporary document lives to the end
  // of the statement, which keeps its root valid for the call.
  ExpectSameTree(OstrelConfigFile_Root(user.get()), OstrelConfigFile_Root(ParseYaml("version: 1\nmusic:\n  backend: fm4\n").get()));
}

// Changes fields of many kinds (text, words, floats, an array element, a byte in a sequence, a key
// binding), writes them to an empty user document and expects the same record after parsing it
// again.
TEST(SettingsWrite, ChangedValuesReadBackToTheSameSettings) {
  WriteFixture f;
  ConfigDoc user = ParseYaml("version: 1\n");
  auto next = NewSettings();
  *next = *f.defaults;
  // The record began as a copy of the defaults, so anything not assigned from here on is equal to
  // them and should not be written.
  std::strcpy(next->music_arrangement, "gmid");
  std::strcpy(next->installation_ks98, "/games/kestra 98");
  next->flight_update_rate = 0;
  next->mouse_mode = 1;
  next->window_mode = 1;
  next->sdr_gamma = 2.4f;
  next->paper_white_nits = 250.5f;
  next->skip_intro = 1;
  next->render.msaa_samples = 8;
  next->render.point_lights_diffuse_wrap = 0.3f;
  next->render.hyperspace_cap_color[1] = 0.7f;
  next->render.skybox_mode = 1;
  std::strcpy(next->render.skybox_path, "sky/cube.ktx2");
  next->render.temporal_upscaling_mode = 4;
  next->render.shadows.fit_mode = 2;
  next->render.shadows.split_lambda = 0.6f;
  next->render.ssao.debug_viz = 1;
  next->render.tonemap.agx_look = 1;
  next->preferences.music_volume = 3;
  next->preferences.joystick_actions[20] = 77;
  // A negative number, and below it one above 2147483647, check that neither the sign nor the
  // upper half of the unsigned range is lost on the way through the text.
  next->preferences.intro_playback_mode = -5;
  next->preferences.field_40 = 4000000000u;
  // Dropping the first binding makes the keyboard differ from the defaults by something missing,
  // which must survive the overlay too.
  KsKeyboardMapping_Remove(&next->keyboard, 0);
  char message[1024];
  ASSERT_TRUE(
      KsSettings_WriteDocument(user.get(), next.get(), f.defaults.get(), f.defaults.get(), message, sizeof message))
      << message;
  // 0.3f widened to a double is about 0.3000000119, which would not equal 0.3. The comparison
  // holds only if the writer emits the short decimal that still reads back as the same float.
  EXPECT_EQ(OstrelConfigFile_GetFloat(user.get(), "point_lights.diffuse_wrap", 0), 0.3) << "floats are written short";
  EXPECT_STREQ(OstrelConfigFile_GetString(user.get(), "flight.update_rate", ""), "native");
  EXPECT_EQ(OstrelConfigFile_GetFloat(user.get(), "presentation.sdr_gamma", 0), 2.4);
  EXPECT_STREQ(OstrelConfigFile_GetString(user.get(), "render.shadows.fit_mode", ""), "scene_dependent");
  // Its neighbours fit_mode and split_lambda were changed, yet this key was not, so it must not be
  // written along with them. The same goes for sfx_volume beside music_volume.
  EXPECT_FALSE(OstrelConfigFile_Has(user.get(), "render.shadows.atlas_size"));
  EXPECT_FALSE(OstrelConfigFile_Has(user.get(), "game.sfx_volume"));

  auto back = f.Reparse(user.get());
  EXPECT_STREQ(back->music_arrangement, "gmid");
  EXPECT_STREQ(back->installation_ks98, "/games/kestra 98");
  EXPECT_EQ(back->flight_update_rate, 0);
  EXPECT_EQ(back->mouse_mode, 1);
  EXPECT_EQ(back->window_mode, 1);
  EXPECT_EQ(back->sdr_gamma, 2.4f);
  EXPECT_EQ(back->paper_white_nits, 250.5f);
  // The whole-record comparisons also cover the render and game fields that were left alone, so a
  // write that disturbed one of them would fail here.
  EXPECT_EQ(std::memcmp(&back->render, &next->render, sizeof back->render), 0);
  EXPECT_EQ(std::memcmp(&back->preferences, &next->preferences, sizeof back->preferences), 0);
  EXPECT_TRUE(KsKeyboardMapping_Equal(&back->keyboard, &next->keyboard));

  // Writing everything back to the defaults empties the document again.
  ASSERT_TRUE(KsSettings_WriteDocument(user.get(), f.defaults.get(), back.get(), f.defaults.get(), message, sizeof message))
      << message;
  // The section maps created by the first write must be gone as well, leaving only the version.
  ExpectSameTree(OstrelConfigFile_Root(user.get()), OstrelConfigFile_Root(ParseYaml("version: 1\n").get()));
}

// The writer has to check the record too, since code can set numbers that no text would parse to.
// Each step starts again from the defaults and spoils one field, so the message can only be about
// that field.
TEST(SettingsWrite, RefusesOutOfRangeRecords) {
  WriteFixture f;
  ConfigDoc user = ParseYaml("version: 1\n");
  auto next = NewSettings();
  *next = *f.defaults;
  // The two accepted words stand for 0 (virtual_stick) and 1 (classic), so 2 has no word to be
  // written as.
  next->mouse_mode = 2;
  char message[1024];
  EXPECT_FALSE(KsSettings_WriteDocument(user.get(), next.get(), f.defaults.get(), f.defaults.get(), message, sizeof message));
  EXPECT_NE(std::string(message).find("expected virtual_stick or classic"), std::string::npos);
  *next = *f.defaults;
  // Renderer options are refused under the name of the whole render section, not of the single
  // key.
  next->render.shadows.mode = 2;
  EXPECT_FALSE(KsSettings_WriteDocument(user.get(), next.get(), f.defaults.get(), f.defaults.get(), message, sizeof message));
  EXPECT_NE(std::string(message).find("render: unsupported renderer option"), std::string::npos);
  *next = *f.defaults;
  // 100 lies between 32 and 2048 but falls between the steps 96 and 128.
  next->preferences.replay_disk_cache_kb = 100;
  EXPECT_FALSE(KsSettings_WriteDocument(user.get(), next.get(), f.defaults.get(), f.defaults.get(), message, sizeof message));
  EXPECT_NE(std::string(message).find("game.replay_disk_cache_kb: preference outside supported range or replay-cache step"),
            std::string::npos) << message;
}

// Takes the sky from procedural to cube and then to the default, with the document carried through
// both writes.
TEST(SettingsWrite, SkyModeProceduralIsWrittenAsStarsWhenChanged) {
  WriteFixture f;
  ConfigDoc user = ParseYaml("version: 1\nskybox:\n  mode: procedural\n");
  auto current = f.Reparse(user.get());
  auto next = NewSettings();
  *next = *current;
  next->render.skybox_mode = 1;
  std::strcpy(next->render.skybox_path, "sky/cube.ktx2");
  char message[1024];
  ASSERT_TRUE(KsSettings_WriteDocument(user.get(), next.get(), current.get(), f.defaults.get(), message, sizeof message));
  EXPECT_STREQ(OstrelConfigFile_GetString(user.get(), "skybox.mode", ""), "cube");
  *current = *next;
  // current has just been moved on to the cube settings, which is what the document holds now. The
  // second write must compare against that state to see that mode and path have changed.
  next->render.skybox_mode = 0;
  // The path is cleared together with the mode, as both have to equal the defaults for the skybox
  // map to go.
  next->render.skybox_path[0] = '\0';
  ASSERT_TRUE(KsSettings_WriteDocument(user.get(), next.get(), current.get(), f.defaults.get(), message, sizeof message));
  EXPECT_FALSE(OstrelConfigFile_Has(user.get(), "skybox")) << "back to the default: the key goes, and so does the map";
}

TEST(SettingsMessages, FileAndNodeErrorFormats) {
  OstrelConfigError err = {};
  err.root = 1;
  std::strcpy(err.path, "config.yaml");
  // An error without a position still prints its zeros, so the message keeps the same shape.
  err.line = 0;
  err.column = 0;
  std::strcpy(err.message, "Could not save your settings. Try again.");
  char message[1024];
  EXPECT_EQ(KsSettings_FileError(&err, message, sizeof message), 0);
  EXPECT_STREQ(message, "USER/config.yaml:0:0: Could not save your settings. Try again.");
  // Root 1 was USER above; 2 is TEMP and 3 is RESOURCE. Everything else is printed as ASSET, here
  // 0 and also 9.
  for (uint32_t root : {0u, 2u, 3u, 9u}) {
    err.root = root;
    KsSettings_FileError(&err, message, sizeof message);
    EXPECT_EQ(std::string(message).substr(0, std::string(message).find('/')),
              root == 2 ? "TEMP" : root == 3 ? "RESOURCE" : "ASSET");
  }
  ConfigDoc doc = ParseYaml("a:\n  b: 1\n", nullptr, 3, "config.yaml");
  KsSettings_NodeError(doc.get(), "a.b", "bad", message, sizeof message);
  EXPECT_STREQ(message, "RESOURCE/config.yaml:2:6: a.b: bad");
  // A key that does not exist has no position of its own, so the error falls back to 1:1, where
  // its section a begins.
  KsSettings_NodeError(doc.get(), "a.c", "missing", message, sizeof message);
  EXPECT_STREQ(message, "RESOURCE/config.yaml:1:1: a.c: missing");
}

TEST(Settings, OptionalWordsTakeTheirDefaultsWhenAbsent) {
  ConfigDoc defaults = ShippedDefaults();
  OstrelConfigError err;
  // Both words are first set to the choice that is not the fallback, so the parse leaves 0 and 1
  // in the record.
  ASSERT_TRUE(OstrelConfigFile_SetString(defaults.get(), "flight.update_rate", "native", &err));
  ASSERT_TRUE(OstrelConfigFile_SetString(defaults.get(), "input.mouse_mode", "classic", &err));
  KsSceneDefaults scene = ShippedSceneDefaults();
  auto settings = NewSettings();
  char message[1024];
  ASSERT_TRUE(KsSettings_Parse(defaults.get(), &scene, settings.get(), message, sizeof message)) << message;
  EXPECT_EQ(settings->flight_update_rate, 0);
  EXPECT_EQ(settings->mouse_mode, 1);
  // With both keys gone, the second parse fills the same record, which still holds 0 and 1.
  // Reading 1 and 0 afterwards shows that the parser assigns the fallbacks and does not leave the
  // old values standing.
  ASSERT_TRUE(OstrelConfigFile_Remove(defaults.get(), "flight.update_rate", &err));
  ASSERT_TRUE(OstrelConfigFile_Remove(defaults.get(), "input.mouse_mode", &err));
  ASSERT_TRUE(KsSettings_Parse(defaults.get(), &scene, settings.get(), message, sizeof message)) << message;
  EXPECT_EQ(settings->flight_update_rate, 1) << "absent: unlocked";
  EXPECT_EQ(settings->mouse_mode, 0) << "absent: virtual stick";
  // The window mode has no fallback: its absence is an error, with the same wording as for an
  // unknown word.
  ASSERT_TRUE(OstrelConfigFile_Remove(defaults.get(), "video.window_mode", &err));
  EXPECT_FALSE(KsSettings_Parse(defaults.get(), &scene, settings.get(), message, sizeof message));
  EXPECT_NE(std::string(message).find("video.window_mode: missing or unsupported option"), std::string::npos) << message;
}
