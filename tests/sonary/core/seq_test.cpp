#include "sonary/core/seq.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiChunk;
using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;
using vantis_test::SonarySoundAdd;

namespace {

class SonarySequencer : public vantis_test::SonaryTest {
 protected:
  SnSequencer* Seq(SonarySoundId sound) {
    SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
    return player ? player->seq : nullptr;
  }
  int Count(const std::vector<std::string>& events, const std::string& text) {
    return (int)std::count_if(events.begin(), events.end(),
                              [&](const std::string& e) { return e.substr(e.find(' ') + 1) == text; });
  }
  bool Playing(SonarySoundId sound) { return sonary_get_param(instance, sound, SONARY_PARAM_TYPE) == 1; }
};

// Drum notes 40, 41, 42 a beat apart (parts without a program play on channel 9).
std::vector<uint8_t> ThreeBeats(const char* tag = "MIDI") {
  return MidiContainer(tag, {MidiTrackWriter()
                                 .NoteOn(0, 0, 40, 100)
                                 .NoteOn(480, 0, 41, 100)
                                 .NoteOn(480, 0, 42, 100)
                                 .EndOfTrack(4000)
                                 .Bytes()});
}

}  // namespace

TEST_F(SonarySequencer, TempoBecomesAnIncrementPerTimingMode) {
  Create(1);
  EXPECT_EQ(SnSeq_TempoIncrement(instance, 500000), 215985u);
  EXPECT_EQ(SnSeq_TempoIncrement(instance, 250000), 431999u);
  SonarySoundAdd(3, ThreeBeats());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  EXPECT_EQ(Seq(3)->effective_increment, 215985);
  EXPECT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_SPEED, 64), 0);
  EXPECT_EQ(Seq(3)->effective_increment, 107992);
  EXPECT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_SPEED, 256), -5);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_SPEED), 64);
  Destroy();
  Create(0);
  EXPECT_EQ(SnSeq_TempoIncrement(instance, 500000), 507123u);
}

TEST_F(SonarySequencer, TempoMetaEventChangesTheIncrement) {
  Create(1);
  SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter().Tempo(0, 250000).EndOfTrack(5000).Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  EXPECT_EQ(Seq(3)->tempo, 250000);
  EXPECT_EQ(Seq(3)->increment, 431999u);
}

TEST_F(SonarySequencer, SpeedZeroFreezesTheSound) {
  Create(1);
  SonarySoundAdd(3, ThreeBeats());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_SPEED, 0), 0);
  Tick(200);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_TICK), 0);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_BEAT), 1);
}

TEST_F(SonarySequencer, NotesPlayWhenThePositionPassesThem) {
  Create(1);
  SonarySoundAdd(3, ThreeBeats());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  // 215,985 / 65,536 ticks of the beat per clock tick: tick 146 is the
  // first past tick 480, tick 292 the first past 960.
  Tick(292);
  EXPECT_EQ(TakeEvents(),
            (std::vector<std::string>{"1 cc 9 18 50", "1 on 9 40 100", "146 on 9 41 100", "292 on 9 42 100"}));
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_MEASURE), 1);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_BEAT), 3);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_TRACK), 1);
}

TEST_F(SonarySequencer, TimeSignatureActsOnlyInPlainMidi) {
  Create(1);
  for (const char* tag : {"MIDI", "ADL "}) {
    SonarySoundAdd(3, MidiContainer(tag, {MidiTrackWriter().TimeSignature(0, 6, 3).EndOfTrack(5000).Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0) << tag;
    Tick(1);
    bool plain = tag[0] == 'M';
    EXPECT_EQ(Seq(3)->ticks_per_beat, plain ? 240 : 480) << tag;
    EXPECT_EQ(Seq(3)->beats_per_measure >> 16, plain ? 6u : 4u) << tag;
    if (plain) {
      // Tick 480 is refused whatever the beat; tick 300 goes into the next beat.
      EXPECT_EQ(sonary_midi_jump(instance, 3, 1, 1, 1, 480, 0), -5);
      EXPECT_EQ(sonary_midi_jump(instance, 3, 1, 1, 1, 300, 0), 0);
      EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_BEAT), 2);
      EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_TICK), 60);
    }
    sonary_stop_all_sounds(instance);
  }
}

TEST_F(SonarySequencer, JumpsRestartContinueOrAreRefused) {
  Create(1);
  SonarySoundAdd(3, ThreeBeats());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(146);
  TakeEvents();
  // Back to the start of the track: the first note plays again.
  ASSERT_EQ(sonary_midi_jump(instance, 3, 1, 1, 1, 0, 0), 0);
  Tick(1);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"147 on 9 40 100"}));
  // Forward inside the track: the note on the way is skipped, not played.
  ASSERT_EQ(sonary_midi_jump(instance, 3, 1, 1, 2, 10, 0), 0);
  Tick(160);
  std::vector<std::string> events = TakeEvents();
  EXPECT_EQ(Count(events, "on 9 41 100"), 0);
  EXPECT_EQ(Count(events, "on 9 42 100"), 1);
  // Beyond the last event: refused, and the sound stays where it was.
  int beat = sonary_get_param(instance, 3, SONARY_PARAM_BEAT);
  EXPECT_EQ(sonary_midi_jump(instance, 3, 1, 100, 1, 0, 0), -1);
  EXPECT_TRUE(Logged("ERR: Sq jump to invalid pos..."));
  EXPECT_TRUE(Playing(3));
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_BEAT), beat);
  // Missing track and ranges.
  EXPECT_EQ(sonary_midi_jump(instance, 3, 2, 1, 1, 0, 0), -1);
  EXPECT_EQ(sonary_midi_jump(instance, 3, 0, 1, 1, 0, 0), -5);
  EXPECT_EQ(sonary_midi_jump(instance, 3, 1, 1001, 1, 0, 0), -5);
  EXPECT_EQ(sonary_midi_jump(instance, 3, 1, 1, 13, 0, 0), -5);
  EXPECT_EQ(sonary_midi_jump(instance, 99, 1, 1, 1, 0, 0), -4);
}

TEST_F(SonarySequencer, HookJumpsFollowThePlayersHook) {
  struct Case {
    int data_hook;
    int player_hook;  // -1: not set
    int expected_plays;
    int expected_hook_after;
  };
  // The track plays drum note 40, then 100 ticks later a hook jump back to
  // its start, then ends 1,000 ticks later (about 335 clock ticks in all).
  const Case cases[] = {
      {0, -1, 4, 0},   // hook id 0 fires every time it is read
      {0, 128, 1, 0},  // ... unless the hook is 128, which blocks it once
      {5, 5, 2, 0},    // a matching hook fires once and is used up
      {5, 4, 1, 4},    // another hook never fires
  };
  for (const Case& c : cases) {
    Create(1);
    SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter()
                                                 .NoteOn(0, 0, 40, 100)
                                                 .HookJump(100, c.data_hook, 1, 1, 1, 0, 0)
                                                 .EndOfTrack(1000)
                                                 .Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
    if (c.player_hook >= 0) {
      ASSERT_EQ(sonary_set_hook(instance, 3, c.player_hook), 0);
    }
    Tick(100);
    EXPECT_EQ(Count(TakeEvents(), "on 9 40 100"), c.expected_plays) << c.data_hook << " " << c.player_hook;
    EXPECT_EQ(sonary_get_hook(instance, 3), c.expected_hook_after);
    Destroy();
  }
}

// Every length read from sound data is bounded by it; a malformed event
// stops the player with an error instead of reading past the track.
TEST_F(SonarySequencer, MalformedTracksStopThePlayer) {
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;  // bytes after a first note
  };
  const Case cases[] = {
      {"five-byte delta", MidiTrackWriter().MalformedDelta().Bytes()},
      {"SysEx past the track", {0x00, 0xF0, 0x7F, 0x7D, 0x00}},
      {"SysEx length of five bytes", {0x00, 0xF0, 0x81, 0x81, 0x81, 0x81, 0x01}},
      {"meta past the track", {0x00, 0xFF, 0x01, 0x40, 'a'}},
      {"meta without its type", {0x00, 0xFF}},
      {"undefined status", {0x00, 0xF4}},
      {"data byte above 0x7F", {0x00, 0x90, 0x40, 0x90}},
      {"channel message cut short", {0x00, 0x90, 0x40}},
      {"no end-of-track event", {0x00, 0x80, 0x28, 0x00}},
  };
  for (const Case& c : cases) {
    Create(1);
    logs.clear();
    SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter().NoteOn(0, 0, 40, 100).Raw(c.tail).Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0) << c.name;
    Tick(2);
    EXPECT_EQ(Count(TakeEvents(), "on 9 40 100"), 1) << c.name;
    EXPECT_FALSE(Playing(3)) << c.name;
    bool error = false;
    for (auto& entry : logs) error |= entry.first == SONARY_LOG_ERROR && entry.second == "Malformed MIDI track";
    EXPECT_TRUE(error) << c.name;
    Destroy();
  }
}

TEST_F(SonarySequencer, RunningStatusCarriesChannelMessagesOnly) {
  Create(1);
  SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter()
                                               .NoteOn(0, 0, 40, 100)
                                               .Running(0, {41, 90})
                                               .Marker(0, 9)
                                               .Raw({0x00, 42, 80})  // running status is gone after SysEx
                                               .EndOfTrack(0)
                                               .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  std::vector<std::string> events = TakeEvents();
  EXPECT_EQ(Count(events, "on 9 41 90"), 1);
  EXPECT_EQ(Count(events, "on 9 42 80"), 0);
  EXPECT_TRUE(Logged("Malformed MIDI track"));
}

// The container's length is checked against the size the host reports for
// plain MIDI sounds as for the game's formats.
TEST_F(SonarySequencer, SoundsThatRunPastTheirDataAreRefused) {
  Create(1);
  std::vector<uint8_t> good = ThreeBeats();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t reported;  // -1: the data's size
    int expected;
  };
  std::vector<uint8_t> long_container = good;
  long_container[7] += 20;  // the container claims 20 bytes more than exist
  std::vector<uint8_t> long_track = good;
  long_track[11] += 20;  // the track chunk runs past the container
  std::vector<uint8_t> game = ThreeBeats("GMD ");
  std::vector<uint8_t> game_long = game;
  game_long[7] += 4;
  const Case cases[] = {
      {"whole", good, -1, 0},
      {"container past the data", long_container, -1, -4},
      {"host reports less", good, (int64_t)good.size() - 1, -4},
      {"host reports nothing", good, 0, -1},
      {"track past the container", long_track, -1, -1},
      {"game format whole", game, -1, 0},
      {"game container past the data", game_long, -1, -4},
      {"game format without a header", MidiContainer("GMD ", {MidiTrackWriter().EndOfTrack(0).Bytes()}, false), -1, -4},
  };
  for (const Case& c : cases) {
    SonarySoundAdd(3, c.bytes);
    if (c.reported >= 0) vantis_test::SonarySoundSetReportedSize(3, c.reported);
    EXPECT_EQ(sonary_start_sound(instance, 3, 50), c.expected) << c.name;
    EXPECT_EQ(Playing(3), c.expected == 0) << c.name;
    sonary_stop_all_sounds(instance);
  }
}

// A hook jump to a place the track does not reach is refused once; the
// sound plays on past it to its end instead of retrying it every tick.
TEST_F(SonarySequencer, AFailedHookJumpIsPassedOver) {
  Create(1);
  SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter()
                                               .NoteOn(0, 0, 40, 100)
                                               .HookJump(100, 0, 1, 100, 1, 0, 0)
                                               .NoteOn(0, 0, 41, 100)
                                               .EndOfTrack(1000)
                                               .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(400);
  std::vector<std::string> events = TakeEvents();
  EXPECT_EQ(Count(events, "on 9 40 100"), 1);
  EXPECT_EQ(Count(events, "on 9 41 100"), 1);
  EXPECT_FALSE(Playing(3));
  int refusals = 0;
  for (auto& entry : logs) refusals += entry.second == "ERR: Sq jump to invalid pos...";
  EXPECT_EQ(refusals, 1);
}

// A marker's command that stops, jumps or scans another sound, or scans the
// marker's own sound further on, leaves the marker's sound to play each of
// its events once: the pass goes on (or ends with its record replaced) from
// where the marker stood.
TEST_F(SonarySequencer, MarkerCommandsLeaveTheMarkersSoundWhereItStood) {
  struct Case {
    const char* name;
    SonaryCommand command;
  };
  auto opcode = [](int32_t op, std::initializer_list<int64_t> args) {
    SonaryCommand command = SonaryCommand_Opcode(op);
    int i = 0;
    for (int64_t a : args) command.args[i++] = a;
    return command;
  };
  const Case cases[] = {
      {"stop another", opcode(SONARY_OP_STOP_SOUND, {4})},
      {"jump another", opcode(SONARY_OP_MIDI_JUMP, {4, 1, 1, 1, 0, 0})},
      {"scan another", opcode(SONARY_OP_MIDI_SCAN, {4, 1, 1, 1, 0})},
      {"scan itself further on", opcode(SONARY_OP_MIDI_SCAN, {3, 1, 1, 1, 200})},
  };
  for (const Case& c : cases) {
    Create(1);
    // Part 0 has a program: its note sounds on an output channel and is
    // struck again by a scan that passes it.
    SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter()
                                                 .Program(0, 0, 1)
                                                 .NoteOn(0, 0, 60, 100)
                                                 .NoteOn(0, 1, 40, 100)
                                                 .Marker(0, 5)
                                                 .NoteOn(480, 1, 41, 100)
                                                 .EndOfTrack(0x0FFFFFF)
                                                 .Bytes()}));
    SonarySoundAdd(4, MidiContainer("MIDI", {MidiTrackWriter().EndOfTrack(0x0FFFFFF).Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, 4, 40), 0) << c.name;
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0) << c.name;
    ASSERT_EQ(sonary_set_trigger(instance, 3, 5, &c.command), 0) << c.name;
    Tick(150);  // past the second beat
    std::vector<std::string> events = TakeEvents();
    // Struck by its event (velocity 100) or again by a scan's restart (64).
    EXPECT_EQ(Count(events, "on 0 60 100") + Count(events, "on 0 60 64"), 1) << c.name;
    EXPECT_EQ(Count(events, "on 9 40 100"), 1) << c.name;
    EXPECT_EQ(Count(events, "on 9 41 100"), 1) << c.name;
    EXPECT_TRUE(Playing(3)) << c.name;
    Destroy();
  }
}
