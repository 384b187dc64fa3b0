/*
 * Finds where a target reference lies on the screen and draws a square marker around the player's
 * current target. The draw routine projects the target first, stops when it is not in front of the
 * eye, looks up its extent in world units, reports that to the HUD capture and then scales it to
 * pixels. References share one number range: those from kMissionReference up index the mission
 * objects, and lower ones index the object table.
 */
#include "game98/render/targeting_box.h"

#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/hud_box.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/present/display.h"
#include "port/present/hud.h"

namespace {

// Reference 0x3800 is entry 0 of g_missionObjects, 0x3802 is entry 2.
const uint16_t kMissionReference = 0x3800;

// A genus-3 craft whose definition cannot move (a platform) counts as a
// static object.
bool Immobile(const KsFlightObject& object) {
  if (object.genus != 3) return false;
  const int definition = KsFlightTypes_Definition(object.type);
  // A negative definition marks a type without one, so it is tested before it can serve as an
  // index.
  return definition >= 0 && KS_RENDER_FLIGHT(definition_max_speed)(definition) == 0;
}

// The size word of an object type's row.
int32_t SizeOf(uint16_t type) {
  const KsModelTypeInfo* rows = ModelMesh_Types()->modelTypes;
  // A size of 0 still gives a visible box, because the draw routine raises it to its least size.
  return rows && type < MODEL_MESH_TYPES ? rows[type].size : 0;
}

// The extent of a target: model bounds for the larger craft, the type's size
// word for the rest.
int32_t Extent(uint16_t target) {
  if (target >= kMissionReference) {
    const uint32_t k = target - kMissionReference;
    return k < FLIGHTOBJ_MISSION_OBJECTS ? SizeOf(g_missionObjects[k].missionType) : 0;
  }
  if (target >= FLIGHTOBJ_SLOTS) return 0;
  const KsFlightObject& object = g_objectTable[target];
  if (target < FLIGHTOBJ_CRAFT && object.genus != 0 && !Immobile(object)) {
    const int definition = KsFlightTypes_Definition(object.type);
    if (definition >= 0 && definition < (int)MODEL_TYPES_BOUNDS) {
      const KsCraftModelBounds& b = g_craftModelBounds[definition];
      // The mean of the three signed sides, then scaled up: sides 300, 120 and 60 with shift 2
      // give 160 << 2 = 640. The mask keeps the shift count within 32 bits.
      return (((int32_t)(int16_t)b.size_x + (int16_t)b.size_y + (int16_t)b.size_z) / 3) << (b.shift & 31);
    }
  }
  return SizeOf(object.type);
}

}  // namespace

void Targeting_ProjectObjectOrMissionPoint(uint16_t reference, uint16_t component, int32_t* screen_x, int32_t* screen_y,
                                           int32_t* depth) {
  int32_t p[3] = {0, 0, 0};
  KS_RENDER_FLIGHT(world_position)(reference, p);
  if (component != TARGETING_NO_COMPONENT && reference < FLIGHTOBJ_SLOTS) {
    const KsFlightObject& object = g_objectTable[reference];
    if (object.genus != 0 && !Immobile(object)) {
      // The mesh centre is reordered to X, Z, minus Y before rotation: (10, 20, 30) becomes (10,
      // 30, -20).
      const int32_t local[3] = {ModelMesh_GetCenterX(object.type, component),
                                ModelMesh_GetCenterZ(object.type, component),
                                -ModelMesh_GetCenterY(object.type, component)};
      int32_t world[3] = {0, 0, 0};
      KS_RENDER_FLIGHT(rotate_local_to_world)(reference, local, world);
      for (int i = 0; i < 3; ++i) p[i] += world[i];
      KS_RENDER_FLIGHT(set_resolved_position)(p);
    }
  }
  const int32_t* eye = g_flightCamera.eye;
  const int32_t d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  const int32_t z = transfm2_geteyez(d[0], d[1], d[2]);
  *depth = z;
  // The depth is already stored, so the caller can tell from it that no screen position was
  // written.
  if (z <= 0) return;
  *screen_x = transfm2_getscreencoordx(transfm2_geteyex(d[0], d[1], d[2]), (uint32_t)z);
  *screen_y = transfm2_getscreencoordy(transfm2_geteyey(d[0], d[1], d[2]), (uint32_t)z);
}

void Targeting_w_DrawObjectBox(void) {
  const uint16_t target = g_playerFlightState.target;
  if (target == 0xFFFF || g_replayviewmode != 0) return;
  int32_t x = 0, y = 0, depth = 0;
  Targeting_ProjectObjectOrMissionPoint(target, TARGETING_NO_COMPONENT, &x, &y, &depth);
  // Besides skipping targets behind the eye, this keeps the division by depth below from dividing
  // by zero.
  if (depth < 1) return;
  const int32_t extent = Extent(target);
  const uint8_t corners = KS_RENDER_FLIGHT(ui_event_consumed)() ? 1 : 0;
  KsHud_Target(target, -1, extent, TARGETING_BOX_COLOUR, corners);
  // Perspective scaling: extent 640 at scale 512 and depth 4,096 gives 80 pixels.
  uint32_t size = (uint32_t)extent * (uint32_t)g_projScaleInt / (uint32_t)depth;
  const uint32_t least = g_flightResolutionMode == KS_FLIGHT_MODE_320x200 ? 4 : 8;
  // Three quarters of the surface width: 640 gives 160 + 320 = 480.
  const uint32_t most = (uint32_t)g_surfaceWidth / 4 + (uint32_t)g_surfaceWidth / 2;
  if (size < least) size = least;
  if (size > most) size = most;
  // The margin comes after the limits, so the smallest side drawn is 8 pixels in 320x200 mode and
  // 12 otherwise.
  size += 4;
  const int32_t left = x - (int32_t)(size / 2), top = y - (int32_t)(size / 2);
  if (corners) {
    KS_RENDER_FLIGHT(draw_corners)(left, top, (int32_t)size, (int32_t)size, TARGETING_BOX_COLOUR);
  } else {
    Hud_DrawBoxInXTrans(left, top, (int32_t)size, (int32_t)size, TARGETING_BOX_COLOUR, depth);
  }
}
