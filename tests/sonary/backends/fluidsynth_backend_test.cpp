/*
 * Tests the FluidSynth MIDI back end, from creating and opening it to the sound it renders, with a
 * fake General MIDI driver in place of the real one. Producer calls such as note_on only queue
 * events; a render_float call takes them from the ring and hands them to the driver, which writes
 * raw MIDI bytes back into the synthesiser. The fake driver logs its calls in a global list, so a
 * test can compare what was queued, what the driver saw and what FluidSynth ended up with. The
 * driver must be bound before a back end opens, and the global list must be cleared between tests.
 */
#include "sonary/backends/fluidsynth_backend.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "sonary/sonary_fixture.h"
#include "sonary/tone_probe.h"
#include "support/byte_builder.h"
#include "support/midi_sound_writer.h"
#include "support/soundfont_writer.h"
#include "support/temp_dir.h"

namespace {

using vantis_test::DominantFrequency;
using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;
using vantis_test::SoundFontBytes;
using vantis_test::SoundFontTone;
using vantis_test::ToneAmplitude;
using vantis_test::ToneCents;
using vantis_test::ToneChannel;

constexpr int kRate = 44100;

// A General MIDI driver for the tests: it forwards each event as the raw
// message the real driver would send for it (no polyphony rules, no velocity
// shaping) and notes every call with the output frame at which it came.
struct FakeDriverCall {
  std::string text;
  size_t frame;
};
// There is no lock on this list. In the threaded test the output thread alone appends to it while
// it runs, and the main thread reads it only after the join.
std::vector<FakeDriverCall> g_calls;
size_t g_frame = 0;  // frames rendered so far by the test's Render()

// Value-initialised by FakeCreate, so both pointers are null until FakeInit stores the back end's
// write function; Send must not run before that.
struct FakeDriver {
  SnGmWriteFn write;
  void* context;
};

// A format may use fewer than three numbers, since snprintf ignores surplus arguments. The frame
// stored with the text is the start of the chunk being rendered, because Render advances g_frame
// only after render_float returns.
void Note(const char* format, int a = 0, int b = 0, int c = 0) {
  char text[64];
  snprintf(text, sizeof text, format, a, b, c);
  g_calls.push_back({text, g_frame});
}

// Passes a raw message back into the back end and returns its result. It adds nothing to g_calls,
// so the messages sent by FakeInit and FakeDeinit do not show up in the call lists that tests
// compare.
int Send(void* driver, std::vector<uint8_t> bytes) {
  FakeDriver* d = static_cast<FakeDriver*>(driver);
  return d->write(d->context, bytes.data(), (int)bytes.size());
}

void* FakeCreate() { return new FakeDriver(); }
void FakeDestroy(void* driver) {
  Note("destroy");
  delete static_cast<FakeDriver*>(driver);
}
void FakeInit(void* driver, SnGmWriteFn write, void* context) {
  *static_cast<FakeDriver*>(driver) = {write, context};
  Note("init");
  // Controller 93 set to 5 is a mark that the open test reads back from the synthesiser on all 16
  // channels.
  for (int c = 0; c < 16; ++c) Send(driver, {(uint8_t)(0xB0 + c), 93, 5});
}
void FakeDeinit(void* driver) {
  Note("deinit");
  // The sustain pedal (64) is lifted as well as sending all-notes-off (123), because notes held by
  // the pedal would otherwise sound on.
  for (int c = 0; c < 16; ++c) {
    Send(driver, {(uint8_t)(0xB0 + c), 64, 0});
    Send(driver, {(uint8_t)(0xB0 + c), 123, 0});
  }
}
int FakeProgram(void* driver, int channel, int program) {
  Note("pgm %d %d", channel, program);
  return Send(driver, {(uint8_t)(0xC0 + channel), (uint8_t)program});
}
int FakeNoteOn(void* driver, int channel, int note, int velocity) {
  Note("on %d %d %d", channel, note, velocity);
  return Send(driver, {(uint8_t)(0x90 + channel), (uint8_t)note, (uint8_t)velocity});
}
int FakeNoteOff(void* driver, int channel, int note) {
  Note("off %d %d", channel, note);
  return Send(driver, {(uint8_t)(0x80 + channel), (uint8_t)note, 64});
}
int FakeControl(void* driver, int channel, int controller, int value) {
  Note("cc %d %d %d", channel, controller, value);
  return Send(driver, {(uint8_t)(0xB0 + channel), (uint8_t)controller, (uint8_t)value});
}
// Set by the output thread and polled by the main thread, which goes on sending the last event
// until it sees this flag.
std::atomic<bool> g_last_event_seen{false};  // bend 16383 on channel 15 arrived
int FakeBend(void* driver, int channel, int value) {
  Note("bend %d %d", channel, value);
  if (channel == 15 && value == 16383) g_last_event_seen.store(true, std::memory_order_release);
  // The 14-bit bend goes out as two 7-bit bytes, low one first: 12288 becomes 0 and 96, since 96 x
  // 128 = 12288.
  return Send(driver, {(uint8_t)(0xE0 + channel), (uint8_t)(value & 127), (uint8_t)((value >> 7) & 127)});
}

// The entries are matched by position, so their order must follow the members of
// SnFluidsynthDriver. Several entries share a signature, and swapping two of those would still
// compile.
const SnFluidsynthDriver kFakeDriver = {FakeCreate, FakeDestroy, FakeInit,    FakeDeinit, FakeProgram,
                                        FakeNoteOn, FakeNoteOff, FakeControl, FakeBend};

std::vector<std::string> CallTexts() {
  std::vector<std::string> out;
  for (const FakeDriverCall& call : g_calls) out.push_back(call.text);
  return out;
}

// The descriptor a caller could forge: the same shape as the back end's own.
struct ForgedDescriptor {
  uint32_t magic;
  const uint8_t* data;
  size_t size;
};

// Builds a name in the form the loader expects: "mem:" and the address in lower-case hex without
// 0x or padding. At most 16 digits follow the prefix, so 40 bytes are ample.
std::string MemoryName(const void* address) {
  char name[40];
  snprintf(name, sizeof name, "mem:%llx", (unsigned long long)(uintptr_t)address);
  return name;
}

class FluidsynthBackend : public ::testing::Test {
 protected:
  // The call list and frame counter are globals that outlive a test, so they are reset here. The
  // driver is bound before any back end exists because open fails without one.
  void SetUp() override {
    g_calls.clear();
    g_frame = 0;
    SnFluidsynth_BindDriver(&kFakeDriver);
    soundfont = SoundFontBytes();
  }
  // Releasing an open back end still calls its driver (deinit, then destroy), so the back ends go
  // first and the driver is unbound afterwards.
  void TearDown() override {
    for (SonaryMidiBackend* b : backends) b->release(b);
    SnFluidsynth_BindDriver(nullptr);
  }

  SonaryMidiBackend* FromMemory(const std::vector<uint8_t>& bytes, int polyphony = 0) {
    SonaryFluidsynthCreateInfo info = {nullptr, bytes.data(), bytes.size(), polyphony};
    return Keep(sonary_fluidsynth_backend_create(&info));
  }
  SonaryMidiBackend* FromPath(const std::string& path) {
    SonaryFluidsynthCreateInfo info = {path.c_str(), nullptr, 0, 0};
    return Keep(sonary_fluidsynth_backend_create(&info));
  }
  // Hands the back end to the fixture, which releases it in TearDown. A test that releases one
  // itself must first take it out of the list, or it would be released twice. A null result fails
  // the test but is not stored.
  SonaryMidiBackend* Keep(SonaryMidiBackend* b) {
    EXPECT_NE(b, nullptr);
    if (b) backends.push_back(b);
    return b;
  }
  // Opening logs an "init" call, so tests that compare call lists clear g_calls after this.
  SonaryMidiBackend* OpenFromMemory(int rate = kRate) {
    SonaryMidiBackend* b = FromMemory(soundfont);
    EXPECT_EQ(b->open(b, rate, Log, &logs), 0);
    return b;
  }
  // Renders in the output thread's chunks of at most 512 frames.
  std::vector<float> Render(SonaryMidiBackend* b, size_t frames) {
    // The buffer starts at 99, far outside the audio range, so a sample that render_float fails to
    // write shows up in any later check for silence or for a peak of at most 1.
    std::vector<float> out(2 * frames, 99.0f);
    for (size_t done = 0; done < frames;) {
      int n = (int)std::min<size_t>(512, frames - done);
      b->render_float(b, out.data() + 2 * done, n);
      done += (size_t)n;
      // Advanced per chunk, so a call's frame is exact only to the chunk: with 1100 frames the
      // chunks are 512, 512 and 76, and an event taken in the second is stamped 512 frames after
      // the start.
      g_frame += (size_t)n;
    }
    return out;
  }
  bool Logged(int level, const std::string& text) const {
    for (const auto& entry : logs)
      if (entry.first == level && entry.second == text) return true;
    return false;
  }
  static void Log(void* context, int32_t level, const char* text) {
    static_cast<std::vector<std::pair<int, std::string>>*>(context)->emplace_back(level, text);
  }

  std::vector<uint8_t> soundfont;
  std::vector<SonaryMidiBackend*> backends;
  std::vector<std::pair<int, std::string>> logs;
};

double Peak(const std::vector<float>& samples) {
  double peak = 0;
  for (float s : samples) peak = std::max(peak, (double)std::fabs(s));
  return peak;
}

TEST(FluidsynthCreate, TakesExactlyOneSoundFontSource) {
  // These bytes are no SoundFont, and creation still succeeds with them: the contents matter only
  // at open, which AFailedOpenLogsCleansUpAndStaysSilent covers.
  const uint8_t data[4] = {1, 2, 3, 4};
  struct Case {
    const char* name;
    const char* path;
    const void* data;
    size_t size;
    bool created;
  } cases[] = {
      {"neither", nullptr, nullptr, 0, false},
      {"both", "a.sf2", data, 4, false},
      {"data of size 0", nullptr, data, 0, false},
      {"a path", "a.sf2", nullptr, 0, true},
      {"an empty path is still a path", "", nullptr, 0, true},
      {"data", nullptr, data, 4, true},
  };
  EXPECT_EQ(sonary_fluidsynth_backend_create(nullptr), nullptr);
  for (const Case& c : cases) {
    SonaryFluidsynthCreateInfo info = {c.path, c.data, c.size, 0};
    SonaryMidiBackend* b = sonary_fluidsynth_backend_create(&info);
    EXPECT_EQ(b != nullptr, c.created) << c.name;
    if (!b) continue;
    EXPECT_EQ(b->output, 0) << c.name;
    EXPECT_TRUE(b->open && b->close && b->release && b->program_change && b->note_on && b->note_off &&
                b->control_change && b->pitch_bend && b->render_float)
        << c.name;
    // These entries stay null for this back end, so a caller has to test an entry before calling
    // through it.
    EXPECT_FALSE(b->instrument || b->sysex || b->roland_program || b->service || b->bend || b->notes) << c.name;
    b->release(b);
  }
  EXPECT_EQ(sonary_fluidsynth_backend_available(), 1);
}

TEST_F(FluidsynthBackend, RecognisesSoundFontFilesOnly) {
  vantis_test::TempDir dir;
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir.Path("good.sf2"), soundfont));
  // The junk file carries the .sf2 extension too, so a check by name alone would fail here.
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir.Path("junk.sf2"), std::vector<uint8_t>(64, 0x41)));
  EXPECT_EQ(sonary_fluidsynth_soundfont_is_valid(nullptr), 0);
  EXPECT_EQ(sonary_fluidsynth_soundfont_is_valid(""), 0);
  EXPECT_EQ(sonary_fluidsynth_soundfont_is_valid(dir.Path("missing.sf2").c_str()), 0);
  EXPECT_EQ(sonary_fluidsynth_soundfont_is_valid(dir.Path("junk.sf2").c_str()), 0);
  EXPECT_EQ(sonary_fluidsynth_soundfont_is_valid(dir.Path("good.sf2").c_str()), 1);
}

TEST_F(FluidsynthBackend, OpenConfiguresTheSynthesiserAndRunsTheDriversStartUp) {
  struct Case {
    // Positive values are taken as given; zero and negative ones fall back to 44100 Hz and 256
    // voices.
    int rate, polyphony;
    double expected_rate;
    int expected_polyphony;
  } cases[] = {{22050, 32, 22050, 32}, {48000, 1, 48000, 1}, {0, 0, 44100, 256}, {-7, -1, 44100, 256}};
  for (const Case& c : cases) {
    g_calls.clear();
    SonaryMidiBackend* b = FromMemory(soundfont, c.polyphony);
    ASSERT_EQ(b->open(b, c.rate, Log, &logs), 0);
    fluid_synth_t* synth = SnFluidsynth_Synth(b);
    ASSERT_NE(synth, nullptr);
    EXPECT_GE(SnFluidsynth_SoundFontId(b), 0);
    // The settings are read from the live synthesiser, which proves the values arrived there and
    // were not merely stored in the back end.
    fluid_settings_t* settings = fluid_synth_get_settings(synth);
    double rate = 0, gain = 0;
    int polyphony = 0, reverb = 0, chorus = 0;
    fluid_settings_getnum(settings, "synth.sample-rate", &rate);
    fluid_settings_getnum(settings, "synth.gain", &gain);
    fluid_settings_getint(settings, "synth.polyphony", &polyphony);
    fluid_settings_getint(settings, "synth.reverb.active", &reverb);
    fluid_settings_getint(settings, "synth.chorus.active", &chorus);
    EXPECT_EQ(rate, c.expected_rate) << c.rate;
    EXPECT_EQ(polyphony, c.expected_polyphony) << c.polyphony;
    EXPECT_NEAR(gain, 0.6, 1e-6);
    EXPECT_EQ(reverb, 1);
    EXPECT_EQ(chorus, 1);
    // The driver's start-up messages reached the new synthesiser.
    for (int channel = 0; channel < 16; ++channel) {
      // No controller can hold -1, so a read that fails cannot pass for a real value.
      int value = -1;
      fluid_synth_get_cc(synth, channel, 93, &value);
      EXPECT_EQ(value, 5) << channel;
    }
    // Opening again keeps what is open.
    EXPECT_EQ(b->open(b, 8000, Log, &logs), 0);
    EXPECT_EQ(SnFluidsynth_Synth(b), synth);
    // One "init" for two calls of open: the second, although it asks for 8000 Hz, neither restarts
    // the driver nor replaces the synthesiser.
    EXPECT_EQ(CallTexts(), std::vector<std::string>{"init"});
  }
  EXPECT_TRUE(logs.empty());
}

TEST_F(FluidsynthBackend, AFailedOpenLogsCleansUpAndStaysSilent) {
  vantis_test::TempDir dir;
  const std::string missing = dir.Path("missing.sf2");
  const std::string junk_path = dir.Path("junk.sf2");
  const std::vector<uint8_t> junk(16, 0x41);
  ASSERT_TRUE(vantis_test::WriteBytesToFile(junk_path, junk));
  struct Case {
    const char* name;
    bool from_memory;
    std::string path;
    bool bind_driver;
    std::string message;
  } cases[] = {
      {"a missing file", false, missing, true, "midi_fluidsynth: FluidSynth open failed (sf='" + missing + "')"},
      {"a file that is no SoundFont", false, junk_path, true,
       "midi_fluidsynth: FluidSynth open failed (sf='" + junk_path + "')"},
      {"memory that is no SoundFont", true, "", true, "midi_fluidsynth: FluidSynth open failed (sf=mem 16 bytes)"},
      {"no driver", true, "", false, "midi_fluidsynth: no General MIDI driver"},
  };
  for (const Case& c : cases) {
    logs.clear();
    g_calls.clear();
    // The "no driver" case uses junk memory as well, so the message about the driver must appear
    // even though the SoundFont could not have loaded either.
    SnFluidsynth_BindDriver(c.bind_driver ? &kFakeDriver : nullptr);
    SonaryMidiBackend* b = c.from_memory ? FromMemory(junk) : FromPath(c.path);
    EXPECT_EQ(b->open(b, kRate, Log, &logs), -1) << c.name;
    EXPECT_TRUE(Logged(SONARY_LOG_ERROR, c.message)) << c.name << ": " << (logs.empty() ? "" : logs[0].second);
    EXPECT_EQ(SnFluidsynth_Synth(b), nullptr) << c.name;
    EXPECT_EQ(SnFluidsynth_SoundFontId(b), -1) << c.name;
    // Neither init nor destroy may have run. FakeCreate logs nothing, so this does not tell
    // whether a driver object was created.
    EXPECT_TRUE(g_calls.empty()) << c.name;
    b->note_on(b, 0, 60, 100);
    // Rendering must overwrite the buffer with zeros even though nothing is open; samples left at
    // 99 would fail the peak check. The note queued just before must not reach the driver either.
    std::vector<float> out = Render(b, 64);
    EXPECT_EQ(Peak(out), 0.0) << c.name;
    EXPECT_TRUE(g_calls.empty()) << c.name;
    EXPECT_EQ(b->close(b), 0) << c.name;
  }
}

TEST_F(FluidsynthBackend, TheMusicSystemDoesNotStartWhenTheSoundFontDoesNotLoad) {
  vantis_test::TempDir dir;
  const std::string absent = dir.Path("absent.sf2");
  SonaryFluidsynthCreateInfo info = {absent.c_str(), nullptr, 0, 0};
  std::vector<std::pair<int, std::string>> host_logs;
  SonaryHost host = vantis_test::SonaryTestHost(&host_logs);
  SonarySettings settings = {kRate, 1, 4, 1, 0};
  // The back end goes straight to sonary_create and not through Keep, so the fixture does not
  // release it.
  EXPECT_EQ(sonary_create(&host, &settings, sonary_fluidsynth_backend_create(&info)), nullptr);
  bool named = false;
  for (const auto& entry : host_logs) named |= entry.second.find("absent.sf2") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST_F(FluidsynthBackend, MessagesBecomeSynthesiserCalls) {
  SonaryMidiBackend* b = OpenFromMemory();
  fluid_synth_t* synth = SnFluidsynth_Synth(b);
  auto write = [&](std::vector<uint8_t> bytes) {
    return SnFluidsynth_WriteMessage(b, bytes.data(), (int)bytes.size());
  };
  auto cc = [&](int channel, int controller) {
    int value = -1;
    fluid_synth_get_cc(synth, channel, controller, &value);
    return value;
  };

  // Volume passes through the square-root curve; other controllers do not.
  struct Volume {
    // The expected value is the square root of sent x 127, rounded to nearest: 64 gives 90.2 and
    // so 90, and 100 gives 112.7 and so 113, where truncating would give 112. The ends 0 and 127
    // map to themselves.
    int sent, reaches;
  } volumes[] = {{64, 90}, {127, 127}, {1, 11}, {0, 0}, {100, 113}, {32, 64}};
  for (const Volume& v : volumes) {
    EXPECT_EQ(write({0xB3, 7, (uint8_t)v.sent}), 0);
    EXPECT_EQ(cc(3, 7), v.reaches) << v.sent;
  }
  EXPECT_EQ(write({0xB4, 10, 30}), 0);
  EXPECT_EQ(cc(4, 10), 30);
  EXPECT_EQ(write({0xB4, 91, 64}), 0);
  EXPECT_EQ(cc(4, 91), 64);

  struct Bend {
    // The value is lsb + 128 x msb. The pair 0x01, 0x02 gives 1 + 256 = 257, while swapped bytes
    // would give 130, so the row catches a wrong byte order.
    uint8_t lsb, msb;
    int value;
  } bends[] = {{0x00, 0x40, 8192}, {0x7F, 0x7F, 16383}, {0x01, 0x02, 257}, {0, 0, 0}};
  for (const Bend& bend : bends) {
    EXPECT_EQ(write({0xE5, bend.lsb, bend.msb}), 0);
    int value = -1;
    fluid_synth_get_pitch_bend(synth, 5, &value);
    EXPECT_EQ(value, bend.value);
  }

  EXPECT_EQ(write({0xC6, 0}), 0);
  int sfont = -1, bank = -1, program = -1;
  fluid_synth_get_program(synth, 6, &sfont, &bank, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(sfont, SnFluidsynth_SoundFontId(b));

  EXPECT_EQ(write({0x97, 69, 100}), 0);
  EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 1);
  EXPECT_EQ(write({0x87, 69, 64}), 0);
  // A note-off only starts the release, and the voice stays active until enough audio has been
  // rendered for it to fade; 4096 frames are about 93 ms.
  Render(b, 4096);
  EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 0);

  // A SysEx message goes through without its framing bytes: the General
  // MIDI reset puts the controllers back to their defaults.
  EXPECT_EQ(write({0xB2, 10, 20}), 0);
  EXPECT_EQ(write({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), 0);
  EXPECT_EQ(cc(2, 10), 64);

  // Refused are empty input, SysEx without its closing 0xF7, channel messages of the wrong length,
  // and a data byte where the status belongs, so running status is not accepted. Key pressure
  // (0xA0), channel pressure (0xD0) and the real-time byte 0xF8 are refused even at their proper
  // length.
  const std::vector<std::vector<uint8_t>> refused = {
      {},        {0xF0},    {0xF0, 0x7E, 0x7F}, {0x90, 60}, {0x90, 60, 1, 2}, {0xC0, 1, 2},
      {0xB0, 7}, {0xE0, 1}, {0xA0, 60, 10},     {0xD0, 5},  {0xF8},           {0x3C, 1, 2},
  };
  for (const auto& bytes : refused)
    EXPECT_EQ(write(bytes), -1) << bytes.size() << " bytes from " << (bytes.empty() ? -1 : bytes[0]);
  // The note itself is well formed, so each refusal below comes from the null pointer, the zero
  // length, or the missing or closed back end.
  const uint8_t note[3] = {0x90, 60, 100};
  EXPECT_EQ(SnFluidsynth_WriteMessage(b, nullptr, 3), -1);
  EXPECT_EQ(SnFluidsynth_WriteMessage(b, note, 0), -1);
  EXPECT_EQ(SnFluidsynth_WriteMessage(nullptr, note, 3), -1);
  b->close(b);
  EXPECT_EQ(SnFluidsynth_WriteMessage(b, note, 3), -1);
}

TEST_F(FluidsynthBackend, ProducersQueueValidEventsWhileOpenAndClampValues) {
  SonaryMidiBackend* b = FromMemory(soundfont);
  b->note_on(b, 0, 60, 100);  // not open yet: dropped
  ASSERT_EQ(b->open(b, kRate, Log, &logs), 0);
  g_calls.clear();
  // Two rules apply from here on: a channel outside 0-15 or a controller number outside 0-127
  // drops the event, while an out-of-range note, velocity, program or value is clamped. So note
  // 300 arrives as 127 and bend 20000 as 16383.
  b->note_on(b, 16, 60, 100);
  b->note_on(b, -1, 60, 100);
  b->note_off(b, 16, 60);
  b->program_change(b, 17, 3);
  b->pitch_bend(b, 99, 0);
  b->control_change(b, 0, 128, 1);
  b->control_change(b, 0, -1, 1);
  b->control_change(b, 15, 7, 50);
  b->program_change(b, 1, 200);
  b->note_on(b, 2, 300, 200);
  b->note_on(b, 2, -4, -9);
  b->note_off(b, 2, 300);
  b->pitch_bend(b, 3, 20000);
  b->pitch_bend(b, 3, -5);
  b->control_change(b, 4, 7, -3);
  b->control_change(b, 4, 127, 1000);
  EXPECT_TRUE(g_calls.empty());  // nothing reaches the driver before the output thread renders
  // One short render is enough, because a render call takes all the waiting events and not just
  // those that fit its frames.
  Render(b, 16);
  EXPECT_EQ(CallTexts(), (std::vector<std::string>{"cc 15 7 50", "pgm 1 127", "on 2 127 127", "on 2 0 0", "off 2 127",
                                                   "bend 3 16383", "bend 3 0", "cc 4 7 0", "cc 4 127 127"}));
}

TEST_F(FluidsynthBackend, RenderLeavesBadBuffersAloneAndIsSilentWhileClosed) {
  SonaryMidiBackend* b = OpenFromMemory();
  g_calls.clear();
  b->note_on(b, 0, 69, 100);
  std::vector<float> buffer(8, 99.0f);
  // Calls with no buffer or no frames must return before they touch the ring; otherwise the note
  // would be used up without being heard.
  b->render_float(b, nullptr, 4);
  b->render_float(b, buffer.data(), 0);
  b->render_float(b, buffer.data(), -3);
  EXPECT_EQ(buffer, std::vector<float>(8, 99.0f));
  EXPECT_TRUE(g_calls.empty());  // the event still waits in the ring
  std::vector<float> sound = Render(b, 2048);
  EXPECT_EQ(CallTexts(), std::vector<std::string>{"on 0 69 100"});
  EXPECT_GT(Peak(sound), 0.01);
  b->close(b);
  // The note was never released, so this silence comes from the close and not from a faded voice.
  EXPECT_EQ(Peak(Render(b, 512)), 0.0);
}

TEST_F(FluidsynthBackend, AnOverflowResetsEveryChannelAndPlaysOnWithLaterEvents) {
  SonaryMidiBackend* b = OpenFromMemory();
  fluid_synth_t* synth = SnFluidsynth_Synth(b);
  b->note_on(b, 0, 69, 100);
  Render(b, 512);
  ASSERT_EQ(fluid_synth_get_active_voice_count(synth), 1);
  g_calls.clear();
  // Nothing renders during this loop, so no slot is freed and the last event is certain to
  // overflow the ring.
  for (int i = 0; i < 4097; ++i) b->control_change(b, 1, 1, 5);  // one more than the ring holds
  b->note_on(b, 2, 72, 100);                                     // dropped while the overflow waits
  // The first chunk handles the overflow, and the others give the note from before it time to fade
  // after the driver's all-notes-off, so that the voice count can reach 0.
  Render(b, 4096);
  EXPECT_TRUE(Logged(SONARY_LOG_WARNING, "midi_fluidsynth: event queue overflow; resetting synth"));
  EXPECT_EQ(CallTexts(), (std::vector<std::string>{"deinit", "init"}));
  EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 0);
  int modulation = -1;
  fluid_synth_get_cc(synth, 1, 1, &modulation);
  // The 4096 controller events that did fit are thrown away with the one that did not; had they
  // been played, the value would be 5.
  EXPECT_NE(modulation, 5);

  g_calls.clear();
  b->note_on(b, 3, 76, 90);
  Render(b, 512);
  EXPECT_EQ(CallTexts(), std::vector<std::string>{"on 3 76 90"});
  EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 1);
  // Still only the one warning, although many chunks were rendered after the overflow.
  EXPECT_EQ(logs.size(), 1u);
}

// Real notes: each key sounds at the sample's frequency shifted by its
// distance from the root key, in both channels of the interleaved output.
TEST_F(FluidsynthBackend, NotesSoundAtTheirPitchFromMemoryAndFromAFile) {
  vantis_test::TempDir dir;
  ASSERT_TRUE(vantis_test::WriteBytesToFile(dir.Path("tone.sf2"), soundfont));
  SonaryMidiBackend* from_file = FromPath(dir.Path("tone.sf2"));
  ASSERT_EQ(from_file->open(from_file, kRate, Log, &logs), 0);
  SonaryMidiBackend* from_memory = OpenFromMemory();
  const double root = vantis_test::SoundFontToneFrequency(SoundFontTone{});
  struct Case {
    int note;
    int bend;  // 8192 is centre; the synthesiser's default range is 2 semitones
    double bend_semitones;
  } cases[] = {{69, 8192, 0}, {81, 8192, 0}, {57, 8192, 0},
               {64, 8192, 0}, {76, 8192, 0}, {69, 16383, 2 * 8191.0 / 8192},
               {69, 0, -2},   {60, 12288, 1}};
  for (SonaryMidiBackend* b : {from_memory, from_file}) {
    for (const Case& c : cases) {
      // The channel keeps its last bend, so each case sets its own, the centred ones included.
      b->pitch_bend(b, 0, c.bend);
      b->note_on(b, 0, c.note, 110);
      std::vector<float> out = Render(b, kRate / 2);
      b->note_off(b, 0, c.note);
      // Half a second of release keeps the tail of this note out of the next case's measurement.
      Render(b, kRate / 2);
      // Note 60 with bend 12288 lies 60 - 69 + 1 = -8 semitones from the root key 69, so about
      // 0.63 times the root frequency is expected.
      double expected = root * std::pow(2.0, (c.note - 69 + c.bend_semitones) / 12.0);
      // The first tenth of a second is skipped to leave out the attack; the quarter second after
      // it is measured.
      std::vector<float> left = ToneChannel(out, 0, kRate / 10, kRate / 4);
      std::vector<float> right = ToneChannel(out, 1, kRate / 10, kRate / 4);
      for (const std::vector<float>* side : {&left, &right}) {
        double measured = DominantFrequency(*side, kRate, 100, 2000);
        EXPECT_NEAR(ToneCents(measured, expected), 0.0, 3.0)
            << "note " << c.note << " bend " << c.bend << ": " << measured;
        // Guards the pitch check, since a frequency found in near silence would mean nothing.
        EXPECT_GT(ToneAmplitude(*side, kRate, measured), 0.02) << c.note;
      }
      EXPECT_LE(Peak(out), 1.0);
    }
  }
}

TEST_F(FluidsynthBackend, CloseStopsTheDriverAndTheBackEndOpensAgain) {
  SonaryMidiBackend* never = FromMemory(soundfont);
  EXPECT_EQ(never->close(never), 0);
  SonaryMidiBackend* b = OpenFromMemory();
  b->note_on(b, 0, 69, 100);
  Render(b, 256);
  g_calls.clear();
  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(CallTexts(), (std::vector<std::string>{"deinit", "destroy"}));
  EXPECT_EQ(SnFluidsynth_Synth(b), nullptr);
  EXPECT_EQ(SnFluidsynth_SoundFontId(b), -1);
  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(g_calls.size(), 2u);
  ASSERT_EQ(b->open(b, kRate, Log, &logs), 0);
  b->note_on(b, 0, 69, 100);
  EXPECT_GT(Peak(Render(b, 1024)), 0.01);
  // Releasing an open back end stops its driver first.
  g_calls.clear();
  // Taken off the fixture's list first, because the test releases this back end itself.
  backends.erase(std::find(backends.begin(), backends.end(), b));
  b->release(b);
  EXPECT_EQ(CallTexts(), (std::vector<std::string>{"deinit", "destroy"}));
}

TEST_F(FluidsynthBackend, MemoryFileReadsSeeksAndTellsWithinItsBytes) {
  const std::vector<uint8_t> bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  SonaryMidiBackend* b = FromMemory(bytes);
  char name[40];
  SnFluidsynth_MemoryName(b, name, sizeof name);
  // The file opens although the back end was never opened: the memory reader needs only the bytes
  // given at creation.
  SnFluidsynthMemoryFile* file = SnFluidsynth_MemoryOpen(b, name);
  ASSERT_NE(file, nullptr);
  uint8_t got[10] = {};
  EXPECT_EQ(SnFluidsynth_MemoryRead(got, 4, file), 0);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(SnFluidsynth_MemoryTell(file), 4);
  EXPECT_EQ(SnFluidsynth_MemoryRead(got, -1, file), -1);
  // Reads are all or nothing: asking for 7 bytes with 6 left fails and leaves the position at 4,
  // instead of returning a short count.
  EXPECT_EQ(SnFluidsynth_MemoryRead(got, 7, file), -1);  // only 6 left
  EXPECT_EQ(SnFluidsynth_MemoryTell(file), 4);
  EXPECT_EQ(SnFluidsynth_MemoryRead(got, 6, file), 0);
  EXPECT_EQ(got[5], 9);
  // At the end of the data a read of 0 bytes still succeeds, while a read of 1 fails.
  EXPECT_EQ(SnFluidsynth_MemoryRead(got, 0, file), 0);
  EXPECT_EQ(SnFluidsynth_MemoryRead(got, 1, file), -1);
  EXPECT_EQ(SnFluidsynth_MemoryTell(file), 10);

  struct Seek {
    // The rows run in order on one file, each starting where the last one ended. whence is 0 for
    // the start, 1 for the current position and 2 for the end, so -3 from the end of 10 bytes
    // gives 7. A target outside 0-10 or an unknown whence fails and leaves the position unchanged.
    int64_t offset;
    int whence;
    int result;
    int64_t position;
  } seeks[] = {
      {0, 0, 0, 0},   {10, 0, 0, 10},  {11, 0, -1, 10}, {-1, 0, -1, 10},       {3, 0, 0, 3},
      {4, 1, 0, 7},   {-7, 1, 0, 0},   {-1, 1, -1, 0},  {-3, 2, 0, 7},         {1, 2, -1, 7},
      {-10, 2, 0, 0}, {-11, 2, -1, 0}, {0, 3, -1, 0},   {INT64_MAX, 1, -1, 0}, {INT64_MIN, 2, -1, 0},
  };
  for (const Seek& s : seeks) {
    EXPECT_EQ(SnFluidsynth_MemorySeek(file, s.offset, s.whence), s.result) << s.offset << " from " << s.whence;
    EXPECT_EQ(SnFluidsynth_MemoryTell(file), s.position) << s.offset << " from " << s.whence;
  }
  EXPECT_EQ(SnFluidsynth_MemorySeek(nullptr, 0, 0), -1);
  EXPECT_EQ(SnFluidsynth_MemoryTell(nullptr), -1);
  EXPECT_EQ(SnFluidsynth_MemoryRead(got, 1, nullptr), -1);
  EXPECT_EQ(SnFluidsynth_MemoryClose(file), 0);
}

// The loader's name carries an address. Only the name of the back end's own
// descriptor opens; an address that merely looks like a descriptor (another
// back end's, or memory laid out the same way) is never followed.
TEST_F(FluidsynthBackend, MemoryNamesOpenOnlyTheBackEndsOwnDescriptor) {
  SonaryMidiBackend* own = FromMemory(soundfont);
  SonaryMidiBackend* other = FromMemory(soundfont);
  SonaryMidiBackend* over_path = FromPath("tone.sf2");
  char own_name[40], other_name[40], path_name[40];
  SnFluidsynth_MemoryName(own, own_name, sizeof own_name);
  SnFluidsynth_MemoryName(other, other_name, sizeof other_name);
  SnFluidsynth_MemoryName(over_path, path_name, sizeof path_name);
  EXPECT_STREQ(path_name, "");
  // Skips the four characters of "mem:" to leave the bare hex digits.
  const std::string own_digits = own_name + 4;
  std::string upper = own_digits;
  for (char& ch : upper) ch = (char)toupper(ch);
  // It points at a good SoundFont, so a refusal can only come from the address and not from bad
  // data behind it.
  const ForgedDescriptor forged = {0x53464D45, soundfont.data(), soundfont.size()};

  struct Case {
    // The 0x, space and minus forms are ones that strtoull would accept. In the name with 16 extra
    // zeros the leading 1 lies beyond 64 bits, so a parser that let the number wrap would arrive
    // at the back end's own address.
    std::string name;
    bool opens;
  } cases[] = {
      {own_name, true},
      {"mem:" + upper, true},
      {other_name, false},
      {MemoryName(&forged), false},
      {"mem:", false},
      {"mem:0", false},
      {own_name + std::string("z"), false},
      {"mem:0x" + own_digits, false},
      {"mem: " + own_digits, false},
      {"mem:-" + own_digits, false},
      {"mem:1" + std::string(16, '0') + own_digits, false},
      {own_digits, false},
      {"MEM:" + own_digits, false},
      {"tone.sf2", false},
  };
  for (const Case& c : cases) {
    SnFluidsynthMemoryFile* file = SnFluidsynth_MemoryOpen(own, c.name.c_str());
    EXPECT_EQ(file != nullptr, c.opens) << c.name;
    if (file) {
      EXPECT_EQ(SnFluidsynth_MemorySeek(file, 0, 2), 0);
      // Seeking to the end and asking for the position gives the file's size, which shows that the
      // descriptor covers the whole SoundFont.
      EXPECT_EQ(SnFluidsynth_MemoryTell(file), (int64_t)soundfont.size());
      SnFluidsynth_MemoryClose(file);
    }
  }
  EXPECT_EQ(SnFluidsynth_MemoryOpen(own, nullptr), nullptr);
  EXPECT_EQ(SnFluidsynth_MemoryOpen(nullptr, own_name), nullptr);
  EXPECT_EQ(SnFluidsynth_MemoryOpen(over_path, own_name), nullptr);

  // Through the synthesiser's own loader: a forged descriptor holding a good
  // SoundFont fails like a missing file, and only the back end's SoundFont is loaded.
  ASSERT_EQ(own->open(own, kRate, Log, &logs), 0);
  fluid_synth_t* synth = SnFluidsynth_Synth(own);
  EXPECT_EQ(fluid_synth_sfload(synth, MemoryName(&forged).c_str(), 0), FLUID_FAILED);
  EXPECT_EQ(fluid_synth_sfload(synth, other_name, 0), FLUID_FAILED);
  // The one SoundFont counted is the one that open loaded; the two failed loads added nothing.
  EXPECT_EQ(fluid_synth_sfcount(synth), 1);
}

// A small song through the music system: its notes come out of the
// synthesiser at their pitches, in order.
TEST_F(FluidsynthBackend, ASongPlaysThroughTheMusicSystem) {
  std::vector<std::pair<int, std::string>> host_logs;
  SonaryHost host = vantis_test::SonaryTestHost(&host_logs);
  SonarySettings settings = {kRate, 1, 4, 1, 0};
  SonaryFluidsynthCreateInfo info = {nullptr, soundfont.data(), soundfont.size(), 0};
  SonaryInstance* instance = sonary_create(&host, &settings, sonary_fluidsynth_backend_create(&info));
  ASSERT_NE(instance, nullptr);
  // Borrowed from the instance, so that the test can render in the output thread's place.
  SonaryMidiBackend* b = instance->midi.backend;
  const int notes[] = {69, 76, 64, 81};
  MidiTrackWriter track;
  track.Program(0, 0, 0);
  for (int note : notes) track.NoteOn(0, 0, note, 100).NoteOff(240, 0, note);
  track.EndOfTrack(240);
  vantis_test::SonarySoundAdd(3, MidiContainer("MIDI", {track.Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  g_calls.clear();
  std::vector<float> out;
  double owed = 0;
  for (int tick = 0; tick < 600; ++tick) {
    sonary_advance(instance, 3433);
    // A tick of 3433 microseconds is 151.3953 frames. Only whole frames can be rendered, so the
    // fraction is carried over: the first two ticks render 151 frames and the third 152, which
    // keeps the audio in step with the music clock.
    owed += 3433e-6 * kRate;
    size_t frames = (size_t)owed;
    owed -= (double)frames;
    std::vector<float> chunk = Render(b, frames);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  sonary_destroy(instance);
  vantis_test::SonarySoundsClear();

  // Each note-on's stretch up to its note-off holds that note's pitch.
  const double root = vantis_test::SoundFontToneFrequency(SoundFontTone{});
  std::vector<int> heard;
  for (size_t i = 0; i < g_calls.size(); ++i) {
    int channel, note, velocity;
    // Skips every call that is not a note-on; an "off" line fails to match at its second letter.
    if (sscanf(g_calls[i].text.c_str(), "on %d %d %d", &channel, &note, &velocity) != 3) continue;
    // Used when no note-off follows. Otherwise the next note-off of any note ends the stretch,
    // which is enough because the song's notes do not overlap.
    size_t end = out.size() / 2;
    for (size_t j = i + 1; j < g_calls.size(); ++j)
      if (g_calls[j].text.rfind("off", 0) == 0) {
        end = g_calls[j].frame;
        break;
      }
    // Leaves out the first 20 ms (882 frames), which hold the attack and the uncertainty of the
    // chunk-wise frame stamps.
    size_t start = g_calls[i].frame + kRate / 50;
    // At least 50 ms must remain for the pitch to be measured. The assertion has to stop the test,
    // because end - start is unsigned and would wrap if end came first.
    ASSERT_GT(end, start + kRate / 20) << note;
    std::vector<float> left = ToneChannel(out, 0, start, end - start);
    double measured = DominantFrequency(left, kRate, 100, 2000);
    EXPECT_NEAR(ToneCents(measured, root * std::pow(2.0, (note - 69) / 12.0)), 0.0, 5.0) << note << ": " << measured;
    heard.push_back(note);
  }
  EXPECT_EQ(heard, std::vector<int>(std::begin(notes), std::end(notes)));
  EXPECT_LE(Peak(out), 1.0);
  EXPECT_GT(Peak(out), 0.05);
}

}  // namespace

namespace {

// The main thread queues while the output thread renders: every event that
// was not dropped by an overflow arrives once and in order.
TEST(SonaryRingThreads, FluidsynthEventsReachTheOutputThreadInOrder) {
  // This test does not use the fixture, so it clears the globals and binds and unbinds the driver
  // itself.
  g_calls.clear();
  g_last_event_seen.store(false);
  SnFluidsynth_BindDriver(&kFakeDriver);
  const std::vector<uint8_t> soundfont = SoundFontBytes();
  SonaryFluidsynthCreateInfo info = {nullptr, soundfont.data(), soundfont.size(), 0};
  SonaryMidiBackend* b = sonary_fluidsynth_backend_create(&info);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->open(b, kRate, nullptr, nullptr), 0);
  g_calls.clear();
  std::atomic<bool> stop{false};
  std::thread output([&] {
    std::vector<float> buffer(2 * 256);
    while (!stop.load(std::memory_order_acquire)) b->render_float(b, buffer.data(), 256);
    // One more pass after the stop flag takes whatever was queued since the loop's last render.
    b->render_float(b, buffer.data(), 256);
  });
  // The largest bend is 59999 / 16 = 3749, so none of these events can be mistaken for the closing
  // bend of 16383.
  constexpr int kEvents = 60000;  // n = channel + 16 x bend value
  for (int n = 0; n < kEvents; ++n) {
    b->pitch_bend(b, n % 16, n / 16);
    // Gives the output thread a chance to empty the ring. It does not rule out an overflow, which
    // the checks below allow for.
    if (n % 64 == 0) std::this_thread::yield();
  }
  // Then a last event, again until it arrives (an overflow may drop it).
  while (!g_last_event_seen.load(std::memory_order_acquire)) {
    b->pitch_bend(b, 15, 16383);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop.store(true, std::memory_order_release);
  // After the join the output thread's writes to g_calls are visible here, so the list can be read
  // without a lock.
  output.join();

  int received = 0, resets = 0, last = -1;
  for (const FakeDriverCall& call : g_calls) {
    int channel, value;
    if (sscanf(call.text.c_str(), "bend %d %d", &channel, &value) == 2) {
      // The closing event may have arrived more than once, so the scan ends at the first one.
      if (channel == 15 && value == 16383) break;
      int n = channel + 16 * value;
      // Strictly greater, so a repeated event fails as well as a reordered one. Gaps are allowed,
      // since an overflow drops events.
      ASSERT_GT(n, last) << "out of order";
      last = n;
      ++received;
    } else if (call.text == "deinit") {
      // Before the back end is released, "deinit" can only come from an overflow reset, which is
      // why this scan runs ahead of the release.
      ++resets;
    }
  }
  // The full count is required only if there was no reset; after one, some events are missing by
  // design and only their order is checked.
  if (resets == 0) {
    EXPECT_EQ(received, kEvents);
  }
  b->release(b);
  SnFluidsynth_BindDriver(nullptr);
}

}  // namespace
