#include "game98/flight/cockpit/user_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/flight/storage_folders.h"
#include "game98/maths/math2.h"
#include "game98/sound/lolevel.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/config/preferences.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_sim.h"
#include "port/config/profile.h"
#include "port/legacy/pilot_record.h"
#include "port/record/recording_file.h"
#include "port/session/port.h"
#include "support/ostrel_fixture.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"
#include "user_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The player in a craft of the first definition (four engines, one laser
// system of four guns, a torpedo launcher), every system working, the
// camera in the cockpit.
class CommandSwitch : public vantis_test::UserFlight {
 protected:
  void SetUp() override {
    UserFlight::SetUp();
    craft_ = &Player(0);
    craft_->maxSpeed = 1000;
  }
  static void Run(uint16_t code) {
    g_currentActionKey = code;
    user_inputforplane();
  }
  static uint16_t EndRequest() {
    return static_cast<uint16_t>(g_missionRuntimeState.flightEndState | g_missionRuntimeState.flightEndRequested << 8);
  }
  static void Charge(KsCraftState& craft, uint8_t charge) {
    for (int gun = 0; gun < craft.gunCount; ++gun) craft.hardpoint[gun].charge = charge;
  }
  KsCraftState* craft_ = nullptr;
};

}  // namespace

// Commands as a table: what the command changes and what it says.
TEST_F(CommandSwitch, CommandsChangeTheirStateAndAnswer) {
  KsCraftState& c = *craft_;
  KsPlayerFlightState& p = g_playerFlightState;
  auto throttles = [&c](uint16_t value) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.engineThrottle[i], value) << i;
  };
  struct Case {
    const char* name;
    uint16_t code;
    std::function<void()> before;
    std::function<void()> check;
    Strings said;
  };
  const Case cases[] = {
      {"full", 8, [] {}, [&] { throttles(0xffff); EXPECT_EQ(g_msgArgTable[0], 84); }, {"sound 30", "message 80"}},
      {"third", 91, [] {}, [&] { throttles(0x5555); EXPECT_EQ(g_msgArgTable[0], 82); }, {"sound 30", "message 80"}},
      {"none", 92, [&] { c.engineThrottle[0] = 9; }, [&] { throttles(0); }, {"sound 30", "message 80"}},
      {"two thirds", 93, [] {}, [&] { throttles(0xaaaa); EXPECT_EQ(g_msgArgTable[0], 83); }, {"sound 30", "message 80"}},
      {"up", 43, [&] { for (int i = 0; i < 4; ++i) c.engineThrottle[i] = 0xfc00; }, [&] { throttles(0xffff); },
       {"sound 29"}},
      {"up alias", 61, [&] { for (int i = 0; i < 4; ++i) c.engineThrottle[i] = 0x1000; }, [&] { throttles(0x1800); },
       {"sound 29"}},
      {"down", 45, [&] { for (int i = 0; i < 4; ++i) c.engineThrottle[i] = 0x400; }, [&] { throttles(0); },
       {"sound 29"}},
      {"identify", 105, [&] { p.commandToggle = 1; g_hudCachedTargetObjectIdx = 3; },
       [&] {
         EXPECT_EQ(p.commandToggle, 0);
         EXPECT_EQ(g_msgArgTable[0], 86);
         EXPECT_GE(g_hudCachedTargetObjectIdx, 0xFFFE) << "the target display names no object and draws afresh";
       },
       {"sound 29", "message 85"}},
      {"clear target", 111, [&] { p.target = 5; }, [&] { EXPECT_EQ(p.target, KS_FLIGHT_WORLD_NO_OBJECT); }, {}},
      {"step scale", 133, [] { g_showSimStepScale = 0; }, [] { EXPECT_EQ(g_showSimStepScale, 1); }, {}},
      {"store preset", 212, [&] { p.target = 9; },
       [&] { EXPECT_EQ(p.targetPresets[1], 9); EXPECT_EQ(g_currentActionKey, 54); }, {"sound 29"}},
      {"store nothing", 214, [&] { p.targetPresets[3] = 7; }, [&] { EXPECT_EQ(p.targetPresets[3], 7); },
       {"sound 29"}},
      {"laser rate", 203, [&] { c.laserRecharge = 2; },
       [&] { EXPECT_EQ(c.laserRecharge, 3); EXPECT_EQ(g_msgArgTable[0], 22); }, {"message 17", "sound 29"}},
      {"laser rate broken", 203, [&] { c.laserRecharge = 4; c.ionSystemFlags &= ~KS_CRAFT_SYSTEM_LASER; },
       [&] { EXPECT_EQ(c.laserRecharge, 0); EXPECT_EQ(g_msgArgTable[0], 29); }, {"message 24", "sound 29"}},
      {"shield rate wraps", 204, [&] { c.shieldRecharge = 4; },
       [&] { EXPECT_EQ(c.shieldRecharge, 0); EXPECT_EQ(g_msgArgTable[0], 19); }, {"message 18", "sound 29"}},
      {"shield rate broken", 204, [&] { c.shieldRecharge = 1; c.ionSystemFlags &= ~KS_CRAFT_SYSTEM_SHIELD; },
       [&] { EXPECT_EQ(c.shieldRecharge, 1); EXPECT_EQ(g_msgArgTable[0], 35); }, {"message 24"}},
      {"tessfolds close", 102, [&] { c.foldState = 0; }, [&] { EXPECT_EQ(c.foldState, 3); },
       {"sound 27", "message 89"}},
      {"tessfolds open", 102, [&] { c.foldState = 2; }, [&] { EXPECT_EQ(c.foldState, 1); },
       {"sound 27", "message 88"}},
      {"tessfolds of another craft", 102, [&] { c.foldState = 0; g_objectTable[0].type = 2; },
       [&] { EXPECT_EQ(c.foldState, 0); }, {}},
      // The weapon fires: the lasers' delay starts.
      {"fire", 156, [] {}, [&] { EXPECT_GT(c.laserDelay[0], 0); }, {}},
      {"no fire under camera control", 156, [] { g_flightCamera.manual = 1; }, [&] { EXPECT_EQ(c.laserDelay[0], 0); },
       {}},
      {"detail wraps", 131, [] { g_flightGraphicsDetailPreset = 3; },
       [] { EXPECT_EQ(g_flightGraphicsDetailPreset, 0); EXPECT_EQ(g_msgArgTable[0], 38); },
       {"message 37", "sound 29"}},
      {"music", 140, [] { g_flightAudioMode = 1; g_savedShellPreferences.music_enabled = 1; },
       [] { EXPECT_EQ(g_savedShellPreferences.music_enabled, 0); EXPECT_EQ(g_flightMusicEnabled, 0); },
       {"save preferences"}},
      {"music without flight audio", 140, [] { g_flightAudioMode = 0; g_savedShellPreferences.music_enabled = 1; },
       [] { EXPECT_EQ(g_savedShellPreferences.music_enabled, 1); }, {}},
      {"mute", 146, [] { g_flightAudioMode = 1; g_flightSfxGroupUnmuted = 1; lolevel_SnSetGroupVol(1, 50); },
       [] { EXPECT_EQ(g_flightSfxGroupUnmuted, 0); EXPECT_EQ(GroupVolume(1), 0); }, {}},
      {"unmute", 146,
       [] { g_flightAudioMode = 1; g_flightSfxGroupUnmuted = 0; g_flightSfxVolume = 16; lolevel_SnSetGroupVol(1, 50); },
       [] { EXPECT_EQ(g_flightSfxGroupUnmuted, 1); EXPECT_EQ(GroupVolume(1), 127); }, {}},
      {"warhead question", 32, [&] { p.pendingQuestion = 1; p.inboundWarheadSlot = 40; c.lockTimer = 50; },
       [&] { EXPECT_EQ(p.target, 40); EXPECT_EQ(p.pendingQuestion, 0); EXPECT_EQ(c.lockTimer, 0); }, {}},
      {"end question", 32, [&] { p.pendingQuestion = 2; }, [] { EXPECT_EQ(EndRequest(), USER_END_MISSION); }, {}},
      {"hyperspace on the course", 104, [] { g_missionRuntimeState.courseActive = 1; },
       [] { EXPECT_EQ(EndRequest(), USER_END_MISSION); EXPECT_EQ(g_hyperspaceflag, 0); }, {}},
      {"hyperspace", 104,
       [] {
         g_flightCamera.externalView = 1;
         g_flightCamera.target = 4;
         g_flightCamera.panelView = 5;
         g_playerHyperspaceElapsedTicks = 99;
         msg_messageprintf(52);  // a lasting message on the band, cleared by the jump
       },
       [&] {
         EXPECT_EQ(g_flightCamera.panelView, 0);
         EXPECT_EQ(g_hyperspaceflag, 1);
         EXPECT_EQ(g_hyperspaceAbortAndCollisionsAllowed, 1);
         EXPECT_EQ(g_flightCamera.target, 0);
         EXPECT_EQ(g_flightCamera.externalView, 0);
         EXPECT_EQ(g_playerHyperspaceElapsedTicks, 0);
       },
       {"message 42", "sound 29"}},
      {"hyperspace without hyperdrive", 104, [&] { c.ionSystemFlags &= 0x7f; },
       [] { EXPECT_EQ(g_hyperspaceflag, 0); EXPECT_EQ(g_msgArgTable[0], 36); }, {"message 24"}},
      {"unknown code", 250, [] {}, [] {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UserFlight::Clear();
    craft_ = &Player(0);
    craft_->maxSpeed = 1000;
    k.before();
    Run(k.code);
    k.check();
    // What the band shows, then what else was called, each in order.
    Strings shown, heard;
    for (const std::string& line : k.said) (line.rfind("message ", 0) == 0 ? shown : heard).push_back(line);
    EXPECT_EQ(Said(), shown);
    EXPECT_EQ(calls, heard);
  }
}

TEST_F(CommandSwitch, TheHyperspaceKeyAbortsTheJumpOnlyWhileAllowed) {
  g_hyperspaceflag = 1;
  g_hyperspaceAbortAndCollisionsAllowed = 1;
  Run(104);
  EXPECT_EQ(g_hyperspaceflag, 0);
  EXPECT_EQ(Said(), (Strings{"message 43"}));
  EXPECT_TRUE(calls.empty());
  // Not allowed: the frame belongs to the sequence (its clock runs on), and
  // no command runs.
  calls.clear();
  g_hyperspaceflag = 1;
  g_hyperspaceAbortAndCollisionsAllowed = 0;
  g_playerHyperspaceElapsedTicks = 100;
  Run(104);
  EXPECT_EQ(g_hyperspaceflag, 1);
  EXPECT_EQ(g_playerHyperspaceElapsedTicks, 100 + g_elapsedTicks);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Said().empty());
  // In the jump itself the sequence's frame leaves the world behind.
  Craft(5, 2, 2, 1);
  g_hyperspaceflag = 2;
  g_hyperspaceAbortAndCollisionsAllowed = 1;
  Run(8);
  EXPECT_EQ(calls, (Strings{"sound 24"}));
  EXPECT_EQ(g_objectTable[5].type, 0);
  EXPECT_EQ(craft_->engineThrottle[0], 0);
}

TEST_F(CommandSwitch, FiringModesCycleByTheSystemsLinkCount) {
  struct Case {
    uint8_t definition;
    std::vector<int> modes, messages;
  };
  const Case cases[] = {
      {0, {2, 3, 1, 2}, {11, 12, 10, 11}},  // four guns: single, dual, linked
      {1, {3, 1, 3}, {12, 10, 12}},         // two guns: single, linked
      {3, {3, 1}, {12, 10}},                // three guns
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.definition);
    KsCraftState& craft = Player(k.definition);
    craft.fireMode[0] = 1;
    for (size_t i = 0; i < k.modes.size(); ++i) {
      calls.clear();
      craft.nextGun[0] = 1;
      Run(120);
      EXPECT_EQ(craft.fireMode[0], k.modes[i]);
      EXPECT_EQ(craft.nextGun[0], 0);
      EXPECT_EQ(Said(), (Strings{"message " + std::to_string(k.messages[i])}));
      EXPECT_EQ(calls, (Strings{"sound 29"}));
    }
  }
  // A launcher flips between single and dual fire and names its warhead.
  g_playerFlightState.warheadsSelected = 1;
  g_playerFlightState.weaponSystem = 0;
  KsCraftState& craft = Player(0);
  calls.clear();
  Run(120);
  EXPECT_EQ(craft.launcherMode[0], 3);
  EXPECT_EQ(g_msgArgTable[0], 8);
  EXPECT_EQ(Said(), (Strings{"message 7"}));
  Run(120);
  EXPECT_EQ(craft.launcherMode[0], 1);
  EXPECT_EQ(Said(), (Strings{"message 6"}));
  EXPECT_EQ(calls, (Strings{"sound 29", "sound 29"}));
}

TEST_F(CommandSwitch, TheWeaponGroupWalksLaserSystemsThenLaunchers) {
  KsCraftState& craft = Player(1);  // two laser systems, one launcher
  KsPlayerFlightState& p = g_playerFlightState;
  Run(119);
  EXPECT_EQ(p.weaponSystem, 1);
  EXPECT_EQ(p.warheadsSelected, 0);
  EXPECT_EQ(Said(), (Strings{"message 4"}));
  Run(119);
  EXPECT_EQ(p.weaponSystem, 0);
  EXPECT_EQ(p.warheadsSelected, 1);
  EXPECT_EQ(g_msgArgTable[0], 8);
  EXPECT_EQ(Said(), (Strings{"message 5"}));
  Run(119);
  EXPECT_EQ(p.weaponSystem, 0);
  EXPECT_EQ(p.warheadsSelected, 0);
  EXPECT_EQ(Said(), (Strings{"message 3"}));
  EXPECT_EQ(calls, (Strings{"sound 29", "sound 29", "sound 29"}));
  // Broken systems answer with the broken reply naming them.
  calls.clear();
  craft.ionSystemFlags &= static_cast<uint8_t>(~(KS_CRAFT_SYSTEM_LASER | KS_CRAFT_SYSTEM_LAUNCHER));
  Run(119);
  EXPECT_EQ(g_msgArgTable[0], 30);  // the ion cannons of system 1
  Run(119);
  EXPECT_EQ(g_msgArgTable[0], 31);  // the torpedo launcher
  // Without laser systems the launchers wrap among themselves.
  craft.laserSystemCount = 0;
  Run(119);
  EXPECT_EQ(p.weaponSystem, 0);
  EXPECT_EQ(p.warheadsSelected, 1);
}

TEST_F(CommandSwitch, PowerMovesBetweenShieldsAndLasers) {
  KsCraftState& c = *craft_;  // front and rear strength 2,500
  // Shields to lasers in the split mode: a deficit worth 800 takes 400 from each.
  c.shieldMode = 1;
  c.shield[0] = 1000;
  c.shield[1] = 600;
  Charge(c, 0);
  Run(59);
  EXPECT_EQ(c.shield[0], 600);
  EXPECT_EQ(c.shield[1], 200);
  int charged = 0;
  for (int gun = 0; gun < 4; ++gun) charged += c.hardpoint[gun].charge;
  EXPECT_EQ(charged, 100);
  EXPECT_EQ(calls, (Strings{"sound 29"}));
  EXPECT_EQ(Said(), (Strings{"message 93"}));

  // Lasers to the front shield: room 50 moves 6 units of 8.
  calls.clear();
  c.shieldMode = 0;
  c.shield[0] = 4950;
  Charge(c, 10);
  Run(39);
  EXPECT_EQ(c.shield[0], 4950 + 48);
  EXPECT_EQ(c.hardpoint[0].charge, 8);
  EXPECT_EQ(c.hardpoint[1].charge, 8);
  EXPECT_EQ(c.hardpoint[2].charge, 9);
  EXPECT_EQ(c.hardpoint[3].charge, 9);
  EXPECT_EQ(calls, (Strings{"sound 29"}));
  EXPECT_EQ(Said(), (Strings{"message 94"}));
  // A full shield takes nothing; a broken one answers.
  calls.clear();
  c.shield[0] = 5000;
  Run(216);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Said().empty());
  c.ionSystemFlags &= static_cast<uint8_t>(~KS_CRAFT_SYSTEM_SHIELD);
  Run(216);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Said(), (Strings{"message 24"}));
  EXPECT_EQ(g_msgArgTable[0], 35);
}

TEST_F(CommandSwitch, TheShieldModePoursEnergyBetweenFrontAndRear) {
  KsCraftState& c = *craft_;
  c.shieldMode = 2;
  c.shield[0] = 1000;
  c.shield[1] = 3000;
  Run(115);  // to the front: the rear pours in, up to twice its strength
  EXPECT_EQ(c.shieldMode, 0);
  EXPECT_EQ(c.shield[0], 4000);
  EXPECT_EQ(c.shield[1], 0);
  EXPECT_EQ(g_msgArgTable[0], 14);
  EXPECT_EQ(Said(), (Strings{"message 13"}));
  Run(115);  // split by the strengths
  EXPECT_EQ(c.shield[0], 2000);
  EXPECT_EQ(c.shield[1], 2000);
  EXPECT_EQ(g_msgArgTable[0], 15);
  EXPECT_EQ(Said(), (Strings{"message 13"}));
  Run(115);  // to the rear
  EXPECT_EQ(c.shield[0], 0);
  EXPECT_EQ(c.shield[1], 4000);
  EXPECT_EQ(g_msgArgTable[0], 16);
  EXPECT_EQ(Said(), (Strings{"message 13"}));
  EXPECT_EQ(calls, (Strings{"sound 29", "sound 29", "sound 29"}));
}

TEST_F(CommandSwitch, MatchingSpeedFollowsTheKindOfTarget) {
  KsCraftState& c = *craft_;
  KsPlayerFlightState& p = g_playerFlightState;
  auto throttle = [&c] { return c.engineThrottle[3]; };
  c.engineThrottle[3] = 77;
  p.target = 0x3802;  // a mission object stops the engines
  Run(13);
  EXPECT_EQ(throttle(), 0);
  p.target = 40;  // a projectile opens them fully
  Run(13);
  EXPECT_EQ(throttle(), 0xffff);
  Craft(5, 2, 2, 1);
  g_objectTable[5].speed = 500;
  p.target = 5;
  calls.clear();
  Said();
  Run(13);  // normal power: half the top speed
  EXPECT_EQ(throttle(), 0x8000);
  EXPECT_EQ(Said(), (Strings{"message 172"}));
  c.shieldRecharge = 0;  // power to the engines: the top is 1,250
  Run(13);
  EXPECT_EQ(throttle(), math2_percentage(500, 1250));
  EXPECT_EQ(Said(), (Strings{"message 172"}));
  g_objectTable[5].speed = 1300;
  Run(13);
  EXPECT_EQ(throttle(), 0xffff);
  EXPECT_EQ(Said(), (Strings{"message 173"}));
  EXPECT_TRUE(calls.empty());
}

// The view keys, with the hold variants counting as the plain keys.
TEST_F(CommandSwitch, ViewKeysSetThePilotViewAndViewAngles) {
  struct Case {
    uint16_t code;
    uint16_t plain;
    int view;  // -1: none
    uint16_t pitch, yaw;
  };
  const Case cases[] = {
      {49, 49, 3, 0, 0xa000}, {50, 50, 4, 0, 0x8000}, {51, 51, 5, 0, 0x6000},   {52, 52, 2, 0, 0xc000},
      {53, 53, 16, 0x4000, 0}, {54, 54, 6, 0, 0x4000}, {55, 55, 1, 0, 0xe800},  {56, 56, 0, 0, 0},
      {57, 57, 7, 0, 0x1800},  {179, 49, 3, 0, 0xa000}, {183, 53, 16, 0x4000, 0}, {187, 57, 7, 0, 0x1800},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    g_flightCamera.panelView = 9;  // a view no key chooses
    Run(k.code);
    EXPECT_EQ(g_currentActionKey, k.plain);
    EXPECT_EQ(g_flightCamera.panelView, k.view);
    EXPECT_EQ(static_cast<uint16_t>(g_flightCamera.pitchOffset), k.pitch);
    EXPECT_EQ(static_cast<uint16_t>(g_flightCamera.headingOffset), k.yaw);
  }
  // The elevated views: the toggle adds 8 to the view and raises the pitch.
  g_flightCamera.panelView = 3;
  Run(48);
  EXPECT_EQ(g_flightCamera.viewBytes[USER_CAMERA_ELEVATION], 8);
  EXPECT_EQ(g_flightCamera.pitchOffset, 8 * 1024);
  EXPECT_EQ(g_flightCamera.panelView, 11);
  Run(51);
  EXPECT_EQ(g_flightCamera.panelView, 13);
  EXPECT_EQ(g_flightCamera.pitchOffset, 8 * 1024);
  // Outside the cockpit the angles change but not the pilot view.
  g_flightCamera.externalView = 1;
  Run(52);
  EXPECT_EQ(g_flightCamera.panelView, 13);
  EXPECT_EQ(static_cast<uint16_t>(g_flightCamera.headingOffset), 0xc000);
  // While a recording is viewed the view keys do nothing, but the hold
  // codes still read as the plain ones.
  g_replayviewmode = 1;
  g_flightCamera.headingOffset = 0;
  Run(184);
  EXPECT_EQ(g_currentActionKey, 54);
  EXPECT_EQ(g_flightCamera.headingOffset, 0);
}

TEST_F(CommandSwitch, CockpitExternalAndPlayerViews) {
  KsFlightCameraState& camera = g_flightCamera;
  camera.panelView = 2;
  Run(46);  // the cockpit goes
  EXPECT_EQ(camera.panelView, 19);
  Run(194);
  EXPECT_EQ(camera.panelView, 0);
  EXPECT_TRUE(calls.empty());
  // The external view saves the pilot view and angles and comes back to them.
  camera.panelView = 5;
  camera.headingOffset = 0x2000;
  Run(47);
  EXPECT_EQ(camera.externalView, 1);
  EXPECT_EQ(camera.viewBytes[USER_CAMERA_SAVED_VIEW], 5);
  EXPECT_EQ(camera.panelView, 18);
  camera.manual = 0;
  Run(63);  // camera control, in the external view only
  EXPECT_EQ(camera.manual, 1);
  camera.headingOffset = 0x1234;
  Run(197);
  EXPECT_EQ(camera.externalView, 0);
  EXPECT_EQ(camera.headingOffset, 0x2000);
  EXPECT_EQ(camera.panelView, 5);
  // The view switch wrote the view into the camera's control byte as well.
  EXPECT_EQ(camera.manual, 5);
  Run(63);
  EXPECT_EQ(camera.manual, 5);
  EXPECT_EQ(calls, (Strings{"sound 29", "sound 29"}));
  // Back to the player from another object.
  camera.target = 7;
  camera.externalView = 1;
  camera.panelView = 19;
  Run(195);
  EXPECT_EQ(camera.target, 0);
  EXPECT_EQ(camera.externalView, 0);
  EXPECT_EQ(camera.panelView, 19) << "the cockpit stays away";
  camera.target = 7;
  camera.externalView = 1;
  camera.panelView = 3;
  Run(195);
  EXPECT_EQ(camera.target, 0);
  EXPECT_EQ(camera.panelView, 0) << "the cockpit's forward view";
}

TEST_F(CommandSwitch, TheCameraFollowsThePlayersNextWarhead) {
  KsFlightCameraState& camera = g_flightCamera;
  const uint16_t slots[3] = {29, 33, 40};
  const uint16_t owners[3] = {4, 0, 0};
  for (int i = 0; i < 3; ++i) {
    KsFlightObject& o = g_objectTable[slots[i]];
    o.type = 149;
    o.owner = owners[i];
  }
  g_objectTable[31].type = 143;  // a laser bolt of the player's
  camera.panelView = 6;
  Run(196);
  EXPECT_EQ(camera.target, 33);
  EXPECT_EQ(camera.viewBytes[USER_CAMERA_SAVED_VIEW], 6);
  Run(196);
  EXPECT_EQ(camera.target, 40);
  EXPECT_EQ(camera.panelView, 18);
  Run(196);  // round the projectile slots
  EXPECT_EQ(camera.target, 33);
  EXPECT_EQ(camera.panelView, 18);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CommandSwitch, TargetPresetsRecallOnlyObjectsThatExist) {
  KsPlayerFlightState& p = g_playerFlightState;
  Craft(6, 2, 2, 1);
  p.targetPresets[0] = 6;
  p.targetPresets[1] = 8;  // destroyed
  p.targetPresets[2] = 0x3801;
  g_missionObjects[1].missionType = 9;
  Run(200);
  EXPECT_EQ(p.target, KS_FLIGHT_WORLD_NO_OBJECT);
  EXPECT_EQ(g_currentActionKey, 54);
  EXPECT_TRUE(calls.empty());
  Run(199);
  EXPECT_EQ(p.target, 6);
  Run(201);
  EXPECT_EQ(p.target, 0x3801);
  EXPECT_EQ(calls, (Strings{"sound 33", "sound 33"}));
  calls.clear();
  craft_->ionSystemFlags &= static_cast<uint8_t>(~KS_CRAFT_SYSTEM_TARGETING);
  Run(199);
  EXPECT_EQ(p.target, 0x3801);
  EXPECT_EQ(Said(), (Strings{"message 24"}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(CommandSwitch, OrdersReachTheTargetedWingman) {
  struct Case {
    uint16_t code;
    uint8_t plan, saved;
    uint8_t plan_after;
    uint16_t assigned_after;
    bool restarted;  // the wingman's AI plan started again
    const char* reply;  // the wingman's acknowledgement on the band, or null
    Strings said;       // what else: its voices, its report
  };
  const Case cases[] = {
      {69, 66, 12, 12, 251, true, "making evasive maneuver", {}},
      {69, 20, 12, 20, 251, false, "making evasive maneuver", {}},
      {71, 66, 12, 12, 255, true, "proceeding with mission", {"voice 46", "voice 51"}},
      {71, 20, 12, 20, 255, false, nullptr, {}},
      {72, 20, 12, 53, 255, true, "heading home", {"voice 46"}},
      {72, 59, 12, 59, 255, false, "heading home", {"voice 46"}},
      {87, 20, 12, 66, 255, true, "waiting for further orders", {"voice 46", "voice 50"}},
      {87, 58, 12, 58, 255, false, nullptr, {}},
      {82, 20, 12, 20, 255, false, "reporting in: ", {}},  // plan 20's status text
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.code) + " " + std::to_string(k.plan));
    calls.clear();
    KsCraftState& wingman = Craft(3, 2, 2, 0);
    wingman.aiPlan = k.plan;
    wingman.savedAiPlan = k.saved;
    // A plan that starts again counts down the craft's think interval anew.
    wingman.aiWait = 77;
    wingman.aiCountdown = 0;
    g_playerFlightState.target = 3;
    Run(k.code);
    EXPECT_EQ(wingman.aiPlan, k.plan_after);
    EXPECT_EQ(wingman.assignedTarget, k.assigned_after);
    EXPECT_EQ(wingman.aiCountdown, k.restarted ? 77 : 0);
    EXPECT_EQ(calls, k.said);
    const Strings band = BandTexts();
    if (k.reply) {
      ASSERT_EQ(band.size(), 1u);
      EXPECT_NE(band[0].find(k.reply), std::string::npos) << band[0];
    } else {
      EXPECT_TRUE(band.empty());
    }
    Said();
  }
  // A wingman still arriving from hyperspace keeps its think interval parked
  // in the assigned-target field: it takes no evade request until it has
  // arrived.
  calls.clear();
  KsCraftState& arriving = Craft(3, 2, 2, 0);
  arriving.aiPlan = 58;
  arriving.craftStatus = PAI_MODE_ARRIVING;
  arriving.assignedTarget = 118;
  g_playerFlightState.target = 3;
  Run(69);
  EXPECT_EQ(arriving.assignedTarget, 118);
  EXPECT_TRUE(calls.empty());
  // Starships, disabled craft and enemies take no orders.
  calls.clear();
  Craft(3, 2, 2, 0, 3);
  Run(72);
  Craft(3, 2, 2, 0).ionSystemFlags = 0;
  Run(72);
  Craft(3, 2, 2, 1);
  Run(72);
  Run(82);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Said().empty());
}

TEST_F(CommandSwitch, EjectingLeavesATumblingCraft) {
  KsPlayerFlightState& p = g_playerFlightState;
  craft_->ionSystemFlags &= static_cast<uint8_t>(~KS_CRAFT_SYSTEM_EJECTION);
  Run(132);
  EXPECT_EQ(Said(), (Strings{"message 24"}));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(g_msgArgTable[0], 34);
  EXPECT_EQ(p.ejected, 0);

  // The player's pilot file takes the flight: rescued, the craft lost.
  vantis_test::StorageFolders folders;
  ASSERT_TRUE(folders.ok());
  KsPilotRecord record;
  KsPilotRecord_New(&record);
  record.status = 2;
  const std::vector<uint8_t> file = vantis_test::PilotFileBytes(&record, sizeof record);
  ASSERT_TRUE(folders.PutUser("ACE.PLT", std::string(file.begin(), file.end())));
  // The launch roster: the player's pilot flies the craft in slot 0, on a
  // tour mission flown on the flight display.
  uint8_t refs[CREATE_ROSTER];
  char names[CREATE_ROSTER][24];
  std::memcpy(refs, g_PilotObjectRefs, sizeof refs);
  std::memcpy(names, g_PilotSlotNames, sizeof names);
  const uint16_t display = g_flightDisplaySurfaceMode;
  std::memset(g_PilotObjectRefs, 255, sizeof g_PilotObjectRefs);
  g_PilotObjectRefs[0] = 0;
  std::snprintf(g_PilotSlotNames[0], sizeof g_PilotSlotNames[0], "ACE");
  g_flightDisplaySurfaceMode = 1;
  g_missionRuntimeState.flightKind = 3;
  calls.clear();
  craft_->ionSystemFlags = 0xff;
  g_missionHeader.flags = 1;  // every pilot is rescued
  g_flightCamera.panelView = 3;
  msg_messageprintf(52);  // a lasting message on the band, cleared by the ejection
  Run(132);
  std::memcpy(g_PilotObjectRefs, refs, sizeof refs);
  std::memcpy(g_PilotSlotNames, names, sizeof names);
  g_flightDisplaySurfaceMode = display;
  std::string saved;
  ASSERT_TRUE(vantis_test::ReadHostFile(folders.User("ACE.PLT"), &saved));
  ASSERT_EQ(saved.size(), sizeof record);
  std::memcpy(&record, saved.data(), sizeof record);
  KsPilotRecord_ForgetUnsaved("ACE.PLT");
  EXPECT_EQ(+record.status, 0);
  EXPECT_EQ(+record.craft_lost, 1);
  EXPECT_EQ(p.ejected, 1);
  EXPECT_EQ(g_missionRuntimeState.flightEndState, 2);
  EXPECT_EQ(g_missionRuntimeState.flightEndRequested, 0);
  EXPECT_EQ(craft_->craftStatus, 3);
  const KsFlightObject& o = g_objectTable[0];
  EXPECT_GT(o.rollRate, 0);
  EXPECT_LE(o.rollRate, 0x4000);
  EXPECT_EQ(o.timer % 236, 0);
  EXPECT_GE(o.timer, 3 * 236);
  EXPECT_LE(o.timer, 6 * 236);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(g_flightCamera.panelView, 18);
  EXPECT_EQ(Said(), (Strings{"message 162"}));

  // While a recording is viewed nothing happens; on the course it ends the mission.
  UserFlight::Clear();
  craft_ = &Player(0);
  g_replayviewmode = 1;
  Run(132);
  EXPECT_EQ(g_playerFlightState.ejected, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Said().empty());
  g_replayviewmode = 0;
  g_missionRuntimeState.courseActive = 1;
  Run(132);
  EXPECT_EQ(EndRequest(), USER_END_MISSION);
}

TEST_F(CommandSwitch, InFlightScreensQuickSaveFirst) {
  // The quick save writes the flight's checkpoint and the input buffer's
  // image into the player's folder, through the recording files as the
  // program registers them (the fixture does).
  vantis_test::StorageFolders folders;
  ASSERT_TRUE(folders.ok());
  // The 1998 flight's profile active, as the flight task has it.
  char message[1024] = "";
  ASSERT_EQ(KsProfile_PinMission(KS_EDITION_98, message, sizeof message), 1) << message;
  ASSERT_EQ(KsProfile_ActivateFlight(message, sizeof message), 1) << message;
  const std::string checkpoint = folders.User(g_ReplaySaveGameFilename);
  struct Case {
    uint16_t code, request;
  };
  for (const Case& k : {Case{98, 268}, Case{100, 267}, Case{109, 266}, Case{27, 269}}) {
    SCOPED_TRACE(k.code);
    UserFlight::Clear();
    craft_ = &Player(0);
    Run(k.code);
    EXPECT_EQ(EndRequest(), k.request) << KsReplayFormat_Error();
    std::string bytes;
    EXPECT_TRUE(vantis_test::ReadHostFile(checkpoint, &bytes));
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_TRUE(Said().empty());
    ASSERT_EQ(std::remove(checkpoint.c_str()), 0);
    // A quick save that cannot be written (a folder stands where the
    // checkpoint goes) keeps the flight going and says "File Error!".
    ASSERT_EQ(mkdir(checkpoint.c_str(), 0700), 0);
    UserFlight::Clear();
    craft_ = &Player(0);
    Run(k.code);
    EXPECT_EQ(EndRequest(), 0);
    EXPECT_EQ(Said(), (Strings{"message 79"}));
    ASSERT_EQ(rmdir(checkpoint.c_str()), 0);
  }
  KsProfile_DeactivateFlight();
  KsProfile_ReleaseMission();
  // On the course the screens are not offered.
  UserFlight::Clear();
  craft_ = &Player(0);
  g_missionRuntimeState.courseActive = 1;
  Run(100);
  EXPECT_EQ(EndRequest(), 0);
  EXPECT_TRUE(calls.empty());
  // While a recording is viewed the stored repair order is read instead.
  g_missionRuntimeState.courseActive = 0;
  g_replayviewmode = 1;
  g_ReplayFrameCount = 10;
  const uint8_t bytes[8] = {1, 0, 3, 2, 5, 4, 7, 6};
  std::memcpy(buffer_.data(), bytes, 8);
  Run(100);
  EXPECT_EQ(g_replayUiEventConsumed, 1);
  EXPECT_EQ(g_playerFlightState.repairOrder[7], 7);
  EXPECT_EQ(EndRequest(), 0);
}

// Preference changes made while recording come back from the recording.
TEST_F(CommandSwitch, EscapeInARecordingRestoresThePreferenceRecords) {
  g_replayviewmode = 1;
  g_ReplayFrameCount = 100;
  const uint8_t first[8] = {1, 1, 0, 1, 5, 0, 9, 13};
  const uint8_t second[8] = {0, 1, 0, 7, 1, 12, 2, 0};
  std::memcpy(buffer_.data(), first, 8);
  std::memcpy(buffer_.data() + 13, second, 8);
  Run(27);
  EXPECT_EQ(g_replayUiEventConsumed, 1);
  EXPECT_EQ(g_unlimitedWeaponsEnabled, 1);
  EXPECT_EQ(g_flightInvulnerabilityEnabled, 1);
  EXPECT_EQ(g_flightDebrisPreference, 0);
  EXPECT_EQ(g_flightStarshipDetail, 5);
  EXPECT_EQ(g_flightStarfighterDetail, 9);
  EXPECT_EQ(g_flightGrimholdDetail, 13);
  EXPECT_EQ(g_flightCraftCollisionsEnabled, 0);
  EXPECT_EQ(g_flightMusicVolume, 7);
  EXPECT_EQ(g_flightSfxVolume, 12);
  EXPECT_EQ(g_flightDigitalSoundEnabled, 0);
  EXPECT_EQ(g_flightVoiceEnabled, 1);
  EXPECT_EQ(g_ReplayInputPointer, buffer_.data() + 26);
  EXPECT_EQ(g_ReplayPlaybackFrameIndex, 2u);
  EXPECT_EQ(g_starshipDetail, 2);  // applied
  EXPECT_EQ(g_missionCheatOptionsUsed & 1, 1);
  g_flightInvulnerabilityEnabled = 0;
  g_flightCraftCollisionsEnabled = 1;
  g_unlimitedWeaponsEnabled = 0;
}

// The records are outside input: a detail byte or volume past its table
// fails playback and changes nothing; so does a recording without them.
TEST_F(CommandSwitch, DamagedOrMissingPreferenceRecordsFailPlayback) {
  struct Case {
    int record, byte;
    uint8_t value;
  };
  for (const Case& k : {Case{0, 4, 14}, Case{0, 6, 200}, Case{0, 7, 14}, Case{1, 3, 17}, Case{1, 5, 255}}) {
    SCOPED_TRACE(std::to_string(k.record) + " " + std::to_string(k.byte));
    UserFlight::Clear();
    craft_ = &Player(0);
    g_replayviewmode = 1;
    RecordsLeft(2);
    g_flightStarshipDetail = 3;
    std::memset(buffer_.data(), 0, 26);
    buffer_[k.record * 13 + k.byte] = k.value;
    g_ReplayInputPointer = buffer_.data();
    Run(27);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_EQ(g_replayUiEventConsumed, 0);
    EXPECT_EQ(g_flightStarshipDetail, 3);
    EXPECT_EQ(g_ReplayInputPointer, buffer_.data());
  }
  UserFlight::Clear();
  craft_ = &Player(0);
  g_replayviewmode = 1;
  RecordsLeft(1);
  Run(27);
  EXPECT_EQ(g_quitRequested, 1);
}

TEST_F(CommandSwitch, TargetCommandsGoThroughTheTargetingComputer) {
  Targetable(2);
  KsPlayerFlightState& p = g_playerFlightState;
  g_objectTable[0].orientStale = 0;
  g_objectTable[0].forwardY = g_objectTable[0].axis2X = g_objectTable[0].axis3Z = 32767;
  Craft(4, 2, 2, 1).aiTarget = 0;
  Place(4, 0, 16 * 2000, 0);
  Craft(6, 2, 2, 1).aiTarget = 5;  // nearer, but after another craft
  Place(6, 0, 16 * 1000, 0);
  Run(101);  // the attacker
  EXPECT_EQ(p.target, 4);
  Run(114);  // the nearest fighter of the other side
  EXPECT_EQ(p.target, 6);
  Run(116);  // the next one after 6 is 4 again, round the ring
  EXPECT_EQ(p.target, 4);
  Run(121);
  EXPECT_EQ(p.target, 6);
  p.target = KS_FLIGHT_WORLD_NO_OBJECT;
  Run(117);  // both dead ahead: the first found
  EXPECT_EQ(p.target, 4);
  // Group orders.
  g_playerFlightState.flightGroup = 1;
  KsCraftState& wingman = Craft(3, 2, 2, 0);
  wingman.flightGroup = 1;
  calls.clear();
  // Each order's acknowledgement, on the band and in the wingman's voice.
  auto acknowledged = [](const char* reply) {
    const Strings band = BandTexts();
    ASSERT_EQ(band.size(), 1u);
    EXPECT_NE(band[0].find(reply), std::string::npos) << band[0];
    Said();
  };
  Run(65);
  EXPECT_EQ(wingman.assignedTarget, 4);
  acknowledged("using designated target");
  Run(73);
  EXPECT_EQ(wingman.assignedTarget, USER_IGNORE_TARGET);
  acknowledged("ignoring target");
  Run(67);
  EXPECT_EQ(wingman.assignedTarget, 4);
  acknowledged("coming to your aid");
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(Strings(calls.begin(), calls.begin() + 5),
            (Strings{"voice 46", "voice 52", "voice 46", "voice 53", "voice 46"}));
  EXPECT_TRUE(calls[5] == "voice 47" || calls[5] == "voice 48") << calls[5];
}
