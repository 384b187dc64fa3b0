// The mission library's historic-combat texts built in code: "comships"
// (paragraph 0 the six craft names, 1 the tour names, 2 every entry's
// mission text name "entry<i>") and each entry's text (paragraph 0 the
// mission names "E<i>M<m>", 1 their titles "Title <m>", then one
// description paragraph per mission: "text" for mission 0, "text <m>" for
// the others).
#pragma once
#include "support/vrf_writer.h"

namespace vantis_test {

VrfWriter CombatMissionLibrary(int tours, int missions_each);

}  // namespace vantis_test
