// A MIDI back end for tests that records every call with the time the test
// sets (the clock tick it is running), so a test can compare the event stream
// a song produces against the stream it expects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sonary/core/backend.h"

namespace vantis_test {

struct RecordingOptions {
  bool service = false;        // fill `service`, `bend` and `notes` (a game driver)
  bool roland = false;         // fill the Roland slots and `sysex`
  bool instrument = false;     // fill `instrument`
  bool render = true;          // fill `render_float`
  float render_level = 0.25f;  // every sample `render_float` writes
  int output = 0;              // channel count offered; 0 means 15
  int open_result = 0;
};

// Outlives the back end (which the music system releases).
struct RecordingJournal {
  std::vector<std::string> events;  // "<time> <call> <arguments>"
  int64_t time = 0;
  int opens = 0, closes = 0, releases = 0;
  int open_rate = 0;
  uint32_t sounding[128] = {};
  std::vector<int> render_calls;  // frames asked of each `render_float` call  // what `notes` answers: bit c of entry k
                                  // while note k sounds on channel c
};

SonaryMidiBackend* RecordingBackendCreate(RecordingJournal* journal, const RecordingOptions& options = {});

}  // namespace vantis_test
