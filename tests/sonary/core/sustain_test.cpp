#include "sonary/core/sustain.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;
using vantis_test::SonarySoundAdd;

namespace {

class SonarySustain : public vantis_test::SonaryTest {};

// Note 60 from tick 0 to 480; struck again at 1,970 (50 ticks into the
// second measure) until 2,400.
std::vector<uint8_t> NoteAndReturn() {
  return MidiContainer("MIDI", {MidiTrackWriter()
                                    .Program(0, 0, 0)
                                    .NoteOn(0, 0, 60, 100)
                                    .NoteOff(480, 0, 60)
                                    .NoteOn(1490, 0, 60, 100)
                                    .NoteOff(430, 0, 60)
                                    .EndOfTrack(600)
                                    .Bytes()});
}

}  // namespace

// 110 clock ticks reach tick 362 of the beat: the note has 118 ticks left.
// Without a new strike it sounds 118 more ticks of the player's tempo (the
// 37th clock tick passes them); struck again 50 ticks after the jump, it
// stops ten ticks earlier (the 13th clock tick passes 40 ticks).
TEST_F(SonarySustain, JumpsLetSoundingNotesRingUntilTheirOldEnd) {
  struct Case {
    int beat;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {3, {"147 off 0 60"}}, {5, {"123 off 0 60", "126 on 0 60 100"}},  // measure 2, beat 1
  };
  for (const Case& c : cases) {
    Create(1);
    SonarySoundAdd(3, NoteAndReturn());
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
    Tick(110);
    ASSERT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_TICK), 362);
    TakeEvents();
    ASSERT_EQ(sonary_midi_jump(instance, 3, 1, (c.beat - 1) / 4 + 1, (c.beat - 1) % 4 + 1, 0, 1), 0);
    EXPECT_TRUE(TakeEvents().empty());
    Tick(40);
    EXPECT_EQ(TakeEvents(), c.expected) << c.beat;
    Destroy();
  }
}

TEST_F(SonarySustain, AJumpWithoutSustainStopsTheNotes) {
  Create(1);
  SonarySoundAdd(3, NoteAndReturn());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(110);
  TakeEvents();
  ASSERT_EQ(sonary_midi_jump(instance, 3, 1, 1, 3, 0, 0), 0);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"110 off 0 60"}));
}

TEST_F(SonarySustain, TwentyFourNotesAtMostCarryAcrossAJump) {
  Create(1);
  MidiTrackWriter track;
  track.Program(0, 0, 0);
  for (int note = 40; note < 66; ++note) track.NoteOn(0, 0, note, 100);
  track.NoteOff(480, 0, 40);
  for (int note = 41; note < 66; ++note) track.NoteOff(0, 0, note);
  track.EndOfTrack(100);
  SonarySoundAdd(3, MidiContainer("MIDI", {track.Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  logs.clear();
  ASSERT_EQ(sonary_midi_jump(instance, 3, 1, 1, 1, 240, 1), 0);
  int refused = (int)std::count_if(logs.begin(), logs.end(),
                                   [](const auto& e) { return e.second == "ERROR:su unable to alloc Sustain..."; });
  EXPECT_EQ(refused, 26 - SN_SUSTAIN_ENTRIES);
  EXPECT_EQ(instance->sustain.free_list, nullptr);
  // Stopping the player returns its entries without note offs of their own.
  TakeEvents();
  ASSERT_EQ(sonary_stop_sound(instance, 3), 0);
  int entries = 0;
  for (SnListItem* link = instance->sustain.free_list; link; link = link->next) ++entries;
  EXPECT_EQ(entries, SN_SUSTAIN_ENTRIES);
}

TEST_F(SonarySustain, ScansReplayControllersAndRestartTheNotesFound) {
  Create(1);
  SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter()
                                               .Program(0, 0, 3)
                                               .NoteOn(0, 0, 60, 100)
                                               .Control(100, 0, 7, 90)
                                               .NoteOn(100, 0, 64, 100)
                                               .NoteOff(0, 0, 60)
                                               .NoteOn(0, 0, 67, 100)
                                               .EndOfTrack(5000)
                                               .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  ASSERT_EQ(sonary_midi_scan(instance, 3, 1, 1, 1, 300), 0);
  // Notes are followed but not sent while scanning; those still sounding restart.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"0 pgm 0 3", "0 cc 0 18 50", "0 cc 0 17 1", "0 cc 0 7 90",
                                                    "0 on 0 64 64", "0 on 0 67 64"}));
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_TICK), 300);
  EXPECT_EQ(instance->slots.ignore_notes, 0);
  EXPECT_EQ(sonary_midi_scan(instance, 3, 1, 50, 1, 0), -1);
  EXPECT_TRUE(Logged("ERR: Sq scan to invalid pos..."));
  EXPECT_EQ(instance->slots.ignore_notes, 0);
  EXPECT_EQ(sonary_midi_scan(instance, 3, 1, 1, 1, 480), -5);
}

TEST_F(SonarySustain, NotesWhoseEndIsNotFoundAreReleasedAtOnce) {
  Create(1);
  SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter()
                                               .Program(0, 0, 0)
                                               .NoteOn(0, 0, 60, 100)
                                               .Control(0, 0, 64, 127)  // nothing in the track ends note 60
                                               .EndOfTrack(2000)
                                               .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  TakeEvents();
  ASSERT_EQ(sonary_midi_jump(instance, 3, 1, 1, 1, 0, 1), 0);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"1 off 0 60"}));
  EXPECT_TRUE(Logged("ERR: su couldn't find all note-offs..."));
  EXPECT_TRUE(Logged("missing note 60 on chan 1..."));
}

// Deltas add up past 32 bits long before this note's end is found: it is
// released at once like a note whose end is missing.
TEST_F(SonarySustain, NotesEndingOutOfReachAreReleasedAtOnce) {
  Create(1);
  MidiTrackWriter track;
  track.Program(0, 0, 0).NoteOn(0, 0, 60, 100);
  for (int i = 0; i < 9; ++i) track.Control(0x0FFFFFFF, 0, 10, 64);
  track.NoteOff(0, 0, 60).EndOfTrack(0);
  SonarySoundAdd(3, MidiContainer("MIDI", {track.Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  TakeEvents();
  ASSERT_EQ(sonary_midi_jump(instance, 3, 1, 1, 1, 0, 1), 0);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"1 off 0 60"}));
  EXPECT_TRUE(Logged("missing note 60 on chan 1..."));
}
