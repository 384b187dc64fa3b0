#include "dos94/flight/dos94_assets.h"

#include <gtest/gtest.h>

namespace {

TEST(Dos94Assets, SlotsStopAt119) {
  const struct {
    uint32_t slot;
    bool present;
  } cases[] = {{0, true}, {119, true}, {120, false}, {0xFFFFFFFFu, false}};
  for (const auto& c : cases) EXPECT_EQ(Dos94Assets_Model(c.slot) != nullptr, c.present) << c.slot;
  // Each number names its own slot.
  EXPECT_EQ(Dos94Assets_Model(1) - Dos94Assets_Model(0), 1);
  Dos94Assets_Model(119)->flags = 0x10;
  EXPECT_EQ(Dos94Assets_Model(118)->flags, 0);
}

}  // namespace
