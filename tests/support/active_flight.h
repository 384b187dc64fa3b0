// A flight made active in the edition profiles, as the flight mode makes it
// active when a flight starts: the presentation, the capture and the flight
// timing ask the profiles which flight runs. Pinning asks only whether the
// editions have installations, so an edition without one gets an empty
// placeholder folder for the object's lifetime; installations a test has
// bound stay as they are.
#pragma once
#include <cstdint>

#include "ostrel/files/vfs.h"
#include "support/temp_dir.h"

namespace vantis_test {

// Activates the flight profile of `edition` at `rate` (0 native, 1
// unlocked) for its lifetime.
class ActiveFlight {
 public:
  ActiveFlight(int32_t edition, int rate);
  ~ActiveFlight();
  ActiveFlight(const ActiveFlight&) = delete;
  ActiveFlight& operator=(const ActiveFlight&) = delete;
  bool ok() const { return ok_; }

 private:
  TempDir roots_;
  OstrelVfs* vfs_ = nullptr;
  OstrelVfs* bound_[3] = {};  // the 1993, 1994 and 1998 installations before
  bool ok_ = false;
};

}  // namespace vantis_test
