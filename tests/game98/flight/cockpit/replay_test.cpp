// The replay screen's step over a cleared flight: its keys read through the
// flight's own input (queued flight keys, and the fire and modifier buttons
// held on the keyboard), its buttons, fields and messages read back from
// the picture the real drawing routines drew, its camera over the object
// table.
#include "game98/flight/cockpit/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game98/flight/cockpit/user_view.h"
#include "game98/maths/transfm2.h"
#include "game98/render/frame_fixture.h"
#include "game98/world/feinput.h"
#include "game98/world/fediskio.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/bindings/input_actions.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/flight/flight_sim.h"
#include "port/input/input.h"
#include "port/run/run.h"
#include "support/cockpit_panel_files.h"
#include "support/input_services_stand_in.h"
#include "support/input_snapshots.h"
#include "user_fixture.h"

using namespace vantis_test;

namespace {

SnapshotScript* g_script = nullptr;
// The keys bound to the flight's two buttons: fire (1) and the roll and
// target modifier (2).
enum : int { kFireKey = 26, kModifierKey = 27 };  // W, X

// Every replay button's sprite record is one pixel of a colour of its own,
// 100 + its button number (no colour the text or the fields use): a
// button's place shows which of its pair was drawn there last.
constexpr uint8_t kButtonColour = 100;
const std::vector<std::vector<uint8_t>> g_sprites = [] {
  std::vector<std::vector<uint8_t>> records;
  for (uint32_t i = 0; i < REPLAY_BUTTONS; ++i) records.push_back(PanelSolidSprite(1, 1, (uint8_t)(kButtonColour + i)));
  return records;
}();
// The flight's two fonts, of our own, carrying their characters' bits.
const std::vector<uint8_t> g_tiny = ReadableFont(170), g_micro = ReadableFont(74);
// The text's colours are the cockpit's (or the replay screen's) colours
// 1..15; their colour 0 (the fields and the shadow), the band's 25 and the
// untouched picture are no ink.
bool Ink(uint32_t pixel) {
  for (int i = 1; i < 16; ++i)
    if (pixel == g_flightCharToColorLut[i] || pixel == g_flightReplayCharToColorLut[i]) return true;
  return false;
}
constexpr int32_t kBandRow = 456 + 1;  // the 640-wide band's text row

int32_t* const kMatrices[18] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y, &g_camMatR1_Z,
                                &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z, &g_curMatR0_X, &g_curMatR0_Y, &g_curMatR0_Z,
                                &g_curMatR1_X, &g_curMatR1_Y, &g_curMatR1_Z, &g_curMatR2_X, &g_curMatR2_Y, &g_curMatR2_Z};

class ReplayScreen : public UserFlight {
 protected:
  void SetUp() override {
    UserFlight::SetUp();
    ASSERT_EQ(g_flightScreenWidth, 640);
    frame_ = std::make_unique<TestFrame>(640, 480, 1);
    g_script = &script_;
    KsInputServices input = vantis_test::QuietInputServices();
    input.snapshot = [] { return g_script->get(); };
    input.player_control = [] { return 1; };
    KsInput_SetServices(&input);
    KsInput_Init();
    KsKeyboardMapping mapping = {};
    mapping.bindings[0] = {kFireKey, 0, KsInputActions_FromName("fire_weapon")};
    mapping.bindings[1] = {kModifierKey, 0, KsInputActions_FromName("target_roll_modifier")};
    mapping.count = 2;
    KsKeyboardMapping_Install(&mapping);
    KsInput_BeginFrame(script_.get(), 0, 16667);
    script_.Next();
    for (uint32_t i = 0; i < REPLAY_BUTTONS; ++i) {
      saved_sprites_[i] = g_hudPanelSpriteDataByIndex[REPLAY_SPRITE_BASE + i];
      g_hudPanelSpriteDataByIndex[REPLAY_SPRITE_BASE + i] = const_cast<uint8_t*>(g_sprites[i].data());
    }
    saved_fonts_[0] = gTinyFntBuf, saved_fonts_[1] = gMicroFntBuf;
    gTinyFntBuf = const_cast<uint8_t*>(g_tiny.data()), gMicroFntBuf = const_cast<uint8_t*>(g_micro.data());
    saved_surface_mode_ = g_flightDisplaySurfaceMode;
    // The view matrices the camera builds are the renderer's: kept for the
    // tests that come after.
    for (int i = 0; i < 18; ++i) saved_matrices_[i] = *kMatrices[i];
    g_flightDisplaySurfaceMode = 0;
    g_ReplayExitRequested = g_ReplayReturnToExistingCheckpoint = g_ReplayReenterSimulation = 0;
    g_ReplayFastForward = 0;
    g_ReplayFastForwardTimer = 0;
    KsRun_Begin();
    Player(0, 1);
    replay_ResetCamera();
  }
  void TearDown() override {
    gTinyFntBuf = saved_fonts_[0], gMicroFntBuf = saved_fonts_[1];
    for (uint32_t i = 0; i < REPLAY_BUTTONS; ++i) g_hudPanelSpriteDataByIndex[REPLAY_SPRITE_BASE + i] = saved_sprites_[i];
    g_flightDisplaySurfaceMode = saved_surface_mode_;
    for (int i = 0; i < 18; ++i) *kMatrices[i] = saved_matrices_[i];
    KsRun_Begin();
    KsInput_Shutdown();
    KsKeyboardMapping_Install(nullptr);
    const KsInputServices quiet = vantis_test::QuietInputServices();
    KsInput_SetServices(&quiet);
    g_script = nullptr;
    frame_.reset();
    UserFlight::TearDown();
  }
  // Every pixel back to untouched: nothing drawn.
  void Blank() { std::fill(frame_->pixels_.begin(), frame_->pixels_.end(), frame_->fill_); }
  // One screen step with `key` pressed, on a blank picture.
  void Press(uint16_t key) {
    Blank();
    KsInput_QueueFlightKey(key);
    replay_replayinput();
  }
  // The player holds the flight's buttons `buttons` (1 fire, 2 the
  // modifier) from the next frame on.
  void Hold(uint16_t buttons) {
    script_.Next();
    for (const auto& [bit, key] : {std::pair{1, int{kFireKey}}, std::pair{2, int{kModifierKey}}}) {
      if (buttons & bit)
        script_.Press(key);
      else if (held_ & bit)
        script_.Release(key);
    }
    held_ = buttons;
    KsInput_BeginFrame(script_.get(), 0, 16667);
  }
  // The buttons the picture shows, by number (camera panel 0..17, film
  // panel 18..35, take-over 36, 37): a pair shares a place, and only the
  // one drawn there last shows.
  std::vector<int> Shown() const {
    std::vector<int> shown;
    for (int i = 0; i < (int)REPLAY_BUTTONS; ++i)
      if (frame_->At(g_replayButtonX[i], g_replayButtonY[i]) == (uint32_t)(kButtonColour + i)) shown.push_back(i);
    return shown;
  }
  // The text read from (x, y) rightwards up to `right`, whatever its
  // colours: "" where nothing was written.
  std::string TextAt(int32_t x, int32_t y, int32_t right) const {
    auto ink = [&](int32_t px, int32_t py) -> uint32_t { return Ink(frame_->At(px, py)) ? 1 : 0; };
    return ink(x, y) ? ReadText(ink, x, y, right) : "";
  }
  // The replay message line on the band, with "\n" when the rest of the
  // line was then cleared to the band's colour.
  std::string Message() const {
    const std::string text = TextAt(2, kBandRow, 640);
    const bool cleared = frame_->At(639, kBandRow) == 25 && frame_->At(2 + kReadableCell * (int32_t)text.size() + 1, kBandRow) == 25;
    return cleared ? text + "\n" : text;
  }
  // A field's text on its top row, from its first glyph.
  std::string FieldText(const ReplayField& f) const {
    int32_t x = f.left;
    while (x < f.right && !Ink(frame_->At(x, f.top))) ++x;
    return x < f.right ? TextAt(x, f.top, f.right) : "";
  }
  // Every pixel of the field drawn (cleared to its colour, or text).
  bool Cleared(const ReplayField& f) const {
    for (int32_t y = f.top; y < f.bottom; ++y)
      for (int32_t x = f.left; x < f.right; ++x)
        if (frame_->At(x, y) == frame_->fill_) return false;
    return true;
  }
  uint16_t held_ = 0;
  SnapshotScript script_;
  // The 8-bit picture the screen draws on.
  std::unique_ptr<TestFrame> frame_;
  uint16_t saved_surface_mode_ = 0;
  int32_t saved_matrices_[18] = {};
  uint8_t* saved_sprites_[REPLAY_BUTTONS] = {};
  uint8_t* saved_fonts_[2] = {};
};

struct KeyCase {
  const char* what;
  int camera_panel;
  uint32_t frames, played;  // records in the film, records played
  uint8_t playing, advancing;
  uint16_t key;
  // After the step.
  uint8_t playing_after, advancing_after;
  int32_t advance_timer;
  uint8_t exit, back_to_checkpoint;
  uint8_t end_code;
  const char* text;          // the replay message line ("" none)
  std::vector<int> buttons;  // the buttons shown afterwards
};

TEST_F(ReplayScreen, KeysDriveThePlaybackAndTheExit) {
  const KeyCase cases[] = {
      {"P plays", 0, 10, 3, 0, 0, 'p', 1, 0, 0, 0, 0, 0, "Film started.\n", {20 + 1}},
      {"P stops", 0, 10, 3, 1, 0, 'P', 0, 0, 0, 0, 0, 0, "Film stopped.\n", {20}},
      {"P at the end does not play", 0, 10, 10, 0, 0, 'P', 0, 0, 0, 0, 0, 0, "At end of film.\n", {}},
      {"A advances", 1, 10, 3, 0, 0, 'a', 1, 1, 236, 0, 0, 0, "Film advance on.\n", {3, 5}},
      {"A again stops advancing", 1, 10, 3, 1, 1, 'A', 1, 0, 0, 0, 0, 0, "Film advance off.\n", {4}},
      {"A at the end", 1, 10, 10, 0, 0, 'A', 0, 0, 0, 0, 0, 0, "At end of film.\n", {}},
      {"E leaves", 0, 10, 3, 1, 0, 'e', 0, 0, 0, 1, 0, 15, "", {26 + 1}},
      {"L on the film panel leaves for another film", 0, 10, 3, 1, 0, 'L', 0, 0, 0, 1, 0, 14, "", {25}},
      {"L on the camera panel does nothing", 1, 10, 3, 1, 0, 'l', 1, 0, 0, 0, 0, 0, "", {}},
      {"Escape on the film panel", 0, 10, 3, 1, 0, 27, 0, 0, 0, 1, 0, 16, "", {}},
      {"Escape on the camera panel goes back to the checkpoint", 1, 10, 3, 1, 1, 27, 0, 0, 0, 1, 1, 0, "", {}},
      {"other keys do nothing", 1, 10, 3, 1, 0, 'z', 1, 0, 0, 0, 0, 0, "", {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_flightDisplaySurfaceMode = (uint16_t)c.camera_panel;
    g_ReplayFrameCount = c.frames;
    g_ReplayPlaybackFrameIndex = c.played;
    g_ReplayPlaybackActive = c.playing;
    g_ReplayFastForward = c.advancing;
    g_ReplayFastForwardTimer = c.advancing ? 236 : 0;
    g_ReplayExitRequested = g_ReplayReturnToExistingCheckpoint = 0;
    g_missionRuntimeState.flightEndState = 0;
    Press(c.key);
    EXPECT_EQ(g_ReplayPlaybackActive, c.playing_after);
    EXPECT_EQ(g_ReplayFastForward, c.advancing_after);
    EXPECT_EQ(g_ReplayFastForwardTimer, c.advance_timer);
    EXPECT_EQ(g_ReplayExitRequested, c.exit);
    EXPECT_EQ(g_ReplayReturnToExistingCheckpoint, c.back_to_checkpoint);
    EXPECT_EQ(g_missionRuntimeState.flightEndState, c.end_code);
    EXPECT_EQ(Message(), c.text);
    EXPECT_EQ(Shown(), c.buttons);
  }
}

// A button and its other state share a place: the screen shows the state
// drawn last, whatever was there before.
TEST_F(ReplayScreen, AButtonShowsItsLatestState) {
  g_flightDisplaySurfaceMode = 1;  // the camera panel
  g_ReplayPlaybackActive = 0;
  RecordsLeft(7);
  Blank();
  for (uint16_t key : {'a', 'a', 'p'}) {  // advance on, off, then stop
    KsInput_QueueFlightKey(key);
    replay_replayinput();
  }
  EXPECT_EQ(Shown(), (std::vector<int>{2, 4})) << "stopped, not advancing";
  EXPECT_EQ(Message(), "Film stopped.\n");
  for (uint16_t key : {'f', 'F'}) {  // free camera, then follow again
    KsInput_QueueFlightKey(key);
    replay_replayinput();
  }
  EXPECT_EQ(Shown(), (std::vector<int>{2, 4, 10, 17}));
  EXPECT_EQ(Message(), "Camera now in FOLLOW mode.\n");
}

// Messages: colour codes are no characters, and a period ends a sentence
// unless the text ends in a space, "!", ":" or "?".
TEST_F(ReplayScreen, TheMessageLineAddsAPeriodOnlyAfterASentence) {
  const struct {
    int32_t number;
    const char* shown;
  } cases[] = {
      {62, "At end of film.\n"},
      {68, "Camera now in FOLLOW mode.\n"},
      {75, "Enter file name:\n"},
      {76, "File Exists! Replace it?\n"},
      {164, "Cannot enter simulation at this point!\n"},
  };
  for (const auto& c : cases) {
    Blank();
    g_ReplayMessageTimer = 0;
    replay_replaymessage(c.number);
    EXPECT_EQ(Message(), c.shown);
    EXPECT_EQ(g_ReplayMessageTimer, 944);
  }
}

TEST_F(ReplayScreen, HoldingACameraButtonCapsTheSpeedAndClampsTheChaseDistance) {
  // Under the locked timing every screen step is a camera step.
  g_elapsedTicks = 236;  // one second a step: the whole speed moves the camera
  Hold(2);               // farther
  for (int i = 0; i < 200; ++i) replay_replayinput();
  EXPECT_EQ(g_replayCamera.move_speed, 24576);
  EXPECT_EQ(g_replayCamera.chase_distance, 5120);
  Hold(1);  // nearer
  for (int i = 0; i < 20; ++i) {
    replay_replayinput();
    EXPECT_GE(g_replayCamera.chase_distance, 0);
  }
  EXPECT_EQ(g_replayCamera.chase_distance, 0);
  Hold(0);
  replay_replayinput();
  EXPECT_EQ(g_replayCamera.move_speed, 64);
  // Small steps stay inside as well.
  g_elapsedTicks = 8;
  Hold(2);
  for (int i = 0; i < 400; ++i) {
    replay_replayinput();
    ASSERT_LE(g_replayCamera.chase_distance, 5120);
  }
  EXPECT_EQ(g_replayCamera.chase_distance, 5120);
}

TEST_F(ReplayScreen, AFreeCameraStaysInsideTheWorld) {
  g_elapsedTicks = 236;
  Press('f');
  EXPECT_EQ(g_replayCamera.free_mode, 1);
  EXPECT_EQ(Message(), "Camera now in FREE mode.\n");
  Hold(1);
  for (int i = 0; i < 2000; ++i) replay_replayinput();
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_GE(g_replayCamera.eye[axis], -0x1000000);
    EXPECT_LE(g_replayCamera.eye[axis], 0x1000000);
  }
  EXPECT_TRUE(g_replayCamera.eye[0] == 0x1000000 || g_replayCamera.eye[0] == -0x1000000 ||
              g_replayCamera.eye[1] == 0x1000000 || g_replayCamera.eye[1] == -0x1000000 ||
              g_replayCamera.eye[2] == 0x1000000 || g_replayCamera.eye[2] == -0x1000000)
      << "the camera moved to the edge";
  Press('F');
  EXPECT_EQ(g_replayCamera.free_mode, 0);
  EXPECT_EQ(Shown(), (std::vector<int>{10 + 18, 17 + 18}));
  // The chase field shows the chased craft, the player's own, and its state.
  const ReplayPanelFields& fields = g_replayPanelFields[1];
  EXPECT_EQ(FieldText(fields.chase_name).rfind("ROW0", 0), 0u) << FieldText(fields.chase_name);
  EXPECT_EQ(FieldText(fields.chase_status), "      OK");
}

TEST_F(ReplayScreen, StatusRulesTakeTheFirstMatch) {
  KsCraftState& craft = Craft(3, 1, 5, 1, 1);
  EXPECT_EQ(replay_getstatusnum(3), 0) << "shields up";
  craft.shield[0] = craft.shield[1] = 0;
  EXPECT_EQ(replay_getstatusnum(3), 6) << "shields down";
  g_objectTable[3].genus = 0;
  EXPECT_EQ(replay_getstatusnum(3), 0) << "shields down, genus 0";
  craft.ionSystemFlags = 0;
  EXPECT_EQ(replay_getstatusnum(3), 2) << "disabled";
  craft.capturedBy = 0x81;
  EXPECT_EQ(replay_getstatusnum(3), 3) << "captured before disabled";
  // A warhead: homing while its guidance entry is active.
  KsFlightObject& warhead = g_objectTable[30];
  warhead.kind = 1;
  warhead.type = (uint8_t)KsFlightTypes_ObjectType(149);
  warhead.state = &g_warheadGuidanceTable[2];
  g_warheadGuidanceTable[2] = {1, 3};
  EXPECT_EQ(replay_getstatusnum(30), 5);
  g_warheadGuidanceTable[2].tier = 0;
  EXPECT_EQ(replay_getstatusnum(30), 4);
  // Anything without a craft state reads OK.
  g_objectTable[80].type = 20;
  g_objectTable[80].kind = 3;
  EXPECT_EQ(replay_getstatusnum(80), 0);
  EXPECT_EQ(replay_getstatusnum(0x3800 + 2), 0);
}

TEST_F(ReplayScreen, AChasedOrWatchedObjectThatIsGoneIsLetGo) {
  Craft(5, 1, 5, 1, 1);
  Place(5, 1000, 2000, 3000);
  Targetable(5);
  Press('c');  // chase the next object after the player's craft
  ASSERT_EQ(g_replayCamera.chase_object, 5);
  EXPECT_EQ(g_replayChaseObjectType, 5) << "the field remembers what it showed";
  Press('o');  // from none: the player's own craft comes first
  ASSERT_EQ(g_trackobject, 0);
  Press('o');
  ASSERT_EQ(g_trackobject, 5);
  const ReplayPanelFields& fields = g_replayPanelFields[1];  // the film panel's
  EXPECT_EQ(Shown(), (std::vector<int>{13 + 18, 15 + 18}));
  EXPECT_EQ(FieldText(fields.look_name).rfind("ROW1", 0), 0u) << FieldText(fields.look_name);
  EXPECT_EQ(FieldText(fields.look_status), "      OK");
  Blank();
  replay_calcreplayview();
  EXPECT_EQ(g_replayCamera.chase_object, 5);
  EXPECT_EQ(g_trackobject, 5);
  EXPECT_TRUE(frame_->Changes().empty()) << "nothing redrawn while both are there";
  g_objectTable[5].type = 0;  // gone
  replay_calcreplayview();
  EXPECT_EQ(g_replayCamera.chase_object, g_playerFlightState.slot);
  EXPECT_EQ(g_trackobject, REPLAY_NO_OBJECT);
  EXPECT_EQ(Shown(), (std::vector<int>{12 + 18, 14 + 18, 17 + 18}));
  // The look-at fields are emptied; the chase field is back on the player.
  for (const ReplayField* f : {&fields.look_name, &fields.look_status}) {
    EXPECT_TRUE(Cleared(*f));
    EXPECT_EQ(FieldText(*f), "");
  }
  EXPECT_EQ(FieldText(fields.chase_name).rfind("ROW0", 0), 0u) << FieldText(fields.chase_name);
}

TEST_F(ReplayScreen, TheEyeSitsBehindTheObjectByDistanceAndExtent) {
  for (uint8_t type : {uint8_t(5), uint8_t(49)}) {
    SCOPED_TRACE(type);
    Craft(6, 1, type, 1, 1);
    Place(6, 100000, 200000, 300000);
    g_modelTypeTable[type].extent = 400;
    g_replayCamera.chase_distance = 1000;
    g_camMatR2_X = 0;
    g_camMatR2_Y = 16384;  // half a unit along y
    g_camMatR2_Z = -32768;
    replay_movecambehind(6);
    const int scale = type == 49 ? 4 : 2;
    EXPECT_EQ(g_replayCamera.eye[0], 100000);
    EXPECT_EQ(g_replayCamera.eye[1], 200000 - 500 - 200 * scale);
    EXPECT_EQ(g_replayCamera.eye[2], 300000 + 1000 + 400 * scale);
  }
}

TEST_F(ReplayScreen, TakingOverNeedsAFlyableCraftThatCanFly) {
  g_flightDisplaySurfaceMode = 0;
  Press('s');
  EXPECT_EQ(g_ReplayReenterSimulation, 1);
  EXPECT_EQ(g_ReplayExitRequested, 1);
  EXPECT_EQ(Shown(), (std::vector<int>{37}));
  g_ReplayReenterSimulation = g_ReplayExitRequested = 0;
  g_playerFlightState.craft->craftStatus = 3;  // dying
  Press('s');
  EXPECT_EQ(g_ReplayReenterSimulation, 0);
  EXPECT_EQ(Message(), "Cannot enter simulation at this point!\n");
  g_playerFlightState.craft->craftStatus = 0;
  g_playerFlightState.object->type = 20;  // no fighter
  Press('s');
  EXPECT_EQ(g_ReplayReenterSimulation, 0);
  EXPECT_EQ(g_ReplayExitRequested, 0);
}

// The rewind goes back to the start checkpoint; without one the run ends
// with the rewind's failure.
TEST_F(ReplayScreen, ARewindWithoutItsCheckpointEndsTheRun) {
  Press('R');
  EXPECT_STREQ(KsRun_FailureMessage(), "Cannot rewind the flight recording");
  EXPECT_EQ(g_quitRequested, 1);
}

}  // namespace
