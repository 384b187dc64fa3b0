#include "dos94/flight/dos94_draw.h"

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_emit.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/station/grimhold.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"

namespace {

bool Is1993(void) { return Dos94Assets_Version() == 2; }

// The detail table, one row per global, one column per level.
struct DetailRow {
  uint16_t* global;
  uint16_t values[DOS94_DETAIL_LEVELS];
};

// The face count of a mesh (byte 4 of its data), or -1 when unreadable.
int32_t FaceCount(const Dos94Shape* shape) {
  const uint8_t* data = Dos94Assets_Data(shape->payload);
  if (!data || shape->payload.size < 5u || shape->mesh > shape->payload.size - 5u) return -1;
  return data[shape->mesh + 4u];
}

}  // namespace

void Dos94_user_setdetaillevel(uint16_t level) {
  if (level >= DOS94_DETAIL_LEVELS) return;
  const DetailRow rows[] = {
      {&g_craftExplosionSpawnThreshold, {4096, 8192, 16384, 32767}},
      {&g_starshipDetail, {1, 2, 3, 4}},
      {&g_debrisEnabled, {0, 0, 1, 1}},
      {&g_shipDetailPolyCount, {8, 12, 16, 16}},
      {&g_drawMarkingsFlag, {0, 1, 1, 1}},
      {&g_grimholdDetailLevel, {1, 2, 4, 5}},
      {&g_surfaceObjectDetailLimit, {4, 11, 16, 22}},
      {&g_hyperspaceEffectObjectCount, {16, 32, 44, 60}},
  };
  for (const DetailRow& row : rows) *row.global = row.values[level];
  static const int16_t kStarDensity[DOS94_DETAIL_LEVELS] = {2, 1, 1, 1};
  static const int16_t kShipDetailValue[DOS94_DETAIL_LEVELS] = {3, 2, 1, 0};
  g_starDensity = kStarDensity[level];
  g_shipDetailValue = kShipDetailValue[level];
  g_backdropsEnabled = level == 3 ? 1 : 0;
  g_gouraudEnableMask = !Is1993() && level > 1 ? 0x40 : 0;
  g_trenchObjectDetailLimit = g_surfaceObjectDetailLimit;
  if (g_grimholdSurfaceModeActive) {
    g_backdropsEnabled = 0;
    g_debrisEnabled = 0;
  }
  g_transformLightDirectionToObjectSpace = 1;
}

const Dos94LodRecord* Dos94_DRAW_getcomponentptr(uint32_t type, uint32_t component, uint16_t* out_count) {
  Dos94_solidindex = static_cast<int16_t>(component);
  return Dos94Models_ComponentLods(type, component, out_count);
}

const Dos94Shape* Dos94_DRAW_getdetailptr(const Dos94LodRecord* list, uint16_t count, int32_t depth) {
  if (!list || count == 0) return nullptr;
  if (count == 1) return &list[0].shape;
  const bool strict = Is1993();
  int32_t s = -1;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int32_t d = list[i].distance;
    if (strict ? d > depth : d >= depth) {
      s = i;
      break;
    }
  }
  const int16_t detail = g_shipDetailValue;
  if (detail == -1) {
    // One entry finer than the distance asks for.
    const int32_t finer = s < 0 ? count - 2 : (s > 0 ? s - 1 : 0);
    return &list[finer].shape;
  }
  if (s < 0) s = count - 1;
  if (detail <= 0) return &list[s].shape;
  // Coarser entries while this one has more faces than the player allows.
  for (int32_t step = 0;; ++step) {
    if (step == detail || s == count - 1) return &list[s].shape;
    const Dos94Shape* shape = &list[s].shape;
    if (list[s].distance == DOS94_LOD_LAST) return shape;
    if (shape->type != 0x40 && shape->type != 0x41) {
      const int32_t faces = FaceCount(shape);
      if (faces < 0) return nullptr;
      if (faces <= g_shipDetailPolyCount) return shape;
    }
    ++s;
  }
}
