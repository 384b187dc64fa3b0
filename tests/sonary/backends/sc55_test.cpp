/*
 * Tests the SC-55 back end with a fake kit for ROM sets and emulators and a small General MIDI
 * driver that turns each event into one message. Events go from the calling thread into a ring; a
 * render drains it through the driver into the emulator, steps the emulator for samples and
 * converts them to the output rate. The fake kit and the driver are bound globally, so set-up must
 * precede loading a set or opening a back end, and clean-up runs backwards. Counters of sets,
 * emulators and drivers reveal anything left behind.
 */
#include "sonary/backends/sc55.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sonary/backends/sc55_fake.h"
#include "sonary/backends/sc55_synth.h"
#include "sonary/core/clock.h"
#include "sonary/core/midi.h"
#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

namespace {

constexpr int kRate = 44100;

using vantis_test::sc55::FakeFolder;
using vantis_test::sc55::FakeKit;
using vantis_test::sc55::g_kit;
using vantis_test::sc55::kFakeKit;

// A plain General MIDI driver for the plumbing: one message per event, and
// recognisable start-up and shut-down messages.
struct PlainDriver {
  // Null until the start entry of kPlainDriver fills both fields; Write calls through them without
  // a check, so start has to come before any event.
  SnSc55MidiWriteFn write = nullptr;
  void* context = nullptr;
};
// The two messages bracket a driver's life, so tests can recognise a restart as kDeinitMessage
// followed by kInitMessage. The first is the universal General MIDI System On, the second
// controller 123, All Notes Off, on channel 0.
const std::vector<uint8_t> kInitMessage = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const std::vector<uint8_t> kDeinitMessage = {0xB0, 123, 0};
// Raised and lowered by the driver's create and destroy entries. TearDown expects zero, which
// catches a back end that frees its emulator but forgets its driver.
int g_drivers_alive = 0;

// The vector lives only for the duration of the call, so the callback has to use or copy the bytes
// before it returns; the fake emulator copies them.
int Write(void* driver, std::vector<uint8_t> bytes) {
  PlainDriver* d = static_cast<PlainDriver*>(driver);
  return d->write(d->context, bytes.data(), (int)bytes.size());
}

// The entries are matched to the table's fields by position alone: create, destroy, start, stop,
// program, note on, note off, control, bend. Moving one would bind it to the wrong call wherever
// the signatures agree.
const SnSc55GmDriverOps kPlainDriver = {
    [](void) -> void* {
      ++g_drivers_alive;
      return new PlainDriver();
    },
    [](void* d) {
      --g_drivers_alive;
      delete static_cast<PlainDriver*>(d);
    },
    [](void* driver, SnSc55MidiWriteFn write, void* context) {
      PlainDriver* d = static_cast<PlainDriver*>(driver);
      // The callback is stored before the start-up message is written, because Write goes through
      // these very fields.
      d->write = write;
      d->context = context;
      Write(d, kInitMessage);
    },
    [](void* d) { Write(d, kDeinitMessage); },
    [](void* d, int c, int p) {
      return Write(d, {(uint8_t)(0xC0 + c), (uint8_t)p});
    },
    [](void* d, int c, int n, int v) {
      return Write(d, {(uint8_t)(0x90 + c), (uint8_t)n, (uint8_t)v});
    },
    [](void* d, int c, int n) {
      // Releases carry velocity 64, which tells a note-off made by this driver from the MT-32 back
      // end's, where that byte is 0.
      return Write(d, {(uint8_t)(0x80 + c), (uint8_t)n, 64});
    },
    [](void* d, int c, int k, int v) {
      return Write(d, {(uint8_t)(0xB0 + c), (uint8_t)k, (uint8_t)v});
    },
    [](void* d, int c, int v) {
      // Splits the 14-bit bend into low and high seven bits: 0x2ABC becomes 0x3C and 0x55.
      return Write(d, {(uint8_t)(0xE0 + c), (uint8_t)(v & 127), (uint8_t)(v >> 7)});
    },
};

struct LogLine {
  int32_t level;
  std::string text;
};

void Collect(void* context, int32_t level, const char* text) {
  static_cast<std::vector<LogLine>*>(context)->push_back({level, text});
}

// The fixture keeps both the ROM set and the back end made from it, and TearDown releases
// whichever are set. A test that releases one itself must null the member.
class Sc55 : public ::testing::Test {
 protected:
  void SetUp() override {
    g_kit = &kit;
    SnSc55Synth_Bind(&kFakeKit);
    SnSc55_BindGmDriver(&kPlainDriver);
    FakeFolder& roms = kit.folders["roms"];
    // The folder "roms" answers the kit's first request, so tests that are not about lookup get a
    // loaded set without going through the preferred names.
    roms.first_result = SN_SC55_ROMSET_OK;
  }
  void TearDown() override {
    // The back end goes first because it was created from the ROM set. The counts follow both
    // releases, and the kit is unbound last since releasing still calls into it.
    if (backend) backend->release(backend);
    sonary_nuked_sc55_romset_release(romset);
    EXPECT_EQ(kit.emulators_freed, kit.emulators);
    EXPECT_EQ(kit.sets_freed, kit.sets);
    EXPECT_EQ(g_drivers_alive, 0);
    SnSc55_BindGmDriver(nullptr);
    SnSc55Synth_Bind(nullptr);
    g_kit = nullptr;
  }

  SonaryMidiBackend* Open(const char* directory = "roms") {
    // Holds the loader's explanation, which is shown when the set fails to load.
    char message[256];
    romset = sonary_nuked_sc55_romset_load(directory, message, sizeof message);
    EXPECT_NE(romset, nullptr) << message;
    backend = sonary_nuked_sc55_backend_create(romset);
    EXPECT_NE(backend, nullptr);
    EXPECT_EQ(backend->open(backend, kRate, Collect, &log), 0);
    return backend;
  }

  std::vector<float> Render(int frames, int chunk = 512) {
    // -7 lies far outside the fake's signal, which peaks at 0.5, so a sample left unwritten cannot
    // pass for sound or silence.
    std::vector<float> out(2 * (size_t)frames, -7.0f);
    for (int done = 0; done < frames; done += chunk) {
      backend->render_float(backend, out.data() + 2 * done, std::min(chunk, frames - done));
    }
    return out;
  }

  // The MIDI messages after the driver's start-up message.
  std::vector<std::vector<uint8_t>> Played() const {
    // Needs an open back end: kit.last is null once the emulator is destroyed. After a close,
    // tests read kit.destroyed_midi instead.
    const auto& midi = kit.last->midi;
    EXPECT_FALSE(midi.empty());
    EXPECT_EQ(midi.front(), kInitMessage);
    return std::vector<std::vector<uint8_t>>(midi.begin() + 1, midi.end());
  }

  FakeKit kit;
  std::vector<LogLine> log;
  SonaryNukedSc55Romset* romset = nullptr;
  SonaryMidiBackend* backend = nullptr;
};

// Dominant frequency by counting rising zero crossings of one channel.
double Frequency(const std::vector<float>& stereo, int channel, int first, int frames, int rate) {
  // Counts one crossing per period, from below zero to zero or above, then divides the whole
  // periods between the first and the last by the frames between them. Eleven crossings spread
  // over 441 frames at 44100 Hz are 10 periods in 10 ms, or 1000 Hz.
  int crossings = 0;
  int first_crossing = -1, last_crossing = -1;
  for (int i = first + 1; i < first + frames; ++i) {
    if (stereo[2 * (i - 1) + channel] < 0 && stereo[2 * i + channel] >= 0) {
      if (first_crossing < 0) first_crossing = i;
      last_crossing = i;
      ++crossings;
    }
  }
  // A single crossing has no distance to measure and would divide by zero.
  if (crossings < 2) return 0;
  return (double)(crossings - 1) * rate / (last_crossing - first_crossing);
}

}  // namespace

TEST_F(Sc55, RomsetLookupTriesTheKitThenThePreferredNamesInOrder) {
  // The order in which names must be tried. Each case gives the length of the prefix it expects,
  // so changing the order or asking one name too many fails.
  const std::vector<std::string> all = {"mk2-v1.01", "mk1-v1.21", "mk1-v1.20", "mk1-v1.10", "mk1-v1.00", "mk1-v2.00"};
  struct Case {
    const char* name;
    FakeFolder folder;
    const char* expected_name;  // null: no name recorded (or no set)
    size_t names_asked;
    const char* message;  // null: the set loads
  };
  // Builds a folder from the answer to the first request, the names that resolve and those that
  // are complete as well; the remaining fields keep their defaults.
  auto folder = [](int32_t first, std::set<std::string> resolving, std::set<std::string> complete) {
    FakeFolder f;
    f.first_result = first;
    f.resolving = std::move(resolving);
    f.complete = std::move(complete);
    return f;
  };
  // Names are tried only after the codes for not found and incomplete; other codes end the search
  // with no name asked. The first name that resolves decides: with mk1-v1.20 incomplete the lookup
  // stops after three names, though mk1-v1.10 behind it is complete.
  const Case cases[] = {
      {"the kit's own request", folder(SN_SC55_ROMSET_OK, {}, {}), nullptr, 0, nullptr},
      {"mk1-v1.21 after code 3 with a partial mk2 set",
       folder(SN_SC55_ROMSET_NOT_FOUND, {"mk1-v1.21", "mk1-v1.00"}, {"mk1-v1.21", "mk1-v1.00"}), "mk1-v1.21", 2,
       nullptr},
      {"after code 6", folder(SN_SC55_ROMSET_INCOMPLETE, {"mk1-v2.00"}, {"mk1-v2.00"}), "mk1-v2.00", 6, nullptr},
      {"mk2 first", folder(SN_SC55_ROMSET_NOT_FOUND, {"mk2-v1.01", "mk1-v1.21"}, {"mk2-v1.01", "mk1-v1.21"}),
       "mk2-v1.01", 1, nullptr},
      {"nothing resolves", folder(SN_SC55_ROMSET_NOT_FOUND, {}, {}), nullptr, 6,
       "No complete supported SC-55 or SC-55mkII ROM set was found in 'dir'."},
      {"the first resolving set is incomplete",
       folder(SN_SC55_ROMSET_NOT_FOUND, {"mk1-v1.20", "mk1-v1.10"}, {"mk1-v1.10"}), nullptr, 3,
       "Kit error while detecting an SC-55 ROM set in 'dir'."},
      {"another code is final", folder(1, {"mk1-v1.21"}, {"mk1-v1.21"}), nullptr, 0,
       "Directory unreadable while detecting an SC-55 ROM set in 'dir'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit.folders["dir"] = c.folder;
    kit.resolved_names.clear();
    // Starts with text so that a successful load is seen to clear the buffer, not merely to leave
    // it alone.
    char message[256] = "untouched";
    SonaryNukedSc55Romset* set = sonary_nuked_sc55_romset_load("dir", message, sizeof message);
    // The kit recorded the names in the order they were asked, so this checks order and number at
    // once.
    EXPECT_EQ(kit.resolved_names, std::vector<std::string>(all.begin(), all.begin() + c.names_asked));
    if (c.message) {
      EXPECT_EQ(set, nullptr);
      EXPECT_STREQ(message, c.message);
      continue;
    }
    ASSERT_NE(set, nullptr) << message;
    EXPECT_STREQ(message, "");
    if (c.expected_name) {
      EXPECT_STREQ(sonary_nuked_sc55_romset_name(set), c.expected_name);
    } else {
      // A set found by the kit's own request reports no name, although the fake stored one
      // internally.
      EXPECT_EQ(sonary_nuked_sc55_romset_name(set), nullptr);
    }
    // Each loaded set is released inside the loop, or TearDown would find fewer sets freed than
    // made.
    sonary_nuked_sc55_romset_release(set);
  }
}

TEST_F(Sc55, RomsetLoadFailuresExplainThemselves) {
  FakeFolder failing;
  // Resolves and is complete, so the lookup gets as far as the load step, which then fails; this
  // separates a load error from a set that was not found.
  failing.resolving = {"mk1-v1.00"};
  failing.complete = {"mk1-v1.00"};
  failing.load_fails = true;
  kit.folders["failing"] = failing;
  FakeFolder unreadable;
  unreadable.unreadable = true;
  kit.folders["unreadable"] = unreadable;
  struct Case {
    const char* directory;
    bool refuse_set;
    const char* message;
  };
  // A read error passes on the kit's detail text, while other codes use the kit's general text for
  // the code. The folder "empty" is unknown to the fake, which answers not found.
  const Case cases[] = {
      {"", false, "SC-55 ROM directory is empty."},
      {nullptr, false, "SC-55 ROM directory is empty."},
      {"roms", true, "Could not allocate the SC-55 ROM resource."},
      {"failing", false, "Kit error while detecting an SC-55 ROM set in 'failing'."},
      {"unreadable", false, "Could not load SC-55 ROMs from 'unreadable': read failed"},
      {"empty", false, "No complete supported SC-55 or SC-55mkII ROM set was found in 'empty'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Set for each case, so the refusal does not carry over into the next one.
    kit.refuse_set = c.refuse_set;
    char message[256] = "untouched";
    EXPECT_EQ(sonary_nuked_sc55_romset_load(c.directory, message, sizeof message), nullptr);
    EXPECT_STREQ(message, c.message);
  }
  kit.refuse_set = false;
  // A short buffer keeps the start of the message; none at all is tolerated.
  char small[10];
  EXPECT_EQ(sonary_nuked_sc55_romset_load("", small, sizeof small), nullptr);
  // Ten bytes hold nine characters and the terminator, so the cut text is still a proper string.
  EXPECT_STREQ(small, "SC-55 ROM");
  EXPECT_EQ(sonary_nuked_sc55_romset_load("empty", nullptr, 0), nullptr);
  // Releasing null does nothing, which TearDown relies on for tests that loaded no set; a back end
  // cannot be made from null.
  sonary_nuked_sc55_romset_release(nullptr);
  EXPECT_EQ(sonary_nuked_sc55_backend_create(nullptr), nullptr);
}

TEST(Sc55Kit, BuiltInKitIsNotPresent) {
  // With no kit bound, loading still goes through the normal error path: the message names the
  // folder and gives the reason.
  SnSc55Synth_Bind(nullptr);
  EXPECT_EQ(sonary_nuked_sc55_backend_available(), 0);
  char message[256];
  EXPECT_EQ(sonary_nuked_sc55_romset_load("/roms", message, sizeof message), nullptr);
  EXPECT_STREQ(message, "SC-55 emulation is not available in this build while detecting an SC-55 ROM set in '/roms'.");
}

TEST_F(Sc55, OpenStartsTheEmulatorBeforeAnyMidi) {
  struct Case {
    int32_t kind;
    std::vector<std::string> calls;
  };
  // The two kinds differ in one step, the system reset that only the mk2 gets. The 24,000,000
  // start-up steps come before the callback is installed, so what the emulator produces meanwhile
  // reaches nobody. Both cases read "load mk2" because the fake keeps the requested name whatever
  // the kind.
  const Case cases[] = {
      {SN_SC55_KIND_MK2,
       {"init", "load mk2", "reset", "pcm option", "system reset 1", "step 24000000", "callback", "rate"}},
      {SN_SC55_KIND_MK1, {"init", "load mk2", "reset", "pcm option", "step 24000000", "callback", "rate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Must be set before Open, as the fake copies the kind into the set when it is loaded.
    kit.folders["roms"].first_kind = c.kind;
    Open();
    EXPECT_EQ(kit.last->calls, c.calls);
    // The driver's start-up reached the emulator, after the start-up steps.
    ASSERT_EQ(kit.last->midi.size(), 1u);
    EXPECT_EQ(kit.last->midi[0], kInitMessage);
    EXPECT_EQ(backend->open(backend, kRate, Collect, &log), 0) << "already open";
    // One emulator per pass: 1 after the first, 2 after the second. The repeated open just above
    // must not have made another.
    EXPECT_EQ(kit.emulators, 1 + (c.kind == SN_SC55_KIND_MK1 ? 1 : 0));
    backend->release(backend);
    // Nulled so that the next Open starts afresh and TearDown does not release the same objects
    // again.
    backend = nullptr;
    sonary_nuked_sc55_romset_release(romset);
    romset = nullptr;
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(Sc55, OpenFailuresCleanUpAndSayWhy) {
  struct Case {
    const char* name;
    void (*arrange)(FakeKit*);
    int rate;
    const char* message;  // null: no log line
  };
  // An unusable rate is refused without a log line; the other failures log exactly one error. A
  // failed init and refused ROMs share the same message.
  const Case cases[] = {
      {"rate 0", [](FakeKit*) {}, 0, nullptr},
      {"no emulator", [](FakeKit* k) { k->refuse_emulator = true; }, kRate,
       "midi_nuked_sc55: emulator allocation failed"},
      {"init fails", [](FakeKit* k) { k->init_fails = true; }, kRate,
       "midi_nuked_sc55: emulator initialization failed"},
      {"ROMs refused", [](FakeKit* k) { k->load_fails = true; }, kRate,
       "midi_nuked_sc55: emulator initialization failed"},
      {"no output rate", [](FakeKit* k) { k->output_rate = 0; }, kRate,
       "midi_nuked_sc55: emulator reported an invalid sample rate"},
      {"no driver", [](FakeKit*) { SnSc55_BindGmDriver(nullptr); }, kRate, "midi_nuked_sc55: no General MIDI driver"},
  };
  char message[256];
  // Loaded while g_kit still points at the fixture's kit, so this set is counted there; the
  // emulators of each case are counted in its local kit.
  romset = sonary_nuked_sc55_romset_load("roms", message, sizeof message);
  ASSERT_NE(romset, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKit local;
    g_kit = &local;
    c.arrange(&local);
    std::vector<LogLine> lines;
    SonaryMidiBackend* b = sonary_nuked_sc55_backend_create(romset);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->open(b, c.rate, Collect, &lines), -1);
    // Checked before release: a failed open has to destroy its emulator itself. With no emulator
    // made, both counts are zero.
    EXPECT_EQ(local.emulators_freed, local.emulators);
    if (c.message) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, SONARY_LOG_ERROR);
      EXPECT_EQ(lines[0].text, c.message);
    } else {
      EXPECT_TRUE(lines.empty());
    }
    // After a failed open the back end must still accept calls, dropping the event and writing
    // silence.
    b->note_on(b, 0, 60, 100);
    std::vector<float> out(8, 1.0f);
    b->render_float(b, out.data(), 4);
    for (float sample : out) EXPECT_EQ(sample, 0.0f);
    b->release(b);
    // The last case unbinds the driver, so it is bound again after each one to leave the following
    // work unaffected.
    SnSc55_BindGmDriver(&kPlainDriver);
  }
  // Restored before the local kits could be used again: TearDown releases the set, and that must
  // count in the kit where it was made.
  g_kit = &kit;
}

TEST_F(Sc55, ChannelEventsReachTheEmulatorThroughTheDriver) {
  Open();
  backend->program_change(backend, 0, 19);
  backend->note_on(backend, 9, 36, 100);
  backend->note_off(backend, 15, 61);
  backend->control_change(backend, 2, 7, 90);
  backend->pitch_bend(backend, 3, 0x2ABC);
  // Values are clamped; channels and controllers out of range are dropped.
  backend->note_on(backend, 1, 200, -5);
  // 20000 is held to the 14-bit maximum 16383, which is sent as 127, 127.
  backend->pitch_bend(backend, 1, 20000);
  backend->note_on(backend, 16, 60, 100);
  backend->note_on(backend, -1, 60, 100);
  backend->control_change(backend, 0, 128, 1);
  // One frame is enough, since the render hands over the whole queue before it produces samples.
  Render(1);
  const std::vector<std::vector<uint8_t>> expected = {
      {0xC0, 19}, {0x99, 36, 100}, {0x8F, 61, 64}, {0xB2, 7, 90}, {0xE3, 0x3C, 0x55}, {0x91, 127, 0}, {0xE1, 127, 127},
  };
  EXPECT_EQ(Played(), expected);
}

TEST_F(Sc55, SamplesAreScaledAndResampledToTheOutputRate) {
  Open();
  // Half a second: 22050 output frames, for which a 32 kHz emulator has to supply about 16000.
  // Rendering in pieces of 441 also crosses the converter's buffers at uneven points.
  const int frames = kRate / 2;
  std::vector<float> out = Render(frames, 441);
  // Every frame written, none left unset.
  for (float sample : out) ASSERT_NE(sample, -7.0f);
  // Past the converter's start: the right channel is 2^27 / 2^29.
  for (int i = 2000; i < frames; ++i) ASSERT_NEAR(out[2 * i + 1], 0.25f, 1e-3f) << i;
  // The 1 kHz tone of the 32 kHz emulator is still 1 kHz at 44.1 kHz, at amplitude 0.5.
  EXPECT_NEAR(Frequency(out, 0, 2000, frames - 2000, kRate), 1000.0, 1.0);
  float peak = 0;
  // The first 2000 frames are skipped as the converter's start. The left sine reaches 2^28, and
  // 2^28 / 2^29 is 0.5.
  for (int i = 2000; i < frames; ++i) peak = std::max(peak, std::fabs(out[2 * i]));
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  // The emulator ran about as many frames as the output needs at its rate.
  EXPECT_NEAR((double)kit.last->frames, (double)frames * 32000 / kRate, 1100.0);
}

TEST_F(Sc55, EmulatorStepsOnlyWhenTheSampleBufferIsEmpty) {
  Open();
  float frame[2];
  backend->render_float(backend, frame, 1);
  // Remembered after the first refill; start-up steps are included, so only the difference means
  // anything.
  int64_t steps = kit.last->steps;
  EXPECT_EQ(kit.last->frames, SN_SC55_BURST_FRAMES) << "a refill steps until 512 frames are buffered";
  // Together with the first call that is 101 output frames, using about 73 of the 512 buffered
  // emulator frames.
  for (int i = 0; i < 100; ++i) backend->render_float(backend, frame, 1);
  EXPECT_EQ(kit.last->steps, steps) << "frames were still buffered";
  // Once the buffer runs dry the next single frame steps again.
  Render(1000, 1);
  // By now 1101 output frames have been asked for, which need about 800 emulator frames and so
  // more than one refill.
  EXPECT_GT(kit.last->steps, steps);
}

TEST_F(Sc55, BurstsLongerThanTheBufferLoseTheirTail) {
  // Uncut, 1,500 frames would stretch to about 2,067 at the output rate and one step would do for
  // the 2,000 asked below.
  kit.burst = 1500;  // one step makes 1,500 frames; 1,024 are kept
  Open();
  // 1,024 frames at 32 kHz make about 1,411 at 44.1 kHz: asking for 2,000
  // needs a second step only when the first burst was cut at 1,024.
  Render(2000, 2000);
  // Takes off the start-up steps, leaving those made by rendering.
  EXPECT_EQ(kit.last->steps - 24000000, 2);
}

TEST_F(Sc55, FullRingResetsTheMidiStateOnTheOutputThread) {
  Open();
  // Exactly fills the ring; the next note is the first that finds no room.
  for (uint32_t n = 0; n < SONARY_RING_SLOTS; ++n) backend->note_on(backend, 0, 60, 100);
  backend->note_on(backend, 0, 61, 100);  // sets the flag
  backend->note_on(backend, 0, 62, 100);  // dropped while it is set
  EXPECT_TRUE(log.empty()) << "the producer says nothing";
  Render(1);
  // The restart closes the old driver state before starting anew, so notes that were sounding get
  // their All Notes Off.
  const std::vector<std::vector<uint8_t>> reset = {kDeinitMessage, kInitMessage};
  EXPECT_EQ(Played(), reset) << "queued events dropped, driver restarted";
  ASSERT_EQ(log.size(), 1u);
  // A warning and not an error, because this back end recovers, unlike the MT-32 one, which stays
  // silent after an overflow. The line is written by the render that does the reset.
  EXPECT_EQ(log[0].level, SONARY_LOG_WARNING);
  EXPECT_EQ(log[0].text, "midi_nuked_sc55: event queue overflow; resetting MIDI state");
  // The flag is cleared by the reset, so the next note goes through as usual.
  backend->note_on(backend, 1, 64, 100);
  Render(1);
  EXPECT_EQ(Played().back(), (std::vector<uint8_t>{0x91, 64, 100}));
}

TEST_F(Sc55, ClosedBackEndDropsEventsAndRendersSilence) {
  char message[256];
  romset = sonary_nuked_sc55_romset_load("roms", message, sizeof message);
  backend = sonary_nuked_sc55_backend_create(romset);
  backend->note_on(backend, 0, 60, 100);
  // Rendering before open must still write the buffer: zeros, not the -7 filling.
  std::vector<float> out = Render(16);
  for (float sample : out) EXPECT_EQ(sample, 0.0f);
  ASSERT_EQ(backend->open(backend, kRate, Collect, &log), 0);
  Render(16);
  EXPECT_TRUE(Played().empty()) << "an event queued before open";
  // Queued but not rendered, so closing must throw it away; the last message the emulator hears is
  // the driver's shutdown.
  backend->note_on(backend, 0, 60, 100);
  EXPECT_EQ(backend->close(backend), 0);
  EXPECT_EQ(kit.emulators_freed, 1) << "closing destroys the emulator";
  EXPECT_EQ(kit.last, nullptr);
  EXPECT_EQ(kit.destroyed_midi.back(), kDeinitMessage) << "the note queued before close never played";
  backend->note_on(backend, 0, 60, 100);
  out = Render(16);
  for (float sample : out) EXPECT_EQ(sample, 0.0f);
  EXPECT_EQ(backend->close(backend), 0) << "closing twice";
  // Open again: a fresh emulator with an empty ring.
  ASSERT_EQ(backend->open(backend, kRate, Collect, &log), 0);
  Render(16);
  EXPECT_TRUE(Played().empty());
  backend->render_float(backend, nullptr, 16);
  // With a count of zero not even silence is written, so the filling survives.
  out.assign(4, -7.0f);
  backend->render_float(backend, out.data(), 0);
  EXPECT_EQ(out[0], -7.0f);
}

TEST_F(Sc55, CloseSendsTheDriversShutdownToTheEmulatorBeforeDestroyingIt) {
  Open();
  backend->note_on(backend, 2, 70, 90);
  Render(1);
  // Closed by hand so that the emulator's messages can be read from destroyed_midi; TearDown's
  // release then finds it already closed.
  backend->close(backend);
  EXPECT_EQ(kit.emulators_freed, 1);
  // Shutdown has to reach the emulator while it still exists, so kDeinitMessage must be the last
  // entry, after the note.
  const std::vector<std::vector<uint8_t>> heard = {kInitMessage, {0x92, 70, 90}, kDeinitMessage};
  EXPECT_EQ(kit.destroyed_midi, heard);
}

// The main thread queues while the output thread renders: every note arrives
// once and in order (run under ThreadSanitizer too).
TEST(SonaryRingThreads, Sc55NotesCrossToTheOutputThreadInOrder) {
  FakeKit kit;
  kit.folders["roms"].first_result = SN_SC55_ROMSET_OK;
  // One frame per step makes refills cheap, so the output thread keeps up with the queue.
  kit.steps_per_frame = 1;
  g_kit = &kit;
  SnSc55Synth_Bind(&kFakeKit);
  SnSc55_BindGmDriver(&kPlainDriver);
  char message[256];
  SonaryNukedSc55Romset* romset = sonary_nuked_sc55_romset_load("roms", message, sizeof message);
  ASSERT_NE(romset, nullptr);
  SonaryMidiBackend* backend = sonary_nuked_sc55_backend_create(romset);
  ASSERT_EQ(backend->open(backend, kRate, nullptr, nullptr), 0);
  constexpr int kNotes = 3000;  // below the ring's size: nothing may be lost
  std::atomic<int> done{0};
  std::thread output([&] {
    std::vector<float> out(2 * 256);
    while (!done.load(std::memory_order_acquire)) backend->render_float(backend, out.data(), 256);
    // Runs after the flag was seen and therefore collects notes queued after the loop's last pass.
    backend->render_float(backend, out.data(), 256);
  });
  for (int n = 0; n < kNotes; ++n) {
    // Key and velocity together repeat only after 16256 notes, so each of the 3000 messages is
    // distinct.
    backend->note_on(backend, n % 16, n % 128, 1 + n % 127);
    if (n % 100 == 0) std::this_thread::yield();
  }
  done.store(1, std::memory_order_release);
  // The emulator's list is filled by the output thread and may be read only once that thread has
  // ended.
  output.join();
  const auto& midi = kit.last->midi;
  // The extra message is the driver's start-up, which arrived during open.
  ASSERT_EQ(midi.size(), 1u + kNotes);
  for (int n = 0; n < kNotes; ++n) {
    ASSERT_EQ(midi[1 + n], (std::vector<uint8_t>{(uint8_t)(0x90 + n % 16), (uint8_t)(n % 128), (uint8_t)(1 + n % 127)}))
        << n;
  }
  backend->release(backend);
  sonary_nuked_sc55_romset_release(romset);
  SnSc55_BindGmDriver(nullptr);
  SnSc55Synth_Bind(nullptr);
  g_kit = nullptr;
}

// A General MIDI sound through the music system reaches the emulator as
// messages, and the emulator's samples come back at the output rate.
TEST_F(Sc55, GeneralMidiSoundPlaysThroughTheMusicSystem) {
  using namespace vantis_test;
  char message[256];
  romset = sonary_nuked_sc55_romset_load("roms", message, sizeof message);
  ASSERT_NE(romset, nullptr);
  std::vector<std::pair<int, std::string>> host_log;
  SonaryHost host = SonaryTestHost(&host_log);
  SonarySettings settings = {kRate, 1, 4, 1, 0};
  // The instance takes over the back end, so it is not stored in the fixture; the ROM set stays
  // there and outlives the instance.
  SonaryInstance* instance = sonary_create(&host, &settings, sonary_nuked_sc55_backend_create(romset));
  ASSERT_NE(instance, nullptr);
  SonarySoundAdd(
      3, MidiContainer(
             "GMD ",
             {MidiTrackWriter().Program(0, 2, 19).NoteOn(0, 2, 67, 90).NoteOff(96, 2, 67).EndOfTrack(96).Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  std::vector<float> out(2 * 256, -7.0f);
  for (int tick = 0; tick < 200; ++tick) {
    sonary_advance(instance, 3433);
    SnMidi_RenderFloat(instance, out.data(), 256);
  }
  // The buffer is reused for each tick, so this shows that every position was written at some
  // point during the 200 ticks.
  for (float sample : out) ASSERT_NE(sample, -7.0f);
  // A reference into the live emulator, to be used only before sonary_destroy deletes it.
  const auto& midi = kit.last->midi;
  auto index = [&](std::function<bool(const std::vector<uint8_t>&)> match) {
    for (size_t i = 0; i < midi.size(); ++i) {
      if (match(midi[i])) return (int)i;
    }
    return -1;
  };
  int program =
      index([](const std::vector<uint8_t>& m) { return m.size() == 2 && (m[0] & 0xF0) == 0xC0 && m[1] == 19; });
  ASSERT_GE(program, 0);
  // The channel is taken from the message, since the music system may move the sound's channel 2
  // elsewhere.
  int channel = midi[program][0] & 0x0F;
  int on = index([&](const std::vector<uint8_t>& m) { return m.size() == 3 && m[0] == 0x90 + channel && m[1] == 67; });
  int off = index([&](const std::vector<uint8_t>& m) { return m.size() == 3 && m[0] == 0x80 + channel && m[1] == 67; });
  // A missing note-on has index -1 and fails here as well, because program is at least 0; the same
  // holds for the note-off in the next check.
  EXPECT_GT(on, program);
  EXPECT_GT(off, on);
  sonary_destroy(instance);
  EXPECT_EQ(kit.destroyed_midi.back(), kDeinitMessage);
  SonarySoundsClear();
}

// The main thread floods the ring while the output thread renders: the flag
// the producer sets is cleared by the consumer, which restarts the driver.
// Whatever arrives arrives whole and in order, and every restart is logged.
TEST(SonaryRingThreads, Sc55OverflowRecoversWhileTheMainThreadKeepsQueueing) {
  FakeKit kit;
  kit.folders["roms"].first_result = SN_SC55_ROMSET_OK;
  kit.steps_per_frame = 100;  // a slow output thread: the ring fills again and again
  g_kit = &kit;
  SnSc55Synth_Bind(&kFakeKit);
  SnSc55_BindGmDriver(&kPlainDriver);
  char message[256];
  SonaryNukedSc55Romset* romset = sonary_nuked_sc55_romset_load("roms", message, sizeof message);
  ASSERT_NE(romset, nullptr);
  SonaryMidiBackend* backend = sonary_nuked_sc55_backend_create(romset);
  // Atomic because the overflow warning is logged from whichever thread renders, here mostly the
  // output thread.
  std::atomic<int> warnings{0};
  auto count = [](void* context, int32_t level, const char*) {
    if (level == SONARY_LOG_WARNING) static_cast<std::atomic<int>*>(context)->fetch_add(1);
  };
  ASSERT_EQ(backend->open(backend, kRate, count, &warnings), 0);
  // Notes are numbered through channel, key and velocity (unique below 260,096).
  constexpr int kLimit = 250000;
  // Writes n in mixed digits: channel + 16 * key + 2048 * (velocity - 1). Note 5000 becomes
  // channel 8, key 56, velocity 3, and 8 + 896 + 4096 gives 5000 again.
  auto queue = [&](int n) { backend->note_on(backend, n % 16, (n / 16) % 128, 1 + (n / 2048) % 127); };
  // More than the ring holds before the output thread starts: at least one overflow.
  int n = 0;
  while (n < (int)SONARY_RING_SLOTS + 100) queue(n++);
  std::atomic<int> done{0}, renders{0};
  std::thread output([&] {
    std::vector<float> out(2 * 64);
    while (!done.load(std::memory_order_acquire)) {
      backend->render_float(backend, out.data(), 64);
      renders.fetch_add(1, std::memory_order_relaxed);
    }
    backend->render_float(backend, out.data(), 64);
  });
  // Keep the ring full while the output thread renders a while.
  while (renders.load(std::memory_order_relaxed) < 40 && n < kLimit) queue(n++);
  done.store(1, std::memory_order_release);
  output.join();
  // The number of the next note not yet queued, kept for the one sent after the flood.
  const int kNotes = n;
  // Whatever state the flood left, the next note plays.
  float frame[2];
  // This render deals with a pending overflow and empties the ring, so the following note is sure
  // of a slot; the second render then delivers it.
  backend->render_float(backend, frame, 1);
  queue(kNotes);
  backend->render_float(backend, frame, 1);

  int last = -1, notes = 0, restarts = 0;
  const auto& midi = kit.last->midi;
  // Starts at 1 to pass over the start-up message of open.
  for (size_t i = 1; i < midi.size(); ++i) {
    if (midi[i] == kDeinitMessage) {
      ASSERT_LT(i + 1, midi.size());
      // A restart must be an unbroken pair; a note between shutdown and start-up would reach a
      // driver that is not running.
      ASSERT_EQ(midi[i + 1], kInitMessage);
      ++restarts;
      ++i;
      continue;
    }
    ASSERT_EQ(midi[i].size(), 3u);
    ASSERT_EQ(midi[i][0] & 0xF0, 0x90);
    // Undoes the numbering of queue. Numbers may jump where an overflow dropped notes, but must
    // rise strictly, so a repeated or swapped note fails.
    int n = (midi[i][0] & 0x0F) + 16 * midi[i][1] + 2048 * (midi[i][2] - 1);
    ASSERT_GT(n, last) << "reordered or repeated";
    last = n;
    ++notes;
  }
  EXPECT_GE(restarts, 1);
  // Ties each restart the emulator heard to one logged warning, in both directions.
  EXPECT_EQ(restarts, warnings.load());
  // The note queued after the flood was the last to arrive, so the back end did recover.
  EXPECT_EQ(last, kNotes);
  backend->release(backend);
  sonary_nuked_sc55_romset_release(romset);
  SnSc55_BindGmDriver(nullptr);
  SnSc55Synth_Bind(nullptr);
  g_kit = nullptr;
}

// A kit whose emulator never hands out a frame must not hang the output
// thread: the refill gives up, the rest is silence and the error is logged.
TEST_F(Sc55, EmulatorWithoutSamplesGivesSilenceInsteadOfHanging) {
  // One frame per 2^30 steps: the 24,000,000 steps of start-up do not reach it, and the refill has
  // to give up long before it would.
  kit.steps_per_frame = 1 << 30;
  Open();
  std::vector<float> out = Render(64);
  for (float sample : out) ASSERT_EQ(sample, 0.0f);
  // The 64 frames are one call, and it reports the missing samples once rather than per frame.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].level, SONARY_LOG_ERROR);
  EXPECT_EQ(log[0].text, "midi_nuked_sc55: emulator produced no samples");
}
