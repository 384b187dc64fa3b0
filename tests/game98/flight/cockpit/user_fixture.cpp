/*
 * Copies a set of flight globals aside before each test, opens a software display, a sound
 * instance and a storage area for the code under test, and takes them down again afterwards. The
 * copies live in file-level statics, so one fixture can be active at a time. Clear empties the
 * world tables, and Craft and Player then fill slots from four craft rows installed beforehand, so
 * SetUp must install the rows first. Tests act through the game's own functions and read the
 * outcome from the call log, the message band, the sound instance and the spool file.
 */
#include "user_fixture.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "game98/flight/cockpit/band_fixture.h"
#include "game98/flight/cockpit/cockpit_shell.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_command.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/soundext.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "support/flight_session_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/software_display.h"
#include "game98/sound/quiet_shell_sound.h"

namespace vantis_test {

// Static, so that the shell's captureless lambdas can append to it. Clear empties it, which drops
// whatever was logged earlier in SetUp.
std::vector<std::string> UserFlight::calls;

namespace {

// The game's music-system instance: no sounds and no back end.
SonaryInstance* s_instance = nullptr;
KsCockpitViewDef s_savedViews[PANEL_VIEWS];

// The preference and switch globals these operations read or write.
struct Globals {
  // Entry i belongs to kPrefs[i]; SetUp and TearDown pair the two by index alone.
  uint8_t prefs[14];
  uint8_t preset, step_scale, music, unmuted, abort;
  uint16_t saved_music;
  uint8_t cheat, audio, surface, light, collisions, invulnerable;
  int32_t brightness;
  // Holds g_flightBrightnessSetting; the renderer's detail levels are kept apart, in
  // s_savedLevels.
  uint8_t detail;
  uint8_t* buffer;
};
Globals s_saved;
KsModelTypeInfo s_savedTypes[MODEL_TYPES_COUNT];
// Four entries suffice because InstallRows overwrites just rows 0 to 3 of g_craftTypeDefs. A fifth
// test row needs this array, the shapes and the loop widened together.
KsCraftTypeDef s_savedRows[4];

// The craft rows these tests fly, whatever earlier tests left in the table:
// 0 four engines, one laser system of four guns and a torpedo launcher;
// 1 two laser systems of two guns; 2 one system of two guns and a missile
// launcher; 3 two systems of three guns.
void InstallRows() {
  struct Shape {
    const char* name;
    uint8_t engines;
    int16_t shield;
    uint8_t systems, guns, launcher;
  };
  const Shape shapes[4] = {{"ROW0", 4, 2500, 1, 4, 149},
                           {"ROW1", 2, 3750, 2, 2, 149},
                           {"ROW2", 2, 2500, 1, 2, 150},
                           {"ROW3", 2, 5000, 2, 3, 149}};
  for (int i = 0; i < 4; ++i) {
    // Zeroed first, because Craft takes a weapon or launcher type of 0 for an empty slot.
    KsCraftTypeDef row = {};
    std::strcpy(row.name, shapes[i].name);
    row.engineCount = shapes[i].engines;
    row.frontShield = row.rearShield = shapes[i].shield;
    row.maxSpeed = 1000;
    row.maxRollRate = 0x4000;
    // Runs on through the laser systems and into the launcher, so that no two share a number; the
    // last number of each range is inclusive. Row 1 gives its systems 0 to 1 and 2 to 3 and its
    // launcher 4 to 5; row 3 gives 0 to 2, 3 to 5, then 6 to 7.
    uint8_t gun = 0;
    for (uint8_t k = 0; k < shapes[i].systems; ++k) {
      row.weaponType[k] = static_cast<uint8_t>(k == 0 ? 143 : 147);
      row.weaponFirst[k] = gun;
      row.weaponLast[k] = static_cast<uint8_t>(gun + shapes[i].guns - 1);
      row.weaponLinks[k] = shapes[i].guns;
      gun = static_cast<uint8_t>(gun + shapes[i].guns);
    }
    row.launcherType[0] = shapes[i].launcher;
    row.launcherFirst[0] = gun;
    row.launcherLast[0] = static_cast<uint8_t>(gun + 1);
    g_craftTypeDefs[i] = row;
  }
}

// The renderer's levels and switches that the preferences and the detail
// presets set, put back whole: later tests read them (the station's trench
// objects drawn and hit, the snapshot's detail block).
struct KeptGlobal {
  void* at;
  size_t size;
};
template <typename T>
constexpr KeptGlobal Keep(T& global) {
  // For an array, T is the array type itself, so the size covers all its elements and not just a
  // pointer.
  return {&global, sizeof global};
}
// The order here is the layout of s_savedLevels: the bytes are saved and put back by walking this
// table, with no tags between them. A new level needs only an entry.
const KeptGlobal kLevels[] = {
    Keep(g_starshipDetail),         Keep(g_craftExplosionSpawnThreshold), Keep(g_hyperspaceEffectObjectCount),
    Keep(g_starDensity),            Keep(g_debrisEnabled),                Keep(g_backdropsEnabled),
    Keep(g_shipDetailValue),        Keep(g_shipDetailPolyCount),          Keep(g_drawMarkingsFlag),
    Keep(g_grimholdDetailLevel),    Keep(g_surfaceObjectDetailLimit),     Keep(g_trenchObjectDetailLimit),
    Keep(g_engineGlowEnabled),      Keep(g_gouraudEnableMask),            Keep(g_flightMusicPlaybackEnabled),
};
std::vector<uint8_t> s_savedLevels;

uint8_t* const kPrefs[14] = {&g_flightGrimholdDetail,      &g_flightStarshipDetail,      &g_flightStarfighterDetail,
                             &g_flightEngineGlowPreference, &g_flightMarkingsPreference,  &g_flightDebrisPreference,
                             &g_flightBackdropsPreference,  &g_flightHighDetailStarfield, &g_flightDigitalSoundEnabled,
                             &g_flightSfxVolume,            &g_flightMusicEnabled,        &g_flightMusicVolume,
                             &g_flightSfxEnabled,           &g_flightVoiceEnabled};

}  // namespace

// A failed assertion leaves SetUp at once, and the test framework still runs TearDown, which
// therefore checks the storage and the sound instance for null.
void UserFlight::SetUp() {
  // The band draws its messages under the flight display's lock.
  ASSERT_TRUE(OpenSoftwareFlightDisplay());
  // The saving has to come before Clear and InstallRows, which overwrite some of these globals,
  // such as the collision and invulnerability switches.
  for (int i = 0; i < 14; ++i) s_saved.prefs[i] = *kPrefs[i];
  s_saved.preset = g_flightGraphicsDetailPreset;
  s_saved.step_scale = g_showSimStepScale;
  s_saved.unmuted = g_flightSfxGroupUnmuted;
  s_saved.abort = g_hyperspaceAbortAndCollisionsAllowed;
  s_saved.saved_music = g_savedShellPreferences.music_enabled;
  s_saved.cheat = g_missionCheatOptionsUsed;
  s_saved.collisions = g_flightCraftCollisionsEnabled;
  s_saved.invulnerable = g_flightInvulnerabilityEnabled;
  s_saved.audio = g_flightAudioMode;
  s_saved.surface = g_grimholdSurfaceModeActive;
  s_saved.light = g_transformLightDirectionToObjectSpace;
  s_saved.brightness = g_flightBrightnessScaleQ8;
  s_saved.detail = g_flightBrightnessSetting;
  s_saved.buffer = g_ReplayBufferStart;
  s_savedLevels.clear();
  for (const KeptGlobal& level : kLevels) {
    const uint8_t* bytes = static_cast<const uint8_t*>(level.at);
    s_savedLevels.insert(s_savedLevels.end(), bytes, bytes + level.size);
  }
  std::memcpy(s_savedTypes, g_modelTypeTable, sizeof s_savedTypes);
  std::memcpy(s_savedRows, g_craftTypeDefs, sizeof s_savedRows);
  InstallRows();
  // Static, so that the address bound below stays valid after SetUp returns; it is built once, by
  // the first test.
  static const KsFlightTypesSim kTypes = spec_typetables();
  vantis_test::BindFlightTypesWithoutDos(&kTypes);
  KsFlightTypes_Init();
  KsFlightTypes_Select(KS_EDITION_98);
  Clear();
  buffer_.assign(KS_FLIGHT_INPUT_BUFFER_BYTES, 0);
  // Both pointers start at the head of the zeroed buffer, in step with the counters that Clear has
  // just set to 0.
  g_ReplayBufferStart = g_ReplayInputPointer = buffer_.data();

  // Every pilot view is defined, so that a view change takes.
  std::memcpy(s_savedViews, g_hudCockpitResourceDescriptors, sizeof s_savedViews);
  for (KsCockpitViewDef& view : g_hudCockpitResourceDescriptors) view.kind = 1;
  // The sound groups and the music over a real music-system instance.
  SonaryHost host = {};
  // Any sound asked for has a null address and size 0, so the instance runs without sample data.
  host.sound_address = [](SonarySoundId) { return static_cast<const uint8_t*>(nullptr); };
  host.sound_size = [](SonarySoundId) { return static_cast<int64_t>(0); };
  host.log = [](void*, int32_t, const char*) {};
  SonarySettings settings = {44100, 1, 4, 1, 0};
  s_instance = sonary_create(&host, &settings, nullptr);
  ASSERT_NE(s_instance, nullptr);
  KsShellSoundLinks levels = vantis_test::QuietShellSound();
  // Reads s_instance at each call and captures nothing, so the instance must exist before the
  // links are bound and the links must go before it is destroyed.
  levels.instance = [] { return s_instance; };
  soundext_Bind(&levels);
  // The recording's spool in storage of its own, the counters and buffer
  // the flight's own and its messages on the band, as the binder has them.
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("user")));
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("work")));
  const std::string user = dir_.Path("user"), work = dir_.Path("work");
  // The description borrows the characters of `user` and `work`, so both strings are named locals
  // that outlive the create call.
  const OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, nullptr, user.c_str(), work.c_str()};
  vfs_ = OstrelVfs_Create(&desc);
  ASSERT_NE(vfs_, nullptr);
  KsStorage_Bind(vfs_);
  const KsReplayFormatServices format = replay_RecordingFormat();
  KsReplayFormat_SetServices(&format);
  // The shell above the flight, through the interface the program registers.
  static const KsCockpitShell kShell = {
      [] { calls.push_back("save preferences"); },
      [] { calls.push_back("rebuild level path"); },
  };
  // Registered after Clear, so the log a test sees starts without shell entries from before.
  KsCockpitShell_Register(&kShell);
  KsFlightFrameServices frame = vantis_test::QuietFlightFrame();
  KsFlightFrame_SetServices(&frame);
}

void UserFlight::TearDown() {
  // Each service is unhooked before the object behind it is destroyed: storage is unbound before
  // the vfs goes, and the sound links before the instance.
  KsCockpitShell_Register(nullptr);
  KsReplayFormat_SetServices(nullptr);
  KsStorage_Bind(nullptr);
  if (vfs_) OstrelVfs_Destroy(vfs_);
  vfs_ = nullptr;
  soundext_Bind(nullptr);
  if (s_instance) sonary_destroy(s_instance);
  s_instance = nullptr;
  // This setting goes to 0 and not to a saved value. The loop after it unwinds nested pauses a
  // test left open, so that the next test starts at depth 0.
  g_musicCdVolumeSetting = 0;
  while (g_frontendPauseDepth > 0) FrontendAudio_Resume();
  std::memcpy(g_hudCockpitResourceDescriptors, s_savedViews, sizeof s_savedViews);
  KsFlightFrame_SetServices(nullptr);
  // Must precede the restores below: Clear sets the collision, invulnerability and hyperspace
  // abort switches itself and would overwrite the saved values.
  Clear();
  KsFlightTypes_Bind(nullptr, nullptr);
  std::memcpy(g_modelTypeTable, s_savedTypes, sizeof s_savedTypes);
  std::memcpy(g_craftTypeDefs, s_savedRows, sizeof s_savedRows);
  g_ReplayBufferStart = s_saved.buffer;
  // Would otherwise still point into buffer_, which is destroyed with the fixture.
  g_ReplayInputPointer = nullptr;
  for (int i = 0; i < 14; ++i) *kPrefs[i] = s_saved.prefs[i];
  g_flightGraphicsDetailPreset = s_saved.preset;
  g_showSimStepScale = s_saved.step_scale;
  g_flightSfxGroupUnmuted = s_saved.unmuted;
  g_hyperspaceAbortAndCollisionsAllowed = s_saved.abort;
  g_savedShellPreferences.music_enabled = s_saved.saved_music;
  g_missionCheatOptionsUsed = s_saved.cheat;
  g_flightCraftCollisionsEnabled = s_saved.collisions;
  g_flightInvulnerabilityEnabled = s_saved.invulnerable;
  g_flightAudioMode = s_saved.audio;
  g_grimholdSurfaceModeActive = s_saved.surface;
  g_transformLightDirectionToObjectSpace = s_saved.light;
  g_flightBrightnessScaleQ8 = s_saved.brightness;
  g_flightBrightnessSetting = s_saved.detail;
  size_t at = 0;
  for (const KeptGlobal& level : kLevels) {
    // Stops before reading past the saved bytes, as when the very first SetUp ended before any
    // were stored.
    if (at + level.size > s_savedLevels.size()) break;
    std::memcpy(level.at, &s_savedLevels[at], level.size);
    at += level.size;
  }
  CloseSoftwareFlightDisplay();
}

// Runs at both ends of a test, so neither the test nor whatever follows it meets old objects. It
// leaves the craft rows, the model types and the buffer pointers alone.
void UserFlight::Clear() {
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  std::memset(g_craftTable, 0, sizeof g_craftTable);
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
  std::memset(&g_flightCamera, 0, sizeof g_flightCamera);
  std::memset(&g_missionRuntimeState, 0, sizeof g_missionRuntimeState);
  std::memset(&g_missionHeader, 0, sizeof g_missionHeader);
  // Zero from the memset would name slot 0, the player's own craft, as the target.
  g_playerFlightState.target = g_playerFlightState.previousTarget = KS_FLIGHT_WORLD_NO_OBJECT;
  g_hyperspaceflag = 0;
  g_replayviewmode = 0;
  g_elapsedTicks = 8;
  g_unlimitedWeaponsEnabled = 0;
  // Collisions are the one switch of these that starts on.
  g_flightCraftCollisionsEnabled = 1, g_flightInvulnerabilityEnabled = 0;
  g_ReplayRecording = 0;
  // With the playback index at 0, RecordsLeft(5) simply makes the frame count 5.
  g_ReplayBufferIndex = g_ReplayFrameCount = g_ReplayCapacityFrames = g_ReplayPlaybackFrameIndex = 0;
  g_ReplayPlaybackActive = g_ReplaySpoolEnabled = g_ReplayMusicActive = 0;
  g_ReplaySavedVolume = 0;
  calcframerate = 0;
  g_quitRequested = 0;
  g_replaySpoolMessagesSuppressed = 0;
  calls.clear();
  g_playerHyperspaceElapsedTicks = 0;
  g_currentActionKey = 0;
  g_scaledInputYaw = g_scaledInputPitch = 0;
  g_flightKeyMods = 0;
  g_replayUiEventConsumed = 0;
  g_hyperspaceAbortAndCollisionsAllowed = 0;
  msg_clearmessagequeue();
  std::memset(g_msgArgTable, 0, sizeof g_msgArgTable);
  std::memset(g_missionFlightGroups, 0, sizeof g_missionFlightGroups);
}

// Fills the same slot number in the object and craft tables and links the two. `definition` picks
// the row, so 0 to 3 give the shapes InstallRows made.
KsCraftState& UserFlight::Craft(uint16_t slot, uint8_t definition, uint8_t type, uint8_t iff, uint8_t genus) {
  KsFlightObject& object = g_objectTable[slot];
  KsCraftState& craft = g_craftTable[slot];
  std::memset(&object, 0, sizeof object);
  // Needed when a slot is used again: the system and launcher counts below are incremented, and
  // would otherwise add to the earlier craft's.
  std::memset(&craft, 0, sizeof craft);
  const KsCraftTypeDef& row = g_craftTypeDefs[definition];
  object.type = type;
  object.genus = genus;
  object.iff = iff;
  object.pitch = 0x4000;
  // A test that writes the axes by hand clears this again, as Targeting does for the player.
  object.orientStale = 1;
  object.owner = slot;
  object.state = &craft;
  craft.definition = definition;
  craft.ionSystemFlags = 0xff;
  craft.systemFlags = 0xff;
  craft.shieldRecharge = craft.laserRecharge = 2;
  craft.shield[0] = row.frontShield;
  craft.shield[1] = row.rearShield;
  // The value for no assigned target; 0 would mean the player's slot.
  craft.assignedTarget = 255;
  uint32_t guns = 0;
  for (int k = 0; k < 4; ++k) {
    craft.weaponSystemType[k] = row.weaponType[k];
    craft.nextGun[k] = row.weaponFirst[k];
    if (row.weaponType[k]) {
      // First and last are both counted, hence the 1. Row 3 gives (2 - 0 + 1) + (5 - 3 + 1) = 6
      // guns in two systems.
      guns += row.weaponLast[k] - row.weaponFirst[k] + 1;
      ++craft.laserSystemCount;
    }
  }
  craft.gunCount = static_cast<uint8_t>(guns);
  for (int k = 0; k < 2; ++k) {
    craft.launcherType[k] = row.launcherType[k];
    // Set for an empty launcher slot too; only the count depends on the type. The test rows fill
    // the first slot alone, so their count is 1.
    craft.launcherMode[k] = 1;
    if (row.launcherType[k]) ++craft.launcherCount;
  }
  // Refers into the table itself, so a test can change the craft through it; another Craft call on
  // the slot, or Clear, wipes what it refers to.
  return craft;
}

// Points the player state at slot 0 and then fills that slot through Craft, with iff and genus
// left at 0. The pointers stay right afterwards because the table entries do not move.
KsCraftState& UserFlight::Player(uint8_t definition, uint8_t type) {
  g_playerFlightState.slot = 0;
  g_playerFlightState.object = &g_objectTable[0];
  g_playerFlightState.craft = &g_craftTable[0];
  g_playerFlightState.craftDefinition = definition;
  g_playerFlightState.engineCount = g_craftTypeDefs[definition].engineCount;
  g_flightCamera.target = 0;
  return Craft(0, definition, type);
}

// Sets the bit for the whole type, so every object of it is affected. A test may clear it again;
// TearDown restores the type table.
void UserFlight::Targetable(uint16_t type) { g_modelTypeTable[type].marks |= MODEL_TYPES_TARGETABLE; }

// Writes the position and nothing else. Call it after Craft, which zeroes the object and its
// coordinates.
void UserFlight::Place(uint16_t slot, int32_t x, int32_t y, int32_t z) {
  KsFlightObject& object = g_objectTable[slot];
  object.x = x, object.y = y, object.z = z;
}

// Matches characters, not numbers: "sound 3" finds both "sound 30" and "sound 33". An empty prefix
// returns the whole log.
std::vector<std::string> UserFlight::CallsOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& call : calls)
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

std::vector<std::string> UserFlight::BandTexts() {
  std::vector<std::string> out;
  // The count below leaves out the shown message, so a count of 0 fits both an empty band and a
  // single message; entry 0 tells them apart.
  if (g_readyMessagePaneQueue[0].templateIndex == MSG_EMPTY) return out;
  for (uint32_t i = 0; i <= g_readyMessageQueueCount; ++i) {
    const KsFlightMessage& m = g_readyMessagePaneQueue[i];
    std::string text;
    // Ends at the zero byte or after MSG_TEXT characters, whichever comes first. The unsigned cast
    // in the test keeps characters from 128 up, which a signed char would make negative and so
    // drop.
    for (size_t k = 0; k < MSG_TEXT && m.text[k]; ++k)
      if (static_cast<unsigned char>(m.text[k]) >= 16) text += m.text[k];
    out.push_back(text);
  }
  return out;
}

// Passes -1 where a volume would go and takes the call's return value as the group's volume.
int32_t UserFlight::GroupVolume(uint32_t group) { return sonary_set_group_volume(s_instance, group, -1); }

// Pauses are counted, so the music is still paused after one resume if two pauses were made.
bool UserFlight::MusicPaused() { return s_instance->pause_count > 0; }

// Looks in the "work" folder that SetUp gave to the storage.
std::string UserFlight::Spooled() const {
  std::string bytes;
  ReadHostFile(dir_.Path("work/input.spl"), &bytes);
  return bytes;
}

void UserFlight::BreakSpool() const {
  // The file has to go first, as a folder cannot take a name that is in use. Having no file to
  // remove is fine, so the result is ignored.
  std::remove(dir_.Path("work/input.spl").c_str());
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("work/input.spl")));
}

// Reading empties the band, so a second call returns nothing. A test that wants the texts as well
// must call BandTexts before this.
std::vector<std::string> UserFlight::Said() {
  std::vector<std::string> out;
  if (g_readyMessagePaneQueue[0].templateIndex != MSG_EMPTY)
    for (uint32_t i = 0; i <= g_readyMessageQueueCount; ++i)
      out.push_back("message " + std::to_string(g_readyMessagePaneQueue[i].templateIndex));
  msg_clearmessagequeue();
  return out;
}

}  // namespace vantis_test
