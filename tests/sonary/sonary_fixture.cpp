#include "sonary/sonary_fixture.h"

#include <map>

#include "sonary/core/clock.h"
#include "sonary/core/wave.h"

namespace vantis_test {

namespace {

struct TestSound {
  std::vector<uint8_t> bytes;
  int64_t reported_size;
};

std::map<SonarySoundId, TestSound> g_sounds;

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

void SonarySoundsClear() { g_sounds.clear(); }

void SonarySoundAdd(SonarySoundId sound, std::vector<uint8_t> bytes) {
  int64_t size = (int64_t)bytes.size();
  g_sounds[sound] = TestSound{std::move(bytes), size};
}

void SonarySoundSetReportedSize(SonarySoundId sound, int64_t size) { g_sounds[sound].reported_size = size; }

SonaryHost SonaryTestHost(std::vector<std::pair<int, std::string>>* log) {
  SonaryHost host = {};
  host.sound_address = SoundAddress;
  host.sound_size = SoundSize;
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
    journal.time++;
    sonary_advance(instance, TickLength());
  }
}

std::vector<std::string> SonaryTest::TakeEvents() {
  std::vector<std::string> events = std::move(journal.events);
  journal.events.clear();
  return events;
}

bool SonaryTest::Logged(const std::string& text) const {
  for (const auto& entry : logs)
    if (entry.second.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace vantis_test
