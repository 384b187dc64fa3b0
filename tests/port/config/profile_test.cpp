/*
 * Checks how the settings, a pinned mission and a running flight together decide which edition's
 * profile applies. Settings enter through Use, Init selects the front ends, pinning fixes the
 * requested flight values for a mission, and activating starts a flight on that mission, pinning
 * one first if there is none. While no mission is pinned the mission getters follow the settings;
 * once pinned they hold until release, which is refused during a flight. The opened installations
 * are shared by the whole suite, while configuration, file system and storage bindings are rebuilt
 * for each test. The profile state belongs to the code under test, so each fixture test calls Init
 * before relying on it.
 */
#include "port/config/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ostrel/files/vfs.h"
#include "port/config/config.h"
#include "port/config/settings_fixture.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_engines_fake.h"
#include "port/storage/file.h"
#include "port/storage/installation.h"
#include "port/storage/storage.h"
#include "support/flight_types_stand_in.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// Bit masks for Bind, unrelated to the KsEditionId values, which are 0 for 1994, 1 for 1998 and 2
// for 1993. KS94 | KS98 is 6 and leaves only 1993 unbound.
enum : unsigned { KS93 = 1, KS94 = 2, KS98 = 4, ALL = KS93 | KS94 | KS98 };

// The shipped settings (1998 front end and flight, in-flight menus as the
// front end, unlocked rate, laser convergence on, classic missions off) with
// the test's overrides on top, and the fixture installations of the three
// editions, of which each test binds the ones it needs.
class Profiles : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  // Writes and opens the three installations once, since the tests only read them. A failed
  // assertion leaves the function early.
  static void SetUpTestSuite() {
    installations_ = new TempDir();
    // Indexed by edition, so the order has to follow the enum values: 1994, 1998, 1993.
    const FileTree trees[3] = {Ks94Installation(), Ks98Installation(), Ks93Installation()};
    for (KsEditionId edition : {KS_EDITION_94, KS_EDITION_98, KS_EDITION_93}) {
      // The last two digits of the year name the folder, so 1994 gives ks94.
      std::string folder = installations_->Path("ks" + std::to_string(KsGameVersion_Year(edition) % 100));
      ASSERT_TRUE(trees[edition].WriteTo(folder));
      char message[1024] = "";
      ASSERT_EQ(KsInstallation_Open(&records_[edition], edition, folder.c_str(), message, sizeof message), 1)
          << message;
    }
  }
  static void TearDownTestSuite() {
    // The records are closed before the temporary directory that holds their files is deleted.
    for (KsInstallation& record : records_) KsInstallation_Close(&record);
    delete installations_;
    installations_ = nullptr;
  }
  void SetUp() override {
    // The defaults come from the source tree's own files, so a changed default there changes what
    // these tests start from.
    ASSERT_TRUE(WriteHostFile(resources_.Path("config.yaml"), ReadSourceFile("resources/config.yaml")));
    ASSERT_TRUE(WriteHostFile(resources_.Path("ostrel/scene3d_defaults.yaml"),
                              ReadSourceFile("resources/ostrel/scene3d_defaults.yaml")));
    ASSERT_TRUE(MakeHostDirectory(user_.path()));
    // Both host folders have to exist and be filled by now, because the configuration is loaded
    // through this file system right after it is created.
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, resources_.path().c_str(), user_.path().c_str(),
                          nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    char message[1024] = "";
    ASSERT_EQ(KsConfig_Load(vfs_, message, sizeof message), 1) << message;
    KsStorage_Bind(vfs_);
    // Tests that need a missing installation narrow this binding later.
    Bind(ALL);
  }
  // Undoes SetUp in reverse: storage and configuration let go of the file system before it is
  // destroyed.
  void TearDown() override {
    KsStorage_SetEditionSource(nullptr);
    KsStorage_Bind(nullptr);
    KsConfig_Shutdown();
    OstrelVfs_Destroy(vfs_);
  }
  // Replaces the user's settings by these overrides (YAML below version 1).
  void Use(const std::string& overrides) {
    // The version line is added here, so callers pass only the sections they change. A setting
    // left out falls back to the shipped default, even if an earlier call in the same test had
    // overridden it.
    ConfigDoc user = ParseYaml("version: 1\n" + overrides);
    ASSERT_TRUE(user);
    char message[1024] = "";
    ASSERT_EQ(KsConfig_UpdateUser(user.get(), 0, message, sizeof message), 1) << message;
  }
  static void Bind(unsigned editions) {
    // Each call states the whole set: an edition missing from the mask is passed as null, which
    // takes away a binding made earlier.
    KsStorage_BindInstallations(editions & KS93 ? records_[KS_EDITION_93].vfs : nullptr,
                                editions & KS94 ? records_[KS_EDITION_94].vfs : nullptr,
                                editions & KS98 ? records_[KS_EDITION_98].vfs : nullptr);
  }
  // The message of a refusal, "" when the call succeeded.
  template <typename Call>
  static std::string Outcome(Call call) {
    // The preset text exposes a refusal that writes no message: the result is then "untouched",
    // which matches no expected string.
    char message[1024] = "untouched";
    // Only 1 and 0 are accepted as results, so another nonzero value fails even though it would
    // count as true.
    int ok = call(message, sizeof message);
    EXPECT_TRUE(ok == 1 || ok == 0);
    return ok ? "" : message;
  }
  static std::string Init() { return Outcome(KsProfile_Init); }
  static std::string Pin(KsEditionId edition) {
    // Binds the edition so that the three-argument call fits the message and capacity form Outcome
    // expects.
    return Outcome([edition](char* message, size_t capacity) { return KsProfile_PinMission(edition, message, capacity); });
  }
  static std::string Activate() { return Outcome(KsProfile_ActivateFlight); }
  // Takes over the stream and closes it. A failed open yields "<null>", so it can't be mistaken
  // for an empty file.
  static std::string ReadAll(OstrelVfsFile* stream) {
    if (!stream) return "<null>";
    std::string text;
    // An int, because the end is reported as a negative value that has to stay distinct from the
    // bytes 0 to 255.
    int c;
    while ((c = KsFile_Getc(stream)) >= 0) text += (char)c;
    EXPECT_EQ(KsFile_Close(stream), 0);
    return text;
  }

  static TempDir* installations_;
  // Close and Bind use these directly, so they have to stay open for as long as a test may have
  // them bound.
  static KsInstallation records_[3];  // by edition
  TempDir resources_, user_;
  OstrelVfs* vfs_ = nullptr;
};

TempDir* Profiles::installations_ = nullptr;
KsInstallation Profiles::records_[3] = {};

}  // namespace

// Pins down the constants of each edition field by field. 1993 shares its counts with 1994 and
// differs in edition, content and the timer period of 4237 instead of 4000 microseconds.
TEST(ProfileTables, EachFlightEditionHasItsConstants) {
  struct Row {
    KsEditionId edition;
    KsFlightProfile expected;
  } rows[] = {
      {KS_EDITION_94, {0, 0, 4000, 4, 120, 19, 16, 116, 64}},
      {KS_EDITION_98, {1, 1, 4000, 8, 211, 69, 50, 116, 64}},
      {KS_EDITION_93, {2, 2, 4237, 4, 120, 19, 16, 116, 64}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.edition);
    const KsFlightProfile* p = KsProfile_Flight(row.edition);
    ASSERT_NE(p, nullptr);
    const KsFlightProfile& e = row.expected;
    EXPECT_EQ(p->edition, e.edition);
    EXPECT_EQ(p->content, e.content);
    EXPECT_EQ(p->timer_period_us, e.timer_period_us);
    EXPECT_EQ(p->reference_interval, e.reference_interval);
    EXPECT_EQ(p->object_type_count, e.object_type_count);
    EXPECT_EQ(p->craft_definition_count, e.craft_definition_count);
    EXPECT_EQ(p->component_slots, e.component_slots);
    EXPECT_EQ(p->object_slots, e.object_slots);
    EXPECT_EQ(p->mission_object_slots, e.mission_object_slots);
  }
  // The values just outside the valid range 0 to 2 give null instead of reading past the table.
  EXPECT_EQ(KsProfile_Flight(3), nullptr);
  EXPECT_EQ(KsProfile_Flight(-1), nullptr);
}

// Init checks the installations of the front ends only. The second row binds just 1994 while the
// flight setting is still 1998, and Init succeeds.
TEST_F(Profiles, InitSelectsTheFrontEndsAndRequiresTheirInstallations) {
  struct Case {
    const char* overrides;
    unsigned bound;
    const char* message;  // "" when Init succeeds
    // Expected editions, 0 for 1994 and 1 for 1998. They hold in the refused rows too: the
    // selection follows the settings even when Init reports a missing folder.
    uint32_t frontend, inflight;
  } cases[] = {
      {"", KS98, "", 1, 1},
      {"frontend: {version: ks94}", KS94, "", 0, 0},  // in-flight menus as the DOS front end
      {"frontend: {version: ks98, inflight_version: ks94}", KS94 | KS98, "", 1, 0},
      {"frontend: {version: ks94, inflight_version: ks98}", KS94 | KS98, "", 0, 1},
      {"frontend: {version: ks98}", KS93 | KS94, "The selected Kestra 1998 frontend requires its installation folder.",
       1, 1},
      {"frontend: {version: ks94}", KS98, "The selected Kestra 1994 frontend requires its installation folder.", 0, 0},
      {"frontend: {version: ks98, inflight_version: ks94}", KS98,
       "The selected Kestra 1994 in-flight menus require its installation folder.", 1, 0},
      {"frontend: {version: ks94, inflight_version: ks98}", KS94,
       "The selected Kestra 1998 in-flight menus require its installation folder.", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overrides);
    Use(c.overrides);
    Bind(c.bound);
    // When one missing edition serves both roles, the front end is reported first: the fifth row
    // lacks 1998 for both and names the frontend, not the in-flight menus.
    EXPECT_EQ(Init(), c.message);
    const KsFrontendProfile* frontend = KsProfile_Frontend();
    EXPECT_EQ(frontend->edition, c.frontend);
    EXPECT_EQ(frontend->width, c.frontend == 0 ? 320u : 640u);
    EXPECT_EQ(frontend->height, c.frontend == 0 ? 200u : 480u);
    // The same pointer, not merely an equal edition: Init leaves the main front end active, even
    // where the in-flight menus use another one.
    EXPECT_EQ(KsProfile_ActiveFrontend(), frontend);
    EXPECT_EQ(KsProfile_DosFrontend(), c.frontend == 0);
    EXPECT_EQ(KsProfile_InflightFrontend()->edition, c.inflight);
  }
}

// Builds up state of every kind, a pinned mission, a running flight, a restored rate and the
// in-flight menus, then calls Init again without ending the flight.
TEST_F(Profiles, InitForgetsThePinnedMissionAndTheRunningFlight) {
  Use("flight: {version: ks94, update_rate: native}");
  ASSERT_EQ(Init(), "");
  ASSERT_EQ(Activate(), "");
  // Moves the pinned rate from native (0) to unlocked (1), so the 0 expected after the second Init
  // can't be a leftover.
  ASSERT_EQ(KsProfile_RestoreMissionTiming(1), 1);
  KsProfile_SelectFrontend(1);
  Use("frontend: {version: ks94}\nflight: {version: ks93, update_rate: native}");
  EXPECT_EQ(Init(), "");
  EXPECT_FALSE(KsProfile_HasMission());
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  // With the pin gone the getter answers from the new settings, which request 1993 (edition 2).
  EXPECT_EQ(KsProfile_MissionFlight()->edition, 2u);
  EXPECT_EQ(KsProfile_MissionFlightRate(), 0);
  EXPECT_EQ(KsProfile_ActiveFrontend()->edition, 0u);
}

// The object types keep the 1998 tables as they were at the profiles' start:
// what the 1998 code writes into them later is gone after a DOS flight.
TEST_F(Profiles, InitSavesTheObjectTypeTables) {
  auto engines = std::make_unique<FlightEnginesFake>();
  // Bound before Init, which takes its copy of the tables from whatever engines are bound at that
  // moment.
  engines->Bind();
  KsModelTypeInfo start[KS_FLIGHT_TYPES_1998_COUNT];
  std::memcpy(start, engines->model_types, sizeof start);
  ASSERT_EQ(Init(), "");
  // Flipping bits with a nonzero mask changes the size whatever it was, so the comparison below
  // can't pass by chance.
  engines->model_types[3].size ^= 0x0101;
  // Leaving for a DOS edition and coming back makes the 1998 selection put the saved tables back
  // over the altered one.
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  EXPECT_EQ(std::memcmp(engines->model_types, start, sizeof start), 0);
}

TEST_F(Profiles, APinnedMissionKeepsItsValuesUntilReleased) {
  Use("flight: {version: ks94, update_rate: native}\ngame: {laser_convergence: false, classic_missions: true}");
  ASSERT_EQ(Init(), "");
  EXPECT_FALSE(KsProfile_HasMission());
  ASSERT_EQ(Outcome(KsProfile_PinRequestedMission), "");
  EXPECT_TRUE(KsProfile_HasMission());

  // The player changes every flight setting while the mission is prepared.
  Use("frontend: {inflight_version: ks94}\nflight: {version: ks93, update_rate: unlocked}\n"
      "game: {laser_convergence: true, classic_missions: false}");
  // The requested getters keep following the settings while a mission is pinned; only the mission
  // getters are frozen.
  EXPECT_EQ(KsProfile_RequestedFlight()->edition, 2u);
  EXPECT_EQ(KsProfile_RequestedFlightRate(), 1);
  EXPECT_EQ(KsProfile_MissionFlight(), KsProfile_Flight(KS_EDITION_94));
  EXPECT_EQ(KsProfile_MissionFlightRate(), 0);
  EXPECT_EQ(KsProfile_MissionLaserConvergence(), 0);
  EXPECT_EQ(KsProfile_MissionClassic(), 1);
  // The in-flight menus are part of the pin: they were 1998 when it was made, and the later ks94
  // setting has no effect yet.
  EXPECT_EQ(KsProfile_InflightFrontend()->edition, 1u);
  EXPECT_EQ(Outcome(KsProfile_PinRequestedMission), "");  // already pinned: nothing changes
  EXPECT_EQ(KsProfile_MissionFlight()->edition, 0u);
  // Pinning the edition already pinned succeeds; a different one is refused and leaves the pin as
  // it was.
  EXPECT_EQ(Pin(KS_EDITION_94), "");
  EXPECT_EQ(Pin(KS_EDITION_93), "The prepared mission owns its flight version until mission selection.");
  EXPECT_EQ(KsProfile_MissionFlight()->edition, 0u);

  EXPECT_EQ(KsProfile_ReleaseMission(), 1);
  EXPECT_FALSE(KsProfile_HasMission());
  EXPECT_EQ(KsProfile_MissionFlight()->edition, 2u);
  EXPECT_EQ(KsProfile_MissionFlightRate(), 1);
  EXPECT_EQ(KsProfile_MissionLaserConvergence(), 1);
  EXPECT_EQ(KsProfile_MissionClassic(), 0);  // a 1993 flight is requested
  EXPECT_EQ(KsProfile_InflightFrontend()->edition, 0u);
  // No mission is pinned here, so the getter reads the setting at once, and 1998 lets classic
  // missions through.
  Use("flight: {version: ks98}\ngame: {classic_missions: true}");
  EXPECT_EQ(KsProfile_MissionClassic(), 1);
}

// The checks run in order: a known edition, then the flight's installation, then that of the
// in-flight menus. The fifth row lacks 1998 for both flight and menus and reports the flight.
TEST_F(Profiles, PinningRefusesWithoutTheInstallations) {
  struct Case {
    KsEditionId edition;
    unsigned bound;
    // The inflight_version setting; "frontend" means the same edition as the front end, here 1998.
    const char* inflight;
    const char* message;
  } cases[] = {
      {3, ALL, "frontend", "Unsupported flight version."},
      {-1, ALL, "frontend", "Unsupported flight version."},
      {KS_EDITION_94, KS93 | KS98, "frontend", "Kestra 1994 flight requires its installation folder."},
      {KS_EDITION_93, KS94 | KS98, "frontend", "Kestra 1993 flight requires its installation folder."},
      {KS_EDITION_98, KS94, "frontend", "Kestra 1998 flight requires its installation folder."},
      {KS_EDITION_93, KS93 | KS98, "ks94", "Kestra 1994 in-flight menus require its installation folder."},
      {KS_EDITION_93, KS93 | KS94 | KS98, "ks94", ""},
  };
  // Runs while all three editions are still bound, so Init itself can't be what refuses.
  ASSERT_EQ(Init(), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Use(std::string("frontend: {inflight_version: ") + c.inflight + "}");
    Bind(c.bound);
    EXPECT_EQ(Pin(c.edition), c.message);
    // A refused call must leave nothing pinned, so a mission exists exactly in the row with an
    // empty message.
    EXPECT_EQ(KsProfile_HasMission(), c.message[0] == '\0');
    // Clears a successful pin, which would otherwise make a following row with another edition
    // fail with the ownership message.
    KsProfile_ReleaseMission();
  }
}

TEST_F(Profiles, A1993MissionNeverReadsClassicMissions) {
  Use("flight: {version: ks93}\ngame: {classic_missions: true}");
  ASSERT_EQ(Init(), "");
  EXPECT_EQ(KsProfile_MissionClassic(), 0);
  ASSERT_EQ(Pin(KS_EDITION_93), "");
  EXPECT_EQ(KsProfile_MissionClassic(), 0);
  // Classic content can't be restored into a 1993 mission, while 0 is accepted because it matches
  // what the mission already has.
  EXPECT_EQ(KsProfile_RestoreMissionContent(1), 0);
  EXPECT_EQ(KsProfile_RestoreMissionContent(0), 1);
  EXPECT_EQ(KsProfile_ReleaseMission(), 1);
  // The settings still request 1993. The classic value depends on the edition actually pinned, so
  // the same setting now reads as 1.
  ASSERT_EQ(Pin(KS_EDITION_94), "");
  EXPECT_EQ(KsProfile_MissionClassic(), 1);
}

TEST_F(Profiles, AFlightTaskOwnsThePinnedMissionWhileItRuns) {
  ASSERT_EQ(Init(), "");
  // No flight: the 1998 profile, whose timer period is the default tick.
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  EXPECT_EQ(KsProfile_ActiveFlight(), KsProfile_Flight(KS_EDITION_98));
  EXPECT_EQ(KsProfile_ActiveFlight()->timer_period_us, 4000);
  EXPECT_EQ(KsProfile_ActiveFlightRate(), 0);
  EXPECT_EQ(KsProfile_DosFlight(), 0);

  Use("flight: {version: ks93, update_rate: unlocked}");
  ASSERT_EQ(Activate(), "");  // pins the requested mission first
  EXPECT_TRUE(KsProfile_HasMission());
  EXPECT_TRUE(KsProfile_HasActiveFlight());
  EXPECT_EQ(KsProfile_ActiveFlight(), KsProfile_Flight(KS_EDITION_93));
  EXPECT_EQ(KsProfile_ActiveFlightRate(), 1);
  EXPECT_EQ(KsProfile_DosFlight(), 1);
  // Activation doesn't nest: a second one is refused until the first flight is deactivated.
  EXPECT_EQ(Activate(), "A flight task already owns the active profile.");
  EXPECT_EQ(KsProfile_ReleaseMission(), 0);
  EXPECT_TRUE(KsProfile_HasMission());
  EXPECT_EQ(Pin(KS_EDITION_98), "The prepared mission owns its flight version until mission selection.");

  // Suspended and resumed: the pinned mission comes back whatever is requested now.
  KsProfile_DeactivateFlight();
  // Deactivating ends only the flight. The active getters return to their idle answers, while the
  // mission stays pinned for the next activation.
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  EXPECT_EQ(KsProfile_ActiveFlightRate(), 0);
  EXPECT_EQ(KsProfile_DosFlight(), 0);
  Use("flight: {version: ks94, update_rate: native}");
  ASSERT_EQ(Activate(), "");
  EXPECT_EQ(KsProfile_ActiveFlight()->edition, 2u);
  EXPECT_EQ(KsProfile_ActiveFlightRate(), 1);

  KsProfile_DeactivateFlight();
  EXPECT_EQ(KsProfile_ReleaseMission(), 1);
  EXPECT_FALSE(KsProfile_HasMission());
  // Takes away 1994, the version now requested, so activation fails at its pinning step and must
  // leave neither a mission nor a flight.
  Bind(KS93 | KS98);
  EXPECT_EQ(Activate(), "Kestra 1994 flight requires its installation folder.");
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  EXPECT_FALSE(KsProfile_HasMission());
}

TEST_F(Profiles, RecordingsRestoreThePinnedValues) {
  Use("flight: {update_rate: native}\ngame: {laser_convergence: true, classic_missions: false}");
  ASSERT_EQ(Init(), "");
  // The restore calls change a pinned mission only, so without one each returns 0.
  EXPECT_EQ(KsProfile_RestoreMissionContent(0), 0);  // nothing pinned
  EXPECT_EQ(KsProfile_RestoreMissionTiming(0), 0);
  EXPECT_EQ(KsProfile_RestoreMissionLaserConvergence(1), 0);

  ASSERT_EQ(Pin(KS_EDITION_98), "");
  // Only 0 and 1 are valid rates; 2 is refused and the pinned rate stays at 0.
  EXPECT_EQ(KsProfile_RestoreMissionTiming(2), 0);
  EXPECT_EQ(KsProfile_MissionFlightRate(), 0);
  EXPECT_EQ(KsProfile_RestoreMissionTiming(1), 1);
  EXPECT_EQ(KsProfile_MissionFlightRate(), 1);
  EXPECT_EQ(KsProfile_RestoreMissionLaserConvergence(0), 1);
  EXPECT_EQ(KsProfile_MissionLaserConvergence(), 0);
  EXPECT_EQ(KsProfile_RestoreMissionContent(1), 1);
  EXPECT_EQ(KsProfile_MissionClassic(), 1);

  ASSERT_EQ(Activate(), "");
  EXPECT_EQ(KsProfile_ActiveFlightRate(), 1);
  EXPECT_EQ(KsProfile_RestoreMissionContent(0), 0);  // the running flight reads classic content
  EXPECT_EQ(KsProfile_MissionClassic(), 1);
  // Restoring the value already in use is accepted during a flight; only a change is refused.
  EXPECT_EQ(KsProfile_RestoreMissionContent(1), 1);
  // Unlike the content, the rate may change in flight, and the active rate follows at once.
  EXPECT_EQ(KsProfile_RestoreMissionTiming(0), 1);
  EXPECT_EQ(KsProfile_ActiveFlightRate(), 0);
  KsProfile_DeactivateFlight();
}

TEST_F(Profiles, InflightMenusSwitchTheActiveFrontEnd) {
  Use("frontend: {version: ks98, inflight_version: ks94}");
  ASSERT_EQ(Init(), "");
  // Passing 1 selects the in-flight menus, 0 the main front end. The call returns the newly active
  // profile, while KsProfile_Frontend goes on naming the main one.
  EXPECT_EQ(KsProfile_SelectFrontend(1)->edition, 0u);
  EXPECT_EQ(KsProfile_ActiveFrontend()->edition, 0u);
  EXPECT_EQ(KsProfile_DosFrontend(), 1);
  EXPECT_EQ(KsProfile_Frontend()->edition, 1u);
  EXPECT_EQ(KsProfile_SelectFrontend(0), KsProfile_Frontend());
  EXPECT_EQ(KsProfile_DosFrontend(), 0);

  // The mission keeps the in-flight menus it was prepared with.
  ASSERT_EQ(Pin(KS_EDITION_98), "");
  Use("frontend: {version: ks98, inflight_version: frontend}");
  EXPECT_EQ(KsProfile_InflightFrontend()->edition, 0u);
  EXPECT_EQ(KsProfile_SelectFrontend(1)->edition, 0u);
  EXPECT_EQ(KsProfile_ReleaseMission(), 1);
  // Without the pin, the setting "frontend" resolves to the 1998 front end, so the in-flight
  // edition goes from 0 to 1.
  EXPECT_EQ(KsProfile_InflightFrontend()->edition, 1u);
  EXPECT_EQ(KsProfile_ActiveFrontend()->edition, 0u);  // until the next selection
  EXPECT_EQ(KsProfile_SelectFrontend(1)->edition, 1u);
}

TEST_F(Profiles, StorageOpensFlightMissionAndCdFilesOfTheProfilesEditions) {
  Use("frontend: {version: ks94, inflight_version: ks98}\nflight: {version: ks94}");
  // Cleared first, so the edition choices below work only if Init registers the source itself.
  KsStorage_SetEditionSource(nullptr);
  ASSERT_EQ(Init(), "");
  const FileTree ks94 = Ks94Installation();

  // The CD probe looks in the active front end's installation.
  EXPECT_EQ(KsStorage_FindMountedCdDrive("\\VGA.PAC"), 68);
  EXPECT_EQ(KsStorage_FindMountedCdDrive(":MUSIC\\MAINMENU.WAV"), 0);
  KsProfile_SelectFrontend(1);
  EXPECT_EQ(KsStorage_FindMountedCdDrive("\\VGA.PAC"), 0);
  EXPECT_EQ(KsStorage_FindMountedCdDrive(":MUSIC\\MAINMENU.WAV"), 68);
  KsProfile_SelectFrontend(0);

  // Flight data needs a running flight; mission files pin the requested mission.
  EXPECT_EQ(KsStorage_OpenFlight("CP\\KESTRA.INT"), nullptr);
  EXPECT_FALSE(KsProfile_HasMission());
  // The full path with drive and CD folder reaches the same file as the relative path used further
  // down.
  EXPECT_EQ(ReadAll(KsStorage_OpenMission("C:\\KESTRACD\\MISSION\\TOUR1.KSI")), "mission");
  EXPECT_EQ(KsStorage_LastInstallation(), KS_EDITION_94);
  EXPECT_EQ(KsProfile_MissionFlight()->edition, 0u);
  // The request changes to 1993 after the pin, so the opens that follow show which of the two
  // storage obeys.
  Use("frontend: {version: ks94, inflight_version: ks98}\nflight: {version: ks93}");
  EXPECT_EQ(ReadAll(KsStorage_OpenMission("MISSION\\TOUR1.KSI")), "mission");  // still the pinned 1994 mission
  EXPECT_EQ(KsStorage_LastInstallation(), KS_EDITION_94);
  ASSERT_EQ(Activate(), "");
  EXPECT_EQ(ReadAll(KsStorage_OpenFlight("CP\\KESTRA.INT")), ks94.Get("CP/KESTRA.INT"));
  EXPECT_EQ(KsStorage_LastInstallation(), KS_EDITION_94);

  // Back at mission selection the next mission is the 1993 one now requested.
  KsProfile_DeactivateFlight();
  EXPECT_EQ(KsStorage_OpenFlight("CP\\KESTRA.INT"), nullptr);
  ASSERT_EQ(KsProfile_ReleaseMission(), 1);
  // The DOS path, here with a leading semicolon, resolves to RESOURCE/DMISSION.VRF in the 1993
  // tree.
  EXPECT_EQ(ReadAll(KsStorage_OpenMission(";RESOURCE\\DMISSION.VRF")), Ks93Installation().Get("RESOURCE/DMISSION.VRF"));
  EXPECT_EQ(KsStorage_LastInstallation(), KS_EDITION_93);

  ASSERT_EQ(KsProfile_ReleaseMission(), 1);
  // Both front ends keep their installations, so only the 1993 flight folder can cause the
  // refusal.
  Bind(KS94 | KS98);
  LogCapture log;
  // The pin fails inside the open call, which has no message buffer: the caller gets null and the
  // reason goes to the log.
  EXPECT_EQ(KsStorage_OpenMission("RESOURCE\\DMISSION.VRF"), nullptr);
  EXPECT_TRUE(log.Contains("ks.files: Kestra 1993 flight requires its installation folder."));
  EXPECT_FALSE(KsProfile_HasMission());
}
