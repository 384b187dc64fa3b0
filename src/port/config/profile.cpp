/*
 * Decides which edition's constants the front end, the in-flight menus and the flight use, and
 * holds that choice steady for the length of a mission. State is a handful of file-level pointers
 * into constant tables, so comparing two pointers compares editions. Queries about the mission
 * answer from the pinned values while a mission is pinned and from the live settings otherwise.
 * Init comes first; after that a pin precedes activation, and deactivation precedes release.
 * Storage calls back into the same state to learn which edition's files to read.
 */
#include "port/config/profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/edition/flight_types.h"
#include "port/storage/storage.h"

// Indexed by edition: 1994, 1998, 1993.
static const KsFlightProfile kFlightProfiles[3] = {
    {KS_EDITION_94, KS_EDITION_94, 4000, 4, 120, 19, 16, 116, 64},
    {KS_EDITION_98, KS_EDITION_98, 4000, 8, 211, 69, 50, 116, 64},
    {KS_EDITION_93, KS_EDITION_93, 4237, 4, 120, 19, 16, 116, 64},
};

static const KsFrontendProfile kDosFrontend = {0, 320, 200};
static const KsFrontendProfile kWindowsFrontend = {1, 640, 480};

// The front-end queries never answer null: before the first Init they give
// the 1998 front end, which is also what empty settings select.
static const KsFrontendProfile* g_frontend = &kWindowsFrontend;
// Differs from g_frontend while the in-flight menus are selected; storage's front-end edition and
// KsProfile_DosFrontend follow this one.
static const KsFrontendProfile* g_activeFrontend = &kWindowsFrontend;
// Non-null marks a pinned mission. The in-flight front end, rate, laser and classic values below
// count only while it is set.
static const KsFlightProfile* g_mission = nullptr;
static const KsFrontendProfile* g_inflightFrontend = nullptr;
static int g_missionRate = 0;
static uint8_t g_missionLaserConvergence = 0;
static uint8_t g_missionClassic = 0;
// When set it equals g_mission: activation copies the pin, and neither a new pin nor a release can
// replace it during a flight.
static const KsFlightProfile* g_active = nullptr;

static int Fail(char* message, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The constant 0 lets a refusal be written as one return statement. Text longer than the buffer is
// cut and still terminated; a null or zero-sized buffer is skipped.
static int Fail(char* message, size_t capacity, const char* format, ...) {
  if (message && capacity) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, capacity, format, args);
    va_end(args);
  }
  return 0;
}

// Until the configuration has loaded every setting reads as empty or 0,
// which selects the 1998 editions and the native rate.
static const KsSettings* Settings(void) {
  static const KsSettings kUnloaded = {};
  const KsSettings* settings = KsConfig_Settings();
  return settings ? settings : &kUnloaded;
}

static int Year(uint32_t edition) { return KsGameVersion_Year((KsEditionId)edition); }

static int HasInstallation(uint32_t edition) { return KsStorage_HasInstallation((KsEditionId)edition); }

// Unrecognised text falls through to 1998, so the result can index kFlightProfiles without a
// check.
static KsEditionId RequestedEdition(void) {
  const char* version = Settings()->flight_version;
  if (std::strcmp(version, "ks93") == 0) return KS_EDITION_93;
  if (std::strcmp(version, "ks94") == 0) return KS_EDITION_94;
  return KS_EDITION_98;
}

// The in-flight menus the settings choose now ("frontend": the configured
// front end's own).
static const KsFrontendProfile* ChosenInflightFrontend(void) {
  // Resolves "frontend" through g_frontend rather than g_activeFrontend, so the answer does not
  // depend on which menus are showing.
  const char* version = Settings()->inflight_version;
  if (std::strcmp(version, "frontend") == 0) return g_frontend;
  return std::strcmp(version, "ks94") == 0 ? &kDosFrontend : &kWindowsFrontend;
}

// ---------------------------------------------------------------------------
// Storage's editions: the running flight's for flight data, the pinned
// mission's for mission files, the active front end's for the CD probe.

static int StorageActiveFlightEdition(KsEditionId* out_edition) {
  if (!g_active) return 0;
  *out_edition = (KsEditionId)g_active->edition;
  return 1;
}

// This lookup can change state: with no mission pinned, it pins the requested one, and later
// settings changes no longer affect that mission. Success guarantees g_mission is set, which the
// dereference relies on.
static int StoragePinRequestedMission(KsEditionId* out_edition, char* message, size_t capacity) {
  if (!KsProfile_PinRequestedMission(message, capacity)) return 0;
  *out_edition = (KsEditionId)g_mission->edition;
  return 1;
}

static int StorageFrontendEdition(KsEditionId* out_edition) {
  *out_edition = (KsEditionId)g_activeFrontend->edition;
  return 1;
}

static const KsStorageEditionSource kStorageSource = {
    StorageActiveFlightEdition,
    StoragePinRequestedMission,
    StorageFrontendEdition,
};

// ---------------------------------------------------------------------------
// Selection

int KsProfile_Init(char* message, size_t capacity) {
  // The laser and classic values need no reset, since they are read only under a pin and each pin
  // writes them anew.
  g_active = nullptr;
  g_mission = nullptr;
  g_inflightFrontend = nullptr;
  g_missionRate = 0;
  KsFlightTypes_Init();
  KsStorage_SetEditionSource(&kStorageSource);

  g_frontend = g_activeFrontend = std::strcmp(Settings()->frontend_version, "ks94") == 0 ? &kDosFrontend
                                                                                        : &kWindowsFrontend;
  if (!HasInstallation(g_frontend->edition))
    return Fail(message, capacity, "The selected Kestra %d frontend requires its installation folder.",
                Year(g_frontend->edition));
  // Must follow the assignment of g_frontend, which the "frontend" setting resolves to.
  const KsFrontendProfile* inflight = ChosenInflightFrontend();
  if (!HasInstallation(inflight->edition))
    return Fail(message, capacity, "The selected Kestra %d in-flight menus require its installation folder.",
                Year(inflight->edition));
  return 1;
}

const KsFlightProfile* KsProfile_Flight(KsEditionId edition) {
  if (edition < 0 || edition > 2) return nullptr;
  return &kFlightProfiles[edition];
}

const KsFrontendProfile* KsProfile_Frontend(void) { return g_frontend; }

const KsFrontendProfile* KsProfile_InflightFrontend(void) {
  return g_mission ? g_inflightFrontend : ChosenInflightFrontend();
}

// Under a pin, a non-zero argument gives the menus fixed at pinning, even if the settings now name
// others.
const KsFrontendProfile* KsProfile_SelectFrontend(int inflight) {
  g_activeFrontend = inflight ? KsProfile_InflightFrontend() : g_frontend;
  return g_activeFrontend;
}

const KsFrontendProfile* KsProfile_ActiveFrontend(void) { return g_activeFrontend; }

int KsProfile_DosFrontend(void) { return g_activeFrontend->edition == 0; }

const KsFlightProfile* KsProfile_RequestedFlight(void) { return &kFlightProfiles[RequestedEdition()]; }

const KsFlightProfile* KsProfile_MissionFlight(void) { return g_mission ? g_mission : KsProfile_RequestedFlight(); }

const KsFlightProfile* KsProfile_ActiveFlight(void) { return g_active ? g_active : &kFlightProfiles[KS_EDITION_98]; }

int KsProfile_RequestedFlightRate(void) { return Settings()->flight_update_rate; }

int KsProfile_MissionFlightRate(void) { return g_mission ? g_missionRate : KsProfile_RequestedFlightRate(); }

// Without a flight this is 0, the native rate, even when the settings ask for 1.
int KsProfile_ActiveFlightRate(void) { return g_active ? g_missionRate : 0; }

int KsProfile_HasMission(void) { return g_mission != nullptr; }

int KsProfile_HasActiveFlight(void) { return g_active != nullptr; }

int KsProfile_MissionLaserConvergence(void) {
  if (g_mission) return g_missionLaserConvergence;
  return Settings()->laser_convergence != 0;
}

int KsProfile_MissionClassic(void) {
  if (g_mission) return g_mission->edition == KS_EDITION_93 ? 0 : g_missionClassic;
  if (RequestedEdition() == KS_EDITION_93) return 0;
  return Settings()->preferences.classic_missions != 0;
}

// Tests g_active itself, so a mission that is pinned but not yet flying answers 0.
int KsProfile_DosFlight(void) {
  return g_active && (g_active->edition == KS_EDITION_94 || g_active->edition == KS_EDITION_93);
}

// ---------------------------------------------------------------------------
// Pinning and activation

int KsProfile_PinMission(KsEditionId edition, char* message, size_t capacity) {
  const KsFlightProfile* profile = KsProfile_Flight(edition);
  if (!profile) return Fail(message, capacity, "Unsupported flight version.");
  // Pinning the same edition again succeeds without rereading the settings. If the rate was 0 at
  // the first pin and the setting is now 1, the mission keeps 0.
  if (g_mission && g_mission == profile) return 1;
  if (g_mission || g_active)
    return Fail(message, capacity, "The prepared mission owns its flight version until mission selection.");
  if (!HasInstallation(profile->edition))
    return Fail(message, capacity, "Kestra %d flight requires its installation folder.", Year(profile->edition));
  // Flight and menus may need different installations: a 1994 flight with 1998 in-flight menus
  // requires both. Both checks come before the first assignment, so a refused pin leaves nothing
  // half set.
  const KsFrontendProfile* inflight = ChosenInflightFrontend();
  if (!HasInstallation(inflight->edition))
    return Fail(message, capacity, "Kestra %d in-flight menus require its installation folder.",
                Year(inflight->edition));

  const KsSettings* settings = Settings();
  g_inflightFrontend = inflight;
  g_mission = profile;
  g_missionRate = settings->flight_update_rate;
  g_missionLaserConvergence = settings->laser_convergence != 0;
  g_missionClassic = edition == KS_EDITION_93 ? 0 : settings->preferences.classic_missions;
  return 1;
}

int KsProfile_PinRequestedMission(char* message, size_t capacity) {
  if (g_mission) return 1;
  return KsProfile_PinMission(RequestedEdition(), message, capacity);
}

int KsProfile_ActivateFlight(char* message, size_t capacity) {
  if (g_active) return Fail(message, capacity, "A flight task already owns the active profile.");
  // A flight started without a prepared mission pins the requested one here; if that fails,
  // g_active stays null and the pin's message reaches the caller.
  if (!g_mission && !KsProfile_PinRequestedMission(message, capacity)) return 0;
  g_active = g_mission;
  return 1;
}

// The pin is left in place, so a resumed flight gets the same edition, rate and flags.
void KsProfile_DeactivateFlight(void) { g_active = nullptr; }

int KsProfile_ReleaseMission(void) {
  // Clearing the pin under a running flight would leave g_active without the mission values it is
  // read with.
  if (g_active) return 0;
  g_mission = nullptr;
  g_inflightFrontend = nullptr;
  g_missionRate = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Restoring from a recording

int KsProfile_RestoreMissionContent(int classic) {
  // A recording stores the flag as one bit; any non-zero value means set.
  uint8_t flag = classic != 0;
  if (!g_mission) return 0;
  if (flag && g_mission->edition == KS_EDITION_93) return 0;
  // Once a flight runs, the flag can be confirmed but not changed. With 0 pinned, a recording's 1
  // is refused during the flight but accepted before activation.
  if (g_active && flag != g_missionClassic) return 0;
  g_missionClassic = flag;
  return 1;
}

int KsProfile_RestoreMissionTiming(uint32_t rate) {
  // Accepts 0 and 1. Unlike the classic flag, the rate may change during a flight, and
  // KsProfile_ActiveFlightRate reports the new value at once.
  if (!g_mission || rate > 1) return 0;
  g_missionRate = (int)rate;
  return 1;
}

int KsProfile_RestoreMissionLaserConvergence(int flag) {
  if (!g_mission) return 0;
  g_missionLaserConvergence = flag != 0;
  return 1;
}
