// The DOS engine as a test of the shared flight code sees it. The program
// registers the DOS engine, which lies above the shared code and does not
// link into its tests; a test registers this log through the same
// interface instead. Every entry is filled: each call is written to `lines`
// as its name and arguments ("draw_dot 220 122 62", "final_explosion 5"),
// and each query gives a plain answer (the display up, a model loaded,
// no components, no box, no hit, the damage passed on). A test replaces
// the entries whose answers it needs in `engine`. A log made while another
// engine is registered takes its place until it goes.
#pragma once
#include <string>
#include <vector>

#include "game98/world/dos_engine.h"

namespace vantis_test {

class DosEngineLog {
 public:
  DosEngineLog();
  ~DosEngineLog();
  DosEngineLog(const DosEngineLog&) = delete;
  DosEngineLog& operator=(const DosEngineLog&) = delete;

  KsDosEngine engine;  // registered as it is: a test may replace entries
  std::vector<std::string> lines;

  // Writes a line to the log registered now.
  static void Write(const std::string& line);

 private:
  const KsDosEngine* previous_;
  DosEngineLog* previous_log_;
};

}  // namespace vantis_test
