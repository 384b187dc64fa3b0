// What both flight scenes publish: the key under which a scene remembers its
// last failure.
#include "remaster/shared/flight_output.h"

#include <gtest/gtest.h>

#include <memory>

#include "port/present/render_snapshot.h"

namespace {

// A failure is not retried for the same mission, world, settings, resource
// set and size; any of them changing (or no failure recorded) tries again.
TEST(FlightOutput, TheFailureKeyNamesEverythingThatMakesAFrameAnew) {
  std::unique_ptr<KsRenderSnapshot> s = std::make_unique<KsRenderSnapshot>();
  s->mission_serial = 3, s->world_serial = 4, s->resource_set = 77;
  KsFlightOutputFailure failed = KsFlightOutput_FailureKey(s.get(), 640, 480);
  EXPECT_EQ(failed.mission, 3u);
  EXPECT_EQ(failed.world, 4u);
  EXPECT_EQ(failed.resource_set, 77u);
  EXPECT_EQ(failed.width, 640);
  EXPECT_EQ(failed.height, 480);
  const KsFlightOutputFailure same = failed;
  EXPECT_FALSE(KsFlightOutput_Failed(&failed, &same)) << "no failure recorded";
  failed.flag = 1;
  EXPECT_TRUE(KsFlightOutput_Failed(&failed, &same));
  const struct {
    const char* what;
    void (*change)(KsFlightOutputFailure*);
  } cases[] = {
      {"another mission", [](KsFlightOutputFailure* k) { ++k->mission; }},
      {"another world", [](KsFlightOutputFailure* k) { ++k->world; }},
      {"other settings", [](KsFlightOutputFailure* k) { ++k->generation; }},
      {"another resource set", [](KsFlightOutputFailure* k) { ++k->resource_set; }},
      {"another width", [](KsFlightOutputFailure* k) { ++k->width; }},
      {"another height", [](KsFlightOutputFailure* k) { ++k->height; }},
  };
  for (const auto& c : cases) {
    KsFlightOutputFailure key = same;
    c.change(&key);
    EXPECT_FALSE(KsFlightOutput_Failed(&failed, &key)) << c.what;
  }
}

}  // namespace
