/*
 * Checks the engine's clock tick and its dealings with the back end: when ticks are skipped, what
 * rendering writes, which output channels exist and what a driver back end is sent. In these tests
 * a back end recorded with the service option counts as a driver. Most tests tick a nearly endless
 * sound and compare its position with the journal. Taking the events empties the journal, so each
 * check covers only what happened since the last one.
 */
#include "sonary/core/midi.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sonary/core/slots.h"
#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;
using vantis_test::RecordingOptions;
using vantis_test::SonarySoundAdd;

namespace {

class SonaryMidiEngine : public vantis_test::SonaryTest {
 protected:
  // This is the tick within the current beat, not within the track, so it only serves as a measure
  // of progress while the sound stays in its first beat.
  int Position() { return sonary_get_param(instance, 3, SONARY_PARAM_TICK); }
};

// The only event is an end of track some 16.7 million ticks away, so the sound keeps playing and
// sends no notes of its own.
std::vector<uint8_t> Quiet() { return MidiContainer("MIDI", {MidiTrackWriter().EndOfTrack(0x0FFFFFF).Bytes()}); }

}  // namespace

TEST_F(SonaryMidiEngine, AHeldLockSkipsTicksWithoutMakingThemUp) {
  Create(1, RecordingOptions{.service = true});
  SonarySoundAdd(3, Quiet());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  SnMidi_Lock(instance);
  Tick(3);
  EXPECT_EQ(Position(), 0);
  EXPECT_TRUE(TakeEvents().empty());  // not even the back end's service
  EXPECT_EQ(SnMidi_Unlock(instance), 0);
  EXPECT_EQ(SnMidi_Unlock(instance), 0);  // never below 0
  Tick(1);
  // One clock tick advances 215,985 / 65,536, about 3.3 ticks, read back as 3. Making up the three
  // skipped ticks would give 13. The journal's own clock ran on under the lock, hence the 4 in the
  // event below.
  EXPECT_EQ(Position(), 3);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"4 service"}));
}

TEST_F(SonaryMidiEngine, PausedTicksFreezePositionsAndService) {
  Create(1, RecordingOptions{.service = true});
  SonarySoundAdd(3, Quiet());
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(2);
  // Two clock ticks bring the position to 6. Since that is not 0, the check below can tell a
  // frozen position from one that was reset.
  int before = Position();
  TakeEvents();
  ASSERT_EQ(sonary_pause(instance), 1);
  Tick(10);
  EXPECT_EQ(Position(), before);
  EXPECT_TRUE(TakeEvents().empty());
  ASSERT_EQ(sonary_resume(instance), 0);
  Tick(1);
  EXPECT_GT(Position(), before);
}

TEST_F(SonaryMidiEngine, RenderFillsFromTheBackEndOrWithSilence) {
  float buffer[8];
  for (bool render : {true, false}) {
    Create(1, RecordingOptions{.render = render});
    // The 9.0 marks samples that were not written: three frames fill indexes 0 to 5, and 6 and 7
    // have to keep it.
    std::fill(buffer, buffer + 8, 9.0f);
    SnMidi_RenderFloat(instance, buffer, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer[i], render ? 0.25f : 0.0f) << i;
    EXPECT_EQ(buffer[6], 9.0f);  // frames x 2 samples, no more
    SnMidi_RenderFloat(instance, buffer, 0);
    SnMidi_RenderFloat(instance, nullptr, 3);
    EXPECT_EQ(buffer[6], 9.0f);
    Destroy();
  }
  std::fill(buffer, buffer + 8, 9.0f);
  // Without an instance the buffer is still silenced: four frames are eight samples, so index 7 is
  // the last one cleared.
  SnMidi_RenderFloat(nullptr, buffer, 4);
  EXPECT_EQ(buffer[7], 0.0f);
}

TEST_F(SonaryMidiEngine, OutputChannelsSkipTheDrumChannelUnlessTheBackEndIsADriver) {
  struct Case {
    bool service;
    int output;
    std::vector<int> channels;
  };
  const Case cases[] = {
      {false, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}},
      {false, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {false, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}},
      {true, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {true, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    // The engine is created by hand here so that the events sent during creation stay in the
    // journal for the checks below, which means the journal has to be cleared by hand too.
    journal = {};
    SonaryHost host = vantis_test::SonaryTestHost(&logs);
    SonarySettings settings = {44100, 1, 4, 1, 0};
    instance = sonary_create(
        &host, &settings, RecordingBackendCreate(&journal, RecordingOptions{.service = c.service, .output = c.output}));
    ASSERT_NE(instance, nullptr);
    std::vector<int> channels;
    for (int i = 0; i < instance->slots.channel_count; ++i) {
      // Slots come in pairs, 2i and 2i + 1, and both halves of a pair share one output channel.
      channels.push_back(instance->slots.slots[2 * i].channel);
      EXPECT_EQ(instance->slots.slots[2 * i + 1].channel, channels.back());
    }
    EXPECT_EQ(channels, c.channels) << c.service << " " << c.output;
    // Each channel starts with its values sent; the drum channel too unless the back end is a driver.
    std::vector<std::string> start = TakeEvents();
    // Seven values go out per channel, plus three for the drum channel when it is not an ordinary
    // output. Eight channels without a driver give 56 + 3 = 59 events; eleven with a driver give
    // 77.
    EXPECT_EQ(start.size(), 7 * c.channels.size() + (c.service ? 0 : 3));
    EXPECT_EQ(start[0], "0 pgm 0 0");
    EXPECT_EQ(start[6], "0 bend 0 8192");
    Destroy();
  }
}

TEST_F(SonaryMidiEngine, DriverBackEndsGetEveryNoteAndTheirOwnBends) {
  Create(1, RecordingOptions{.service = true});
  // Note 60 is struck twice with no note off between, and its release is passed on although the
  // pedal is down. The full wheel becomes 511, just under two semitones in 1/256 steps. Program 0
  // is missing from the events because the channel already had it from creation.
  SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter()
                                               .Program(0, 0, 0)
                                               .NoteOn(0, 0, 60, 100)
                                               .NoteOn(0, 0, 60, 90)
                                               .PitchBend(0, 0, 16383)
                                               .Control(0, 0, 64, 127)
                                               .NoteOff(0, 0, 60)
                                               .Control(0, 0, 123, 0)
                                               .EndOfTrack(0x0FFFFFF)
                                               .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  // A driver handles the pedal itself: the slot's sustain goes out with the part's other values.
  EXPECT_EQ(TakeEvents(),
            (std::vector<std::string>{"1 cc 0 18 50", "1 cc 0 17 1", "1 cc 0 64 0", "1 on 0 60 100", "1 on 0 60 90",
                                      "1 gbend 0 511", "1 cc 0 64 127", "1 off 0 60", "1 cc 0 123 0", "1 service"}));
}
