#include "game98/world/dos_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "game98/flight/combat/starship.h"
#include "game98/world/festring.h"
#include "game98/world/fview.h"
#include "port/edition/flight_types.h"
#include "support/flight_types_stand_in.h"

namespace {

// A DOS flight's shared code that reaches the DOS engine with nothing
// registered, or with the entry it needs empty, stops the program and
// names the entry: a DOS flight never skips the engine's share of its work
// because the binding missed a step.
TEST(DosEngine, ASharedStepWithNoDosEngineStopsTheProgram) {
  vantis_test::QuietFlightTypesBound flight_types;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const KsDosEngine kNoFont = [] {
    KsDosEngine e = {};
    e.display_up = [] { return 1; };
    return e;
  }();
  struct Case {
    const KsDosEngine* engine;
    void (*step)();
    const char* named;
  } cases[] = {
      {nullptr, [] { fview_calcrotatemove(1, 2, nullptr); }, "'calcrotatemove'"},
      {nullptr, [] { starship_createstarshipexplo(5); }, "'final_explosion'"},
      {nullptr, [] { festring_setfontsize(1); }, "'display_up'"},
      {&kNoFont, [] { festring_setfontsize(1); }, "'set_font_size'"},
  };
  for (const Case& c : cases) {
    KsDosEngine_Register(c.engine);
    EXPECT_DEATH(
        {
          KsFlightTypes_Select(KS_EDITION_94);
          c.step();
        },
        std::string("DOS engine's ") + c.named)
        << c.named;
  }
  KsDosEngine_Register(nullptr);
  KsFlightTypes_Select(KS_EDITION_98);
}

// The same steps in a 1998 flight never reach the DOS engine: the flight's
// own font is chosen with nothing registered.
TEST(DosEngine, A1998FlightNeverAsksTheDosEngine) {
  vantis_test::QuietFlightTypesBound flight_types;
  KsDosEngine_Register(nullptr);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  KsFlightObject object = {};
  fview_calcrotatemove(0, 0, &object);
  festring_setfontsize(1);
  EXPECT_EQ(g_flightFontTier, 1);
  EXPECT_EQ(g_flightFontLineHeight, 21);
  festring_Reset();
}

}  // namespace
