// The input sections of config.yaml: action names, keyboard bindings and
// controller models.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ostrel/platform/input.h"
#include "port/bindings/controller_config.h"
#include "port/bindings/input_actions.h"
#include "port/bindings/keyboard_config.h"
#include "support/config_fixture.h"

using namespace vantis_test;

// A name that is not known gives 0, the same number as "none", so a caller cannot tell a misspelt
// action from an unbound one by the result.
TEST(InputActions, NamesAndReleaseCodes) {
  EXPECT_EQ(KsInputActions_FromName("none"), 0);
  EXPECT_EQ(KsInputActions_FromName("jump"), 0);
  EXPECT_EQ(KsInputActions_FromName(nullptr), 0);
  EXPECT_EQ(KsInputActions_FromName("toggle_sound"), 82);
  // Only the hold views here have a release code. Forward and rear share 186, so that code tells
  // the game that a view ended but not which of the two; an ordinary view action gives 0, meaning
  // that nothing is sent on release.
  EXPECT_EQ(KsInputActions_ReleaseKey(KsInputActions_FromName("hold_view_elevated")), 178);
  EXPECT_EQ(KsInputActions_ReleaseKey(KsInputActions_FromName("hold_view_forward")), 186);
  EXPECT_EQ(KsInputActions_ReleaseKey(KsInputActions_FromName("hold_view_rear")), 186);
  EXPECT_EQ(KsInputActions_ReleaseKey(KsInputActions_FromName("view_forward")), 0);
  // Action 82 is the last, so 83 is the first number past the end. The lookups answer it with
  // usable text, a category and key 0 instead of a null pointer, and a caller may print the result
  // without a check.
  EXPECT_STREQ(KsInputActions_ToName(83), "none");
  EXPECT_STREQ(KsInputActions_DisplayName(83), "None");
  EXPECT_EQ(KsInputActions_Category(83), 5);
  EXPECT_EQ(KsInputActions_Key(83), 0);
  EXPECT_EQ(KsInputActions_Key(74), 112);
  EXPECT_EQ(KsInputActions_Visible(76), 0);
  EXPECT_STREQ(KsInputActions_CategoryName(6), "Communications");
  EXPECT_STREQ(KsInputActions_CategoryName(7), "");
}

// A failed lookup marks the test as failed but does not stop it, and the name is added to the
// message because the call sites are often nested in other calls.
static int Key(const char* name) {
  int code = 0;
  EXPECT_TRUE(OstrelKey_FromName(name, &code)) << name;
  return code;
}

// Folds the result and the message into one string: empty for success, otherwise the reader's
// error. The tests can then compare a single value and see the unexpected message when they fail.
static std::string ReadKeyboard(const std::string& yaml, KsKeyboardMapping* out) {
  ConfigDoc doc = ParseYaml(yaml);
  EXPECT_TRUE(doc) << yaml;
  char error[512] = "";
  if (KsKeyboardConfig_Read(doc.get(), out, error, sizeof error)) return "";
  return error;
}

// The mapping is ordered by action number and not by the order in the file: pause is written first
// but ends up at index 3, behind the two fire_weapon sources and throttle_full.
TEST(KeyboardConfig, ReadsKeysAndModifiersSorted) {
  KsKeyboardMapping mapping;
  ASSERT_EQ(ReadKeyboard("input:\n  keyboard:\n    pause: P\n    fire_weapon: [{key: Space}, {key: F1, modifiers: [ctrl, shift]}]\n"
                         "    throttle_full: Tab\n",
                         &mapping),
            "");
  ASSERT_EQ(mapping.count, 4u);
  EXPECT_EQ(mapping.bindings[0].action, 1);
  EXPECT_EQ(mapping.bindings[0].key < mapping.bindings[1].key || mapping.bindings[0].modifiers <= mapping.bindings[1].modifiers,
            true);
  // Modifiers are a bit mask, so the order in the YAML list does not matter, but the match is
  // exact: key and mask must both agree. The result is an index, negative when nothing is bound to
  // the source.
  int f1 = KsKeyboardMapping_Find(&mapping, KsKeyboardMapping_MakeSource((uint16_t)Key("F1"), OSTREL_MOD_CTRL | OSTREL_MOD_SHIFT));
  ASSERT_GE(f1, 0);
  EXPECT_EQ(mapping.bindings[f1].action, 1);
  EXPECT_GE(KsKeyboardMapping_Find(&mapping, KsKeyboardMapping_MakeSource((uint16_t)KS_KEY_TAB, 0)), 0)
      << "a plain Tab binding is kept (it never acts)";
  EXPECT_EQ(mapping.bindings[3].action, KsInputActions_FromName("pause"));

  char text[64];
  // The text has a fixed modifier order, Ctrl before Shift, whatever the order in which the bits
  // were combined.
  KsKeyboardMapping_FormatSource(text, sizeof text, KsKeyboardMapping_MakeSource((uint16_t)Key("F1"), OSTREL_MOD_SHIFT | OSTREL_MOD_CTRL));
  EXPECT_STREQ(text, "Ctrl+Shift+F1");
}

// A key that is missing, or a modifier that is not a string, is reported as an empty name in
// quotes. The duplicate check works across actions, so "pause: P, eject: P" fails although each
// action is valid alone.
TEST(KeyboardConfig, ReadErrors) {
  struct Case {
    const char* keyboard;
    const char* message;
  } cases[] = {
      {"[P]", "input.keyboard must be a mapping"},
      {"{pause: Nokey}", "unknown keyboard key 'Nokey'"},
      {"{pause: 5}", "keyboard action 'pause' requires a key name or sequence"},
      {"{pause: [P]}", "keyboard source must be a key mapping"},
      {"{pause: [{key: P, mod: [alt]}]}", "unknown keyboard source field 'mod'"},
      {"{pause: [{modifiers: [alt]}]}", "unknown keyboard key ''"},
      {"{pause: [{key: P, modifiers: alt}]}", "keyboard modifiers must be a sequence"},
      {"{pause: [{key: P, modifiers: [alt, alt]}]}", "invalid or repeated keyboard modifier 'alt'"},
      {"{pause: [{key: P, modifiers: [hyper]}]}", "invalid or repeated keyboard modifier 'hyper'"},
      {"{pause: [{key: P, modifiers: [3]}]}", "invalid or repeated keyboard modifier ''"},
      {"{pause: P, eject: P}", "keyboard source 'P' is bound twice"},
      {"{pause: Escape}", "keyboard source 'Escape' is reserved or unsupported"},
      {"{pause: [{key: Left Shift, modifiers: [ctrl]}]}", "keyboard source 'Left Shift' is reserved or unsupported"},
      {"{none: P}", "unknown keyboard action 'none'"},
  };
  for (const Case& c : cases) {
    KsKeyboardMapping mapping;
    // The case text continues the "keyboard:" line, so it has to be flow YAML that fits on one
    // line.
    EXPECT_EQ(ReadKeyboard(std::string("input:\n  keyboard: ") + c.keyboard + "\n", &mapping), c.message) << c.keyboard;
  }
  // Builds 257 bindings for one action, each a different source, so that the duplicate check
  // cannot answer before the capacity check does.
  std::string many = "input:\n  keyboard:\n    pause:\n";
  const char* words[4] = {"shift", "ctrl", "alt", "gui"};
  int count = 0;
  // Sixteen modifier masks per key make 16 keys * 16 = 256 sources, and the 257th is the first one
  // of the next key. M is passed over, since Ctrl+Alt+M is a shortcut and cannot serve as an
  // ordinary binding.
  for (int key = 4; key <= 29 && count < 257; key++)
    for (int mods = 0; key != KS_KEY_M && mods < 16 && count < 257; mods++, count++) {
      many += std::string("      - {key: \"") + OstrelKey_Name(key) + "\", modifiers: [";
      // Bit m of the mask selects words[m]: mods = 5 has bits 0 and 2 and writes "shift, alt". The
      // comma operator keeps "first = 0" under the if, so the separator appears only after a word
      // has been written.
      for (int m = 0, first = 1; m < 4; m++)
        if (mods & (1 << m)) many += std::string(first ? "" : ", ") + words[m], first = 0;
      many += "]}\n";
    }
  KsKeyboardMapping mapping;
  EXPECT_EQ(ReadKeyboard(many, &mapping), "keyboard binding capacity exceeded");
}

TEST(KeyboardConfig, WrittenMappingsReadBack) {
  KsKeyboardMapping mapping;
  ASSERT_EQ(ReadKeyboard("input:\n  keyboard:\n    pause: P\n    fire_weapon: [{key: Space}, {key: F1, modifiers: [gui, alt, ctrl, shift]}]\n"
                         "    throttle_full: Tab\n",
                         &mapping),
            "");
  // The target starts with nothing but a version, so whatever is read back later must have come
  // from the writer.
  ConfigDoc doc = ParseYaml("version: 1\n");
  OstrelConfigError err;
  ASSERT_TRUE(KsKeyboardConfig_Write(doc.get(), &mapping, &err)) << err.message;
  const OstrelConfigNode* section = OstrelConfigFile_GetNode(doc.get(), "input.keyboard");
  // Actions without a key are written too, as empty lists. In a user file a missing action takes
  // the default binding, so leaving them out would bring unbound keys back.
  EXPECT_EQ(OstrelConfigNode_MapCount(section), 82u) << "one entry per action";
  EXPECT_EQ(OstrelConfigNode_SequenceCount(OstrelConfigFile_GetNode(doc.get(), "input.keyboard.eject")), 0u);
  const OstrelConfigNode* mods = OstrelConfigFile_GetNode(doc.get(), "input.keyboard.fire_weapon[1].modifiers");
  ASSERT_EQ(OstrelConfigNode_SequenceCount(mods), 4u);
  // The input listed gui first and shift last; the writer uses its own fixed order, which keeps
  // the text the same however the player typed it.
  EXPECT_STREQ(OstrelConfigNode_String(OstrelConfigNode_SequenceGet(mods, 0), ""), "shift");
  EXPECT_STREQ(OstrelConfigNode_String(OstrelConfigNode_SequenceGet(mods, 3), ""), "gui");
  // A plain key gets no modifiers entry at all, not an empty list.
  EXPECT_FALSE(OstrelConfigFile_Has(doc.get(), "input.keyboard.fire_weapon[0].modifiers"));
  KsKeyboardMapping back;
  char error[512];
  ASSERT_TRUE(KsKeyboardConfig_Read(doc.get(), &back, error, sizeof error)) << error;
  EXPECT_TRUE(KsKeyboardMapping_Equal(&back, &mapping));

  // Action 0 is "none", which the reader refuses as a name, so the writer must refuse it as well
  // or it would produce a file that cannot be loaded.
  mapping.bindings[0].action = 0;
  EXPECT_FALSE(KsKeyboardConfig_Write(doc.get(), &mapping, &err));
  EXPECT_STREQ(err.message, "invalid keyboard action");
}

// ---------------------------------------------------------------------------
// Controllers

static const char kGuidA[] = "03000000aabbccdd0000000000000000";
// Differs from kGuidA in its last digit only, which is enough to make it a second model.
static const char kGuidB[] = "03000000aabbccdd0000000000000001";

// The entries are placed as they are under "controllers:", so they must be sequence items indented
// by four spaces, as Joystick and Gamepad build them. The result is empty on success and the error
// text otherwise, as in ReadKeyboard.
static std::string ParseControllers(const std::string& entries, KsControllerOptions* out) {
  ConfigDoc doc = ParseYaml("input:\n  controllers:\n" + entries);
  EXPECT_TRUE(doc) << entries;
  char error[512] = "";
  if (KsControllerConfig_Parse(doc.get(), out, error, sizeof error)) return "";
  return error;
}

// The GUID is in quotes so that YAML takes it as text; the all-zero one used below would otherwise
// look like a number. Axes and buttons are flow mappings, and the sources in them are raw indices.
static std::string Joystick(const std::string& guid, const std::string& axes, const std::string& buttons = "{}") {
  return "    - {guid: \"" + guid + "\", name: \"Stick\", layout: joystick, axes: " + axes + ", buttons: " + buttons + "}\n";
}

// Same shape as Joystick, but the sources are named controls such as south or lefttrigger instead
// of raw indices.
static std::string Gamepad(const std::string& guid, const std::string& axes, const std::string& buttons = "{}") {
  return "    - {guid: \"" + guid + "\", name: \"Pad\", layout: gamepad, axes: " + axes + ", buttons: " + buttons + "}\n";
}

// One options object serves the whole test, so a parse has to replace what the one before it left
// behind. The later check that exactly one button binding exists depends on that.
TEST(ControllerConfig, ReadRules) {
  auto options = std::make_unique<KsControllerOptions>();
  EXPECT_EQ(ParseControllers(Joystick(kGuidA, "{throttle: {source: 2, invert: true}}"), options.get()), "");
  // Throttle is axes[3]. It may leave the deadzone out or give 0, and both mean 0; any real value
  // such as 0.1 is refused, while yaw and pitch below do carry one.
  EXPECT_EQ(options->models[0].profile.axes[3].deadzone, 0.0f);
  EXPECT_EQ(ParseControllers(Joystick(kGuidA, "{throttle: {source: 2, invert: true, deadzone: 0}}"), options.get()), "");
  EXPECT_EQ(ParseControllers(Joystick(kGuidA, "{throttle: {source: 2, invert: true, deadzone: 0.1}}"), options.get()),
            "throttle does not have a deadzone");

  // GUIDs are stored in lower case, so the same model written in capitals compares equal to what a
  // device reports in small letters.
  EXPECT_EQ(ParseControllers(Joystick("03000000AABBCCDD0000000000000000", "{}"), options.get()), "");
  EXPECT_STREQ(options->models[0].guid, kGuidA);
  // 33 digits, one more than a GUID has: refused instead of cut, because a shortened identity
  // would name another model.
  EXPECT_EQ(ParseControllers(Joystick(std::string(kGuidA) + "0", "{}"), options.get()),
            "setting 'input.controllers[0].guid' is too long");
  EXPECT_EQ(ParseControllers(Joystick("00000000000000000000000000000000", "{}"), options.get()),
            "invalid controller model identity");

  EXPECT_EQ(ParseControllers(Gamepad(kGuidA, "{}", "{fire_weapon: south, pause: [south]}"), options.get()),
            "physical source is bound to multiple actions");
  // Naming a source twice for the same action is harmless and is folded into one binding, while
  // the case above, south for two actions, is an error.
  EXPECT_EQ(ParseControllers(Gamepad(kGuidA, "{}", "{fire_weapon: [south, south]}"), options.get()), "");
  EXPECT_EQ(options->models[0].profile.count, 1u);
  // A hat with a direction is a source a joystick may use, as WrittenModelsReadBack shows, but not
  // one for the gamepad layout.
  EXPECT_EQ(ParseControllers(Gamepad(kGuidA, "{}", "{pause: {hat: 0, direction: up}}"), options.get()),
            "malformed raw hat source");
  // The range is open at 0 and closed at 1: a threshold of 0 would count an axis at rest as
  // pressed, while 1 still fires at full travel.
  EXPECT_EQ(ParseControllers(Gamepad(kGuidA, "{}", "{pause: {axis: lefttrigger, direction: positive, threshold: 0}}"),
                             options.get()),
            "axis threshold must be in (0, 1]");
  EXPECT_EQ(ParseControllers(Gamepad(kGuidA, "{}", "{pause: {axis: lefttrigger, direction: positive, threshold: 1}}"),
                             options.get()),
            "");
  // Ownership of a logical axis is checked across models: either entry would be accepted alone,
  // but pitch cannot be steered by two of them.
  EXPECT_EQ(ParseControllers(Joystick(kGuidA, "{pitch: {source: 1, invert: false, deadzone: 0.1}}") +
                                 Joystick(kGuidB, "{pitch: {source: 0, invert: false, deadzone: 0.1}}"),
                             options.get()),
            "logical axis has multiple model owners");
  EXPECT_EQ(ParseControllers(Joystick(kGuidA, "{}") + Joystick(kGuidA, "{}"), options.get()),
            "duplicate controller model GUID");
  // The indices are checked against fixed limits at parse time, with no device present: button 64
  // and axis 16 are already too high.
  EXPECT_EQ(ParseControllers(Joystick(kGuidA, "{}", "{pause: {button: 64}}"), options.get()), "raw button index is out of range");
  EXPECT_EQ(ParseControllers(Joystick(kGuidA, "{yaw: {source: 16, invert: false, deadzone: 0}}"), options.get()),
            "raw axis in 'input.controllers[0].axes.yaw.source' is out of range");
  EXPECT_EQ(ParseControllers(Joystick(kGuidA, "{yaw: {source: 1, deadzone: 0}}"), options.get()),
            "missing required setting 'input.controllers[0].axes.yaw.invert'");
  EXPECT_EQ(ParseControllers("    - {guid: \"" + std::string(kGuidA) + "\", name: x, layout: wheel}\n", options.get()),
            "layout must be gamepad or joystick");
  EXPECT_EQ(ParseControllers("    - {guid: \"" + std::string(kGuidA) + "\", name: x, layout: joystick, colour: red}\n",
                             options.get()),
            "unknown controller field 'colour'");
  // An empty mapping is not an empty list. The place in the message is that of the value: two
  // spaces, "controllers:" and a space take 15 columns, so the brace stands in column 16.
  ConfigDoc not_a_list = ParseYaml("input:\n  controllers: {}\n");
  char error[512];
  EXPECT_FALSE(KsControllerConfig_Parse(not_a_list.get(), options.get(), error, sizeof error));
  EXPECT_STREQ(error, "invalid setting 'input.controllers' at config.yaml:2:16");
}

TEST(ControllerConfig, WrittenModelsReadBack) {
  auto options = std::make_unique<KsControllerOptions>();
  // Covers the forms a source can take: raw button, raw axis with a threshold, hat, named control,
  // and a trigger without a threshold, which must come back with the same value after writing.
  ASSERT_EQ(ParseControllers(
                Joystick(kGuidA, "{yaw: {source: 0, invert: false, deadzone: 0.05}, throttle: {source: 3, invert: true}}",
                         "{fire_weapon: {button: 0}, pause: [{axis: 5, direction: negative, threshold: 0.75}, {hat: 1, direction: left}]}") +
                    Gamepad(kGuidB, "{pitch: {source: righty, invert: true, deadzone: 0.2}}",
                            "{target_next: [east, {axis: lefttrigger, direction: positive}], eject: back}"),
                options.get()),
            "");
  ConfigDoc doc = ParseYaml("version: 1\n");
  OstrelConfigError err;
  ASSERT_TRUE(KsControllerConfig_Write(doc.get(), options.get(), &err)) << err.message;
  EXPECT_STREQ(OstrelConfigFile_GetString(doc.get(), "input.controllers[1].buttons.target_next[0]", ""), "east");
  // The file named no pitch for this joystick. The writer states "none" for it, so an unused axis
  // is spelled out and not left to be guessed.
  EXPECT_STREQ(OstrelConfigFile_GetString(doc.get(), "input.controllers[0].axes.pitch.source", ""), "none");
  // Throttle has no deadzone, so none is written.
  EXPECT_FALSE(OstrelConfigFile_Has(doc.get(), "input.controllers[0].axes.throttle.deadzone"));
  auto back = std::make_unique<KsControllerOptions>();
  char error[512];
  ASSERT_TRUE(KsControllerConfig_Parse(doc.get(), back.get(), error, sizeof error)) << error;
  EXPECT_TRUE(KsControllerOptions_Equals(back.get(), options.get()));
}

// The joystick already owns pitch, and the gamepad defaults offer both yaw and pitch. The new
// gamepad may take yaw only; with both, the model list would break the rule of one owner per
// logical axis and fail validation.
TEST(ControllerOptions, NewGamepadsTakeTheDefaultsWhereNoModelOwnsTheAxis) {
  auto options = std::make_unique<KsControllerOptions>();
  ASSERT_EQ(ParseControllers(Joystick(kGuidA, "{pitch: {source: 1, invert: false, deadzone: 0.1}}"), options.get()), "");
  ConfigDoc defaults_doc = ParseYaml(
      "input:\n  gamepad_defaults:\n    axes:\n      yaw: {source: leftx, invert: false, deadzone: 0.1}\n"
      "      pitch: {source: lefty, invert: false, deadzone: 0.1}\n    buttons: {fire_weapon: south}\n");
  KsControllerProfile defaults;
  char error[512];
  ASSERT_TRUE(KsControllerConfig_ReadProfile(defaults_doc.get(), "input.gamepad_defaults", KS_CONTROLLER_LAYOUT_GAMEPAD,
                                             &defaults, error, sizeof error))
      << error;
  auto snapshot = std::make_unique<OstrelInputSnapshot>();
  // Zeroed so that only the slot filled in below counts as connected. It is slot 2 and not the
  // first one, so the search has to go past empty slots.
  std::memset(snapshot.get(), 0, sizeof *snapshot);
  snapshot->controllers[2].connected = 1;
  snapshot->controllers[2].kind = 2;
  std::strcpy(snapshot->controllers[2].guid, kGuidB);
  std::strcpy(snapshot->controllers[2].name, "Pad");
  ASSERT_TRUE(KsControllerOptions_InitializeGamepads(options.get(), &defaults, snapshot.get(), error, sizeof error)) << error;
  ASSERT_EQ(options->count, 2u);
  const KsControllerProfile& added = options->models[1].profile;
  // Source 0 is leftx from the defaults; -1 means that the axis has no source.
  EXPECT_EQ(added.axes[KS_AXIS_YAW].source, 0);
  EXPECT_EQ(added.axes[KS_AXIS_PITCH].source, -1) << "the joystick owns pitch";
  EXPECT_EQ(added.count, 1u);
  // The merged list has to pass the same validation as one read from a file.
  EXPECT_TRUE(KsControllerOptions_Validate(options.get(), error, sizeof error)) << error;
}
