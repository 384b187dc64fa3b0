#include "sonary/backends/gmidi_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Message = std::vector<uint8_t>;

// A synthesizer fake: records every message it accepts and refuses the
// next `refuse` messages (counting the refused attempts).
struct Synth {
  std::vector<Message> messages;
  int refuse = 0;
  int refused = 0;
  static int Write(void* context, const uint8_t* bytes, int count) {
    Synth* s = static_cast<Synth*>(context);
    if (s->refuse > 0) {
      --s->refuse;
      ++s->refused;
      return -1;
    }
    s->messages.emplace_back(bytes, bytes + count);
    return 0;
  }
  std::vector<Message> Take() { return std::exchange(messages, {}); }
};

class GmidiDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = std::make_unique<SnGmidiDriver>();
    SnGmidiDriver_Init(driver.get(), Synth::Write, &synth);
    synth.Take();
  }
  SnGmidiDriver* d() { return driver.get(); }

  std::unique_ptr<SnGmidiDriver> driver;
  Synth synth;
};

}  // namespace

TEST(GmidiDriverInit, SendsTheGsReserveThenAKnownStateOnEveryChannel) {
  auto driver = std::make_unique<SnGmidiDriver>();
  Synth synth;
  SnGmidiDriver_Init(driver.get(), Synth::Write, &synth);
  std::vector<Message> expected = {{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x10, 0x01, 0x01, 0x01, 0x01, 0x01,
                                    0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x17, 0xF7}};
  for (uint8_t c = 0; c < 16; ++c) {
    const uint8_t cc = (uint8_t)(0xB0 + c);
    std::vector<Message> channel = {{cc, 0, 0},   {(uint8_t)(0xC0 + c), 0}, {cc, 100, 0},
                                    {cc, 101, 0}, {cc, 6, 16},              {cc, 64, 0},
                                    {cc, 123, 0}, {cc, 91, 64},             {cc, 93, 0}};
    expected.insert(expected.end(), channel.begin(), channel.end());
  }
  EXPECT_EQ(synth.Take(), expected);
  // The GS checksum: the address and data bytes plus it are 0 modulo 128.
  int sum = 0;
  for (int i = 5; i < 25; ++i) sum += g_gmidiRolandInit[i];
  EXPECT_EQ(sum % 128, 0);

  SnGmidiDriver_Deinit(driver.get());
  std::vector<Message> off;
  for (uint8_t c = 0; c < 16; ++c) {
    off.push_back({(uint8_t)(0xB0 + c), 64, 0});
    off.push_back({(uint8_t)(0xB0 + c), 123, 0});
  }
  EXPECT_EQ(synth.Take(), off);
}

TEST_F(GmidiDriver, MessagesForNotesControllersProgramsAndBends) {
  struct Case {
    const char* name;
    int kind;  // 0 note on, 1 controller, 2 program, 3 bend
    int channel, a, b;
    std::vector<Message> expected;
  };
  const Case cases[] = {
      {"velocity 127 goes out as 126", 0, 0, 60, 127, {{0x90, 60, 126}}},
      {"velocity 1 as 17", 0, 1, 61, 1, {{0x91, 61, 17}}},
      {"velocity 64 as 72", 0, 2, 62, 64, {{0x92, 62, 72}}},
      {"velocity 100 as 102", 0, 15, 63, 100, {{0x9F, 63, 102}}},
      {"modulation", 1, 3, 1, 20, {{0xB3, 1, 20}}},
      {"volume", 1, 3, 7, 100, {{0xB3, 7, 100}}},
      {"pan", 1, 4, 10, 0, {{0xB4, 10, 0}}},
      {"reverb", 1, 5, 91, 30, {{0xB5, 91, 30}}},
      {"chorus", 1, 5, 93, 127, {{0xB5, 93, 127}}},
      {"sustain is not sent", 1, 3, 64, 127, {}},
      {"all notes off is not sent", 1, 3, 123, 0, {}},
      {"note request stays in the driver", 1, 3, 17, 4, {}},
      {"priority stays in the driver", 1, 3, 18, 9, {}},
      {"a controller on channel 16 is refused", 1, 16, 7, 100, {}},
      {"program", 2, 9, 33, 0, {{0xC9, 33}}},
      {"program on channel 16 is refused", 2, 16, 33, 0, {}},
      {"bend centre", 3, 2, 8192, 0, {{0xE2, 0, 64}}},
      {"bend top", 3, 2, 16383, 0, {{0xE2, 127, 127}}},
      {"bend 300", 3, 2, 300, 0, {{0xE2, 300 & 127, 2}}},
  };
  for (const Case& c : cases) {
    int result = c.kind == 0   ? SnGmidiDriver_NoteOn(d(), c.channel, c.a, c.b)
                 : c.kind == 1 ? SnGmidiDriver_ControlChange(d(), c.channel, c.a, c.b)
                 : c.kind == 2 ? SnGmidiDriver_ProgramChange(d(), c.channel, c.a)
                               : SnGmidiDriver_PitchBend(d(), c.channel, c.a);
    EXPECT_EQ(result, c.channel > 15 ? -1 : 0) << c.name;
    EXPECT_EQ(synth.Take(), c.expected) << c.name;
  }
  EXPECT_EQ(d()->channels[3].note_request, 4);
  EXPECT_EQ(d()->channels[3].priority, 9);
}

// Twelve notes sound at most; the thirteenth steals by the rule of the FM
// drivers, and the stolen note is stopped before the new one starts.
TEST_F(GmidiDriver, ThirteenthNoteStealsByRequestAndPriority) {
  struct Case {
    const char* name;
    std::vector<int> channels;  // of the twelve sounding notes, oldest first
    std::vector<std::pair<int, int>> priorities;
    int new_channel;
    int expected;  // index into `channels` of the stolen note, -1 dropped
  };
  const Case cases[] = {
      {"within their requests at equal priority: the oldest", {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}, {}, 13, 0},
      // Channel 5 plays notes 3 and 9: over its request, it loses the older.
      {"over its request: its oldest note", {0, 1, 2, 5, 4, 6, 7, 8, 10, 5, 11, 12}, {}, 13, 3},
      // Channel 5 is over its request: its own oldest note goes rather than a
      // note of the channels with lower priority numbers.
      {"over its request before any priority", {0, 1, 2, 5, 4, 6, 7, 8, 10, 5, 11, 12}, {{5, 9}}, 5, 3},
      {"lower priority first", {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 1}, {7, 3}, {8, 3}, {10, 3}, {11, 3}, {12, 3}, {13, 3}}, 13, 6},
      {"every sounding channel more important: dropped", {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12},
       {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {10, 3}, {11, 3}, {12, 3}}, 13, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    for (const auto& p : c.priorities) SnGmidiDriver_ControlChange(d(), p.first, 18, p.second);
    for (size_t i = 0; i < c.channels.size(); ++i)
      ASSERT_EQ(SnGmidiDriver_NoteOn(d(), c.channels[i], 40 + (int)i, 100), 0) << c.name;
    synth.Take();
    int result = SnGmidiDriver_NoteOn(d(), c.new_channel, 90, 100);
    std::vector<Message> sent = synth.Take();
    if (c.expected < 0) {
      EXPECT_EQ(result, -1) << c.name;
      EXPECT_TRUE(sent.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(result, 0) << c.name;
    int ch = c.channels[c.expected];
    std::vector<Message> expected = {{(uint8_t)(0x80 + ch), (uint8_t)(40 + c.expected), 64},
                                     {(uint8_t)(0x90 + c.new_channel), 90, 102}};
    EXPECT_EQ(sent, expected) << c.name;
  }
}

TEST_F(GmidiDriver, NoteOffsThatFailAreRetriedAndKeptPending) {
  ASSERT_EQ(SnGmidiDriver_NoteOn(d(), 0, 60, 100), 0);
  ASSERT_EQ(SnGmidiDriver_NoteOn(d(), 1, 62, 100), 0);
  synth.Take();

  // Eight refusals: the ninth attempt gets through.
  synth.refuse = 8;
  EXPECT_EQ(SnGmidiDriver_NoteOff(d(), 0, 60), 0);
  EXPECT_EQ(synth.Take(), (std::vector<Message>{{0x80, 60, 64}}));
  EXPECT_EQ(d()->channels[0].count, 0);

  // Nine refusals: the note stays busy and pending.
  synth.refuse = 9;
  synth.refused = 0;
  EXPECT_EQ(SnGmidiDriver_NoteOff(d(), 1, 62), -1);
  EXPECT_EQ(synth.refused, 9);
  EXPECT_EQ(d()->channels[1].count, 1);
  // The next note-off, for another note, handles the pending one first.
  ASSERT_EQ(SnGmidiDriver_NoteOn(d(), 2, 64, 100), 0);
  synth.Take();
  // 64 on channel 2 is newer than the pending note, so it matches first.
  EXPECT_EQ(SnGmidiDriver_NoteOff(d(), 2, 64), 0);
  EXPECT_EQ(synth.Take(), (std::vector<Message>{{0x82, 64, 64}}));
  EXPECT_EQ(SnGmidiDriver_NoteOff(d(), 5, 70), 0);
  EXPECT_EQ(synth.Take(), (std::vector<Message>{{0x81, 62, 64}}));
  EXPECT_EQ(d()->channels[1].count, 0);
  EXPECT_EQ(SnGmidiDriver_NoteOff(d(), 5, 70), 0);
  EXPECT_TRUE(synth.Take().empty());

  // A note that cannot be stolen (ten refusals) drops the new note.
  SetUp();
  for (int i = 0; i < SN_GMIDI_SLOTS; ++i) ASSERT_EQ(SnGmidiDriver_NoteOn(d(), 0, 40 + i, 100), 0);
  synth.Take();
  synth.refuse = 10;
  EXPECT_EQ(SnGmidiDriver_NoteOn(d(), 0, 90, 100), -1);
  EXPECT_TRUE(synth.Take().empty());
  synth.refuse = 9;
  EXPECT_EQ(SnGmidiDriver_NoteOn(d(), 0, 90, 100), 0);
  EXPECT_EQ(synth.Take(), (std::vector<Message>{{0x80, 40, 64}, {0x90, 90, 102}}));
}

TEST_F(GmidiDriver, FreedSlotsAreReusedLastFreedFirst) {
  // After init slot 11 is taken first, then 10 and so on.
  ASSERT_EQ(SnGmidiDriver_NoteOn(d(), 0, 60, 100), 0);
  EXPECT_EQ(d()->busy_head, 11);
  ASSERT_EQ(SnGmidiDriver_NoteOn(d(), 0, 61, 100), 0);
  EXPECT_EQ(d()->busy_head, 10);
  SnGmidiDriver_NoteOff(d(), 0, 60);
  ASSERT_EQ(SnGmidiDriver_NoteOn(d(), 0, 62, 100), 0);
  EXPECT_EQ(d()->busy_head, 11);
}

// The operations table that the raw-MIDI back ends bind must produce exactly
// the messages of the direct calls, from a fresh state of its own each time.
TEST(GmidiDriverOps, TableDrivesItsOwnStateLikeTheDirectCalls) {
  const SnGmidiDriverOps* ops = SnGmidiDriver_Ops();
  ASSERT_NE(ops, nullptr);
  Synth through_table, direct;

  void* state = ops->create();
  ASSERT_NE(state, nullptr);
  auto reference = std::make_unique<SnGmidiDriver>();
  SnGmidiDriver* d = reference.get();

  ops->init(state, Synth::Write, &through_table);
  SnGmidiDriver_Init(d, Synth::Write, &direct);
  EXPECT_EQ(ops->program_change(state, 2, 40), SnGmidiDriver_ProgramChange(d, 2, 40));
  EXPECT_EQ(ops->note_on(state, 2, 60, 100), SnGmidiDriver_NoteOn(d, 2, 60, 100));
  EXPECT_EQ(ops->control_change(state, 2, 7, 90), SnGmidiDriver_ControlChange(d, 2, 7, 90));
  EXPECT_EQ(ops->pitch_bend(state, 2, 0x2100), SnGmidiDriver_PitchBend(d, 2, 0x2100));
  EXPECT_EQ(ops->note_off(state, 2, 60), SnGmidiDriver_NoteOff(d, 2, 60));
  EXPECT_EQ(ops->note_on(state, 16, 60, 100), -1) << "channel outside 0..15";
  ops->deinit(state);
  SnGmidiDriver_Deinit(d);

  EXPECT_GT(direct.messages.size(), 150u);
  EXPECT_EQ(through_table.messages, direct.messages);
  ops->destroy(state);
}
