/*
 * Turns course gates and the collected quads and models into items on the DOS draw list.
 * KsDosWorld_Prepare takes the gates first: KsDosWorld_GateParts picks and orders the parts, and
 * KsDosWorld_Course adds them in that order. The quads and models follow, the quads sharing one
 * mesh kept until shutdown. A failure stops the rest but does not take back items already added.
 */
#include "remaster/dos/dos_world.h"

#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_gate.h"
#include "dos94/flight/dos94_rotate.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/dos_mesh.h"
#include "remaster/core/camera.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_craft.h"
#include "remaster/dos/dos_draw.h"
#include "remaster/shared/world.h"
#include "remaster/shared/world_course.h"

namespace {

KsDosMesh* dos_quad;

bool Part(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set, const KsRenderObject& object,
          const KsCameraFrame* view, const KsDosGatePart& part) {
  // All parts of one gate share this tag: slot 5 gives 0x4005.
  const uint16_t tag = (uint16_t)(KsRenderMath_IdSlot(object.id) + 0x4000);
  KsDosDrawItem item = {};
  if (!KsDosCraft_Component(snapshot, set, &object, &view->main_view, part.component, tag, &item)) return false;
  if (part.colour >= 0) item.gate_colour = (uint8_t)part.colour;
  return KsDosDraw_Add(&item);
}

// A failed creation leaves the pointer null, so the next call tries again.
bool Meshes(OstrelCommandBuffer* cb) {
  if (dos_quad) return true;
  dos_quad = KsDosMesh_CreateQuad(cb);
  return dos_quad != nullptr;
}

bool AddQuad(const KsWorldQuad& quad) {
  KsDosDrawItem item = {};
  item.component = (uint16_t)quad.type;
  item.tag = 0x2000;
  std::memcpy(item.matrix, quad.matrix, sizeof item.matrix);
  return KsDosDraw_AddMesh(&item, dos_quad);
}

bool Dos(const KsWorldBuild* build) {
  for (uint32_t i = 0; i < build->quad_count; ++i)
    if (!AddQuad(build->quads[i])) return false;
  for (uint32_t i = 0; i < build->model_count; ++i) {
    const KsWorldModel& model = build->models[i];
    // A placed model has no render object of its own, so a zeroed temporary one carries its
    // position and type into KsDosCraft_Component.
    KsRenderObject object = {};
    object.x = model.x, object.y = model.y, object.z = model.z;
    object.type = (uint8_t)model.type;
    object.genus = 14;
    object.pitch = 0x4000;
    object.matrix_stale = 1;
    KsDosDrawItem item = {};
    if (!KsDosCraft_Component(build->snapshot, build->set, &object, &build->view->main_view, model.component,
                             model.dos_tag, &item) ||
        !KsDosDraw_Add(&item))
      return false;
  }
  return true;
}

}  // namespace

uint32_t KsDosWorld_GateParts(const KsRenderSnapshot* snapshot, const KsRenderObject* object, const KsCameraFrame* view,
                              KsDosGatePart out[KS_DOS_GATE_PARTS]) {
  uint32_t n = 0;
  auto part = [&](uint32_t component, bool with_colour) {
    const bool lamp = with_colour && component >= 1 && component <= 3;
    out[n++] = {component, lamp ? (int32_t)KsWorld_GateColour(object, component) : -1};
  };
  if (!KsWorld_GateInReach(snapshot, object)) return 0;
  float m[16];
  KsRenderMath_ObjectMatrix(object, snapshot->edition_code, view->main_view.origin, m);
  const KsRenderCamera& camera = snapshot->camera;
  const int32_t delta[3] = {(int32_t)(2u * (uint32_t)(object->x - camera.eye_x)),
                            (int32_t)(2u * (uint32_t)(object->y - camera.eye_y)),
                            (int32_t)(2u * (uint32_t)(object->z - camera.eye_z))};
  // One shift for all three axes makes the offsets fit 16 bits and keeps their proportions. A
  // delta of 327680 has high word 5, doubled 10, which goes 10, 5, 2, 1: s is 3 and rel becomes
  // 327680 >> 3 >> 2 = 10240.
  int32_t s = 0;
  for (;;) {
    bool above = false;
    for (int32_t d : delta) {
      const uint16_t magnitude = (uint16_t)(std::abs(2 * (d >> 16)) >> s);
      if (magnitude > 1) above = true;
    }
    if (!above) break;
    ++s;
  }
  int16_t rel[3];
  for (int k = 0; k < 3; ++k) rel[k] = (int16_t)((delta[k] >> s) >> 2);
  // The delta was doubled, then shifted by s + 2, so rel is the distance shifted by s + 1: 163840
  // >> 4 = 10240 in the example.
  const int32_t shift = s + 1;
  int16_t axes[3][3];
  const float scales[3] = {32768.0f, -32768.0f, 32768.0f};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      float value = m[4 * r + c] * scales[c];
      // An axis component of 1.0 scales to 32768, one more than int16_t holds, hence the clamp
      // before the cast.
      if (value > 32767.0f) value = 32767.0f;
      if (value < -32767.0f) value = -32767.0f;
      axes[c][r] = (int16_t)value;
    }
  const int16_t across = Dos94_math2_dot3Q15(axes[0], rel);
  const int16_t along = Dos94_math2_dot3Q15(axes[1], rel);
  const int16_t height = (int16_t)-Dos94_math2_dot3Q15(axes[2], rel);
  // The bound is brought to the scale of rel: with shift 4 it is -256. Below it, part 0 alone is
  // drawn.
  if (height < (-4096 >> shift)) {
    part(0, false);
    return n;
  }
  // The finish gate's frame keeps its own colours: the DOS engine draws a
  // type 109 gate's two parts with no checkpoint state (only the ten-part
  // gates carry one per lamp part), so the classic picture never lights it,
  // whatever its mission word holds.
  if (object->type == 109) {
    // Both parts are listed either way; the sign of height decides which comes first, zero
    // counting as positive.
    part(height >= 0 ? 1 : 0, false);
    part(height >= 0 ? 0 : 1, false);
    return n;
  }
  if (object->type < 110 || object->type > 117) return 0;
  uint16_t order[DOS94_GATE_ORDER];
  Dos94_gate_Order(object->type, across, along, height, shift, order);
  for (uint16_t r : order) {
    if (r == 0xFFFF) continue;
    // Type 111 exchanges components 1 and 3, and the lamp colour is looked up for the exchanged
    // number.
    if (object->type == 111 && (r == 1 || r == 3)) {
      part(4u - r, true);
    } else if (r >= 4) {
      // Parts from 4 up appear only when their course bit is set: part 6 tests bit 2.
      if (KsWorld_CourseBits(object) >> (r - 4) & 1) part(r, false);
    } else {
      part(r, true);
    }
  }
  return n;
}

bool KsDosWorld_Course(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set, const KsRenderObject* object,
                       const KsCameraFrame* view) {
  KsDosGatePart parts[KS_DOS_GATE_PARTS];
  const uint32_t count = KsDosWorld_GateParts(snapshot, object, view, parts);
  for (uint32_t i = 0; i < count; ++i)
    if (!Part(snapshot, set, *object, view, parts[i])) return false;
  return true;
}

bool KsDosWorld_Prepare(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot, const KsCameraFrame* view) {
  if (!snapshot || !view) return false;
  const KsRenderResourceSet* set = KsRenderAssets_Set(snapshot->resource_set);
  if (!set || set->failed) return false;
  if (KsWorld_CourseShown(snapshot)) {
    const uint32_t count =
        snapshot->object_count < KS_RENDER_OBJECT_CAPACITY ? snapshot->object_count : KS_RENDER_OBJECT_CAPACITY;
    for (uint32_t i = 0; i < count; ++i)
      if (KsWorld_IsGate(&snapshot->objects[i]) && !KsDosWorld_Course(snapshot, set, &snapshot->objects[i], view))
        return false;
  }
  const KsWorldBuild* build = nullptr;
  if (!KsWorld_Collect(snapshot, view, set, &build)) return false;
  // A null build is a success with nothing to add. The mesh must exist before Dos adds quads that
  // use it.
  return !build || (Meshes(cb) && Dos(build));
}

void KsDosWorld_Shutdown(void) {
  if (dos_quad) KsDosMesh_Free(dos_quad);
  // Clearing the pointer lets a later Meshes call create the mesh again and keeps a second
  // shutdown from freeing it twice.
  dos_quad = nullptr;
  KsWorld_Shutdown();
}
