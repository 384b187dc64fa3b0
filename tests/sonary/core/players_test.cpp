#include "sonary/core/players.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;
using vantis_test::RecordingOptions;
using vantis_test::SonarySoundAdd;

namespace {

class SonaryPlayers : public vantis_test::SonaryTest {
 protected:
  SnPlayer* Player(SonarySoundId sound) { return SnPlayers_GetSoundPlayer(instance, sound); }
  // Who holds the slot of output-channel index c (0 first slot, 1 second).
  SnPlayer* Holder(int c, int half = 0) { return instance->slots.slots[2 * c + half].player; }
};

// One part with a program and a note that lasts the whole sound.
std::vector<uint8_t> HeldNote(int note = 60) {
  return MidiContainer("MIDI",
                       {MidiTrackWriter().Program(0, 0, 0).NoteOn(0, 0, note, 100).EndOfTrack(0x0FFFFFF).Bytes()});
}

std::vector<uint8_t> Silence() { return MidiContainer("MIDI", {MidiTrackWriter().EndOfTrack(0x0FFFFFF).Bytes()}); }

}  // namespace

// Small songs and the events they send, in timing mode 1 at priority 50
// (tick 146 is the first clock tick past the second beat).
TEST_F(SonaryPlayers, SongsSendTheExpectedEvents) {
  struct Song {
    const char* name;
    MidiTrackWriter track;
    int ticks;
    std::vector<std::string> expected;
  };
  const Song songs[] = {
      {"program, note, note off",
       MidiTrackWriter().Program(0, 0, 5).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).EndOfTrack(0),
       200,
       {"1 pgm 0 5", "1 cc 0 18 50", "1 cc 0 17 1", "1 on 0 60 100", "146 off 0 60"}},
      {"a note struck again is released first; the end releases it",
       MidiTrackWriter().Program(0, 0, 0).NoteOn(0, 0, 60, 100).NoteOn(0, 0, 60, 90).EndOfTrack(0),
       5,
       {"1 cc 0 18 50", "1 cc 0 17 1", "1 on 0 60 100", "1 off 0 60", "1 on 0 60 90", "1 off 0 60"}},
      {"the pedal holds a released note until it is lifted",
       MidiTrackWriter()
           .Program(0, 0, 1)
           .NoteOn(0, 0, 60, 100)
           .Control(0, 0, 64, 127)
           .NoteOff(0, 0, 60)
           .Control(10, 0, 64, 0)
           .EndOfTrack(100),
       40,
       {"1 pgm 0 1", "1 cc 0 18 50", "1 cc 0 17 1", "1 on 0 60 100", "4 off 0 60"}},
      {"a held note struck again is released first",
       MidiTrackWriter()
           .Program(0, 0, 1)
           .NoteOn(0, 0, 60, 100)
           .Control(0, 0, 64, 127)
           .NoteOff(0, 0, 60)
           .NoteOn(0, 0, 60, 80)
           .EndOfTrack(0),
       5,
       {"1 pgm 0 1", "1 cc 0 18 50", "1 cc 0 17 1", "1 on 0 60 100", "1 off 0 60", "1 on 0 60 80", "1 off 0 60"}},
      {"a part without a program plays on the drum channel",
       MidiTrackWriter().NoteOn(0, 1, 36, 90).NoteOff(10, 1, 36).EndOfTrack(0),
       10,
       {"1 cc 9 18 50", "1 on 9 36 90", "4 off 9 36"}},
      {"values the channel already has are not sent again",
       MidiTrackWriter()
           .Program(0, 0, 0)
           .Control(0, 0, 7, 127)
           .Control(0, 0, 10, 64)
           .Control(0, 0, 7, 100)
           .Control(0, 0, 10, 30)
           .EndOfTrack(0),
       5,
       {"1 cc 0 18 50", "1 cc 0 17 1", "1 cc 0 7 100", "1 cc 0 10 30"}},
      {"bends scale by the range in 1/256 semitones",
       MidiTrackWriter().Program(0, 0, 0).PitchBend(0, 0, 16383).PitchBend(0, 0, 0).Control(0, 0, 16, 12).EndOfTrack(0),
       5,
       {"1 cc 0 18 50", "1 cc 0 17 1", "1 bend 0 9214", "1 bend 0 7168", "1 bend 0 8192"}},
      {"with a bend range of 0 the wheel is an expression control",
       MidiTrackWriter()
           .Program(0, 0, 0)
           .Control(0, 0, 16, 0)
           .Control(0, 0, 7, 64)
           .PitchBend(0, 0, 16383)
           .PitchBend(0, 0, 0)
           .EndOfTrack(0),
       5,
       {"1 cc 0 18 50", "1 cc 0 17 1", "1 cc 0 7 64", "1 cc 0 7 127", "1 cc 0 7 0"}},
      {"a second program is sent on the part's channel",
       MidiTrackWriter().Program(0, 2, 7).Program(0, 2, 8).EndOfTrack(0),
       5,
       {"1 pgm 0 7", "1 cc 0 18 50", "1 cc 0 17 1", "1 pgm 0 8"}},
  };
  for (const Song& song : songs) {
    Create(1);
    SonarySoundAdd(3, MidiContainer("MIDI", {song.track.Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0) << song.name;
    Tick(song.ticks);
    EXPECT_EQ(TakeEvents(), song.expected) << song.name;
    Destroy();
  }
}

TEST_F(SonaryPlayers, PriorityDecidesWhichSoundIsPreempted) {
  struct Case {
    int timing_mode;
    std::vector<int> playing;  // priorities, started in order
    int priority;
    int expected;
    int replaced;  // index into `playing` of the sound that stops, -1 none
  };
  const Case cases[] = {
      {0, {50, 60}, 40, -6, -1},
      {0, {50, 60}, 50, 0, 0},
      {0, {60, 50}, 55, 0, 1},
      {0, {50, 50}, 50, 0, 0},  // equal priorities: the earliest started
      {1, {40, 90, 80, 70, 60, 50, 45, 100}, 30, -6, -1},
      {1, {40, 90, 80, 70, 60, 50, 45, 100}, 40, 0, 0},
      {1, {90, 80, 70, 60, 40, 50, 45, 100}, 45, 0, 4},
  };
  for (const Case& c : cases) {
    Create(c.timing_mode);
    for (size_t i = 0; i < c.playing.size(); ++i) {
      SonarySoundAdd(10 + i, Silence());
      ASSERT_EQ(sonary_start_sound(instance, 10 + i, c.playing[i]), 0);
    }
    SonarySoundAdd(99, Silence());
    EXPECT_EQ(sonary_start_sound(instance, 99, c.priority), c.expected);
    for (size_t i = 0; i < c.playing.size(); ++i)
      EXPECT_EQ(Player(10 + i) != nullptr, (int)i != c.replaced) << c.timing_mode << " " << c.priority << " " << i;
    EXPECT_EQ(Player(99) != nullptr, c.expected == 0);
    Destroy();
  }
}

TEST_F(SonaryPlayers, SilentPartsGiveTheirChannelsAwayAndTakeThemBack) {
  Create(1, RecordingOptions{.output = 1});
  SonarySoundAdd(3, HeldNote(60));
  SonarySoundAdd(4, HeldNote(62));
  ASSERT_EQ(sonary_start_sound(instance, 3, 60), 0);
  ASSERT_EQ(sonary_start_sound(instance, 4, 50), 0);
  Tick(1);
  EXPECT_EQ(Holder(0), Player(3));
  EXPECT_EQ(Player(4)->parts[0].slot, nullptr);
  TakeEvents();

  ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_VOLUME, 0), 0);
  EXPECT_EQ(Holder(0), Player(4));
  // The released note ends; the new owner's values are sent.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"1 off 0 60", "1 cc 0 18 50"}));

  ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_VOLUME, 127), 0);
  EXPECT_EQ(Holder(0), Player(3));
  EXPECT_EQ(Player(4)->parts[0].slot, nullptr);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"1 cc 0 18 60"}));

  // A silent master takes every channel away; its earlier level comes back.
  EXPECT_EQ(sonary_set_group_volume(instance, 0, 0), 127);
  EXPECT_EQ(Holder(0), nullptr);
  EXPECT_EQ(sonary_get_group_volume(instance, 3), 0);
  EXPECT_EQ(sonary_set_group_volume(instance, 3, -1), 127);
  EXPECT_EQ(sonary_set_group_volume(instance, 0, 127), 0);
  EXPECT_EQ(sonary_get_group_volume(instance, 3), 127);
  EXPECT_EQ(Holder(0), Player(3));
}

TEST_F(SonaryPlayers, EqualPrioritiesKeepTheChannelWhereItIs) {
  Create(1, RecordingOptions{.output = 1});
  SonarySoundAdd(3, HeldNote(60));
  SonarySoundAdd(4, HeldNote(62));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  ASSERT_EQ(sonary_start_sound(instance, 4, 50), 0);
  Tick(1);
  // The newer sound is visited first and waits; the holder is noted last,
  // so the channel changes hands once and then stays.
  EXPECT_EQ(Holder(0), Player(4));
  Tick(5);
  EXPECT_EQ(Holder(0), Player(4));
}

TEST_F(SonaryPlayers, SharedPartsPlayOnThePairedSlotOfOneChannel) {
  Create(1, RecordingOptions{.output = 1});
  SonarySoundAdd(3, HeldNote(60));
  SonarySoundAdd(4, HeldNote(62));
  ASSERT_EQ(sonary_start_sound(instance, 3, 60), 0);
  ASSERT_EQ(sonary_start_sound(instance, 4, 50), 0);
  ASSERT_EQ(sonary_share_parts(instance, 3, 4), 0);
  Tick(1);
  // The newer sound ticks first and takes the free channel; the partner's
  // part then plays on the channel's second slot despite its higher priority.
  EXPECT_EQ(Holder(0, 0), Player(4));
  EXPECT_EQ(Holder(0, 1), Player(3));
  EXPECT_EQ(sonary_share_parts(instance, 3, 4), -1);
  EXPECT_EQ(sonary_share_parts(instance, 3, 77), -1);
  ASSERT_EQ(sonary_stop_sound(instance, 3), 0);
  EXPECT_EQ(Player(4)->partner, nullptr);
  EXPECT_EQ(sonary_share_parts(instance, 4, 4), -1);
}

TEST_F(SonaryPlayers, ParametersFollowTheirRanges) {
  Create(1);
  SonarySoundAdd(3, HeldNote());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  TakeEvents();
  struct Case {
    int id;
    int value;
    int result;
    int read_id;
    int read;
  };
  const Case cases[] = {
      {1025, 5, 0, 1024, 5},  // the low byte of a player parameter is ignored
      {1024, 16, -5, 1024, 5},
      {1280, 128, -5, 1280, 50},
      {1792, 127, 0, 1911, 127},  // matched on the high byte
      {2048, 9217, -5, 2048, 0},
      {2304, 5, 0, 2304, 5},
      {2304, 9, 0, 2304, 2},  // 14 wrapped by an octave
      {2304, 0, 0, 2304, 0},
      {2304, 13, -5, 2304, 0},
      {2560, -77, 0, 2560, -77},
      {4352 + 3, 10, 0, 4352 + 3, 10},
      {4352 + 16, 10, -5, 4352, 127},
      {4096, 1, -5, 4608, 1},  // no such parameter; part 0 is enabled
      {0, 1, -5, 5888, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sonary_set_param(instance, 3, c.id, c.value), c.result) << c.id << " " << c.value;
    EXPECT_EQ(sonary_get_param(instance, 3, c.read_id), c.read) << c.id << " " << c.value;
  }
  EXPECT_EQ(sonary_get_param(instance, 3, 4608 + 0x10), -5);
  EXPECT_TRUE(Logged("ERR: PlSetParam() couldn't set param 4096..."));
  // Transpose and detune reach the channel as a bend of 1/256 semitones.
  TakeEvents();
  ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_TRANSPOSE, 2), 0);
  ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_DETUNE, 100), 0);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"1 bend 0 9216", "1 bend 0 9416"}));
}

TEST_F(SonaryPlayers, HooksOfPlainMidiSounds) {
  Create(1);
  SonarySoundAdd(3, Silence());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  EXPECT_EQ(sonary_set_hook(instance, 3, 129), -5);
  EXPECT_EQ(sonary_set_hook(instance, 3, 128), 0);
  EXPECT_EQ(sonary_get_hook(instance, 3), 128);
  EXPECT_EQ(sonary_set_hook(instance, 9, 1), -1);
  EXPECT_EQ(sonary_get_hook(instance, 9), -1);
}

TEST_F(SonaryPlayers, PanicSendsNoteOffsThroughEveryPartOfTheFirstPlayer) {
  Create(1);
  SonarySoundAdd(3, HeldNote());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  TakeEvents();
  SonaryCommand panic = SonaryCommand_Opcode(SONARY_OP_PANIC);
  ASSERT_EQ(sonary_defer_command(instance, 1, &panic), 0);
  Tick(5);
  std::vector<std::string> events = TakeEvents();
  // Part 0 holds a slot: one note off for note 60 (the others do not sound);
  // the fifteen parts without a program each send 128 drum note offs, three times.
  EXPECT_EQ(events.size(), 1u + 3u * 15u * 128u);
  EXPECT_EQ(std::count(events.begin(), events.end(), "5 off 0 60"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "5 off 9 60"), 3 * 15);
  EXPECT_TRUE(Logged("Panic Button!..."));
}

// Transpose 2, then detune 300: 1/256 semitones in the plain and General MIDI
// formats, 1/128 with the detune held to -128..127 in the AdLib and Roland
// formats (whose bends go through the Roland back end's own slot).
TEST_F(SonaryPlayers, PitchFollowsEachFormatsUnits) {
  struct Case {
    const char* tag;
    MidiTrackWriter track;
    bool roland;
    std::vector<std::string> bends;
  };
  const Case cases[] = {
      {"MIDI", MidiTrackWriter().Program(0, 0, 0).EndOfTrack(5000), false, {"bend 0 9216", "bend 0 9816"}},
      {"GMD ", MidiTrackWriter().Program(0, 0, 0).EndOfTrack(5000), false, {"bend 0 9216", "bend 0 9816"}},
      {"ADL ",
       MidiTrackWriter().GameCommand(0, 0x10, {0x00, 0x01}, std::vector<uint8_t>(30, 7)).EndOfTrack(5000),
       false,
       {"bend 0 8704", "bend 0 8958"}},
      {"ROL ", MidiTrackWriter().Program(0, 0, 1).EndOfTrack(5000), true, {"rbend 0 256", "rbend 0 383"}},
  };
  for (const Case& c : cases) {
    Create(1, RecordingOptions{.roland = c.roland});
    SonarySoundAdd(3, MidiContainer(c.tag, {c.track.Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0) << c.tag;
    Tick(1);
    ASSERT_NE(Player(3)->parts[0].slot, nullptr) << c.tag;
    TakeEvents();
    ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_TRANSPOSE, 2), 0);
    ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_DETUNE, 300), 0);
    std::vector<std::string> bends;
    for (const std::string& e : TakeEvents()) bends.push_back(e.substr(e.find(' ') + 1));
    EXPECT_EQ(bends, c.bends) << c.tag;
    Destroy();
  }
}
