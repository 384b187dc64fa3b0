#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sonary/backends/adlib.h"
#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/core/midi.h"
#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

namespace {

using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A plain sine: the modulator is silent, the carrier loud with an instant
// attack, no decay, held while keyed and a quick release.
std::vector<uint8_t> SineInstrument() {
  std::vector<uint8_t> inst(30, 0);
  const uint8_t head[11] = {0x21, 0x00, 0x0F, 0xFA, 0x00, 0x21, 0x3F, 0x0F, 0xF8, 0x00, 0x00};
  std::copy(head, head + 11, inst.begin());
  return inst;
}

// The pitch the driver gives a note: F-number x 49,716 / 2^(20 - block),
// from its F-number table (note 60: 171 in block 4, 64: 107 in block 5,
// 67: 128 in block 5). None is a harmonic of another: the silent modulator
// still adds a faint second harmonic, as on the real chip.
double DriverPitch(int note) {
  switch (note) {
    case 60: return 171 * 49716.0 / (1 << 16);
    case 64: return 107 * 49716.0 / (1 << 15);
    case 67: return 128 * 49716.0 / (1 << 15);
  }
  return 0;
}

// Amplitude of one frequency in a stretch of samples (Goertzel over a Hann
// window, so that neighbouring notes do not leak into it).
double Amplitude(const std::vector<float>& s, double frequency) {
  double w = 2 * kPi * frequency / kRate, c = 2 * std::cos(w), s1 = 0, s2 = 0, gain = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * kPi * (double)i / (double)(s.size() - 1));
    double s0 = s[i] * hann + c * s1 - s2;
    s2 = s1;
    s1 = s0;
    gain += hann;
  }
  double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / gain;
}

double ZeroCrossingPitch(const std::vector<float>& s) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      double t = (double)(i - 1) + -s[i - 1] / (s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * (double)kRate / (last - first);
}

// An AdLib song through the whole music system into the back end, rendered
// tick by tick the way the output thread pulls it; each stretch of output is
// labelled with the notes the back end reported sounding.
TEST(AdlibSong, PlaysItsNotesThroughTheMusicSystem) {
  MidiTrackWriter track;
  track.GameCommand(0, 0x10, {0x00, 0x01}, SineInstrument())
      .NoteOn(0, 0, 60, 100)
      .NoteOff(480, 0, 60)
      .NoteOn(0, 0, 64, 100)
      .NoteOff(480, 0, 64)
      .NoteOn(0, 0, 67, 100)
      .NoteOff(480, 0, 67)
      .NoteOn(0, 0, 60, 100)
      .NoteOn(0, 0, 67, 100)
      .NoteOff(480, 0, 60)
      .NoteOff(0, 0, 67)
      .EndOfTrack(480);
  vantis_test::SonarySoundAdd(7, MidiContainer("ADL ", {track.Bytes()}));
  std::vector<std::pair<int, std::string>> logs;
  SonaryHost host = vantis_test::SonaryTestHost(&logs);
  SonarySettings settings = {kRate, 1, 4, 1, 0};
  SonaryMidiBackend* backend = sonary_midi_kestra_adlib_create();
  ASSERT_NE(backend, nullptr);
  SonaryInstance* instance = sonary_create(&host, &settings, backend);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(sonary_start_sound(instance, 7, 50), 0);

  std::map<std::string, std::vector<float>> left;  // by the notes sounding, e.g. "60+67"
  std::vector<float> all;
  double frames_due = 0;
  std::string silent_tail_label;
  for (int tick = 0; tick < 1000; ++tick) {
    sonary_advance(instance, 3433);
    uint32_t table[128];
    backend->notes(backend, ~0u, table);
    std::string label;
    for (int note = 0; note < 128; ++note)
      if (table[note]) label += (label.empty() ? "" : "+") + std::to_string(note);
    frames_due += kRate * 3433e-6;
    int frames = (int)frames_due;
    frames_due -= frames;
    std::vector<float> chunk(2 * (size_t)frames);
    SnMidi_RenderFloat(instance, chunk.data(), frames);
    for (int i = 0; i < frames; ++i) {
      EXPECT_EQ(chunk[2 * i], chunk[2 * i + 1]) << "both sides carry the one chip channel";
      left[label].push_back(chunk[2 * i]);
      all.push_back(chunk[2 * i]);
    }
  }
  for (const auto& [level, text] : logs) EXPECT_LT(level, SONARY_LOG_WARNING) << text;
  sonary_destroy(instance);
  vantis_test::SonarySoundsClear();

  float peak = 0;
  for (float s : all) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(peak, 0.5f) << "nowhere near clipping";

  const std::vector<std::pair<std::string, std::vector<int>>> segments = {
      {"60", {60}}, {"64", {64}}, {"67", {67}}, {"60+67", {60, 67}}};
  for (const auto& [label, notes] : segments) {
    ASSERT_GT(left[label].size(), (size_t)kRate / 4) << label;
    // Past the attack and the queue's few samples of latency.
    std::vector<float> steady(left[label].begin() + kRate / 20, left[label].end());
    for (int note : {60, 64, 67}) {
      bool expected = std::find(notes.begin(), notes.end(), note) != notes.end();
      double amplitude = Amplitude(steady, DriverPitch(note));
      if (expected)
        EXPECT_GT(amplitude, 0.05) << label << " holds " << note;
      else
        EXPECT_LT(amplitude, 0.01) << label << " lacks " << note;
    }
    if (notes.size() == 1) {
      double cents = 1200 * std::log2(ZeroCrossingPitch(steady) / DriverPitch(notes[0]));
      EXPECT_LT(std::fabs(cents), 3.0) << label;
    }
  }
  // After the last note-off the release fades to silence.
  const std::vector<float>& rest = left[""];
  ASSERT_GT(rest.size(), (size_t)kRate / 2);
  float tail = 0;
  for (size_t i = rest.size() - kRate / 4; i < rest.size(); ++i) tail = std::max(tail, std::fabs(rest[i]));
  EXPECT_LT(tail, 1e-3f);
}

}  // namespace
