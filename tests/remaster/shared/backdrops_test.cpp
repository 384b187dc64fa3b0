// The backdrops without a GPU: the packed directions of each bucket and the
// builder's early answers.
#include "remaster/shared/backdrops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "port/present/render_snapshot.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/render_math.h"

namespace {

bool Build(const KsRenderSnapshot* snapshot, const KsRenderView* view) {
  const KsBackdrop* list = nullptr;
  uint32_t count = 0;
  return KsBackdrops_Build(snapshot, view, &list, &count);
}

TEST(Backdrops, PackedDirections) {
  const struct {
    uint32_t bucket;
    uint8_t packed;
    float x, y, z;
  } cases[] = {
      {0, 0x00, 1, 8, 1},   {0, 0x88, -1, 8, -1}, {1, 0x12, 3, -8, 2},  {2, 0x07, 8, 8, 1},
      {3, 0xF0, -8, 1, -8}, {4, 0x31, 4, 2, 8},   {5, 0x0B, 1, -4, -8},
  };
  for (const auto& c : cases) {
    float d[3];
    KsBackdrops_Direction(c.bucket, c.packed, d);
    const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    EXPECT_NEAR(d[0], c.x / length, 1e-6f) << c.bucket << " " << (int)c.packed;
    EXPECT_NEAR(d[1], c.y / length, 1e-6f) << c.bucket << " " << (int)c.packed;
    EXPECT_NEAR(d[2], c.z / length, 1e-6f) << c.bucket << " " << (int)c.packed;
  }
}

TEST(Backdrops, NothingQueuedOrRefused) {
  std::unique_ptr<KsRenderSnapshot> s(new KsRenderSnapshot());
  KsRenderView view = {};
  view.scene.viewport[2] = 640;
  view.scene.viewport[3] = 480;
  s->edition_code = 98;
  EXPECT_TRUE(Build(s.get(), &view)) << "the backdrop option is off";
  s->appearance.backdrops = 1;
  EXPECT_FALSE(Build(s.get(), &view)) << "no resource set";
  // A DOS flight looking down onto the battle station's surface shows none.
  s->edition_code = 94;
  s->world.surface_mode = 1;
  s->camera.rotation[8] = -0.75f;
  EXPECT_TRUE(Build(s.get(), &view));
  s->camera.rotation[8] = -0.7f;
  EXPECT_FALSE(Build(s.get(), &view));
}

// A backdrop whose image the asset cache does not hold fails the frame in
// either edition: a flight is never shown without its backdrops as if that
// were its sky.
TEST(Backdrops, AnImageTheCacheDoesNotHoldFails) {
  for (uint8_t edition : {98, 94}) {
    SCOPED_TRACE((int)edition);
    vantis_test::FlightSet flight(edition);
    flight.set->bindings[120].image = 4242;
    std::unique_ptr<KsRenderSnapshot> s(new KsRenderSnapshot());
    KsRenderView view = {};
    view.scene.viewport[2] = 640;
    view.scene.viewport[3] = 480;
    s->edition_code = edition;
    s->appearance.backdrops = 1;
    s->resource_set = flight.handle;
    EXPECT_TRUE(Build(s.get(), &view)) << "no backdrop in the sky";
    s->sky.backdrop_counts[0] = 1;
    s->sky.backdrop_types[0] = 120;
    EXPECT_FALSE(Build(s.get(), &view));
  }
}

}  // namespace
