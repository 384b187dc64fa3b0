/*
 * Supplies the definitions the snapshot code needs at link time, so the target can run it without
 * the flight or the host timing. The flight's globals start zeroed, and the functions either
 * answer from small tables or accept what they are given. The target picks the edition first; the
 * active profile then follows that choice through the check and the apply. Restores keep none of
 * the data handed to them and only raise a shared counter. The fold passes that counter, the model
 * flags and a set of globals to the target's hash, which is compared before and after a call.
 */
#include "fuzz/snapshot_fuzz_links.h"

#include <cstdint>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/maths/math2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "ostrel/platform/log.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/legacy/startup_settings.h"
#include "port/present/render_capture.h"
#include "port/record/recording_file.h"
#include "port/world/flight_camera.h"
#include "port/world/flight_integration.h"
#include "port/world/flight_timing.h"
#include "port/world/player_timing.h"
#include "port/world/reference_motion.h"

// The type comes from the header's own declaration, array bounds included, so a changed
// declaration needs no edit here. The empty braces zero the whole variable. A name that no
// included header declares does not compile.
#define DEFINE(name) decltype(name) name = {}
DEFINE(calcframerate);
DEFINE(g_PilotObjectRefs);
DEFINE(g_PilotSlotNames);
DEFINE(g_ReplayBufferIndex);
DEFINE(g_ReplayBufferStart);
DEFINE(g_ReplayCapacityFrames);
DEFINE(g_ReplayFrameCount);
DEFINE(g_ReplayInputPointer);
DEFINE(g_ReplayRandomSeed);
DEFINE(g_ReplayRecordedFlightAvailable);
DEFINE(g_ReplayRecording);
DEFINE(g_ReplaySpoolEnabled);
DEFINE(g_backdropModelTypes);
DEFINE(g_backdropNegativeXCount);
DEFINE(g_backdropNegativeYCount);
DEFINE(g_backdropNegativeZCount);
DEFINE(g_backdropPackedDirections);
DEFINE(g_backdropPositiveXCount);
DEFINE(g_backdropPositiveYCount);
DEFINE(g_backdropPositiveZCount);
DEFINE(g_backdropsEnabled);
DEFINE(g_craftExplosionSpawnThreshold);
DEFINE(g_craftTable);
DEFINE(g_currentMissionFile);
DEFINE(g_debrisEnabled);
DEFINE(g_drawMarkingsFlag);
DEFINE(g_elapsedTicks);
DEFINE(g_flightBackdropsPreference);
DEFINE(g_flightBrightnessSetting);
DEFINE(g_flightCamera);
DEFINE(g_flightCraftCollisionsEnabled);
DEFINE(g_flightDebrisPreference);
DEFINE(g_flightDigitalSoundEnabled);
DEFINE(g_flightEngineGlowPreference);
DEFINE(g_flightEngineSoundEnabled);
DEFINE(g_flightGlobalCountdownTimers);
DEFINE(g_flightGraphicsDetailPreset);
DEFINE(g_flightGrimholdDetail);
DEFINE(g_flightHighDetailStarfield);
DEFINE(g_flightInvulnerabilityEnabled);
DEFINE(g_flightMarkingsPreference);
DEFINE(g_flightMusicEnabled);
DEFINE(g_flightMusicVolume);
DEFINE(g_flightOscillator);
DEFINE(g_flightRandomPairs);
DEFINE(g_flightReplayDiskCacheEnabled);
DEFINE(g_flightReplayDiskCacheKB);
DEFINE(g_flightSfxEnabled);
DEFINE(g_flightSfxVolume);
DEFINE(g_flightStarfighterDetail);
DEFINE(g_flightStarshipDetail);
DEFINE(g_flightVoiceEnabled);
DEFINE(g_gameRandomSeed);
DEFINE(g_gateGunTimer);
DEFINE(g_gatePreviousPitch);
DEFINE(g_gatePreviousRoll);
DEFINE(g_gatePreviousX);
DEFINE(g_gatePreviousY);
DEFINE(g_gatePreviousYaw);
DEFINE(g_gatePreviousZ);
DEFINE(g_grimholdDetailLevel);
DEFINE(g_grimholdRenderCraft);
DEFINE(g_grimholdRenderObject);
DEFINE(g_grimholdSurfaceModeActive);
DEFINE(g_hyperspaceAbortAndCollisionsAllowed);
DEFINE(g_hyperspaceEffectObjectCount);
DEFINE(g_hyperspaceSavedBackdropsEnabled);
DEFINE(g_hyperspaceSavedDebrisEnabled);
DEFINE(g_hyperspaceStreakLength);
DEFINE(g_hyperspaceflag);
DEFINE(g_missionCheatOptionsUsed);
DEFINE(g_missionCountdownClock);
DEFINE(g_missionElapsedClock);
DEFINE(g_missionFlightGroupStates);
DEFINE(g_missionFlightGroups);
DEFINE(g_missionHeader);
DEFINE(g_missionObjects);
DEFINE(g_missionRuntimeState);
DEFINE(g_modelLightDirectionX);
DEFINE(g_modelLightDirectionY);
DEFINE(g_modelLightDirectionZ);
DEFINE(g_modelTextureQuality);
DEFINE(g_nextDebrisObjectSlot);
DEFINE(g_objectTable);
DEFINE(g_pilotSlotCraftIndices);
DEFINE(g_pilotSlotFlightGroupIndices);
DEFINE(g_pilotSlotSkillValues);
DEFINE(g_playerFlightState);
DEFINE(g_playerHyperspaceElapsedTicks);
DEFINE(g_provingGroundsCheckpointBlinkTicks);
DEFINE(g_replayviewmode);
DEFINE(g_shipDetailPolyCount);
DEFINE(g_shipDetailValue);
DEFINE(g_simStepScale);
DEFINE(g_starDensity);
DEFINE(g_starshipDetail);
DEFINE(g_surfaceCellDamageStates);
DEFINE(g_surfaceGoalCellHashSlots);
DEFINE(g_surfaceGoalCellKeys);
DEFINE(g_surfaceGunCellCount);
DEFINE(g_surfaceGunCellRefreshTicks);
DEFINE(g_surfaceGunCells);
DEFINE(g_surfaceObjectDetailLimit);
DEFINE(g_surfaceSpecialTargetCollisionMode);
DEFINE(g_surfaceSpecialTargetHit);
DEFINE(g_surfaceVictoryExitSecond);
DEFINE(g_targetHighlightBlinkTicks);
DEFINE(g_targetHighlightObjectAndBlinkBits);
DEFINE(g_trenchObjectDetailLimit);
DEFINE(g_trenchSpecialCellVoicePlayed);
DEFINE(g_unlimitedWeaponsEnabled);
DEFINE(g_warheadGuidanceTable);

namespace {

// The editions' flight profiles as the port has them.
const KsFlightProfile kProfiles[3] = {
    {KS_EDITION_94, KS_EDITION_94, 4000, 4, 120, 19, 16, 116, 64},
    {KS_EDITION_98, KS_EDITION_98, 4000, 8, 211, 69, 50, 116, 64},
    {KS_EDITION_93, KS_EDITION_93, 4237, 4, 120, 19, 16, 116, 64},
};
// Used directly as an index into the three profiles, so it must stay within 0 to 2, and the rows
// must stand in the order of the edition numbers.
KsEditionId s_active = KS_EDITION_98;
// Nothing clears these flags between inputs, so a run starts with what earlier runs set. The
// target therefore compares hashes taken within one run.
uint8_t s_modelFlags[256];
uint32_t s_restores;  // the host timing restores, folded with the live state

}  // namespace

// Must come before the check and the apply, or the active profile is still that of the previous
// input.
void SnapshotFuzz_SetActiveEdition(KsEditionId edition) { s_active = edition; }

// The object, craft, player, camera and mission object tables are missing here because the target
// folds them itself. A variable takes part in the comparison only if one of the two places folds
// it. The order is fixed, since the hash depends on it.
void SnapshotFuzz_FoldLive(const std::function<void(const void*, size_t)>& fold) {
  // The flags and the counter are private to this file, so the target can reach them only through
  // this fold.
  fold(s_modelFlags, sizeof s_modelFlags);
  fold(&s_restores, sizeof s_restores);
  fold(g_missionFlightGroups, sizeof g_missionFlightGroups);
  fold(g_currentMissionFile, sizeof g_currentMissionFile);
  fold(g_PilotSlotNames, sizeof g_PilotSlotNames);
  fold(&g_gameRandomSeed, sizeof g_gameRandomSeed);
  fold(&g_flightOscillator, sizeof g_flightOscillator);
  fold(&g_ReplayFrameCount, sizeof g_ReplayFrameCount);
  fold(&g_ReplayBufferIndex, sizeof g_ReplayBufferIndex);
  fold(&g_nextDebrisObjectSlot, sizeof g_nextDebrisObjectSlot);
  fold(g_backdropModelTypes, sizeof g_backdropModelTypes);
  fold(&g_modelTextureQuality, sizeof g_modelTextureQuality);
}

// Null for a number outside the table, which the timing check below turns into a refusal.
const KsFlightProfile* KsProfile_Flight(KsEditionId edition) {
  return edition >= 0 && edition < 3 ? &kProfiles[edition] : nullptr;
}
const KsFlightProfile* KsProfile_ActiveFlight(void) { return &kProfiles[s_active]; }
int KsProfile_HasActiveFlight(void) { return 1; }
int KsProfile_ActiveFlightRate(void) { return 0; }
int KsProfile_MissionFlightRate(void) { return 0; }
// Accepts rates 0 and 1 and refuses 2 and up. It stores nothing and leaves the restore counter
// alone.
int KsProfile_RestoreMissionTiming(uint32_t rate) { return rate <= 1; }
// The mask keeps any 16-bit number inside the table: 300 reads entry 44, the same entry that 44
// itself uses.
uint8_t KsFlightTypes_ModelFlags(uint16_t number) { return s_modelFlags[number & 255]; }
void KsFlightTypes_SetModelFlags(uint16_t number, uint8_t flags) { s_modelFlags[number & 255] = flags; }
void KsRenderCapture_WorldChanged(void) {}

// The host timing: the record's own rules (the port's check), saves of
// zeros, and restores that take what they are given.
int KsFlightTiming_Check(const KsFlightTimingState* r, int32_t edition, uint32_t rate) {
  const KsFlightProfile* profile = KsProfile_Flight(edition);
  // The record's mode must equal the rate asked for, and both must be 0 or 1.
  if (!r || !profile || r->mode != rate || r->mode > 1) return 0;
  // A remainder as large as the interval would be a whole period, so it must be strictly smaller.
  if (r->reference_interval != profile->reference_interval || r->period_remainder >= r->reference_interval) return 0;
  // The open flag must be exactly 0 or 1 and agree with the ticks: 5 ticks need a flag of 1, and a
  // flag of 2 is always refused.
  if (r->advance_open != (r->advance_ticks != 0 ? 1 : 0)) return 0;
  if (r->advance_open && r->advance_serial == 0) return 0;
  // With no advance open, no period can be due and no movement can be done.
  if (!r->advance_open && (r->period_due || r->movement_done)) return 0;
  // Animation may lag behind the advance and the movement but never lead them.
  if (r->advance_serial < r->animation_serial || r->movement_ticks < r->animation_time) return 0;
  // No pose may be newer than the current advance, and in mode 0 every pose serial must be zero.
  for (uint64_t serial : r->pose_serials)
    if (serial > r->advance_serial || (r->mode == 0 && serial != 0)) return 0;
  // Mode 1 has passed by now. Mode 0 also needs no remainder, no overdue periods, and a period due
  // exactly when an advance is open.
  return r->mode != 0 || (!r->period_remainder && !r->overdue_periods && r->period_due == r->advance_open);
}
void KsFlightTiming_Save(KsFlightTimingState* out) { *out = {}; }
// The comma yields 1 after the count, so this never fails. Because it counts, a refused apply that
// had already restored something would change the hash.
int KsFlightTiming_Restore(const KsFlightTimingState*) { return ++s_restores, 1; }
void KsFlightTiming_BeginSession(void) { ++s_restores; }
void KsFlightIntegration_Save(KsFlightIntegrationState* out) { *out = {}; }
int KsFlightIntegration_Restore(const KsFlightIntegrationState*, char*, size_t) { return ++s_restores, 1; }
// The parameter is really a pointer, so the entries are cleared one by one up to the constant;
// sizeof would give only the pointer's size.
void KsReferenceMotion_Save(KsReferenceMotionEntry out[KS_FLIGHT_WORLD_OBJECTS]) {
  for (uint32_t i = 0; i < KS_FLIGHT_WORLD_OBJECTS; ++i) out[i] = {};
}
void KsReferenceMotion_Restore(const KsReferenceMotionEntry*) { ++s_restores; }
// Either pointer may be null; the other record is still cleared.
void KsPlayerTiming_Save(KsPlayerTimingRecord* record, KsPlayerRecovery* recovery) {
  if (record) *record = {};
  if (recovery) *recovery = {};
}
int KsPlayerTiming_Restore(const KsPlayerTimingRecord*, const KsPlayerRecovery*, char*, size_t) {
  return ++s_restores, 1;
}
// Counts like the full restore, and leaves the message buffer untouched.
int KsPlayerTiming_RestoreRoll(const KsPlayerTimingRecord*, char*, size_t) { return ++s_restores, 1; }
void KsFlightCamera_SaveTiming(KsFlightCameraChase* out) { *out = {}; }
int KsFlightCamera_RestoreTiming(const KsFlightCameraChase*, char*, size_t) { return ++s_restores, 1; }

// The snapshot's log lines (a DOS image without the DOS engine bound) go
// nowhere here.
void Ostrel_LogError(const char*, const char*, ...) {}
