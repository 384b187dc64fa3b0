// The battle station's surface: an endless grid of cells of 65,536 units in
// x and y, each filled from a fixed placement list of its class, with the
// trench cut along x = 0 (its floor at z -6,144, its walls at x +-3,072).
// Placed objects keep their health in a 64-entry damage table; the surface
// guns fire real projectiles; flight objects collide with the ground, the
// raised plates and the placed objects; destroyed placements burst into
// embers and debris.
//
// Cells: the cell of a point is (x >> 16, y >> 16) as 16-bit values. Cells
// of columns 0 and 0xFFFF are class 4 (low ground with the trench); every
// other cell has class ((y & 1) << 1) | (x & 1): class 1 low ground, classes
// 0, 2, 3 raised plates with their objects at z 4,096. Trench cells are
// indexed by cell y: cell 0 is the vent segment (trench class 8), every
// other one has trench class y & 7.
//
// A damage entry keeps a cell key and 14 health bytes, one per tracked
// placement: 1..249 intact, 250..255 destroyed (the wreck: drawn and still
// firing, no longer hit), 0 gone. All list tables are reached through
// pointer tables, which a DOS flight fills with its own lists. Main thread
// only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/flight/mission/create.h"

enum : uint32_t {
  GRIMHOLD_SURFACE_CLASSES = 5,
  GRIMHOLD_TRENCH_CLASSES = 9,
  GRIMHOLD_VENT_CLASS = 8,
  GRIMHOLD_PATTERNS = 10,
  GRIMHOLD_GUN_CELLS = 32,
  GRIMHOLD_TRACKED = 14,  // placements with a health byte
  GRIMHOLD_DESTROYED = 250,
  GRIMHOLD_TRENCH_GUN_CELL = 0x8000,  // the x word of a trench gun cell
};
enum : int32_t {
  GRIMHOLD_CELL = 0x10000,
  GRIMHOLD_RASTER = 4096,
  GRIMHOLD_PLATE_TOP = 4096,
  GRIMHOLD_PLATE_INSET = 1768,
  GRIMHOLD_TRENCH_HALF_WIDTH = 3072,
  GRIMHOLD_TRENCH_FLOOR = -6144,
};

struct KsSurfaceGunCell {
  uint16_t x;  // GRIMHOLD_TRENCH_GUN_CELL: the trench cell of y
  uint16_t y;
  uint16_t ticks;  // until the next volley
};

// A model box in model axes: min x, y, z, max x, y, z.
struct GrimholdBox {
  int32_t min[3], max[3];
};

// The lists: a count byte then (position, type) pairs; health lists a count
// byte then one byte per placement; patterns a count byte then 8-byte
// records {i16 dx, dy, dz, u8 debris, u8 quarter}; pattern indices one byte
// per placement.
extern const uint8_t* g_surfacePlacementLists[GRIMHOLD_SURFACE_CLASSES];
extern const uint8_t* g_trenchPlacementLists[GRIMHOLD_TRENCH_CLASSES];
extern const uint8_t* g_surfaceHealthLists[GRIMHOLD_SURFACE_CLASSES];
extern const uint8_t* g_trenchHealthLists[GRIMHOLD_TRENCH_CLASSES];
extern const uint8_t* g_surfaceDestructionPatterns[GRIMHOLD_PATTERNS];
extern const uint8_t* g_surfaceDestructionPatternIndices[GRIMHOLD_SURFACE_CLASSES];
extern const uint8_t* g_trenchDestructionPatternIndices[GRIMHOLD_TRENCH_CLASSES];

extern KsSurfaceGunCell g_surfaceGunCells[GRIMHOLD_GUN_CELLS];
extern uint16_t g_surfaceGunCellCount;
extern uint16_t g_surfaceGunCellRefreshTicks;
extern uint8_t g_surfaceSpecialTargetCollisionMode;
// Objects considered per cell (from the player's detail preferences).
extern uint16_t g_surfaceObjectDetailLimit;
extern uint16_t g_trenchObjectDetailLimit;

// The cells.
uint16_t Grimhold_CellOf(int32_t coordinate);
uint8_t Grimhold_CellClass(uint16_t cell_x, uint16_t cell_y);
uint8_t Grimhold_TrenchClass(uint16_t cell_y);
int32_t Grimhold_PlateHeight(int32_t x, int32_t y);
// A cell's damage-table key: never 0 (the mark of a free entry); surface
// keys have the top bit set, trench keys have it clear.
uint16_t Grimhold_SurfaceKey(uint16_t cell_x, uint16_t cell_y);
uint16_t Grimhold_TrenchKey(uint16_t cell_y);
// The damage entry of a cell key (home entry `home`), or null; with
// `create`, a missing entry is made at the free entry the probe stopped at,
// with the class's default health.
KsSurfaceCellDamage* Grimhold_DamageEntry(uint16_t key, uint8_t home, int create, const uint8_t* health_list);
uint8_t* Grimhold_HealthBytes(KsSurfaceCellDamage* entry);  // 14 bytes
// A placement's health byte (its default without an entry; 1 for untracked
// placements).
uint8_t Grimhold_Health(uint16_t cell_x, uint16_t cell_y, int trench, uint32_t placement);
// The mesh variant of a trench placement (position byte, type).
int32_t Grimhold_TrenchVariant(uint8_t position, uint8_t type);
// A placement's point in the world.
void Grimhold_PlacementPoint(uint16_t cell_x, uint16_t cell_y, int trench, uint8_t position, int32_t out[3]);

// The guns.
void Grimhold_UpdateSurfaceGuns(void);
void Grimhold_RebuildSurfaceGunCells(void);
void Grimhold_AddSurfaceGunCell(uint16_t cell_x, uint16_t cell_y);
void Grimhold_FireSurfaceGunCell(KsSurfaceGunCell* cell);

// The collisions: 1 on a hit.
int Grimhold_TestSurfaceCollision(uint16_t slot);
int Grimhold_TestCellObjectCollision(uint16_t slot, uint16_t cell_x, uint16_t cell_y, int trench);
void Grimhold_SpawnSurfaceDestructionEffects(int32_t x, int32_t y, int32_t z, uint32_t placement, uint8_t cell_class,
                                             int trench, const GrimholdBox* bounds);

// One wreck step of the animation: every destroyed health byte of every
// used entry rises by one, so six steps after its destruction it wraps to 0.
void Grimhold_AgeWrecks(void);
// The mission start: no gun cells, no special collision.
void Grimhold_ResetGuns(void);
// The station is in play in this flight.
int Grimhold_SurfaceActive(void);
