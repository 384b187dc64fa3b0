/*
 * Pushes gameplay switches from the settings into a running flight and writes the options in force
 * into its input recording. The apply call compares settings with the flight's switches through
 * the preferences' hooks, and on a difference writes all three, applies them and then records an
 * options group. That group is a marker record followed by two option records, all stored at the
 * shared input pointer, which moves on with each record. The option records can also be written
 * without the marker by outside callers.
 */
#include "port/flight/flight_preferences.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/settings.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_input.h"
#include "port/world/flight_world.h"

// The gameplay switches are the flight's own, reached through the
// preferences' hooks, which the binder fills. Nothing stands in for an
// unbound one (the binding test names it): it reads as its default, takes no
// write and never counts as changed.
enum : uint8_t { kCollisionsByDefault = 1 };
static uint8_t Read(const uint8_t* bound, uint8_t unbound) { return bound ? *bound : unbound; }
static void Write(uint8_t* bound, uint8_t value) {
  if (bound) *bound = value;
}
static bool Differs(const uint8_t* bound, uint8_t value) { return bound && *bound != value; }

// The next input record's 13 bytes at the flight input pointer, or null
// when the input buffer has no room for one.
static uint8_t* NextSlot(void) {
  const KsFlightInputServices* input = KsFlightInput_Services();
  uint8_t* at = *input->replay_input_pointer;
  uint8_t* start = *input->replay_buffer_start;
  // The order test comes before the subtraction, since a pointer below the start would turn into a
  // huge unsigned offset. A record that ends exactly at the buffer's end still fits.
  if (!at || !start || at < start || (size_t)(at - start) + KS_FLIGHT_INPUT_RECORD_SIZE > KS_FLIGHT_INPUT_BUFFER_BYTES)
    return nullptr;
  return at;
}

// Writes one record (bytes 0..7, then zeros) and counts it.
static int WriteRecord(const uint8_t bytes[8]) {
  uint8_t* at = NextSlot();
  if (!at) return 0;
  std::memset(at, 0, KS_FLIGHT_INPUT_RECORD_SIZE);
  std::memcpy(at, bytes, 8);
  const KsFlightInputServices* input = KsFlightInput_Services();
  *input->replay_input_pointer = at + KS_FLIGHT_INPUT_RECORD_SIZE;
  input->next_replay_store();
  return 1;
}

void KsFlightPreferences_RecordOptions(void) {
  const KsPreferencesHooks* hooks = KsPreferences_Hooks();
  const uint8_t first[8] = {Read(hooks->unlimited_weapons, 0),
                            Read(hooks->invulnerable, 0),
                            g_flightDebrisPreference,
                            g_flightBackdropsPreference,
                            g_flightStarshipDetail,
                            g_flightHighDetailStarfield,
                            g_flightStarfighterDetail,
                            g_flightGrimholdDetail};
  const uint8_t second[8] = {Read(hooks->craft_collisions, kCollisionsByDefault),
                             g_flightMarkingsPreference,
                             g_flightMusicEnabled,
                             g_flightMusicVolume,
                             g_flightSfxEnabled,
                             g_flightSfxVolume,
                             (uint8_t)(g_flightVoiceEnabled * 2 + g_flightDigitalSoundEnabled),
                             g_flightEngineGlowPreference};
  // The second record goes in only after the first, so a full buffer never leaves the second
  // without its partner.
  if (WriteRecord(first)) WriteRecord(second);
}

static void StopRecording(int message) {
  const KsFlightInputServices* input = KsFlightInput_Services();
  *input->recording = 0;
  if (message) input->message(message);
}

// The marker record and the options group, when the recording has room for
// three more records.
static void RecordOptionsGroup(void) {
  const KsPreferencesHooks* hooks = KsPreferences_Hooks();
  const KsFlightInputServices* input = KsFlightInput_Services();
  if (*input->recording != 1) return;
  uint32_t& frames = *input->recorded_frames;
  uint32_t& index = *input->buffer_index;
  const uint32_t capacity = hooks->recording_capacity ? *hooks->recording_capacity : 0;
  const int spooling = hooks->spool_enabled ? *hooks->spool_enabled : 0;
  // The sum is widened so a count near the 32-bit limit cannot wrap. With a capacity of 100, 97
  // frames pass and 98 stop the recording; an unbound capacity reads as 0 and stops it too.
  if ((uint64_t)frames + 3 > capacity) {
    StopRecording(59);
    return;
  }
  if (!spooling) {
    if (index >= 1021) {
      StopRecording(59);
      return;
    }
  } else if (KS_FLIGHT_INPUT_BUFFER_RECORDS - index < 3) {
    if (!input->spool_input()) {
      StopRecording(0);
      // A failed spool takes the buffered records back out of the count: 500 frames with an index
      // of 200 leave 300.
      frames = frames >= index ? frames - index : 0;
    }
    // The buffer starts over whether or not the spool succeeded; only a recording still running
    // goes on to the marker.
    index = 0;
    *input->replay_input_pointer = *input->replay_buffer_start;
    if (*input->recording != 1) return;
  }
  const KsFlightWorld* world = KsFlightWorld_Get();
  // The last byte keeps the low eight bits of the tick count, so 300 is stored as 44.
  const uint8_t marker[8] = {KS_FLIGHT_INPUT_OPTIONS_KEY, 0, 0, 0, 0, 0, 0, (uint8_t)(*world->elapsed_ticks & 0xFF)};
  if (WriteRecord(marker)) KsFlightPreferences_RecordOptions();
}

int KsFlightPreferences_ApplyGameplay(void) {
  const KsPreferencesHooks* hooks = KsPreferences_Hooks();
  const KsFlightWorld* world = KsFlightWorld_Get();
  // A change made during these phases isn't lost: the comparison below finds it on a later call.
  if (*world->replay_view_mode || *world->hyperspace || world->player->ejected) return 0;
  const KsSettings* settings = KsConfig_Settings();
  if (!settings) return 0;
  const uint8_t collisions = settings->starfighter_collision_damage ? 1 : 0;
  const uint8_t invulnerable = settings->player_invulnerable ? 1 : 0;
  const uint8_t unlimited = settings->unlimited_ammunition ? 1 : 0;
  if (!Differs(hooks->craft_collisions, collisions) && !Differs(hooks->invulnerable, invulnerable) &&
      !Differs(hooks->unlimited_weapons, unlimited))
    return 0;
  // The switches must be written before the group is recorded, because the option records read
  // them back through the same hooks.
  Write(hooks->craft_collisions, collisions);
  Write(hooks->invulnerable, invulnerable);
  Write(hooks->unlimited_weapons, unlimited);
  hooks->apply_flight();
  RecordOptionsGroup();
  const KsFlightFrameServices* frame = KsFlightFrame_Services();
  *frame->replay_event_consumed = 1;
  return 1;
}
