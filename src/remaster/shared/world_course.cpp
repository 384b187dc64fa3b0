#include "remaster/shared/world_course.h"

#include "port/present/render_snapshot.h"
#include "remaster/core/render_math.h"

float KsWorld_GateDepth(const KsRenderSnapshot* snapshot, const KsRenderObject& object) {
  const KsRenderCamera& camera = snapshot->camera;
  const int32_t eye[3] = {camera.eye_x, camera.eye_y, camera.eye_z};
  const int32_t position[3] = {object.x, object.y, object.z};
  float d[3];
  KsRenderMath_Local(eye, position, d);
  return camera.rotation[6] * d[0] + camera.rotation[7] * d[1] + camera.rotation[8] * d[2];
}

bool KsWorld_CourseShown(const KsRenderSnapshot* snapshot) {
  const uint8_t phase = snapshot->sky.hyperspace_state;
  return phase != 3 && phase != 5 && snapshot->object_count != 0;
}

// A mission object by its render id's kind: the capture's kind byte is the
// object type's class, which for the DOS gate types is not 2, so no DOS
// course gate reached the modern picture.
bool KsWorld_IsGate(const KsRenderObject* object) {
  return KsRenderMath_IdKind(object->id) == 2 && object->genus == 14;
}

bool KsWorld_GateInReach(const KsRenderSnapshot* snapshot, const KsRenderObject* object) {
  const float depth = KsWorld_GateDepth(snapshot, *object);
  const uint8_t preset = snapshot->appearance.detail_preset;
  if (preset == 0) return depth <= 131072.0f;
  if (preset == 1) return depth <= 196608.0f;
  return true;
}

uint8_t KsWorld_CourseBits(const KsRenderObject* object) { return (uint8_t)(object->mission_word & 0xFF); }
uint8_t KsWorld_GateColours(const KsRenderObject* object) { return (uint8_t)(object->mission_word >> 8); }
uint32_t KsWorld_GateColour(const KsRenderObject* object, uint32_t component) {
  return KsWorld_GateColours(object) >> (2 * (component - 1)) & 3;
}
