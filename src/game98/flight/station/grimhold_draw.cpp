/*
 * Draws the station for one frame from the camera in g_flightCamera. Grimhold_DrawSurfaceAndTrench
 * lays the ground tiles, leaving a slot over the trench, then walks the cells around the camera
 * and ends with Grimhold_DrawTrench, which lays the trench segments and the objects of four trench
 * cells. Each step first tests a point in eye space, so work out of view is dropped early. Placed
 * objects pass through one shared render object, so each must be drawn before the next is placed.
 * The mip scale, forced level of detail and polygon count are globals changed for a draw and put
 * back afterwards.
 */
#include "game98/flight/station/grimhold_draw.h"

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/station/grimhold_models.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"

// The cell being drawn. Grimhold_DrawSurfaceCellDetails reads it from here while its arguments
// carry the eye position of that cell's corner, so both must be set for the same cell before the
// call.
uint16_t g_grimholdSurfaceCellX, g_grimholdSurfaceCellY;
// Indexed by the clamped preset. Preset 0 has the largest factor: its 5.0 against the 0.5 of
// preset 1 keeps an object to ten times the distance.
const float g_grimholdDetailScreenSizeScale[4] = {5.0f, 0.5f, 0.75f, 1.0f};
const float g_surfaceDetailMinProjectedSize = 7.0f;
const float g_surfaceSpecialDetailMinProjectedSize = 10.0f;

namespace {
constexpr float kEdge = (float)GRIMHOLD_TILE_EDGE;
constexpr float kWall = (float)GRIMHOLD_TRENCH_HALF_WIDTH, kFloor = (float)GRIMHOLD_TRENCH_FLOOR;
constexpr float kTexel = 1.0f / 128.0f;  // the tile's overlap in texture units
constexpr float kThird = 1.0f / 3.0f;
}  // namespace

// The floor has no vertices of its own: it is the quad 8, 7, 6, 9 made of the walls' bottom
// corners, so the seams share exact points.
const float g_grimholdBuiltInVertices[GRIMHOLD_BUILT_IN_VERTICES * 3] = {
    // The tile: 0..3.
    -kEdge, -kEdge, 0, kEdge, -kEdge, 0, kEdge, kEdge, 0, -kEdge, kEdge, 0,
    // The trench: 4..7 the wall at +x (top near, top far, bottom far, bottom near), 8..11 the wall at -x
    // (bottom near, bottom far, top near, top far).
    kWall, -kEdge, 0, kWall, kEdge, 0, kWall, kEdge, kFloor, kWall, -kEdge, kFloor,
    -kWall, -kEdge, kFloor, -kWall, kEdge, kFloor, -kWall, -kEdge, 0, -kWall, kEdge, 0};
// Across the trench the texture runs in thirds, 0 at the top of the +x wall, 1/3 and 2/3 at the
// floor's edges, 1 at the top of the -x wall. Both sides of a seam therefore meet at the same
// coordinate.
const float g_grimholdBuiltInCoordinates[GRIMHOLD_BUILT_IN_COORDINATES * 2] = {
    -kTexel, -kTexel, 32 + kTexel, -kTexel, 32 + kTexel, 32 + kTexel, -kTexel, 32 + kTexel,  // the tile
    0, 0, 0, 32, kThird, 32, kThird, 0,                                                      // wall A
    2 * kThird, 0, kThird, 0, kThird, 32, 2 * kThird, 32,                                    // the floor
    1, 0, 2 * kThird, 0, 2 * kThird, 32, 1, 32};                                             // wall C
const uint16_t g_grimholdSurfaceFace[GRIMHOLD_FACE_WORDS] = {0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0};
// In each row words 1 to 4 are vertex indices and words 9 to 12 the matching coordinate indices.
// For B, vertex 7 pairs with coordinate 9, (1/3, 0), the same value wall A gives that vertex.
const uint16_t g_grimholdTrenchFaces[3 * GRIMHOLD_FACE_WORDS] = {
    0, 4, 5, 6, 7, 0, 0, 0, 0, 4,  5,  6,  7,  0, 0, 0,   // A
    0, 8, 7, 6, 9, 0, 0, 0, 0, 8,  9,  10, 11, 0, 0, 0,   // B
    0, 10, 8, 9, 11, 0, 0, 0, 0, 12, 13, 14, 15, 0, 0, 0  // C
};

namespace {

enum : int32_t {
  kTileFloor = 0x10000,
  kDetailFloor = 0x4000,
  kTrenchLine = 0x8000,
  kTrenchCeiling = 0x20000,
  kTrenchCellCeiling = 0x8000,
  // Equals the ordinary depth limit at preset 3, (3 + 3) * 16384 = 98,304, so the vent's exception
  // only makes a difference at lower presets.
  kVentDepth = 0x18000,
  kVentPolygons = 50,
};

int32_t Magnitude(int32_t v) { return v < 0 ? -v : v; }

struct Eye {
  int32_t x, y, z;
};

// The eye-space position of a world point.
Eye EyeOf(int32_t x, int32_t y, int32_t z) {
  const int32_t* c = g_flightCamera.eye;
  int32_t rx = x - c[0], ry = y - c[1], rz = z - c[2];
  return {transfm2_geteyex(rx, ry, rz), transfm2_geteyey(rx, ry, rz), transfm2_geteyez(rx, ry, rz)};
}

// Clamped because the result indexes the four-entry scale table.
uint8_t Preset() { return g_flightGraphicsDetailPreset > 3 ? 3 : g_flightGraphicsDetailPreset; }

// A type outside the table counts as size 0: it fails the projected size test at any nonzero
// distance and adds no margin to the view test.
int32_t ModelSize(uint8_t type) { return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0; }

// The projected size test of a placed object.
bool LargeEnough(uint8_t type, int32_t x, int32_t y, int32_t z) {
  const int32_t* c = g_flightCamera.eye;
  uint32_t distance = collide_roughdistance3d(x - c[0], y - c[1], z - c[2]);
  // Avoids the division by zero below; an object at the eye counts as large.
  if (distance == 0) return true;
  float size = (float)ModelSize(type) * (float)g_projScaleInt / (float)distance * g_grimholdDetailScreenSizeScale[Preset()];
  uint16_t canonical = KsFlightTypes_CanonicalType(type);
  float minimum = canonical >= 167 && canonical <= 172 ? g_surfaceSpecialDetailMinProjectedSize
                                                       : g_surfaceDetailMinProjectedSize;
  return size >= minimum;
}

void BuiltIn(GrimholdBuiltIn which, int32_t x, int32_t y, int32_t min_x, int32_t max_x) {
  const int32_t centre[3] = {x, y, 0};
  Grimhold_DrawBuiltInModel(which, centre, min_x, max_x);
}

// The considered placements of a list (at least 8, at most the list).
uint32_t Considered(uint32_t count, uint16_t limit) {
  uint32_t n = limit < count ? limit : count;
  if (n < 8) n = count < 8 ? count : 8;
  return n;
}

}  // namespace

// Returns the same object on every call, so a second call overwrites the first placement. It also
// leaves the camera-relative and eye-space position in globals; the relative values must be stored
// first, since the eye transforms take them as input.
KsFlightObject* Grimhold_PlaceRenderObject(uint8_t type, int32_t x, int32_t y, int32_t z) {
  KsFlightObject* o = &g_grimholdRenderObject;
  o->genus = 14;
  o->type = type;
  o->x = x, o->y = y, o->z = z;
  o->heading = 0, o->pitch = 0x4000, o->roll = 0;
  const int32_t* c = g_flightCamera.eye;
  g_camRelWorldX = x - c[0], g_camRelWorldY = y - c[1], g_camRelWorldZ = z - c[2];
  g_objectViewX = transfm2_geteyex(g_camRelWorldX, g_camRelWorldY, g_camRelWorldZ);
  g_objectViewY = transfm2_geteyey(g_camRelWorldX, g_camRelWorldY, g_camRelWorldZ);
  g_objectViewZ = transfm2_geteyez(g_camRelWorldX, g_camRelWorldY, g_camRelWorldZ);
  o->orientStale = 1;
  fview_newcalcrotate(o->roll, o->pitch, o->heading, 0, o);
  return o;
}

// Counts how often z must be halved to reach the floor: 0x30000 with floor 0x10000 goes to
// 0x18000, then 0xC000, giving 2. A z at or below the floor, negative ones included, gives 0. The
// floor must not be negative, or z would stick at 0 and the loop would not end.
int32_t Grimhold_Halvings(int32_t z, int32_t floor) {
  int32_t k = 0;
  while (z > floor) {
    z >>= 1;
    ++k;
  }
  return k;
}

// Tests against a square view cone whose half width equals its depth, widened by the margin. A
// point at x -5,000, depth 3,000 passes with margin 2,500, as 5,500 covers 5,000. Points behind
// the eye pass while the margin outweighs their depth. The sum is 64-bit so that it can't
// overflow.
int Grimhold_InView(int32_t eye_x, int32_t eye_y, int32_t depth, int32_t margin) {
  int64_t reach = (int64_t)depth + margin;
  return reach >= 0 && reach >= Magnitude(eye_x) && reach >= Magnitude(eye_y);
}

// The radius in cells, growing with height. At height 0x10000 there are 2 halvings, so preset 3
// gives 3 + 2 * 4 / 2 = 7, a square of 15 by 15 cells.
int32_t Grimhold_DetailRadius(int32_t camera_z, uint8_t preset) {
  int32_t p = preset;
  int32_t i = Grimhold_Halvings(camera_z, kDetailFloor);
  return (p > 1 ? p : 1) + (i * (p + 1)) / 2;
}

// The low two position bits give the side and the top two the level; the answer falls back to a
// mesh the type has. Position 0x40 (side 0, level 1) asks for mesh 3, but with two meshes gets 1,
// and with one gets 0. Canonical type 185 has its own choice for sides 1 and 2, while its other
// sides follow the common rule.
int32_t Grimhold_TrenchDrawVariant(uint8_t position, uint8_t type) {
  int side = position & 3, level = position >> 6;
  int32_t meshes = ModelMesh_GetObjectTypeMeshCount(type);
  if (KsFlightTypes_CanonicalType(type) == 185) {
    if (side == 2) return meshes < 3 ? 0 : 2;
    if (side == 1) return 0;
  }
  if (level == 0) {
    int32_t variant = side == 0 ? 1 : 0;
    return variant < meshes ? variant : 0;
  }
  int32_t variant = side == 0 ? 3 : 2;
  if (variant < meshes) return variant;
  if (variant == 3) return meshes > 1 ? 1 : 0;
  return 0;
}

void Grimhold_DrawSurfaceDetailModel(uint8_t type, int32_t x, int32_t y, int32_t z) {
  KsFlightObject* o = Grimhold_PlaceRenderObject(type, x, y, z);
  int32_t lod = g_forcedLodLevel;
  g_forcedLodLevel = 1;
  // The render object is a flight object, and the station's types are not
  // flagged as the craft's are: the model entry that tells a record by its
  // type read its position as a mission object's 16-bit words and put every
  // plate and placed object far from its cell. It is drawn as the flight
  // object it is.
  const ModelMeshTypes* types = ModelMesh_Types();
  if (types->loadedModels && type < MODEL_MESH_TYPES)
    RenderScene_DrawRecordWithModel(o, OptModel_Lock(types->loadedModels[type]));
  g_forcedLodLevel = lod;
}

void Grimhold_DrawTrenchDetailMesh(uint8_t type, int32_t variant, int32_t x, int32_t y, int32_t z) {
  KsFlightObject* o = Grimhold_PlaceRenderObject(type, x, y, z);
  int32_t lod = g_forcedLodLevel;
  g_forcedLodLevel = 1;
  RenderScene_DrawNoAssetSourceModel(o, variant);
  g_forcedLodLevel = lod;
}

void Grimhold_DrawSurfaceCellDetails(int32_t eye_x, int32_t eye_y, int32_t eye_z) {
  if (!Grimhold_InView(eye_x, eye_y, eye_z, GRIMHOLD_CELL_REACH)) return;
  const uint16_t cx = g_grimholdSurfaceCellX, cy = g_grimholdSurfaceCellY;
  const uint8_t cell_class = Grimhold_CellClass(cx, cy);
  const uint16_t number = g_billboardObjectOrTypeIndex;
  if (cell_class == 0 || cell_class == 2 || cell_class == 3) {
    // The plate is numbered apart from the placed objects. The cell's number is put back after it,
    // because the objects below count on from there.
    g_billboardObjectOrTypeIndex = (uint16_t)(number + GRIMHOLD_PLATE_NUMBER_OFFSET);
    Grimhold_DrawSurfaceDetailModel((uint8_t)KsFlightTypes_ObjectType(GRIMHOLD_PLATE_TYPE),
                                    (int32_t)(int16_t)cx * GRIMHOLD_CELL + 0x8000,
                                    (int32_t)(int16_t)cy * GRIMHOLD_CELL + 0x8000, 0);
    g_billboardObjectOrTypeIndex = number;
  }
  // Plates are already drawn at this point, so distance removes just the placed objects: beyond
  // one cell of depth at preset 0, beyond four at preset 3.
  if (eye_z > (Preset() + 1) * GRIMHOLD_CELL) return;
  const uint8_t* list = g_surfacePlacementLists[cell_class];
  if (!list) return;
  uint32_t count = Considered(list[0], g_surfaceObjectDetailLimit);
  for (uint32_t k = 0; k < count; ++k) {
    if (Grimhold_Health(cx, cy, 0, k) == 0) continue;
    uint8_t position = list[1 + 2 * k];
    uint8_t type = (uint8_t)KsFlightTypes_ObjectType(list[2 + 2 * k]);
    int32_t point[3];
    Grimhold_PlacementPoint(cx, cy, 0, position, point);
    if (!LargeEnough(type, point[0], point[1], point[2])) continue;
    Eye e = EyeOf(point[0], point[1], point[2]);
    if (!Grimhold_InView(e.x, e.y, e.z, ModelSize(type))) continue;
    ++g_billboardObjectOrTypeIndex;
    Grimhold_DrawSurfaceDetailModel(type, point[0], point[1], point[2]);
  }
}

void Grimhold_DrawTrenchCellDetails(int32_t eye_x, int32_t eye_y, int32_t eye_z, int32_t cell_y_origin) {
  (void)eye_x, (void)eye_y, (void)eye_z;
  if (g_flightCamera.eye[2] > kTrenchCellCeiling) return;
  const uint16_t cy = Grimhold_CellOf(cell_y_origin);
  const uint8_t trench_class = Grimhold_TrenchClass(cy);
  const bool vent = trench_class == GRIMHOLD_VENT_CLASS;
  const uint8_t* list = g_trenchPlacementLists[trench_class];
  if (!list) return;
  // The vent ignores the detail limit and considers up to its first 13 placements.
  uint32_t count = vent ? (list[0] < 13 ? list[0] : 13u) : Considered(list[0], g_trenchObjectDetailLimit);
  bool first_drawn = false;
  for (uint32_t k = 0; k < count; ++k) {
    if (Grimhold_Health(0, cy, 1, k) == 0) continue;
    uint8_t position = list[1 + 2 * k];
    uint8_t type = (uint8_t)KsFlightTypes_ObjectType(list[2 + 2 * k]);
    int32_t point[3];
    Grimhold_PlacementPoint(0, cy, 1, position, point);
    Eye e = EyeOf(point[0], point[1], point[2]);
    // This means the first placement drawn in list order, not the closest by measure. If an
    // earlier one is gone or out of view, the next one inherits the longer depth limit and the
    // raised or lowered polygon count.
    bool nearest_of_vent = vent && !first_drawn;
    int32_t limit = nearest_of_vent ? kVentDepth : (Preset() + 3) * 16384;
    if (e.z > limit) continue;
    if (!Grimhold_InView(e.x, e.y, e.z, ModelSize(type))) continue;
    ++g_billboardObjectOrTypeIndex;
    int32_t variant = Grimhold_TrenchDrawVariant(position, type);
    if (nearest_of_vent) {
      const uint16_t saved = g_shipDetailPolyCount;
      g_shipDetailPolyCount = kVentPolygons;
      Grimhold_DrawTrenchDetailMesh(type, variant, point[0], point[1], point[2]);
      g_shipDetailPolyCount = saved;
    } else {
      Grimhold_DrawTrenchDetailMesh(type, variant, point[0], point[1], point[2]);
    }
    first_drawn = true;
  }
}

void Grimhold_DrawTrench(void) {
  const int32_t* c = g_flightCamera.eye;
  const int32_t k = Grimhold_Halvings(c[2], kTileFloor);
  const int32_t origin_y = (int32_t)(int16_t)Grimhold_CellOf(c[1]) * GRIMHOLD_CELL;
  const float mip = g_textureMipScale;
  g_textureMipScale = 0;
  g_billboardObjectOrTypeIndex = GRIMHOLD_SURFACE_NUMBERS;
  // At heights up to 0x10000 this is three segments, and each further halving adds one at both
  // ends.
  for (int32_t j = -(k + 1); j <= k + 1; ++j) {
    int32_t y = origin_y + j * GRIMHOLD_TILE;
    Eye e = EyeOf(0, y, 0);
    if (!Grimhold_InView(e.x, e.y, e.z, GRIMHOLD_TILE_REACH)) continue;
    // The range 1 to 0 is inverted on purpose: it is passed wherever the piece is to be drawn
    // whole, without a cut in x.
    BuiltIn(GRIMHOLD_TRENCH_SEGMENT, 0, y, 1, 0);
  }
  g_textureMipScale = mip;
  if (Magnitude(c[0]) > kTrenchLine || c[2] > kTrenchCeiling) return;
  g_billboardObjectOrTypeIndex = GRIMHOLD_TRENCH_NUMBERS;
  // Toward the side of y the camera looks to: its forward row's y.
  const int32_t step = g_camMatR2_Y >= 0 ? 1 : -1;
  uint16_t cy = Grimhold_CellOf(c[1]);
  for (int n = 0; n < 4; ++n) {
    // Wraps as a 16-bit value: from cell 0 a step of -1 gives 0xFFFF, which the signed cast below
    // turns into origin -65,536.
    uint16_t cell = (uint16_t)(cy + n * step);
    int32_t cell_origin = (int32_t)(int16_t)cell * GRIMHOLD_CELL;
    Eye e = EyeOf(0, cell_origin, 0);
    Grimhold_DrawTrenchCellDetails(e.x, e.y, e.z, cell_origin);
  }
}

void Grimhold_DrawSurfaceAndTrench(void) {
  const int32_t* c = g_flightCamera.eye;
  const int32_t k = Grimhold_Halvings(c[2], kTileFloor);
  const int32_t origin_x = (int32_t)(int16_t)Grimhold_CellOf(c[0]) * GRIMHOLD_CELL;
  const int32_t origin_y = (int32_t)(int16_t)Grimhold_CellOf(c[1]) * GRIMHOLD_CELL;
  const float mip = g_textureMipScale;
  g_textureMipScale = 0;
  g_billboardObjectOrTypeIndex = GRIMHOLD_SURFACE_NUMBERS;
  for (int32_t a = -(k + 1); a <= k + 1; ++a) {
    for (int32_t b = -(k + 1); b <= k + 1; ++b) {
      int32_t x = origin_x + a * GRIMHOLD_TILE, y = origin_y + b * GRIMHOLD_TILE;
      Eye e = EyeOf(x, y, 0);
      if (!Grimhold_InView(e.x, e.y, e.z, GRIMHOLD_TILE_REACH)) continue;
      if (Magnitude(x) > GRIMHOLD_TILE_HALF) {
        BuiltIn(GRIMHOLD_SURFACE_TILE, x, y, 1, 0);
        continue;
      }
      // The tile over the trench is cut open between x -3,072 and +3,072.
      const int32_t left = -GRIMHOLD_TILE_EDGE, right = GRIMHOLD_TILE_EDGE;
      // The cut is expressed relative to the tile's centre. For the tile at x = 0 it runs from
      // -3,072 to 3,072, leaving one strip on each side; a strip with no width is skipped by the
      // tests below.
      const int32_t cut_low = -GRIMHOLD_TRENCH_HALF_WIDTH - x, cut_high = GRIMHOLD_TRENCH_HALF_WIDTH - x;
      if (cut_low > left) BuiltIn(GRIMHOLD_SURFACE_TILE, x, y, left, cut_low < right ? cut_low : right);
      if (cut_high < right) BuiltIn(GRIMHOLD_SURFACE_TILE, x, y, cut_high > left ? cut_high : left, right);
    }
  }
  // A camera below the surface level, as in the trench, skips the plates and surface objects
  // altogether.
  if (c[2] >= 0) {
    const int32_t r = Grimhold_DetailRadius(c[2], Preset());
    g_billboardObjectOrTypeIndex = GRIMHOLD_SURFACE_NUMBERS;
    const uint16_t cx = Grimhold_CellOf(c[0]), cy = Grimhold_CellOf(c[1]);
    for (int32_t dy = -r; dy <= r; ++dy) {
      for (int32_t dx = -r; dx <= r; ++dx) {
        g_grimholdSurfaceCellX = (uint16_t)(cx + dx);
        g_grimholdSurfaceCellY = (uint16_t)(cy + dy);
        ++g_billboardObjectOrTypeIndex;
        Eye e = EyeOf((int32_t)(int16_t)g_grimholdSurfaceCellX * GRIMHOLD_CELL,
                      (int32_t)(int16_t)g_grimholdSurfaceCellY * GRIMHOLD_CELL, 0);
        Grimhold_DrawSurfaceCellDetails(e.x, e.y, e.z);
      }
    }
  }
  // The mip scale stays 0 for the whole station pass, the cell details and
  // the trench (whose own restore brings back this 0) included, and comes
  // back only now: restored after the tiles, it let the plates and placed
  // objects draw with the scene's scale.
  Grimhold_DrawTrench();
  g_textureMipScale = mip;
}
