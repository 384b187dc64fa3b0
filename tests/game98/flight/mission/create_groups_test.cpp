// Flight groups: the mission start, the arrivals and their waves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/mission/create_groups.h"
#include "game98/flight/station/grimhold.h"
#include "game98/maths/trig2.h"
#include "game98/sound/quiet_shell_sound.h"
#include "game98/sound/soundext.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "port/flight/flight_frame.h"
#include "port/config/preferences.h"
#include "port/session/port.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"
#include "support/music_archive.h"
#include "support/software_display.h"

using namespace vantis_test;

namespace {

// The flight music's script running with a catalogue of the cues it names
// (their names: without the music's sound instance nothing plays), as it
// runs while flight music is on; put back afterwards.
class FlightMusicScript {
 public:
  FlightMusicScript() : count_(g_dos94MusicTrackCount) {
    std::memcpy(saved_, g_flightMusicResources, sizeof saved_);
    const std::vector<std::string> cues = FlightScriptCues();
    for (size_t i = 0; i < cues.size() && i < KS_FLIGHT_MUSIC_ENTRIES; ++i) {
      g_flightMusicResources[i] = {};
      std::memcpy(g_flightMusicResources[i].name, cues[i].data(), std::min(cues[i].size(), size_t{8}));
    }
    g_dos94MusicTrackCount = static_cast<uint16_t>(std::min(cues.size(), size_t{KS_FLIGHT_MUSIC_ENTRIES}));
    Dos94_fscript_MsStartScript();
    Dos94_fscript_ResetSounds();
    g_musicEventDispatchGate = 1;
    // The music reaches the game sound layer, as the program binds it,
    // here with no music-system instance open.
    const KsShellSoundLinks quiet = QuietShellSound();
    soundext_Bind(&quiet);
  }
  ~FlightMusicScript() {
    g_musicEventDispatchGate = 0;
    Dos94_fscript_MsStartScript();
    Dos94_fscript_ResetSounds();
    std::memcpy(g_flightMusicResources, saved_, sizeof saved_);
    g_dos94MusicTrackCount = count_;
    soundext_Bind(nullptr);
  }
  std::string Name(SonarySoundId id) const {
    const uint32_t i = id - KS_FLIGHT_MUSIC_FIRST_ID;
    return id && i < g_dos94MusicTrackCount ? std::string(g_flightMusicResources[i].name, strnlen(g_flightMusicResources[i].name, 8))
                                          : std::string("-");
  }

 private:
  uint16_t count_;
  KsFlightMusicResource saved_[KS_FLIGHT_MUSIC_ENTRIES];
};

class Arrivals : public FlightWorldTest {
 protected:
  // An arrival is told on the message band, which draws on the flight display.
  void SetUp() override {
    FlightWorldTest::SetUp();
    ASSERT_TRUE(OpenSoftwareFlightDisplay());
    msg_clearmessagequeue();
  }
  void TearDown() override {
    msg_clearmessagequeue();
    CloseSoftwareFlightDisplay();
    FlightWorldTest::TearDown();
  }
  // The texts on the message band: the one shown, then the waiting ones.
  static std::vector<std::string> Band() {
    std::vector<std::string> texts;
    for (uint32_t i = 0; i <= g_readyMessageQueueCount && i <= MSG_WAITING; ++i) {
      const KsFlightMessage& m = g_readyMessagePaneQueue[i];
      if (m.templateIndex == MSG_EMPTY) continue;
      std::string text;
      for (char c : std::string(m.text, strnlen(m.text, MSG_TEXT)))
        if (static_cast<unsigned char>(c) >= ' ') text += c;  // without the colour bytes
      texts.push_back(text);
    }
    return texts;
  }
  // One second of the flight as the clock work counts it: the arrival
  // check every five seconds, the delays once a second.
  void Second() {
    ++seconds_;
    if (seconds_ % 5 == 0) g_flightGlobalCountdownTimers[FLIGHT_TIMER_ARRIVAL_CHECK] = 0;
    g_flightGlobalCountdownTimers[FLIGHT_TIMER_ARRIVAL_DELAY] = 0;
    g_missionElapsedClock.seconds = 1;  // no longer the start
    create_updatefgstatus();
  }
  // The second at which `group` is created, or -1 within `limit` seconds.
  int ArrivalSecond(int group, int limit) {
    for (int s = 0; s <= limit; ++s) {
      if (g_missionFlightGroupStates[group].created) return seconds_;
      Second();
    }
    return g_missionFlightGroupStates[group].created ? seconds_ : -1;
  }
  void Kill(int group) {
    for (int slot : CraftOf(group)) g_objectTable[slot].type = 0;
  }
  int seconds_ = -1;
};

TEST_F(Arrivals, TheDelayCodeCountsMinutesThenTenthsOfAMinute) {
  const struct {
    uint16_t code;
    int seconds;
  } cases[] = {{0, 0}, {1, 60}, {20, 1200}, {21, 6}, {25, 30}};
  for (const auto& c : cases) {
    MissionFile mission = SmallMission();
    mission.groups[2].delay = c.code;
    ASSERT_EQ(LoadAndStart(mission), 1);
    seconds_ = -1;
    if (c.code == 0) {
      EXPECT_TRUE(g_missionFlightGroupStates[2].created) << "no event, no delay: at the start";
      continue;
    }
    EXPECT_EQ(ArrivalSecond(2, 1300), c.seconds) << c.code;
  }
}

TEST_F(Arrivals, AnEventOneGroupWaitsForItsGroupsArrival) {
  MissionFile mission = SmallMission();
  MissionGroup follower;
  follower.craft_type = 4;
  follower.event = 1;
  follower.event_group = 2;  // the hyperspace group arriving at 30 seconds
  follower.hyperspace = 1;
  mission.groups.push_back(follower);
  ASSERT_EQ(LoadAndStart(mission), 1);
  int first = ArrivalSecond(2, 100);
  ASSERT_EQ(first, 30);
  // Checked at the next five-second mark (35), then 15 seconds of delay.
  EXPECT_EQ(ArrivalSecond(3, 100), 35 + 15);
}

TEST_F(Arrivals, EventsFireOnTheirGroupsState) {
  struct Case {
    uint16_t event;
    void (*make)(int slot);  // done to group 1's first craft
    bool fires;
  };
  const Case cases[] = {
      {2, [](int slot) { g_objectTable[slot].type = 0, g_missionFlightGroupStates[1].craftDestroyed = 1; }, true},
      {3, [](int slot) { g_craftTable[slot].attacker = 9; }, true},
      {4, [](int slot) { g_craftTable[slot].capturedBy = 0x81; }, true},
      {5, [](int slot) { g_craftTable[slot].identified = 1; }, true},
      {6, [](int slot) { g_craftTable[slot].ionSystemFlags = 0; }, true},
      {7, [](int) {}, false},
  };
  for (const Case& c : cases) {
    MissionFile mission = SmallMission();
    mission.groups[1].craft_type = 7;  // a larger craft of the other side: not identified at the start
    mission.groups[1].craft_count = 1;
    MissionGroup waiting;
    waiting.craft_type = 4;
    waiting.event = c.event;
    waiting.event_group = 1;
    mission.groups.push_back(waiting);
    ASSERT_EQ(LoadAndStart(mission), 1);
    seconds_ = -1;
    Second();  // the first check: nothing has happened yet
    ASSERT_FALSE(g_missionFlightGroupStates[3].arrivalPending) << c.event;
    c.make(CraftOf(1)[0]);
    for (int s = 0; s < 5; ++s) Second();
    EXPECT_EQ(g_missionFlightGroupStates[3].arrivalPending != 0, c.fires) << c.event;
  }
}

TEST_F(Arrivals, EventTwoNeedsTheWholeGroupGoneAfterALoss) {
  MissionFile mission = SmallMission();
  MissionGroup waiting;
  waiting.craft_type = 4;
  waiting.event = 2;
  waiting.event_group = 1;  // three craft
  mission.groups.push_back(waiting);
  ASSERT_EQ(LoadAndStart(mission), 1);
  seconds_ = -1;
  std::vector<int> group = CraftOf(1);
  g_objectTable[group[0]].type = 0;
  g_missionFlightGroupStates[1].craftDestroyed = 1;
  for (int s = 0; s < 6; ++s) Second();
  EXPECT_FALSE(g_missionFlightGroupStates[3].arrivalPending) << "two are left";
  Kill(1);
  for (int s = 0; s < 5; ++s) Second();
  EXPECT_TRUE(g_missionFlightGroupStates[3].arrivalPending);
}

TEST_F(Arrivals, TheNextWaveComesOnlyWhenTheLastIsGone) {
  MissionFile mission = SmallMission();
  mission.groups[1].waves = 2;
  mission.groups[1].hyperspace = 1;
  ASSERT_EQ(LoadAndStart(mission), 1);
  seconds_ = -1;
  EXPECT_EQ(g_missionFlightGroupStates[1].wavesLeft, 2);
  for (int s = 0; s < 10; ++s) Second();
  EXPECT_EQ(CraftOf(1).size(), 3u);
  std::vector<int> first = CraftOf(1);
  g_objectTable[first[0]].type = 0;
  g_objectTable[first[1]].type = 0;
  for (int s = 0; s < 10; ++s) Second();
  EXPECT_EQ(CraftOf(1).size(), 1u) << "one of the first wave is left";
  Kill(1);
  for (int s = 0; s < 5; ++s) Second();
  EXPECT_EQ(CraftOf(1).size(), 3u) << "the second wave";
  EXPECT_EQ(g_missionFlightGroupStates[1].wavesLeft, 1);
  EXPECT_EQ(g_missionFlightGroupStates[1].craftCreated, 6);
  Kill(1);
  for (int s = 0; s < 5; ++s) Second();
  EXPECT_EQ(g_missionFlightGroupStates[1].wavesLeft, 0);
  Kill(1);
  for (int s = 0; s < 10; ++s) Second();
  EXPECT_TRUE(CraftOf(1).empty()) << "no fourth wave";
}

TEST_F(Arrivals, AHyperspaceArrivalComesFromFarBackAlongItsLine) {
  MissionFile mission = SmallMission();
  MissionGroup& late = mission.groups[2];
  late.enabled[1] = 1;
  late.x[1] = -40;
  late.y[1] = 1000;  // heading along +y
  g_flightAudioMode = 1;
  FlightMusicScript music;
  ASSERT_EQ(LoadAndStart(mission), 1);
  ASSERT_EQ(ArrivalSecond(2, 40), 30);
  std::vector<int> slots = CraftOf(2);
  ASSERT_EQ(slots.size(), 1u);
  const KsFlightObject& craft = g_objectTable[slots[0]];
  // The line back: 65,535 units along -y, eight times.
  trig2_movexyz(0xffff, 0x8000, 0x4000);
  EXPECT_EQ(craft.x, -40 * 256 + 8 * g_moveDeltaX);
  EXPECT_EQ(craft.y, 8 * g_moveDeltaY);
  EXPECT_LT(craft.y, -500000);
  // Facing along the line, toward its start point and the battle.
  EXPECT_EQ(craft.heading, 0);
  EXPECT_EQ(craft.pitch, 0x4000);
  EXPECT_EQ(g_craftTable[slots[0]].aiPlan, 58);
  // The band tells the pilot what arrived and how far off, in kilometres.
  const std::string name = spec_longname(&g_craftTypeDefs[4]);
  const std::vector<std::string> band = Band();
  const bool told = std::any_of(band.begin(), band.end(), [&](const std::string& text) {
    return text.rfind("Sensors detect 1 new " + name + " at ", 0) == 0 && text.size() > 3 &&
           text.compare(text.size() - 3, 3, " KM") == 0;
  });
  EXPECT_TRUE(told) << ::testing::PrintToString(band);
  // The music queues the arrival's sequence for its next marker: sequence 0
  // (cue EM01) for a fighter of side 1.
  EXPECT_EQ(g_musicCurrentSequence, 0);
  EXPECT_EQ(music.Name(g_musicSequenceSoundId), "EM01");
}

TEST_F(Arrivals, AGroupLaunchesFromItsMothershipsBay) {
  MissionFile mission = SmallMission();
  mission.groups[1].craft_type = 7;  // type 16: the mothership
  mission.groups[1].craft_count = 1;
  mission.groups[1].x[0] = 100;
  mission.groups[1].y[0] = 0;
  MissionGroup launched;
  launched.craft_type = 4;
  launched.craft_count = 2;
  launched.delay = 21;  // six seconds
  launched.mothership_group = 1;
  mission.groups.push_back(launched);
  // The bay in the mothership's own axes (x side, y up, z forward): 500
  // ahead and 100 below its centre, aimed straight ahead. The mothership
  // flies level along +y, so its forward axis is the world's +y and its up
  // axis the world's +z (the rotation's fixed point loses a unit).
  KsCraftTypeDef& bay = g_craftTypeDefs[15];  // the definition of type 16
  bay.launchX = 0, bay.launchY = -100, bay.launchZ = 500;
  bay.aimX = 0, bay.aimY = -100, bay.aimZ = 2500;
  ASSERT_EQ(LoadAndStart(mission), 1);
  ASSERT_EQ(ArrivalSecond(3, 20), 6);
  std::vector<int> slots = CraftOf(3);
  ASSERT_EQ(slots.size(), 2u);
  const KsFlightObject& mother = g_objectTable[CraftOf(1).at(0)];
  ASSERT_EQ(mother.heading, 0) << "the mothership flies along +y";
  const KsFlightObject& first = g_objectTable[slots[0]];
  EXPECT_EQ(first.x, 100 * 256);
  EXPECT_NEAR(first.y, 500, 1);
  EXPECT_NEAR(first.z, -100, 1);
  EXPECT_EQ(first.heading, 0) << "aimed along +y";
  EXPECT_EQ(g_craftTable[slots[0]].aiPlan, 56);
  EXPECT_EQ(g_craftTable[slots[1]].formationSpacing, 9);
  // Without a live leader of the mothership group nothing is launched.
  MissionFile again = mission;
  ASSERT_EQ(LoadAndStart(again), 1);
  Kill(1);
  seconds_ = -1;
  for (int s = 0; s < 10; ++s) Second();
  EXPECT_TRUE(CraftOf(3).empty());
}

TEST_F(Arrivals, TheMissionStartResetsThePlayerAndTheFlight) {
  g_playerFlightState.target = 5;
  g_playerFlightState.ejected = 1;
  g_playerFlightState.targetPresets[2] = 7;
  g_flightGlobalCountdownTimers[4] = 99;
  g_missionRuntimeState.flightEndState = 0;
  g_missionRuntimeState.flightEndRequested = 1;  // the last flight ended
  g_missionRuntimeState.groupGoalResult[3] = 2;
  g_flightCamera.chaseDistance = 99;
  g_hyperspaceflag = 2;
  g_playerFlightState.eyeNow = {3, -4, 5};  // the last flight's cockpit eye
  g_playerFlightState.eyeBefore = {6, 7, -8};
  // The detail preset and the player's preferences are applied, the
  // preferences last: the preset's hyperspace count gives way to the
  // starfield preference's.
  const uint8_t preset = g_flightGraphicsDetailPreset, starfield = g_flightHighDetailStarfield;
  const uint16_t gouraud = g_gouraudEnableMask, hyperspace = g_hyperspaceEffectObjectCount;
  g_flightGraphicsDetailPreset = 2;
  g_flightHighDetailStarfield = 1;
  g_gouraudEnableMask = 0;
  g_hyperspaceEffectObjectCount = 0;
  ASSERT_EQ(LoadAndStart(SmallMission()), 1);
  EXPECT_EQ(g_gouraudEnableMask, 64) << "preset 2";
  EXPECT_EQ(g_hyperspaceEffectObjectCount, 45) << "the high-detail starfield";
  g_flightGraphicsDetailPreset = preset;
  g_flightHighDetailStarfield = starfield;
  g_gouraudEnableMask = gouraud;
  g_hyperspaceEffectObjectCount = hyperspace;
  const KsPlayerFlightState& p = g_playerFlightState;
  EXPECT_EQ(p.eyeNow.x | p.eyeNow.y | p.eyeNow.z, 0);
  EXPECT_EQ(p.eyeBefore.x | p.eyeBefore.y | p.eyeBefore.z, 0);
  EXPECT_EQ(p.target, 0xffff);
  EXPECT_EQ(p.previousTarget, 0xffff);
  EXPECT_EQ(p.targetPresets[2], 0xffff);
  EXPECT_EQ(p.ejected, 0);
  EXPECT_EQ(p.commandToggle, 1);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(p.repairOrder[i], i);
    EXPECT_EQ(p.subsystemHealth[i], 100);
  }
  EXPECT_EQ(g_flightGlobalCountdownTimers[4], 0);
  EXPECT_EQ(g_missionRuntimeState.flightEndState, 3);
  EXPECT_EQ(g_missionRuntimeState.flightEndRequested, 0);
  EXPECT_EQ(g_missionRuntimeState.groupGoalResult[3], 0);
  EXPECT_EQ(g_missionRuntimeState.exitByte1, 255);
  EXPECT_EQ(g_flightCamera.chaseDistance, 1280);
  EXPECT_EQ(g_flightCamera.target, g_playerFlightState.slot);
  EXPECT_EQ(g_hyperspaceflag, 0);
  EXPECT_EQ(g_simStepScale, 15);
  EXPECT_EQ(g_nextDebrisObjectSlot, 108);
  for (uint8_t ref : g_PilotObjectRefs) EXPECT_EQ(ref, 255);
}

TEST_F(Arrivals, AHyperspaceEntryLeavesOnlyThePlayerLevelAndAlone) {
  MissionFile mission = SmallMission();
  mission.groups[0].enabled[1] = 1;
  mission.groups[0].x[1] = 500;  // the player starts turned toward +x
  mission.objects.push_back(MissionObjectRecord{22, 0, 0, 1, 1, 1, {}});
  ASSERT_EQ(Load(mission), 1);
  create_createhyperin();
  uint16_t player = g_playerFlightState.slot;
  for (int slot = 0; slot < (int)FLIGHTOBJ_SLOTS; ++slot)
    EXPECT_EQ(g_objectTable[slot].type != 0, slot == player) << slot;
  for (const KsMissionObject& object : g_missionObjects) EXPECT_EQ(object.missionType, 0);
  const KsFlightObject& craft = g_objectTable[player];
  EXPECT_EQ(craft.pitch, 0x4000);
  EXPECT_EQ(craft.heading, 0);
  EXPECT_EQ(craft.roll, 0);
  EXPECT_EQ(g_craftTable[player].aiPitch, 0x4000);
  EXPECT_EQ(g_craftTable[player].foldState, 2) << "the first player craft closes its wings";
  EXPECT_EQ(g_craftTable[player].componentAngle[2], 12);
  seconds_ = -1;
  for (int s = 0; s < 60; ++s) Second();
  EXPECT_EQ(CraftOf(2).size(), 0u) << "no group ever arrives";
}

TEST_F(Arrivals, ASurfaceMissionTurnsItsTargetsIntoTableObjects) {
  MissionFile mission = SmallMission();
  mission.surface = 1;
  mission.flags = 4;
  mission.objects.push_back(MissionObjectRecord{23, 0, 0, 2, 3, 0, {}});    // type 83
  mission.objects.push_back(MissionObjectRecord{22, 0, 0, 9, 9, 9, {}});    // type 70
  mission.objects.push_back(MissionObjectRecord{23, 0, 0, 600, -700, 0, {}});
  ASSERT_EQ(LoadAndStart(mission), 1);
  for (const KsMissionObject& object : g_missionObjects) EXPECT_EQ(object.missionType, 0);
  const KsFlightObject& target = g_objectTable[44];
  EXPECT_EQ(target.type, 83);
  EXPECT_EQ(target.genus, 10);
  EXPECT_EQ(target.kind, 3);
  EXPECT_EQ(target.x, 2 * 256);
  EXPECT_EQ(target.y, 3 * 256);
  EXPECT_EQ(target.state, &g_warheadGuidanceTable[16]);
  EXPECT_EQ(g_warheadGuidanceTable[16].target, 0xffff);
  EXPECT_EQ(g_objectTable[45].x, 600 * 256);
  EXPECT_EQ(g_objectTable[46].type, 0);
  // Header flag 4: cells of the converted positions; object 1 takes the
  // cell of object 0's position.
  int32_t x = 600 * 256, y = -700 * 256;
  uint8_t cell = (uint8_t)(((y >> 16) & 7) * 8 + ((x >> 16) & 7));
  EXPECT_EQ(g_surfaceGoalCellHashSlots[2], cell);
  EXPECT_EQ(g_surfaceGoalCellHashSlots[1], g_surfaceGoalCellHashSlots[0]);
  EXPECT_EQ(g_surfaceCellDamageStates[cell].key, g_surfaceGoalCellKeys[2]);
  EXPECT_EQ(g_surfaceGoalCellKeys[2], Grimhold_SurfaceKey(Grimhold_CellOf(x), Grimhold_CellOf(y)))
      << "the record the station's shots damage";
  // The cell at the origin keeps a key too (0 would mark no goal).
  EXPECT_EQ(g_surfaceGoalCellKeys[0], Grimhold_SurfaceKey(0, 0));
  EXPECT_NE(g_surfaceGoalCellKeys[0], 0);
  EXPECT_EQ(g_surfaceCellDamageStates[cell].health[5], 125);
  EXPECT_EQ(g_grimholdRenderObject.type, 0);
  EXPECT_EQ(g_grimholdRenderObject.x, g_objectTable[0].x);
  EXPECT_EQ(g_grimholdRenderObject.state, &g_grimholdRenderCraft);
}

TEST_F(Arrivals, AQuitDuringTheStartStopsIt) {
  ASSERT_EQ(Load(SmallMission()), 1);
  g_quitRequested = 1;
  create_createmission();
  EXPECT_TRUE(CraftOf(0).empty());
}

}  // namespace
