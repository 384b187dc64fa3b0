/*
 * Hands out slots of the shared object table and fills them with short-lived pieces: components
 * torn off a craft, embers, and debris around the player. Components and embers take a free slot
 * of their genus from create_findslot, start as a full copy of the parent and then change what
 * differs, so they inherit its place and motion. Debris instead reuses a fixed run of slots in
 * rotation, one slot per call. New angles are stored with the stale marks set, as the copied
 * vectors no longer match them.
 */
#include "game98/flight/mission/create_table.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/combat/collide.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "ostrel/platform/log.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/legacy/crt_random.h"
#include "port/present/render_objects.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/world/flight_integration.h"

namespace {

// The type values go through KsFlightTypes_ObjectType before they are stored. kEmberType is the
// base of two types and kDebrisType of four, picked by a random offset.
enum : uint16_t {
  kComponentType = 89,
  kEmberType = 139,
  kDebrisType = 110,
  kEmberGenus = 13,
};

}  // namespace

// Returns the lowest free slot in the genus's range, already reset, or -1 when the range is full
// or the genus has no entry. Type 0 marks a slot as free, so the caller claims it by storing a
// type.
int32_t create_findslot(uint16_t genus) {
  if (genus >= 16) return -1;
  const KsGenusSlotRange& range = g_objectSlotRangeByGenus[genus];
  for (uint16_t slot = range.first; slot < range.end; ++slot) {
    if (g_objectTable[slot].type != 0) continue;
    create_resetslot(slot);
    return slot;
  }
  return -1;
}

// Returns the new piece's slot or -1. The parent's component state is left alone;
// create_blowoffcomponent updates that itself.
int32_t create_createcomponent(uint16_t parent, uint16_t component) {
  if (parent >= FLIGHTOBJ_SLOTS) return -1;
  int32_t slot = create_findslot(CREATE_COMPONENT_GENUS);
  if (slot < 0) return -1;
  KsFlightObject& piece = g_objectTable[slot];
  // Copies everything, including position and angles, so the fields that set a piece apart must be
  // written after this line.
  piece = g_objectTable[parent];
  piece.kind = 3;
  piece.genus = CREATE_COMPONENT_GENUS;
  piece.effectScale = 0;
  piece.type = (uint8_t)KsFlightTypes_ObjectType(kComponentType);
  // Read from the parent, because the piece's own type has just been replaced.
  piece.ownerType = g_objectTable[parent].type;
  piece.age = 0;
  uint16_t r = create_draw();
  piece.frame = (uint8_t)(2 * component);
  piece.frame2 = 0;
  // Gives 944 to 2596 in steps of 236; create_blowoffcomponent replaces it with a shorter time.
  piece.timer = (int16_t)((r & 7) * 236 + 944);
  return slot;
}

// Tears off the first intact component, or every intact one when all is nonzero. Objects without a
// craft state or with a single component are left as they are.
void create_blowoffcomponent(uint16_t slot, int16_t all) {
  if (slot >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject& object = g_objectTable[slot];
  KsCraftState* craft = create_craftof(object);
  if (!craft) return;
  int32_t count = KsFlightTypes_ComponentCount(object.type);
  if (count <= 1) return;
  // Component 0 never comes off, and canonical type 4 also keeps components 1 and 2.
  int32_t start = 1;
  if (KsFlightTypes_CanonicalType(object.type) == 4) {
    if (count < 4) return;
    start = 3;
  }
  int dos = KsFlightTypes_Dos();
  // The components end at the table's 50 entries, whatever a model says.
  int32_t last = count < (int32_t)FLIGHTOBJ_COMPONENTS ? count : (int32_t)FLIGHTOBJ_COMPONENTS;
  for (int32_t c = start; c < last; ++c) {
    if (craft->componentState[c] != 0) continue;
    int32_t piece_slot = create_createcomponent(slot, (uint16_t)c);
    // Without a free slot the component stays attached, since its state is changed only once the
    // piece exists.
    if (piece_slot < 0) continue;
    KsFlightObject& piece = g_objectTable[piece_slot];
    uint16_t d1 = create_draw(), d2 = create_draw(), d3 = create_draw(), d4 = create_draw(), d5 = create_draw();
    int16_t roll = (int16_t)((d1 & 0x3fff) | 0x4000);
    // Bit 0 of d4 chooses the sign here and the turn below, so roll and heading change in matching
    // directions. The rate's size is from 16384 to 32767.
    piece.rollRate = (d4 & 1) ? (int16_t)(-(d1 & 0x3fff) - 0x4000) : roll;
    uint16_t turn = (uint16_t)((d2 & 0x7ff) + 1024);
    piece.heading = (uint16_t)((d4 & 1) ? piece.heading - turn : piece.heading + turn);
    uint16_t climb = (uint16_t)((d3 & 0xfff) + 1024);
    uint16_t p = (uint16_t)((d5 & 1) ? piece.pitch - climb : piece.pitch + climb);
    // A pitch that leaves the range 0 to 0x7fff is mirrored and the heading turned by half a
    // circle, which keeps the same direction. Pitch 500 less a climb of 1024 gives -524, stored as
    // pitch 524 with the heading moved by 0x8000.
    if (p & 0x8000) {
      piece.pitch = (uint16_t)-p;
      piece.heading = (uint16_t)(piece.heading + 0x8000);
    } else {
      piece.pitch = p;
    }
    piece.orientStale = 1;
    piece.moveStale = 1;
    piece.frame2 = 2;
    piece.timer = (create_draw() & 1) ? 472 : 236;
    int assets_1993 = dos && KS_DOS(assets_1993)();
    // Any nonzero state makes the loop skip this component next time, so it cannot come off twice.
    craft->componentState[c] = assets_1993 ? 4 : 2;
    // The entry past the last component marks that one came off. A model
    // of 50 components has no such entry: the index would name the first
    // component angle.
    int32_t end = dos ? KS_DOS(component_end)(object.type) : count;
    if (end >= 0 && end < (int32_t)FLIGHTOBJ_COMPONENTS) craft->componentState[end] = 2;
    if (!all) return;
  }
}

// Works like create_createcomponent but also scatters the ember: heading and pitch each move by
// 256 to 2303 either way, and the speed rises by 50 to 305. Returns the slot, or -1 when none is
// free.
int32_t create_createember(uint16_t parent) {
  if (parent >= FLIGHTOBJ_SLOTS) return -1;
  int32_t slot = create_findslot(kEmberGenus);
  if (slot < 0) return -1;
  KsFlightObject& ember = g_objectTable[slot];
  ember = g_objectTable[parent];
  ember.kind = 5;
  ember.genus = kEmberGenus;
  ember.effectScale = 0;
  uint16_t r = create_draw();
  ember.type = (uint8_t)KsFlightTypes_ObjectType((uint16_t)(kEmberType + (r & 1)));
  ember.ownerType = g_objectTable[parent].type;
  uint16_t d1 = create_draw(), d2 = create_draw(), d3 = create_draw(), d4 = create_draw();
  uint16_t turn = (uint16_t)((d1 & 0x7ff) + 256), climb = (uint16_t)((d2 & 0x7ff) + 256);
  ember.heading = (uint16_t)((d3 & 1) ? ember.heading - turn : ember.heading + turn);
  ember.pitch = (uint16_t)((d4 & 1) ? ember.pitch - climb : ember.pitch + climb);
  // Folds the pitch back into range in the same way as create_blowoffcomponent.
  if (ember.pitch & 0x8000) {
    ember.pitch = (uint16_t)-ember.pitch;
    ember.heading = (uint16_t)(ember.heading + 0x8000);
  }
  ember.orientStale = 1;
  ember.moveStale = 1;
  ember.speed = (uint16_t)(ember.speed + (create_draw() & 0xff) + 50);
  ember.age = 0;
  ember.frame = 0;
  ember.timer = (int16_t)((create_draw() & 3) * 236 + 236);
  return slot;
}

// Checks one debris slot per call and moves its piece close to the player if it has fallen too far
// behind, so a few pieces serve an endless field.
void create_checkdebris(void) {
  // The cursor comes back with a restored flight; one outside the debris
  // slots starts over at the first.
  uint16_t slot = g_nextDebrisObjectSlot;
  if (slot < FLIGHTOBJ_FIRST_DEBRIS || slot >= FLIGHTOBJ_SLOTS) slot = FLIGHTOBJ_FIRST_DEBRIS;
  // Advances before the early returns, so each call looks at the next slot even when nothing is
  // placed.
  g_nextDebrisObjectSlot = slot + 1u < FLIGHTOBJ_SLOTS ? (uint16_t)(slot + 1) : (uint16_t)FLIGHTOBJ_FIRST_DEBRIS;
  const KsFlightObject* player = g_playerFlightState.object;
  if (!player) return;
  KsFlightObject& piece = g_objectTable[slot];
  // The difference is taken in 64 bits because two distant 32-bit coordinates can differ by more
  // than an int32_t holds.
  auto distance = [](int32_t a, int32_t b) { return (uint32_t)(a > b ? (int64_t)a - b : (int64_t)b - a); };
  if (collide_roughdistance3du(distance(piece.x, player->x), distance(piece.y, player->y),
                               distance(piece.z, player->z)) <= 2048)
    return;
  create_resetslot(slot);
  piece.type = (uint8_t)KsFlightTypes_ObjectType((uint16_t)(kDebrisType + (create_draw() & 3)));
  piece.kind = 3;
  piece.genus = CREATE_COMPONENT_GENUS;
  // The placement below reads the player's axes, which are out of date while orientStale is set.
  if (player->orientStale && g_playerFlightState.slot < FLIGHTOBJ_SLOTS) {
    // The move vector and rows again from the angles.
    KsFlightObject& own = g_objectTable[g_playerFlightState.slot];
    fview_calcrotatemove(own.pitch, own.heading, &own);
    fview_calcrotateorient(own.roll, 0, &own);
  }
  // Sideways and vertical offsets, each from -512 to 511.
  int32_t h = (int32_t)(create_draw() & 0x3ff) - 512;
  int32_t t = (int32_t)(create_draw() & 0x3ff) - 512;
  // The axes are fixed-point with 32768 as one, hence the shift by 15: t = 256 along an axis
  // component of 16384 adds 128. The forward vector shifted by 4 puts the piece up to about 2048
  // units ahead of the player.
  piece.x = player->x + ((player->axis3X * t) >> 15) + ((player->axis2X * h) >> 15) + (player->forwardX >> 4);
  piece.y = player->y + ((player->axis3Y * t) >> 15) + ((player->axis2Y * h) >> 15) + (player->forwardY >> 4);
  piece.z = player->z + ((player->axis3Z * t) >> 15) + ((player->axis2Z * h) >> 15) + (player->forwardZ >> 4);
  piece.frame = 2;
}
