/*
 * Takes damage off single components of capital ships and places explosion objects on them.
 * Dos94_starship_damagecomponent handles a hit and sets off one explosion when a component falls;
 * the two createstarshipexplo routines choose components, at random or from a table by ship type,
 * and hand them to Dos94_starship_makestarshipcompexplo. Both ways of placing an explosion turn a
 * point of the component's first shape by the ship's orientation, take a genus 13 slot from
 * create_findslot and fill it through PlaceExplosion. Without a shape or a slot the explosion is
 * left out, but the damage still counts.
 */
#include "dos94/flight/dos94_starship.h"

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_create.h"
#include "dos94/flight/dos94_emit.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/sound/fsfx.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_table.h"
#include "game98/maths/math2.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"

namespace {

enum : uint16_t {
  kEmberGenus = 13,
  kExplosionType = 64,  // and 65: the two explosion bitmap sets
  kCorvette = 15,
  kFlagship = 16,
  kSoundComponent = 15,
  kSoundFinal = 12,
  kDestroyedState = 2,  // the destroyed state of every component script
};

uint16_t Random() { return static_cast<uint16_t>(math2_getrandom()); }

KsCraftState* CraftOf(uint16_t ship) {
  if (ship >= FLIGHTOBJ_CRAFT) return nullptr;
  const int index = flightobj_craftindex(&g_objectTable[ship]);
  return index < 0 ? nullptr : &g_craftTable[index];
}

// Types 13 and 16 are the two models stored at a quarter of their scale.
bool Large(uint8_t type) { return type == 13 || type == kFlagship; }

// The first LOD's shape of a component, or null.
const Dos94Shape* FirstShape(uint8_t type, uint16_t component) {
  uint16_t count = 0;
  const Dos94LodRecord* lods = Dos94Models_ComponentLods(type, component, &count);
  return lods && count ? &lods[0].shape : nullptr;
}

void Rebuild(KsFlightObject& o) {
  // Run before points are turned by the ship's orientation, so that they follow its current
  // angles.
  if (o.orientStale) fview_newcalcrotate(o.roll, o.pitch, o.heading, 0, &o);
}

// A fresh explosion object of genus 13 at `at`.
void PlaceExplosion(KsFlightObject& e, const int32_t at[3]) {
  // Heading, pitch, speed and effectScale are not set here; the caller must fill them, or the slot
  // keeps the values of its previous use.
  e.x = at[0], e.y = at[1], e.z = at[2];
  e.kind = 5;
  e.genus = kEmberGenus;
  e.type = static_cast<uint8_t>(kExplosionType + (Random() & 1));
  e.roll = 0;
  e.rollRate = 0;
  e.state = nullptr;
  e.frame = 2;
  e.timer = 0;
  e.age = 0;
  e.orientStale = e.moveStale = 1;
}

}  // namespace

uint16_t Dos94_starship_damagecomponent(uint16_t ship, uint16_t component, uint16_t strength) {
  KsCraftState* craft = CraftOf(ship);
  // Component 0 wraps to 65535, so the one range test below rejects it too.
  const uint16_t p = static_cast<uint16_t>(component - 1);
  if (!craft || p > 15) return strength;
  const uint8_t health = craft->componentHealth[p];
  // A component at 0 is already gone and one at 255 cannot be damaged; both pass the whole
  // strength on.
  if (health == 0 || health == 255) return strength;
  // One point of health absorbs 16 of strength. Strength 100 against health 10 takes 6 and leaves
  // 4; strength 200 against health 5 destroys the component, and the remaining 12 - 5 = 7 points
  // return as 112.
  if (strength / 16 < health) {
    craft->componentHealth[p] = static_cast<uint8_t>(health - strength / 16);
    return 0;
  }
  craft->componentHealth[p] = 0;
  craft->componentState[p] = kDestroyedState;
  KsFlightObject& s = g_objectTable[ship];
  if (s.type == kCorvette) {
    // Each gun's two turret entries: the upper gun fires from 0 and 1, the
    // lower from 2 and 3.
    if (p == Dos94_corvetteguncomponent(1)) craft->hardpoint[0] = craft->hardpoint[1] = KsCraftHardpoint{};
    if (p == Dos94_corvetteguncomponent(0)) craft->hardpoint[2] = craft->hardpoint[3] = KsCraftHardpoint{};
  } else if (s.type == kFlagship && craft->componentHealth[2] == 0 && craft->componentHealth[3] == 0) {
    // The shield goes once components 2 and 3 both stand at zero, in whichever order they fell.
    craft->ionSystemFlags = static_cast<uint8_t>(craft->ionSystemFlags & ~KS_CRAFT_SYSTEM_SHIELD);
    craft->shield[0] = 0;
  }
  const int32_t slot = create_findslot(kEmberGenus);
  const Dos94Shape* shape = slot >= 0 ? FirstShape(s.type, p) : nullptr;
  if (shape) {
    Dos94_solidindex = static_cast<int16_t>(p);
    const int16_t* b = shape->bounds;
    int32_t centre[3], extent = 0;
    for (int a = 0; a < 3; ++a) {
      const int32_t sum = b[a] + b[a + 3];
      // The sum is twice the midpoint. Bounds 100 and 300 give 400 for a large model and 100 for
      // the others, which keeps the factor of four between the two scales.
      centre[a] = Large(s.type) ? sum : sum / 4;
      if (b[a + 3] - b[a] > extent) extent = b[a + 3] - b[a];
    }
    pai_calcrotatedpoint(&s, centre[0], centre[2], -centre[1]);
    const int32_t at[3] = {s.x + g_rotatedX, s.y + g_rotatedY, s.z + g_rotatedZ};
    KsFlightObject& e = g_objectTable[slot];
    PlaceExplosion(e, at);
    e.heading = s.heading, e.pitch = s.pitch, e.speed = s.speed;
    // The longest side sets the size with the same factor of four: an extent of 8192 gives 32 for
    // a large model and 8 for the others.
    const int32_t size = Large(s.type) ? extent / 256 : extent / 4 / 256;
    e.effectScale = static_cast<uint8_t>(size);
    fsfx_triggersfx(kSoundComponent, slot);
  }
  return static_cast<uint16_t>((strength / 16 - health) * 16);
}

uint16_t Dos94_starship_makestarshipcompexplo(uint16_t ship, uint16_t component, uint16_t size, uint16_t vertex) {
  if (ship >= FLIGHTOBJ_SLOTS) return DOS94_STARSHIP_NO_SLOT;
  KsFlightObject& s = g_objectTable[ship];
  const Dos94Shape* shape = FirstShape(s.type, component);
  if (!shape) return DOS94_STARSHIP_NO_SLOT;
  int16_t point[3];
  if (vertex == DOS94_STARSHIP_CENTRE) {
    for (int a = 0; a < 3; ++a) point[a] = static_cast<int16_t>((shape->bounds[a] + shape->bounds[a + 3]) / 2);
  } else if (shape->vertexCount == 0 || !Dos94Models_Vertex(shape, vertex % shape->vertexCount, point)) {
    return DOS94_STARSHIP_NO_SLOT;
  }
  pai_calcrotatedpoint(&s, point[0], point[2], -point[1]);
  // Copied out at once, because the result sits in shared globals and create_findslot runs before
  // it is used.
  const int32_t turned[3] = {g_rotatedX, g_rotatedY, g_rotatedZ};
  const int32_t slot = create_findslot(kEmberGenus);
  if (slot < 0) return DOS94_STARSHIP_NO_SLOT;
  int32_t at[3];
  // The point was turned unscaled in 16 bits; doubling or halving it here, in 32 bits, matches the
  // scales in Dos94_starship_damagecomponent.
  for (int a = 0; a < 3; ++a) at[a] = (a == 0 ? s.x : a == 1 ? s.y : s.z) + (Large(s.type) ? turned[a] * 2 : turned[a] >> 1);
  KsFlightObject& e = g_objectTable[slot];
  PlaceExplosion(e, at);
  e.heading = e.pitch = 0;
  e.speed = 0;
  // The size must stay below 16384 to fit the byte: 12800 gives 200, while 16384 would wrap to 0.
  e.effectScale = static_cast<uint8_t>(size / 64);
  Dos94_solidindex = static_cast<int16_t>(component);
  return static_cast<uint16_t>(slot);
}

void Dos94_starship_createstarshipexplo__partial(uint16_t ship) {
  if (ship >= FLIGHTOBJ_SLOTS) return;
  // The threshold sets how often a call goes on: the higher it is, the more random values fall
  // below it.
  if (Random() >= g_craftExplosionSpawnThreshold) return;
  KsFlightObject& s = g_objectTable[ship];
  Rebuild(s);
  const uint16_t r = Random();
  uint16_t component;
  if (s.type == kFlagship) {
    // Over the 65536 values of r, component 10 gets 7 of 16 parts, component 3 gets 5 and
    // component 0 gets 4.
    component = r >= 0x9000 ? 10 : r >= 0x4000 ? 3 : 0;
  } else {
    const Dos94ModelSlot* model = Dos94Assets_Model(s.type);
    if (!model || model->damageableComponents == 0) return;
    component = static_cast<uint16_t>(r % model->damageableComponents);
  }
  const KsCraftState* craft = CraftOf(ship);
  // A component already destroyed gets no further explosion, so calls thin out as the ship loses
  // parts.
  if (!craft || component >= FLIGHTOBJ_COMPONENTS || craft->componentHealth[component] == 0) return;
  const Dos94ModelSlot* model = Dos94Assets_Model(s.type);
  const uint16_t size = static_cast<uint16_t>(model ? model->size / 64 : 0);
  // The mask keeps a random vertex from equalling DOS94_STARSHIP_CENTRE; the callee reduces it to
  // the shape's vertex count.
  const uint16_t slot = Dos94_starship_makestarshipcompexplo(ship, component, size, Random() & 0x7FFF);
  if (slot != DOS94_STARSHIP_NO_SLOT) fsfx_triggersfx(kSoundComponent, slot);
}

void Dos94_starship_createstarshipexplo(uint16_t ship) {
  if (ship >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject& s = g_objectTable[ship];
  Rebuild(s);
  const KsGenusSlotRange& embers = g_objectSlotRangeByGenus[kEmberGenus];
  // Clears as many slots at the front of the range as the longest piece list below has entries,
  // before those pieces ask for slots of the same genus.
  for (uint32_t slot = embers.first; slot < embers.first + 5u && slot < embers.end; ++slot) g_objectTable[slot].type = 0;
  struct Piece {
    uint16_t component, size, vertex;
  };
  static const Piece kCruiser[] = {{0, 12800, DOS94_STARSHIP_CENTRE}, {1, 12800, DOS94_STARSHIP_CENTRE}};
  static const Piece kFrigate[] = {
      {0, 2560, DOS94_STARSHIP_CENTRE}, {2, 3072, DOS94_STARSHIP_CENTRE}, {3, 6144, DOS94_STARSHIP_CENTRE}};
  // The corvette names no component: a 1993 model's reader answers with its
  // last LOD set, a 1994 model's with none, so only the sound is heard.
  static const Piece kCorvettePieces[] = {{0xFFFF, 2560, DOS94_STARSHIP_CENTRE}, {0xFFFF, 2560, DOS94_STARSHIP_CENTRE},
                                          {0xFFFF, 2560, DOS94_STARSHIP_CENTRE}, {0xFFFF, 2560, DOS94_STARSHIP_CENTRE},
                                          {0xFFFF, 2560, DOS94_STARSHIP_CENTRE}};
  // Component 10 appears twice, at vertices 1 and 2, so its two explosions stand apart. Size
  // 0x3F00 becomes an effect scale of 252, close to the byte's limit.
  static const Piece kFlagshipPieces[] = {{3, 0x3F00, DOS94_STARSHIP_CENTRE},
                                          {0, 0x3F00, DOS94_STARSHIP_CENTRE},
                                          {11, 0x3F00, DOS94_STARSHIP_CENTRE},
                                          {10, 0x3F00, 1},
                                          {10, 0x3F00, 2}};
  static const Piece kOther[] = {{0, 8704, DOS94_STARSHIP_CENTRE}};
  const Piece* pieces = kOther;
  uint32_t count = 1;
  if (s.type == 13) pieces = kCruiser, count = 2;
  else if (s.type == 14) pieces = kFrigate, count = 3;
  else if (s.type == kCorvette) pieces = kCorvettePieces, count = 5;
  else if (s.type == kFlagship) pieces = kFlagshipPieces, count = 5;
  for (uint32_t i = 0; i < count; ++i)
    Dos94_starship_makestarshipcompexplo(ship, pieces[i].component, pieces[i].size, pieces[i].vertex);
  // Played on the ship itself, whether or not any piece found a slot.
  fsfx_triggersfx(kSoundFinal, ship);
}
