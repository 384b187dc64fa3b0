// The proving-ground course's gates as DOS draw items: their parts in the
// order the DOS engine's gate ordering gives for the view.
#include "remaster/dos/dos_world.h"

#include <gtest/gtest.h>

#include <vector>

#include "remaster/shared/world_fixture.h"

using namespace vantis_test;

namespace {

class DosCourse : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    snapshot->object_count = 1;
    view->object_count = 1;
  }
};

TEST_F(DosCourse, GateOrderFromTheFront) {
  snapshot->edition_code = 94;
  // Each part as component * 10 + lamp colour + 1.
  auto order = [&](const KsRenderObject& gate) {
    KsDosGatePart parts[KS_DOS_GATE_PARTS];
    std::vector<uint32_t> out;
    const uint32_t count = KsDosWorld_GateParts(snapshot.get(), &gate, view.get(), parts);
    for (uint32_t i = 0; i < count; ++i) out.push_back(parts[i].component * 10 + (uint32_t)(parts[i].colour + 1));
    return out;
  };
  KsRenderObject& gate = Gate(109, 20000, 0, 0x02);
  gate.id = (uint64_t)2 << 48 | (uint64_t)7 << 32;
  gate.matrix_stale = 1;
  // Seen from the front (Q >= 0) component 1 comes first, without the lamp
  // colour its mission word holds (2): the classic finish gate never shows
  // one.
  EXPECT_EQ(order(gate), (std::vector<uint32_t>{10, 0}));
  // Just behind its plane the order turns; further behind only component 0.
  gate.y = -2000;
  EXPECT_EQ(order(gate), (std::vector<uint32_t>{0, 10}));
  gate.y = -20000;
  EXPECT_EQ(order(gate), (std::vector<uint32_t>{0}));
}

}  // namespace
