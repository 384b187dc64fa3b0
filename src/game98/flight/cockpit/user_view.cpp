/*
 * Turns the flight preferences, or one of four presets, into the globals that rendering and sound
 * run on, and looks after the player's camera and the counts of recorded input. Recording and
 * playback share the buffer index, the input pointer and the frame count. In playback the pointer
 * moves past a record first and the record is counted afterwards, and that counting step is what
 * moves on to the next block. The playback helpers report a damaged recording as a failure and
 * return null or 0, which callers must test.
 */
#include "game98/flight/cockpit/user_view.h"

#include <cstring>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/mission/create.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/lolevel.h"
#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_input.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/session/port.h"
#include "port/world/flight_camera.h"
#include "port/world/player_timing.h"

const uint8_t g_grimholdDetailLevelByDetail[USER_DETAIL_LEVELS] = {1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
const uint8_t g_starshipDetailByDetail[USER_DETAIL_LEVELS] = {1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
const int16_t g_shipDetailValueByDetail[USER_DETAIL_LEVELS] = {3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0, -1, -1, -1};

uint16_t g_craftExplosionSpawnThreshold;
uint16_t g_starshipDetail;
uint16_t g_debrisEnabled;
int16_t g_shipDetailValue;
uint16_t g_shipDetailPolyCount;
uint16_t g_drawMarkingsFlag;
uint16_t g_grimholdDetailLevel;
uint16_t g_hyperspaceEffectObjectCount;
uint16_t g_gouraudEnableMask;
uint8_t g_engineGlowEnabled;
uint8_t g_flightSfxGroupUnmuted;

uint8_t g_ReplayRecording;
uint8_t g_ReplayRecordedFlightAvailable;
uint32_t g_ReplayBufferIndex;
uint32_t g_ReplayFrameCount;
uint32_t g_ReplayCapacityFrames;
uint32_t g_ReplayPlaybackFrameIndex;
uint8_t g_ReplayPlaybackActive;
uint8_t* g_ReplayInputPointer;
uint8_t g_ReplaySpoolEnabled;
uint8_t g_replaySpoolMessagesSuppressed;
uint8_t g_ReplayMusicActive;
uint16_t g_ReplaySavedVolume;

namespace {

// The preset tables, one row per global, one column per preset 0..3.
struct PresetRow {
  uint16_t* global;
  uint16_t values[USER_DETAIL_PRESETS];
};
const PresetRow kPresetRows[] = {
    {&g_craftExplosionSpawnThreshold, {4096, 8192, 16384, 32767}},
    {&g_starshipDetail, {1, 2, 3, 4}},
    {&g_debrisEnabled, {0, 0, 1, 1}},
    {&g_shipDetailPolyCount, {8, 12, 16, 16}},
    {&g_drawMarkingsFlag, {0, 1, 1, 1}},
    {&g_grimholdDetailLevel, {1, 2, 4, 5}},
    {&g_surfaceObjectDetailLimit, {8, 10, 12, 14}},
    {&g_trenchObjectDetailLimit, {8, 12, 16, 19}},
    {&g_hyperspaceEffectObjectCount, {16, 32, 44, 60}},
    {&g_gouraudEnableMask, {0, 0, 64, 64}},
};
const int16_t kStarDensityByPreset[USER_DETAIL_PRESETS] = {2, 1, 1, 1};
const uint8_t kBackdropsByPreset[USER_DETAIL_PRESETS] = {0, 0, 0, 1};
const int16_t kShipDetailValueByPreset[USER_DETAIL_PRESETS] = {3, 2, 1, 0};

void Message(int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); }
// Step 16 becomes 127 and step 1 becomes 7; 0 is taken apart because the formula would give -1.
void SetGroupVolume(int32_t group, uint8_t volume) { lolevel_SnSetGroupVol(group, volume ? volume * 8 - 1 : 0); }

// A detail byte as a table index. The preference code keeps them in range;
// anything else is held to the last level rather than read past a table.
uint32_t Detail(uint8_t value) { return value < USER_DETAIL_LEVELS ? value : USER_DETAIL_LEVELS - 1; }

// Records that a failed spool never wrote are not part of the recording.
void DropBuffered(uint32_t buffered) {
  g_ReplayFrameCount = g_ReplayFrameCount >= buffered ? g_ReplayFrameCount - buffered : 0;
}

void StopRecording(int32_t message) {
  g_ReplayRecording = 0;
  Message(message);
}

int LiveCraft(uint32_t slot) { return slot < FLIGHTOBJ_CRAFT && g_objectTable[slot].type != 0; }

}  // namespace

void user_SetSoundGroup(int32_t group, uint8_t volume) { SetGroupVolume(group, volume); }

void user_ApplyPreferences(void) {
  g_starshipDetail = g_starshipDetailByDetail[Detail(g_flightStarshipDetail)];
  g_craftExplosionSpawnThreshold = static_cast<uint16_t>((Detail(g_flightStarshipDetail) + 3) * 2048);
  g_hyperspaceEffectObjectCount = g_flightHighDetailStarfield ? 45 : 25;
  g_starDensity = g_flightHighDetailStarfield ? 1 : 2;
  if (g_grimholdSurfaceModeActive) {
    g_debrisEnabled = 0;
    g_backdropsEnabled = 0;
  } else {
    g_debrisEnabled = g_flightDebrisPreference;
    g_backdropsEnabled = g_flightBackdropsPreference;
  }
  g_shipDetailValue = g_shipDetailValueByDetail[Detail(g_flightStarfighterDetail)];
  g_shipDetailPolyCount = static_cast<uint16_t>(Detail(g_flightStarfighterDetail) + 8);
  const uint32_t grimhold = Detail(g_flightGrimholdDetail);
  g_drawMarkingsFlag = g_flightMarkingsPreference;
  g_grimholdDetailLevel = g_grimholdDetailLevelByDetail[grimhold];
  g_surfaceObjectDetailLimit = static_cast<uint16_t>(grimhold + 8);
  // Outside DOS the limit rises a step faster every fourth level: detail 0 gives 4 and detail 13
  // gives 3 + 13 + 4 = 20.
  g_trenchObjectDetailLimit =
      static_cast<uint16_t>(KsFlightTypes_Dos() ? grimhold + 8 : grimhold / 4 + grimhold + 4);
  g_engineGlowEnabled = g_flightEngineGlowPreference;
  if (g_flightAudioMode) {
    SetGroupVolume(1, g_flightSfxVolume);
    SetGroupVolume(3, g_flightMusicVolume);
  }
  g_flightSfxGroupUnmuted = 1;
  g_flightMusicPlaybackEnabled = 1;
  g_transformLightDirectionToObjectSpace = 1;
  // Once a mission has been flown with a switch that makes it easier, it
  // stays marked, even when the switch goes back.
  if (!g_flightCraftCollisionsEnabled || g_unlimitedWeaponsEnabled || g_flightInvulnerabilityEnabled)
    g_missionCheatOptionsUsed |= 1;
  // Settings past 7 count as 7, so the scale runs from 256 at 0 to 704 at 7.
  const uint32_t brightness = g_flightBrightnessSetting < 7 ? g_flightBrightnessSetting : 7;
  g_flightBrightnessScaleQ8 = static_cast<int32_t>((brightness + 4) * 64);
}

void user_setdetaillevel(uint16_t preset) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(set_detail_level)(preset);
    return;
  }
  if (preset >= USER_DETAIL_PRESETS) return;
  for (const PresetRow& row : kPresetRows) *row.global = row.values[preset];
  g_starDensity = kStarDensityByPreset[preset];
  g_backdropsEnabled = kBackdropsByPreset[preset];
  g_shipDetailValue = kShipDetailValueByPreset[preset];
  // This has to follow the table writes, because presets 2 and 3 have just switched debris on and
  // preset 3 the backdrops.
  if (g_grimholdSurfaceModeActive) {
    g_debrisEnabled = 0;
    g_backdropsEnabled = 0;
  }
  g_transformLightDirectionToObjectSpace = 1;
}

// An external view keeps the camera's angles and only levels the chase history. Otherwise manual
// control ends, and the view depends on whether the camera follows the player's own craft: if so
// the saved angles and pilot view come back, if not the angles go to 0 and the view goes outside.
void user_resetview(void) {
  KsPlayerTiming_Reset();
  KsFlightCamera_ResetChase();
  KsFlightCameraState& camera = g_flightCamera;
  if (camera.externalView) {
    panelrts_setnewpilotview(USER_PILOT_VIEW_OUTSIDE);
    // The chase camera starts where the camera is, without lag.
    for (uint32_t i = 0; i < KS_CAMERA_HISTORY; ++i) {
      camera.historyRoll[i] = camera.roll;
      camera.historyPitch[i] = camera.pitch;
      camera.historyHeading[i] = camera.heading;
    }
    return;
  }
  camera.manual = 0;
  if (camera.target == g_playerFlightState.slot) {
    camera.pitchOffset = camera.viewWords[0];
    camera.headingOffset = camera.viewWords[1];
    panelrts_setnewpilotview(camera.viewBytes[USER_CAMERA_SAVED_VIEW]);
  } else {
    camera.pitchOffset = 0;
    camera.headingOffset = 0;
    panelrts_setnewpilotview(USER_PILOT_VIEW_OUTSIDE);
  }
}

// Detaches the camera from any object and leaves it at the player's previous position under manual
// control. A running recording is closed first, before the camera and view change.
void user_ejectcamera(void) {
  g_hyperspaceflag = 0;
  user_checkreplaycamera();
  KsFlightCameraState& camera = g_flightCamera;
  KsPlayerFlightState& player = g_playerFlightState;
  camera.target = KS_FLIGHT_WORLD_NO_OBJECT;
  if (player.object) {
    camera.eye[0] = player.object->prevX;
    camera.eye[1] = player.object->prevY;
    camera.eye[2] = player.object->prevZ;
  }
  camera.manual = 1;
  camera.externalView = 1;
  camera.pitchOffset = 0;
  camera.headingOffset = 0;
  msg_clearmessagequeue();
  // The ejection bit among the working systems decides between the two endings, so a player whose
  // ejection system was knocked out gets the death message.
  if (player.craft && (player.craft->ionSystemFlags & KS_CRAFT_SYSTEM_EJECTION)) {
    panelrts_setnewpilotview(USER_PILOT_VIEW_OUTSIDE);
    Message(USER_MESSAGE_EJECTED);
  } else {
    panelrts_setnewpilotview(0);
    Message(USER_MESSAGE_DIED);
  }
  player.ejected = 1;
}

void user_checkreplaycamera(void) {
  if (!g_ReplayRecording) return;
  // The index is still needed here as the number of unspooled records, so it is cleared only on
  // the next line.
  if (!KsReplayIo_SpoolInput()) DropBuffered(g_ReplayBufferIndex);
  g_ReplayBufferIndex = 0;
  StopRecording(USER_MESSAGE_RECORDING_STOPPED);
  calcframerate = 0;
}

// Counts one record as played. Reaching the frame count ends playback before another block is
// asked for; otherwise index 1023 loads the next block and starts again at its first record.
void user_nextreplaycount(void) {
  ++g_ReplayPlaybackFrameIndex;
  ++g_ReplayBufferIndex;
  if (g_ReplayPlaybackFrameIndex < g_ReplayFrameCount) {
    if (g_ReplayBufferIndex >= USER_REPLAY_BLOCK) {
      replay_loadreplayinput();
      g_ReplayBufferIndex = 0;
      // The pointer is set back here, so a caller has to step it past its record before calling;
      // stepping it afterwards would skip the first record of the new block.
      g_ReplayInputPointer = g_ReplayBufferStart;
    }
    return;
  }
  g_ReplayPlaybackActive = 0;
  replay_replaymessage(62);
  replay_drawreplaybutton(2);
  replay_PauseMusic();
}

// Counts one record as stored, in one of three ways: inside the block it is simply counted, at the
// end of a block the block is spooled out, and with spooling off the full block ends the
// recording.
void user_nextreplaystore(void) {
  const uint32_t counted = g_ReplayBufferIndex;  // the buffered records already counted
  ++g_ReplayBufferIndex;
  if (g_ReplayBufferIndex < USER_REPLAY_BLOCK) {
    ++g_ReplayFrameCount;
  } else if (g_ReplaySpoolEnabled) {
    if (KsReplayIo_SpoolInput()) {
      ++g_ReplayFrameCount;
    } else {
      // The block never reached the spool: none of it, this record
      // included, is part of the recording, so the count drops the block's
      // counted records and does not count this one.
      DropBuffered(counted);
      g_ReplayRecording = 0;
    }
    g_ReplayBufferIndex = 0;
    g_ReplayInputPointer = g_ReplayBufferStart;
    calcframerate = 0;
  } else {
    StopRecording(USER_MESSAGE_FILM_USED_UP);
    ++g_ReplayFrameCount;
  }
  // The flag is tested again so that a recording stopped above does not give the message twice.
  if (g_ReplayRecording && g_ReplayFrameCount >= g_ReplayCapacityFrames) StopRecording(USER_MESSAGE_FILM_USED_UP);
}

// An amount of 100 with 59 elapsed ticks gives 100 * 59 / 236 = 25.
int32_t user_framerateadjust(int16_t amount) { return math2_ABoverC32(amount, g_elapsedTicks, 236); }

void user_PrepareFlightStatusSnapshot(void) {
  const uint16_t player = g_playerFlightState.slot;
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    if (!LiveCraft(slot)) continue;
    pai_distancebetween(slot, player);
    // pai_distancebetween leaves its result in a global, which must be read before the next call;
    // a distance of 65536 is stored as 160.
    g_missionRuntimeState.craftDistance[slot] = static_cast<uint16_t>((g_trig2PolarDistance * 1609u) / 655360u);
    g_missionRuntimeState.craftStatusByte[slot] = static_cast<uint8_t>(panel_getcraftstatus(slot));
  }
  std::memcpy(g_playerSubsystemRepairPriority, g_playerFlightState.repairOrder, sizeof g_playerSubsystemRepairPriority);
}

void user_FailPlayback(void) {
  const char* error = KsReplayFormat_Error();
  KsRun_Fail(error && *error ? error : "Flight recording is damaged");
}

const uint8_t* user_RequireRecord(uint32_t count) {
  const uint8_t* at = g_ReplayInputPointer;
  const uint8_t* start = g_ReplayBufferStart;
  // The null and order tests come before the subtraction, because a pointer below the buffer start
  // would turn into a huge unsigned offset.
  const bool inside = at && start && at >= start &&
                      static_cast<size_t>(at - start) + (size_t)count * KS_FLIGHT_INPUT_RECORD_SIZE <=
                          KS_FLIGHT_INPUT_BUFFER_BYTES;
  if (!KsReplayFormat_RequireInputRecords(count) || !inside) {
    user_FailPlayback();
    return nullptr;
  }
  return at;
}

int user_RestoreRepairPriorities(void) {
  const uint8_t* record = user_RequireRecord(1);
  if (!record) return 0;
  uint8_t order[8];
  // Each pair of bytes is stored swapped: record bytes a, b, c, d become b, a, d, c.
  for (int k = 0; k < 4; ++k) {
    order[2 * k] = record[2 * k + 1];
    order[2 * k + 1] = record[2 * k];
  }
  // The order indexes the player's subsystems: a recording that names one
  // past the eighth is damaged and is not played on.
  for (uint8_t entry : order) {
    if (entry >= 8) {
      user_FailPlayback();
      return 0;
    }
  }
  // Copied only after all eight entries passed, so a damaged record leaves the player's order as
  // it was.
  std::memcpy(g_playerFlightState.repairOrder, order, sizeof order);
  // A whole record is consumed although eight bytes of it are used, and the step comes before the
  // count, which may reset the pointer.
  g_ReplayInputPointer += KS_FLIGHT_INPUT_RECORD_SIZE;
  user_nextreplaycount();
  return 1;
}

// Compares the nearest craft of IFF 0 and IFF 1, with the distance to IFF 0 counting half. A
// mission header flag skips the search and grants the rescue outright.
int user_isrescued(uint16_t slot) {
  if (g_missionHeader.flags & 1) return 1;
  // The start value stands for no craft found; with none on either side half of it is below the
  // other, and the result is 1.
  uint32_t nearest[2] = {16777216u, 16777216u};  // IFF 0, IFF 1
  for (uint16_t other = 0; other < FLIGHTOBJ_CRAFT; ++other) {
    const KsFlightObject& object = g_objectTable[other];
    if (other == slot || object.type == 0 || object.kind != 0 || object.genus == 0 || object.iff > 1) continue;
    pai_distancebetween(slot, other);
    if (g_trig2PolarDistance < nearest[object.iff]) nearest[object.iff] = g_trig2PolarDistance;
  }
  // With IFF 0 at 30000 and IFF 1 at 20000 the test is 15000 < 20000 and gives 1; with IFF 0 at
  // 40000 it is 20000 < 20000 and gives 0.
  return nearest[0] / 2 < nearest[1] ? 1 : 0;
}

void user_userinterface(void) { KsFlightFrame_UpdateInput(); }
