#include "sonary/backends/fm4_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/core/midi.h"
#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;

namespace {

constexpr int kRate = 48000;

struct LogLines {
  std::vector<std::pair<int, std::string>> lines;
  static void Log(void* context, int32_t level, const char* text) {
    static_cast<LogLines*>(context)->lines.emplace_back(level, text);
  }
};

// Owns a back end the way the music system does: open, then close and release.
struct Backend {
  explicit Backend(SonaryMidiBackend* created) : base(created) {}
  ~Backend() {
    if (base) base->release(base);
  }
  SnFm4Backend* fm4() const { return reinterpret_cast<SnFm4Backend*>(base); }
  uint32_t Queued() const { return fm4()->ring.write.load() - fm4()->ring.read.load(); }
  std::vector<float> Render(int frames) {
    std::vector<float> out(2 * (size_t)frames, 7.0f);
    base->render_float(base, out.data(), frames);
    return out;
  }
  SonaryMidiBackend* base;
};

float Peak(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX) {
  float peak = 0;
  for (size_t i = from; i < samples.size() && i < to; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

// Power of one frequency in a stretch of a mono signal (Hann window).
double Power(const std::vector<float>& mono, size_t from, size_t count, double frequency) {
  double w = 2.0 * M_PI * frequency / kRate, coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double)i / (double)(count - 1));
    double s0 = mono[from + i] * window + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

double NoteFrequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// The strongest frequency within a semitone either side of a note, in cents
// from the note.
double PeakCents(const std::vector<float>& mono, size_t from, size_t count, int note) {
  double best = -1, best_cents = 0;
  for (int cents = -100; cents <= 100; cents += 2) {
    double p = Power(mono, from, count, NoteFrequency(note + cents / 100.0));
    if (p > best) best = p, best_cents = cents;
  }
  return best_cents;
}

}  // namespace

TEST(Fm4Backend, OpensOnceClosesToSilenceAndFillsItsSlots) {
  LogLines log;
  Backend b(sonary_fm4_opl3_backend_create());
  ASSERT_NE(b.base, nullptr);
  EXPECT_EQ(sonary_fm4_opl3_backend_available(), 1);
  EXPECT_EQ(b.base->output, 0);
  EXPECT_EQ(b.base->instrument, nullptr);
  EXPECT_EQ(b.base->service, nullptr);
  EXPECT_EQ(b.base->sysex, nullptr);
  EXPECT_NE(b.base->program_change, nullptr);

  // Closed: silence, and events go nowhere.
  b.base->note_on(b.base, 0, 60, 100);
  EXPECT_EQ(b.Queued(), 0u);
  EXPECT_EQ(Peak(b.Render(64)), 0.0f);

  EXPECT_EQ(b.base->open(b.base, 0, LogLines::Log, &log), -1);
  EXPECT_EQ(b.base->open(b.base, kRate, LogLines::Log, &log), 0);
  EXPECT_EQ(b.base->open(b.base, 22050, LogLines::Log, &log), 0);  // already open: kept as it is
  EXPECT_EQ(b.fm4()->rate, kRate);
  EXPECT_EQ(b.fm4()->chip.rate, (uint32_t)kRate);

  b.base->note_on(b.base, 0, 69, 100);
  std::vector<float> sound = b.Render(4800);
  EXPECT_GT(Peak(sound), 0.05f);
  // Bank 0 sounds on the right, bank 1 on the left: both sides carry the note.
  std::vector<float> left, right;
  for (size_t i = 0; i < sound.size(); i += 2) left.push_back(sound[i]), right.push_back(sound[i + 1]);
  EXPECT_GT(Peak(left), 0.05f);
  EXPECT_GT(Peak(right), 0.05f);

  // A null buffer or no frames does nothing.
  b.base->render_float(b.base, nullptr, 10);
  std::vector<float> untouched(4, 7.0f);
  b.base->render_float(b.base, untouched.data(), 0);
  EXPECT_EQ(untouched[0], 7.0f);

  EXPECT_EQ(b.base->close(b.base), 0);
  EXPECT_EQ(b.base->close(b.base), 0);
  EXPECT_EQ(Peak(b.Render(256)), 0.0f);
  EXPECT_TRUE(log.lines.empty());
}

TEST(Fm4Backend, QueuesEventsClampedAndDropsThoseOutOfRange) {
  Backend b(sonary_fm4_opl3_backend_create());
  ASSERT_EQ(b.base->open(b.base, kRate, nullptr, nullptr), 0);
  struct Case {
    const char* name;
    void (*call)(SonaryMidiBackend*);
    bool queued;
    SonaryMidiEvent expected;  // value, kind, channel, data 1, data 2
  };
  const Case cases[] = {
      {"note on", [](SonaryMidiBackend* s) { s->note_on(s, 3, 60, 100); }, true, {0, 1, 3, 60, 100}},
      {"note and velocity clamped", [](SonaryMidiBackend* s) { s->note_on(s, 15, 200, 300); }, true, {0, 1, 15, 127, 127}},
      {"negative note", [](SonaryMidiBackend* s) { s->note_on(s, 0, -4, 10); }, true, {0, 1, 0, 0, 10}},
      {"note off", [](SonaryMidiBackend* s) { s->note_off(s, 2, 61); }, true, {0, 2, 2, 61, 0}},
      {"program clamped", [](SonaryMidiBackend* s) { s->program_change(s, 4, 130); }, true, {0, 0, 4, 127, 0}},
      {"controller value clamped", [](SonaryMidiBackend* s) { s->control_change(s, 5, 7, -1); }, true, {0, 3, 5, 7, 0}},
      {"bend clamped high", [](SonaryMidiBackend* s) { s->pitch_bend(s, 6, 20000); }, true, {16383, 4, 6, 0, 0}},
      {"bend clamped low", [](SonaryMidiBackend* s) { s->pitch_bend(s, 6, -1); }, true, {0, 4, 6, 0, 0}},
      {"channel 16", [](SonaryMidiBackend* s) { s->note_on(s, 16, 60, 100); }, false, {}},
      {"channel -1", [](SonaryMidiBackend* s) { s->control_change(s, -1, 7, 100); }, false, {}},
      {"controller 128", [](SonaryMidiBackend* s) { s->control_change(s, 0, 128, 1); }, false, {}},
  };
  for (const Case& c : cases) {
    uint32_t before = b.fm4()->ring.write.load();
    c.call(b.base);
    uint32_t after = b.fm4()->ring.write.load();
    ASSERT_EQ(after - before, c.queued ? 1u : 0u) << c.name;
    if (!c.queued) continue;
    const SonaryMidiEvent& e = b.fm4()->ring.slots[before % SONARY_RING_SLOTS];
    EXPECT_EQ(e.value, c.expected.value) << c.name;
    EXPECT_EQ(e.kind, c.expected.kind) << c.name;
    EXPECT_EQ(e.channel, c.expected.channel) << c.name;
    EXPECT_EQ(e.data1, c.expected.data1) << c.name;
    EXPECT_EQ(e.data2, c.expected.data2) << c.name;
  }
  // The two counters lie on different cache lines.
  auto* ring = &b.fm4()->ring;
  EXPECT_GE((const char*)&ring->read - (const char*)&ring->write, 64);
}

// A full ring drops events and logs once; the next render throws away what
// is queued and starts from a freshly reset chip, logging nothing more.
TEST(Fm4Backend, OverflowRestartsFromAFreshChip) {
  LogLines log;
  Backend b(sonary_fm4_opl3_kestra_backend_create());
  ASSERT_EQ(b.base->open(b.base, kRate, LogLines::Log, &log), 0);
  b.base->program_change(b.base, 0, 0);
  b.base->note_on(b.base, 0, 60, 127);
  b.Render(2048);  // the start-up writes, then the note's
  ASSERT_EQ(b.fm4()->driver.busy_head, 0);
  ASSERT_GT(Peak(b.Render(512)), 0.05f);

  for (uint32_t n = 0; n < SONARY_RING_SLOTS; ++n) b.base->note_on(b.base, (int)(n % 9), 40 + (int)(n % 40), 100);
  EXPECT_EQ(b.Queued(), SONARY_RING_SLOTS);
  EXPECT_TRUE(log.lines.empty());
  for (int n = 0; n < 10; ++n) b.base->note_off(b.base, 0, 60);
  EXPECT_EQ(b.fm4()->overflow_count.load(), 1);
  EXPECT_EQ(log.lines, (std::vector<std::pair<int, std::string>>{
                           {SONARY_LOG_WARNING, "midi_fm4_opl3: event queue overflow; resetting synth"}}));

  std::vector<float> after = b.Render(2048);
  EXPECT_EQ(b.fm4()->reset_count.load(), 1);
  EXPECT_EQ(b.Queued(), 0u);
  EXPECT_EQ(SnBackend_MidiOverflowed(&b.fm4()->ring), 0);
  EXPECT_EQ(b.fm4()->driver.busy_head, SN_FM4_LIST_END);  // no queued note reached the driver
  EXPECT_EQ(Peak(after), 0.0f);                           // nor the chip: the held note is gone too
  EXPECT_EQ(b.fm4()->chip.regs[0x105], 1);                // initialised again
  EXPECT_EQ(b.fm4()->driver.tones.bytes[1][73][0], 0xb2);  // with the game's tones
  EXPECT_EQ(log.lines.size(), 1u);

  // Events flow again.
  b.base->note_on(b.base, 1, 64, 100);
  EXPECT_GT(Peak(b.Render(2048)), 0.05f);
  EXPECT_EQ(b.fm4()->reset_count.load(), 1);
}

// Events reach the driver only while the chip's write buffer has room for
// a whole event's writes; the rest wait for later renders, in order.
TEST(Fm4Backend, EventsWaitForRoomInTheChipWriteBuffer) {
  Backend b(sonary_fm4_opl3_backend_create());
  ASSERT_EQ(b.base->open(b.base, kRate, nullptr, nullptr), 0);
  b.Render(4096);  // let the start-up writes through
  ASSERT_EQ(SnOpl3_BufferedCount(&b.fm4()->chip), 0u);
  for (int n = 0; n < 200; ++n) {
    b.base->program_change(b.base, n % 8, (n * 37) % 128);
    b.base->note_on(b.base, n % 8, 30 + n % 60, 100);
    b.base->note_off(b.base, n % 8, 30 + n % 60);
  }
  b.Render(1);
  uint32_t buffered = SnOpl3_BufferedCount(&b.fm4()->chip);
  EXPECT_GT(b.Queued(), 0u);
  EXPECT_GE(buffered + SN_FM4_WRITE_RESERVE, SN_OPL3_WRITE_BUFFER_SIZE - 64u);
  EXPECT_LE(buffered, (uint32_t)SN_OPL3_WRITE_BUFFER_SIZE);
  for (int i = 0; i < 200 && b.Queued(); ++i) b.Render(SN_FM4_RENDER_CHUNK);
  EXPECT_EQ(b.Queued(), 0u);
  EXPECT_EQ(b.fm4()->driver.busy_head, SN_FM4_LIST_END);  // every note-off came after its note
}

TEST(Fm4Backend, GameTonesOnlyInTheGameBackEnd) {
  for (bool game : {false, true}) {
    Backend b(game ? sonary_fm4_opl3_kestra_backend_create() : sonary_fm4_opl3_backend_create());
    ASSERT_EQ(b.base->open(b.base, kRate, nullptr, nullptr), 0);
    b.base->program_change(b.base, 0, 73);
    b.base->note_on(b.base, 0, 60, 100);
    b.Render(2048);
    // The chip's registers after the writes went through.
    uint8_t expected = game ? 0xb2 : g_fm4DefaultTones.bytes[0][73][0];
    EXPECT_EQ(b.fm4()->chip.regs[0x020], expected) << game;
    EXPECT_EQ(b.fm4()->chip.regs[0x120], game ? 0xb2 : g_fm4DefaultTones.bytes[1][73][0]) << game;
    EXPECT_EQ(b.fm4()->chip.regs[0x0B0] & 0x20, 0x20) << game;
  }
}

// The main thread queues while the output thread renders: every overflow is
// counted, logged and recovered from exactly once.
TEST(Fm4BackendThreads, ProducerAndRendererShareTheRing) {
  LogLines log;
  Backend b(sonary_fm4_opl3_backend_create());
  ASSERT_EQ(b.base->open(b.base, kRate, LogLines::Log, &log), 0);
  std::atomic<int> done{0};
  std::thread output([&] {
    std::vector<float> block(2 * 256);
    while (!done.load(std::memory_order_acquire)) b.base->render_float(b.base, block.data(), 256);
  });
  for (int n = 0; n < 60000; ++n) {
    b.base->note_on(b.base, n % 16, 36 + n % 48, 100);
    b.base->control_change(b.base, n % 16, 7, n % 128);
    b.base->note_off(b.base, n % 16, 36 + n % 48);
    if (n % 5000 == 0) std::this_thread::yield();
  }
  done.store(1, std::memory_order_release);
  output.join();
  b.Render(256);  // recovers from an overflow that came after the last render
  while (b.Queued()) b.Render(SN_FM4_RENDER_CHUNK);
  int overflows = b.fm4()->overflow_count.load();
  EXPECT_EQ(b.fm4()->reset_count.load(), overflows);
  EXPECT_EQ((int)log.lines.size(), overflows);
  EXPECT_EQ(SnBackend_MidiOverflowed(&b.fm4()->ring), 0);
}

// A small song written as the game's General MIDI data plays through the
// music system into the FM4 back end: the notes come out at their pitches,
// with nothing clipped.
TEST(Fm4BackendSong, PlaysItsNotesAtTheirPitches) {
  std::vector<std::pair<int, std::string>> logs;
  SonaryHost host = vantis_test::SonaryTestHost(&logs);
  SonarySettings settings = {kRate, 1, 4, 1, 0};
  SonaryInstance* instance = sonary_create(&host, &settings, sonary_fm4_opl3_backend_create());
  ASSERT_NE(instance, nullptr);
  // About half a second of note 60, then notes 64 and 67 together (flute family, little modulation).
  vantis_test::SonarySoundAdd(7, MidiContainer("GMD ", {MidiTrackWriter()
                                                             .Program(0, 0, 74)
                                                             .Program(0, 1, 74)
                                                             .NoteOn(0, 0, 60, 100)
                                                             .NoteOff(480, 0, 60)
                                                             .NoteOn(0, 0, 64, 100)
                                                             .NoteOn(0, 1, 67, 100)
                                                             .NoteOff(480, 0, 64)
                                                             .NoteOff(0, 1, 67)
                                                             .EndOfTrack(240)
                                                             .Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 7, 50), 0);
  std::vector<float> out;
  const int block = 256;
  for (int rendered = 0; rendered < kRate * 9 / 5; rendered += block) {
    sonary_advance(instance, block * 1000000 / kRate);
    std::vector<float> piece(2 * block);
    SnMidi_RenderFloat(instance, piece.data(), block);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  sonary_destroy(instance);
  vantis_test::SonarySoundsClear();

  std::vector<float> mono(out.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = out[2 * i] + out[2 * i + 1];
  EXPECT_LT(Peak(out), 0.99f);  // no clipping
  EXPECT_GT(Peak(out), 0.05f);

  const size_t span = 8192;  // about 0.17 s
  const size_t first = kRate / 5, second = kRate * 7 / 10;
  for (int note : {60}) EXPECT_NEAR(PeakCents(mono, first, span, note), 0, 12) << note;
  for (int note : {64, 67}) EXPECT_NEAR(PeakCents(mono, second, span, note), 0, 12) << note;
  // Notes that are not played (nor harmonics of those that are) are far weaker.
  double played = Power(mono, first, span, NoteFrequency(60));
  for (int other : {61, 62, 63}) EXPECT_LT(Power(mono, first, span, NoteFrequency(other)) * 100, played) << other;
  double chord = std::min(Power(mono, second, span, NoteFrequency(64)), Power(mono, second, span, NoteFrequency(67)));
  for (int other : {60, 62, 65, 69}) EXPECT_LT(Power(mono, second, span, NoteFrequency(other)) * 100, chord) << other;
  // And half a second after the last note-off the song has faded to silence.
  EXPECT_LT(Peak(out, out.size() - 2 * 4096), 0.01f);
}

// Every program and every drum sound of the default banks is heard on both
// sides at full velocity, and a single note leaves room for a chord.
TEST(Fm4BackendTones, EveryToneSoundsOnBothSidesWithoutOverloading) {
  std::vector<std::pair<int, int>> notes;  // channel, note (program set for channel 0)
  for (int program = 0; program < 128; ++program) notes.emplace_back(program, 60);
  for (int drum = 0; drum < 128; ++drum)
    if (g_fm4PercussionTones[drum] != 255) notes.emplace_back(-1, drum);
  for (const auto& n : notes) {
    Backend b(sonary_fm4_opl3_backend_create());
    ASSERT_EQ(b.base->open(b.base, kRate, nullptr, nullptr), 0);
    int channel = n.first < 0 ? 9 : 0;
    if (channel == 0) b.base->program_change(b.base, 0, n.first);
    b.base->note_on(b.base, channel, n.second, 127);
    std::vector<float> out = b.Render(kRate * 3 / 10);
    float left = 0, right = 0;
    for (size_t i = 0; i < out.size(); i += 2) left = std::max(left, std::fabs(out[i])), right = std::max(right, std::fabs(out[i + 1]));
    std::string name = (channel ? "drum note " : "program ") + std::to_string(channel ? n.second : n.first);
    EXPECT_GT(left, 0.02f) << name;
    EXPECT_GT(right, 0.02f) << name;
    EXPECT_LT(std::max(left, right), 0.4f) << name;
  }
}
