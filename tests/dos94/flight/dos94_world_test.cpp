/*
 * Exercises the DOS world layer: swapping the Grimhold tables, the small numeric helpers, the
 * collision hit and the model bounds. The swap is judged by snapshots of the global pointer tables
 * taken around Dos94World_Select, and the hit test writes the collision globals directly. Only the
 * bounds test loads models, from a scratch installation.
 */
#include "dos94/flight/dos94_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos_loaded_models.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/station/grimhold.h"

namespace {

// Holds the pointers, not the bytes behind them, so comparing two snapshots tells which lists are
// installed.
struct Tables {
  const uint8_t* lists[7][GRIMHOLD_PATTERNS];
};
Tables Now() {
  // Zeroing fixes the tail of a row whose source array is shorter than GRIMHOLD_PATTERNS, so that
  // memcmp compares no stray bytes.
  Tables t = {};
  std::memcpy(t.lists[0], g_surfacePlacementLists, sizeof g_surfacePlacementLists);
  std::memcpy(t.lists[1], g_surfaceHealthLists, sizeof g_surfaceHealthLists);
  std::memcpy(t.lists[2], g_surfaceDestructionPatternIndices, sizeof g_surfaceDestructionPatternIndices);
  std::memcpy(t.lists[3], g_trenchPlacementLists, sizeof g_trenchPlacementLists);
  std::memcpy(t.lists[4], g_trenchHealthLists, sizeof g_trenchHealthLists);
  std::memcpy(t.lists[5], g_trenchDestructionPatternIndices, sizeof g_trenchDestructionPatternIndices);
  std::memcpy(t.lists[6], g_surfaceDestructionPatterns, sizeof g_surfaceDestructionPatterns);
  return t;
}

TEST(DosWorld, TheDosTablesSwapInAndTheOriginalsComeBack) {
  const Tables before = Now();
  const uint8_t* trench_patterns = Dos94World_Select(1);
  ASSERT_NE(trench_patterns, nullptr);
  EXPECT_EQ(trench_patterns[0], 9);
  EXPECT_EQ(g_trenchDestructionPatternIndices[4], trench_patterns);
  const Tables dos = Now();
  EXPECT_NE(std::memcmp(&before, &dos, sizeof before), 0);
  EXPECT_EQ(g_surfacePlacementLists[0][0], 14);
  EXPECT_EQ(g_surfacePlacementLists[0][1], 0x2B);
  EXPECT_EQ(g_trenchPlacementLists[8][0], 13);
  EXPECT_EQ(g_trenchHealthLists[8][1], 0xF0);
  // A second selection must not save the DOS tables as the originals, or Select(0) would bring
  // back the wrong ones.
  Dos94World_Select(1);
  Dos94World_Select(0);
  const Tables after = Now();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(DosWorld, KeysDotsAndTheVisibilityTest) {
  EXPECT_EQ(Dos94World_TrenchKey(0x1234), 0x00123420u);
  EXPECT_EQ(Dos94World_TrenchKey(0xFFFF), 0xFFFFFC38u) << "the row's high byte is signed";
  // Only the high word is limited, to 0x3FFF either way (0xC001 is -0x3FFF); the low word 0x1234
  // passes through.
  EXPECT_EQ(Dos94World_ClampDot(0x7FFF1234), 0x3FFF1234);
  EXPECT_EQ(Dos94World_ClampDot(static_cast<int32_t>(0x80001234u)), static_cast<int32_t>(0xC0011234u));
  EXPECT_EQ(Dos94World_ClampDot(0x12345678), 0x12345678);
  // The limit here is 150 + 50 = 200 and is inclusive: -200 passes, -201 does not.
  EXPECT_EQ(Dos94World_Visible({100, -200, 150}, 50), 1);
  EXPECT_EQ(Dos94World_Visible({100, -201, 150}, 50), 0);
  EXPECT_EQ(Dos94World_Visible({INT32_MIN, 0, 10}, 0), 1) << "the most negative x counts as 0";
}

TEST(DosWorld, AWholeObjectHitInterpolatesThePath) {
  g_collisionSegmentStartWorldX = 1000, g_collisionSegmentStartWorldY = 0, g_collisionSegmentStartWorldZ = 0;
  g_collisionProbeWorldX = 1400, g_collisionProbeWorldY = 200, g_collisionProbeWorldZ = -600;
  // The offsets are start minus probe over the full path: 1000 - 1400 = -400 and 0 - (-600) = 600.
  EXPECT_EQ(Dos94World_Hit(nullptr, 0, 0, 0, 1), -32768);
  EXPECT_EQ(g_collisionHitOffsetX, -400);
  EXPECT_EQ(g_collisionHitOffsetZ, 600);
  EXPECT_EQ(Dos94World_Hit(nullptr, 0, 0, 0, 0), 0) << "no shape, no polygons";
}

TEST(DosWorld, BoundsAreTheFirstShapesBoxHalved) {
  vantis_test::DosStorage storage;
  ASSERT_TRUE(storage.ok());
  ASSERT_EQ(vantis_test::LoadDosModels(storage, KS_EDITION_94, {14}), "");
  int16_t box[6] = {};
  const Dos94Shape* shape = Dos94World_Bounds(14, 0, box);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(Dos94World_BoundsShape(), shape);
  // The near cube's half-side of 40 halves to 20; the far cube's 20 would have given 10.
  const int16_t expected[6] = {-20, -20, -20, 20, 20, 20};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], expected[i]) << i;
  EXPECT_EQ(Dos94World_Bounds(14, 9, box), nullptr);
  Dos94Assets_Select(0);
}

}  // namespace
