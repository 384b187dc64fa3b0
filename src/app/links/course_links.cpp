#include "app/links/course_links.h"

#include <cstdint>

#include "app/links/link_install.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/course/gate.h"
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
// mesh test and sounds, and the renderer's polygon budget. The station's
// built-in models wait for their part.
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
    l.draw_mesh = [](void* record, int32_t mesh, int32_t variant) {
      RenderScene_DrawObjectRootMeshWithSwitch(record, mesh, variant);
    };
    return l;
  });
}
