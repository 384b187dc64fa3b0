#include "game98/flight/cockpit/user_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/mission/create.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/lolevel.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/config/preferences.h"
#include "port/flight/flight_frame.h"
#include "port/session/port.h"
#include "support/temp_dir.h"
#include "user_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class FlightPreferences : public vantis_test::UserFlight {};
class RecordingCounters : public vantis_test::UserFlight {};
class PlayerViews : public vantis_test::UserFlight {};
class FlightStatus : public vantis_test::UserFlight {};

void SetDetails(uint8_t starship, uint8_t starfighter, uint8_t grimhold) {
  g_flightStarshipDetail = starship;
  g_flightStarfighterDetail = starfighter;
  g_flightGrimholdDetail = grimhold;
}

}  // namespace

// The detail bytes through their tables and formulas.
TEST_F(FlightPreferences, DetailBytesBecomeTheRenderersLevels) {
  struct Case {
    uint8_t detail;
    uint16_t starship, threshold;
    int16_t ship;
    uint16_t polys, grimhold, surface, trench;
  };
  const Case cases[] = {
      {0, 1, 6144, 3, 8, 1, 8, 4},          {5, 2, 16384, 1, 13, 1, 13, 10},
      {8, 3, 22528, 0, 16, 3, 16, 14},      {12, 4, 30720, -1, 20, 5, 20, 19},
      {13, 4, 32768, -1, 21, 5, 21, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    SetDetails(c.detail, c.detail, c.detail);
    user_ApplyPreferences();
    EXPECT_EQ(g_starshipDetail, c.starship);
    EXPECT_EQ(g_craftExplosionSpawnThreshold, c.threshold);
    EXPECT_EQ(g_shipDetailValue, c.ship);
    EXPECT_EQ(g_shipDetailPolyCount, c.polys);
    EXPECT_EQ(g_grimholdDetailLevel, c.grimhold);
    EXPECT_EQ(g_surfaceObjectDetailLimit, c.surface);
    EXPECT_EQ(g_trenchObjectDetailLimit, c.trench);
  }
  // A byte past the tables is held to the last level instead of read past them.
  SetDetails(200, 200, 200);
  user_ApplyPreferences();
  EXPECT_EQ(g_starshipDetail, 4);
  EXPECT_EQ(g_shipDetailValue, -1);
  EXPECT_EQ(g_trenchObjectDetailLimit, 20);
}

TEST_F(FlightPreferences, SwitchesSoundAndBrightnessFollowThePreferences) {
  g_flightHighDetailStarfield = 0;
  g_flightDebrisPreference = 1;
  g_flightBackdropsPreference = 1;
  g_flightEngineGlowPreference = 1;
  g_flightMarkingsPreference = 0;
  g_flightBrightnessSetting = 8;
  g_flightSfxVolume = 16;
  g_flightMusicVolume = 0;
  g_flightAudioMode = 1;
  lolevel_SnSetGroupVol(1, 50);
  lolevel_SnSetGroupVol(3, 50);
  user_ApplyPreferences();
  EXPECT_EQ(g_hyperspaceEffectObjectCount, 25);
  EXPECT_EQ(g_starDensity, 2);
  EXPECT_EQ(g_debrisEnabled, 1);
  EXPECT_EQ(g_backdropsEnabled, 1);
  EXPECT_EQ(g_engineGlowEnabled, 1);
  EXPECT_EQ(g_drawMarkingsFlag, 0);
  EXPECT_EQ(g_flightBrightnessScaleQ8, (7 + 4) * 64);
  EXPECT_EQ(g_flightSfxGroupUnmuted, 1);
  EXPECT_EQ(g_transformLightDirectionToObjectSpace, 1);
  EXPECT_EQ(GroupVolume(1), 127);
  EXPECT_EQ(GroupVolume(3), 0);

  // Over the battle station's surface there are neither debris nor
  // backdrops; without flight audio no volume is set.
  lolevel_SnSetGroupVol(1, 50);
  lolevel_SnSetGroupVol(3, 50);
  g_flightHighDetailStarfield = 1;
  g_grimholdSurfaceModeActive = 1;
  g_flightAudioMode = 0;
  user_ApplyPreferences();
  EXPECT_EQ(g_hyperspaceEffectObjectCount, 45);
  EXPECT_EQ(g_starDensity, 1);
  EXPECT_EQ(g_debrisEnabled, 0);
  EXPECT_EQ(g_backdropsEnabled, 0);
  EXPECT_EQ(GroupVolume(1), 50);
  EXPECT_EQ(GroupVolume(3), 50);
}

TEST_F(FlightPreferences, AnEasierMissionStaysMarkedWhenTheSwitchGoesBack) {
  g_missionCheatOptionsUsed = 0;
  user_ApplyPreferences();
  EXPECT_EQ(g_missionCheatOptionsUsed, 0);
  g_unlimitedWeaponsEnabled = 1;
  user_ApplyPreferences();
  EXPECT_EQ(g_missionCheatOptionsUsed, 1);
  g_unlimitedWeaponsEnabled = 0;
  user_ApplyPreferences();
  EXPECT_EQ(g_missionCheatOptionsUsed, 1);
  // Craft collisions switched off count as well.
  g_missionCheatOptionsUsed = 0;
  g_flightCraftCollisionsEnabled = 0;
  user_ApplyPreferences();
  g_flightCraftCollisionsEnabled = 1;
  EXPECT_EQ(g_missionCheatOptionsUsed, 1);
}

TEST_F(FlightPreferences, DetailPresetsSetTheirColumn) {
  const uint16_t expected[4][6] = {
      // threshold, starship, stars, debris, backdrops, hyperspace objects
      {4096, 1, 2, 0, 0, 16},
      {8192, 2, 1, 0, 0, 32},
      {16384, 3, 1, 1, 0, 44},
      {32767, 4, 1, 1, 1, 60},
  };
  for (uint16_t preset = 0; preset < 4; ++preset) {
    SCOPED_TRACE(preset);
    user_setdetaillevel(preset);
    const uint16_t got[6] = {g_craftExplosionSpawnThreshold, g_starshipDetail, static_cast<uint16_t>(g_starDensity),
                             g_debrisEnabled, g_backdropsEnabled, g_hyperspaceEffectObjectCount};
    EXPECT_EQ(std::memcmp(got, expected[preset], sizeof got), 0);
  }
  EXPECT_EQ(g_shipDetailValue, 0);
  EXPECT_EQ(g_trenchObjectDetailLimit, 19);
  EXPECT_EQ(g_gouraudEnableMask, 64);
  g_grimholdSurfaceModeActive = 1;
  user_setdetaillevel(3);
  EXPECT_EQ(g_debrisEnabled, 0);
  EXPECT_EQ(g_backdropsEnabled, 0);
  // A preset past the table changes nothing.
  user_setdetaillevel(4);
  EXPECT_EQ(g_craftExplosionSpawnThreshold, 32767);
}

// 1,023 records fill a block: with the spool the block is written once
// and the 1,024th record goes to the start of the buffer.
TEST_F(RecordingCounters, ABlockOf1023RecordsIsSpooledOnce) {
  g_ReplayRecording = 1;
  g_ReplaySpoolEnabled = 1;
  g_ReplayCapacityFrames = 100000;
  for (int i = 0; i < 1023; ++i) {
    g_ReplayInputPointer += KS_FLIGHT_INPUT_RECORD_SIZE;
    user_nextreplaystore();
  }
  EXPECT_EQ(Spooled().size(), 1023u * KS_FLIGHT_INPUT_RECORD_SIZE);
  EXPECT_EQ(g_ReplayFrameCount, 1023u);
  EXPECT_EQ(g_ReplayBufferIndex, 0u);
  EXPECT_EQ(g_ReplayInputPointer, buffer_.data());
  EXPECT_EQ(g_ReplayRecording, 1);
  user_nextreplaystore();
  EXPECT_EQ(g_ReplayBufferIndex, 1u);
  EXPECT_EQ(g_ReplayFrameCount, 1024u);
  EXPECT_EQ(Spooled().size(), 1023u * KS_FLIGHT_INPUT_RECORD_SIZE);
}

TEST_F(RecordingCounters, AFailedSpoolDropsTheUnwrittenBlock) {
  g_ReplayRecording = 1;
  g_ReplaySpoolEnabled = 1;
  g_ReplayCapacityFrames = 100000;
  g_ReplayFrameCount = 5000;  // earlier blocks went to the spool
  g_ReplayBufferIndex = 1022;
  BreakSpool();
  user_nextreplaystore();
  EXPECT_EQ(g_ReplayRecording, 0);
  EXPECT_EQ(g_ReplayFrameCount, 5000u - 1022u);
  EXPECT_EQ(g_ReplayBufferIndex, 0u);
  // The band shows the file error.
  EXPECT_EQ(Said(), (Strings{"message 79"}));
}

TEST_F(RecordingCounters, WithoutTheSpoolOrPastTheCapacityTheFilmIsUsedUp) {
  g_ReplayRecording = 1;
  g_ReplayCapacityFrames = 100000;
  g_ReplayBufferIndex = 1022;
  g_ReplayFrameCount = 1022;
  user_nextreplaystore();
  EXPECT_EQ(g_ReplayRecording, 0);
  EXPECT_EQ(g_ReplayFrameCount, 1023u);
  EXPECT_EQ(Said(), (Strings{"message 59"}));

  g_ReplayRecording = 1;
  g_ReplayBufferIndex = 10;
  g_ReplayFrameCount = 10;
  g_ReplayCapacityFrames = 12;
  user_nextreplaystore();
  EXPECT_EQ(g_ReplayRecording, 1);
  user_nextreplaystore();
  EXPECT_EQ(g_ReplayRecording, 0);
  EXPECT_EQ(Said(), (Strings{"message 59"}));
}

TEST_F(RecordingCounters, StoppingARecordingSpoolsWhatIsBuffered) {
  g_ReplayRecording = 1;
  g_ReplayBufferIndex = 40;
  g_ReplayFrameCount = 1063;
  g_ReplaySpoolEnabled = 1;
  calcframerate = 1;
  // The spool cannot be written: the buffered records are dropped.
  BreakSpool();
  user_checkreplaycamera();
  EXPECT_EQ(g_ReplayRecording, 0);
  EXPECT_EQ(g_ReplayFrameCount, 1023u);
  EXPECT_EQ(g_ReplayBufferIndex, 0u);
  EXPECT_EQ(calcframerate, 0);
  EXPECT_EQ(Said(), (Strings{"message 55"}));
  user_checkreplaycamera();  // not recording: nothing
  EXPECT_TRUE(Said().empty());
}

TEST_F(RecordingCounters, PlaybackOf2046FramesLoadsTheSecondBlockOnceAndEnds) {
  g_ReplayFrameCount = 2046;
  g_ReplayPlaybackActive = 1;
  g_ReplayMusicActive = 1;
  g_flightAudioMode = 1;
  hilevel_SnSetMasterVol(90);
  // The spool holds the film's 2,046 records, each naming its frame.
  std::string spool(2046u * KS_FLIGHT_INPUT_RECORD_SIZE, '\0');
  for (uint32_t frame = 0; frame < 2046; ++frame)
    std::memcpy(&spool[frame * KS_FLIGHT_INPUT_RECORD_SIZE], &frame, sizeof frame);
  ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("work/input.spl"), spool));
  for (int i = 0; i < 2045; ++i) {
    g_ReplayInputPointer = buffer_.data() + KS_FLIGHT_INPUT_RECORD_SIZE;
    user_nextreplaycount();
  }
  // The second block came into the buffer once: records from frame 1,023.
  uint32_t first = 0, last = 0;
  std::memcpy(&first, buffer_.data(), sizeof first);
  std::memcpy(&last, buffer_.data() + 1022u * KS_FLIGHT_INPUT_RECORD_SIZE, sizeof last);
  EXPECT_EQ(first, 1023u);
  EXPECT_EQ(last, 2045u);
  EXPECT_EQ(g_ReplayBufferIndex, 1022u);
  EXPECT_EQ(g_ReplayPlaybackActive, 1);
  EXPECT_EQ(g_quitRequested, 0);
  EXPECT_EQ(GroupVolume(0), 90);
  EXPECT_FALSE(MusicPaused());
  g_ReplayMessageTimer = 0;
  user_nextreplaycount();
  // The film's end: its message on the replay band, the music paused at
  // volume 0 with the volume kept.
  EXPECT_EQ(g_ReplayPlaybackActive, 0);
  EXPECT_EQ(g_ReplayMessageTimer, REPLAY_MESSAGE_TICKS);
  EXPECT_EQ(g_ReplaySavedVolume, 90);
  EXPECT_EQ(g_ReplayMusicActive, 0);
  EXPECT_EQ(GroupVolume(0), 0);
  EXPECT_TRUE(MusicPaused());
}

TEST_F(RecordingCounters, RepairPrioritiesComeBackFromTheirRecord) {
  const uint8_t bytes[8] = {1, 0, 3, 2, 5, 4, 7, 6};
  std::memcpy(buffer_.data(), bytes, sizeof bytes);
  g_ReplayFrameCount = 100;
  EXPECT_EQ(user_RestoreRepairPriorities(), 1);
  const uint8_t expected[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(g_playerFlightState.repairOrder, expected, 8), 0);
  EXPECT_EQ(g_ReplayInputPointer, buffer_.data() + KS_FLIGHT_INPUT_RECORD_SIZE);
  EXPECT_EQ(g_ReplayPlaybackFrameIndex, 1u);
  EXPECT_EQ(g_quitRequested, 0);
}

// A recording is outside input: a record that is missing, or one that
// names a subsystem past the eighth, fails playback and changes nothing.
TEST_F(RecordingCounters, AMissingOrDamagedRepairRecordFailsPlayback) {
  const uint8_t kept[8] = {7, 6, 5, 4, 3, 2, 1, 0};
  std::memcpy(g_playerFlightState.repairOrder, kept, 8);
  RecordsLeft(0);
  EXPECT_EQ(user_RestoreRepairPriorities(), 0);
  EXPECT_EQ(g_quitRequested, 1);

  g_quitRequested = 0;
  RecordsLeft(1);
  const uint8_t bytes[8] = {1, 0, 3, 2, 5, 40, 7, 6};
  std::memcpy(buffer_.data(), bytes, sizeof bytes);
  EXPECT_EQ(user_RestoreRepairPriorities(), 0);
  EXPECT_EQ(g_quitRequested, 1);
  EXPECT_EQ(std::memcmp(g_playerFlightState.repairOrder, kept, 8), 0);
  EXPECT_EQ(g_ReplayInputPointer, buffer_.data());
}

TEST_F(PlayerViews, ResetViewRestoresTheViewOfTheCamerasState) {
  Player(1);
  KsFlightCameraState& camera = g_flightCamera;
  // Inside the cockpit: the saved pilot view and view angles come back.
  camera.manual = 1;
  camera.viewBytes[USER_CAMERA_SAVED_VIEW] = 5;
  camera.viewWords[0] = 0x400;
  camera.viewWords[1] = 0x6000;
  camera.panelView = 5;  // the view already shown: the camera's control is all that changes
  user_resetview();
  EXPECT_EQ(camera.manual, 0);
  EXPECT_EQ(camera.pitchOffset, 0x400);
  EXPECT_EQ(camera.headingOffset, 0x6000);
  EXPECT_EQ(camera.panelView, 5);
  camera.panelView = 2;
  user_resetview();
  EXPECT_EQ(camera.panelView, 5);

  // On another object: straight ahead from outside.
  camera.target = 3;
  user_resetview();
  EXPECT_EQ(camera.pitchOffset, 0);
  EXPECT_EQ(camera.headingOffset, 0);
  EXPECT_EQ(camera.panelView, 18);

  // The external view: the chase history starts at the camera's angles,
  // the camera stays under manual control.
  camera.externalView = 1;
  camera.manual = 1;
  camera.panelView = 2;
  camera.roll = 11, camera.pitch = 22, camera.heading = 33;
  user_resetview();
  EXPECT_NE(camera.manual, 0);
  EXPECT_EQ(camera.panelView, 18);
  for (int i = 0; i < KS_CAMERA_HISTORY; ++i) {
    ASSERT_EQ(camera.historyRoll[i], 11);
    ASSERT_EQ(camera.historyPitch[i], 22);
    ASSERT_EQ(camera.historyHeading[i], 33);
  }
}

TEST_F(PlayerViews, EjectingLeavesTheCameraBehindAndStopsTheRecording) {
  for (int working = 0; working < 2; ++working) {
    SCOPED_TRACE(working);
    KsCraftState& craft = Player(1);
    g_flightCamera.panelView = 3;
    craft.ionSystemFlags = working ? KS_CRAFT_SYSTEM_EJECTION : 0;
    g_objectTable[0].prevX = 100, g_objectTable[0].prevY = -200, g_objectTable[0].prevZ = 300;
    g_hyperspaceflag = 1;
    g_ReplayRecording = 1;
    g_ReplaySpoolEnabled = 1;
    g_ReplayBufferIndex = 5;
    g_ReplayFrameCount = 5;
    g_ReplayCapacityFrames = 100;
    g_playerFlightState.ejected = 0;
    msg_messageprintf(52);  // a lasting message on the band
    user_ejectcamera();
    const KsFlightCameraState& camera = g_flightCamera;
    EXPECT_EQ(g_hyperspaceflag, 0);
    EXPECT_EQ(g_ReplayRecording, 0);
    EXPECT_EQ(camera.target, KS_FLIGHT_WORLD_NO_OBJECT);
    EXPECT_EQ(camera.eye[0], 100);
    EXPECT_EQ(camera.eye[1], -200);
    EXPECT_EQ(camera.eye[2], 300);
    // The view switch writes the view into the camera's control byte too.
    EXPECT_EQ(camera.manual, working ? 18 : 0);
    EXPECT_EQ(camera.externalView, 1);
    EXPECT_EQ(g_playerFlightState.ejected, 1);
    // The recording's buffered records reached the spool; the band shows
    // only what the ejection says.
    EXPECT_EQ(Spooled().size(), (working + 1u) * 5u * KS_FLIGHT_INPUT_RECORD_SIZE);
    EXPECT_EQ(camera.panelView, working ? 18 : 0);
    EXPECT_EQ(Said(), (Strings{working ? "message 162" : "message 167"}));
  }
}

TEST_F(FlightStatus, TheSnapshotKeepsDistancesStatusAndRepairOrder) {
  Player(1);
  Craft(3, 2, 2, 1);
  Place(3, 0, 65536 * 10, 0);
  for (int i = 0; i < 8; ++i) g_playerFlightState.repairOrder[i] = static_cast<uint8_t>(7 - i);
  g_missionRuntimeState.craftDistance[5] = 77;  // a free slot keeps its word
  user_PrepareFlightStatusSnapshot();
  EXPECT_EQ(g_missionRuntimeState.craftDistance[0], 0);
  EXPECT_EQ(g_missionRuntimeState.craftDistance[3], static_cast<uint16_t>(655360u * 1609u / 655360u));
  EXPECT_EQ(g_missionRuntimeState.craftDistance[5], 77);
  EXPECT_EQ(std::memcmp(g_playerSubsystemRepairPriority, g_playerFlightState.repairOrder, 8), 0);
}

TEST_F(FlightStatus, APilotIsRescuedWhenFriendsAreNearerThanHalfTheEnemysDistance) {
  Player(1);
  // Nobody around: both distances stay at their start and the pilot is rescued.
  EXPECT_EQ(user_isrescued(0), 1);
  // A starship of side 1 close by, one of side 0 far away.
  Craft(4, 2, 40, 1, 3);
  Place(4, 1000, 0, 0);
  Craft(5, 2, 41, 0, 3);
  Place(5, 100000, 0, 0);
  EXPECT_EQ(user_isrescued(0), 0);
  // Fighters (genus 0) do not count.
  g_objectTable[4].genus = 0;
  EXPECT_EQ(user_isrescued(0), 1);
  // The mission may rescue every pilot.
  g_objectTable[4].genus = 3;
  g_missionHeader.flags = 1;
  EXPECT_EQ(user_isrescued(0), 1);
}
