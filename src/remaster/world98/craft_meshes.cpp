/*
 * Turns a captured object into what is needed to draw its model. KsCraftMeshes_Eligible filters
 * out hidden objects, and KsCraftMeshes_Select names the model, a component (-1 for the whole
 * model) and a variant. KsCraftMeshes_BuildMeshTable takes a selector of that form and fills a
 * transform and a visibility for each component slot, and KsCraftMeshes_Radius bounds the result
 * from that table. Projectiles can get a matrix that turns them towards the eye. The functions
 * keep no state between calls.
 */
#include "remaster/world98/craft_meshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ostrel/scene/scene_mesh.h"
#include "port/present/render_assets.h"
#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"

namespace {

enum : uint8_t {
  kBlownOffType = 89,
  kWholeModelEffectType = 83,
  kBridgeCraftType = 4,
  kFoldingCraftType = 1,
  // Compared with an object's class, while the other values here are compared with its type.
  kDebrisSlot = 2,
};

// The object's animation step: the game's frame byte for mobile objects,
// the low byte of the mission record's animation word for mission objects.
uint8_t StepByte(const KsRenderObject* object) {
  if (KsRenderMath_IdKind(object->id) == KS_RENDER_ID_MISSION) return (uint8_t)(object->mission_word & 0xFF);
  return object->spare;
}

// Select checks both the object's own type and a substituted creation type against this bound
// before indexing the bindings.
uint32_t TypeCount(const KsRenderResourceSet* set) {
  return std::min<uint32_t>(set->type_count, KS_RENDER_TYPE_COUNT);
}

// The type's animation-table word at its start + step: 1 with the word, 0
// when the table is missing or inconsistent.
int TableWord(const KsRenderTypeBinding& binding, uint32_t step, int16_t* word) {
  const KsRenderAssetSource* table = KsRenderAssets_Source(binding.animation);
  if (!table || table->kind != KS_ASSET_ANIMATION || !table->data) return 0;
  // A negative first index would pass the bounds test below and read before
  // the table: it is inconsistent data.
  const int64_t start = (int32_t)binding.sequence_start;
  if (start < 0 || step >= binding.sequence_length) return 0;
  // Counted in 16-bit words: start 100 and step 3 need 104 words, or 208 bytes. The 64-bit sum
  // cannot wrap past the test.
  const int64_t words = (int64_t)(table->size / 2);
  if (words < start + step + 1) return 0;
  std::memcpy(word, (const uint8_t*)table->data + 2 * (start + step), 2);
  return 1;
}

void Identity3x4(float m[12]) {
  std::memset(m, 0, 12 * sizeof(float));
  m[0] = m[5] = m[10] = 1.0f;
}

// a x b for 3x4 affine matrices (b applied first).
void Compose3x4(const float a[12], const float b[12], float out[12]) {
  // The missing fourth row counts as 0, 0, 0, 1, so only the last column adds a's translation. out
  // must not be a or b, since their values are still read after the first writes.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float v = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c];
      if (c == 3) v += a[r * 4 + 3];
      out[r * 4 + c] = v;
    }
  }
}

void Apply3x4(const float m[12], const float p[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
}

}  // namespace

bool KsCraftMeshes_Eligible(const KsRenderSnapshot* snapshot, const KsRenderObject* object) {
  if (!snapshot || !object) return false;
  // The snapshot carries no proving-ground-course flag: debris follows the
  // game's debris option alone.
  if (object->object_class == kDebrisSlot && !snapshot->appearance.debris) return false;
  // The same two phases in which KsWorld_CourseShown hides the course.
  if (KsRenderMath_IdKind(object->id) == KS_RENDER_ID_MISSION &&
      (snapshot->sky.hyperspace_state == 3 || snapshot->sky.hyperspace_state == 5))
    return false;
  return true;
}

// Returns 1 with a selection, 0 when the object has nothing to show here, and -1 on inconsistent
// data. out may be null when the answer alone is wanted. The blown-off type is tested before the
// genus, so its genus plays no part.
int KsCraftMeshes_Select(const KsRenderResourceSet* set, const KsRenderObject* object, KsCraftSelection* out) {
  if (!set || !object || object->type >= TypeCount(set)) return -1;
  uint32_t type = object->type;
  int16_t component = -1;
  uint32_t variant = 0;
  const uint8_t step = StepByte(object);
  const uint8_t genus = object->genus;
  if (KsRenderMath_IdKind(object->id) == KS_RENDER_ID_MISSION) {
    if (genus < 7 || genus > 10) return 0;
    const KsRenderTypeBinding& b = set->bindings[type];
    // For a mission object the table word acts as a switch: a negative word hides it, any other
    // shows component 0. Without a table, step 0 shows the whole model and other steps show
    // nothing.
    if (b.animation) {
      int16_t word = 0;
      if (!TableWord(b, step, &word)) return -1;
      if (word < 0) return 0;
      component = 0;
    } else if (step != 0) {
      return 0;
    }
  } else if (type == kBlownOffType) {
    // The step byte holds twice the component index.
    type = object->creation_type;
    // A step byte of 7 gives component 3. The model comes from the type the part broke off, not
    // from type 89 itself.
    component = (int16_t)(step / 2);
    variant = object->group;
  } else if (genus == 10 || genus == 13) {
    variant = object->group;
    if (type != kWholeModelEffectType) {
      const KsRenderTypeBinding& b = set->bindings[type];
      if (!b.animation) return 0;
      int16_t word = 0;
      if (!TableWord(b, step, &word)) return -1;
      if (word < 0) return 0;
      // Here the table word itself is the component index, unlike the mission objects above.
      component = word;
    }
  } else if (genus <= 4) {
    variant = object->group;
  } else if (genus != 5 && genus != 6) {
    return 0;
  }
  // Repeated because creation_type may have replaced the type checked at the start.
  if (type >= TypeCount(set)) return -1;
  const uint64_t source = set->bindings[type].model;
  if (source == 0) return -1;
  if (out) *out = {source, component, variant};
  return 1;
}

bool KsCraftMeshes_Projectile(const KsRenderObject* object) { return object && (object->genus == 5 || object->genus == 6); }

// Builds a rotation that leaves the pivot in place; the angle is in radians.
void craft_mat3x4_rotation_about_pivot(float out[12], const float axis[3], const float pivot[3], float angle) {
  Identity3x4(out);
  const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // An axis too short to normalise leaves the identity written above. The negated comparison also
  // catches a length that is not a number.
  if (!(length >= 1e-4f)) return;
  const float x = axis[0] / length, y = axis[1] / length, z = axis[2] / length;
  const float k = std::cos(angle), s = std::sin(angle), t = 1.0f - k;
  const float r[9] = {x * x * t + k,     x * y * t - z * s, x * z * t + y * s,  //
                      x * y * t + z * s, y * y * t + k,     y * z * t - x * s,  //
                      x * z * t - y * s, y * z * t + x * s, z * z * t + k};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) out[row * 4 + c] = r[row * 3 + c];
    // The translation is the pivot minus the rotated pivot. A quarter turn about z with pivot (1,
    // 0, 0) rotates it to (0, 1, 0), and the translation (1, -1, 0) brings it back.
    out[row * 4 + 3] = pivot[row] - (r[row * 3] * pivot[0] + r[row * 3 + 1] * pivot[1] + r[row * 3 + 2] * pivot[2]);
  }
}

// Checks its input before touching out, so a false return leaves the caller's table as it was. A
// pose matters just for the whole model; a single component is shown without joint rotation.
bool KsCraftMeshes_BuildMeshTable(const KsRemasterMesh* mesh, const KsRenderObject* object,
                           const KsRenderComponentPose* pose, int16_t component, const float* angles,
                           OstrelSceneComponentTable* out) {
  if (!mesh || !mesh->mesh || !object || !out) return false;
  const uint32_t count = mesh->component_count;
  if (count > OSTREL_SCENE_COMPONENTS) return false;
  // Any negative selector other than the whole model is out of range too.
  if (component != -1 && (component < 0 || (uint32_t)component >= count)) return false;
  const bool whole = component == -1;
  // The loop below reads the pose by the mesh's component index, so the two counts must agree.
  if (whole && pose && pose->component_count != count) return false;
  std::memset(out, 0, sizeof *out);
  const OstrelSceneMeshComponent* parts = mesh->mesh->components;

  float root[12];
  Identity3x4(root);
  // The bridge craft turns as a whole by its bridge component's angle. The
  // index is checked against the pose's own components (the pose arrays hold
  // 50 entries, only the first count of which mean anything).
  const int32_t bridge = mesh->root_component;
  if (whole && pose && object->type == kBridgeCraftType && bridge >= 0 && bridge < (int32_t)pose->component_count) {
    // Angles from the caller, when given, replace the pose's value. Both are in steps that
    // KS_CRAFT_ANGLE_STEP converts.
    const float angle = angles ? angles[bridge] : (float)pose->second[bridge];
    const float axis[3] = {0.0f, -1.0f, 0.0f}, origin[3] = {0.0f, 0.0f, 0.0f};
    craft_mat3x4_rotation_about_pivot(root, axis, origin, angle * KS_CRAFT_ANGLE_STEP);
  }
  // Runs over the whole table, not just the mesh's components, so unused slots get a valid
  // transform and zero visibility.
  for (uint32_t j = 0; j < OSTREL_SCENE_COMPONENTS; ++j) {
    float joint[12];
    Identity3x4(joint);
    float visible = 0.0f;
    if (j >= count) {
      visible = 0.0f;
    } else if (!whole) {
      visible = (int32_t)j == component ? 1.0f : 0.0f;
    } else if (!pose) {
      visible = 1.0f;
    } else {
      // State 0 means the component is present; any other state hides it.
      visible = pose->states[j] == 0 ? 1.0f : 0.0f;
      float angle = (float)pose->second[j];
      const uint8_t mesh_type = parts[j].mesh_type;
      // The caller's angles apply to these mesh types alone; other components keep turning by the
      // pose.
      if (angles && ((mesh_type == 20 && (object->type == kFoldingCraftType || object->type == kBridgeCraftType)) ||
                     (mesh_type == 7 && object->type == kBridgeCraftType)))
        angle = angles[j];
      if (parts[j].has_rotation && angle != 0.0f)
        craft_mat3x4_rotation_about_pivot(joint, parts[j].rotation_axis, parts[j].pivot, angle * KS_CRAFT_ANGLE_STEP);
    }
    // The joint is applied first, in model space, and the root then turns the already moved
    // component with the whole craft.
    Compose3x4(root, joint, out->transforms[j]);
    out->visibility[j] = visible;
    out->factors[j] = 1.0f;
  }
  return true;
}

// Rolls the projectile about its own axis to face the eye. The first matrix uses the captured roll
// and serves to measure the eye's direction; the second is built from a turned copy, so the object
// is unchanged.
void KsCraftMeshes_ProjectileMatrix(const KsRenderObject* object, const int32_t eye[3], const int32_t origin[3],
                             float out[16]) {
  if (!object || !eye || !origin || !out) return;
  float m[16];
  KsRenderMath_ObjectMatrix(object, 98, origin, m);
  const int32_t position[3] = {object->x, object->y, object->z};
  float d[3];
  KsRenderMath_Local(position, eye, d);
  const float along0 = d[0] * m[0] + d[1] * m[4] + d[2] * m[8];
  const float along2 = d[0] * m[2] + d[1] * m[6] + d[2] * m[10];
  const float a = std::atan2(along0, along2);
  KsRenderObject turned = *object;
  // A full turn is 65536 steps. An eye lying along column 0 gives a quarter turn, about 16384,
  // which the 0x4000 cancels, leaving the roll nearly as it was. The 16-bit cast wraps the sum.
  turned.roll = (uint16_t)(object->roll + (int32_t)(a * 65536.0f / 6.2831855f) - 0x4000);
  turned.matrix_stale = 1;
  KsRenderMath_ObjectMatrix(&turned, 98, origin, out);
}

// Gives a radius about the model's origin, scaled by the matrix; it is 0 when no component is
// visible.
float KsCraftMeshes_Radius(const KsRemasterMesh* mesh, const OstrelSceneComponentTable* table, const float matrix[16]) {
  if (!mesh || !mesh->mesh || !table || !matrix) return 0.0f;
  const float* lo = mesh->mesh->bounds_min;
  const float* hi = mesh->mesh->bounds_max;
  const float diagonal[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const float half =
      std::sqrt(diagonal[0] * diagonal[0] + diagonal[1] * diagonal[1] + diagonal[2] * diagonal[2]) * 0.5f;
  const float centre[3] = {(hi[0] + lo[0]) * 0.5f, (hi[1] + lo[1]) * 0.5f, (hi[2] + lo[2]) * 0.5f};
  float radius = 0.0f;
  const uint32_t count = std::min<uint32_t>(mesh->component_count, OSTREL_SCENE_COMPONENTS);
  for (uint32_t j = 0; j < count; ++j) {
    if (table->visibility[j] == 0.0f) continue;
    float c[3];
    Apply3x4(table->transforms[j], centre, c);
    // The whole mesh's box stands in for each component, which can overestimate but needs no box
    // per part. A box from (-3, -4, 0) to (3, 4, 0) has a half diagonal of 5, and its centre at
    // the origin adds nothing unless a transform moves it.
    radius = std::max(radius, std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) + half);
  }
  float scale = 0.0f;
  for (int col = 0; col < 3; ++col) {
    const float x = matrix[col], y = matrix[4 + col], z = matrix[8 + col];
    // The longest column is the largest stretch along a model axis, so uneven scaling uses its
    // greatest factor.
    scale = std::max(scale, std::sqrt(x * x + y * y + z * z));
  }
  return scale * radius;
}

