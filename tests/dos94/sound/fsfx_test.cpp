/*
 * Checks the DOS flight sounds from the volume arithmetic up to whole scenes with voices, fly-by
 * and engine hum. The first tests call pure functions; the others use the FlightSfx fixture, which
 * saves the flight's global tables, replaces them with an almost empty flight and restores them
 * afterwards. Most of these load a generated sound bank, place craft in the tables, call a trigger
 * or update function and then ask the music system what is playing. A slot number serves both as
 * the index in the bank's handle table and as the sound id there.
 */
#include "dos94/sound/fsfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dos94/sound/gamesnd.h"
#include "game98/maths/transfm2.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/config/settings.h"
#include "port/flight/flight_mode.h"
#include "port/session/port.h"
#include "port/session/session_fixture.h"
#include "port/storage/game_version.h"
#include "port/storage/storage.h"
#include "sonary/core/commands.h"
#include "support/blast_archive.h"
#include "support/voc_writer.h"

namespace vantis_test {
namespace {

TEST(FlightSfxVolume, SlotTablesGiveFullVolumeAndRange) {
  struct Case {
    int32_t slot;
    uint32_t full, range;
  };
  // Slot 12 has the longest range here, six times the common 8,192, and slot 0 has neither volume
  // nor range.
  const Case cases[] = {{0, 0, 0},        {4, 72, 8192},    {11, 80, 10240}, {12, 127, 49152}, {16, 104, 24576},
                        {18, 112, 8192},  {21, 127, 8192},  {23, 96, 8192},  {35, 80, 8192},   {41, 112, 8192},
                        {42, 112, 8192},  {78, 112, 8192}};
  for (const Case& c : cases) {
    EXPECT_EQ(Dos94_fsfx_FullVolume(c.slot), c.full) << c.slot;
    EXPECT_EQ(Dos94_fsfx_AttenuationRange(c.slot), c.range) << c.slot;
  }
}

TEST(FlightSfxVolume, DistanceFallsToAQuarterAnEighthAndNothing) {
  struct Case {
    int32_t slot;
    uint32_t distance, volume;
  };
  // Inside the range the volume is a quarter of the full one plus (8192 - distance) x 84 / 7936,
  // truncated. At 8,191 the second part is 84 / 7936 = 0, leaving 28. At 0 it is 688128 / 7936 =
  // 86, and 28 + 86 = 114 lies above the slot's full volume of 112, which is why a cap at 127 is
  // needed as well.
  const Case cases[] = {
      {18, 8192, 112 / 4},       // at the range
      {18, 8191, 28},            // just inside: the quarter plus a sliver, truncated
      {18, 16384, 112 / 8},      // twice the range
      {18, 32767, 112 / 8},      // just short of four times
      {18, 32768, 0},            // four times the range
      {12, 98304, 127 / 8},      // the long-range slot is still heard
      {18, 0, 114},              // at the camera: 28 + 8192 x 84 / 7936
      {19, 0, 127},              // capped
      {0, 5, 0},                 // the empty slots are silent
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dos94_fsfx_DistanceVolume(c.slot, c.distance), c.volume) << c.slot << " at " << c.distance;
}

TEST(FlightSfxVolume, RoughDistanceIsTheLargestAxisPlusAQuarterOfTheOthers) {
  EXPECT_EQ(Dos94_fsfx_RoughDistance(100, -40, 8), 100u + 10u + 2u);
  // Signs are ignored and each quarter is truncated on its own, so the 3 adds nothing. When two
  // axes tie at 400, one counts whole and the other as 100.
  EXPECT_EQ(Dos94_fsfx_RoughDistance(-3, 400, -400), 400u + 100u + 0u);
  EXPECT_EQ(Dos94_fsfx_RoughDistance(0, 0, 0), 0u);
}

// ---- the flight world the effects read --------------------------------

constexpr uint16_t kPlayer = 0;
// Object numbers from the base upwards mean mission objects; this one stands for
// g_missionObjects[2].
constexpr int32_t kMissionObject = DOS94_FSFX_MISSION_OBJECT_BASE + 2;

// The parts of the flight's own tables and switches the effects read, as a
// whole, so that a test can put them back.
struct FlightState {
  KsFlightObject objects[FLIGHTOBJ_SLOTS];
  KsCraftState craft[FLIGHTOBJ_CRAFT];
  KsMissionObject mission_objects[FLIGHTOBJ_MISSION_OBJECTS];
  KsPlayerFlightState player;
  KsFlightCameraState camera;
  int32_t view[9];
  uint8_t sfx, volume, voice, engine, surface, suppressed;

  // The camera matrix lives in nine separate globals. This maps 0 to 8 onto them row by row, so
  // that 5 is g_camMatR1_Z, and lets the matrix be saved and restored in a loop.
  static int32_t* View(int i) {
    static int32_t* const rows[9] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y,
                                     &g_camMatR1_Z, &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z};
    return rows[i];
  }
  // Must mirror Put: a global that a test changes has to be added to the struct and to both
  // functions, or it leaks into later tests. The state pointers in the object table point into
  // g_craftTable and not into this copy, so they still fit after Put.
  static FlightState Take() {
    FlightState s;
    std::memcpy(s.objects, g_objectTable, sizeof s.objects);
    std::memcpy(s.craft, g_craftTable, sizeof s.craft);
    std::memcpy(s.mission_objects, g_missionObjects, sizeof s.mission_objects);
    s.player = g_playerFlightState;
    s.camera = g_flightCamera;
    for (int i = 0; i < 9; ++i) s.view[i] = *View(i);
    s.sfx = g_flightSfxEnabled, s.volume = g_flightSfxVolume, s.voice = g_flightVoiceEnabled;
    s.engine = g_flightEngineSoundEnabled, s.surface = g_grimholdSurfaceModeActive;
    s.suppressed = g_playerEngineLoopSuppressed;
    return s;
  }
  void Put() const {
    std::memcpy(g_objectTable, objects, sizeof objects);
    std::memcpy(g_craftTable, craft, sizeof craft);
    std::memcpy(g_missionObjects, mission_objects, sizeof mission_objects);
    g_playerFlightState = player;
    g_flightCamera = camera;
    for (int i = 0; i < 9; ++i) *View(i) = view[i];
    g_flightSfxEnabled = sfx, g_flightSfxVolume = volume, g_flightVoiceEnabled = voice;
    g_flightEngineSoundEnabled = engine, g_grimholdSurfaceModeActive = surface;
    g_playerEngineLoopSuppressed = suppressed;
  }
};

// A 16-bit angle of (x, y), x forward, in the flight code's unwrapped range,
// from the floating-point arctangent: the oracle for the pan's angle.
int32_t ReferenceArctan(int32_t y, int32_t x) {
  // Half a turn is 32,768 units, so 90 degrees is 16,384. For y = 100 and x = 1000 the result is
  // 1,040.
  int32_t a = (int32_t)std::lround(std::atan2((double)y, (double)x) * 32768.0 / M_PI);
  // Angles below -90 degrees move up by a full turn: -135 degrees is -24,576 and becomes 40,960.
  return a < -0x4000 ? a + 0x10000 : a;
}

const char kBankPath[] = "Kestra Data/RESOURCE\\BLAST.VRF";

class FlightSfx : public GameHost {
 protected:
  // An empty flight in the flight's own tables: the player's craft of type
  // 1 in slot 0 at the origin, every switch on, the camera at the origin
  // looking along +y with z up.
  void SetUp() override {
    GameHost::SetUp();
    // A failed base setup returns before saved_ is filled, and TearDown tests the pointer for that
    // reason.
    if (HasFatalFailure()) return;
    saved_ = std::make_unique<FlightState>(FlightState::Take());
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    g_playerFlightState = KsPlayerFlightState{};
    g_playerFlightState.slot = kPlayer;
    g_flightCamera = KsFlightCameraState{};
    for (int i = 0; i < 9; ++i) *FlightState::View(i) = 0;
    // A value of 32,768 stands for one. Row 0 is the camera's right (x), row 1 its up (z) and row
    // 2 its forward direction (y).
    g_camMatR0_X = g_camMatR1_Z = g_camMatR2_Y = 32768;
    g_flightSfxEnabled = g_flightVoiceEnabled = g_flightEngineSoundEnabled = 1;
    g_flightSfxVolume = 10;
    g_grimholdSurfaceModeActive = g_playerEngineLoopSuppressed = 0;
    Craft(kPlayer, 1, 0, 0, 0);
    g_shellPreferences.sfx_enabled = 1;
    KsFlightMode_SetSounds(Dos94_fsfx_FlightModeSounds());
  }
  void TearDown() override {
    // The sounds are unloaded before the layer closes and before their table is unbound. A test
    // may have closed the layer already, as the one on switches does.
    KsFlightMode_UnloadSounds();
    Dos94_gamesnd_Close_Pre_Sonary();
    KsFlightMode_SetSounds(nullptr);
    g_shellPreferences = ShellPreferences{};
    if (saved_) saved_->Put();
    GameHost::TearDown();
  }
  // A craft in the object table with its craft record, active, standing,
  // its own owner, placed where it was last frame as well.
  static KsFlightObject& Craft(int slot, uint16_t type, int32_t x, int32_t y, int32_t z) {
    // Both records are reset first, so reusing a slot leaves nothing behind. The reference
    // returned lets a caller set a further field, such as speed or iff, in the same statement.
    KsFlightObject& o = g_objectTable[slot];
    KsCraftState& c = g_craftTable[slot];
    o = KsFlightObject{};
    c = KsCraftState{};
    o.type = type;
    o.x = o.prevX = x;
    o.y = o.prevY = y;
    o.z = o.prevZ = z;
    // Being its own owner keeps the craft's sounds from counting as the player's, which have a
    // higher priority.
    o.owner = (uint16_t)slot;
    o.state = &c;
    // Bit 0 makes the craft active. The engine bit 0x40 stays clear, so the hum is silent until a
    // test sets it.
    c.ionSystemFlags = 1;
    c.identity = 1;
    return o;
  }
  static KsCraftState& CraftOf(int slot) { return g_craftTable[slot]; }
  void WriteBank(const std::string& edition_folder, const std::string& bytes) {
    ASSERT_TRUE(WriteHostFile(dir_.Path(edition_folder + "/Kestra Data/RESOURCE/BLAST.VRF"), bytes));
  }
  // Setup, the bank on disc, the sound layer open and the bank loaded.
  void Open(const std::string& bank = VrfBytes(BlastArchive())) {
    RunSetup();
    WriteBank("ks98", bank);
    ASSERT_EQ(Dos94_gamesnd_Open_Pre_Sonary(), 1);
    // The 75 sounds are 72 effects and voices in slots 4 to 75, then three engine loops in slots
    // 76 to 78.
    ASSERT_EQ(Dos94_fsfx_loadsfx(";RESOURCE\\BLAST.VRF"), 75);
  }
  int32_t Param(int32_t slot, int32_t param) { return sonary_get_param(g_dos94Sonary, (SonarySoundId)slot, param); }
  bool Playing(int32_t slot) { return Param(slot, SONARY_PARAM_INSTANCES) > 0; }

  std::unique_ptr<FlightState> saved_;
};

// Loads a bank, compares the stored bytes of its first entry and of an engine loop with their
// source, then unloads all of it. Afterwards the playing sound, the handles and the data pointers
// must all be gone, since a handle left behind would refer to a sound the music system no longer
// knows.
TEST_F(FlightSfx, TheBankFillsSlotsFourToSeventyEightAndTheFlightModeForgetsIt) {
  Open();
  EXPECT_EQ(g_fsfxLoaded, 1);
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(g_fsfxLoadedSoundHandles[slot], 0) << slot;
  for (int slot = 4; slot <= 78; ++slot) EXPECT_NE(g_fsfxLoadedSoundHandles[slot], 0) << slot;
  const std::vector<uint8_t> first = LoopingVoc(0), engine = LoopingVoc(200);
  ASSERT_EQ(Dos94_fsfx_SoundSize(4), (int64_t)first.size());
  EXPECT_EQ(std::vector<uint8_t>(Dos94_fsfx_SoundData(4), Dos94_fsfx_SoundData(4) + first.size()), first);
  EXPECT_EQ(std::vector<uint8_t>(Dos94_fsfx_SoundData(77), Dos94_fsfx_SoundData(77) + engine.size()), engine);
  // The music system reads the slot through the game sound layer.
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(75), Dos94_fsfx_SoundData(75));

  ASSERT_EQ(Dos94_fsfx_triggersfx(30, DOS94_FSFX_NO_OBJECT), 1);
  j_Sound_UnloadAllEffects();
  EXPECT_FALSE(Playing(30)) << "forgotten by the music system";
  EXPECT_EQ(g_fsfxLoaded, 0);
  for (int slot = 0; slot < DOS94_FSFX_SLOT_COUNT; ++slot) EXPECT_EQ(g_fsfxLoadedSoundHandles[slot], 0) << slot;
  EXPECT_EQ(Dos94_fsfx_SoundData(4), nullptr);
}

// Every fault of the archive fails the load and the run with one message
// and leaves no slot behind.
TEST_F(FlightSfx, ADamagedArchiveFailsTheRunAndLeavesNoSlot) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string long_map = VrfBytes(BlastArchive());
  // Records are 16 bytes long, so 75 of them take 1,200 bytes and fit, while 76 take 1,216. The
  // length is stored low byte first: 0xC0, then 0x04.
  long_map[12] = (char)(1216 & 0xFF), long_map[13] = (char)(1216 >> 8);  // 76 records: beyond 1,215 bytes
  VrfWriter wrong_type = BlastArchive();
  std::string wrong = VrfBytes(wrong_type);
  wrong.replace(wrong_type.ChunkOffset(5), 4, "WAVE");
  VrfWriter sized = BlastArchive();
  std::string zero = VrfBytes(sized), past_end = VrfBytes(sized);
  // The size field lies 12 bytes into the entry's header. Both damaged copies come from the same
  // archive, so one offset serves for the two.
  const size_t size_at = sized.ChunkOffset(3) + 12;
  zero.replace(size_at, 4, std::string(4, '\0'));
  // The explicit length keeps the zero byte in the string. Read low byte first, the size is
  // 16,777,215, far beyond the end of the file.
  past_end.replace(size_at, 4, std::string("\xFF\xFF\xFF\x00", 4));
  const std::vector<std::string> short_names = {"ksenglp", "tnenglp"};
  const Case cases[] = {
      {"a map beyond 1,215 bytes", long_map},
      {"an entry that is neither effect nor voice", wrong},
      {"an empty entry", zero},
      {"an entry past the end", past_end},
      {"a wrong engine-loop name", VrfBytes(BlastArchive({"ksenglp", "xxenglp", "pkenglp"}))},
      {"too few entries for the engine loops", VrfBytes(BlastArchive(short_names))},
      {"a map with too few entries", VrfBytes(VrfWriter().Add("BLAS", "one", LoopingVoc(1)))},
      {"a truncated file", VrfBytes(BlastArchive()).substr(0, 3000)},
  };
  RunSetup();
  ASSERT_EQ(Dos94_gamesnd_Open_Pre_Sonary(), 1);
  for (const Case& c : cases) {
    WriteBank("ks98", c.bytes);
    // A new capture for each case, so that the message found comes from this load and not from an
    // earlier one.
    LogCapture log;
    EXPECT_EQ(Dos94_fsfx_loadsfx(";RESOURCE\\BLAST.VRF"), 0) << c.what;
    EXPECT_TRUE(log.Contains("Cannot load Kestra 1998 flight sounds from " + dir_.Path("ks98") +
                             "/Kestra Data/RESOURCE/BLAST.VRF."))
        << c.what;
    EXPECT_EQ(KsPort_GetExitCode(), 1) << c.what;
    EXPECT_EQ(g_fsfxLoaded, 0) << c.what;
    for (int slot = 0; slot < DOS94_FSFX_SLOT_COUNT; ++slot)
      ASSERT_EQ(g_fsfxLoadedSoundHandles[slot], 0) << c.what << ": slot " << slot;
  }
  // Makes sure the folder is there, so the failure below is due to the missing file alone.
  ASSERT_TRUE(HostPathExists(dir_.Path("ks98")));
  std::remove(dir_.Path("ks98/Kestra Data/RESOURCE/BLAST.VRF").c_str());
  LogCapture log;
  EXPECT_EQ(Dos94_fsfx_loadsfx(";RESOURCE\\BLAST.VRF"), 0);
  EXPECT_TRUE(log.Contains("Cannot load Kestra 1998 flight sounds")) << "a missing archive";
}

// Flies with the 1994 edition pinned and the 1998 installation unbound, using a bank without
// engine loops. The load must then succeed with 72 sounds, and the engine update must leave the
// empty slots 76 to 78 alone.
TEST_F(FlightSfx, WithoutThe1998InstallationOnlyTheEffectsLoadAndNoEngineHums) {
  RunSetup("", true);
  WriteBank("ks94", VrfBytes(BlastArchive({})));
  OstrelVfs* ks94 = KsStorage_InstallationVfs(KS_EDITION_94);
  OstrelVfs* ks98 = KsStorage_InstallationVfs(KS_EDITION_98);
  char message[256] = "";
  ASSERT_EQ(KsProfile_PinMission(KS_EDITION_94, message, sizeof message), 1) << message;
  ASSERT_EQ(KsProfile_ActivateFlight(message, sizeof message), 1) << message;
  ASSERT_EQ(Dos94_gamesnd_Open_Pre_Sonary(), 1);
  // The second argument is the 1994 installation and the third the 1998 one, left null here. Both
  // pointers were fetched beforehand, so the last line can bind them again.
  KsStorage_BindInstallations(nullptr, ks94, nullptr);

  EXPECT_EQ(Dos94_fsfx_loadsfx("+RESOURCE\\BLAST.VRF"), 72);
  EXPECT_NE(g_fsfxLoadedSoundHandles[75], 0);
  for (int slot = 76; slot <= 78; ++slot) EXPECT_EQ(g_fsfxLoadedSoundHandles[slot], 0) << slot;
  // With the engine bit set, the hum would be allowed to start, so the silence comes from the
  // missing loops.
  CraftOf(kPlayer).ionSystemFlags = 0x40;
  KsPlayerEngine_Update();
  for (int slot = 76; slot <= 78; ++slot) EXPECT_FALSE(Playing(slot)) << slot;

  KsProfile_DeactivateFlight();
  KsProfile_ReleaseMission();
  KsStorage_BindInstallations(nullptr, ks94, ks98);
}

// Where a placed sound is heard from the camera, which looks along +y.
TEST_F(FlightSfx, PanAndRearVolumeFollowTheSourcesDirection) {
  struct Case {
    const char* where;
    int32_t x, y, z;
    int32_t pan;
    uint32_t volume;  // of 100
  };
  // Pan is 64 plus the angle to the right shifted down by 7, held within 0 to 127. Slightly right
  // gives 1040 >> 7 = 8 and so 72; at 90 degrees 16384 >> 7 = 128 takes it past the end. Straight
  // behind halves the volume, and 45 degrees off that line leaves three quarters.
  const Case cases[] = {
      {"ahead", 0, 1000, 0, 64, 100},
      {"at the right", 1000, 0, 0, 127, 100},
      {"at the left", -1000, 0, 0, 0, 100},
      {"straight behind", 0, -1000, 0, 64, 50},
      {"behind, above", 0, -1000, 1000, 64, 75},
      {"ahead to the right", 1000, 1000, 0, 127, 100},  // 0x2000 >> 7 is past the clamp
      {"slightly right", 100, 1000, 0, 64 + (ReferenceArctan(100, 1000) >> 7), 100},
      {"behind to the right", 1000, -1000, 0, 127, 75},
  };
  for (const Case& c : cases) {
    Craft(5, 9, c.x, c.y, c.z);
    // The function scales this value in place, so it starts at 100 again for each case.
    uint32_t volume = 100;
    EXPECT_EQ(fsfx_calcpan(5, &volume), c.pan) << c.where;
    EXPECT_EQ(volume, c.volume) << c.where;
  }
  uint32_t volume = 100;
  EXPECT_EQ(fsfx_calcpan(DOS94_FSFX_NO_OBJECT, &volume), 64);
  EXPECT_EQ(volume, 100u);
  // A mission object is placed by its world position.
  g_missionObjects[2].missionX = -20;  // x = -5,120
  // A step of missionX is 256 units, so -20 lies 5,120 to the left and the pan reaches 0. A sound
  // without an object, as in the last check, gets its slot's full volume.
  EXPECT_EQ(fsfx_calcpan(kMissionObject, &volume), 0);
  EXPECT_EQ(fsfx_calcvolume(kMissionObject, 18), Dos94_fsfx_DistanceVolume(18, 5120));
  EXPECT_EQ(fsfx_calcvolume(DOS94_FSFX_NO_OBJECT, 50), 112u);
}

TEST_F(FlightSfx, AnEffectStartsPlacedAndALouderInstanceIsNotCutByAQuieterOne) {
  Open();
  Craft(3, 9, 0, 2000, 0);  // near, ahead
  Craft(4, 9, 0, 20000, 0);  // far
  ASSERT_EQ(Dos94_fsfx_triggersfx(18, 3), 1);
  EXPECT_EQ(Param(18, SONARY_PARAM_GROUP), 1);
  // At 2,000 units this is 28 + 6192 x 84 / 7936 = 93. The craft at 20,000 lies beyond twice the
  // range and gets only 112 / 8 = 14, so it cannot replace the first sound.
  const int32_t near_volume = (int32_t)Dos94_fsfx_DistanceVolume(18, 2000);
  EXPECT_EQ(Param(18, SONARY_PARAM_VOLUME), near_volume);
  EXPECT_EQ(Param(18, SONARY_PARAM_PRIORITY), near_volume);
  EXPECT_EQ(Param(18, SONARY_PARAM_PAN), 64);

  EXPECT_EQ(Dos94_fsfx_triggersfx(18, 4), 0) << "a quieter source gives way";
  EXPECT_EQ(Param(18, SONARY_PARAM_VOLUME), near_volume);
  // The player's own shot outranks every placed sound.
  g_objectTable[4].owner = kPlayer;
  EXPECT_EQ(Dos94_fsfx_triggersfx(18, 4), 1);
  EXPECT_EQ(Param(18, SONARY_PARAM_PRIORITY), 126);
  // The new sound took the place of the old one instead of playing beside it.
  EXPECT_EQ(Param(18, SONARY_PARAM_INSTANCES), 1);

  // The fly-by never restarts while it plays.
  ASSERT_EQ(Dos94_fsfx_triggersfx(41, DOS94_FSFX_NO_OBJECT), 1);
  EXPECT_EQ(Dos94_fsfx_triggersfx(41, DOS94_FSFX_NO_OBJECT), 0);
  // Out of hearing, and slots that are empty or out of range, start nothing.
  Craft(6, 9, 0, 40000, 0);
  // At 40,000 units the distance is beyond four times the range of 8,192, where the volume is 0.
  EXPECT_EQ(Dos94_fsfx_triggersfx(20, 6), 0);
  EXPECT_EQ(Dos94_fsfx_triggersfx(2, DOS94_FSFX_NO_OBJECT), 0);
  EXPECT_EQ(Dos94_fsfx_triggersfx(79, DOS94_FSFX_NO_OBJECT), 0);
  // Slots 37..40 need a player's craft of type 1 or 2.
  EXPECT_EQ(Dos94_fsfx_triggersfx(38, DOS94_FSFX_NO_OBJECT), 1);
  g_objectTable[kPlayer].type = 3;
  EXPECT_EQ(Dos94_fsfx_triggersfx(39, DOS94_FSFX_NO_OBJECT), 0);
  // The type is valid again, so the refusal that follows comes from the player slot alone.
  g_objectTable[kPlayer].type = 1;
  g_playerFlightState.slot = 255;
  EXPECT_EQ(Dos94_fsfx_triggersfx(40, DOS94_FSFX_NO_OBJECT), 0) << "no player yet";
}

TEST_F(FlightSfx, TriggersDoNothingWhenASwitchIsOffOrNoMusicSystemRuns) {
  Open();
  struct Case {
    const char* what;
    void (*change)(void);
    bool voices_too;  // voices do not ask for the effects volume
  };
  const Case cases[] = {
      {"front-end effects off", [] { g_shellPreferences.sfx_enabled = 0; }, true},
      {"flight effects off", [] { g_flightSfxEnabled = 0; }, true},
      {"effects volume 0", [] { g_flightSfxVolume = 0; }, false},
  };
  // Type 145 has a projectile sound, so fsfx_triggerlasersfx has something to refuse in each case.
  Craft(3, 145, 0, 100, 0);
  for (const Case& c : cases) {
    // Each case changes one switch and is undone before the next, so that a refusal has a single
    // cause.
    const FlightState saved = FlightState::Take();
    c.change();
    EXPECT_EQ(Dos94_fsfx_triggersfx(20, DOS94_FSFX_NO_OBJECT), 0) << c.what;
    EXPECT_EQ(fsfx_triggerlasersfx(3), 0) << c.what;
    if (c.voices_too) {
      EXPECT_EQ(Dos94_fsfx_triggervoicesfx(50), 0) << c.what;
    }
    Dos94_fsfx_triggergunsightsfx(2);
    EXPECT_FALSE(Playing(34)) << c.what;
    saved.Put();
    // This preference is not part of FlightState and has to be switched on again by hand.
    g_shellPreferences.sfx_enabled = 1;
  }
  g_flightVoiceEnabled = 0;
  EXPECT_EQ(Dos94_fsfx_triggervoicesfx(50), 0) << "voices off";
  g_flightVoiceEnabled = 1;
  // A projectile plays the sound of its type: type 145 is slot 6.
  EXPECT_EQ(fsfx_triggerlasersfx(3), 1);
  EXPECT_TRUE(Playing(6));
  Craft(7, 9, 0, 100, 0);
  EXPECT_EQ(fsfx_triggerlasersfx(7), 0) << "a type without a projectile sound";

  Dos94_gamesnd_Close_Pre_Sonary();
  EXPECT_EQ(Dos94_fsfx_triggersfx(20, DOS94_FSFX_NO_OBJECT), 0);
  EXPECT_EQ(Dos94_fsfx_triggervoicesfx(50), 0);
  // These calls return nothing; the test is that they come back although the sound layer is
  // closed.
  Dos94_fsfx_checkblastqueue();
  fsfx_checkvorrflyby();
  KsPlayerEngine_Update();
  Dos94_fsfx_triggergunsightsfx(3);
}

// Modes 2 and 5 select the tone in slot 34 and mode 3 the one in slot 35, while 0 and 1 silence
// both. Changing the mode stops the other tone first heard, and repeating a mode leaves its tone
// running.
TEST_F(FlightSfx, TheGunSightSwitchesBetweenItsTwoTones) {
  Open();
  Dos94_fsfx_triggergunsightsfx(2);
  EXPECT_TRUE(Playing(34));
  Dos94_fsfx_triggergunsightsfx(3);
  EXPECT_FALSE(Playing(34));
  EXPECT_TRUE(Playing(35));
  Dos94_fsfx_triggergunsightsfx(3);
  EXPECT_EQ(Param(35, SONARY_PARAM_INSTANCES), 1) << "a playing tone is not started twice";
  Dos94_fsfx_triggergunsightsfx(0);
  EXPECT_FALSE(Playing(35));
  Dos94_fsfx_triggergunsightsfx(5);
  EXPECT_TRUE(Playing(34));
  Dos94_fsfx_triggergunsightsfx(1);
  EXPECT_FALSE(Playing(34));
}

TEST_F(FlightSfx, VoicesQueueBehindTheCurrentOneAndTheSeventeenthIsDropped) {
  Open();
  // The fixture gives craft identity 1; with 0 the player gets another variant, so a request for
  // slot 42 plays slot 44.
  CraftOf(kPlayer).identity = 0;
  ASSERT_EQ(Dos94_fsfx_triggervoicesfx(42), 1);
  EXPECT_EQ(g_fsfxCurrentVoiceSfxSlot, 44) << "the player's variant of the voice";
  EXPECT_EQ(Param(44, SONARY_PARAM_GROUP), 2);
  EXPECT_EQ(Param(44, SONARY_PARAM_PRIORITY), 127);
  EXPECT_EQ(Param(44, SONARY_PARAM_VOLUME), 127);
  // The first voice plays at once and takes no place in the queue, so slots 50 to 65 fill all 16
  // places.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Dos94_fsfx_triggervoicesfx(50 + i), 1) << i;
  EXPECT_EQ(g_fsfxVoiceQueueCount, 16);
  EXPECT_EQ(Dos94_fsfx_triggervoicesfx(70), 0) << "the seventeenth waiting voice";
  EXPECT_EQ(Dos94_fsfx_triggervoicesfx(79), 0);

  Dos94_fsfx_checkblastqueue();
  EXPECT_EQ(g_fsfxVoiceQueueCount, 16) << "the current voice still plays";
  sonary_stop_sound(g_dos94Sonary, 44);
  // One call moves the queue on by one: slot 50 leaves it and starts, and the others shift down,
  // which puts 51 at the front.
  Dos94_fsfx_checkblastqueue();
  EXPECT_EQ(g_fsfxCurrentVoiceSfxSlot, 50);
  EXPECT_TRUE(Playing(50));
  EXPECT_EQ(g_fsfxVoiceQueueCount, 15);
  EXPECT_EQ(g_fsfxVoiceQueueSfxSlot[0], 51);
  // A voice waiting while voices are turned off is dropped.
  sonary_stop_sound(g_dos94Sonary, 50);
  g_flightVoiceEnabled = 0;
  Dos94_fsfx_checkblastqueue();
  // The front voice is removed without being played, again one per call, so the count goes from 15
  // to 14.
  EXPECT_EQ(g_fsfxVoiceQueueCount, 14);
  EXPECT_FALSE(Playing(51));
}

// A voice the music system does not start is dropped, not reported as
// started: slot 50 holds a sound without data.
TEST_F(FlightSfx, AVoiceThatDoesNotStartAnswersDropped) {
  VrfWriter bank;
  // Entry i lands in slot i + 4, so entry 46 is slot 50. It holds a sound file with nothing but
  // its end marker.
  for (int i = 0; i < 72; ++i)
    bank.Add(i % 2 ? "VOIC" : "BLAS", "fx" + std::to_string(i),
             i == 50 - 4 ? VocWriter().Terminator().Bytes() : LoopingVoc((uint8_t)i));
  for (const char* name : {"ksenglp", "tnenglp", "pkenglp"}) bank.Add("BLAS", name, LoopingVoc(200));
  Open(VrfBytes(bank));
  EXPECT_EQ(Dos94_fsfx_triggervoicesfx(50), 0);
  EXPECT_FALSE(Playing(50));
  // The failed voice must not stay registered as the current one, or slot 51 would wait behind it
  // instead of starting at once.
  EXPECT_EQ(g_fsfxCurrentVoiceSfxSlot, 0);
  EXPECT_EQ(Dos94_fsfx_triggervoicesfx(51), 1);
  EXPECT_TRUE(Playing(51));
}

TEST_F(FlightSfx, AFighterPassingClosePlaysTheFlyBy) {
  Open();
  // Slot 2 is the craft that sets off the sound. Slot 3 is nearer and just as fast but of another
  // type, and it stays in place through the cases below to show that it triggers nothing.
  Craft(2, 6, 500, 500, 0).speed = 100;  // a fly-by craft within reach
  Craft(3, 9, 100, 0, 0).speed = 100;    // not a fly-by type
  fsfx_checkvorrflyby();
  EXPECT_TRUE(Playing(41));
  // Stopped so that sound 41 playing in a case below could only come from a new start.
  sonary_stop_sound(g_dos94Sonary, 41);
  struct Case {
    const char* what;
    void (*change)(void);
  };
  const Case cases[] = {
      {"out of reach", [] { g_objectTable[2].x = 1024; }},
      {"standing", [] { g_objectTable[2].speed = 0; }},
      {"in another mode", [] { CraftOf(2).craftStatus = 2; }},
      {"inactive", [] { CraftOf(2).ionSystemFlags = 0; }},
  };
  for (const Case& c : cases) {
    const FlightState saved = FlightState::Take();
    c.change();
    fsfx_checkvorrflyby();
    EXPECT_FALSE(Playing(41)) << c.what;
    saved.Put();
  }
}

TEST_F(FlightSfx, RadioChatterNeedsAFriendOrTheStationSurface) {
  // The sound layer is not opened here: the answer depends on the loaded bank, the switches and
  // the craft present, not on a running music system.
  RunSetup();
  WriteBank("ks98", VrfBytes(BlastArchive()));
  EXPECT_EQ(fsfx_speakeravailable(), 0) << "before a load";
  ASSERT_EQ(Dos94_fsfx_loadsfx(";RESOURCE\\BLAST.VRF"), 75);
  EXPECT_EQ(fsfx_speakeravailable(), 0) << "alone";
  Craft(9, 9, 0, 0, 0).iff = 1;
  EXPECT_EQ(fsfx_speakeravailable(), 0) << "only the other side";
  // Its iff stays 0 like the player's, which makes it a friend.
  Craft(10, 9, 0, 0, 0);
  EXPECT_EQ(fsfx_speakeravailable(), 1) << "a friend";
  // Type 0 takes the friend out again, so the next answer rests on the surface switch alone.
  g_objectTable[10].type = 0;
  g_grimholdSurfaceModeActive = 1;
  EXPECT_EQ(fsfx_speakeravailable(), 1) << "over the surface";
  g_shellPreferences.sfx_enabled = 0;
  EXPECT_EQ(fsfx_speakeravailable(), 0);
}

TEST_F(FlightSfx, TheEngineHumFollowsTheCraftAndTheThrottle) {
  Open();
  KsFlightObject& player = g_objectTable[kPlayer];
  KsCraftState& craft = CraftOf(kPlayer);
  craft.ionSystemFlags = 0x40;
  craft.engineThrottle[0] = 0xFFFF;
  KsPlayerEngine_Update();
  ASSERT_TRUE(Playing(76));
  // Full throttle counts as 65536 / 655 = 100 steps of 55, which makes the 5,500 above the base
  // rate.
  EXPECT_EQ(Param(76, SONARY_PARAM_RATE), 11000 + 5500);
  EXPECT_EQ(Param(76, SONARY_PARAM_GROUP), 1);
  // 10 x 32 / 5 = 64, at the shipped engine volume setting.
  const int32_t percent = KsConfig_Settings()->player_engine_sound_volume;
  EXPECT_EQ(Param(76, SONARY_PARAM_VOLUME), 64 * percent / 100);

  craft.engineThrottle[0] = 0x8000;
  KsPlayerEngine_Update();
  // Half throttle gives 32768 / 655 = 50 steps, so 11000 + 2750 = 13750. The unsigned factor
  // matters, because the product is 2^31 and does not fit a signed 32-bit integer.
  EXPECT_EQ(Param(76, SONARY_PARAM_RATE), 11000 + (0x8000 * 65536u / 0xFFFF) / 655 * 55);
  EXPECT_EQ(Param(76, SONARY_PARAM_INSTANCES), 1) << "kept playing, not restarted";

  struct Case {
    uint16_t type;
    int32_t slot, base;
  };
  // With the throttle at 0 the rate is the bare base. Each change of type must stop the previous
  // loop, so exactly one of the three slots plays.
  for (const Case& c : {Case{2, 78, 5500}, Case{3, 77, 5500}, Case{4, 76, 11000}}) {
    player.type = c.type;
    craft.engineThrottle[0] = 0;
    KsPlayerEngine_Update();
    for (int slot = 76; slot <= 78; ++slot) EXPECT_EQ(Playing(slot), slot == c.slot) << c.type << " " << slot;
    EXPECT_EQ(Param(c.slot, SONARY_PARAM_RATE), c.base);
  }
  // A craft without the engine bit, a suppressed loop or an unknown type: silence.
  craft.ionSystemFlags = 0x01;
  KsPlayerEngine_Update();
  for (int slot = 76; slot <= 78; ++slot) EXPECT_FALSE(Playing(slot)) << slot;
  // The engine bit is set again, so that the suppression switch alone accounts for the silence;
  // that switch is cleared in turn before the unknown type is tried.
  craft.ionSystemFlags = 0x40;
  g_playerEngineLoopSuppressed = 1;
  KsPlayerEngine_Update();
  for (int slot = 76; slot <= 78; ++slot) EXPECT_FALSE(Playing(slot)) << slot;
  g_playerEngineLoopSuppressed = 0;
  player.type = 9;
  KsPlayerEngine_Update();
  for (int slot = 76; slot <= 78; ++slot) EXPECT_FALSE(Playing(slot)) << slot;
}

}  // namespace
}  // namespace vantis_test
