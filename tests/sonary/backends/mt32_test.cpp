/*
 * Drives the MT-32 back end against a fake synthesizer that records the messages it receives, the
 * frame at which each arrived and the contexts created and freed. Calls on the back end queue
 * events in a ring; rendering takes them out, sends them and counts write pauses in rendered
 * frames, so a test calls, renders and then looks at the fake. The fixture binds the fake through
 * a global pointer and checks at the end that no context is left. The ring tests do that set-up by
 * hand and render on a second thread, which must be joined before the fake's records are read.
 */
#include "sonary/backends/mt32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sonary/backends/mt32_fake.h"
#include "sonary/backends/mt32_synth.h"
#include "sonary/core/clock.h"
#include "sonary/core/midi.h"
#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

namespace {

constexpr int kRate = 44100;
// One system write, one rhythm write and 32 patch writes: 1 + 1 + 32. Tests skip this many
// messages to reach their own, so a change to the start-up sequence must change this number too.
constexpr size_t kStartupWrites = 34;

using vantis_test::mt32::FakeMt32;
using vantis_test::mt32::g_fake;
using vantis_test::mt32::kFakeOps;
using vantis_test::mt32::SentMessage;
constexpr float kSound = vantis_test::mt32::kFakeMt32Sound;

struct LogLine {
  int32_t level;
  std::string text;
};

// Matches the back end's log callback. The context must be the vector of LogLine that was passed
// to open, since the cast has no check; the text is copied into the entry.
void Collect(void* context, int32_t level, const char* text) {
  static_cast<std::vector<LogLine>*>(context)->push_back({level, text});
}

// Builds an expected message with the back end's own builder, so tests using it check addresses
// and data, while RolandDataSetsCarryTheAddressAndChecksum pins the framing byte by byte. The 10
// extra bytes are five of header, three of address, the checksum and the closing 0xF7.
std::vector<uint8_t> DataSet(uint32_t address, std::vector<uint8_t> data) {
  std::vector<uint8_t> out(data.size() + 10);
  EXPECT_EQ(SnMt32_BuildDataSet(address, data.data(), (int)data.size(), out.data(), (int)out.size()), (int)out.size());
  return out;
}

// Each test gets a fresh fake, log and back end pointer. A back end stored in the member is
// released by TearDown; a test that gives its back end away must set the member to null again.
class Mt32Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake;
    fake.roms["control.rom"] = SN_MT32_ROM_CONTROL;
    fake.roms["pcm.rom"] = SN_MT32_ROM_PCM;
    SnMt32Synth_Bind(&kFakeOps);
  }
  // The release comes before the count because it frees the context of a back end that is still
  // open; counted earlier, that context would look leaked. The null check covers tests that
  // created no back end or handed it over.
  void TearDown() override {
    if (backend) backend->release(backend);
    EXPECT_EQ(fake.freed, fake.created) << "every context freed";
    SnMt32Synth_Bind(nullptr);
    g_fake = nullptr;
  }

  // Leaves the back end in the member so TearDown releases it even when a later assertion ends the
  // test. The start-up writes are already in fake.sent when this returns.
  SonaryMidiBackend* Open() {
    backend = sonary_midi_mt32_create("control.rom", "pcm.rom");
    EXPECT_NE(backend, nullptr);
    EXPECT_EQ(backend->open(backend, kRate, Collect, &log), 0);
    return backend;
  }

  // Renders in the output thread's chunks of 512 frames; returns the samples.
  std::vector<float> Render(int frames) {
    // The -1 filling differs from both silence and kSound, so a sample the back end failed to
    // write shows up in the checks. Two floats per frame: left, then right.
    std::vector<float> out(2 * (size_t)frames, -1.0f);
    for (int done = 0; done < frames; done += 512) {
      // The last chunk is the remainder: 6000 frames make 11 chunks of 512 and one of 368. A pause
      // may therefore end inside a chunk or in a later call.
      backend->render_float(backend, out.data() + 2 * done, std::min(512, frames - done));
    }
    return out;
  }

  // The messages after the start-up writes.
  std::vector<SentMessage> Played() const {
    // After a start-up that broke off early, begin() + kStartupWrites would lie past the end, so
    // such a fake counts as having played nothing.
    if (fake.sent.size() < kStartupWrites) return {};
    return std::vector<SentMessage>(fake.sent.begin() + kStartupWrites, fake.sent.end());
  }

  FakeMt32 fake;
  std::vector<LogLine> log;
  SonaryMidiBackend* backend = nullptr;
};

}  // namespace

TEST(Mt32DataSet, RolandDataSetsCarryTheAddressAndChecksum) {
  struct Case {
    uint32_t address;
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected;
  };
  // Addresses are plain offsets that the builder splits into three 7-bit bytes: 738 is 5 * 128 +
  // 98, hence 05 62. The checksum brings the sum of address and data bytes up to a multiple of
  // 128; for the last case 04 + 05 + 62 is 0x6B, leaving 0x15.
  const Case cases[] = {
      // Patch entry 3, timbre group B number 6: 0x05+0x00+0x18+0x01+0x06 = 0x24, checksum 0x5C.
      {SN_MT32_ADDR_PATCH + 24, {1, 6}, {0xF0, 0x41, 0x10, 0x16, 0x12, 0x05, 0x00, 0x18, 0x01, 0x06, 0x5C, 0xF7}},
      // Timbre memory entry 1 (08 02 00) plus 0x7F: 08 02 7F and 0x7F sum to 0x108, checksum 0x78.
      {SN_MT32_ADDR_TIMBRE + 256 + 0x7F, {0x7F}, {0xF0, 0x41, 0x10, 0x16, 0x12, 0x08, 0x02, 0x7F, 0x7F, 0x78, 0xF7}},
      // The sum passes 0x80 twice: 0x10 + 0x40 + 0x7F + 0x7F = 0x14E, checksum 0x32.
      {SN_MT32_ADDR_SYSTEM,
       {0x40, 0x7F, 0x7F},
       {0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x00, 0x40, 0x7F, 0x7F, 0x32, 0xF7}},
      // Timbre temporary area of part 3 (0x10000 + 738 = 04 05 62), no data.
      {SN_MT32_ADDR_TIMBRE_TEMP + 738, {}, {0xF0, 0x41, 0x10, 0x16, 0x12, 0x04, 0x05, 0x62, 0x15, 0xF7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataSet(c.address, c.data), c.expected) << std::hex << c.address;
  }
  // Two data bytes need 2 + 10 = 12 bytes, so 11 is the largest buffer that must be refused.
  // Refusal is a return of 0, not a shortened message.
  uint8_t small[11];
  const uint8_t two[2] = {1, 2};
  EXPECT_EQ(SnMt32_BuildDataSet(0, two, 2, small, (int)sizeof small), 0) << "one byte too short";
}

// With no synthesizer bound, creation still succeeds and the failure comes from open, with one
// error line. A caller must therefore check the result of open, not just the pointer.
TEST(Mt32DataSet, BuiltInSynthesizerIsNotPresent) {
  SnMt32Synth_Bind(nullptr);
  EXPECT_EQ(SnMt32Synth_Available(), 0);
  SonaryMidiBackend* backend = sonary_midi_mt32_create("control.rom", "pcm.rom");
  ASSERT_NE(backend, nullptr);
  std::vector<LogLine> log;
  EXPECT_EQ(backend->open(backend, kRate, Collect, &log), -1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].level, SONARY_LOG_ERROR);
  // Filled with ones so that the zeros prove the back end wrote the silence itself; four frames
  // are eight floats.
  float out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  backend->render_float(backend, out, 4);
  for (float sample : out) EXPECT_EQ(sample, 0.0f);
  backend->release(backend);
}

// An empty path counts as missing just like a null one, and either path alone is enough to refuse
// creation.
TEST(Mt32DataSet, CreationNeedsBothPaths) {
  const char* cases[][2] = {{nullptr, "pcm.rom"}, {"control.rom", nullptr}, {"", "pcm.rom"}, {"control.rom", ""}};
  for (auto& c : cases) EXPECT_EQ(sonary_midi_mt32_create(c[0], c[1]), nullptr);
}

TEST_F(Mt32Backend, OpenSetsUpTheSynthesizerAndSendsTheStartupWrites) {
  Open();
  EXPECT_EQ(fake.queue_size, 8192u);
  EXPECT_EQ(fake.rate, (double)kRate);
  ASSERT_EQ(fake.sent.size(), kStartupWrites);
  // The order of the start-up writes is part of the check: system area first, then rhythm, then
  // patches. The 23 data bytes here plus 10 of framing give the 33 below.
  EXPECT_EQ(fake.sent[0].bytes,
            DataSet(SN_MT32_ADDR_SYSTEM, {0x40, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 1, 2, 3, 4, 5, 6, 7, 9, 100}));
  EXPECT_EQ(fake.sent[0].bytes.size(), 33u);
  const std::vector<uint8_t>& rhythm = fake.sent[1].bytes;
  // 54 bytes less 10 of framing leave 44 of data, or 11 groups of four. The address sits at bytes
  // 5 to 7, the data at 8 to 51 and the checksum at 52.
  ASSERT_EQ(rhythm.size(), 54u);
  EXPECT_EQ(std::vector<uint8_t>(rhythm.begin() + 5, rhythm.begin() + 8), (std::vector<uint8_t>{0x03, 0x01, 0x10}));
  EXPECT_EQ(std::vector<uint8_t>(rhythm.begin() + 8, rhythm.begin() + 12), (std::vector<uint8_t>{64, 100, 7, 0}));
  EXPECT_EQ(std::vector<uint8_t>(rhythm.begin() + 48, rhythm.begin() + 52), (std::vector<uint8_t>{76, 100, 7, 0}));
  // The checksum runs over the whole data block, so it also guards the nine middle groups, which
  // are not compared one by one.
  EXPECT_EQ(rhythm[52], 0x44);
  // Each of these writes sets a single byte, at offset 4 of an 8-byte patch entry: entry 0 at
  // offset 4, entry 31 at 252. They fill messages 2 to 33, the end of the start-up sequence.
  for (uint32_t n = 0; n < 32; ++n) {
    EXPECT_EQ(fake.sent[2 + n].bytes, DataSet(SN_MT32_ADDR_PATCH + 4 + 8 * n, {16})) << n;
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(Mt32Backend, OpenFailuresFreeTheContextAndReportWhy) {
  struct Case {
    const char* name;
    void (*arrange)(FakeMt32*);
    const char* message;  // null: no log line
  };
  const Case cases[] = {
      {"control rejected", [](FakeMt32* f) { f->roms["control.rom"] = SN_MT32_ROM_FILE_NOT_LOADED; },
       "MT-32: missing or incompatible control/PCM ROMs"},
      {"PCM missing", [](FakeMt32* f) { f->roms.erase("pcm.rom"); }, "MT-32: missing or incompatible control/PCM ROMs"},
      {"synthesizer does not open", [](FakeMt32* f) { f->open_result = -1; }, nullptr},
      {"start-up write refused", [](FakeMt32* f) { f->refuse_after = 1; }, "MT-32 MIDI queue overflow; output stopped"},
      {"no context", [](FakeMt32* f) { f->refuse_context = true; }, "MT-32: synthesizer not available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate fake per case starts its counters at zero and keeps one case's settings out of
    // the next. It must be in g_fake before the back end opens, and it takes the fixture's ROM
    // table first so that arrange can spoil a working set-up.
    FakeMt32 local;
    local.roms = fake.roms;
    g_fake = &local;
    c.arrange(&local);
    std::vector<LogLine> lines;
    SonaryMidiBackend* b = sonary_midi_mt32_create("control.rom", "pcm.rom");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->open(b, kRate, Collect, &lines), -1);
    // The context must be gone as soon as open fails, before release is called. The same check
    // after release shows that it was not freed a second time.
    EXPECT_EQ(local.freed, local.created);
    // A synthesizer that does not open is the one case without a log line; the others must give
    // exactly one, so a failure is not reported twice.
    if (c.message) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].text, c.message);
      EXPECT_EQ(lines[0].level, SONARY_LOG_ERROR);
    } else {
      EXPECT_TRUE(lines.empty());
    }
    // A failed back end takes no events and renders silence.
    b->note_on(b, 0, 60, 100);
    std::vector<float> out(8, 1.0f);
    b->render_float(b, out.data(), 4);
    for (float sample : out) EXPECT_EQ(sample, 0.0f);
    b->release(b);
    EXPECT_EQ(local.freed, local.created);
  }
  // The local fakes are gone by now, so the global must point at the fixture's fake again before
  // TearDown uses it.
  g_fake = &fake;
}

TEST_F(Mt32Backend, ChannelEventsReachTheSynthesizerAsShortMessages) {
  Open();
  struct Case {
    const char* name;
    void (*call)(SonaryMidiBackend*);
    std::vector<uint8_t> expected;  // empty: nothing sent
  };
  // Pan is sent as 127 minus the value, so 100 becomes 27. A 14-bit bend goes out low seven bits
  // first: 0x2ABC gives 0x3C, 0x55. The game bend results fit 8192 + 4 * value with the value held
  // to -2048..2047: -1 gives 8188, 5000 gives 16380 and -5000 gives 0. Plain events take channels
  // 0 to 15, the Roland ones only 0 to 7.
  const Case cases[] = {
      {"note on", [](SonaryMidiBackend* b) { b->note_on(b, 2, 60, 100); }, {0x92, 60, 100}},
      {"note off", [](SonaryMidiBackend* b) { b->note_off(b, 15, 61); }, {0x8F, 61, 0}},
      {"volume", [](SonaryMidiBackend* b) { b->control_change(b, 1, 7, 90); }, {0xB1, 7, 90}},
      {"pan 0 turns round", [](SonaryMidiBackend* b) { b->control_change(b, 1, 10, 0); }, {0xB1, 10, 127}},
      {"pan 100 turns round", [](SonaryMidiBackend* b) { b->control_change(b, 1, 10, 100); }, {0xB1, 10, 27}},
      {"note request dropped", [](SonaryMidiBackend* b) { b->control_change(b, 1, 17, 3); }, {}},
      {"priority dropped", [](SonaryMidiBackend* b) { b->control_change(b, 1, 18, 3); }, {}},
      {"pitch bend", [](SonaryMidiBackend* b) { b->pitch_bend(b, 3, 0x2ABC); }, {0xE3, 0x3C, 0x55}},
      {"game bend clamps high",
       [](SonaryMidiBackend* b) { b->roland_bend(b, 4, 5000); },
       {0xE4, 16380 & 127, 16380 >> 7}},
      {"game bend clamps low", [](SonaryMidiBackend* b) { b->roland_bend(b, 4, -5000); }, {0xE4, 0, 0}},
      {"game bend", [](SonaryMidiBackend* b) { b->roland_bend(b, 0, -1); }, {0xE0, 8188 & 127, 8188 >> 7}},
      {"select", [](SonaryMidiBackend* b) { b->roland_select(b, 7, 31); }, {0xC7, 31}},
      {"note on channel 16", [](SonaryMidiBackend* b) { b->note_on(b, 16, 60, 100); }, {}},
      {"control channel -1", [](SonaryMidiBackend* b) { b->control_change(b, -1, 7, 100); }, {}},
      {"bend channel 8", [](SonaryMidiBackend* b) { b->roland_bend(b, 8, 0); }, {}},
      {"select channel 8", [](SonaryMidiBackend* b) { b->roland_select(b, 8, 0); }, {}},
      {"select part 32", [](SonaryMidiBackend* b) { b->roland_select(b, 0, 32); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = fake.sent.size();
    c.call(backend);
    // Nothing is sent until a render drains the ring. None of these events starts a pause, so 16
    // frames are enough to see the result, including that nothing was sent.
    Render(16);
    if (c.expected.empty()) {
      EXPECT_EQ(fake.sent.size(), before);
    } else {
      ASSERT_EQ(fake.sent.size(), before + 1);
      EXPECT_EQ(fake.sent.back().bytes, c.expected);
    }
  }
}

TEST_F(Mt32Backend, RolandWritesLandInTheirAreasAndPauseTheQueue) {
  Open();
  std::vector<uint8_t> timbre(SN_MT32_TIMBRE_BYTES);
  // Data bytes inside a SysEx must stay below 0x80, so the counter wraps at 128; neighbouring
  // bytes still differ, which would expose a shifted upload.
  for (size_t i = 0; i < timbre.size(); ++i) timbre[i] = (uint8_t)(i & 0x7F);
  const uint8_t pair[2] = {0x11, 0x22};
  struct Case {
    const char* name;
    // A std::function rather than a plain pointer, because the timbre and edit cases capture local
    // buffers.
    std::function<void(SonaryMidiBackend*)> call;
    std::vector<std::vector<uint8_t>> writes;
    int delay_ms;
  };
  // Offsets come from fixed strides: 8 bytes per patch entry, 256 per stored timbre and 246 per
  // channel in the temporary area. Program 70 splits into group 70 / 64 = 1 and timbre 70 % 64 =
  // 6. Pauses add up over the writes of one call: an edit on a channel makes two short writes, 10
  // + 10 ms, and a custom timbre a short and a long one, 10 + 50 ms. For raw SysEx the longer
  // pause begins at 25 bytes.
  const Case cases[] = {
      {"program 70 is group B timbre 6",
       [](SonaryMidiBackend* b) { b->roland_program(b, 5, 70); },
       {DataSet(SN_MT32_ADDR_PATCH + 40, {1, 6})},
       10},
      {"program 12 is group A",
       [](SonaryMidiBackend* b) { b->roland_program(b, 0, 12); },
       {DataSet(SN_MT32_ADDR_PATCH, {0, 12})},
       10},
      {"custom timbre",
       [&](SonaryMidiBackend* b) { b->roland_instrument(b, 9, timbre.data(), 246); },
       {DataSet(SN_MT32_ADDR_PATCH + 72, {2, 9}), DataSet(SN_MT32_ADDR_TIMBRE + 9 * 256, timbre)},
       60},
      {"edit without a channel",
       [&](SonaryMidiBackend* b) { b->roland_edit(b, 4, -1, 20, pair, 2); },
       {DataSet(SN_MT32_ADDR_TIMBRE + 4 * 256 + 20, {0x11, 0x22})},
       10},
      {"edit on channel 3",
       [&](SonaryMidiBackend* b) { b->roland_edit(b, 4, 3, 244, pair, 2); },
       {DataSet(SN_MT32_ADDR_TIMBRE + 4 * 256 + 244, {0x11, 0x22}),
        DataSet(SN_MT32_ADDR_TIMBRE_TEMP + 738 + 244, {0x11, 0x22})},
       20},
      {"short SysEx",
       [](SonaryMidiBackend* b) {
         std::vector<uint8_t> m(24, 0x01);
         m.front() = 0xF0;
         m.back() = 0xF7;
         b->sysex(b, m.data(), 24);
       },
       {[] {
         std::vector<uint8_t> m(24, 0x01);
         m.front() = 0xF0;
         m.back() = 0xF7;
         return m;
       }()},
       10},
      {"long SysEx",
       [](SonaryMidiBackend* b) {
         std::vector<uint8_t> m(25, 0x02);
         m.front() = 0xF0;
         m.back() = 0xF7;
         b->sysex(b, m.data(), 25);
       },
       {[] {
         std::vector<uint8_t> m(25, 0x02);
         m.front() = 0xF0;
         m.back() = 0xF7;
         return m;
       }()},
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Render(6000);  // let any earlier pause run out
    size_t before = fake.sent.size();
    int64_t start = fake.rendered;
    c.call(backend);
    // The note is queued straight behind the write and acts as the probe: the frame at which it
    // arrives shows how long the queue was held.
    backend->note_on(backend, 0, 64, 99);
    // The longest pause, 60 ms, is 2646 frames, so 6000 frames see the note out in each case.
    Render(6000);
    ASSERT_EQ(fake.sent.size(), before + c.writes.size() + 1);
    for (size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(fake.sent[before + i].bytes, c.writes[i]) << i;
      // Both writes of one call go out at the same frame; the pause holds back the next event, not
      // the second half of the same call.
      EXPECT_EQ(fake.sent[before + i].frame, start);
    }
    // The note waits exactly the pause, counted in rendered frames.
    EXPECT_EQ(fake.sent.back().bytes, (std::vector<uint8_t>{0x90, 64, 99}));
    EXPECT_EQ(fake.sent.back().frame - start, (int64_t)kRate * c.delay_ms / 1000);
  }
}

TEST_F(Mt32Backend, RolandArgumentsOutsideTheirRangesAreIgnored) {
  Open();
  // Larger than a timbre so that the 257-byte SysEx below still describes memory the test owns.
  std::vector<uint8_t> timbre(300, 1);
  const uint8_t pair[2] = {1, 2};
  backend->roland_program(backend, 32, 1);
  backend->roland_program(backend, -1, 1);
  backend->roland_program(backend, 0, 128);
  // A timbre is taken only at its full 246 bytes. For edits, offset plus count may not pass 246,
  // so 245 + 2 is refused, and a count of 3 is refused even at offset 0.
  backend->roland_instrument(backend, 0, timbre.data(), 245);
  backend->roland_instrument(backend, 0, nullptr, 246);
  backend->roland_instrument(backend, 32, timbre.data(), 246);
  backend->roland_edit(backend, 0, 8, 0, pair, 1);
  backend->roland_edit(backend, 0, -2, 0, pair, 1);
  backend->roland_edit(backend, 0, 0, -1, pair, 1);
  backend->roland_edit(backend, 0, 0, 245, pair, 2);
  backend->roland_edit(backend, 0, 0, 0, pair, 3);
  backend->roland_edit(backend, 0, 0, 0, nullptr, 1);
  backend->sysex(backend, timbre.data(), 257);
  backend->sysex(backend, nullptr, 4);
  // Long enough for a wrongly accepted event to be sent, so an empty list means the arguments were
  // refused and not merely waiting.
  Render(4096);
  EXPECT_TRUE(Played().empty());
  // The largest edit that fits still passes.
  backend->roland_edit(backend, 31, 7, 244, pair, 2);
  backend->sysex(backend, timbre.data(), 256);
  Render(4096);
  // The edit names a channel and so makes two writes, at 244 + 2 = 246 exactly; the SysEx of 256
  // bytes is the third. Its bytes are all 1, so the back end does not insist on 0xF0 and 0xF7.
  EXPECT_EQ(Played().size(), 3u);
}

TEST_F(Mt32Backend, RenderingSplitsAtThePauseAndFillsEveryFrame) {
  Open();
  const uint8_t one = 5;
  backend->roland_edit(backend, 0, -1, 0, &one, 1);  // 441 frames of pause
  backend->note_on(backend, 1, 50, 60);
  // One call across the pause's end: the note goes out at frame 441, within the call.
  std::vector<float> out(2 * 1000, -1.0f);
  // Everything happens in one call, so the back end itself has to break it at the end of the
  // pause; at a call boundary the note would arrive at frame 0 or 1000.
  backend->render_float(backend, out.data(), 1000);
  for (float sample : out) ASSERT_EQ(sample, kSound);
  std::vector<SentMessage> played = Played();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[1].frame, 441);
  // The parts before and after the split add up to what was asked: 441 + 559, with no frame
  // rendered twice or left out.
  EXPECT_EQ(fake.rendered, 1000);
  // Null buffers and empty counts are ignored.
  backend->render_float(backend, nullptr, 10);
  backend->render_float(backend, out.data(), 0);
  EXPECT_EQ(fake.rendered, 1000);
}

TEST_F(Mt32Backend, RefusedMessageSilencesTheRestForGood) {
  Open();
  const uint8_t one = 5;
  backend->roland_edit(backend, 0, -1, 0, &one, 1);  // taken, then 441 frames of pause
  backend->note_on(backend, 1, 50, 60);              // refused
  // Nothing has been sent since start-up because no render has run, so the limit becomes 34 + 1:
  // the edit still passes and the note is the first message refused. Setting it after a render
  // would move that point.
  fake.refuse_after = (int)fake.sent.size() + 1;
  std::vector<float> out = Render(1000);
  // The note is due at frame 441, inside the first 512-frame chunk, so sound must turn to silence
  // within one call. Only the left samples are compared.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[2 * i], i < 441 ? kSound : 0.0f) << i;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "MT-32 MIDI queue overflow; output stopped");
  // The fake takes messages again, yet the back end must stay silent: the failure is remembered in
  // the back end and is not tried anew with each event.
  fake.refuse_after = -1;
  backend->note_on(backend, 1, 50, 60);
  out = Render(100);
  for (float sample : out) ASSERT_EQ(sample, 0.0f);
  EXPECT_EQ(Played().size(), 1u);
}

TEST_F(Mt32Backend, FailedTimbreUploadEndsWithoutAPause) {
  Open();
  std::vector<uint8_t> timbre(246, 3);
  fake.refuse_after = (int)fake.sent.size();  // the patch write is refused
  // An upload is two writes, patch then timbre. When the first is refused the second must not
  // follow, or the timbre would arrive without the patch entry that refers to it.
  backend->roland_instrument(backend, 2, timbre.data(), 246);
  std::vector<float> out = Render(64);
  for (float sample : out) ASSERT_EQ(sample, 0.0f);
  EXPECT_TRUE(Played().empty());
  // Not one frame was asked of the synthesizer. Had the failed upload still started its pause,
  // frames would have been rendered while waiting.
  EXPECT_EQ(fake.rendered, 0);
}

TEST_F(Mt32Backend, FullRingStopsOutputForGood) {
  Open();
  // The ring takes exactly SONARY_RING_SLOTS events without a render; the empty log after the loop
  // proves that the last slot is usable too.
  for (uint32_t n = 0; n < SONARY_RING_SLOTS; ++n) backend->note_on(backend, 0, n & 127, 1);
  EXPECT_TRUE(log.empty());
  // The first extra event overflows and is logged at once by the calling side, before any render.
  // The second finds output already stopped and adds no further line.
  backend->note_on(backend, 0, 1, 1);
  backend->note_on(backend, 0, 2, 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].level, SONARY_LOG_ERROR);
  EXPECT_EQ(log[0].text, "MIDI event queue overflow; output stopped");
  std::vector<float> out = Render(512);
  for (float sample : out) ASSERT_EQ(sample, 0.0f);
  // Events queued before the overflow are discarded as well, not played out first.
  EXPECT_TRUE(Played().empty());
}

TEST_F(Mt32Backend, ClosedBackEndDropsEventsAndRendersSilence) {
  backend = sonary_midi_mt32_create("control.rom", "pcm.rom");
  // There is no context yet, so this note must be dropped rather than kept; the render after open
  // would otherwise send it.
  backend->note_on(backend, 0, 60, 100);
  std::vector<float> out(16, 1.0f);
  backend->render_float(backend, out.data(), 8);
  for (float sample : out) EXPECT_EQ(sample, 0.0f);
  ASSERT_EQ(backend->open(backend, kRate, Collect, &log), 0);
  Render(64);
  EXPECT_TRUE(Played().empty()) << "an event queued before open";
  EXPECT_EQ(backend->close(backend), 0);
  // Closing frees the context itself, without waiting for release.
  EXPECT_EQ(fake.freed, fake.created);
  backend->note_on(backend, 0, 60, 100);
  backend->render_float(backend, out.data(), 8);
  for (float sample : out) EXPECT_EQ(sample, 0.0f);
  EXPECT_TRUE(Played().empty());
  EXPECT_EQ(backend->close(backend), 0) << "closing twice";
  // Opening twice keeps one context.
  ASSERT_EQ(backend->open(backend, kRate, Collect, &log), 0);
  ASSERT_EQ(backend->open(backend, kRate, Collect, &log), 0);
  // Two contexts have been made so far, one freed by the close above and one now open. A second
  // open that made another would leave two alive; the remaining one is freed in TearDown.
  EXPECT_EQ(fake.freed, fake.created - 1);
}

// The main thread queues while the output thread renders: every note arrives
// once and in order (run under ThreadSanitizer too).
TEST(SonaryRingThreads, Mt32NotesCrossToTheOutputThreadInOrder) {
  FakeMt32 fake;
  fake.roms["control.rom"] = SN_MT32_ROM_CONTROL;
  fake.roms["pcm.rom"] = SN_MT32_ROM_PCM;
  g_fake = &fake;
  SnMt32Synth_Bind(&kFakeOps);
  SonaryMidiBackend* backend = sonary_midi_mt32_create("control.rom", "pcm.rom");
  ASSERT_EQ(backend->open(backend, kRate, nullptr, nullptr), 0);
  constexpr int kNotes = 3000;  // below the ring's size: nothing may be lost
  // Stored with release and read with acquire, so once the output thread sees it set, it also sees
  // the notes queued before it.
  std::atomic<int> done{0};
  std::thread output([&] {
    std::vector<float> out(2 * 256);
    while (!done.load(std::memory_order_acquire)) backend->render_float(backend, out.data(), 256);
    // The loop may have made its last pass before the final notes were queued; this render, after
    // the flag was seen, picks them up.
    backend->render_float(backend, out.data(), 256);
  });
  for (int n = 0; n < kNotes; ++n) {
    // Velocity starts at 1 because a note-on with velocity 0 means note-off in MIDI. Key and
    // velocity together repeat only after 128 * 127 = 16256 notes, so among 3000 each message is
    // distinct and a lost or swapped one is noticed.
    backend->note_on(backend, n % 16, n % 128, 1 + n % 127);
    if (n % 100 == 0) std::this_thread::yield();
  }
  done.store(1, std::memory_order_release);
  // The output thread appends to fake.sent without a lock of this test's own, so the list is read
  // only after the join.
  output.join();
  ASSERT_EQ(fake.sent.size(), kStartupWrites + kNotes);
  for (int n = 0; n < kNotes; ++n) {
    const std::vector<uint8_t>& bytes = fake.sent[kStartupWrites + n].bytes;
    ASSERT_EQ(bytes, (std::vector<uint8_t>{(uint8_t)(0x90 + n % 16), (uint8_t)(n % 128), (uint8_t)(1 + n % 127)})) << n;
  }
  backend->release(backend);
  SnMt32Synth_Bind(nullptr);
  g_fake = nullptr;
}

// A Roland sound through the music system: its program becomes a patch write
// to the part's logical entry, the part is selected onto its channel and the
// note follows once the write's pause has been rendered.
TEST_F(Mt32Backend, RolandSoundPlaysThroughTheMusicSystem) {
  using namespace vantis_test;
  std::vector<std::pair<int, std::string>> host_log;
  SonaryHost host = SonaryTestHost(&host_log);
  SonarySettings settings = {kRate, 1, 4, 1, 0};
  backend = sonary_midi_mt32_create("control.rom", "pcm.rom");
  // sonary_create opens the back end it is given, which is why the start-up writes are there
  // before a sound is added.
  SonaryInstance* instance = sonary_create(&host, &settings, backend);
  ASSERT_NE(instance, nullptr);
  backend = nullptr;  // the music system owns it now
  ASSERT_EQ(fake.sent.size(), kStartupWrites);

  SonarySoundAdd(
      3, MidiContainer(
             "ROL ",
             {MidiTrackWriter().Program(0, 1, 70).NoteOn(0, 1, 60, 100).NoteOff(96, 1, 60).EndOfTrack(96).Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  std::vector<float> out(2 * 256);
  // 200 ticks of 256 frames are 51200 frames, rendered in step with the sound's clock so that the
  // frame numbers of patch, note-on and note-off can be compared.
  for (int tick = 0; tick < 200; ++tick) {
    sonary_advance(instance, 3433);
    SnMidi_RenderFloat(instance, out.data(), 256);  // as the output thread would, after each tick
  }
  std::vector<SentMessage> played = Played();
  // Returns the first matching index or -1. Matching by content keeps the test independent of
  // other messages the music system sends in between.
  auto find = [&](auto match) {
    for (size_t i = 0; i < played.size(); ++i) {
      if (match(played[i].bytes)) return (int)i;
    }
    return -1;
  };
  int patch = find([](const std::vector<uint8_t>& m) {
    return m.size() == 12 && m[4] == 0x12 && m[5] == 0x05 && m[8] == 1 && m[9] == 6;  // group B, timbre 6
  });
  ASSERT_GE(patch, 0);
  // Turns the address back into a patch entry number: the two low 7-bit bytes are joined and
  // divided by the 8 bytes of an entry. 00 18 gives 24, entry 3.
  int entry = (played[patch].bytes[7] | played[patch].bytes[6] << 7) / 8;
  int select =
      find([&](const std::vector<uint8_t>& m) { return m.size() == 2 && (m[0] & 0xF0) == 0xC0 && m[1] == entry; });
  ASSERT_GE(select, 0);
  // The music system picks entry and channel, so both are read from the messages and not taken
  // from the sound's own channel 1.
  int channel = played[select].bytes[0] & 0x0F;
  EXPECT_LT(channel, 8);
  int on = find([&](const std::vector<uint8_t>& m) { return m.size() == 3 && m[0] == 0x90 + channel && m[1] == 60; });
  int off = find([&](const std::vector<uint8_t>& m) { return m.size() == 3 && m[0] == 0x80 + channel && m[1] == 60; });
  ASSERT_GE(on, 0);
  ASSERT_GT(off, on);
  EXPECT_GT(on, patch);
  // A patch write pauses for 10 ms, which is 44100 / 100 = 441 frames. The note may come later
  // than that, but not sooner.
  EXPECT_GE(played[on].frame - played[patch].frame, kRate / 100) << "the note waits for the patch write";
  EXPECT_GT(played[off].frame, played[on].frame);
  sonary_destroy(instance);
  // Destroying the instance must release the back end it took over, as the fixture no longer holds
  // a pointer to it.
  EXPECT_EQ(fake.freed, fake.created);
  SonarySoundsClear();
}

// The main thread floods the ring while the output thread renders: once the
// producer sets the flag, the output thread falls silent for good.
TEST(SonaryRingThreads, Mt32OverflowSilencesTheOutputThread) {
  FakeMt32 fake;
  fake.roms["control.rom"] = SN_MT32_ROM_CONTROL;
  fake.roms["pcm.rom"] = SN_MT32_ROM_PCM;
  g_fake = &fake;
  SnMt32Synth_Bind(&kFakeOps);
  SonaryMidiBackend* backend = sonary_midi_mt32_create("control.rom", "pcm.rom");
  std::atomic<int> errors{0};
  // Captures nothing, so it converts to the plain function pointer open expects; the counter
  // travels in the context and is atomic because two threads use the back end.
  auto count = [](void* context, int32_t level, const char*) {
    if (level == SONARY_LOG_ERROR) static_cast<std::atomic<int>*>(context)->fetch_add(1);
  };
  ASSERT_EQ(backend->open(backend, kRate, count, &errors), 0);
  std::atomic<int> done{0}, renders{0}, silent_after_done{0};
  std::thread output([&] {
    std::vector<float> out(2 * 64);
    while (!done.load(std::memory_order_acquire)) {
      backend->render_float(backend, out.data(), 64);
      renders.fetch_add(1, std::memory_order_relaxed);
    }
    backend->render_float(backend, out.data(), 64);
    // Looks at the first and the last sample of the final 64-frame buffer, rendered after the
    // producer has finished.
    silent_after_done.store(out[0] == 0.0f && out[127] == 0.0f);
  });
  // A long SysEx pause keeps the ring from draining, so it fills while the
  // output thread renders.
  std::vector<uint8_t> sysex(30, 0x01);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  while (renders.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
  // Runs until both conditions are met: three times the ring's size has been queued, which forces
  // the overflow, and 40 renders have passed, so the two threads really overlap.
  for (int n = 0; n < 3 * (int)SONARY_RING_SLOTS || renders.load(std::memory_order_relaxed) < 40; ++n) {
    backend->sysex(backend, sysex.data(), (int)sysex.size());
  }
  done.store(1, std::memory_order_release);
  output.join();
  // Thousands of later calls also find the ring stopped, but the overflow is reported once.
  EXPECT_EQ(errors.load(), 1);
  EXPECT_TRUE(silent_after_done.load());
  backend->release(backend);
  SnMt32Synth_Bind(nullptr);
  g_fake = nullptr;
}
