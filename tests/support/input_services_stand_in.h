// The input bridge's services for a test that runs the bridge without the
// program's flight session, settings overlay, presentation or 1998 input
// layer: every entry filled, the snapshot the platform's own, every query
// answering no, the pointer never over the scene (its buttons are never
// reported), and the 1998 input layer's steps doing nothing. A test replaces
// the entries it follows.
#pragma once
#include "port/input/input.h"

namespace vantis_test {

KsInputServices QuietInputServices();

// Registers QuietInputServices for its lifetime.
class QuietInputRegistered {
 public:
  QuietInputRegistered();
  ~QuietInputRegistered();
  QuietInputRegistered(const QuietInputRegistered&) = delete;
  QuietInputRegistered& operator=(const QuietInputRegistered&) = delete;
};

}  // namespace vantis_test
