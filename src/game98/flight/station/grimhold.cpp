/*
 * Runs the guns, collisions and damage of a station laid out as a grid of cells 65,536 units wide,
 * with a trench along x 0. A cell's coordinates give its class, and the class picks parallel lists
 * of placements, starting health and destruction patterns, all indexed by placement number. Damage
 * lives in a small hashed table whose entries are made on a cell's first hit; until then the
 * lists' defaults stand. The gun update lists cells near side 0 craft and fires those due, while
 * the collision test lowers the same health bytes that the guns consult before firing.
 */
#include "game98/flight/station/grimhold.h"

#include <cstring>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/mission/create_table.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "port/edition/flight_types.h"
#include "port/present/render_objects.h"
#include "port/world/flight_integration.h"
#include "port/world/reference_motion.h"

namespace {

// The station's fixed lists.
const uint8_t kSurfacePlacements0[] = {14, 43, 170, 190, 167, 141, 172, 168, 170, 232, 167, 53, 169, 212, 169, 83, 170, 198, 173, 132, 174, 51, 175, 219, 177, 104, 179, 61, 180};
// A health list is a count followed by one starting value for each placement, in the order of the
// placement list: here 14, then 40 for placement 0 and 20 for placement 1.
const uint8_t kSurfaceHealth0[] = {14, 40, 20, 40, 40, 5, 20, 20, 10, 100, 125, 50, 150, 150, 125};
// Pattern indices carry no leading count, so readers must bound the index by the count of the
// matching placement list.
const uint8_t kSurfacePatternIndices0[] = {0, 1, 0, 0, 1, 1, 1, 0, 2, 3, 4, 6, 6, 8};
// A placement list is a count followed by pairs of position and type. The first pair here is 63,
// 167: position 63 is 0x3F, so raster step 15 in x and 3 in y. The first eight pairs of a surface
// list are the ones that fire, so their order matters.
const uint8_t kSurfacePlacements1[] = {14, 63, 167, 254, 170, 141, 169, 42, 169, 247, 167, 118, 170, 34, 167, 97, 170, 194, 173, 70, 175, 68, 175, 189, 176, 91, 178, 199, 179};
const uint8_t kSurfaceHealth1[] = {14, 5, 10, 20, 20, 10, 40, 20, 40, 100, 50, 50, 125, 125, 150};
const uint8_t kSurfacePatternIndices1[] = {1, 0, 1, 1, 0, 0, 1, 0, 2, 4, 4, 5, 7, 6};
const uint8_t kSurfacePlacements2[] = {14, 92, 169, 142, 167, 234, 170, 200, 169, 38, 170, 117, 167, 114, 167, 163, 167, 205, 173, 51, 173, 61, 176, 169, 178, 212, 179, 89, 177};
const uint8_t kSurfaceHealth2[] = {14, 20, 20, 5, 20, 40, 40, 10, 20, 100, 100, 125, 125, 150, 150};
const uint8_t kSurfacePatternIndices2[] = {1, 1, 1, 1, 0, 0, 0, 1, 2, 2, 5, 7, 6, 6};
const uint8_t kSurfacePlacements3[] = {14, 238, 167, 157, 169, 44, 170, 136, 167, 216, 168, 53, 169, 211, 169, 130, 170, 51, 174, 61, 175, 93, 175, 205, 176, 180, 177, 74, 180};
const uint8_t kSurfaceHealth3[] = {14, 20, 20, 40, 40, 5, 20, 20, 10, 125, 50, 50, 125, 150, 125};
const uint8_t kSurfacePatternIndices3[] = {1, 1, 0, 0, 1, 1, 1, 0, 3, 4, 4, 5, 6, 8};
// The class beside the trench: eight placements at x step 8, with y steps 1, 3, 5 and so on to 15
// (24 is 0x18, 248 is 0xF8).
const uint8_t kSurfacePlacements4[] = {8, 24, 169, 56, 167, 88, 169, 120, 167, 152, 169, 184, 167, 216, 169, 248, 167};
const uint8_t kSurfaceHealth4[] = {8, 60, 60, 60, 60, 60, 60, 60, 60};
const uint8_t kSurfacePatternIndices4[] = {1, 0, 1, 0, 1, 0, 1, 0};
// Trench positions pack differently: the low two bits are the side, the next four the y step, the
// top two the level. The first, 197, is side 1, step 1, level 3. Outside the vent cell only the
// first four entries fire, so the gun types 193 to 195 must lead the list.
const uint8_t kTrenchPlacements0[] = {17, 197, 194, 204, 193, 229, 193, 58, 195, 170, 198, 10, 197, 48, 186, 17, 185, 224, 187, 25, 185, 34, 200, 244, 185, 62, 196, 57, 184, 30, 192, 145, 191, 153, 191};
const uint8_t kTrenchHealth0[] = {17, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const uint8_t kTrenchPatternIndices0[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const uint8_t kTrenchPlacements1[] = {17, 196, 194, 205, 194, 34, 195, 185, 193, 17, 183, 252, 183, 246, 198, 38, 196, 169, 188, 41, 186, 213, 187, 232, 185, 10, 200, 5, 185, 24, 186, 45, 188, 216, 185};
const uint8_t kTrenchHealth1[] = {17, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const uint8_t kTrenchPatternIndices1[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const uint8_t kTrenchPlacements2[] = {19, 136, 194, 16, 193, 120, 194, 249, 194, 122, 198, 14, 197, 38, 199, 42, 199, 244, 183, 188, 186, 61, 187, 220, 185, 37, 186, 221, 185, 30, 200, 40, 186, 0, 184, 1, 184, 153, 192};
const uint8_t kTrenchHealth2[] = {19, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const uint8_t kTrenchPatternIndices2[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const uint8_t kTrenchPlacements3[] = {19, 18, 195, 177, 194, 157, 193, 156, 194, 190, 198, 38, 197, 54, 196, 60, 186, 41, 183, 233, 185, 32, 185, 245, 185, 196, 185, 13, 186, 6, 200, 33, 185, 168, 192, 216, 191, 24, 191};
const uint8_t kTrenchHealth3[] = {19, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const uint8_t kTrenchPatternIndices3[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const uint8_t kTrenchPlacements4[] = {18, 152, 194, 153, 194, 168, 193, 169, 193, 34, 197, 150, 198, 201, 185, 26, 196, 234, 198, 140, 187, 189, 186, 252, 185, 60, 184, 121, 191, 8, 188, 52, 188, 6, 200, 42, 200};
const uint8_t kTrenchHealth4[] = {18, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const uint8_t kTrenchPatternIndices4[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const uint8_t kTrenchPlacements5[] = {19, 18, 195, 224, 194, 225, 194, 58, 195, 40, 183, 138, 198, 62, 199, 14, 196, 204, 185, 88, 186, 228, 185, 21, 185, 49, 187, 245, 184, 38, 200, 25, 186, 133, 192, 180, 191, 60, 186};
const uint8_t kTrenchHealth5[] = {19, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const uint8_t kTrenchPatternIndices5[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const uint8_t kTrenchPlacements6[] = {19, 136, 193, 137, 193, 184, 194, 185, 194, 54, 197, 6, 197, 242, 198, 22, 185, 162, 198, 152, 183, 32, 186, 40, 185, 165, 187, 212, 185, 44, 184, 50, 191, 58, 196, 34, 191, 21, 184};
const uint8_t kTrenchHealth6[] = {19, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const uint8_t kTrenchPatternIndices6[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const uint8_t kTrenchPlacements7[] = {17, 204, 194, 76, 193, 42, 195, 185, 193, 42, 199, 26, 185, 22, 197, 229, 183, 208, 185, 10, 196, 60, 186, 201, 185, 54, 200, 61, 185, 56, 184, 13, 186, 28, 186};
const uint8_t kTrenchHealth7[] = {17, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const uint8_t kTrenchPatternIndices7[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
// The vent cell's list. Its first entry is type 201 at position 62, which is side 2, step 15,
// level 0, and so lies at x 0 on the trench floor.
const uint8_t kTrenchPlacements8[] = {13, 62, 201, 132, 194, 133, 194, 208, 194, 209, 194, 92, 194, 93, 194, 168, 194, 169, 194, 14, 195, 26, 195, 38, 195, 50, 195};
const uint8_t kTrenchHealth8[] = {13, 240, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
const uint8_t kTrenchPatternIndices8[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
// A pattern is a count of records, then 8 bytes for each: three 16-bit offsets with the low byte
// first, a debris count and a quarter for the climb. This one has two bursts at heights 0x0200 and
// 0x0C00, 512 and 3,072, with 4 pieces each.
const uint8_t kPattern0[] = {2, 0, 0, 0, 0, 0, 2, 4, 0, 0, 0, 0, 0, 0, 12, 4, 0};
const uint8_t kPattern1[] = {2, 0, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 6, 4, 0};
const uint8_t kPattern2[] = {4, 0, 9, 0, 4, 0, 1, 4, 0, 0, 9, 0, 252, 0, 1, 4, 0, 0, 251, 0, 4, 0, 2, 4, 0, 0, 251, 0, 252, 0, 2, 4, 0};
const uint8_t kPattern3[] = {5, 0, 0, 0, 0, 0, 2, 4, 0, 0, 6, 0, 11, 128, 5, 4, 0, 0, 250, 0, 11, 128, 5, 4, 0, 0, 6, 0, 245, 128, 5, 4, 0, 0, 250, 0, 245, 128, 5, 4, 0};
const uint8_t kPattern4[] = {1, 0, 0, 0, 0, 0, 1, 8, 0};
const uint8_t kPattern5[] = {4, 0, 250, 0, 4, 0, 2, 4, 0, 0, 250, 0, 252, 0, 2, 4, 0, 0, 8, 0, 7, 128, 5, 4, 0, 0, 8, 0, 249, 128, 5, 4, 0};
const uint8_t kPattern6[] = {4, 0, 247, 0, 8, 128, 2, 4, 0, 0, 247, 0, 248, 128, 2, 4, 0, 0, 9, 0, 8, 128, 2, 4, 0, 0, 9, 0, 248, 128, 2, 4, 0};
const uint8_t kPattern7[] = {3, 0, 240, 0, 4, 64, 1, 4, 0, 0, 16, 0, 4, 64, 1, 4, 0, 0, 0, 0, 4, 64, 1, 4, 0};
const uint8_t kPattern8[] = {4, 0, 250, 0, 14, 0, 3, 4, 0, 0, 6, 0, 14, 0, 3, 4, 0, 0, 250, 0, 242, 0, 3, 4, 0, 0, 6, 0, 242, 0, 3, 4, 0};
// One burst without offset and 4 pieces; the trench index lists name this pattern throughout.
const uint8_t kPattern9[] = {1, 0, 0, 0, 0, 0, 0, 4, 0};

}  // namespace

// Indexed by cell class. The placement, health and pattern index tables must keep the same class
// order and the same number of entries within a class.
const uint8_t* g_surfacePlacementLists[GRIMHOLD_SURFACE_CLASSES] = {
    kSurfacePlacements0, kSurfacePlacements1, kSurfacePlacements2, kSurfacePlacements3, kSurfacePlacements4};
const uint8_t* g_trenchPlacementLists[GRIMHOLD_TRENCH_CLASSES] = {
    kTrenchPlacements0, kTrenchPlacements1, kTrenchPlacements2, kTrenchPlacements3, kTrenchPlacements4,
    kTrenchPlacements5, kTrenchPlacements6, kTrenchPlacements7, kTrenchPlacements8};
const uint8_t* g_surfaceHealthLists[GRIMHOLD_SURFACE_CLASSES] = {kSurfaceHealth0, kSurfaceHealth1, kSurfaceHealth2,
                                                                 kSurfaceHealth3, kSurfaceHealth4};
const uint8_t* g_trenchHealthLists[GRIMHOLD_TRENCH_CLASSES] = {kTrenchHealth0, kTrenchHealth1, kTrenchHealth2,
                                                               kTrenchHealth3, kTrenchHealth4, kTrenchHealth5,
                                                               kTrenchHealth6, kTrenchHealth7, kTrenchHealth8};
const uint8_t* g_surfaceDestructionPatterns[GRIMHOLD_PATTERNS] = {kPattern0, kPattern1, kPattern2, kPattern3,
                                                                  kPattern4, kPattern5, kPattern6, kPattern7,
                                                                  kPattern8, kPattern9};
const uint8_t* g_surfaceDestructionPatternIndices[GRIMHOLD_SURFACE_CLASSES] = {
    kSurfacePatternIndices0, kSurfacePatternIndices1, kSurfacePatternIndices2, kSurfacePatternIndices3,
    kSurfacePatternIndices4};
const uint8_t* g_trenchDestructionPatternIndices[GRIMHOLD_TRENCH_CLASSES] = {
    kTrenchPatternIndices0, kTrenchPatternIndices1, kTrenchPatternIndices2, kTrenchPatternIndices3,
    kTrenchPatternIndices4, kTrenchPatternIndices5, kTrenchPatternIndices6, kTrenchPatternIndices7,
    kTrenchPatternIndices8};

// Only the first g_surfaceGunCellCount records are live; the rest may hold cells from an earlier
// rebuild.
KsSurfaceGunCell g_surfaceGunCells[GRIMHOLD_GUN_CELLS];
uint16_t g_surfaceGunCellCount;
// Ticks left until the list of gun cells is built afresh around the craft.
uint16_t g_surfaceGunCellRefreshTicks;
// Nonzero only while the objects of the vent cell are being tested; hits then leave the health
// bytes alone.
uint8_t g_surfaceSpecialTargetCollisionMode;
// Until the preferences set them, every object of a cell counts.
uint16_t g_surfaceObjectDetailLimit = 0xFFFF;
uint16_t g_trenchObjectDetailLimit = 0xFFFF;

namespace {

// Distances are in world units: kSurfaceReach is half a cell and kWideReach a whole one.
enum : int32_t {
  kProjectileGenus = 6,
  kDebrisGenus = 10,
  kEmberGenus = 13,
  kTrenchGunTicks = 236,
  kSurfaceGunTicks = 708,
  kSurfaceReach = 0x8000,
  kWideReach = 0x10000,
  kCraftCeiling = 0xFFFF,
  kPlateCeiling = 4095,
  kVictoryTimer = 708,
};
// The object numbers here are canonical types, to be passed through KsFlightTypes_ObjectType
// before they are stored in or compared with an object's type.
enum : uint16_t {
  kExplosion = 133,
  kPlaneExplosion = 137,
  kTorpedo = 149,
  kMissile = 150,
  kVentGun = 201,
  kMessageDirectHit = 168,
  kVoiceDirectHit = 61,
  kVoiceVent = 68,
  kSoundNoSpeaker = 37,
  kSoundBurst = 15,
  kSoundPlane = 17,
  kSoundDestroyed = 13,
  kNoObject = 0xFFFF,
};

// Sixteen random bits. The order and number of draws decide all later random results, so adding,
// dropping or moving a draw changes how a flight goes on.
uint16_t Draw() { return (uint16_t)math2_getrandom(); }

void Sound(int32_t effect, int32_t object) {
  KsFlightCues_Sound(effect, object);
}

// A null list counts as empty, so a class outside the tables simply has no placements.
int Count(const uint8_t* list) { return list ? list[0] : 0; }
// The caller must keep k below the count. In kSurfacePlacements1, k 1 reads bytes 3 and 4, giving
// position 254 and type 170.
uint8_t PlacementPosition(const uint8_t* list, uint32_t k) { return list[1 + 2 * k]; }
uint8_t PlacementType(const uint8_t* list, uint32_t k) { return list[2 + 2 * k]; }

// The class is checked against the table it will index, because the trench has more classes than
// the surface; past the end the result is null, which Count takes as empty.
const uint8_t* Placements(uint8_t cell_class, int trench) {
  if (trench) return cell_class < GRIMHOLD_TRENCH_CLASSES ? g_trenchPlacementLists[cell_class] : nullptr;
  return cell_class < GRIMHOLD_SURFACE_CLASSES ? g_surfacePlacementLists[cell_class] : nullptr;
}
const uint8_t* HealthList(uint8_t cell_class, int trench) {
  if (trench) return cell_class < GRIMHOLD_TRENCH_CLASSES ? g_trenchHealthLists[cell_class] : nullptr;
  return cell_class < GRIMHOLD_SURFACE_CLASSES ? g_surfaceHealthLists[cell_class] : nullptr;
}

// A cell's key and home entry.
uint16_t Key(uint16_t x, uint16_t y, int trench) {
  if (!trench) return Grimhold_SurfaceKey(x, y);
  if (KsFlightTypes_Dos()) return KS_DOS(trench_key)(y);
  return Grimhold_TrenchKey(y);
}
// The slot where the search for a cell's entry starts. For the surface it equals the low six bits
// of the key: cell (3, 5) starts at 5 * 8 + 3 = 43.
uint8_t Home(uint16_t x, uint16_t y, int trench) {
  return trench ? (uint8_t)(y & 0x3F) : (uint8_t)(((y & 7) << 3) | (x & 7));
}

// Without a mesh the box stays all zero, so the coarse test then treats the placement as a single
// point.
GrimholdBox MeshBox(uint8_t type, int32_t variant) {
  GrimholdBox box = {};
  if (KsFlightTypes_Dos()) {
    int16_t v[6] = {};
    if (KS_DOS(bounds)(type, variant, v))
      for (int a = 0; a < 3; ++a) box.min[a] = v[a], box.max[a] = v[a + 3];
    return box;
  }
  if (!ModelMesh_GetDescriptor(type, variant)) return box;
  box = {{ModelMesh_GetBoundsMinX(type, variant), ModelMesh_GetBoundsMinY(type, variant),
          ModelMesh_GetBoundsMinZ(type, variant)},
         {ModelMesh_GetBoundsMaxX(type, variant), ModelMesh_GetBoundsMaxY(type, variant),
          ModelMesh_GetBoundsMaxZ(type, variant)}};
  return box;
}

int32_t Magnitude(int32_t v) { return v < 0 ? -v : v; }

int IsWarhead(uint8_t type) {
  uint16_t canonical = KsFlightTypes_CanonicalType(type);
  return canonical == kTorpedo || canonical == kMissile;
}

// The object becomes an explosion of `type` where it stands, with `sound`.
void Explode(uint16_t slot, uint16_t type, int32_t sound) {
  // The position is left as it is, so callers move the object to the place of impact first. Type
  // and genus are overwritten here, and anything that depends on them must be read before the
  // call; the owner survives.
  KsFlightObject& o = g_objectTable[slot];
  KsFlightIntegration_Reset(slot);
  KsRenderObjects_ReplaceMobile(slot);
  o.kind = 5;
  o.genus = kEmberGenus;
  o.type = (uint8_t)KsFlightTypes_ObjectType(type);
  o.speed = 0;
  o.speedFraction = 0;
  o.heading = o.pitch = o.roll = 0;
  o.rollRate = 0;
  o.moveStale = o.orientStale = 1;
  if (KsFlightTypes_Dos()) o.state = nullptr;
  Sound(sound, slot);
}

// The common burst of a hit: the warheads and debris burst as the common
// explosion, everything else as the plane explosion.
void Burst(uint16_t slot) {
  KsFlightObject& o = g_objectTable[slot];
  // The choice must be made before Explode replaces genus and type. A draw is spent only in this
  // branch, picking type 133 or 134.
  if (o.genus == kDebrisGenus || IsWarhead(o.type))
    Explode(slot, (uint16_t)(kExplosion + (Draw() & 1)), kSoundBurst);
  else
    Explode(slot, kPlaneExplosion, kSoundPlane);
}

int IsPlayer(uint16_t slot) { return slot == g_playerFlightState.slot; }

// The live craft of side 0 nearest to `point` within `reach`, whose z is at
// most `ceiling`; -1 for none.
int32_t NearestCraft(const int32_t point[3], int32_t ceiling, uint32_t reach) {
  int32_t best = -1;
  uint32_t best_distance = reach;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsFlightObject& o = g_objectTable[s];
    if (o.type == 0 || o.kind != 0 || o.iff != 0 || o.z > ceiling) continue;
    // The differences are taken in 64 bits, since two far 32-bit positions can differ by more than
    // 32 bits hold.
    uint32_t d = collide_roughdistance3d64(int64_t{o.x} - point[0], int64_t{o.y} - point[1], int64_t{o.z} - point[2]);
    // The strict comparison leaves out a craft exactly at the reach and gives ties to the lower
    // slot.
    if (d < best_distance) best_distance = d, best = s;
  }
  return best;
}

// A gun's muzzle point and facing; `any` for guns that turn every way.
struct Muzzle {
  int32_t point[3];
  uint16_t facing;
  bool any;
};

// Starts from the placement point and adds the offset of the gun's barrel. Facings are 16-bit
// angles, 0x4000 being a quarter turn. The vent gun spends one draw on which side it fires from.
Muzzle GunMuzzle(uint8_t type, int32_t variant, const int32_t base[3]) {
  Muzzle m = {{base[0], base[1], base[2]}, 0, false};
  switch (type) {
    case kVentGun:
      m.point[2] += 4736;
      m.point[0] += (Draw() & 1) ? 1424 : -1424;
      m.facing = 0x8000;
      return m;
    case 193:
    case 194: {
      // The variant follows the wall: a gun on the positive x wall has variant 1 or 3, and its
      // muzzle is shifted by -1,750 or -500, towards the middle of the trench. Variants 0 and 2
      // mirror this for the other wall.
      static const int32_t kSide[4] = {1750, -1750, 500, -500};
      m.point[0] += kSide[variant & 3];
      m.point[2] += variant <= 1 ? 1000 : 500;
      m.facing = type == 193 ? 0 : 0x8000;
      return m;
    }
    case 195:
      m.point[2] += 1500;
      m.any = true;
      return m;
    default:
      m.point[2] += type < 170 ? 2048 : 4096;
      break;
  }
  // Types not named here, such as 169 and 172, may fire in any heading.
  switch (type) {
    case 167: m.facing = 0; break;
    case 168: m.facing = 0x4000; break;
    case 170: m.facing = 0xC000; break;
    case 171: m.facing = 0x8000; break;
    default: m.any = true; break;
  }
  return m;
}

// Fast targets are harder to hit: full value up to speed 1,000, then 256 less for each unit, so
// 1,100 gives 65,535 - 25,600 = 39,935. Past 1,127 it stays at half.
uint16_t SpeedFactor(uint16_t speed) {
  if (speed <= 1000) return 0xFFFF;
  if (speed <= 1127) return (uint16_t)(0xFFFF - 256 * (speed - 1000));
  return 0x8000;
}

// One gun's shot at the nearest craft, when it can.
void FireGun(uint8_t type, int32_t variant, const int32_t base[3], int trench, uint8_t cell_class) {
  // The muzzle is worked out before any target is sought, so the vent gun's draw is spent even
  // when nobody is in reach.
  Muzzle m = GunMuzzle(type, variant, base);
  // Trench guns take only targets at z 0 or below; surface guns take them up to kCraftCeiling.
  int32_t ceiling = trench ? 0 : kCraftCeiling;
  uint32_t reach = trench || cell_class == 4 ? kWideReach : kSurfaceReach;
  int32_t target = NearestCraft(m.point, ceiling, reach);
  if (target < 0) return;
  const KsFlightObject& t = g_objectTable[target];
  trig2_ctop(t.x - m.point[0], t.y - m.point[1], t.z - m.point[2]);
  // trig2_ctop leaves its results in globals, so the distance is read before the second call
  // replaces it. It is widened to 64 bits for the product with the step scale.
  uint64_t d = g_trig2PolarDistance;
  // The number of motion steps to aim ahead, growing with distance. Surface guns divide by half as
  // much as trench guns, which doubles the lead, and then stray by -1 to +2 steps.
  int32_t k = trench ? (int32_t)((d * g_simStepScale) >> 15) : (int32_t)((d * g_simStepScale) >> 14) + (Draw() & 3) - 1;
  int32_t aim[3];
  for (int a = 0; a < 3; ++a) {
    const int32_t position = a == 0 ? t.x : a == 1 ? t.y : t.z;
    aim[a] = position + k * KsReferenceMotion_Axis((uint32_t)target, (uint32_t)a) - m.point[a];
  }
  trig2_ctop(aim[0], aim[1], aim[2]);
  uint16_t yaw = g_trig2Yaw, pitch = g_trig2Pitch;
  uint32_t distance = g_trig2PolarDistance;
  // Shots are refused unless the pitch lies strictly between 4,096 and 20,480.
  if (pitch <= 4096 || pitch >= 20480) return;
  // The difference is taken as a signed 16-bit angle so that it works across 0: yaw 0xF000 against
  // facing 0 is -4,096, within the allowed eighth of a turn to either side.
  if (!m.any && Magnitude((int16_t)(uint16_t)(yaw - m.facing)) > 8192) return;
  // Accuracy falls with distance to about half at 65,535 and beyond; at 32,768 it is 65,535 -
  // 16,384 = 49,151. Surface guns beside the trench lose nothing by distance.
  uint16_t a = cell_class == 4 && !trench ? 0xFFFF : (uint16_t)(0xFFFF - (distance > 0xFFFF ? 0xFFFF : distance) / 2);
  if (math2_fraction(a, SpeedFactor(t.speed)) < Draw()) {
    // A shot that fails the draw is still fired, but turned aside by 0 to 1,023 in yaw and pitch,
    // with the top bits of r2 and r4 choosing the directions. The four draws are separate
    // initialisers, so their order is fixed.
    uint16_t r1 = Draw(), r2 = Draw(), r3 = Draw(), r4 = Draw();
    uint16_t dy = (uint16_t)((r1 - 256) & 0x3FF), dp = (uint16_t)((r3 - 256) & 0x3FF);
    yaw = (uint16_t)(r2 & 0x8000 ? yaw - dy : yaw + dy);
    pitch = (uint16_t)(r4 & 0x8000 ? pitch - dp : pitch + dp);
  }
  // With no free slot the shot is dropped, though the draws made for it stay spent.
  int32_t slot = create_findslot(kProjectileGenus);
  if (slot < 0) return;
  int index = trench ? 2 : (type > 169 || cell_class == 4) ? 3 : 2;
  KsFlightObject& shot = g_objectTable[slot];
  shot = {};
  shot.kind = 1;
  shot.genus = kProjectileGenus;
  shot.age = 1;
  shot.owner = 0x2000;
  shot.ownerType = 0;
  // Side 1 keeps these shots out of the placement tests in Grimhold_TestSurfaceCollision, so the
  // guns do not hit their own surroundings there.
  shot.iff = 1;
  shot.type = (uint8_t)KsFlightTypes_ObjectType((uint16_t)(LASER_FIRST_PROJECTILE_TYPE + index));
  shot.speed = g_projectileSpeedByType[index];
  shot.timer = (int16_t)(g_projectileLifetimeSecondsByType[index] * KS_FLIGHT_TICKS_PER_SECOND);
  // Surface cells beside the trench hit four times as hard.
  int32_t damage = g_projectileBaseDamageByType[index] * (cell_class == 4 && !trench ? 4 : 1);
  shot.impactDamage = (int16_t)damage;
  shot.heading = yaw;
  shot.pitch = pitch;
  shot.moveStale = shot.orientStale = 1;
  // Fills the shot's direction from the angles; the launch offset below needs it, so this call
  // comes first.
  fview_calcrotatemove(pitch, yaw, &shot);
  const int64_t offset = g_projectileLaunchOffsetByType[index];
  // The previous position is the muzzle itself and the current one lies the launch offset further
  // on, so a swept test also covers the stretch between them. The direction has 15 fraction bits,
  // hence the shift, and the product is made in 64 bits.
  shot.prevX = m.point[0], shot.prevY = m.point[1], shot.prevZ = m.point[2];
  shot.x = (int32_t)(m.point[0] + ((offset * shot.moveX) >> 15));
  shot.y = (int32_t)(m.point[1] + ((offset * shot.moveY) >> 15));
  shot.z = (int32_t)(m.point[2] + ((offset * shot.moveZ) >> 15));
  // Only slots backed by a guidance record get one. Its target is cleared so that the shot does
  // not take over that of an earlier warhead in the slot.
  if (slot >= KS_FLIGHT_WORLD_FIRST_PROJECTILE && slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE + (int32_t)FLIGHTOBJ_GUIDANCE) {
    KsWarheadGuidance& guidance = g_warheadGuidanceTable[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
    guidance.tier = 0;
    guidance.target = kNoObject;
    shot.state = &guidance;
  }
  KsFlightCues_Laser(slot);
}

// The number of placements a cell's tests and draws consider.
uint32_t Considered(uint32_t count, uint16_t limit) {
  // The detail limit may cut the list, but not below the first eight placements, which are the
  // guns of a surface cell. With 14 placements a limit of 0 gives 8 and a limit of 12 gives 12; a
  // list of 6 gives 6.
  uint32_t n = limit < count ? limit : count;
  return n > 8 ? n : (count < 8 ? count : 8);
}

// The segment of the hitting object and whether it reaches the box of a
// placement at `point` (a coarse test).
bool CoarseMiss(const int32_t s[3], const int32_t e[3], const int32_t point[3], const GrimholdBox& box, int trench) {
  if (trench) {
    // The box placed at the point, its y mirrored like the model's.
    const int32_t low[3] = {point[0] + box.min[0], point[1] - box.max[1], point[2] + box.min[2]};
    const int32_t high[3] = {point[0] + box.max[0], point[1] - box.min[1], point[2] + box.max[2]};
    for (int a = 0; a < 3; ++a)
      if ((s[a] < low[a] && e[a] < low[a]) || (s[a] > high[a] && e[a] > high[a])) return true;
    return false;
  }
  // Surface placements are bounded above and at the sides but not from below.
  int32_t top = point[2] + box.max[2];
  if (s[2] > top && e[2] > top) return true;
  for (int a = 0; a < 2; ++a) {
    // The larger side of the box serves both ways, which also covers the mirrored y: from -300 to
    // 500 gives 500 in either direction.
    int32_t extent = Magnitude(box.min[a]) > Magnitude(box.max[a]) ? Magnitude(box.min[a]) : Magnitude(box.max[a]);
    if (s[a] - point[a] > extent && e[a] - point[a] > extent) return true;
    if (point[a] - s[a] > extent && point[a] - e[a] > extent) return true;
  }
  return false;
}

// The direct hit on the vent, after a hit in the special collision mode.
void DirectHit(uint16_t slot) {
  // Only a torpedo, in a mission with header flag 4, ends the matter and leaves the hit flag set.
  // Any other hit clears it again, so that it does not linger.
  if (!g_surfaceSpecialTargetHit) return;
  const KsFlightObject& o = g_objectTable[slot];
  if (o.type == KsFlightTypes_ObjectType(kTorpedo) && (g_missionHeader.flags & 4)) {
    g_flightGlobalCountdownTimers[2] = kVictoryTimer;
    msg_messageprintf(kMessageDirectHit);
    if (KsFlightCues_SpeakerAvailable()) {
      KsFlightCues_Voice(kVoiceDirectHit);
    } else {
      Sound(kSoundNoSpeaker, -1);
    }
    // Wraps within the minute: a hit at second 58 gives second 2.
    g_surfaceVictoryExitSecond = (uint8_t)((g_missionElapsedClock.seconds + 4) % 60);
  } else {
    g_surfaceSpecialTargetHit = 0;
  }
}

}  // namespace


int Grimhold_SurfaceActive(void) { return g_grimholdSurfaceModeActive != 0; }

// The shift rounds down for negative positions too, so -1 lies in cell 0xFFFF and not in cell 0.
uint16_t Grimhold_CellOf(int32_t coordinate) { return (uint16_t)(coordinate >> 16); }

// The columns 0 and 0xFFFF (cell -1) flank the trench and share class 4. Elsewhere the low bits of
// x and y give a pattern that repeats every two cells: (3, 2) is class 1 and (2, 3) is class 2.
uint8_t Grimhold_CellClass(uint16_t cell_x, uint16_t cell_y) {
  if (cell_x == 0 || cell_x == 0xFFFF) return 4;
  return (uint8_t)(((cell_y & 1) << 1) | (cell_x & 1));
}

// Cell 0 alone holds the vent. Classes otherwise repeat every eight cells, so cells 8 and 16 are
// class 0.
uint8_t Grimhold_TrenchClass(uint16_t cell_y) { return cell_y == 0 ? (uint8_t)GRIMHOLD_VENT_CLASS : (uint8_t)(cell_y & 7); }

// The plate rises one unit for each unit inward from its inset edge until it reaches the flat top.
// Nearer the cell's border than the inset the result is negative, which callers take as no plate.
int32_t Grimhold_PlateHeight(int32_t x, int32_t y) {
  int32_t lx = x & 0xFFFF, ly = y & 0xFFFF;
  int32_t dx = lx < GRIMHOLD_CELL - lx ? lx : GRIMHOLD_CELL - lx;
  int32_t dy = ly < GRIMHOLD_CELL - ly ? ly : GRIMHOLD_CELL - ly;
  int32_t h = GRIMHOLD_PLATE_TOP;
  if (dx - GRIMHOLD_PLATE_INSET < h) h = dx - GRIMHOLD_PLATE_INSET;
  if (dy - GRIMHOLD_PLATE_INSET < h) h = dy - GRIMHOLD_PLATE_INSET;
  return h;
}

// Key 0 marks a free entry, yet the plain packing of a surface cell's low
// bits gives 0 to every cell whose x and y are multiples of 256, among them
// cell (0, 0) beside the reactor vent: its guns could never keep their
// damage and so could not be destroyed. The top bit of a surface key is
// therefore always set, in place of bit 7 of the cell's y, and the top bit
// of a trench key always clear (bit 10 keeps it from 0): no key is 0, and a
// trench cell never shares its key with a surface cell. Cells 128 apart in y
// now share a key, as cells 256 apart always did. The records stay 16
// bytes, a 16-bit key and 14 health bytes.
uint16_t Grimhold_SurfaceKey(uint16_t cell_x, uint16_t cell_y) {
  // Bits 3 to 6 of y go to bits 11 to 14, bits 3 to 7 of x to bits 6 to 10, and the low three bits
  // of y and x fill the rest. Cell (9, 10) gives 0x0851, and 0x8851 with the top bit.
  uint32_t high = ((uint32_t)((cell_y >> 3) & 0x0F) << 8) | (cell_x & 0xF8);
  return (uint16_t)(0x8000 | (high << 3) | ((cell_y & 7) << 3) | (cell_x & 7));
}

uint16_t Grimhold_TrenchKey(uint16_t cell_y) {
  // The y is split as in the surface key and x has no part: y 10 gives 0x0800 + 0x0400 + 2 =
  // 0x0C02.
  return (uint16_t)((((uint32_t)(cell_y >> 3) & 0x0F) << 11) | (cell_y & 7) | 0x400);
}

// Treats the two fields after the key as one run of bytes indexed by placement: numbers 0 to 7
// fall in counters, 8 and up in health.
uint8_t* Grimhold_HealthBytes(KsSurfaceCellDamage* entry) {
  static_assert(offsetof(KsSurfaceCellDamage, counters) == 2 && offsetof(KsSurfaceCellDamage, health) == 10,
                "the 14 health bytes follow the key");
  return reinterpret_cast<uint8_t*>(entry) + 2;
}

// Searches from the home slot onwards, wrapping at the table's end, until it meets the key or a
// free entry. Stopping at a free entry holds only while entries are not freed singly: a gap in a
// run would hide those stored past it. Masking in place of a remainder needs a table size that is
// a power of two.
KsSurfaceCellDamage* Grimhold_DamageEntry(uint16_t key, uint8_t home, int create, const uint8_t* health_list) {
  home = (uint8_t)(home & (CREATE_SURFACE_CELLS - 1));
  uint8_t i = home;
  do {
    KsSurfaceCellDamage& entry = g_surfaceCellDamageStates[i];
    if (entry.key == key && key != 0) return &entry;
    if (entry.key == 0) {
      // A plain lookup leaves the table untouched, so asking after a cell's health does not use up
      // an entry.
      if (!create) return nullptr;
      entry = {};
      entry.key = key;
      uint8_t* bytes = Grimhold_HealthBytes(&entry);
      int n = Count(health_list);
      // Bytes beyond the end of the list stay 0 from the clearing above.
      for (int k = 0; k < n && k < (int)GRIMHOLD_TRACKED; ++k) bytes[k] = health_list[1 + k];
      return &entry;
    }
    i = (uint8_t)((i + 1) & (CREATE_SURFACE_CELLS - 1));
  } while (i != home);
  // A full table leaves the cell without an entry: its objects keep their
  // default health.
  return nullptr;
}

uint8_t Grimhold_Health(uint16_t cell_x, uint16_t cell_y, int trench, uint32_t placement) {
  uint8_t cell_class = trench ? Grimhold_TrenchClass(cell_y) : Grimhold_CellClass(cell_x, cell_y);
  const uint8_t* list = HealthList(cell_class, trench);
  // Placements past the tracked number have no byte to hold damage and so count as standing for
  // good.
  if (placement >= GRIMHOLD_TRACKED) return 1;
  KsSurfaceCellDamage* entry = Grimhold_DamageEntry(Key(cell_x, cell_y, trench), Home(cell_x, cell_y, trench), 0, list);
  if (entry) return Grimhold_HealthBytes(entry)[placement];
  // A cell without an entry is undamaged, so its starting health is read straight from the list.
  return placement < (uint32_t)Count(list) ? list[1 + placement] : 1;
}

// Picks the mesh for the wall and adds 2 above the lowest level. If the type has too few meshes, 3
// falls back to 1 and 2 to 0, which keeps the wall right: position 204 (side 0, level 3) gives 3,
// or 1 for a type with two meshes.
int32_t Grimhold_TrenchVariant(uint8_t position, uint8_t type) {
  int side = position & 3, level = position >> 6;
  int32_t variant;
  if (side == 0) variant = 1;
  else if (side == 1) variant = 0;
  else variant = KsFlightTypes_Dos() ? 0 : KsFlightTypes_CanonicalType(type) == 185 ? 2 : 3;
  if (level >= 1) variant += 2;
  int32_t meshes = ModelMesh_GetObjectTypeMeshCount(type);
  if (variant < meshes) return variant;
  if (variant == 3) return meshes > 1 ? 1 : 0;
  return 0;
}

void Grimhold_PlacementPoint(uint16_t cell_x, uint16_t cell_y, int trench, uint8_t position, int32_t out[3]) {
  // The cell number is read as signed, so cell 0xFFFF starts one cell below 0.
  const int32_t origin_x = (int32_t)(int16_t)cell_x * GRIMHOLD_CELL;
  const int32_t origin_y = (int32_t)(int16_t)cell_y * GRIMHOLD_CELL;
  if (trench) {
    int side = position & 3;
    // The trench lies around x 0, so the x comes from the side alone and cell_x plays no part;
    // sides 2 and 3 are both the middle.
    out[0] = side == 0 ? GRIMHOLD_TRENCH_HALF_WIDTH : side == 1 ? -GRIMHOLD_TRENCH_HALF_WIDTH : 0;
    out[1] = origin_y + ((position >> 2) & 0xF) * GRIMHOLD_RASTER;
    out[2] = (position >> 6) * 1024 + GRIMHOLD_TRENCH_FLOOR;
    return;
  }
  uint8_t cell_class = Grimhold_CellClass(cell_x, cell_y);
  out[0] = origin_x + (position & 0xF) * GRIMHOLD_RASTER;
  out[1] = origin_y + (position >> 4) * GRIMHOLD_RASTER;
  // Classes 1 and 4 have no raised plate, so their objects stand at z 0. The plate test in
  // Grimhold_TestSurfaceCollision names the same two classes and must agree.
  out[2] = cell_class == 1 || cell_class == 4 ? 0 : GRIMHOLD_PLATE_TOP;
}

// With the refresh time at 0, the next gun update that runs rebuilds the list at once.
void Grimhold_ResetGuns(void) {
  std::memset(g_surfaceGunCells, 0, sizeof g_surfaceGunCells);
  g_surfaceGunCellCount = 0;
  g_surfaceGunCellRefreshTicks = 0;
  g_surfaceSpecialTargetCollisionMode = 0;
}

void Grimhold_AddSurfaceGunCell(uint16_t cell_x, uint16_t cell_y) {
  auto listed = [](uint16_t x, uint16_t y) {
    for (uint16_t i = 0; i < g_surfaceGunCellCount; ++i)
      if (g_surfaceGunCells[i].x == x && g_surfaceGunCells[i].y == y) return true;
    return false;
  };
  auto add = [&](uint16_t x, uint16_t y, uint16_t ticks) {
    if (g_surfaceGunCellCount >= GRIMHOLD_GUN_CELLS || listed(x, y)) return;
    g_surfaceGunCells[g_surfaceGunCellCount++] = {x, y, ticks};
  };
  if (g_surfaceGunCellCount >= GRIMHOLD_GUN_CELLS || listed(cell_x, cell_y)) return;
  // Cell column 0 also brings in the trench, as an entry of its own with a marker in place of x
  // and a shorter first wait, 236 ticks against 708. It goes in first, so it gets the last free
  // place if only one is left.
  if (cell_x == 0) {
    add(GRIMHOLD_TRENCH_GUN_CELL, cell_y, kTrenchGunTicks);
    if (g_surfaceGunCellCount >= GRIMHOLD_GUN_CELLS) return;
  }
  add(cell_x, cell_y, kSurfaceGunTicks);
}

void Grimhold_RebuildSurfaceGunCells(void) {
  // Starting from an empty list also restarts the countdown of cells that were already listed.
  g_surfaceGunCellCount = 0;
  for (uint16_t s = 0; s < FLIGHTOBJ_CRAFT; ++s) {
    const KsFlightObject& o = g_objectTable[s];
    if (o.type == 0 || o.kind != 0 || o.iff != 0 || o.z > kCraftCeiling) continue;
    uint16_t cx = Grimhold_CellOf(o.x), cy = Grimhold_CellOf(o.y);
    // Bit 0x8000 tells which half of the cell the craft is in, and the neighbour on that side is
    // taken: x 0x1C000 lies in cell 1 and adds cell 2, x 0x14000 adds cell 0. Together the four
    // calls cover the two by two block nearest the craft.
    uint16_t nx = (uint16_t)(o.x & 0x8000 ? cx + 1 : cx - 1);
    uint16_t ny = (uint16_t)(o.y & 0x8000 ? cy + 1 : cy - 1);
    Grimhold_AddSurfaceGunCell(cx, cy);
    Grimhold_AddSurfaceGunCell(nx, cy);
    Grimhold_AddSurfaceGunCell(cx, ny);
    Grimhold_AddSurfaceGunCell(nx, ny);
  }
}

void Grimhold_FireSurfaceGunCell(KsSurfaceGunCell* cell) {
  if (!cell) return;
  int trench = cell->x == GRIMHOLD_TRENCH_GUN_CELL;
  // The trench marker is not a real column, so the x is put back to 0 before it is used for keys
  // and points.
  uint16_t cx = trench ? 0 : cell->x, cy = cell->y;
  uint8_t cell_class = trench ? Grimhold_TrenchClass(cy) : Grimhold_CellClass(cx, cy);
  const uint8_t* list = Placements(cell_class, trench);
  int count = Count(list);
  // Only the leading placements are guns: 8 on the surface, 4 in the trench and up to 13 in the
  // vent cell. The list's own count caps this.
  int guns = trench ? (cell_class == GRIMHOLD_VENT_CLASS ? 13 : 4) : 8;
  if (guns > count) guns = count;
  for (int k = 0; k < guns; ++k) {
    if (Grimhold_Health(cx, cy, trench, (uint32_t)k) == 0) continue;
    uint8_t position = PlacementPosition(list, (uint32_t)k), type = PlacementType(list, (uint32_t)k);
    int32_t base[3];
    Grimhold_PlacementPoint(cx, cy, trench, position, base);
    int32_t variant = trench ? Grimhold_TrenchVariant(position, type) : 0;
    FireGun((uint8_t)KsFlightTypes_ObjectType(type), variant, base, trench, cell_class);
  }
}

void Grimhold_UpdateSurfaceGuns(void) {
  // Outside the DOS edition a full projectile table skips the whole update, so the countdowns
  // stand still as well.
  if (!KsFlightTypes_Dos() && create_findslot(kProjectileGenus) == -1) return;
  const uint16_t elapsed = g_elapsedTicks;
  const KsFlightObject* player =
      g_playerFlightState.slot < FLIGHTOBJ_SLOTS ? &g_objectTable[g_playerFlightState.slot] : nullptr;
  // With the player below z 0 the list is refreshed four times as often and cells wait a third as
  // long between volleys.
  const bool low = player && player->z < 0;
  if (g_surfaceGunCellRefreshTicks <= elapsed) {
    g_surfaceGunCellRefreshTicks = low ? 236 : 944;
    Grimhold_RebuildSurfaceGunCells();
  } else {
    // Reached only when more ticks remain than have passed, so the unsigned value cannot wrap.
    g_surfaceGunCellRefreshTicks = (uint16_t)(g_surfaceGunCellRefreshTicks - elapsed);
  }
  const uint16_t volley = low ? 236 : 708;
  bool fired = false;
  for (uint16_t i = 0; i < g_surfaceGunCellCount; ++i) {
    KsSurfaceGunCell& cell = g_surfaceGunCells[i];
    if (cell.ticks > elapsed) {
      cell.ticks = (uint16_t)(cell.ticks - elapsed);
      continue;
    }
    cell.ticks = volley;
    fired = true;
    Grimhold_FireSurfaceGunCell(&cell);
  }
  // Cells listed together run down together. If none was due, the one closest to firing goes early
  // once under half a volley remains: cells set to 708 start at 353, one for each update, which
  // spreads their fire.
  if (fired || g_surfaceGunCellCount == 0) return;
  KsSurfaceGunCell* closest = &g_surfaceGunCells[0];
  for (uint16_t i = 1; i < g_surfaceGunCellCount; ++i)
    if (g_surfaceGunCells[i].ticks < closest->ticks) closest = &g_surfaceGunCells[i];
  if (closest->ticks < (low ? 118 : 354)) {
    closest->ticks = volley;
    Grimhold_FireSurfaceGunCell(closest);
  }
}

int Grimhold_TestSurfaceCollision(uint16_t slot) {
  if (slot >= FLIGHTOBJ_SLOTS) return 0;
  KsFlightObject& o = g_objectTable[slot];
  const int32_t end[3] = {o.x, o.y, o.z}, start[3] = {o.prevX, o.prevY, o.prevZ};
  // Only side 0 objects are tested against the placements; the others meet just the plates and the
  // ground.
  if (o.iff == 0) {
    // The cells at the corners of the move's extent in x and y. A move inside one cell gives the
    // same cell four times, and the check below tests it once.
    const uint16_t cells[4][2] = {{Grimhold_CellOf(end[0]), Grimhold_CellOf(end[1])},
                                  {Grimhold_CellOf(start[0]), Grimhold_CellOf(end[1])},
                                  {Grimhold_CellOf(start[0]), Grimhold_CellOf(start[1])},
                                  {Grimhold_CellOf(end[0]), Grimhold_CellOf(start[1])}};
    for (int i = 0; i < 4; ++i) {
      bool seen = false;
      for (int j = 0; j < i; ++j) seen = seen || (cells[j][0] == cells[i][0] && cells[j][1] == cells[i][1]);
      if (seen) continue;
      if (Grimhold_TestCellObjectCollision(slot, cells[i][0], cells[i][1], 0)) return 1;
    }
  }
  // Cells without a raised plate are left out. The height can be negative near a cell's border,
  // where a point at z 0 or above is then free.
  auto in_plate = [](const int32_t p[3]) {
    uint8_t c = Grimhold_CellClass(Grimhold_CellOf(p[0]), Grimhold_CellOf(p[1]));
    return c != 1 && c != 4 && p[2] >= 0 && p[2] <= kPlateCeiling && p[2] <= Grimhold_PlateHeight(p[0], p[1]);
  };
  bool hit = in_plate(end) || in_plate(start);
  // Below z 0 the only room is the trench, between its walls and above its floor.
  if (!hit && end[2] < 0) {
    bool in_trench = Magnitude(end[0]) <= GRIMHOLD_TRENCH_HALF_WIDTH && end[2] >= GRIMHOLD_TRENCH_FLOOR;
    hit = !in_trench;
  }
  if (!hit) return 0;
  // The player's craft is neither moved nor turned into an explosion; the caller learns of the hit
  // from the result.
  if (IsPlayer(slot)) return 1;
  // Put back to before the move, so that the explosion stands outside the plate or ground.
  o.x = o.prevX, o.y = o.prevY, o.z = o.prevZ;
  Burst(slot);
  return 1;
}

int Grimhold_TestCellObjectCollision(uint16_t slot, uint16_t cell_x, uint16_t cell_y, int trench) {
  if (slot >= FLIGHTOBJ_SLOTS) return 0;
  KsFlightObject& o = g_objectTable[slot];
  const int32_t end[3] = {o.x, o.y, o.z}, start[3] = {o.prevX, o.prevY, o.prevZ};
  // The columns beside the trench try the trench part first, by one nested call with trench set,
  // which does not come back here. A move wholly below z 0 then has nothing to meet on the
  // surface.
  if (!trench && (cell_x == 0 || cell_x == 0xFFFF)) {
    if (Grimhold_TestCellObjectCollision(slot, cell_x, cell_y, 1)) return 1;
    if (end[2] < 0 && start[2] < 0) return 0;
  }
  uint8_t cell_class = trench ? Grimhold_TrenchClass(cell_y) : Grimhold_CellClass(cell_x, cell_y);
  bool vent = trench && cell_class == GRIMHOLD_VENT_CLASS;
  if (trench && end[2] > 0 && start[2] > 0) return 0;
  // On plate cells the placements stand on the plate top, so a move that stays at or below it is
  // left to the plate test.
  if (!trench && cell_class != 1 && cell_class != 4 && end[2] <= kPlateCeiling && start[2] <= kPlateCeiling) return 0;
  const uint8_t* list = Placements(cell_class, trench);
  const uint8_t* health_list = HealthList(cell_class, trench);
  uint32_t count = (uint32_t)Count(list);
  // The vent cell ignores the detail limit, so its placements are tested whatever the preferences
  // say.
  uint32_t tested = vent ? (count < 13 ? count : 13) : Considered(count, g_surfaceObjectDetailLimit);
  g_surfaceSpecialTargetCollisionMode = vent ? 1 : 0;
  // The line is spoken once, and only when the player is below z 0, even if the object being
  // tested is another one. Without a speaker the flag stays clear, so it can still come later.
  if (vent && !g_trenchSpecialCellVoicePlayed && KsFlightCues_SpeakerAvailable()) {
    const KsFlightObject* player =
        g_playerFlightState.slot < FLIGHTOBJ_SLOTS ? &g_objectTable[g_playerFlightState.slot] : nullptr;
    if (player && player->z < 0) {
      g_trenchSpecialCellVoicePlayed = 1;
      KsFlightCues_Voice(kVoiceVent);
    }
  }
  int result = 0;
  for (uint32_t k = 0; k < tested; ++k) {
    if (k < GRIMHOLD_TRACKED) {
      uint8_t health = Grimhold_Health(cell_x, cell_y, trench, k);
      // Zero means gone and values from GRIMHOLD_DESTROYED up mean a wreck; both let the object
      // through.
      if (health == 0 || health >= GRIMHOLD_DESTROYED) continue;
    }
    uint8_t position = PlacementPosition(list, k), type = (uint8_t)KsFlightTypes_ObjectType(PlacementType(list, k));
    // Keeps the type as listed, because the tests for 198 and 199 below are on canonical numbers
    // and the mapped type may differ.
    uint16_t canonical = PlacementType(list, k);
    int32_t point[3];
    Grimhold_PlacementPoint(cell_x, cell_y, trench, position, point);
    int32_t variant = trench ? Grimhold_TrenchVariant(position, type) : 0;
    GrimholdBox box = MeshBox(type, variant);
    if (CoarseMiss(start, end, point, box, trench)) continue;
    int32_t offset[3] = {0, 0, 0};
    bool hit = false;
    if (KsFlightTypes_Dos()) {
      int16_t v[6] = {};
      KS_DOS(bounds)(type, variant, v);
      hit = KS_DOS(hit)(v, point[0], point[1], point[2], canonical == 198 || canonical == 199, offset);
    } else if (canonical == 198 || canonical == 199) {
      // These two types have no finer test: passing the coarse one is a hit, placed halfway along
      // the move.
      hit = true;
      for (int a = 0; a < 3; ++a) offset[a] = (end[a] - start[a]) / 2;
    } else {
      // The large ships' mesh test from the start to the probe, each relative
      // to the placement with y mirrored; the hit point is where its offset
      // leads from the start.
      hit = starship_CheckSweptMeshCollision(type, variant, end[0] - point[0], point[1] - end[1], end[2] - point[2],
                                             start[0] - point[0], point[1] - start[1], start[2] - point[2]) != 0;
      if (hit) offset[0] = g_collisionHitOffsetX, offset[1] = g_collisionHitOffsetY, offset[2] = g_collisionHitOffsetZ;
    }
    if (!hit) continue;
    // Must run while the object still has its own type, since Burst and Explode replace it.
    DirectHit(slot);
    collide_updatehits(slot, 0);
    // Side 1 projectiles do no harm here. For the rest 64 points of impact take one of health,
    // rounded down: 640 takes 10, and 63 takes none although the hit still counts.
    int32_t damage = o.kind == 1 && o.iff == 1 ? 0 : o.impactDamage >> 6;
    bool destroyed = false;
    if (k < GRIMHOLD_TRACKED) {
      // The first hit makes the cell's entry, filled from the health list. If the table is full
      // there is none, and the placement takes no damage.
      KsSurfaceCellDamage* entry =
          Grimhold_DamageEntry(Key(cell_x, cell_y, trench), Home(cell_x, cell_y, trench), 1, health_list);
      if (entry && !g_surfaceSpecialTargetCollisionMode) {
        uint8_t& byte = Grimhold_HealthBytes(entry)[k];
        int32_t left = byte - damage;
        if (left <= 0) {
          // A destroyed placement is marked as a wreck rather than set to 0; Grimhold_AgeWrecks
          // counts it on from there.
          byte = GRIMHOLD_DESTROYED;
          destroyed = true;
        } else {
          byte = (uint8_t)left;
        }
      }
    }
    result = 1;
    if (IsPlayer(slot)) {
      if (destroyed) {
        collide_updatekills(o.owner, kNoObject, 0);
        Grimhold_SpawnSurfaceDestructionEffects(point[0], point[1], point[2], k, cell_class, trench, &box);
      }
      break;
    }
    // The offset is measured from the start of the move, so this puts the object at the point of
    // impact before it bursts.
    o.x = start[0] + offset[0], o.y = start[1] + offset[1], o.z = start[2] + offset[2];
    if (destroyed) {
      Explode(slot, (uint16_t)(kExplosion + (Draw() & 1)), kSoundDestroyed);
      collide_updatekills(o.owner, kNoObject, 0);
      Grimhold_SpawnSurfaceDestructionEffects(point[0], point[1], point[2], k, cell_class, trench, &box);
    } else {
      Burst(slot);
    }
    // At most one placement is hit in a call, the first in list order and not the nearest.
    break;
  }
  g_surfaceSpecialTargetCollisionMode = 0;
  return result;
}

void Grimhold_SpawnSurfaceDestructionEffects(int32_t x, int32_t y, int32_t z, uint32_t placement, uint8_t cell_class,
                                             int trench, const GrimholdBox* bounds) {
  // The trench falls back to this pattern when its class has no index list.
  uint8_t pattern = 9;
  if (!trench) {
    const uint8_t* indices =
        cell_class < GRIMHOLD_SURFACE_CLASSES ? g_surfaceDestructionPatternIndices[cell_class] : nullptr;
    const uint8_t* list = Placements(cell_class, 0);
    // The index lists have no count of their own, so the placement count guards the read.
    if (!indices || placement >= (uint32_t)Count(list)) return;
    pattern = indices[placement];
  } else if (cell_class < GRIMHOLD_TRENCH_CLASSES && g_trenchDestructionPatternIndices[cell_class]) {
    pattern = g_trenchDestructionPatternIndices[cell_class][placement < (uint32_t)Count(Placements(cell_class, 1))
                                                                ? placement
                                                                : 0];
  }
  if (pattern >= GRIMHOLD_PATTERNS || !g_surfaceDestructionPatterns[pattern]) return;
  const uint8_t* p = g_surfaceDestructionPatterns[pattern];
  int32_t centre[3] = {0, 0, 0};
  // Trench bursts are moved to the middle of the mesh's box: from -300 to 500 adds 100. Surface
  // bursts get a random scatter instead.
  if (trench && bounds) {
    for (int a = 0; a < 3; ++a) {
      centre[a] = bounds->min[a] + (bounds->max[a] - bounds->min[a]) / 2;
      if (KsFlightTypes_Dos()) centre[a] /= 2;
    }
  }
  const bool dos = KsFlightTypes_Dos() != 0;
  for (int r = 0; r < p[0]; ++r) {
    const uint8_t* record = p + 1 + 8 * r;
    int16_t dx, dy, dz;
    // The bytes are copied because the offsets may lie at odd addresses, and this relies on a
    // machine that keeps the low byte first. Bytes 0, 251 read as 0xFB00, which is -1,280.
    std::memcpy(&dx, record, 2);
    std::memcpy(&dy, record + 2, 2);
    std::memcpy(&dz, record + 4, 2);
    uint8_t debris = record[6], quarter = record[7];
    int32_t slot = create_findslot(kEmberGenus);
    // When slots run out the remaining bursts are dropped, and the same goes for debris below;
    // what was already made stays.
    if (slot < 0) return;
    int32_t at[3] = {x + dx, y + dy, z + dz};
    if (trench) {
      for (int a = 0; a < 3; ++a) at[a] += centre[a];
    } else {
      // Scatter runs one way only, 0 to 511 in x and y and 0 to 127 in z.
      at[0] += Draw() & 0x1FF;
      at[1] += Draw() & 0x1FF;
      at[2] += Draw() & 0x7F;
    }
    KsFlightObject& ember = g_objectTable[slot];
    ember = {};
    ember.kind = 5;
    ember.genus = kEmberGenus;
    ember.type = (uint8_t)KsFlightTypes_ObjectType((uint16_t)(kExplosion + (Draw() & 1)));
    ember.x = ember.prevX = at[0];
    ember.y = ember.prevY = at[1];
    ember.z = ember.prevZ = at[2];
    ember.timer = 12;
    ember.moveStale = ember.orientStale = 1;
    KsRenderObjects_ReplaceMobile((uint32_t)slot);
    for (int d = 0; d < debris; ++d) {
      int32_t piece_slot = create_findslot(kDebrisGenus);
      if (piece_slot < 0) return;
      KsFlightObject& piece = g_objectTable[piece_slot];
      piece = {};
      piece.kind = 3;
      piece.genus = kDebrisGenus;
      piece.type = (uint8_t)KsFlightTypes_ObjectType((uint16_t)(110 + (Draw() & 3)));
      piece.x = piece.prevX = at[0];
      piece.y = piece.prevY = at[1];
      piece.z = piece.prevZ = at[2];
      piece.timer = 64;
      piece.impactDamage = 250;
      piece.owner = 0x2000;
      piece.speed = (uint16_t)(63 + (Draw() & 0x3F));
      // The draw gives 0 to 16,383 and the quarter adds 16,384 for each step. The patterns here
      // all have quarter 0, so the pitch stays in that first range; from quarter 2 the value turns
      // negative and is folded back.
      int16_t climb = (int16_t)(uint16_t)((Draw() >> 2) + quarter * 0x4000);
      piece.pitch = (uint16_t)(climb < 0 ? -climb : climb);
      piece.heading = Draw();
      piece.moveStale = piece.orientStale = 1;
      if (dos) piece.state = nullptr;
      KsRenderObjects_ReplaceMobile((uint32_t)piece_slot);
    }
    if (dos) ember.state = nullptr;
  }
}

// Counts wreck bytes up by one on each call until 255 wraps to 0, where they stay. The key is
// kept, so the cell remembers the loss and does not return to its starting health.
void Grimhold_AgeWrecks(void) {
  for (KsSurfaceCellDamage& entry : g_surfaceCellDamageStates) {
    if (entry.key == 0) continue;
    uint8_t* bytes = Grimhold_HealthBytes(&entry);
    for (uint32_t k = 0; k < GRIMHOLD_TRACKED; ++k)
      if (bytes[k] >= GRIMHOLD_DESTROYED) bytes[k] = (uint8_t)(bytes[k] + 1);
  }
}
