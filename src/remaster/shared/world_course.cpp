#include "remaster/shared/world_course.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_gate.h"
#include "dos94/flight/dos94_rotate.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/core/camera.h"
#include "remaster/core/render_math.h"
#include "remaster/assets/gate_lights.h"
#include "remaster/shared/special_world.h"

namespace {

// The mission word of a course gate: its component mask (the course bits)
// in the low byte, its lamp colours (two bits per lamp component) above.
uint8_t CourseBits(const KsRenderObject& object) { return (uint8_t)(object.mission_word & 0xFF); }
uint8_t GateColours(const KsRenderObject& object) { return (uint8_t)(object.mission_word >> 8); }
uint32_t GateColour(const KsRenderObject& object, uint32_t component) {
  return GateColours(object) >> (2 * (component - 1)) & 3;
}

float Depth(const KsRenderSnapshot* snapshot, const KsRenderObject& object) {
  const KsRenderCamera& camera = snapshot->camera;
  const int32_t eye[3] = {camera.eye_x, camera.eye_y, camera.eye_z};
  const int32_t position[3] = {object.x, object.y, object.z};
  float d[3];
  KsRenderMath_Local(eye, position, d);
  return camera.rotation[6] * d[0] + camera.rotation[7] * d[1] + camera.rotation[8] * d[2];
}

bool Shown(const KsRenderSnapshot* snapshot, float depth) {
  const uint8_t preset = snapshot->appearance.detail_preset;
  if (preset == 0) return depth <= 131072.0f;
  if (preset == 1) return depth <= 196608.0f;
  return true;
}

bool Part(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set, const KsRenderObject& object,
          const KsCameraFrame* view, uint32_t component, bool with_colour) {
  const KsSpecialWorldLinks* links = KsSpecialWorld_Links();
  if (!links->dos_add_component) return false;
  const uint16_t tag = (uint16_t)(KsRenderMath_IdSlot(object.id) + 0x4000);
  const int32_t colour = with_colour && component >= 1 && component <= 3 ? (int32_t)GateColour(object, component) : -1;
  return links->dos_add_component(snapshot, set, &object, view, component, tag, colour);
}

}  // namespace

bool KsWorld_CourseGate(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* view,
                        uint32_t index, const KsRemasterMesh* entry, int still, KsSpecialWorldCounters* counters) {
  const KsRenderObject& object = snapshot->objects[index];
  const float depth = Depth(snapshot, object);
  if (!entry || !entry->mesh) return false;
  const uint32_t shown = depth > 65536.0f ? 1 : object.type == 202 ? 2 : 10;
  if (entry->component_count < shown) return false;
  const KsCameraObject& record = view->objects[index];
  int no_history = 1;
  if (!still && !record.is_new && view->advanced) {
    if (record.previous_index < 0 || (uint32_t)record.previous_index >= view->previous_object_count) {
      no_history = 0;
    } else {
      const KsRenderObject& previous = view->previous_objects[record.previous_index];
      no_history = previous.type != object.type || CourseBits(previous) != CourseBits(object) ||
                   GateColours(previous) != GateColours(object) ||
                   previous.checkpoint_lights != object.checkpoint_lights;
    }
  }
  for (uint32_t j = 0; j < shown; ++j) {
    uint32_t variant = 0;
    if (j >= 4 && !(CourseBits(object) >> (j - 4) & 1)) continue;
    if (j >= 1 && j <= 3 && object.type != 202 && (object.checkpoint_lights >> (j - 1) & 1))
      variant = GateColour(object, j);
    OstrelSceneMeshInstance instance = {};
    instance.mesh = entry->mesh;
    std::memcpy(instance.world, record.matrix, sizeof instance.world);
    std::memcpy(instance.previous_world, record.previous_matrix, sizeof instance.previous_world);
    instance.variant = variant;
    instance.component_table = KsSpecialWorld_Component(j);
    instance.no_motion = no_history;
    instance.cull_mode = 2;
    KsGateLights_Submit(scene, entry->gate_lights, j, variant, instance.world);
    if (!KsSpecialWorld_Submit(scene, view, &instance, entry->mesh->radius * KS_RENDER_OPT_SCALE, counters))
      return false;
  }
  return true;
}

bool KsWorld_Course(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* view,
                    const KsRenderResourceSet* set, int still, KsSpecialWorldCounters* counters) {
  const uint8_t phase = snapshot->sky.hyperspace_state;
  if (phase == 3 || phase == 5 || snapshot->object_count == 0) return true;
  const uint32_t count =
      snapshot->object_count < KS_RENDER_OBJECT_CAPACITY ? snapshot->object_count : KS_RENDER_OBJECT_CAPACITY;
  for (uint32_t i = 0; i < count; ++i) {
    const KsRenderObject& object = snapshot->objects[i];
    // A mission object by its render id's kind: the capture's kind byte is
    // the object type's class, which for the DOS gate types is not 2, so
    // no DOS course gate reached the modern picture.
    if (KsRenderMath_IdKind(object.id) != 2 || object.genus != 14) continue;
    if (snapshot->edition_code != 98) {
      if (!KsWorld_DosCourse(snapshot, set, &object, view)) return false;
      continue;
    }
    if (!Shown(snapshot, Depth(snapshot, object))) continue;
    if (object.type >= set->type_count) return false;
    if (!KsWorld_CourseGate(scene, snapshot, view, i, KsAssetCache_Mesh(set->bindings[object.type].model), still,
                            counters))
      return false;
  }
  return true;
}

bool KsWorld_DosCourse(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set, const KsRenderObject* object,
                       const KsCameraFrame* view) {
  if (!Shown(snapshot, Depth(snapshot, *object))) return true;
  float m[16];
  KsRenderMath_ObjectMatrix(object, snapshot->edition_code, view->main_view.origin, m);
  const KsRenderCamera& camera = snapshot->camera;
  const int32_t delta[3] = {(int32_t)(2u * (uint32_t)(object->x - camera.eye_x)),
                            (int32_t)(2u * (uint32_t)(object->y - camera.eye_y)),
                            (int32_t)(2u * (uint32_t)(object->z - camera.eye_z))};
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
  const int32_t shift = s + 1;
  int16_t axes[3][3];
  const float scales[3] = {32768.0f, -32768.0f, 32768.0f};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      float value = m[4 * r + c] * scales[c];
      if (value > 32767.0f) value = 32767.0f;
      if (value < -32767.0f) value = -32767.0f;
      axes[c][r] = (int16_t)value;
    }
  const int16_t across = Dos94_math2_dot3Q15(axes[0], rel);
  const int16_t along = Dos94_math2_dot3Q15(axes[1], rel);
  const int16_t height = (int16_t)-Dos94_math2_dot3Q15(axes[2], rel);
  if (height < (-4096 >> shift)) return Part(snapshot, set, *object, view, 0, false);
  // The finish gate's frame keeps its own colours: the DOS engine draws a
  // type 109 gate's two parts with no checkpoint state (only the ten-part
  // gates carry one per lamp part), so the classic picture never lights it,
  // whatever its mission word holds.
  if (object->type == 109) {
    if (height >= 0)
      return Part(snapshot, set, *object, view, 1, false) && Part(snapshot, set, *object, view, 0, false);
    return Part(snapshot, set, *object, view, 0, false) && Part(snapshot, set, *object, view, 1, false);
  }
  if (object->type < 110 || object->type > 117) return true;
  uint16_t order[DOS94_GATE_ORDER];
  Dos94_gate_Order(object->type, across, along, height, shift, order);
  for (uint16_t r : order) {
    if (r == 0xFFFF) continue;
    if (object->type == 111 && (r == 1 || r == 3)) {
      if (!Part(snapshot, set, *object, view, 4u - r, true)) return false;
    } else if (r >= 4) {
      if ((CourseBits(*object) >> (r - 4) & 1) && !Part(snapshot, set, *object, view, r, false)) return false;
    } else if (!Part(snapshot, set, *object, view, r, true)) {
      return false;
    }
  }
  return true;
}
