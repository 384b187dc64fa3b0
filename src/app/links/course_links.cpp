#include "app/links/course_links.h"

#include <cstdint>

#include "app/links/link_install.h"
#include "dos94/flight/dos94_gate.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_world.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/flight/station/grimhold.h"
#include "game98/flight/station/grimhold_draw.h"
#include "game98/flight/station/grimhold_models.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/flight_display.h"

namespace {

}  // namespace

// The proving-ground course and the battle station: the course's recovery
// positions recorded by the movement, its sounds, its drawing, its guns, the
// cockpit panel and the recording's stop; the station's model boxes, swept
// mesh test and sounds, and the renderer's
// polygon budget, and the DOS engine's twins of the station's and the
// course's geometry and the course panel. The station's built-in models wait
// for their part.
void KsCourseLinks_Bind(bool bind) {
  BIND(Grimhold_SetLinks, bind, [] {
    GrimholdLinks l = {};
    l.mesh_box = [](uint16_t type, int32_t variant, GrimholdBox* out) {
      if (!ModelMesh_GetDescriptor(type, variant)) return 0;
      *out = {{ModelMesh_GetBoundsMinX(type, variant), ModelMesh_GetBoundsMinY(type, variant),
               ModelMesh_GetBoundsMinZ(type, variant)},
              {ModelMesh_GetBoundsMaxX(type, variant), ModelMesh_GetBoundsMaxY(type, variant),
               ModelMesh_GetBoundsMaxZ(type, variant)}};
      return 1;
    };
    l.mesh_count = [](uint16_t type) { return ModelMesh_GetObjectTypeMeshCount(type); };
    // The large ships' mesh test, on the path the collision pass set; the
    // hit point is where its offset leads from the start.
    l.swept_mesh_hit = [](uint16_t type, int32_t variant, const int32_t probe[3], const int32_t start[3],
                          int32_t offset[3]) {
      if (!starship_CheckSweptMeshCollision(type, variant, probe[0], probe[1], probe[2], start[0], start[1], start[2]))
        return 0;
      offset[0] = g_collisionHitOffsetX, offset[1] = g_collisionHitOffsetY, offset[2] = g_collisionHitOffsetZ;
      return 1;
    };
    // A DOS flight's station: its boxes, its hit test on the shape whose box
    // the station asked for just before, and its trench cell key.
    l.dos_bounds = [](uint16_t type, int32_t variant, int16_t box[6]) {
      return variant >= 0 && Dos94World_Bounds(type, static_cast<uint32_t>(variant), box) ? 1 : 0;
    };
    l.dos_hit = [](const int16_t*, int32_t x, int32_t y, int32_t z, int special, int32_t offset[3]) {
      if (!Dos94World_Hit(Dos94World_BoundsShape(), x, y, z, special)) return 0;
      offset[0] = g_collisionHitOffsetX, offset[1] = g_collisionHitOffsetY, offset[2] = g_collisionHitOffsetZ;
      return 1;
    };
    l.dos_trench_key = [](uint16_t cell_y) { return static_cast<uint16_t>(Dos94World_TrenchKey(cell_y)); };
    return l;
  });
  // The station's objects go through the renderer's model entry points.
  BIND(Grimhold_SetDrawLinks, bind, [] {
    GrimholdDrawLinks l = {};
    l.draw_model = RenderScene_DrawObjectModel;
    l.draw_mesh = RenderScene_DrawNoAssetSourceModel;
    l.draw_built_in = Grimhold_DrawBuiltInModel;
    return l;
  });
  BIND(gate_SetLinks, bind, [] {
    GateLinks l = {};
    l.dos_model_ensure = [](uint16_t type, char* message, size_t capacity) {
      return Dos94Models_Ensure(type, message, capacity);
    };
    l.draw_mesh = [](void* record, int32_t mesh, int32_t variant) {
      RenderScene_DrawObjectRootMeshWithSwitch(record, mesh, variant);
    };
    l.mesh_box = [](uint16_t type, int32_t mesh, GateMeshBox* out) {
      if (!ModelMesh_GetDescriptor(type, mesh)) return 0;
      *out = {{ModelMesh_GetBoundsMinX(type, mesh), ModelMesh_GetBoundsMinY(type, mesh),
               ModelMesh_GetBoundsMinZ(type, mesh)},
              {ModelMesh_GetBoundsMaxX(type, mesh), ModelMesh_GetBoundsMaxY(type, mesh),
               ModelMesh_GetBoundsMaxZ(type, mesh)},
              {ModelMesh_GetCenterX(type, mesh), ModelMesh_GetCenterY(type, mesh), ModelMesh_GetCenterZ(type, mesh)}};
      return 1;
    };
    // A DOS flight's course: its gate opening, dot products and boxes.
    l.dos_plane_test = Dos94_gate_TestGatePlaneCollision;
    l.dos_clamp_dot = Dos94World_ClampDot;
    l.dos_bounds = [](uint16_t type, int32_t mesh, int16_t box[6]) {
      return mesh >= 0 && Dos94World_Bounds(type, static_cast<uint32_t>(mesh), box) ? 1 : 0;
    };
    return l;
  });
  BIND(gate_SetGunLinks, bind, [] {
    GateGunLinks l = {};
    l.dos_training_panel = Dos94_gate_trainingupdatecrt;
    return l;
  });
}
