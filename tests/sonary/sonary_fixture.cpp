/*
 * Keeps in-memory sounds and lendable buffers in two process-wide maps and serves them to the
 * music system through the callbacks of a SonaryHost table. Create joins that table, the settings
 * and a recording back end into one instance; Tick then advances it, and TakeEvents hands out what
 * the journal gathered. Since the maps outlive a single test, TearDown destroys the instance first
 * and empties them afterwards.
 */
#include "sonary/sonary_fixture.h"

#include <cstring>
#include <map>

#include "sonary/core/clock.h"
#include "sonary/core/wave.h"

namespace vantis_test {

namespace {

struct TestSound {
  std::vector<uint8_t> bytes;
  // What SoundSize answers. Seek and Read go by `bytes.size()` instead, so the two can disagree.
  int64_t reported_size;
  int64_t position;
};

struct TestBuffer {
  std::vector<uint8_t> bytes;
  SonaryBufferInfo info;
};

std::map<SonarySoundId, TestSound> g_sounds;
std::map<int64_t, TestBuffer> g_buffers;

int64_t Seek(SonarySoundId sound, int64_t offset, int32_t origin) {
  auto it = g_sounds.find(sound);
  if (it == g_sounds.end()) return -1;
  // Origin 2 counts from the end of the data, every other value from its start: offset -4 from the
  // end of 10 bytes gives position 6.
  int64_t base = origin == 2 ? (int64_t)it->second.bytes.size() : 0;
  it->second.position = base + offset;
  return it->second.position;
}

int64_t Read(SonarySoundId sound, void* destination, int64_t count) {
  auto it = g_sounds.find(sound);
  if (it == g_sounds.end() || count < 0) return 0;
  TestSound& s = it->second;
  // Negative once the position is past the end, which then reads nothing. With 10 bytes at
  // position 8, a request for 4 gets 2.
  int64_t left = (int64_t)s.bytes.size() - s.position;
  int64_t n = count < left ? count : left;
  if (n <= 0) return 0;
  memcpy(destination, s.bytes.data() + s.position, (size_t)n);
  s.position += n;
  return n;
}

const SonaryBufferInfo* BufferInfo(int64_t id) {
  auto it = g_buffers.find(id);
  return it == g_buffers.end() ? nullptr : &it->second.info;
}

const uint8_t* SoundAddress(SonarySoundId sound) {
  auto it = g_sounds.find(sound);
  return it == g_sounds.end() || it->second.bytes.empty() ? nullptr : it->second.bytes.data();
}

int64_t SoundSize(SonarySoundId sound) {
  auto it = g_sounds.find(sound);
  return it == g_sounds.end() ? 0 : it->second.reported_size;
}

void Log(void* context, int32_t level, const char* text) {
  static_cast<std::vector<std::pair<int, std::string>>*>(context)->emplace_back(level, text);
}

}  // namespace

void SonarySoundsClear() {
  g_sounds.clear();
  g_buffers.clear();
}

void SonaryBufferAdd(int64_t id, uint32_t size, uint32_t load_bytes, uint32_t low_water) {
  TestBuffer& buffer = g_buffers[id];
  buffer.bytes.assign(size, 0);
  // The info points into this entry's own vector, so the address holds until the id is added again
  // or the maps are cleared.
  buffer.info = SonaryBufferInfo{buffer.bytes.data(), size, load_bytes, low_water};
}

void SonarySoundAdd(SonarySoundId sound, std::vector<uint8_t> bytes) {
  // Taken first, because the move below empties the vector.
  int64_t size = (int64_t)bytes.size();
  g_sounds[sound] = TestSound{std::move(bytes), size, 0};
}

void SonarySoundSetReportedSize(SonarySoundId sound, int64_t size) { g_sounds[sound].reported_size = size; }

SonaryHost SonaryTestHost(std::vector<std::pair<int, std::string>>* log) {
  SonaryHost host = {};
  host.sound_address = SoundAddress;
  host.sound_size = SoundSize;
  host.seek = Seek;
  host.read = Read;
  host.buffer_info = BufferInfo;
  host.log = Log;
  host.log_context = log;
  return host;
}

void SonaryTest::TearDown() {
  Destroy();
  SonarySoundsClear();
  SnWave_Bind(nullptr);
}

void SonaryTest::Create(int timing_mode, const RecordingOptions& options) {
  journal = RecordingJournal{};
  SonaryHost host = SonaryTestHost(&logs);
  settings.timing_mode = timing_mode;
  instance = sonary_create(&host, &settings, RecordingBackendCreate(&journal, options));
  ASSERT_NE(instance, nullptr);
  journal.events.clear();
}

void SonaryTest::Destroy() {
  if (instance) sonary_destroy(instance);
  instance = nullptr;
}

void SonaryTest::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    // Moves before the advance, so events of the first tick after Create carry time 1.
    journal.time++;
    sonary_advance(instance, TickLength());
  }
}

std::vector<std::string> SonaryTest::TakeEvents() {
  std::vector<std::string> events = std::move(journal.events);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  journal.events.clear();
  return events;
}

bool SonaryTest::Logged(const std::string& text) const {
  for (const auto& entry : logs)
    if (entry.second.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace vantis_test
