// The flight's sound cues as a test hears them. The program plays them
// through the DOS engine's sound effects, which lie above the flight code
// and do not link into its tests; a test registers this log through the
// same interface instead and reads each cue back as a line: "sound 12 -1",
// "laser 3", "voice 43", "gunsight 4", "effects BLAST.VRF 7", "unload effects",
// "stop 27"; no effect is ever playing.
// A log made while another is registered takes its place until it goes.
#pragma once
#include <string>
#include <vector>

namespace vantis_test {

class FlightCueLog {
 public:
  // `sink`: where the lines go (null: `lines`); `speaker`: the answer to
  // whether the voices can be heard.
  explicit FlightCueLog(void (*sink)(const std::string& line) = nullptr, int speaker = 0);
  ~FlightCueLog();
  FlightCueLog(const FlightCueLog&) = delete;
  FlightCueLog& operator=(const FlightCueLog&) = delete;

  std::vector<std::string> lines;
  int speaker;

 private:
  void Write(const std::string& line);
  void (*sink_)(const std::string& line);
  FlightCueLog* previous_;
  friend struct FlightCueLogTable;
};

}  // namespace vantis_test
