// Edition profiles: which edition runs the front end, the in-flight menus and
// the flight, as fixed records of each edition's constants. A prepared
// mission pins its flight edition, update rate, laser convergence and
// classic-missions flag until the player is back at mission selection,
// whatever the settings say meanwhile; a flight task activates the pinned
// profile for its lifetime.
//
// Unpinned -> pinned (briefing) -> active (flight task) -> pinned (flight
// ended or suspended) -> unpinned (mission selection). Refusals return 0 with
// a message in the caller's buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/storage/game_version.h"

struct KsFlightProfile {
  uint32_t edition;                 // engine, object numbering, capture and recording identity
  uint32_t content;                 // the edition whose mission content is read
  uint16_t timer_period_us;         // the elapsed-tick timer's period during flights
  uint16_t reference_interval;      // ticks per reference period of flight timing
  uint16_t object_type_count;       // bounds type numbers in captures and recordings
  uint16_t craft_definition_count;  // checked by recordings
  uint16_t component_slots;         // model components kept per craft in the capture
  uint16_t object_slots;            // flight object slots
  uint16_t mission_object_slots;    // mission object slots (targets from 0x3800 up)
};
static_assert(sizeof(KsFlightProfile) == 24, "flight profile is 24 bytes");
static_assert(offsetof(KsFlightProfile, timer_period_us) == 8, "flight profile layout");
static_assert(offsetof(KsFlightProfile, mission_object_slots) == 20, "flight profile layout");

struct KsFrontendProfile {
  uint32_t edition;  // 0 the DOS front end, 1 the 1998 front end
  uint32_t width;    // logical size
  uint32_t height;
};

// Selection. Init resets every pin, builds the flight object types, selects
// the configured front end and checks that it and the in-flight menus have
// their installations; it also makes storage take its flight, mission and
// front-end editions from here.
int KsProfile_Init(char* message, size_t capacity);
const KsFlightProfile* KsProfile_Flight(KsEditionId edition);  // null for an unknown edition
const KsFrontendProfile* KsProfile_Frontend(void);
const KsFrontendProfile* KsProfile_InflightFrontend(void);
const KsFrontendProfile* KsProfile_SelectFrontend(int inflight);
const KsFrontendProfile* KsProfile_ActiveFrontend(void);
int KsProfile_DosFrontend(void);
const KsFlightProfile* KsProfile_RequestedFlight(void);
const KsFlightProfile* KsProfile_MissionFlight(void);
const KsFlightProfile* KsProfile_ActiveFlight(void);  // the 1998 profile when no flight runs
int KsProfile_RequestedFlightRate(void);              // 0 native, 1 unlocked
int KsProfile_MissionFlightRate(void);
int KsProfile_ActiveFlightRate(void);
int KsProfile_HasMission(void);
int KsProfile_HasActiveFlight(void);
int KsProfile_MissionLaserConvergence(void);
int KsProfile_MissionClassic(void);
int KsProfile_DosFlight(void);

// Pinning and activation.
int KsProfile_PinMission(KsEditionId edition, char* message, size_t capacity);
int KsProfile_PinRequestedMission(char* message, size_t capacity);
int KsProfile_ActivateFlight(char* message, size_t capacity);
void KsProfile_DeactivateFlight(void);
int KsProfile_ReleaseMission(void);  // 0 while a flight is active

// Restoring the pinned values a recording was made with; 1 or 0.
int KsProfile_RestoreMissionContent(int classic);
int KsProfile_RestoreMissionTiming(uint32_t rate);
int KsProfile_RestoreMissionLaserConvergence(int flag);
