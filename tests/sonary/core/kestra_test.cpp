/*
 * Builds small game-format sounds in memory and checks how the engine validates them, plays them
 * and reacts to the commands embedded in them. Two tests call plain functions on byte buffers. The
 * others follow one path: create an engine, register a sound under an id, start it, set hooks or
 * parameters, then tick. Hooks and parameters belong to a playing sound, so they are set after the
 * start and before the ticks that read them. Results are read from the recording back end's
 * journal or straight from the player's parts.
 */
#include "sonary/core/kestra.h"
#include "sonary/core/kestra_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiChunk;
using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;
using vantis_test::RecordingOptions;
using vantis_test::SonarySoundAdd;

namespace {

class SonaryGameHooks : public vantis_test::SonaryTest {
 protected:
  // Journal entries start with a clock tick and a space. Cutting through the first space lets "1
  // on 9 40 100" and "32 on 9 40 100" count as the same event. The rest has to match in full.
  int Count(const std::string& text) {
    std::vector<std::string> events = journal.events;
    return (int)std::count_if(events.begin(), events.end(),
                              [&](const std::string& e) { return e.substr(e.find(' ') + 1) == text; });
  }
  // Callers end the prefix with a space, as in "on ", so that a longer event name beginning with
  // the same letters is not counted.
  int CountPrefix(const std::string& prefix) {
    return (int)std::count_if(journal.events.begin(), journal.events.end(), [&](const std::string& e) {
      return e.substr(e.find(' ') + 1).compare(0, prefix.size(), prefix) == 0;
    });
  }
};

// Joins the parts with nothing between them, so a test can put loose bytes next to well-formed
// chunks.
std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Bytes count up from `first` and wrap at 256. With `first` 0 and size 246 each byte equals its
// own offset, so a misplaced or overwritten byte shows up by its value.
std::vector<uint8_t> Instrument(int size, uint8_t first) {
  std::vector<uint8_t> bytes(size);
  for (int i = 0; i < size; ++i) bytes[i] = (uint8_t)(first + i);
  return bytes;
}

}  // namespace

TEST(SonaryGameContainer, ValidationChecksEveryChunkAgainstTheSize) {
  std::vector<uint8_t> track = MidiTrackWriter().EndOfTrack(0).Bytes();
  std::vector<uint8_t> good = MidiContainer("ROL ", {track});
  // Offset 7 is the low byte of the container's big-endian length, which follows the four-byte
  // tag.
  std::vector<uint8_t> short_length = good;
  short_length[7] -= 1;  // the last chunk runs past the container
  std::vector<uint8_t> long_length = good;
  long_length[7] += 8;  // past the data
  // The two zero bytes after the track count towards the container's length but are too few for
  // another eight-byte chunk header.
  std::vector<uint8_t> gap =
      Bytes({MidiChunk("GMD ", Bytes({MidiChunk("MDhd", {}), MidiChunk("MTrk", track), {0, 0}}))});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int valid;
  };
  const Case cases[] = {
      {"whole", good, 1},
      {"each game tag", MidiContainer("GMD ", {track}), 1},
      {"AdLib", MidiContainer("ADL ", {track, track}), 1},
      {"plain MIDI is not a game sound", MidiContainer("MIDI", {track}), 0},
      {"no header chunk", MidiContainer("ADL ", {track}, false), 0},
      {"no track", MidiContainer("ADL ", {}), 0},
      {"empty track", MidiContainer("ADL ", {{}}), 0},
      {"chunk past the container", short_length, 0},
      {"container past the data", long_length, 0},
      {"bytes left over that hold no chunk", gap, 0},
      {"eight bytes", std::vector<uint8_t>(good.begin(), good.begin() + 8), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sonary_kestra_validate_sound(c.bytes.data(), (int64_t)c.bytes.size()), c.valid) << c.name;
  // Seven bytes cannot hold even the tag and the length, so the size has to be checked before the
  // header is read.
  EXPECT_EQ(sonary_kestra_validate_sound(good.data(), 7), 0);
  EXPECT_EQ(sonary_kestra_validate_sound(nullptr, 100), 0);
}

// The address is split into groups of seven bits: 0x22100 becomes 08 42 00. The checksum brings
// address and data to a multiple of 128: 8 + 66 + 0 + 1 + 2 + 3 = 80, and 128 - 80 = 48 = 0x30.
// The length is five header bytes, three address bytes, three data bytes, the checksum and F7, 13
// in all.
TEST(SonaryGameContainer, Dt1MessagesCarryAddressDataAndChecksum) {
  const uint8_t data[] = {1, 2, 3};
  uint8_t out[16];
  ASSERT_EQ(SnKestra_BuildDt1(0x22100, data, 3, out), 13);
  const uint8_t expected[] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x08, 0x42, 0x00, 1, 2, 3, 0x30, 0xF7};
  EXPECT_TRUE(std::equal(expected, expected + 13, out));
  EXPECT_EQ(SnKestra_BuildDt1(0x22100, data, 0, out), 0);
  // One byte over the 246 of a whole timbre. `data` holds 3 bytes and `out` 16, so the refusal has
  // to come before any copying.
  EXPECT_EQ(SnKestra_BuildDt1(0x22100, data, 247, out), 0);
}

TEST_F(SonaryGameHooks, JumpCommandsFollowTheJumpHook) {
  struct Case {
    int data_hook;
    int hook;
    int plays;
  };
  // Drum note 40, then 100 ticks later a jump to the start guarded by the hook.
  const Case cases[] = {{5, 5, 2}, {5, 0, 1}, {133, 133, 4}, {0, 0, 4}};
  // A matching hook 5 is used up by its jump, giving two plays, while 133 survives and jumps on
  // each pass, as does a command whose own hook is 0. A pass of 100 ticks takes about 31 clock
  // ticks at 215,985 / 65,536 ticks each, so the 100 clock ticks hold four plays.
  for (const Case& c : cases) {
    Create(1);
    SonarySoundAdd(3, MidiContainer("GMD ", {MidiTrackWriter()
                                                 .NoteOn(0, 0, 40, 100)
                                                 .GameCommand(100, 0x30, {0}, {(uint8_t)c.data_hook, 0, 0, 0, 1, 0, 0})
                                                 .EndOfTrack(1000)
                                                 .Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
    ASSERT_EQ(sonary_kestra_set_hook(instance, 3, 0, c.hook, 0), 0);
    Tick(100);
    EXPECT_EQ(Count("on 9 40 100"), c.plays) << c.data_hook << " " << c.hook;
    Destroy();
  }
}

// The first command adds 10 to the 8 set below: 18 is out of range and drops an octave to 6.
// Amounts are signed bytes, so 0xFD is -3 and 0xFB is -5. The second command names hook 7, which
// is not set, and must leave the 6 alone; the third names hook 0 and needs no match.
TEST_F(SonaryGameHooks, TranspositionsAreRelativeAndFoldedByOctaves) {
  Create(1);
  SonarySoundAdd(3, MidiContainer("GMD ", {MidiTrackWriter()
                                               .GameCommand(10, 0x31, {0}, {0, 1, 10})
                                               .GameCommand(480, 0x31, {0}, {7, 0, 0xFD})  // hook 7 not set
                                               .GameCommand(0, 0x35, {2}, {0, 0, 0xFB})
                                               .EndOfTrack(1000)
                                               .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_TRANSPOSE, 8), 0);
  Tick(5);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_TRANSPOSE), 6);
  // The last two commands stand at tick 490, which is reached on clock tick 149; 155 have run
  // after this call.
  Tick(150);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_TRANSPOSE), 6);
  EXPECT_EQ(SnPlayers_GetSoundPlayer(instance, 3)->parts[2].part_transpose, -5);
  // An unknown hook class and a sound that is not playing give the same code, while a missing
  // instance has its own.
  EXPECT_EQ(sonary_kestra_set_hook(instance, 3, 6, 0, 0), -5);
  EXPECT_EQ(sonary_kestra_set_hook(instance, 4, 0, 0, 0), -5);
  EXPECT_EQ(sonary_kestra_set_hook(nullptr, 3, 0, 0, 0), -4);
}

TEST_F(SonaryGameHooks, AdLibInstrumentsReachTheBackEndOnThePartsChannel) {
  // The second command byte is the type, and only 1 is accepted here. The first byte names part 3,
  // yet the events carry channel 0: the back end sees the output channel the part was given, not
  // the part's number.
  for (int type : {1, 2}) {
    Create(1, RecordingOptions{.instrument = true});
    std::vector<uint8_t> instrument = Instrument(30, 0xA0);
    SonarySoundAdd(3, MidiContainer("ADL ", {MidiTrackWriter()
                                                 .GameCommand(0, 0x10, {0x03, (uint8_t)type}, instrument)
                                                 .NoteOn(0, 3, 60, 100)
                                                 .EndOfTrack(1000)
                                                 .Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
    Tick(1);
    if (type == 1) {
      EXPECT_GE(Count("instrument 0 30 a0"), 1);
      EXPECT_EQ(Count("on 0 60 100"), 1);
    } else {
      // The wrong type byte: ignored, and an AdLib part without an instrument stays silent.
      EXPECT_EQ(CountPrefix("instrument"), 0);
      EXPECT_EQ(CountPrefix("on "), 0);
    }
    Destroy();
  }
}

// The first command stores the timbre as library entry 4, and the second gives that entry to part
// 1, so their order in the track matters. The timbre goes out twice: once as a 256-byte message,
// 246 data bytes plus 10 of framing, and once to logical part 0, the first one free.
TEST_F(SonaryGameHooks, LibraryEntriesBecomePartInstrumentsAndTimbreMemory) {
  Create(1, RecordingOptions{.roland = true});
  std::vector<uint8_t> timbre = Instrument(246, 0);
  SonarySoundAdd(3, MidiContainer("ROL ", {MidiTrackWriter()
                                               .GameCommand(0, 0x11, {0x00, 0x02, 0x04}, timbre)
                                               .GameCommand(0, 0x60, {0x01}, {0x00, 0x04})
                                               .EndOfTrack(1000)
                                               .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  EXPECT_EQ(instance->library.lengths[4], 246);
  EXPECT_EQ(Count("sysex 256 f0..f7"), 1);  // 246 bytes into timbre memory entry 36
  SnPart* part = &SnPlayers_GetSoundPlayer(instance, 3)->parts[1];
  EXPECT_EQ(part->instrument_length, 246);
  EXPECT_EQ(part->roland_part, 0);
  EXPECT_EQ(Count("rinst 0 246"), 1);
}

TEST_F(SonaryGameHooks, TheLogicalPartPoolHoldsThirtyTwoParts) {
  Create(1, RecordingOptions{.roland = true});
  MidiTrackWriter track;
  for (int channel = 0; channel < 16; ++channel) track.Program(0, channel, 1);
  track.EndOfTrack(1000);
  // Three sounds with sixteen programmed parts each ask for 48 logical parts. All are started
  // before the first tick, so none gives its parts back before the others ask.
  for (SonarySoundId sound = 3; sound < 6; ++sound) {
    SonarySoundAdd(sound, MidiContainer("ROL ", {track.Bytes()}));
    ASSERT_EQ(sonary_start_sound(instance, sound, 50), 0);
  }
  Tick(1);
  EXPECT_EQ(CountPrefix("rprog "), 32);
  EXPECT_TRUE(Logged("MT-32 logical part pool exhausted for sound"));
}

TEST_F(SonaryGameHooks, TimbreEditsChangeThePartsBytesWithinItsInstrument) {
  Create(1, RecordingOptions{.roland = true});
  std::vector<uint8_t> load = {0x41, 0x00, 0x10, 0x16, 0x00, 0x00, 0x00};
  std::vector<uint8_t> timbre = Instrument(246, 0);
  load.insert(load.end(), timbre.begin(), timbre.end());
  load.push_back(0x00);  // checksum (not checked)
  load.push_back(0xF7);
  ASSERT_EQ(load.size(), 255u);
  // Edit addresses use seven bits per byte: 00 01 75 is 128 + 117 = 245, the timbre's last byte.
  // Of the two data bytes there only 0x7E fits, and 0x7F would land at 246, past the end. The
  // other edit puts 0x55 at offset 5.
  SonarySoundAdd(3,
                 MidiContainer("ROL ", {MidiTrackWriter()
                                            .SysEx(0, load)
                                            .SysEx(0, {0x41, 0x00, 0x10, 0x16, 0x00, 0x01, 0x75, 0x7E, 0x7F, 0, 0xF7})
                                            .SysEx(0, {0x41, 0x00, 0x10, 0x16, 0x00, 0x00, 0x05, 0x55, 0, 0xF7})
                                            .EndOfTrack(1000)
                                            .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  SnPart* part = &SnPlayers_GetSoundPlayer(instance, 3)->parts[0];
  EXPECT_EQ(part->instrument[245], 0x7E);  // the byte beyond the timbre is left alone
  EXPECT_EQ(part->instrument[244], 244);
  EXPECT_EQ(part->instrument[5], 0x55);
  // The timbre goes to logical part 0, the part takes channel 0 and selects
  // it, and the edits follow with their byte counts as the data gives them.
  EXPECT_EQ(journal.events, (std::vector<std::string>{"1 rinst 0 246", "1 rselect 0 0", "1 cc 0 18 50", "1 cc 0 17 1",
                                                      "1 redit 0 0 245 2", "1 redit 0 0 5 1"}));
}

TEST_F(SonaryGameHooks, LoopPointsRepeatASpanOfBeats) {
  Create(1);
  // Loop once from beat 2 to beat 4: the note on beat 2 plays twice.
  SonarySoundAdd(3, MidiContainer("GMD ", {MidiTrackWriter()
                                               .GameCommand(0, 0x50, {0}, {0, 1, 0, 2, 0, 0, 0, 4, 0, 0})
                                               .NoteOn(480, 0, 40, 100)
                                               .EndOfTrack(4000)
                                               .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  // The loop ends at tick 1440, reached after about 437 clock ticks, and the repeat from tick 480
  // takes about 292 more. 800 clock ticks therefore go past the point where a second repeat would
  // strike the note a third time.
  Tick(800);
  EXPECT_EQ(Count("on 9 40 100"), 2);
}

// The packed form carries the target in the high byte and the value in the low byte. Target 0 is
// the jump hook, 3 is part 2 (one above the part's index), 17 stands for all parts, and 18 is
// refused.
TEST_F(SonaryGameHooks, PackedHooksAndPartVolumes) {
  Create(1);
  SonarySoundAdd(3, MidiContainer("GMD ", {MidiTrackWriter().EndOfTrack(1000).Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, 3);
  EXPECT_EQ(sonary_set_hook(instance, 3, 0x12), 0);
  EXPECT_EQ(player->game_hooks.jump, 0x12);
  EXPECT_EQ(sonary_set_hook(instance, 3, 3 * 256 + 9), 0);  // part 2's part-on hook
  EXPECT_EQ(player->game_hooks.part[0][2], 9);
  EXPECT_EQ(sonary_set_hook(instance, 3, 17 * 256 + 4), 0);  // all parts
  EXPECT_EQ(player->game_hooks.part[0][15], 4);
  EXPECT_EQ(sonary_set_hook(instance, 3, 18 * 256), -5);
  // The hook read back is the first word of the game's hooks: jump, transpose, part-on hooks of parts 0 and 1.
  EXPECT_EQ(sonary_get_hook(instance, 3), 0x04040012);
  // The part volume and the part trim parameter are the same stored value, so either call sees
  // what the other set.
  EXPECT_EQ(sonary_kestra_set_part_volume(instance, 3, 4, 90), 0);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_PART_TRIM + 4), 90);
  EXPECT_EQ(sonary_kestra_set_part_volume(instance, 3, 16, 90), -5);
  EXPECT_EQ(sonary_kestra_set_part_volume(instance, 9, 1, 90), -4);
}
