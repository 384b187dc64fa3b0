#include "sonary/backends/adlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<int, int>> Writes;  // (register, value) in queue order

// An instrument in the driver's 30-byte form. The stored attack/decay and
// sustain/release bytes are the complements of what the chip gets.
std::vector<uint8_t> BaseInstrument() {
  std::vector<uint8_t> inst(30, 0);
  const uint8_t head[11] = {
      0x21, 0x8A, 0x0F, 0x35, 0x01,  // modulator: key scaling 2, level 10, waveform 1
      0x01, 0x7F, 0x1E, 0x24, 0x40,  // carrier: key scaling 1, level 63, velocity sensitivity 16
      0x06,                          // feedback 3, FM
  };
  std::copy(head, head + 11, inst.begin());
  return inst;
}

// Modulator definition: flags, duration, time 1, level 1, time 2, level 2, time 3, time 4, level 4.
void SetModulator(std::vector<uint8_t>& inst, int which, const std::array<uint8_t, 9>& def) {
  std::copy(def.begin(), def.end(), inst.begin() + 11 + 9 * which);
}

class AdlibBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    base = sonary_midi_kestra_adlib_create();
    ASSERT_NE(base, nullptr);
    b = reinterpret_cast<SnAdlibBackend*>(base);
    ASSERT_EQ(base->open(base, 44100, Log, &logs), 0);
  }
  void TearDown() override {
    base->close(base);
    base->release(base);
  }

  static void Log(void* context, int32_t level, const char* text) {
    static_cast<std::vector<std::pair<int, std::string>>*>(context)->emplace_back(level, text);
  }

  // Takes every register write queued so far, as the output thread would.
  Writes Drain() {
    Writes out;
    SonaryDriverEvent event;
    while (SnBackend_PopDriverEvent(&b->queue, &event)) {
      EXPECT_EQ(event.kind, SN_ADLIB_EVENT_REGISTER);
      out.emplace_back(event.data1, event.data2);
    }
    return out;
  }

  void Instrument(int channel, const std::vector<uint8_t>& inst) {
    base->instrument(base, channel, inst.data(), (int)inst.size());
  }

  // Runs the music tick's service until `steps` driver steps (1/60 s each) have run.
  void ServiceSteps(int steps) {
    for (int done = 0; done < steps;) {
      int before = b->service_time;
      base->service(base);
      if (b->service_time < before) ++done;
    }
  }

  // Notes sounding per channel, as the music system asks them.
  std::vector<std::pair<int, int>> Sounding(uint32_t mask = ~0u) {
    uint32_t table[128];
    base->notes(base, mask, table);
    std::vector<std::pair<int, int>> out;  // (channel, note)
    for (int note = 0; note < 128; ++note)
      for (int c = 0; c < 32; ++c)
        if (table[note] >> c & 1) out.emplace_back(c, note);
    std::sort(out.begin(), out.end());
    return out;
  }

  int VoiceOf(int channel, int note) const {
    for (int v = 0; v < SN_ADLIB_VOICES; ++v)
      if (b->voices[v].channel == channel && b->voices[v].note == note) return v;
    return -1;
  }

  SonaryMidiBackend* base = nullptr;
  SnAdlibBackend* b = nullptr;
  std::vector<std::pair<int, std::string>> logs;
};

TEST_F(AdlibBackend, OpenSetsUpTheChipAndRepeatedValuesQueueNothing) {
  EXPECT_EQ(base->output, 32);
  EXPECT_NE(base->service, nullptr);
  EXPECT_NE(base->bend, nullptr);
  EXPECT_NE(base->notes, nullptr);
  EXPECT_EQ(base->program_change, nullptr);
  // 0xBD = 0 equals the register's shadow copy and is not queued.
  EXPECT_EQ(Drain(), (Writes{{0x01, 0x20}, {0x08, 0x40}}));

  Instrument(0, BaseInstrument());
  base->note_on(base, 0, 60, 100);
  Drain();
  base->control_change(base, 0, 7, 63);
  EXPECT_EQ(Drain().size(), 1u);
  base->control_change(base, 0, 7, 63);
  base->control_change(base, 0, 7, 62);  // the same carrier level after the volume table
  EXPECT_EQ(Drain(), Writes{});
}

// The register stream of note-ons, bends, volume and instrument changes,
// worked out by hand from the instrument bytes.
TEST_F(AdlibBackend, RegisterStreamIsExact) {
  Drain();
  std::vector<uint8_t> additive = BaseInstrument();
  additive[4] = 0x41;   // modulator velocity sensitivity 16, waveform 1
  additive[10] = 0x07;  // additive
  struct Step {
    const char* what;
    std::function<void()> act;
    Writes expected;
  };
  const Step steps[] = {
      {"an instrument alone writes nothing", [&] { Instrument(2, BaseInstrument()); }, {}},
      {"note-on: the first voice scanned is voice 1",
       [&] { base->note_on(base, 2, 60, 100); },
       {{0x21, 0x21}, {0x41, 0xB5}, {0x61, 0xF0}, {0x81, 0xCA}, {0xE1, 0x01},
        {0x24, 0x01}, {0x44, 0x40}, {0x64, 0xE1}, {0x84, 0xDB}, {0xE4, 0x40},
        {0xC1, 0x06}, {0xA1, 0xAB}, {0xB1, 0x30}}},
      {"game bend of half a semitone moves the eighth", [&] { base->bend(base, 2, 64); }, {{0xA1, 0xB0}}},
      {"a bend of six semitones keeps the block of the sounding voice",
       [&] { base->pitch_bend(base, 2, 8192 + 768 * 4); },
       {{0xA1, 0xF2}}},
      {"volume 63 on an FM instrument changes only the carrier", [&] { base->control_change(base, 2, 7, 63); },
       {{0x44, 0x50}}},
      {"a new instrument leaves the sounding voice alone", [&] { Instrument(2, additive); }, {}},
      {"note-on with the additive instrument on voice 2",
       [&] { base->note_on(base, 2, 72, 64); },
       {{0x22, 0x21}, {0x42, 0xA1}, {0x62, 0xF0}, {0x82, 0xCA}, {0xE2, 0x41},
        {0x25, 0x01}, {0x45, 0x50}, {0x65, 0xE1}, {0x85, 0xDB}, {0xE5, 0x40},
        {0xC2, 0x07}, {0xA2, 0x79}, {0xB2, 0x38}}},
      {"volume 127: both operators of the additive voice follow",
       [&] { base->control_change(base, 2, 7, 127); },
       {{0x44, 0x40}, {0x45, 0x40}, {0x42, 0x93}}},
      {"note-off keys the voice off", [&] { base->note_off(base, 2, 60); }, {{0xB1, 0x10}}},
      {"velocity 0 is a note-off", [&] { base->note_on(base, 2, 72, 0); }, {{0xB2, 0x18}}},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(Drain(), step.expected) << step.what;
  }
}

TEST_F(AdlibBackend, IgnoredInputsWriteNothing) {
  const std::vector<uint8_t> inst = BaseInstrument();
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a channel without an instrument", [&] { base->note_on(base, 4, 60, 100); }},
      {"an instrument of 29 bytes", [&] {
         base->instrument(base, 5, inst.data(), 29);
         base->note_on(base, 5, 60, 100);
       }},
      {"an instrument of 31 bytes", [&] {
         std::vector<uint8_t> longer = inst;
         longer.push_back(0);
         base->instrument(base, 6, longer.data(), 31);
         base->note_on(base, 6, 60, 100);
       }},
      {"channel 32", [&] {
         base->instrument(base, 32, inst.data(), 30);
         base->note_on(base, 32, 60, 100);
         base->control_change(base, 32, 7, 0);
         base->bend(base, 32, 100);
         base->pitch_bend(base, 32, 0);
       }},
      {"a negative channel", [&] { base->note_on(base, -1, 60, 100); }},
  };
  Drain();
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(Drain(), Writes{}) << c.what;
    EXPECT_TRUE(Sounding().empty()) << c.what;
  }
}

TEST_F(AdlibBackend, PitchBendValuesBecomeGameBends) {
  const std::pair<int, int> cases[] = {{0, -2048}, {8191, -1}, {8192, 0}, {8195, 0}, {12288, 1024}, {16383, 2047}};
  for (const auto& [value, bend] : cases) {
    base->pitch_bend(base, 3, value);
    EXPECT_EQ(b->channels[3].bend, bend) << value;
  }
}

TEST_F(AdlibBackend, TheTenthNoteOnOneChannelStealsItsOldestVoice) {
  Instrument(0, BaseInstrument());
  for (int note = 60; note < 69; ++note) base->note_on(base, 0, note, 100);
  int oldest = VoiceOf(0, 60);
  ASSERT_EQ(oldest, 1);
  Drain();
  base->note_on(base, 0, 69, 100);
  EXPECT_EQ(VoiceOf(0, 69), oldest);
  EXPECT_EQ(VoiceOf(0, 60), -1);
  // The stolen voice is keyed off before it is programmed and keyed on again.
  Writes writes = Drain();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.front(), std::make_pair(0xB1, 0x10));
  EXPECT_EQ(writes.back(), std::make_pair(0xB1, 0x34));  // note 69 lies in block 5
  std::vector<std::pair<int, int>> expected;
  for (int note = 61; note <= 69; ++note) expected.emplace_back(0, note);
  EXPECT_EQ(Sounding(), expected);
  // The eleventh steals the next oldest.
  base->note_on(base, 0, 70, 100);
  EXPECT_EQ(VoiceOf(0, 61), -1);
  EXPECT_NE(VoiceOf(0, 70), -1);
}

// Each channel's oldest voice is a candidate when its channel's priority is
// not above the new note's; the lowest priority wins, ties going to the
// later voice of the scan, and a note that finds none is dropped.
TEST_F(AdlibBackend, StealingFollowsChannelPriority) {
  const int priorities[4] = {5, 3, 3, 4};
  for (int c = 0; c < 5; ++c) {
    Instrument(c, BaseInstrument());
    if (c < 4) base->control_change(base, c, 18, priorities[c]);
  }
  base->control_change(base, 4, 18, 2);
  // Voices are taken round-robin from voice 1: channel 0 gets 1-3, channel 1 4-6, channel 2 7, 8 and 0.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i) base->note_on(base, c, 40 + 10 * c + i, 100);
  ASSERT_EQ(VoiceOf(1, 50), 4);
  ASSERT_EQ(VoiceOf(2, 60), 7);

  base->note_on(base, 3, 80, 100);
  EXPECT_EQ(VoiceOf(3, 80), 7) << "channel 2's oldest, the later of the two priority-3 candidates";
  EXPECT_EQ(VoiceOf(2, 60), -1);
  EXPECT_EQ(VoiceOf(1, 50), 4);

  Drain();
  std::vector<std::pair<int, int>> before = Sounding();
  base->note_on(base, 4, 90, 100);  // priority 2: nothing at or below it
  EXPECT_EQ(Sounding(), before);
  EXPECT_EQ(Drain(), Writes{});
}

TEST_F(AdlibBackend, SustainHoldsReleasedNotesUntilItEnds) {
  Instrument(1, BaseInstrument());
  for (int note : {60, 62, 64}) base->note_on(base, 1, note, 100);
  base->control_change(base, 1, 64, 127);
  base->note_off(base, 1, 60);
  base->note_off(base, 1, 62);
  EXPECT_EQ(Sounding(), (std::vector<std::pair<int, int>>{{1, 60}, {1, 62}, {1, 64}}));
  base->control_change(base, 1, 64, 0);
  EXPECT_EQ(Sounding(), (std::vector<std::pair<int, int>>{{1, 64}}));
  // All-notes-off ends the rest and the sustain with it.
  base->control_change(base, 1, 64, 127);
  base->control_change(base, 1, 123, 0);
  EXPECT_TRUE(Sounding().empty());
  EXPECT_EQ(b->channels[1].sustain, 0);
}

TEST_F(AdlibBackend, NotesAnswersOnlyTheMaskedChannels) {
  Instrument(0, BaseInstrument());
  Instrument(5, BaseInstrument());
  base->note_on(base, 0, 60, 100);
  base->note_on(base, 5, 60, 100);
  base->note_on(base, 5, 67, 100);
  uint32_t table[128];
  std::fill(table, table + 128, 0xFFFFFFFFu);
  base->notes(base, 1u << 5, table);
  EXPECT_EQ(table[60], 1u << 5);
  EXPECT_EQ(table[67], 1u << 5);
  EXPECT_EQ(std::count(table, table + 128, 0u), 126);
}

TEST_F(AdlibBackend, BelowVolumeFourANoteStartsSilentUntilTheVolumeRises) {
  Instrument(0, BaseInstrument());
  base->control_change(base, 0, 7, 3);
  Drain();
  base->note_on(base, 0, 60, 100);
  Writes writes = Drain();
  auto carrier = std::find_if(writes.begin(), writes.end(), [](const auto& w) { return w.first == 0x44; });
  ASSERT_NE(carrier, writes.end());
  EXPECT_EQ(carrier->second & 63, 63);
  base->control_change(base, 0, 7, 2);
  EXPECT_EQ(Drain(), Writes{});
  base->control_change(base, 0, 7, 100);  // level 63 at volume 100: table entry 51
  EXPECT_EQ(Drain(), (Writes{{0x44, 0x40 | (63 - 59)}}));
}

TEST_F(AdlibBackend, VolumesBeyondTheControllerRangeStayInTheTable) {
  std::vector<uint8_t> additive = BaseInstrument();
  additive[10] = 0x07;
  Instrument(0, additive);
  base->control_change(base, 0, 7, 255);
  Drain();
  base->note_on(base, 0, 60, 100);
  Writes writes = Drain();
  auto value = [&](int reg) {
    auto it = std::find_if(writes.begin(), writes.end(), [&](const auto& w) { return w.first == reg; });
    return it == writes.end() ? -1 : it->second;
  };
  EXPECT_EQ(value(0x44), 0x40);              // carrier level 63: the table's last entry, loudest
  EXPECT_EQ(value(0x41), 0x80 | (63 - 38));  // modulator level 10 at twice the volume: entry 20
}

TEST_F(AdlibBackend, NoteLengthEndsOneVoicePerStep) {
  std::vector<uint8_t> inst = BaseInstrument();
  inst[29] = 1;  // 63 units, 17 per step: gone at the fourth step
  Instrument(0, inst);
  base->note_on(base, 0, 60, 100);
  base->note_on(base, 0, 64, 100);
  ServiceSteps(3);
  EXPECT_EQ(Sounding().size(), 2u);
  Drain();
  ServiceSteps(1);
  EXPECT_EQ(Sounding(), (std::vector<std::pair<int, int>>{{0, 64}}));
  EXPECT_EQ(Drain(), (Writes{{0xB1, 0x10}}));
  ServiceSteps(1);
  EXPECT_TRUE(Sounding().empty());
}

TEST_F(AdlibBackend, ServiceStepsAtSixtyHertz) {
  // Without any voice nothing is written; the step count over a second of
  // music ticks is what the modulators and note lengths run on.
  int steps = 0;
  for (int tick = 0; tick < 1000000 / 3433; ++tick) {
    int before = b->service_time;
    base->service(base);
    if (b->service_time < before) ++steps;
  }
  EXPECT_NEAR(steps, 60, 1);
}

// A modulator on the carrier level: stage 1 drops it to 0 in one step,
// stage 2 brings it back over six steps along a line with a remainder.
TEST_F(AdlibBackend, ModulatorMovesTheCarrierLevelAlongItsStages) {
  std::vector<uint8_t> inst = BaseInstrument();
  SetModulator(inst, 0, {0x83, 0, 0, 0, 4, 31, 0, 0, 31});
  Instrument(0, inst);
  base->note_on(base, 0, 60, 100);
  Drain();
  const int expected_attenuation[] = {63, 37, 24, 16, 9, 4, 0};  // 63 - volume table at 0, 10, 21, 31, 42, 52, 63
  for (int attenuation : expected_attenuation) {
    ServiceSteps(1);
    EXPECT_EQ(Drain(), (Writes{{0x44, 0x40 | attenuation}})) << attenuation;
  }
  // Stage 3 holds and stage 4 aims at the base: nothing more is written, then the modulator stops.
  ServiceSteps(2);
  EXPECT_EQ(Drain(), Writes{});
  EXPECT_EQ(b->voices[1].modulators[0].stage, 0);
}

// One step of a modulator that jumps to its first level, for each kind of
// destination: the pitch, operator fields read back from the registers
// (inverted where the chip's field is), and the channel's feedback.
TEST_F(AdlibBackend, ModulatorDestinations) {
  struct Case {
    const char* what;
    uint8_t flags, level;
    Writes expected;
  };
  const Case cases[] = {
      {"fine pitch to its top: two semitones up", 0x81, 62, {{0xA1, 0xC0}}},
      {"coarse pitch up 48/16 of a semitone per unit: six semitones, block kept", 0x80, 33, {{0xA1, 0xF2}}},
      {"carrier attack, in the instrument's inverted units from 1 to 15: the chip's rate 0", 0x85, 62, {{0x64, 0x01}}},
      {"feedback from 3 to 7", 0x82, 62, {{0xC1, 0x0E}}},
      {"carrier waveform to 3", 0x87, 62, {{0xE4, 0x43}}},
      {"destination 15 is off", 0x8F, 62, {}},
      {"flags without bit 7 are off", 0x01, 62, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> inst = BaseInstrument();
    SetModulator(inst, 0, {c.flags, 0, 0, c.level, 0, c.level, 0, 0, c.level});
    Instrument(0, inst);
    base->control_change(base, 0, 123, 0);
    b->round_robin = 0;
    base->note_on(base, 0, 60, 100);
    ASSERT_EQ(VoiceOf(0, 60), 1);
    Drain();
    ServiceSteps(1);
    EXPECT_EQ(Drain(), c.expected) << c.what;
  }
}

TEST_F(AdlibBackend, ModulationDepthFollowsControllerOne) {
  std::vector<uint8_t> inst = BaseInstrument();
  // Two carrier-level modulators that drop the level to 0; the second's depth follows controller 1.
  SetModulator(inst, 0, {0x83, 0, 0, 31, 0, 31, 0, 0, 31});
  SetModulator(inst, 1, {0xC3, 0, 0, 0, 0, 0, 0, 0, 0});
  Instrument(0, inst);
  base->note_on(base, 0, 60, 100);
  EXPECT_EQ(b->voices[1].modulators[1].depth, 0);
  Drain();
  ServiceSteps(1);
  EXPECT_EQ(Drain(), Writes{}) << "depth 0 leaves the level alone";
  base->control_change(base, 0, 1, 100);
  EXPECT_EQ(b->voices[1].modulators[1].depth, 25);
  EXPECT_EQ(b->voices[1].modulators[0].depth, 31);
  ServiceSteps(1);
  // Offset -63 at depth 25 gives -51: level 12, attenuation 63 - 29.
  EXPECT_EQ(Drain(), (Writes{{0x44, 0x40 | 34}}));
}

// Times and levels with bit 7 are scaled by the driver's random byte, which
// starts from 1 at open: 0xB8, then 0x5C.
TEST_F(AdlibBackend, RandomBitsScaleTimesAndLevels) {
  std::vector<uint8_t> inst = BaseInstrument();
  SetModulator(inst, 0, {0x83, 0, 0x80 | 20, 0x80, 0, 31, 0, 0, 31});
  Instrument(0, inst);
  base->note_on(base, 0, 60, 100);
  const SnAdlibModulator& m = b->voices[1].modulators[0];
  EXPECT_EQ(m.total_steps, 71);  // 100 steps x 0xB8 / 256
  // Level 0 asks for -63, scaled by 0x5C / 256 to -23, spread over 71 steps.
  EXPECT_EQ(m.step, 0);
  EXPECT_EQ(m.remainder, 23);
  EXPECT_EQ(m.sign, -1);
}

TEST_F(AdlibBackend, LoopingModulatorRetriggersTheNote) {
  struct Case {
    uint8_t flags;
    bool retrigger, running;
  };
  const Case cases[] = {{0x83, false, false}, {0xA3, false, true}, {0xB3, true, true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> inst = BaseInstrument();
    SetModulator(inst, 0, {c.flags, 0, 0, 31, 0, 31, 0, 0, 31});  // four one-step stages at the base level
    Instrument(0, inst);
    base->control_change(base, 0, 123, 0);
    base->note_on(base, 0, 60, 100);
    int v = VoiceOf(0, 60);
    Drain();
    ServiceSteps(4);
    Writes expected;
    if (c.retrigger) expected = {{0xB0 + v, 0x10}, {0xB0 + v, 0x30}};
    EXPECT_EQ(Drain(), expected) << (int)c.flags;
    EXPECT_EQ(b->voices[v].modulators[0].stage, c.running ? 1 : 0) << (int)c.flags;
  }
}

TEST_F(AdlibBackend, OverflowStopsTheOutputForGood) {
  Instrument(0, BaseInstrument());
  base->note_on(base, 0, 60, 100);
  std::vector<float> out(2 * 2000);
  base->render_float(base, out.data(), 2000);
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.01f);

  // Alternate the volume so that every change queues one write, until the ring is full.
  for (uint32_t i = 0; i < SONARY_RING_SLOTS; ++i) base->control_change(base, 0, 7, i % 2 ? 127 : 40);
  EXPECT_TRUE(logs.empty());
  base->control_change(base, 0, 7, 20);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], std::make_pair(3, std::string("MIDI event queue overflow; output stopped")));
  for (int i = 0; i < 10; ++i) base->control_change(base, 0, 7, i % 2 ? 127 : 40);
  EXPECT_EQ(logs.size(), 1u);

  for (int pass = 0; pass < 2; ++pass) {
    std::fill(out.begin(), out.end(), 1.0f);
    base->render_float(base, out.data(), 2000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; })) << pass;
  }
  EXPECT_EQ(logs.size(), 1u);
}

TEST(AdlibBackendLife, ClosedOrUnopenedBackEndsRenderSilenceAndQueueNothing) {
  SonaryMidiBackend* base = sonary_midi_kestra_adlib_create();
  ASSERT_NE(base, nullptr);
  SnAdlibBackend* b = reinterpret_cast<SnAdlibBackend*>(base);
  std::vector<float> out(64, 1.0f);
  base->render_float(base, out.data(), 32);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; }));
  base->render_float(base, nullptr, 32);
  base->render_float(base, out.data(), 0);

  ASSERT_EQ(base->open(base, 48000, nullptr, nullptr), 0);
  EXPECT_EQ(b->queue.write.load(), 2u);
  EXPECT_EQ(base->close(base), 0);
  std::vector<uint8_t> inst = BaseInstrument();
  base->instrument(base, 0, inst.data(), 30);
  base->note_on(base, 0, 60, 100);
  EXPECT_EQ(b->queue.write.load(), 2u);
  base->release(base);

  SonaryMidiBackend* never_opened = sonary_midi_kestra_adlib_create();
  ASSERT_NE(never_opened, nullptr);
  EXPECT_EQ(never_opened->close(never_opened), 0);
  never_opened->release(never_opened);
}

// The main thread drives notes, bends and volumes while the output thread
// renders: every write arrives, in order, so the chip's registers end equal
// to the driver's shadow copy.
TEST(SonaryRingThreads, AdlibRegisterWritesReachTheChipInOrder) {
  SonaryMidiBackend* base = sonary_midi_kestra_adlib_create();
  ASSERT_NE(base, nullptr);
  SnAdlibBackend* b = reinterpret_cast<SnAdlibBackend*>(base);
  ASSERT_EQ(base->open(base, 44100, nullptr, nullptr), 0);
  std::vector<uint8_t> inst = BaseInstrument();
  SetModulator(inst, 0, {0xA1, 0, 2, 62, 2, 0, 1, 2, 31});  // a looping vibrato-like pitch line
  for (int c = 0; c < 4; ++c) base->instrument(base, c, inst.data(), 30);

  std::atomic<bool> done{false};
  std::thread output([&] {
    std::vector<float> buffer(2 * 256);
    while (!done.load(std::memory_order_acquire)) base->render_float(base, buffer.data(), 256);
    // Drain what is left: the ring first, then the chip's own write buffer.
    while (b->queue.read.load() != b->queue.write.load() || SnOpl3_BufferedCount(&b->chip))
      base->render_float(base, buffer.data(), 256);
  });
  for (int i = 0; i < 4000; ++i) {
    // Keep the ring from filling: the producer waits for the consumer.
    while (b->queue.write.load() - b->queue.read.load() > SONARY_RING_SLOTS / 2) std::this_thread::yield();
    int c = i % 4;
    base->note_on(base, c, 40 + (i * 7) % 48, 1 + i % 127);
    base->control_change(base, c, 7, (i * 13) % 128);
    base->bend(base, c, (i * 37) % 4096 - 2048);
    base->service(base);
    if (i % 3 == 0) base->note_off(base, (i + 1) % 4, 40 + ((i - 3) * 7) % 48);
  }
  done.store(true, std::memory_order_release);
  output.join();
  EXPECT_EQ(SnBackend_DriverOverflowed(&b->queue), 0);
  for (int reg = 0; reg < 256; ++reg) EXPECT_EQ(b->chip.regs[reg], b->shadow[reg]) << reg;
  base->close(base);
  base->release(base);
}

}  // namespace
