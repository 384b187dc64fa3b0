// The display's and the presentation's hosts for a test that runs them
// without the program's 1998 flight display, DOS display, flight-loading
// layer, front end or recordings above them: every entry filled, every query
// answering no (no front end, no flight view, no replay, no loading layer,
// no player control), the DOS display without a palette, no window and no
// depth surface, and every call doing nothing. A test replaces the entries it
// follows.
#pragma once
#include "port/present/display.h"
#include "port/present/presentation.h"

namespace vantis_test {

KsDisplayHost QuietDisplayHost();
KsPresentationHost QuietPresentationHost();

// Registers QuietDisplayHost and QuietPresentationHost (the display's lock
// asks the presentation which picture is shown) for its lifetime, and puts
// back the hosts registered before it.
class QuietDisplayRegistered {
 public:
  QuietDisplayRegistered();
  ~QuietDisplayRegistered();
  QuietDisplayRegistered(const QuietDisplayRegistered&) = delete;
  QuietDisplayRegistered& operator=(const QuietDisplayRegistered&) = delete;

 private:
  KsDisplayHost display_;
  KsPresentationHost presentation_;
};

}  // namespace vantis_test
