// A music-system instance over a host of in-memory sounds and the recording
// back end, stepped one clock tick at a time.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "sonary/recording_backend.h"

namespace vantis_test {

// The host's sounds: the data and the size the host reports for each id.
void SonarySoundsClear();
void SonarySoundAdd(SonarySoundId sound, std::vector<uint8_t> bytes);
// Reports a size other than the data's (a host that lies about a sound).
void SonarySoundSetReportedSize(SonarySoundId sound, int64_t size);
// A buffer the host lends for streaming, by id (its bytes are the fixture's).
void SonaryBufferAdd(int64_t id, uint32_t size, uint32_t load_bytes, uint32_t low_water);
// The host table over the sounds: address, size, and seek and read with a position per sound.
SonaryHost SonaryTestHost(std::vector<std::pair<int, std::string>>* log);

class SonaryTest : public ::testing::Test {
 protected:
  void TearDown() override;
  // Creates the instance with `settings` (timing mode 1 unless given) and drops the start-up events.
  void Create(int timing_mode = 1, const RecordingOptions& options = {});
  void Destroy();
  // Runs `count` ticks of the timing mode; the journal's time is the tick number.
  void Tick(int count = 1);
  std::vector<std::string> TakeEvents();
  bool Logged(const std::string& text) const;
  int TickLength() const { return instance && instance->settings.timing_mode == 0 ? 8000 : 3433; }

  SonarySettings settings = {44100, 1, 4, 1, 0};
  SonaryInstance* instance = nullptr;
  RecordingJournal journal;
  std::vector<std::pair<int, std::string>> logs;
};

}  // namespace vantis_test
