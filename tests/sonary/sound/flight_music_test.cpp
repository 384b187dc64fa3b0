/*
 * Checks the flight music at three levels: the script's generator and lookups alone, the chooser
 * on hand-made situations, and the whole path from a catalogue file through the script to the
 * music system. For the last, the fixture writes a catalogue of generated cues into a temporary
 * directory, registers the same data as host sounds and binds callbacks that open files, start
 * sounds and report the situation a test sets. A start loads the catalogue and enters state 3;
 * ticking past a marker then lets the pending sequence or the next cue take over. Script and
 * chooser state is global, so tests that write it directly put it back.
 */
#include "sonary/sound/flight_music.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sonary/core/commands.h"
#include "sonary/core/kestra.h"
#include "sonary/sonary_fixture.h"
#include "support/music_archive.h"
#include "sonary/sound/flight_music_chooser.h"
#include "sonary/sound/fscript.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// The script's cues, then fillers up to `count`, as catalogue entries.
std::vector<MusicArchiveEntry> Cues(size_t count) {
  std::vector<MusicArchiveEntry> entries;
  // Runs 40 to 99 and wraps to 0, so neighbouring cues are built from different values.
  int note = 40;
  for (const std::string& name : FlightScriptCues()) entries.push_back({"GMID", name, FlightCue(note++ % 100)});
  for (int i = 0; entries.size() < count; ++i) entries.push_back({"GMID", "zz" + std::to_string(i), FlightCue(60)});
  // Only ever cuts: the loop above has already filled the list up to `count`, so this matters when
  // the script names more cues than were asked for.
  entries.resize(count);
  return entries;
}

// Runs the flight music over a live instance and an archive file on disk. The host lambdas capture
// nothing and reach the fixture through `self_`, which SetUp must therefore set before anything
// calls them; `opened_` and `started_` keep what they were asked for, in order.
class FlightMusic : public SonaryTest {
 protected:
  void SetUp() override {
    self_ = this;
    Create();
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", dir_.path().c_str(), nullptr, nullptr, nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    KsFlightMusicHost host = {};
    host.instance = [] { return self_->instance; };
    host.uses_sonary = [] { return self_->uses_sonary_; };
    host.resource_type = [] { return self_->type_; };
    host.open_1994 = [](const char* path) -> OstrelVfsFile* {
      // Noted before the open is tried, so a test can also tell that no file was even asked for.
      self_->opened_.push_back(path);
      OstrelVfsFile* file = nullptr;
      return OstrelVfs_Open(self_->vfs_, OSTREL_VFS_ROOT_ASSET, path, OSTREL_VFS_READ, &file) ? file : nullptr;
    };
    host.start_music = [](SonarySoundId sound) {
      // Lists attempts, including those that fail below.
      self_->started_.push_back(sound);
      if (sonary_start_sound(self_->instance, sound, 64) != 0) return -1;
      // The refresh looks for music of group 3 to decide whether the script still runs, so a cue
      // that cannot join the group is reported as not started.
      return sonary_set_param(self_->instance, sound, SONARY_PARAM_GROUP, 3) < 0 ? -1 : 0;
    };
    host.read_situation = [](KsFlightMusicSituation* out) {
      *out = self_->situation_;
      return self_->flight_exists_;
    };
    KsFlightMusic_Bind(&host);
  }
  void TearDown() override {
    // The order matters: the music stops while its host, instance and file system still exist, and
    // the host is unbound before they go, so no callback can reach a destroyed object. The base
    // class destroys the instance last.
    KsFlightMusic_Stop();
    KsFlightMusic_Bind(nullptr);
    OstrelVfs_Destroy(vfs_);
    SonaryTest::TearDown();
  }

  // Writes the catalogue and hands its cues to the test host's sounds.
  void WriteCatalogue(const std::vector<MusicArchiveEntry>& entries, const std::string& file = "RESOURCE/GMIDI.VRF") {
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("RESOURCE")));
    const std::vector<uint8_t> bytes = MusicArchive(entries);
    ASSERT_TRUE(WriteHostFile(dir_.Path(file), std::string(bytes.begin(), bytes.end())));
    // A test may write several catalogues in turn; sounds of the previous one must not answer for
    // the new ids.
    SonarySoundsClear();
    // Entry i becomes sound KS_FLIGHT_MUSIC_FIRST_ID + i, the numbering Id and Name rely on.
    // Entries past KS_FLIGHT_MUSIC_ENTRIES get no sound.
    for (size_t i = 0; i < entries.size() && i < KS_FLIGHT_MUSIC_ENTRIES; ++i)
      SonarySoundAdd(KS_FLIGHT_MUSIC_FIRST_ID + i, entries[i].data);
  }
  SonarySoundId Id(const char* cue) {
    // Searches the loaded table, so it finds a cue only between a successful start and the stop;
    // outside that the count is 0 and the answer is 0.
    for (int32_t i = 0; i < g_dos94MusicTrackCount; ++i)
      if (std::string(g_flightMusicResources[i].name) == cue) return KS_FLIGHT_MUSIC_FIRST_ID + i;
    return 0;
  }
  std::string Name(SonarySoundId id) {
    // Id 0 means no cue and reads as "-". Any other id must come from the loaded catalogue, as it
    // is turned straight into a table index.
    return id ? std::string(g_flightMusicResources[id - KS_FLIGHT_MUSIC_FIRST_ID].name) : std::string("-");
  }
  bool Playing(SonarySoundId id) { return sonary_get_param(instance, id, SONARY_PARAM_INSTANCES) > 0; }

  static FlightMusic* self_;
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  LogCapture log_;
  int32_t uses_sonary_ = 1;
  uint32_t type_ = 0x474D4944;  // 'GMID'
  std::vector<std::string> opened_;
  std::vector<SonarySoundId> started_;
  KsFlightMusicSituation situation_ = {};
  int32_t flight_exists_ = 1;
};
FlightMusic* FlightMusic::self_ = nullptr;

// ---------------------------------------------------------------------------
// Catalogue and start

TEST_F(FlightMusic, StartNeedsExactly124ValidCuesOfTheArrangementsType) {
  struct Case {
    const char* name;
    std::vector<MusicArchiveEntry> entries;
    int32_t started;
  };
  std::vector<MusicArchiveEntry> other_types = Cues(124);
  // One foreign entry goes among the cues and one behind them, so skipping has to work at both
  // places. The file then holds 126 entries and still starts, while 126 entries of the right type
  // do not.
  other_types.insert(other_types.begin() + 3, {"ADLB", "CR01", FlightCue(10)});
  other_types.push_back({"RLND", "XX", std::vector<uint8_t>(40, 0xEE)});
  std::vector<MusicArchiveEntry> invalid = Cues(124);
  // A single bad cue is enough to refuse the other 123.
  invalid[7].data = std::vector<uint8_t>(20, 0x55);
  std::vector<MusicArchiveEntry> huge = Cues(124);
  // Only the declared size is raised, to one byte over the limit; the data stays small, so the
  // refusal has to come from the declaration.
  huge[5].declared_size = (int64_t)KS_FLIGHT_MUSIC_MAX_CUE_BYTES + 1;
  const Case cases[] = {
      {"124 cues", Cues(124), 1},
      {"123 cues", Cues(123), 0},
      {"125 cues", Cues(125), 0},
      {"126 cues", Cues(126), 0},
      {"entries of other types skipped", other_types, 1},
      {"a cue that fails validation", invalid, 0},
      {"a size above 16 MiB", huge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCatalogue(c.entries);
    log_.Clear();
    EXPECT_EQ(KsFlightMusic_Start(), c.started);
    // The gate follows the result of the load: events are let through only after a complete one.
    EXPECT_EQ(g_musicEventDispatchGate, c.started);
    EXPECT_EQ(log_.Contains("Cannot load complete selected flight catalog"), c.started == 0);
    if (c.started) {
      EXPECT_EQ(g_dos94MusicTrackCount, 124);
    } else {
      EXPECT_EQ(g_dos94MusicTrackCount, 0);  // freed again
      EXPECT_EQ(g_flightMusicResources[0].data, nullptr);
    }
    // Runs after failed starts too, so each case begins from a stopped state.
    KsFlightMusic_Stop();
  }
}

TEST_F(FlightMusic, TheArrangementChoosesTheCatalogueAndStartTwiceReloadsNothing) {
  const struct {
    uint32_t type;
    const char* type_text;
    const char* file;
  } cases[] = {{0x41444C42, "ADLB", "RESOURCE/ADLIB.VRF"},
               {0x524C4E44, "RLND", "RESOURCE/ROLAND.VRF"},
               {0x474D4944, "GMID", "RESOURCE/GMIDI.VRF"},
               {0, "GMID", "RESOURCE/GMIDI.VRF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<MusicArchiveEntry> entries = Cues(124);
    // The loader keeps only entries of the arrangement's type, so the cues are retagged to match
    // the catalogue under test.
    for (auto& e : entries) e.type = c.type_text;
    WriteCatalogue(entries, c.file);
    type_ = c.type ? c.type : 0x474D4944;
    opened_.clear();
    ASSERT_EQ(KsFlightMusic_Start(), 1);
    EXPECT_EQ(KsFlightMusic_Start(), 1);
    // One path for two starts: the second call answered 1 without opening the file again.
    EXPECT_EQ(opened_, std::vector<std::string>{c.file});
    KsFlightMusic_Stop();
  }
  // When music does not go through the music system, the start gives up before it asks for any
  // file.
  uses_sonary_ = 0;
  opened_.clear();
  EXPECT_EQ(KsFlightMusic_Start(), 0);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(FlightMusic, CuesAreFoundByUpperCaseNameAndStopForgetsThem) {
  std::vector<MusicArchiveEntry> entries = Cues(124);
  entries[0].name = "cr-d";  // stored in upper case
  WriteCatalogue(entries);
  ASSERT_EQ(KsFlightMusic_Start(), 1);
  // The file spells this name in lower case, yet the upper-case lookup returns the id of entry 0.
  EXPECT_EQ(Dos94_fmusic_fmLoadSound("CR-D"), (SonarySoundId)KS_FLIGHT_MUSIC_FIRST_ID);
  EXPECT_EQ(Dos94_fmusic_GetPagedSound(0), g_flightMusicResources[0].data);
  // One past the last index, 123; the lookup answers null.
  EXPECT_EQ(Dos94_fmusic_GetPagedSound(124), nullptr);
  EXPECT_EQ(Dos94_fmusic_fmLoadSound("NOPE"), 0u);
  EXPECT_TRUE(log_.Contains("Missing flight cue: NOPE"));
  ASSERT_NE(g_musicCurrentSoundId, 0u);
  // Kept in a local because the stop clears the global, and the test still has to ask whether this
  // sound plays.
  const SonarySoundId playing = g_musicCurrentSoundId;
  EXPECT_TRUE(Playing(playing));
  KsFlightMusic_Stop();
  EXPECT_EQ(g_musicEventDispatchGate, 0);
  EXPECT_FALSE(Playing(playing));
  EXPECT_EQ(g_dos94MusicTrackCount, 0);
  EXPECT_EQ(g_musicCurrentState, KS_MUSIC_NO_STATE);
  EXPECT_EQ(g_musicCurrentSoundId, 0u);
}

// ---------------------------------------------------------------------------
// Generator and shuffle bags

TEST(FlightScript, TheGeneratorIsReseededAtEveryScriptStart) {
  // Values of the two-register generator from its seeds, worked out by hand
  // from its definition.
  const std::vector<int32_t> expected = {58, 56, 80, 42, 77, 21, 30, 13};
  // The second round starts with a generator that has already moved eight times, so equal draws
  // can only come from reseeding.
  for (int round = 0; round < 2; ++round) {
    Dos94_fscript_MsStartScript();
    std::vector<int32_t> drawn;
    for (size_t i = 0; i < expected.size(); ++i) drawn.push_back(Dos94_fscript_GetRandom(0, 99));
    EXPECT_EQ(drawn, expected);
  }
  // Both registers after exactly eight draws from the seeds; an extra draw anywhere in the loop
  // would change them.
  EXPECT_EQ(g_musicScriptRandomStateA, 0x04CD6A1Eu);
  EXPECT_EQ(g_musicScriptRandomStateB, 0x53F3B731u);
  // (0, -1) spans nothing and answers 0; a span stays inside its bounds.
  EXPECT_EQ(Dos94_fscript_GetRandom(0, -1), 0);
  // Both bounds are included, so this span has eight values, -3 to 4.
  for (int i = 0; i < 200; ++i) {
    const int32_t v = Dos94_fscript_GetRandom(-3, 4);
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 4);
  }
}

TEST(FlightScript, BagsDrawWithoutImmediateRepetition) {
  Dos94_fscript_MsStartScript();
  for (int count = 0; count <= 4; ++count) {
    SCOPED_TRACE(count);
    // Zeroed anew for each count, so every round begins with a bag nothing has been drawn from.
    KsMusicSdp point = {};
    point.count = (uint8_t)count;
    const uint32_t before = g_musicScriptRandomStateA;
    std::vector<int32_t> drawn;
    // 24 is a multiple of 2, 3 and 4, so each bag runs through whole cycles: 12, 8 and 6 of them.
    for (int i = 0; i < 24; ++i) drawn.push_back(Dos94_fscript_ChooseDest(&point));
    EXPECT_NE(g_musicScriptRandomStateA, before);  // every draw moves the generator, also of nothing
    if (count <= 1) {
      EXPECT_EQ(drawn, std::vector<int32_t>(24, 0));
      continue;
    }
    // The first cycle draws every destination once.
    EXPECT_EQ(std::set<int32_t>(drawn.begin(), drawn.begin() + count).size(), (size_t)count);
    // Covers the refills as well. If a cycle of 4 ends on destination 1, the next cycle must not
    // begin with 1.
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_NE(drawn[i], drawn[i - 1]) << i;
    if (count == 2) {  // cycles of two that alternate across the refill
      // With two destinations the rule leaves just 0, 1, 0, 1 or 1, 0, 1, 0, so each draw equals
      // the one two before it.
      for (size_t i = 2; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], drawn[i - 2]);
    }
  }
  // Drawing from a point without destinations answers 0 and does not count as an error.
  EXPECT_EQ(g_musicScriptChoiceError, 0);
}

TEST(FlightScript, LookupsTakeTheFirstNamedPointElseTheFirstEntryRow) {
  Dos94_fscript_MsStartScript();
  // The banks are indexed by state; this one belongs to state 1.
  const KsMusicBank& dg = g_musicStateSdpBanks[1];
  KsMusicSdp* dg00 = Dos94_fscript_FindPoint(&dg, "DG00");
  EXPECT_EQ(dg00, dg.points);
  // A point's key and the cue it plays can differ: DG00 plays DG14.
  EXPECT_STREQ(dg00->cue, "DG14");
  EXPECT_EQ(Dos94_fscript_FindPoint(&dg, "DG1"), dg.rows);  // exact keys only
  EXPECT_EQ(Dos94_fscript_FindPoint(&dg, "CR01"), dg.rows);
  // Rows are indexed by the state being left, so row 0 is how state 1 is entered from state 0:
  // through CR-D alone.
  EXPECT_EQ(dg.rows[0].count, 1);
  EXPECT_STREQ(dg.rows[0].dests[0], "CR-D");
  EXPECT_EQ(dg.rows[2].count, 4);
  EXPECT_STREQ(g_musicSequenceData.rows[6].dests[3], "RB24");
  // A point with one destination always leads to it.
  g_musicCurrentState = 6;
  KsMusicSdp* su01 = Dos94_fscript_FindPoint(&g_musicStateSdpBanks[6], "SU01");
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(Dos94_fscript_SelectSdp(su01)->key, "SU11");
  g_musicCurrentState = KS_MUSIC_NO_STATE;
}

// ---------------------------------------------------------------------------
// States, markers and sequences through the music system

TEST_F(FlightMusic, EntryCuesDependOnWhereTheMusicComesFrom) {
  WriteCatalogue(Cues(124));
  ASSERT_EQ(KsFlightMusic_Start(), 1);  // from no music into state 3
  EXPECT_EQ(g_musicCurrentState, 3);
  EXPECT_EQ(Name(g_musicCurrentSoundId), "FL03");
  EXPECT_EQ(started_, std::vector<SonarySoundId>{Id("FL03")});
  EXPECT_EQ(sonary_get_param(instance, Id("FL03"), SONARY_PARAM_GROUP), 3);

  // No tick runs between these changes, so no marker is reached: each change only replaces the
  // chosen next cue, and FL03 goes on playing.
  Dos94_fscript_ChangeState(0);
  Dos94_fscript_ChangeState(1);  // from 0: through CR-D
  EXPECT_EQ(Name(g_musicNextSoundId), "CR-D");
  Dos94_fscript_ChangeState(4);
  Dos94_fscript_ChangeState(1);  // from 4: through AX-D
  EXPECT_EQ(Name(g_musicNextSoundId), "AX-D");
  Dos94_fscript_ChangeState(0);  // state 0 enters through DG-C from anywhere
  EXPECT_EQ(Name(g_musicNextSoundId), "DG-C");
  EXPECT_EQ(started_.size(), 1u);  // changes wait for the marker

  // From no music state 1 starts at DG00, which plays DG14.
  sonary_stop_all_sounds(instance);
  Dos94_fscript_MsRefreshScript();  // no music plays: back to no state
  ASSERT_EQ(g_musicCurrentState, KS_MUSIC_NO_STATE);
  Dos94_fscript_ChangeState(1);
  // With nothing playing there is no marker to wait for, so the change starts its cue at once and
  // also picks the successor.
  EXPECT_EQ(Name(g_musicCurrentSoundId), "DG14");
  EXPECT_EQ(Name(g_musicNextSoundId), "DG01");
}

TEST_F(FlightMusic, AtTheMarkerTheNextCueTakesOverAndTheRefreshDrawsAgain) {
  WriteCatalogue(Cues(124));
  ASSERT_EQ(KsFlightMusic_Start(), 1);
  const SonarySoundId first = g_musicCurrentSoundId;
  Dos94_fscript_MsRefreshScript();  // FL03 leads to FL04 or FL01
  const SonarySoundId next = g_musicNextSoundId;
  ASSERT_TRUE(Name(next) == "FL04" || Name(next) == "FL01") << Name(next);
  Tick(160);  // past the marker one beat in
  EXPECT_EQ(started_, (std::vector<SonarySoundId>{first, next}));
  // The ids shift by one place: next becomes current, current becomes previous, and next stays
  // empty until a refresh draws again.
  EXPECT_EQ(g_musicCurrentSoundId, next);
  EXPECT_EQ(g_musicPreviousSoundId, first);
  EXPECT_EQ(g_musicNextSoundId, 0u);
  EXPECT_TRUE(Playing(next));
  // The trigger moved to the new cue.
  EXPECT_EQ(sonary_check_trigger(instance, first, -1, -1), 0);
  EXPECT_NE(sonary_check_trigger(instance, next, -1, -1), 0);
  Dos94_fscript_MsRefreshScript();
  // The refresh does two things after a takeover: it forgets the previous cue and draws a new next
  // one, without leaving the state.
  EXPECT_EQ(g_musicPreviousSoundId, 0u);
  EXPECT_NE(g_musicNextSoundId, 0u);
  EXPECT_EQ(g_musicCurrentState, 3);

  // Once no music of group 3 plays, the refresh resets the script.
  sonary_stop_all_sounds(instance);
  Dos94_fscript_MsRefreshScript();
  EXPECT_EQ(g_musicCurrentState, KS_MUSIC_NO_STATE);
  EXPECT_EQ(g_musicCurrentSoundId, 0u);
  EXPECT_EQ(g_musicNextSoundId, 0u);
}

TEST_F(FlightMusic, SequencesQueueByPriorityAndPlayAtTheNextMarker) {
  WriteCatalogue(Cues(124));
  ASSERT_EQ(KsFlightMusic_Start(), 1);
  Dos94_fscript_DispatchMusicEvent(16);  // sequence 1, priority 5
  EXPECT_EQ(Name(g_musicSequenceSoundId), "EM11");
  EXPECT_EQ(g_musicSequencePriority, 5);
  Dos94_fscript_DispatchMusicEvent(11);  // sequence 2, priority 1: ignored
  EXPECT_EQ(Name(g_musicSequenceSoundId), "EM11");
  // Only a strictly higher priority replaces a pending sequence. Here 6 beats 5; below, 5 and then
  // an equal 6 are turned away.
  Dos94_fscript_PlaySequence(5);  // priority 6: replaces it
  EXPECT_EQ(Name(g_musicSequenceSoundId), "RB11");
  EXPECT_EQ(g_musicCurrentSequence, 5);
  Dos94_fscript_PlaySequence(1);  // priority 5 below 6: ignored
  EXPECT_EQ(Name(g_musicSequenceSoundId), "RB11");
  Dos94_fscript_PlaySequence(5);  // equal priority: ignored
  EXPECT_EQ(g_musicCurrentSequence, 5);
  // With a sequence pending the entry row of the current state (FL03) chose
  // the next cue; FL03 plays now, so its own draw decided.
  const std::string next = Name(g_musicNextSoundId);
  EXPECT_TRUE(next == "FL04" || next == "FL01") << next;
  Tick(160);
  // The pending sequence goes ahead of the next cue at the marker, and its slot and priority
  // holder are free again afterwards.
  EXPECT_EQ(Name(g_musicCurrentSoundId), "RB11");
  EXPECT_EQ(g_musicSequenceSoundId, 0u);
  EXPECT_EQ(g_musicCurrentSequence, KS_MUSIC_NO_SEQUENCE);
  EXPECT_EQ(Name(g_musicPreviousSoundId), "FL03");
  EXPECT_EQ(Name(g_musicNextSoundId), next);  // still chosen for the next marker
  // Event 10 plays sequence 7 (RB31); a sequence whose cue plays now is ignored.
  Dos94_fscript_DispatchMusicEvent(10);
  EXPECT_EQ(Name(g_musicSequenceSoundId), "RB31");
  // While a sequence is pending a state change enters through the new
  // state's own row (row 1 of state 1), not the row of the state it leaves.
  Dos94_fscript_DispatchMusicEvent(1);
  const std::string entered = Name(g_musicNextSoundId);
  EXPECT_TRUE(entered == "DG01" || entered == "DG03") << entered;
}

TEST_F(FlightMusic, MissingCuesFallBackToNoMusic) {
  std::vector<MusicArchiveEntry> entries = Cues(124);
  // Renaming keeps the count at 124, so the catalogue still loads and the gap shows only when the
  // cue is looked up.
  for (auto& e : entries)
    if (e.name == "EM01") e.name = "QQQQ";
  WriteCatalogue(entries);
  ASSERT_EQ(KsFlightMusic_Start(), 1);
  // Kept because the fallback clears the script's own ids.
  const SonarySoundId playing = g_musicCurrentSoundId;
  Dos94_fscript_DispatchMusicEvent(15);  // sequence 0 plays EM01, absent
  EXPECT_TRUE(log_.Contains("Missing flight cue: EM01"));
  EXPECT_EQ(g_musicCurrentState, KS_MUSIC_NO_STATE);
  EXPECT_FALSE(Playing(playing));  // every cue forgotten
  Dos94_fscript_ChangeState(2);   // the next state change starts again from its first point
  EXPECT_EQ(Name(g_musicCurrentSoundId), "CH01");
  EXPECT_TRUE(Playing(g_musicCurrentSoundId));
}

TEST_F(FlightMusic, IntensitySetsTheHookOfPlayingCuesOnly) {
  WriteCatalogue(Cues(124));
  ASSERT_EQ(KsFlightMusic_Start(), 1);
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, g_musicCurrentSoundId);
  ASSERT_NE(player, nullptr);
  // The hook holds 128 plus the intensity: 0 gives 128, and 6 below gives 134.
  EXPECT_EQ(player->game_hooks.part[0][5], 128);  // intensity 0 at the start
  Dos94_fscript_SetAttributeValue(0, 6);
  EXPECT_EQ(g_musicScriptIntensity, 6);
  EXPECT_EQ(player->game_hooks.part[0][5], 134);
  Dos94_fscript_SetAttributeValue(0, 8);  // above 7: ignored
  Dos94_fscript_SetAttributeValue(1, 2);  // a flag: ignored
  EXPECT_EQ(g_musicScriptIntensity, 6);
  EXPECT_EQ(player->game_hooks.part[0][5], 134);
  // The flag that was ignored must not have paused the instance either.
  EXPECT_EQ(instance->pause_count, 0);
}

// ---------------------------------------------------------------------------
// Chooser

KsFlightMusicSituation Calm() {
  // The base every chooser situation starts from: audio and music on, a period due, no target,
  // craft or groups. With 30 seconds flown and a front shield of 50 it stays clear of the early
  // branch that cases with at most 14 seconds and no shield take.
  KsFlightMusicSituation s = {};
  s.reference_due = 1;
  s.audio_on = s.music_on = 1;
  s.mission_seconds = 30;
  s.shield_front = 50;
  return s;
}

TEST(FlightMusicChooser, SituationsGiveStatesAndIntensities) {
  struct Case {
    const char* name;
    KsFlightMusicSituation s;
    // Written to the chooser's globals before the call: the state and intensity it chose last and
    // whether combat had been entered.
    int32_t last_state, last_intensity, combat;
    // Expected afterwards; the combat flag is both read and written by the chooser.
    int32_t state, intensity, combat_after;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, auto change, int32_t last_state, int32_t last_intensity, int32_t combat,
                 int32_t state, int32_t intensity, int32_t combat_after) {
    // Each case alters a fresh copy, so nothing carries over from the case before.
    KsFlightMusicSituation s = Calm();
    change(s);
    cases.push_back({name, s, last_state, last_intensity, combat, state, intensity, combat_after});
  };
  auto facing = [](KsFlightMusicSituation& s) {
    s.target_hostile = 1;
    // The farthest distance that still counts as facing; 16384 in a later case does not.
    s.target_polar_distance = 16383;
    s.bearing_yaw = 0x0100;
    s.player_heading = 0xFFF0;  // 0x110 apart across the wrap
    s.bearing_pitch = s.player_pitch = 0x2000;
  };
  // The edge lies between 15 and 14 gates: 15 left gives state 7, 14 gives state 8. Full throttle
  // goes with intensity 3, 0x7FFF with 1.
  add("course, many gates", [](auto& s) { s.course_active = 1, s.gates_remaining = 15, s.throttle = 65535; }, 0, 0, 0,
      7, 3, 0);
  add("course, few gates", [](auto& s) { s.course_active = 1, s.gates_remaining = 14, s.throttle = 0x7FFF; }, 0, 0, 0,
      8, 1, 0);
  // The last intensity is carried over but held to 5: 7 becomes 5 here, while 2 stays 2 in the
  // following two cases.
  add("early without shields, no target", [](auto& s) { s.mission_seconds = 14, s.shield_front = 0; }, 0, 7, 0, 3, 5,
      0);
  add("early without shields, facing a target",
      [&](auto& s) { facing(s), s.mission_seconds = 0, s.shield_front = 0; }, 0, 2, 0, 2, 2, 0);
  // A yaw of 0x8000 against a heading of 0xFFF0 is about half of the 16-bit circle away, so the
  // target no longer counts as faced and state 3 replaces state 2.
  add("early without shields, target behind",
      [&](auto& s) { facing(s), s.mission_seconds = 3, s.shield_front = 0, s.bearing_yaw = 0x8000; }, 0, 2, 0, 3, 2,
      0);
  add("facing a target", [&](auto& s) { facing(s); }, 0, 4, 0, 2, 4, 0);
  add("too far to face", [&](auto& s) { facing(s), s.target_polar_distance = 16384; }, 0, 4, 0, 0, 5, 0);
  add("outside the narrow tolerance", [&](auto& s) { facing(s), s.bearing_pitch = 0x2000 + 2048; }, 0, 4, 0, 0, 5,
      0);
  // Having been in state 2 widens the tolerance, so a wobbling target does not end the state: a
  // pitch 10239 off still counts here, though 2048 off did not from state 0.
  add("inside the wide tolerance after state 2", [&](auto& s) { facing(s), s.bearing_pitch = 0x2000 + 10239; }, 2,
      4, 0, 2, 4, 0);
  // The surface states carry the last intensity with the same limit: 6 becomes 5 here, and 1 stays
  // 1 below.
  add("surface", [](auto& s) { s.surface_mode = 1; }, 0, 6, 0, 5, 5, 0);
  add("surface, goals complete", [](auto& s) { s.surface_mode = 1, s.goals_complete = 1; }, 0, 1, 0, 6, 1, 0);
  add("nothing at all", [](auto&) {}, 0, 0, 0, 0, 5, 0);
  add("goals complete", [](auto& s) { s.goals_complete = 1; }, 0, 0, 0, 6, 5, 0);
  add("close enemy enters combat",
      [](auto& s) { s.craft[3] = {1, 1, 1, 0, 0x10000}; }, 0, 0, 0, 1, 5, 1);
  // With 4 in the fourth field, a craft at 0x40000 gives the same result as the one at 0x10000
  // above.
  add("fighter at four times the distance",
      [](auto& s) { s.craft[3] = {1, 1, 1, 4, 0x40000}; }, 0, 0, 0, 1, 5, 1);
  add("inactive, friendly and empty slots are no enemies",
      [](auto& s) {
        // Each slot clears a different one of the three flags at distance 1, so a single missing
        // flag must be enough to leave a craft out.
        s.craft[0] = {1, 1, 0, 0, 1};
        s.craft[1] = {1, 0, 1, 0, 1};
        s.craft[2] = {0, 1, 1, 0, 1};
      },
      0, 0, 0, 0, 5, 0);
  // The distance comes to 2 * (0x10000 + 0x18000) = 0x50000. Farther enemies lower the intensity
  // without combat: 2 here, 0 at 0x10000000 in the next case.
  add("distant enemy", [](auto& s) { s.craft[9] = {1, 1, 1, 3, 2 * (0x10000 + 3 * 0x8000)}; }, 0, 0, 0, 0, 2, 0);
  add("very distant enemy", [](auto& s) { s.craft[9] = {1, 1, 1, 0, 0x10000000}; }, 0, 0, 0, 0, 0, 0);
  // The combat flag goes in as 1, so a craft that has drawn off to 0x40000 keeps the fight going
  // instead of ending it at once.
  add("after combat the threshold is wider", [](auto& s) { s.craft[9] = {1, 1, 1, 0, 0x40000}; }, 0, 0, 1, 1, 5, 1);
  add("waiting groups", [](auto& s) {
        s.group_count = 2;
        s.groups[0] = {1, 0, 1, 200};
        s.groups[1] = {0, 0, 1, 65};
      },
      0, 0, 0, 4, 2, 0);
  add("long waits", [](auto& s) {
        s.group_count = 1;
        s.groups[0] = {1, 1, 1, 120};
      },
      0, 0, 0, 4, 3, 0);
  add("groups past the count are not read", [](auto& s) { s.groups[0] = {0, 0, 1, 10}; }, 0, 0, 0, 0, 5, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for every case, since the chooser's answer depends on what it chose before.
    g_dos94DynamicMusicLastState = c.last_state;
    g_dos94DynamicMusicIntensity = c.last_intensity;
    g_dos94DynamicMusicCombatEntered = c.combat;
    // No case expects -1, so a chooser that leaves an output unwritten fails.
    int32_t state = -1, intensity = -1;
    KsFlightMusicChooser_Choose(&c.s, &state, &intensity);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(intensity, c.intensity);
    EXPECT_EQ(g_dos94DynamicMusicCombatEntered, c.combat_after);
  }
  // Clears the globals set above, which would otherwise reach later tests in this process.
  KsFlightMusicChooser_Reset();
}

TEST_F(FlightMusic, TheChooserRunsEvery59ReferenceTicksWhileMusicIsOn) {
  WriteCatalogue(Cues(124));
  ASSERT_EQ(KsFlightMusic_Start(), 1);
  situation_ = Calm();
  situation_.surface_mode = 1;  // state 5
  situation_.reference_elapsed = 20;
  Dos94_Ks_UpdateDynamicMusicState();  // the cooldown starts spent
  EXPECT_EQ(g_dos94DynamicMusicState, 5);
  EXPECT_EQ(g_musicCurrentState, 5);
  EXPECT_EQ(g_dos94MusicChangeCooldownTicks, 59);
  situation_.surface_mode = 0;  // state 0 from now on
  // Two periods of 20 bring the cooldown from 59 to 39 and then 19, so the chooser does not run
  // and state 5 stays.
  Dos94_Ks_UpdateDynamicMusicState();
  Dos94_Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_dos94DynamicMusicState, 5);  // 40 of the 59 ticks
  situation_.reference_due = 0;
  Dos94_Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_dos94MusicChangeCooldownTicks, 19);  // nothing due, nothing counted
  situation_.reference_due = 1;
  situation_.music_on = 0;
  Dos94_Ks_UpdateDynamicMusicState();
  // 19 - 20 = -1: periods are counted down even with the music off; just the choice is held back.
  EXPECT_EQ(g_dos94MusicChangeCooldownTicks, -1);  // spent, but music is off
  EXPECT_EQ(g_dos94DynamicMusicState, 5);
  Dos94_Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_dos94DynamicMusicState, 5);
  situation_.music_on = 1;
  Dos94_Ks_UpdateDynamicMusicState();  // the first due period with music on
  EXPECT_EQ(g_dos94DynamicMusicState, 0);
  EXPECT_EQ(g_musicCurrentState, 0);
  EXPECT_EQ(Name(g_musicNextSoundId), "DG-C");
  // Five periods of 20 are more than the 59 ticks, and the situation asks for state 5 again, so
  // only the missing flight can keep state 0.
  flight_exists_ = 0;
  situation_.surface_mode = 1;
  for (int i = 0; i < 5; ++i) Dos94_Ks_UpdateDynamicMusicState();
  EXPECT_EQ(g_dos94DynamicMusicState, 0);
}

// However long the music stays off, and whatever a period reports, the
// spent cooldown stays spent: the chooser runs on the first due period
// with music on.
TEST_F(FlightMusic, TheCooldownStaysSpentWhileMusicIsOff) {
  WriteCatalogue(Cues(124));
  ASSERT_EQ(KsFlightMusic_Start(), 1);
  struct Case {
    int32_t elapsed;
    int32_t periods;
  };
  // Totals a counter that kept subtracting could not hold. In 16 bits, -40000 wraps to 25536 and
  // -60000, after two of the 30000 periods, to 5536; in 32 bits, twice INT32_MAX below 0 wraps to
  // 2. Each would look like a cooldown still running.
  const Case cases[] = {{1, 40000}, {30000, 3}, {INT32_MAX, 2}};
  int32_t state = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    situation_ = Calm();
    situation_.surface_mode = state == 5;  // state 5, else state 0
    situation_.reference_elapsed = c.elapsed;
    situation_.music_on = 0;
    for (int32_t i = 0; i < c.periods; ++i) {
      Dos94_Ks_UpdateDynamicMusicState();
      ASSERT_LE(g_dos94MusicChangeCooldownTicks, 0) << "period " << i;
    }
    situation_.music_on = 1;
    Dos94_Ks_UpdateDynamicMusicState();
    EXPECT_EQ(g_dos94DynamicMusicState, state);
    EXPECT_EQ(g_dos94MusicChangeCooldownTicks, 59);
    // The choice has just set 59; the next case needs a spent cooldown from its first period on.
    g_dos94MusicChangeCooldownTicks = 0;
    // Alternates between 5 and 0, so each case expects a change and a chooser that did not run
    // leaves the old state behind.
    state = state == 5 ? 0 : 5;
  }
}

}  // namespace
