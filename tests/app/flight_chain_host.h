// The host of the tests that fly through the program's own chain: the
// program over the flight installation with its front end leaving for the
// flight at once, the hashes of the flight's tables and pictures, a pilot
// that flies and fights through the player's controls, a watch over the
// fight, and the battle fixture that flies a mission from the program's start
// to the scene after it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/flight/station/grimhold.h"
#include "game98/frontend/filmview.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/maths/transfm2.h"
#include "game98/render/flight_light.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/rotscale.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/std3d.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "linked_game.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/audio/audio_stream.h"
#include "ostrel/gpu/surface.h"
#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/config/setup.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/crt_random.h"
#include "port/legacy/ddraw.h"
#include "port/legacy/pilot_record.h"
#include "port/music/music_policy.h"
#include "port/present/capture_source.h"
#include "port/present/display.h"
#include "port/present/render_camera.h"
#include "port/record/recording_file.h"
#include "port/record/recording_image.h"
#include "port/record/replay_save.h"
#include "port/record/replay_viewer.h"
#include "port/run/run.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/shell_flight.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"
#include "screen_chain.h"
#include "session_fixture.h"
#include "sonary/core/commands.h"
#include "sonary/digital/audio_output.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"
#include "support/flight_installation.h"
#include "support/gpu_frames.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/pilot_files.h"
#include "support/playable_installation.h"
#include "support/platform_events.h"
#include "support/virtual_controllers.h"
#include "support/window_readback.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace flight_chain {

// One fixed step of the program's clock: 30 frames a second.
constexpr uint64_t kStepUs = 33333;
// The step of the host frames that fade a paused flight's picture between
// classic and modern, where the fade is not what a test judges. A paused
// flight does not move, so only the fade's ramp sees the longer step, and
// the ramp covers the same time as in kStepUs frames: its 1.7 s in 9
// frames rather than 51, where each modern frame costs the software GPU
// about half a second. It stays under the blend's bound for a late modern
// picture (250 ms), as a machine that keeps up.
constexpr uint64_t kPausedFadeStepUs = 200000;

// The flight scenes of the front end: a tour mission.
constexpr int kTourMission = 4;

// The display mode the player chose for the flight, as the options screen
// leaves it among the preferences: its resolution index.
inline uint16_t g_mode = KS_FLIGHT_MODE_640x480x16;
inline uint8_t ResolutionIndexOf(uint16_t mode) {
  for (uint8_t index = 0; index < 4; ++index)
    if (ShellPreferences_ResolutionMode(index) == mode) return index;
  ADD_FAILURE() << "no resolution index shows mode " << mode;
  return 0;
}

// The flight scene the front end asks for (a tour mission unless a test
// flies another), and how many times it has asked.
inline int g_flightScene = kTourMission;
inline int g_flightsBegun = 0;

// The cockpit capture's view of the flight display, where the binder does
// not fill it yet: the screen and the text state each captured glyph needs
// (without a font the capture fails the program).
inline void CaptureDisplayStandIn(KsCaptureDisplay* out) {
  out->screen_width = (uint16_t)g_flightScreenWidth;
  out->screen_height = (uint16_t)g_flightScreenHeight;
  out->hardware_3d = (uint8_t)(g_useHardware3D != 0);
  out->bytes_per_pixel = (uint8_t)g_flightBytesPerPixel;
  out->cursor_x = g_flightCursorX;
  out->cursor_y = g_flightCursorY;
  out->font_tier = g_flightFontTier;
  out->text_colour = g_flightTextColorIndex;
  out->background_colour = g_flightTextBgColor;
  out->shadow_colour = g_flightTextShadowColor;
  out->shadow_enabled = g_flightTextShadowEnabled;
}
inline void BindCaptureDisplay(bool bind) {
  KsCaptureSource source = *KsCaptureSource_Get();
  if (bind && !source.display) source.display = CaptureDisplayStandIn;
  if (!bind && source.display == CaptureDisplayStandIn) source.display = nullptr;
  KsCaptureSource_Bind(&source);
}

class FlightChainHost : public vantis_test::GameHost {
 protected:
  // The program over the flight installation, with the flight display's
  // mode for the flight; the user's configuration and a 1994 installation
  // when given.
  void Start(uint16_t mode, const vantis_test::MissionFile& mission = vantis_test::FlightMission(),
             const std::string& user_config = "", const vantis_test::FileTree* ks94 = nullptr,
             const vantis_test::FileTree* ks93 = nullptr) {
    g_mode = mode;
    g_flightsBegun = 0;
    // A disc image holds the whole installation from the start; a folder
    // takes the flight's files over the synthetic installation setup wrote.
    ks94_path_.clear();
    if (ks94 && ks94_form_ != vantis_test::InstallationForm::kFolder) {
      vantis_test::FileTree whole = vantis_test::Ks94Installation();
      for (const auto& [path, bytes] : ks94->files()) whole.Put(path, bytes);
      ASSERT_TRUE(vantis_test::WriteInstallationAs(whole, ks94_form_, dir_.Path("ks94disc"), &ks94_path_));
    }
    // The playable installation's soundtrack is there for setup's check of
    // the CD music.
    vantis_test::FileTree ks98 = vantis_test::Ks98FlightInstallation(mission);
    if (playable_) {
      std::string error;
      ASSERT_TRUE(vantis_test::MakePlayable(1998, &ks98, &error)) << error;
      ASSERT_EQ(ks98_extra_, nullptr);
      ks98_extra_ = &ks98;
    }
    RunSetup(user_config, ks94 != nullptr, ks93 != nullptr);
    if (playable_) ks98_extra_ = nullptr;
    if (HasFatalFailure()) return;
    if (ks94 && ks94_path_.empty()) {
      ASSERT_TRUE(ks94->WriteTo(dir_.Path("ks94")));
    }
    if (ks93) {
      ASSERT_TRUE(ks93->WriteTo(dir_.Path("ks93")));
    }
    ASSERT_TRUE(ks98.WriteTo(dir_.Path("ks98")));
    // The pilot who flies, as registration and the briefing's launch leave
    // them: a new pilot's file, and the pilot's name in the roster's first
    // slot, on the player's craft; the flight's end writes the pilot's record.
    const std::vector<uint8_t> pilot = vantis_test::PilotFileOf(0);
    ASSERT_EQ(KsStorage_WriteAtomic("ACE.PLT", pilot.data(), pilot.size()), 1);
    std::snprintf(g_PilotSlotNames[0], sizeof g_PilotSlotNames[0], "ACE");
    g_pilotSlotFlightGroupIndices[0] = vantis_test::kFlightPlayerGroup;
    g_pilotSlotCraftIndices[0] = 0;
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame(modern_renderer_);
    if (HasFatalFailure()) return;
    // The pilot registration, the front end's first scene with the intro
    // skipped, leaves for the flight scene at once, naming the mission and
    // the display mode as the mission rooms and the options screen would;
    // the program's own flight start takes them from there.
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, [](ShellContext*) {
      static const VarnelTaskOps kLeave = {[](void*) -> VarnelTaskStepResult {
                                             shipext_Set_Mission_Name(vantis_test::kFlightMissionBase);
                                             g_shellPreferences.resolution_index = ResolutionIndexOf(g_mode);
                                             ++g_flightsBegun;
                                             // The start-up seeded the C library's
                                             // generator from the calendar; the
                                             // flight's default backdrops draw
                                             // from it.
                                             KsCrtRandom_Seed(1);
                                             xerror_Set_Varnel_Exit(g_flightScene);
                                             return VARNEL_TASK_DONE;
                                           },
                                           nullptr, nullptr, nullptr};
      varnel_task_push(&kLeave);
    });
    BindCaptureDisplay(true);
  }
  void TearDown() override {
    BindCaptureDisplay(false);
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, nullptr);
    g_flightScene = kTourMission;
    shipext_Set_Mission_Name("");
    std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
    GameHost::TearDown();
  }

  // Runs host frames until `done` holds or `frames` have run; whether it held.
  template <typename Done>
  bool RunUntil(Done done, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      if (done()) return true;
      if (!RunHostFrame()) return done();
    }
    return done();
  }
  // One host frame: on the program's clock, or, with `step_us_` set, a step
  // of that length whatever the frame took (a loaded machine's long frames
  // would otherwise let shots run out of their time between two checks).
  int RunHostFrame() const { return step_us_ ? KsApplication_RunFrameAt(step_us_) : KsApplication_RunFrame(); }
  uint64_t step_us_ = 0;
  bool modern_renderer_ = false;  // the modern flight renderer runs beside the classic picture
  bool playable_ = false;         // the 1998 installation as tools/run.sh --demo writes it
  // How the 1994 installation is given to the program.
  vantis_test::InstallationForm ks94_form_ = vantis_test::InstallationForm::kFolder;
  bool RunUntilPlayerControl(int frames) {
    return RunUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, frames);
  }
};

// A key of the platform's keyboard, as the window receives it.
inline void PushKey(SDL_Scancode scancode, bool down) { vantis_test::PushKeyEvent(scancode, down); }

constexpr int kBattleFrames = 2000;

// A hash of the bytes folded into `hash`. The bytes go through the standard
// library's string hash, which is built with optimisation: a loop of our own
// over every frame's 600 KB took a third of the battle's main thread in the
// sanitizer build.
inline uint64_t Fold(uint64_t hash, const void* data, size_t size) {
  const uint64_t bytes = std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size));
  return (hash ^ bytes) * 0x100000001b3ull;
}
constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;

// The flight's object tables: every object, every craft record, the player.
inline uint64_t TablesHash() {
  uint64_t hash = Fold(kHashStart, g_objectTable, sizeof g_objectTable);
  hash = Fold(hash, g_craftTable, sizeof g_craftTable);
  return Fold(hash, &g_playerFlightState, sizeof g_playerFlightState);
}

// The software frame as the back buffer holds it, and whether any of its
// pixels is lit.
inline uint64_t SoftwareFrameHash(bool* lit) {
  uint64_t hash = kHashStart;
  *lit = false;
  if (!g_flightBackBuffer || !g_flightBackBuffer->cpu || !g_flightBackBuffer->cpu->surface) return hash;
  const SDL_Surface* pixels = g_flightBackBuffer->cpu->surface;
  const size_t row = (size_t)pixels->w * (size_t)SDL_BYTESPERPIXEL(pixels->format);
  if ((size_t)pixels->pitch == row) {
    const uint8_t* bytes = static_cast<const uint8_t*>(pixels->pixels);
    *lit = std::any_of(bytes, bytes + row * (size_t)pixels->h, [](uint8_t b) { return b != 0; });
    return Fold(hash, bytes, row * (size_t)pixels->h);
  }
  for (int y = 0; y < pixels->h; ++y) {
    const uint8_t* bytes = static_cast<const uint8_t*>(pixels->pixels) + (size_t)y * (size_t)pixels->pitch;
    hash = Fold(hash, bytes, row);
    if (!*lit) *lit = std::any_of(bytes, bytes + row, [](uint8_t b) { return b != 0; });
  }
  return hash;
}

// The Direct3D picture as lavapipe holds it.
inline uint64_t HardwareFrameHash() {
  const DDSurface* back = g_flightPrimarySurface ? g_flightPrimarySurface->next : nullptr;
  if (!back || !back->render_target) return 0;
  vantis_test::TargetImage image = vantis_test::ReadTarget(back->render_target);
  return image.bytes.empty() ? 0 : Fold(kHashStart, image.bytes.data(), image.bytes.size());
}

// The DOS engine's 320 x 200 frame of palette indices, and whether any of
// its pixels is not colour 0.
inline uint64_t DosFrameHash(bool* lit) {
  *lit = false;
  if (!Dos94_display) return kHashStart;
  const uint8_t* frame = Dos94_display->frame;
  *lit = std::any_of(frame, frame + DOS94_FRAME_BYTES, [](uint8_t b) { return b != 0; });
  return Fold(kHashStart, frame, DOS94_FRAME_BYTES);
}

// The picture as each flip of the flight frame presents it: the DOS frame
// or the software frame at every flip, the Direct3D frame at every 100th.
inline void (*g_flip)(void) = nullptr;
inline std::vector<uint64_t> g_presented;
inline int g_flips = 0, g_litFlips = 0;
inline void HashingFlip() {
  ++g_flips;
  if (KsFlightTypes_Dos()) {
    bool lit = false;
    g_presented.push_back(DosFrameHash(&lit));
    g_litFlips += lit;
  } else if (g_mode != KS_FLIGHT_MODE_DIRECT3D) {
    bool lit = false;
    g_presented.push_back(SoftwareFrameHash(&lit));
    g_litFlips += lit;
  } else if (g_flips % 100 == 0) {
    g_presented.push_back(HardwareFrameHash());
  }
  g_flip();
}

// What one run of the battle gave.
struct BattleTrace {
  std::vector<uint64_t> tables, frames;  // per flight frame
  int flight_frames = 0;                 // host frames the flight was active
  int lit_frames = 0;                    // software frames with a lit pixel
  int player_moved = 0, targets_changed = 0, player_turned = 0;
  // The player's laser shots and hits, and the shots of the AI craft.
  int shots = 0, hits = 0, ai_shots = 0;
  int player_hit = 0;  // times the player's shields or hull lost strength
  // New shots of AI craft whose target was the player's craft as they fired;
  // the shots that struck the player's craft (the collision code counts each
  // projectile that strikes a craft in its hit count; a ram is not counted),
  // and the shield and hull strength the player lost in the frames they struck.
  int shots_at_player = 0, shot_hits = 0, shot_damage = 0;
  // Raider craft destroyed, and the most objects of the projectile and
  // effect slots live at once.
  int raiders_destroyed = 0, most_shots_live = 0, most_effects_live = 0;
  int effects_ended = 0;  // explosion and ember effects that ran out and left their slot
  std::vector<int> kill_frames;     // flight frames at which raiders were destroyed
  int shots_after_first_wave = 0;  // frames the player fired after the first wave was gone
  // Flight frame at which the last effect of the first wave's explosions
  // ended (-1 never), and at which the second wave came.
  int first_wave_gone = -1, second_wave_came = -1;
  int reused_craft_slots = 0;  // slots of the second wave that the first had held
  // Of the AI craft while they flew: the widest pitch swing and climb or
  // dive (world z) of one craft.
  int ai_pitch_swing = 0, ai_climb = 0;
  int victory_frame = -1;  // flight frame at which the goals announced the mission complete
  bool victory_text = false;  // the mission's own text line was shown then
  int clock_minutes_left = -1;  // the mission clock at the victory
  int player_kills = 0;
  uint8_t end_state = 0, failed_shown = 0;
  int outcome = 0;     // the shell's outcome after the flight
  int next_scene = 0;  // the scene the shell opened after the flight
};

// The historic combat mission of the installation with a one-minute clock
// and no departure for the player's group: its time running out ends the
// flight.
inline vantis_test::MissionFile TimedMission() {
  vantis_test::MissionFile mission = vantis_test::FlightBattleMission();
  mission.time_limit = 1;
  return mission;
}

// The installation's fight with the player's wingmen left at home (their
// group has no craft), so every raider destroyed is the player's.
inline vantis_test::MissionFile LoneBattleMission() {
  vantis_test::MissionFile mission = vantis_test::FlightBattleMission();
  mission.groups[vantis_test::kFlightWingGroup].craft_type = 0;
  return mission;
}

inline bool IsRaider(int slot) {
  const int group = g_craftTable[slot].flightGroup;
  return g_objectTable[slot].type != 0 && g_objectTable[slot].kind == 0 &&
         (group == vantis_test::kFlightOpponentGroup || group == vantis_test::kFlightSecondWaveGroup);
}

// A pilot for the player's craft that flies and fights through the
// player's own controls, as a player at the keyboard and the pad would:
// while the player's target is not a live enemy craft it presses the
// nearest-fighter key; it steers the pad's stick toward where the target
// will be when a shot reaches it, and holds the fire key while that point
// lies within the guns' cone and range. Its only inputs are the flight's
// own tables, so a run repeats itself.
class Autopilot {
 public:
  // Lets go of the keys it holds, so that a flight after this one starts
  // with none held.
  void Release() {
    Press(SDL_SCANCODE_R, &target_key_, false);
    Press(SDL_SCANCODE_LCTRL, &fire_key_, false);
  }
  void Step(vantis_test::VirtualControllers& controllers, SDL_JoystickID pad) {
    const uint16_t self = g_playerFlightState.slot;
    if (self >= FLIGHTOBJ_CRAFT) return;
    const KsFlightObject& p = g_objectTable[self];
    const uint16_t target = g_playerFlightState.target;
    const bool enemy = target < FLIGHTOBJ_CRAFT && g_objectTable[target].type != 0 &&
                       g_objectTable[target].kind == 0 && g_objectTable[target].iff != p.iff &&
                       g_craftTable[target].craftStatus == 0;
    // Keys go down and up on alternate frames: a key the platform already
    // holds counts a second press when it goes down again.
    Press(SDL_SCANCODE_R, &target_key_, !enemy && !target_key_);
    double yaw = 0, pitch = 0;
    bool fire = false;
    if (enemy) {
      MeasureShots(self);
      const KsFlightObject& t = g_objectTable[target];
      // Where the target will be when a shot fired now meets it.
      double aim[3] = {(double)t.x, (double)t.y, (double)t.z}, distance = 0;
      for (int pass = 0; pass < 3; ++pass) {
        const double d[3] = {aim[0] - p.x, aim[1] - p.y, aim[2] - p.z};
        distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double frames = distance / shot_speed_;
        aim[0] = t.x + (double)(t.x - t.prevX) * frames;
        aim[1] = t.y + (double)(t.y - t.prevY) * frames;
        aim[2] = t.z + (double)(t.z - t.prevZ) * frames;
      }
      const double d[3] = {aim[0] - p.x, aim[1] - p.y, aim[2] - p.z};
      // The craft's own axes: forward, side and up rows of its orientation.
      const double ahead = (d[0] * p.forwardX + d[1] * p.forwardY + d[2] * p.forwardZ) / 32768.0;
      const double side = (d[0] * p.axis2X + d[1] * p.axis2Y + d[2] * p.axis2Z) / 32768.0;
      const double up = (d[0] * p.axis3X + d[1] * p.axis3Y + d[2] * p.axis3Z) / 32768.0;
      const double off_side = std::atan2(side, ahead), off_up = std::atan2(up, ahead);
      // A proportional stick with a slow trim that takes up a steady turn.
      trim_yaw_ = std::abs(off_side) < 0.2 ? std::clamp(trim_yaw_ + off_side * kTrimGain, -32000.0, 32000.0) : 0;
      trim_pitch_ = std::abs(off_up) < 0.2 ? std::clamp(trim_pitch_ + off_up * kTrimGain, -32000.0, 32000.0) : 0;
      yaw = off_side * kStickGain + trim_yaw_;
      pitch = off_up * kStickGain + trim_pitch_;
      fire = std::abs(off_side) < kFireCone && std::abs(off_up) < kFireCone && distance < kFireRange;
      // Too close: pull away rather than ram the target. The DOS flights'
      // craft are four and a half times as fast as the 1998 flight's, and
      // their pilot pulls away later.
      const bool dos = KsFlightTypes_Dos() != 0;
      if (distance < (dos ? kDosBreakOff : kBreakOff)) yaw = 0, pitch = off_up > 0 ? -32000 : 32000;
      // The 1998 raiders fire back: once they have taken a quarter of the
      // shields, a raider on the player's tail is shaken off by a hard break
      // to the side, which leaves its aim stale.
      if (!dos && ShieldsDown(self) && TailAttacker(self)) yaw = 32000, fire = false;
    }
    Press(SDL_SCANCODE_LCTRL, &fire_key_, fire);
    controllers.SetAxis(pad, SDL_GAMEPAD_AXIS_LEFTX, (int16_t)std::clamp(yaw, -32000.0, 32000.0));
    controllers.SetAxis(pad, SDL_GAMEPAD_AXIS_LEFTY, (int16_t)std::clamp(pitch, -32000.0, 32000.0));
  }

 private:
  static constexpr double kStickGain = 300000, kTrimGain = 5000;
  // The guns' cone (radians either way) and range, and the distance at
  // which the pilot pulls away from its target (world units).
  static constexpr double kFireCone = 0.03, kFireRange = 20000, kBreakOff = 8000, kDosBreakOff = 3000;
  // How far behind the player a raider on its tail is shaken off.
  static constexpr double kTailRange = 16000;
  static void Press(SDL_Scancode key, bool* held, bool down) {
    if (*held == down) return;
    *held = down;
    PushKey(key, down);
  }
  static bool ShieldsDown(uint16_t self) {
    const KsCraftState& craft = g_craftTable[self];
    const KsCraftTypeDef* row = spec_definition(craft.definition);
    const int full = row ? row->frontShield + row->rearShield : 0;
    return (craft.shield[0] + craft.shield[1]) * 4 < full * 3;
  }
  // Whether a live enemy craft whose target is the player sits behind it
  // within the raiders' gun range.
  static bool TailAttacker(uint16_t self) {
    const KsFlightObject& p = g_objectTable[self];
    for (int slot = 0; slot < (int)FLIGHTOBJ_CRAFT; ++slot) {
      const KsFlightObject& o = g_objectTable[slot];
      const KsCraftState& c = g_craftTable[slot];
      if (o.type == 0 || o.kind != 0 || o.iff == p.iff || c.craftStatus != 0 || c.aiTarget != self) continue;
      const double d[3] = {(double)o.x - p.x, (double)o.y - p.y, (double)o.z - p.z};
      const double ahead = (d[0] * p.forwardX + d[1] * p.forwardY + d[2] * p.forwardZ) / 32768.0;
      if (ahead < 0 && std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < kTailRange) return true;
    }
    return false;
  }
  // A shot's flight per frame, from one of the player's shots in flight.
  void MeasureShots(uint16_t self) {
    for (int slot = FLIGHTOBJ_CRAFT; slot < (int)FLIGHTOBJ_SLOTS; ++slot) {
      const KsFlightObject& shot = g_objectTable[slot];
      if (shot.type == 0 || shot.genus != 5 || shot.owner != self || shot.age < 2) continue;
      const double step = std::sqrt(std::pow((double)shot.x - shot.prevX, 2) + std::pow((double)shot.y - shot.prevY, 2) +
                                    std::pow((double)shot.z - shot.prevZ, 2));
      if (step > 100) shot_speed_ = step;
      return;
    }
  }
  bool target_key_ = false, fire_key_ = false;
  double trim_yaw_ = 0, trim_pitch_ = 0;
  double shot_speed_ = 887;  // until a shot is measured
};

// What a frame of the flight shows of the fight, added to `trace`.
class BattleWatch {
 public:
  void Frame(int f, BattleTrace* trace) {
    const uint16_t self = g_playerFlightState.slot;
    if (self < FLIGHTOBJ_CRAFT) {
      const KsCraftState& craft = g_craftTable[self];
      const int strength = craft.shield[0] + craft.shield[1] - craft.hullDamage;
      if (strength < player_strength_ && f > 0) ++trace->player_hit;
      if (craft.hitCount > player_hits_ && f > 0) {
        trace->shot_hits += craft.hitCount - player_hits_;
        trace->shot_damage += std::max(0, player_strength_ - strength);
      }
      player_strength_ = strength;
      player_hits_ = craft.hitCount;
    }
    int shots = 0, effects = 0;
    for (int slot = FLIGHTOBJ_CRAFT; slot < (int)FLIGHTOBJ_SLOTS; ++slot) {
      const KsFlightObject& o = g_objectTable[slot];
      const bool shot = o.type != 0 && (o.genus == 5 || o.genus == 6);
      shots += shot;
      effects += o.type != 0 && o.kind == 5;
      const bool effect = o.type != 0 && o.kind == 5;
      trace->effects_ended += effect_[slot] && o.type == 0;
      effect_[slot] = effect;
      // A new AI shot: a projectile of a craft other than the player's.
      if (shot && !ai_shot_[slot] && o.genus == 6 && o.owner < FLIGHTOBJ_CRAFT && o.owner != self) {
        ++trace->ai_shots;
        trace->shots_at_player += g_craftTable[o.owner].aiTarget == self;
      }
      ai_shot_[slot] = shot && o.genus == 6;
    }
    trace->most_shots_live = std::max(trace->most_shots_live, shots);
    trace->most_effects_live = std::max(trace->most_effects_live, effects);
    for (int slot = 0; slot < (int)FLIGHTOBJ_CRAFT; ++slot) {
      const KsFlightObject& o = g_objectTable[slot];
      const bool raider = IsRaider(slot);
      const bool flying = raider && g_craftTable[slot].craftStatus == 0;
      if (raider && g_craftTable[slot].flightGroup == vantis_test::kFlightOpponentGroup) first_wave_slot_[slot] = true;
      if (raider && g_craftTable[slot].flightGroup == vantis_test::kFlightSecondWaveGroup && !second_wave_slot_[slot]) {
        second_wave_slot_[slot] = true;
        trace->reused_craft_slots += first_wave_slot_[slot];
      }
      if (!flying) {
        lowest_pitch_[slot] = highest_pitch_[slot] = -1;
        continue;
      }
      if (lowest_pitch_[slot] < 0) {
        lowest_pitch_[slot] = highest_pitch_[slot] = o.pitch;
        lowest_z_[slot] = highest_z_[slot] = o.z;
      }
      lowest_pitch_[slot] = std::min<int>(lowest_pitch_[slot], o.pitch);
      highest_pitch_[slot] = std::max<int>(highest_pitch_[slot], o.pitch);
      lowest_z_[slot] = std::min(lowest_z_[slot], o.z);
      highest_z_[slot] = std::max(highest_z_[slot], o.z);
      trace->ai_pitch_swing = std::max(trace->ai_pitch_swing, highest_pitch_[slot] - lowest_pitch_[slot]);
      trace->ai_climb = std::max<int>(trace->ai_climb, (int)std::min<int64_t>((int64_t)highest_z_[slot] - lowest_z_[slot], 1 << 30));
    }
    const KsFlightGroupState& first = g_missionFlightGroupStates[vantis_test::kFlightOpponentGroup];
    const KsFlightGroupState& second = g_missionFlightGroupStates[vantis_test::kFlightSecondWaveGroup];
    bool first_left = false;
    for (int slot = 0; slot < (int)FLIGHTOBJ_CRAFT; ++slot)
      first_left |= g_objectTable[slot].type != 0 && g_craftTable[slot].flightGroup == vantis_test::kFlightOpponentGroup;
    if (trace->first_wave_gone < 0 && first.craftDestroyed == first.craftCreated && first.craftCreated > 0 &&
        !first_left && effects == 0)
      trace->first_wave_gone = f;
    if (trace->second_wave_came < 0 && second.created) trace->second_wave_came = f;
    if (first.craftDestroyed + second.craftDestroyed > trace->raiders_destroyed) trace->kill_frames.push_back(f);
    trace->raiders_destroyed = first.craftDestroyed + second.craftDestroyed;
    if (trace->first_wave_gone >= 0 && g_playerFlightState.laserShots > trace->shots) ++trace->shots_after_first_wave;
    if (g_missionRuntimeState.missionComplete && trace->victory_frame < 0) {
      trace->victory_frame = f;
      trace->clock_minutes_left = g_missionCountdownClock.minutes;
    }
    // The message band, the current message and those waiting: the line
    // that follows "Mission complete".
    for (int m = 0; m <= g_readyMessageQueueCount && m <= (int)MSG_WAITING; ++m) {
      const KsFlightMessage& message = g_readyMessagePaneQueue[m];
      if (trace->victory_frame >= 0 &&
          std::string_view(message.text, strnlen(message.text, MSG_TEXT)).find(vantis_test::kFlightBattleVictoryText) !=
              std::string_view::npos)
        trace->victory_text = true;
    }
    trace->shots = g_playerFlightState.laserShots;
    trace->hits = g_playerFlightState.laserHits;
    int kills = 0;
    for (int16_t k : g_playerFlightState.killsByCategory) kills += k;
    trace->player_kills = kills;
    trace->failed_shown = g_missionRuntimeState.missionFailedShown;
  }

 private:
  int player_strength_ = 0, player_hits_ = 0;
  bool ai_shot_[FLIGHTOBJ_SLOTS] = {};
  bool effect_[FLIGHTOBJ_SLOTS] = {};
  bool first_wave_slot_[FLIGHTOBJ_CRAFT] = {}, second_wave_slot_[FLIGHTOBJ_CRAFT] = {};
  int lowest_pitch_[FLIGHTOBJ_CRAFT] = {}, highest_pitch_[FLIGHTOBJ_CRAFT] = {};
  int32_t lowest_z_[FLIGHTOBJ_CRAFT] = {}, highest_z_[FLIGHTOBJ_CRAFT] = {};
};

// The fight flown in the display mode `mode_`.
class BattleHost : public FlightChainHost {
 protected:
  // A window of the logical frame's own shape, which a second start of the
  // program in the same process finds unchanged. It is small: the pictures
  // compared are the program's own frames, and drawing a large window on the
  // software GPU took most of the battle's time.
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(320, 240); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    pad_ = controllers_.Attach(vantis_test::VirtualGamepad());
    ASSERT_NE(pad_, 0u) << SDL_GetError();
  }
  void TearDown() override {
    controllers_.Detach(pad_);
    FlightChainHost::TearDown();
  }

  // One run of the program from its start to the scene after the flight,
  // the autopilot flying the player's craft for at most `frames` flight
  // frames; with `jump_home`, the player jumps home once the mission is
  // complete.
  BattleTrace Fly(const vantis_test::MissionFile& mission, int frames, bool jump_home) {
    BattleTrace trace;
    g_flightScene = flight_scene_;
    Start(mode_, mission, user_config_, ks94_.files().empty() ? nullptr : &ks94_,
          ks93_.files().empty() ? nullptr : &ks93_);
    if (HasFatalFailure()) return trace;
    KsFlightFrameServices frame = *KsFlightFrame_Services();
    g_flip = frame.flip;
    frame.flip = HashingFlip;
    KsFlightFrame_SetServices(&frame);
    g_presented.clear();
    g_flips = g_litFlips = 0;
    Autopilot pilot;
    BattleWatch watch;
    bool flew = false, jumped = false;
    int32_t start_y = 0;
    uint16_t heading = 0, target = 0xffff;
    for (int host = 0; host < frames + 300; ++host) {
      const bool flying = KsFlightSim_IsActive() != 0;
      if (flying && KsFlightSim_IsPlayerControl()) {
        if (trace.flight_frames == 0) {
          start_y = g_objectTable[g_playerFlightState.slot].y;
          heading = g_objectTable[g_playerFlightState.slot].heading;
        }
        if (trace.flight_frames >= frames) break;
        if (jump_home && g_missionRuntimeState.missionComplete && !jumped) {
          jumped = true;
          PushKey(SDL_SCANCODE_H, true);
        } else if (jumped) {
          PushKey(SDL_SCANCODE_H, false);
        } else if (autopilot_) {
          pilot.Step(controllers_, pad_);
        }
      }
      if (!KsApplication_RunFrameAt(host_step_us_)) break;
      if (KsFlightSim_IsActive() && (flew || KsFlightSim_IsPlayerControl())) {
        flew = true;
        watch.Frame(trace.flight_frames, &trace);
        WatchFrame();
        ++trace.flight_frames;
        trace.tables.push_back(TablesHash());
        if (trace.flight_frames == snapshot_frame_) {
          // The flight-state snapshot taken here, or put back here.
          if (snapshot_apply_) {
            snapshot_result_ = KsReplaySnapshot_Apply(snapshot_.data(), snapshot_.size(), KS_EDITION_98,
                                                      KS_REPLAY_LAYOUT_NATIVE, snapshot_rate_);
            trace.tables.back() = TablesHash();
          } else {
            snapshot_.assign(KsReplaySnapshot_Size(KS_EDITION_98, KS_REPLAY_LAYOUT_NATIVE), 0);
            snapshot_result_ = KsReplaySnapshot_Capture(snapshot_.data(), snapshot_.size(), KS_EDITION_98);
            snapshot_rate_ = KsProfile_ActiveFlightRate();  // the image carries the flight's update rate
          }
        }
        const uint16_t slot = g_playerFlightState.slot;
        if (slot < FLIGHTOBJ_CRAFT) {
          trace.player_moved |= g_objectTable[slot].y != start_y;
          trace.player_turned |= g_objectTable[slot].heading != heading;
        }
        if (g_playerFlightState.target != target) {
          target = g_playerFlightState.target;
          ++trace.targets_changed;
        }
        trace.end_state = g_missionRuntimeState.flightEndState;
      } else if (flew) {
        trace.outcome = g_shellMissionOutcome;
        if (g_shellContext && g_shellContext->current_scene) {
          trace.next_scene = g_shellContext->current_scene;
          break;
        }
      }
    }
    pilot.Release();
    controllers_.SetAxis(pad_, SDL_GAMEPAD_AXIS_LEFTX, 0);
    controllers_.SetAxis(pad_, SDL_GAMEPAD_AXIS_LEFTY, 0);
    trace.frames = g_presented;
    trace.lit_frames = g_litFlips;
    StopLinkedGame();
    return trace;
  }
  // Called after every host frame of the flight, for what a fixture
  // watches besides the fight.
  virtual void WatchFrame() {}
  void StopLinkedGame() {
    vantis_test::StopLinkedGame();
    BindCaptureDisplay(false);
    varnel_task_clear_all();
  }

  uint16_t mode_ = KS_FLIGHT_MODE_640x480;
  // The user's configuration and the 1994 and 1993 installations the
  // flights start with (none when empty).
  std::string user_config_;
  vantis_test::FileTree ks94_, ks93_;
  vantis_test::VirtualControllers controllers_;
  SDL_JoystickID pad_ = 0;
  bool autopilot_ = true;
  int flight_scene_ = 3;  // the flight the front end asks for: 3 historic combat, 2 the proving ground
  uint64_t host_step_us_ = kStepUs;  // the host clock's advance at each host frame
  int snapshot_frame_ = -1;  // the flight frame whose state is captured or applied
  bool snapshot_apply_ = false;
  int snapshot_result_ = 0;
  int32_t snapshot_rate_ = 0;
  std::vector<uint8_t> snapshot_;
};

// The fight in each display mode.
class FlightBattle : public BattleHost, public ::testing::WithParamInterface<uint16_t> {
 protected:
  void SetUp() override {
    mode_ = GetParam();
    BattleHost::SetUp();
  }
};

}  // namespace flight_chain
