#include "sonary/backends/fm4_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Writes = std::vector<std::pair<int, int>>;  // register, value

// A chip fake that records every register write the driver passes on.
struct Recorder {
  Writes writes;
  static void Write(void* context, uint16_t reg, uint8_t value) {
    static_cast<Recorder*>(context)->writes.emplace_back(reg, value);
  }
  Writes Take() { return std::exchange(writes, {}); }
};

class Fm4Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = std::make_unique<SnFm4Driver>();
    SnFm4Driver_Init(driver.get(), Recorder::Write, &chip);
    chip.Take();
  }
  SnFm4Driver* d() { return driver.get(); }
  // The voices of the busy list, newest first.
  std::vector<int> Busy() {
    std::vector<int> voices;
    for (uint8_t v = driver->busy_head; v != SN_FM4_LIST_END; v = driver->nodes[v].previous) voices.push_back(v);
    return voices;
  }
  // The last value written to a register in `writes`, or -1.
  static int Last(const Writes& writes, int reg) {
    int value = -1;
    for (const auto& w : writes)
      if (w.first == reg) value = w.second;
    return value;
  }
  static bool KeyedOn(const Writes& writes, int voice) {
    return (Last(writes, 0xB0 + voice) & 0x20) && (Last(writes, 0x1B0 + voice) & 0x20);
  }

  std::unique_ptr<SnFm4Driver> driver;
  Recorder chip;
};

}  // namespace

TEST(Fm4DriverInit, ZeroesBothBanksInterleavedThenSelectsOpl3Mode) {
  auto driver = std::make_unique<SnFm4Driver>();
  Recorder chip;
  SnFm4Driver_Init(driver.get(), Recorder::Write, &chip);
  Writes expected;
  for (int r = 0; r < 256; ++r) {
    expected.emplace_back(r, 0);
    expected.emplace_back(0x100 + r, 0);
  }
  // 0xBD is not written: its shadow already holds 0.
  expected.emplace_back(0x008, 0x40);
  expected.emplace_back(0x105, 0x01);
  EXPECT_EQ(chip.Take(), expected);

  // Channel defaults and the free list 0..8.
  EXPECT_EQ(driver->channels[3].note_request, 1);
  EXPECT_EQ(driver->channels[3].volume, 127);
  EXPECT_EQ(driver->channels[3].pan, 64);
  EXPECT_EQ(driver->channels[3].bend, 8192);
  EXPECT_EQ(driver->free_head, 0);
  EXPECT_EQ(driver->free_tail, 8);
  EXPECT_EQ(driver->busy_head, SN_FM4_LIST_END);

  SnFm4Driver_NoteOn(driver.get(), 0, 60, 100);
  chip.Take();
  SnFm4Driver_Deinit(driver.get());
  Writes zeros(expected.begin(), expected.begin() + 512);
  EXPECT_EQ(chip.Take(), zeros);  // every register, even those already 0
}

// The exact writes of a note's life on tone 0 (piano): bank 0 is
// 12 a3 00 cd 30 12 8e 4e 8a f8 0e 23, bank 1 differs in the modulator's
// loudness (0xa6) and the feedback (0x0c).
TEST_F(Fm4Driver, RegisterStreamOfNoteBendVolumeAndNoteOff) {
  ASSERT_EQ(SnFm4Driver_NoteOn(d(), 0, 60, 127), 0);
  // Velocity 127 -> 126; carrier 14 + 63 -> 63 (attenuation 63, loudest);
  // modulator 35 + (7 x 126 >> 6 = 13) = 48 in bank 0 and 51 in bank 1.
  // Note 60: i = 53, block 3, F-number row 80 = 344 (0x158).
  const Writes note_on = {
      {0x040, 0x3F}, {0x043, 0x3F},                                                  // both levels silent
      {0x020, 0x12}, {0x040, 0xBF}, {0x060, 0xFF}, {0x080, 0x32}, {0x0E0, 0x30},     // modulator
      {0x023, 0x12}, {0x043, 0xBF}, {0x063, 0xB1}, {0x083, 0x75}, {0x0E3, 0xF8},     // carrier
      {0x0C0, 0x2E},                                                                 // feedback 7, right
      {0x140, 0x3F}, {0x143, 0x3F},                                                  //
      {0x120, 0x12}, {0x140, 0xBF}, {0x160, 0xFF}, {0x180, 0x32}, {0x1E0, 0x30},     //
      {0x123, 0x12}, {0x143, 0xBF}, {0x163, 0xB1}, {0x183, 0x75}, {0x1E3, 0xF8},     //
      {0x1C0, 0x1C},                                                                 // feedback 6, left
      {0x0A0, 0x58}, {0x0B0, 0x0D}, {0x1A0, 0x58}, {0x1B0, 0x0D},                    // pitch
      {0x040, 0x8F}, {0x043, 0x80}, {0x140, 0x8C}, {0x143, 0x80},                    // levels
      {0x0B0, 0x2D}, {0x1B0, 0x2D},                                                  // key on
  };
  EXPECT_EQ(chip.Take(), note_on);

  struct Step {
    const char* name;
    int kind;  // 0 bend, 1 controller 7, 2 note off
    int value;
    Writes expected;
  };
  const Step steps[] = {
      // Bend 0: b' = -4,096, i = 60 - 16 - 7 = 37, s = 0: F 273 (0x111), block 2.
      {"bend 0", 0, 0, {{0x0A0, 0x11}, {0x0B0, 0x29}, {0x1A0, 0x11}, {0x1B0, 0x29}}},
      // A sixteenth of a semitone up: b' = 16, i = 53, s = 1: F 345 (0x159).
      {"bend +1/16", 0, 8192 + 32, {{0x0A0, 0x59}, {0x0B0, 0x2D}, {0x1A0, 0x59}, {0x1B0, 0x2D}}},
      // A semitone and a half up: b' = 384, i = 54, s = 8: row 104 = 375
      // (0x177); 0xB0 already holds block 3 with the high bit 1.
      {"bend +1.5", 0, 8192 + 768, {{0x0A0, 0x77}, {0x1A0, 0x77}}},
      // A sixteenth down: b' = -16, i = 52, s = 15: row 64 + 15 = 343 (0x157).
      {"bend -1/16", 0, 8192 - 32, {{0x0A0, 0x57}, {0x1A0, 0x57}}},
      // Half a bend unit down still rounds to b' = -1: the same sixteenth.
      {"bend -1 unit", 0, 8192 - 1, {}},
      {"bend centre", 0, 8192, {{0x0A0, 0x58}, {0x1A0, 0x58}}},
      // Volume 64: attenuation[(63 + 1) x 64 >> 7] = 48; only carriers (FM tone).
      {"volume 64", 1, 64, {{0x043, 0x8F}, {0x143, 0x8F}}},
      {"volume 64 again", 1, 64, {}},
      {"note off", 2, 60, {{0x0B0, 0x0D}, {0x1B0, 0x0D}}},
      {"note off of a note not sounding", 2, 60, {}},
  };
  for (const Step& step : steps) {
    if (step.kind == 0) SnFm4Driver_PitchBend(d(), 0, step.value);
    if (step.kind == 1) SnFm4Driver_ControlChange(d(), 0, 7, step.value);
    if (step.kind == 2) SnFm4Driver_NoteOff(d(), 0, step.value);
    EXPECT_EQ(chip.Take(), step.expected) << step.name;
  }
  EXPECT_EQ(d()->channels[0].count, 0);
}

// An additive tone scales both operators by the channel volume; a program
// change picks the tone of the next note.
TEST_F(Fm4Driver, AdditiveToneFollowsVolumeOnBothOperators) {
  uint8_t* tone = d()->tones.bytes[0][5];
  const uint8_t bytes[12] = {0x01, 0x20, 0x00, 0xFF, 0x00, 0x02, 0x10, 0x00, 0xFF, 0x00, 0x01, 0x00};
  std::memcpy(tone, bytes, 12);
  std::memcpy(d()->tones.bytes[1][5], bytes, 12);
  SnFm4Driver_ProgramChange(d(), 2, 5);
  ASSERT_EQ(SnFm4Driver_NoteOn(d(), 2, 72, 0), 0);
  // Velocity 0: no velocity gain; modulator level 32, carrier 16. Volume
  // 127: modulator attenuation[33 x 127 >> 7 = 32] = 48, carrier
  // attenuation[17 x 127 >> 7 = 16] = 34.
  Writes writes = chip.Take();
  EXPECT_EQ(Last(writes, 0x020), 0x01);
  EXPECT_EQ(Last(writes, 0x0C0), 0x21);
  EXPECT_EQ(Last(writes, 0x040), 0x3F - 48);
  EXPECT_EQ(Last(writes, 0x043), 0x3F - 34);
  EXPECT_TRUE(KeyedOn(writes, 0));

  SnFm4Driver_ControlChange(d(), 2, 7, 32);
  // Modulator attenuation[33 x 32 >> 7 = 8] = 22, carrier attenuation[4] = 13.
  EXPECT_EQ(chip.Take(), (Writes{{0x043, 0x3F - 13}, {0x040, 0x3F - 22}, {0x143, 0x3F - 13}, {0x140, 0x3F - 22}}));
}

TEST_F(Fm4Driver, DrumNotesPickTheirSoundAndPitch) {
  struct Case {
    int note;
    int tone;     // -1: no sound
    int fnumber;  // expected F-number and block
    int block;
  };
  const Case cases[] = {
      // 36: tone 129, bend 8,192: i = 29, block 1, row 80 = 344.
      {36, 129, 344, 1},
      // 41: tone 134 three semitones down: b' = -768, i = 41 - 3 - 7 = 31,
      // block 1, row 112 = 386.
      {41, 134, 386, 1},
      // 90: no drum sound; the voice is programmed with the silent tone and never keyed.
      {90, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    SnFm4Driver_ProgramChange(d(), 9, 3);  // the drum channel's program does not matter
    int voice = SnFm4Driver_NoteOn(d(), 9, c.note, 100);
    ASSERT_EQ(voice, 0) << c.note;
    Writes writes = chip.Take();
    int block_and_f = Last(writes, 0xB0) & 0x1F;
    if (c.tone < 0) {
      EXPECT_FALSE(Last(writes, 0xB0) & 0x20) << c.note;
      EXPECT_EQ(Last(writes, 0x040), 0x3F) << c.note;  // left silent
      EXPECT_EQ(Last(writes, 0x0C0), 0x20) << c.note;  // the silent tone's 0xC0 bits
      continue;
    }
    EXPECT_TRUE(KeyedOn(writes, 0)) << c.note;
    const uint8_t* t0 = g_fm4DefaultTones.bytes[0][c.tone];
    const uint8_t* t1 = g_fm4DefaultTones.bytes[1][c.tone];
    EXPECT_EQ(Last(writes, 0x020), t0[0]) << c.note;
    EXPECT_EQ(Last(writes, 0x060), (uint8_t)~t0[2]) << c.note;
    EXPECT_EQ(Last(writes, 0x0E3), t0[9]) << c.note;
    EXPECT_EQ(Last(writes, 0x0C0), t0[10] | 0x20) << c.note;
    EXPECT_EQ(Last(writes, 0x1C0), t1[10] | 0x10) << c.note;
    EXPECT_EQ(Last(writes, 0xA0), c.fnumber & 0xFF) << c.note;
    EXPECT_EQ(block_and_f, c.block * 4 + (c.fnumber >> 8)) << c.note;
    EXPECT_EQ(d()->channels[9].program, c.tone) << c.note;
  }
}

TEST_F(Fm4Driver, BendZeroOnNote60SelectsTheThirtySeventhNote) {
  SnFm4Driver_PitchBend(d(), 1, 0);
  ASSERT_EQ(SnFm4Driver_NoteOn(d(), 1, 60, 100), 0);
  Writes writes = chip.Take();
  // i = 37: block 37 / 12 - 1 = 2, row 16 x (37 mod 12) = 16 -> 273.
  EXPECT_EQ(Last(writes, 0x0A0), 273 & 0xFF);
  EXPECT_EQ(Last(writes, 0x0B0), 0x20 | 2 << 2 | 273 >> 8);
  EXPECT_EQ(Last(writes, 0x1B0), 0x20 | 2 << 2 | 273 >> 8);
  // Bends on the drum channel are ignored.
  SnFm4Driver_PitchBend(d(), 9, 0);
  EXPECT_EQ(d()->channels[9].bend, 8192);
}

// With every voice busy, a new note takes the voice the rule gives: the
// oldest note of a channel over its note request first, then the lowest
// priority not above the new note's channel, equal priorities going to the
// older note; none at all drops the note.
TEST_F(Fm4Driver, TenthNoteStealsByRequestAndPriority) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> notes;  // channel, priority of the nine sounding notes' channels
    int new_channel, new_priority;
    int expected;  // voice, or -1
  };
  const Case cases[] = {
      {"equal priorities: the oldest note", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}, 10, 0, 0},
      {"a channel over its request loses its oldest note",
       {{0, 0}, {1, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}, 10, 0, 1},
      {"over its request beats a lower priority",
       {{0, 0}, {2, 5}, {1, 5}, {1, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}, 10, 5, 2},
      {"the lowest priority not above the new channel's",
       {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 2}, {5, 3}, {6, 5}, {7, 5}, {8, 5}}, 10, 5, 4},
      {"every other channel more important: dropped",
       {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}}, 10, 1, -1},
      {"nine notes on one channel: the tenth steals its oldest",
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    for (int ch = 0; ch < 16; ++ch) SnFm4Driver_ControlChange(d(), ch, 17, 1);
    for (const auto& n : c.notes) SnFm4Driver_ControlChange(d(), n.first, 18, n.second);
    SnFm4Driver_ControlChange(d(), c.new_channel, 18, c.new_priority);
    int note = 40;
    for (const auto& n : c.notes) ASSERT_GE(SnFm4Driver_NoteOn(d(), n.first, note++, 100), 0) << c.name;
    int victim_channel = c.expected >= 0 ? c.notes[c.expected].first : -1;
    int victim_count = victim_channel >= 0 ? d()->channels[victim_channel].count : 0;
    chip.Take();
    int voice = SnFm4Driver_NoteOn(d(), c.new_channel, 90, 100);
    EXPECT_EQ(voice, c.expected) << c.name;
    Writes writes = chip.Take();
    if (c.expected < 0) {
      EXPECT_TRUE(writes.empty()) << c.name;
      EXPECT_EQ(Busy().size(), 9u) << c.name;
      continue;
    }
    // The stolen voice is keyed off in both banks before anything else.
    ASSERT_GE(writes.size(), 2u) << c.name;
    EXPECT_EQ(writes[0].first, 0xB0 + voice) << c.name;
    EXPECT_FALSE(writes[0].second & 0x20) << c.name;
    EXPECT_EQ(writes[1].first, 0x1B0 + voice) << c.name;
    EXPECT_EQ(Busy().front(), voice) << c.name;
    EXPECT_EQ(Busy().size(), 9u) << c.name;
    if (victim_channel != c.new_channel) {
      EXPECT_EQ(d()->channels[victim_channel].count, victim_count - 1) << c.name;
    }
  }
}

TEST_F(Fm4Driver, FreedVoicesAreReusedLongestFreeFirst) {
  EXPECT_EQ(SnFm4Driver_NoteOn(d(), 0, 60, 100), 0);
  EXPECT_EQ(SnFm4Driver_NoteOn(d(), 0, 62, 100), 1);
  SnFm4Driver_NoteOff(d(), 0, 60);  // voice 0 goes to the tail, after 2..8
  for (int v = 2; v < 9; ++v) EXPECT_EQ(SnFm4Driver_NoteOn(d(), 1, 40 + v, 100), v);
  EXPECT_EQ(SnFm4Driver_NoteOn(d(), 1, 70, 100), 0);
  // A note struck twice: note-off ends the newer one first.
  SetUp();
  EXPECT_EQ(SnFm4Driver_NoteOn(d(), 0, 60, 100), 0);
  EXPECT_EQ(SnFm4Driver_NoteOn(d(), 0, 60, 100), 1);
  SnFm4Driver_NoteOff(d(), 0, 60);
  EXPECT_EQ(Busy(), std::vector<int>{0});
  EXPECT_EQ(d()->channels[0].count, 1);
}

TEST_F(Fm4Driver, GameTonesReplaceThreeTonesInBothBanks) {
  SnFm4Driver_ApplyGameTones(d());
  const uint8_t flute_pair[12] = {0xa4, 0x96, 0x9d, 0xd9, 0x40, 0xa2, 0x87, 0x9e, 0xe8, 0xc0, 0x0c, 0x00};
  const uint8_t third[12] = {0xb2, 0x65, 0x6d, 0xe9, 0x10, 0xa2, 0x49, 0x9d, 0xe8, 0xf8, 0x08, 0x00};
  for (int bank = 0; bank < 2; ++bank) {
    EXPECT_EQ(std::memcmp(d()->tones.bytes[bank][70], flute_pair, 12), 0);
    EXPECT_EQ(std::memcmp(d()->tones.bytes[bank][71], flute_pair, 12), 0);
    EXPECT_EQ(std::memcmp(d()->tones.bytes[bank][73], third, 12), 0);
    EXPECT_EQ(std::memcmp(d()->tones.bytes[bank][72], g_fm4DefaultTones.bytes[bank][72], 12), 0);
  }
  SnFm4Driver_ProgramChange(d(), 0, 73);
  SnFm4Driver_NoteOn(d(), 0, 60, 100);
  Writes writes = chip.Take();
  EXPECT_EQ(Last(writes, 0x020), 0xb2);
  EXPECT_EQ(Last(writes, 0x120), 0xb2);
  EXPECT_EQ(Last(writes, 0x0C0), 0x08 | 0x20);
}

// A program change writes nothing by itself; the next note of the channel
// programs its voice with the new tone (here the game's tone 73:
// b2 65 6d e9 10 a2 49 9d e8 f8 08 00 in both banks).
TEST_F(Fm4Driver, RegisterStreamOfAnInstrumentChange) {
  SnFm4Driver_ApplyGameTones(d());
  ASSERT_EQ(SnFm4Driver_NoteOn(d(), 0, 60, 100), 0);
  chip.Take();
  SnFm4Driver_ProgramChange(d(), 1, 73);
  EXPECT_TRUE(chip.Take().empty());
  ASSERT_EQ(SnFm4Driver_NoteOn(d(), 1, 67, 64), 1);
  // Velocity 64 -> 96: carrier 9 + 48 = 57 (attenuation[57] = 61), modulator
  // 37 + (3 x 96 >> 6 = 4) = 41. Note 67: i = 60, block 4, F-number 258.
  Writes expected;
  for (int bank = 0; bank < 2; ++bank) {
    const int b = bank << 8;
    Writes part = {
        {b | 0x41, 0x3F}, {b | 0x44, 0x3F},                                                       //
        {b | 0x21, 0xB2}, {b | 0x41, 0x7F}, {b | 0x61, 0x92}, {b | 0x81, 0x16}, {b | 0xE1, 0x10},  //
        {b | 0x24, 0xA2}, {b | 0x44, 0x7F}, {b | 0x64, 0x62}, {b | 0x84, 0x17}, {b | 0xE4, 0xF8},  //
        {b | 0xC1, bank ? 0x18 : 0x28},
    };
    expected.insert(expected.end(), part.begin(), part.end());
  }
  Writes tail = {{0x0A1, 0x02}, {0x0B1, 0x11}, {0x1A1, 0x02}, {0x1B1, 0x11},  // pitch
                 {0x041, 0x56}, {0x044, 0x42}, {0x141, 0x56}, {0x144, 0x42},  // levels
                 {0x0B1, 0x31}, {0x1B1, 0x31}};                               // key on
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(chip.Take(), expected);
}
