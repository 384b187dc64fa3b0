/*
 * Checks how hits wear down the components of capital ships and where the resulting explosions are
 * put. A test places a ship in the global object and craft tables, calls the starship functions
 * with its slot number, and reads the outcome back from those same tables. Explosions are objects
 * in the same table as the ship, so a test that counts them has to start from cleared tables. The
 * shapes loaded during set-up decide which components can carry an explosion.
 */
#include "dos94/flight/dos94_starship.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_emit.h"
#include "dos_loaded_models.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/world/flightobj.h"

namespace {

// Capital ships of the small shared models (component 0 a cube of
// half-side 40, component 1 a point; no further components).
class DosStarship : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear();
    ASSERT_TRUE(storage_.ok());
    ASSERT_EQ(vantis_test::LoadDosModels(storage_, KS_EDITION_94, {13, 14, 15, 16}), "");
  }
  // The tables and the selected assets are globals that outlive the fixture, so they are put back
  // for the next test.
  void TearDown() override {
    Clear();
    Dos94Assets_Select(0);
  }
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
  }
  // Links the object to the craft record with the same slot number and returns that record. Only
  // the object is reset; old craft values stay until Clear runs. Position, heading and speed are
  // distinctive so that values copied to an explosion can be recognised.
  static KsCraftState& Ship(uint16_t slot, uint8_t type) {
    KsFlightObject& o = g_objectTable[slot];
    o = {};
    o.type = type, o.genus = 2, o.kind = 0;
    o.x = 100000, o.y = -50000, o.z = 7000;
    o.heading = 0x1234, o.speed = 40, o.orientStale = 1;
    o.state = &g_craftTable[slot];
    return g_craftTable[slot];
  }
  // The explosion objects (genus 13) now in the table.
  static int Explosions() {
    int n = 0;
    for (const KsFlightObject& o : g_objectTable) n += o.type != 0 && o.genus == 13;
    return n;
  }
  static const KsFlightObject* FirstExplosion() {
    for (const KsFlightObject& o : g_objectTable)
      if (o.type != 0 && o.genus == 13) return &o;
    return nullptr;
  }
  vantis_test::DosStorage storage_;
};

TEST_F(DosStarship, AComponentTakesASixteenthOfTheStrengthAndPassesOnTheRest) {
  struct Case {
    uint16_t component;
    uint8_t health;
    uint16_t strength;
    uint8_t health_after;
    uint16_t left;
    bool destroyed;
  };
  // With health 12, strength 160 takes 160 / 16 = 10 and leaves 2. Strength 400 needs only 12 * 16
  // = 192 to destroy the component, so 208 is passed on. Health 255 and health 0 absorb nothing,
  // and a component already at 0 does not explode again.
  const Case cases[] = {
      {1, 12, 160, 2, 0, false},      {1, 12, 200, 0, 0, true},    {1, 12, 400, 0, 208, true},
      {1, 255, 400, 255, 400, false}, {1, 0, 400, 0, 400, false},  {17, 12, 400, 12, 400, false},
      {0, 12, 400, 12, 400, false},
  };
  for (const Case& c : cases) {
    Clear();
    KsCraftState& craft = Ship(3, 14);
    // Components outside 1..16 leave component 1 (and every other) alone.
    const uint16_t p = c.component >= 1 && c.component <= 16 ? c.component - 1 : 0;
    craft.componentHealth[p] = c.health;
    EXPECT_EQ(Dos94_starship_damagecomponent(3, c.component, c.strength), c.left) << c.component << " " << c.strength;
    EXPECT_EQ(craft.componentHealth[p], c.health_after) << c.strength;
    EXPECT_EQ(craft.componentState[p], c.destroyed ? 2 : 0) << c.strength;
    ASSERT_EQ(Explosions(), c.destroyed ? 1 : 0) << c.strength;
    if (!c.destroyed) continue;
    const KsFlightObject& e = *FirstExplosion();
    EXPECT_TRUE(e.type == 64 || e.type == 65);
    EXPECT_EQ(e.kind, 5);
    EXPECT_EQ(e.frame, 2) << "the explosion script's first frame";
    EXPECT_EQ(e.heading, 0x1234);
    EXPECT_EQ(e.speed, 40);
    EXPECT_EQ(e.effectScale, 0) << "an extent of 80 is a quarter of 80 / 256";
    // The cube's centre is the ship's centre.
    EXPECT_EQ(e.x, 100000);
    EXPECT_EQ(e.y, -50000);
    EXPECT_EQ(e.z, 7000);
    EXPECT_EQ(Dos94_solidindex, 0);
  }
}

TEST_F(DosStarship, LosingGunsAndShieldGeneratorsTakesWhatTheyServe) {
  KsCraftState& corvette = Ship(2, 15);
  // Every count starts at 3, so the zeros below can only come from losing the gun.
  for (KsCraftHardpoint& h : corvette.hardpoint) h = {7, 9, 3};
  corvette.componentHealth[2] = 1;
  Dos94_starship_damagecomponent(2, 3, 100);  // the upper gun
  EXPECT_EQ(corvette.hardpoint[0].count, 0);
  EXPECT_EQ(corvette.hardpoint[1].count, 0);
  EXPECT_EQ(corvette.hardpoint[2].count, 3);
  EXPECT_EQ(corvette.hardpoint[3].count, 3);

  KsCraftState& flagship = Ship(4, 16);
  flagship.ionSystemFlags = 0xFF;
  flagship.shield[0] = 500;
  // Components 3 and 4 sit at indices 2 and 3. At health 1, a strength of 100 (100 / 16 = 6)
  // destroys either one.
  flagship.componentHealth[2] = flagship.componentHealth[3] = 1;
  Dos94_starship_damagecomponent(4, 3, 100);
  EXPECT_EQ(flagship.ionSystemFlags, 0xFF) << "one generator still stands";
  Dos94_starship_damagecomponent(4, 4, 100);
  EXPECT_EQ(flagship.ionSystemFlags, 0xFE);
  EXPECT_EQ(flagship.shield[0], 0);
}

TEST_F(DosStarship, ExplosionsStandOnComponentsThatHaveShapes) {
  Ship(5, 14);
  // A vertex of the cube, turned with the ship and halved.
  const uint16_t slot = Dos94_starship_makestarshipcompexplo(5, 0, 6400, 3);
  ASSERT_NE(slot, DOS94_STARSHIP_NO_SLOT);
  const KsFlightObject& e = g_objectTable[slot];
  EXPECT_EQ(e.effectScale, 100);
  EXPECT_EQ(e.speed, 0);
  EXPECT_EQ(std::abs(e.x - 100000) + std::abs(e.y + 50000) + std::abs(e.z - 7000) > 0, true);
  // A halved cube corner lies 20 units out on each axis, or 20 * sqrt(3) = 34.6 from the centre.
  // No rotation can therefore push a single axis past 35.
  for (int32_t d : {e.x - 100000, e.y + 50000, e.z - 7000}) EXPECT_LE(std::abs(d), 35);
  EXPECT_EQ(Dos94_starship_makestarshipcompexplo(5, 5, 6400, DOS94_STARSHIP_CENTRE), DOS94_STARSHIP_NO_SLOT)
      << "no such component";

  // The last explosion clears earlier ones and draws only what has shapes:
  // of the flagship's components only 0 exists here, the 1994 corvette
  // names none.
  Clear();
  Ship(5, 16);
  Dos94_starship_createstarshipexplo(5);
  EXPECT_EQ(Explosions(), 1);
  Clear();
  Ship(5, 15);
  Dos94_starship_createstarshipexplo(5);
  EXPECT_EQ(Explosions(), 0);
  Clear();
  Ship(5, 13);
  Dos94_starship_createstarshipexplo(5);
  EXPECT_EQ(Explosions(), 2) << "components 0 and 1";
}

TEST_F(DosStarship, PartialExplosionsFollowTheDetailThreshold) {
  KsCraftState& craft = Ship(6, 14);
  craft.componentHealth[0] = craft.componentHealth[1] = 50;
  // The threshold is a global, saved here and restored at the end. The checks in between are
  // non-fatal, so a failure still reaches the restore.
  const uint16_t saved = g_craftExplosionSpawnThreshold;
  g_craftExplosionSpawnThreshold = 0;
  // Repeated calls test only the two extremes: threshold 0 must give no explosion in 20 tries, and
  // 0xFFFF at least one.
  for (int i = 0; i < 20; ++i) Dos94_starship_createstarshipexplo__partial(6);
  EXPECT_EQ(Explosions(), 0);
  g_craftExplosionSpawnThreshold = 0xFFFF;
  for (int i = 0; i < 20; ++i) Dos94_starship_createstarshipexplo__partial(6);
  EXPECT_GT(Explosions(), 0);
  g_craftExplosionSpawnThreshold = saved;
}

}  // namespace
