/*
 * Turns the captured objects into textured quads in one walk over the snapshot. KsEffects_Submit
 * orders the objects by depth, drops those that may not be drawn and passes the rest to SubmitOne
 * for the object itself and SubmitComponents for its exploding parts. SubmitOne picks a code, a
 * size and an angle, and KsEffects_Corners makes the quad and atlas frame from them.
 * PreviousCorners repeats those steps on the previous capture. A code outside the effect range
 * means nothing to draw, while a code in range whose image or frame is missing fails the whole
 * submission.
 */
#include "remaster/world98/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/config/render_settings.h"
#include "port/present/render_assets.h"
#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"
#include "remaster/world98/craft_meshes.h"

namespace {

enum : uint8_t {
  kFragmentType = 89,
  kWholeModelEffectType = 83,
  kExplosionGenus = 13,
  kEffectGenus = 10,
  kExplodingMeshType = 3,
};

const double kTurn = 6.283185307179586;
// The unit of the size factor: KsEffects_Corners multiplies by the size and shifts right by 8, so
// 256 leaves a sprite at its type's own scale.
const int32_t kFullSize = 256;
const double kFadeDepth = 16777216.0;

// An explosion's brightness by its animation byte (masked to 0..31), over 255.
const uint8_t kEnvelope[32] = {255, 224, 240, 240, 224, 208, 176, 144, 112, 80, 48, 48, 48, 48, 48, 48,
                               48,  48,  48,  48,  48,  48,  48,  48,  48,  48, 48, 48, 48, 48, 48, 48};

// Caps the set's own count, so a type that passes a test against this is below
// KS_RENDER_TYPE_COUNT as well.
uint32_t TypeCount(const KsRenderResourceSet* set) {
  return std::min<uint32_t>(set->type_count, KS_RENDER_TYPE_COUNT);
}

bool Mobile(const KsRenderObject* o) { return KsRenderMath_IdKind(o->id) == KS_RENDER_ID_MOBILE; }

// The capture's names for the game's bytes: the scale byte is the effect
// scale, the animation byte the frame byte, the fragment index the second
// frame byte, the second type byte the creator's type, and a mission
// object's animation byte the low byte of its animation word.
uint8_t ScaleByte(const KsRenderObject* o) { return o->header_byte; }
uint8_t AnimationByte(const KsRenderObject* o) { return o->spare; }
uint8_t FragmentIndex(const KsRenderObject* o) { return o->extra; }
uint8_t SecondType(const KsRenderObject* o) { return o->creation_type; }
uint8_t MissionAnimationByte(const KsRenderObject* o) { return (uint8_t)(o->mission_word & 0xFF); }

// Word `index` of a kind-11 table, or -1 (as a failure) when the table is
// missing, of another kind or too short.
int32_t TableCode(uint64_t handle, int64_t index) {
  const KsRenderAssetSource* table = KsRenderAssets_Source(handle);
  if (!table || table->kind != KS_ASSET_ANIMATION || !table->data || index < 0 ||
      (uint64_t)index >= table->size / 2)
    return -1;
  // The word must be read as signed: the bits 0xFEFF have to become -257 to fall in the effect
  // code range.
  int16_t word = 0;
  std::memcpy(&word, (const uint8_t*)table->data + 2 * index, sizeof word);
  return word;
}

// (position - camera) along the camera's forward row.
float Depth(const KsRenderObject* o, const KsRenderCamera* camera) {
  const int32_t eye[3] = {camera->eye_x, camera->eye_y, camera->eye_z};
  const int32_t at[3] = {o->x, o->y, o->z};
  float d[3];
  KsRenderMath_Local(eye, at, d);
  const float* forward = camera->rotation + 6;
  return d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
}

// Scale bytes 1 to 3 shrink the sprite to 64, 128 or 192 (a quarter to three quarters), while from
// 4 on they enlarge it: 4 gives 64 * 4 + 256 = 512, twice the size. Zero means unscaled, and
// mission objects ignore the byte.
int32_t ObjectSize(const KsRenderObject* o) {
  if (KsRenderMath_IdKind(o->id) == KS_RENDER_ID_MISSION) return kFullSize;
  const int32_t v = ScaleByte(o);
  if (v == 0) return kFullSize;
  return v <= 3 ? 64 * v : 64 * v + kFullSize;
}

// A negative index means the object has no pose. An index past the count gives null as well, so
// callers need only the null test.
const KsRenderComponentPose* PoseOf(const KsRenderComponentPose* poses, uint32_t count, const KsRenderObject* o) {
  return o->pose_index >= 0 && (uint32_t)o->pose_index < count ? &poses[o->pose_index] : nullptr;
}

uint32_t ComponentLimit(const KsRemasterMesh* mesh) {
  return std::min<uint32_t>(mesh->component_count, OSTREL_SCENE_MESH_MAX_COMPONENTS);
}

// Whether component j of the pose is an intact exploding part of the mesh.
bool Exploding(const KsRemasterMesh* mesh, const KsRenderComponentPose* pose, uint32_t j) {
  // The index is tested against the pose only, so the caller must keep j inside the mesh's
  // component array, as the loop over ComponentLimit does.
  return j < pose->component_count && j < sizeof pose->states && pose->states[j] == 0 &&
         mesh->mesh->components[j].mesh_type == kExplodingMeshType;
}

// Exploding components among 0..j.
uint32_t Rank(const KsRemasterMesh* mesh, const KsRenderComponentPose* pose, uint32_t j) {
  // The count includes j itself, so an exploding component ranks from 1. If components 2, 5 and 7
  // explode, their ranks are 1, 2 and 3.
  uint32_t rank = 0;
  for (uint32_t k = 0; k <= j; ++k) rank += Exploding(mesh, pose, k) ? 1 : 0;
  return rank;
}

struct Sorted {
  uint32_t index;
  float depth;
};

// Farthest first; equal depths put the higher index first. A comparison
// involving NaN puts the left entry after the right one.
int Order(const void* left, const void* right) {
  const Sorted& a = *(const Sorted*)left;
  const Sorted& b = *(const Sorted*)right;
  if (std::isnan(a.depth) || std::isnan(b.depth)) return 1;
  if (a.depth != b.depth) return a.depth > b.depth ? -1 : 1;
  // qsort is not stable, so the index settles ties and keeps the order of equally deep objects the
  // same from frame to frame.
  return a.index > b.index ? -1 : a.index < b.index ? 1 : 0;
}

// What one KsEffects_Submit call shares with its helpers. It only borrows its pointers; frame and
// settings may be null and are tested before use.
struct Context {
  OstrelScene* scene;
  const KsRenderSnapshot* snapshot;
  const KsCameraFrame* frame;
  const KsRenderResourceSet* set;
  const KsRenderSettings* settings;
};

// The previous-frame corners of object i, when it can be followed back one
// capture; false when it cannot.
bool PreviousCorners(const Context& c, uint32_t i, const KsRemasterMesh* mesh, int32_t component,
                     float corners[4][3]) {
  // Without an advanced frame, or after a reset, there is no earlier position to compare with, and
  // the billboard goes out without previous corners.
  const KsCameraFrame* f = c.frame;
  if (!f || !f->advanced || f->reset || i >= f->object_count) return false;
  const KsCameraObject& entry = f->objects[i];
  if (entry.is_new || entry.previous_index < 0 || (uint32_t)entry.previous_index >= f->previous_object_count ||
      (uint32_t)entry.previous_index >= KS_RENDER_OBJECT_CAPACITY)
    return false;
  const KsRenderObject* before = &f->previous_objects[entry.previous_index];
  const uint32_t pose_count = std::min<uint32_t>(f->previous_pose_count, KS_RENDER_POSE_CAPACITY);
  const KsRenderComponentPose* pose = PoseOf(f->previous_poses, pose_count, before);
  const KsRenderResourceSet* set = KsRenderAssets_Set(f->previous_resource_set);
  int32_t code = -1, size = kFullSize;
  uint32_t rank = 0;
  if (component >= 0) {
    // The part must have been exploding in the previous capture too. Its rank is counted again
    // from that pose, because other parts may have changed state since and shifted it.
    if (!pose || !pose->damage_present || !Exploding(mesh, pose, (uint32_t)component)) return false;
    rank = Rank(mesh, pose, (uint32_t)component);
    if (rank == 0) return false;
    code = pose->damage_frame;
  } else {
    if (!set) return false;
    code = KsEffects_Code(set, before);
    size = ObjectSize(before);
  }
  // The previous camera matters only when camera blur or temporal upscaling is on. Otherwise the
  // current camera is used for the old object as well, so the corners differ by the object's own
  // change alone.
  const bool camera_motion =
      c.settings && (c.settings->motion_blur_camera_blur || c.settings->temporal_upscaling_mode != 0);
  const KsRenderCamera* camera = camera_motion ? &f->previous_camera : &c.snapshot->camera;
  const float angle = KsEffects_Angle(before, camera) + (float)(rank * before->roll * kTurn / 65536.0);
  KsEffectFrame frame = {};
  // The earlier camera turns and sizes the quad, but the current one places it, so both sets of
  // corners are measured from the same eye.
  return KsEffects_Corners(set, before, camera, &c.snapshot->camera, code, size, angle, corners, &frame) == 1;
}

// One billboard for object i (component -1), or for its exploding component
// with its rank; false on failure.
bool SubmitOne(const Context& c, uint32_t i, const KsRemasterMesh* mesh, int32_t component, uint32_t rank) {
  const KsRenderObject* o = &c.snapshot->objects[i];
  const KsRenderCamera* camera = &c.snapshot->camera;
  int32_t code, size;
  float angle = KsEffects_Angle(o, camera);
  if (component >= 0) {
    const KsRenderComponentPose* pose = PoseOf(c.snapshot->poses, c.snapshot->pose_count, o);
    code = pose ? pose->damage_frame : -1;
    size = kFullSize;
    // Each part gets a further multiple of the object's roll, so the sprites of one craft do not
    // all lie at the same angle. With rank 2 and a roll of 8192 the extra turn is 16384 / 65536, a
    // quarter turn.
    angle += (float)(rank * o->roll * kTurn / 65536.0);
  } else {
    code = KsEffects_Code(c.set, o);
    size = ObjectSize(o);
  }
  OstrelSceneBillboard billboard = {};
  KsEffectFrame frame = {};
  const int made = KsEffects_Corners(c.set, o, camera, camera, code, size, angle, billboard.corners, &frame);
  // Zero means nothing to draw and counts as success; only a negative result stops the frame.
  if (made <= 0) return made == 0;

  float alpha = 1.0f, brightness = 1.0f;
  if (o->genus == kExplosionGenus) {
    // Only mobile explosions within kFadeDepth fade; farther ones keep full alpha. Animation byte
    // 8, for example, gives 112 / 255, about 0.44.
    if (Mobile(o) && Depth(o, camera) <= kFadeDepth) alpha = kEnvelope[AnimationByte(o) & 31] / 255.0f;
    brightness = c.settings ? c.settings->effects_explosion_genus_emissive_strength : 1.0f;
  }
  KsEffects_SetFrame(&billboard, &frame, brightness, alpha);
  billboard.stage = 1;
  float previous[4][3];
  if (PreviousCorners(c, i, mesh, component, previous)) billboard.previous_corners = previous;
  OstrelScene_AddBillboard(c.scene, &billboard);
  return true;
}

// Billboards of a dying craft's intact exploding components, last first.
bool SubmitComponents(const Context& c, uint32_t i) {
  const KsRenderObject* o = &c.snapshot->objects[i];
  const KsRenderComponentPose* pose = PoseOf(c.snapshot->poses, c.snapshot->pose_count, o);
  // An object without damage needs no mesh, so it must leave here before the checks below, which
  // fail the frame on a missing model.
  if (!pose || !pose->damage_present) return true;
  if (o->type >= TypeCount(c.set)) return false;
  const KsRemasterMesh* mesh = KsAssetCache_Mesh(c.set->bindings[o->type].model);
  if (!mesh || !mesh->mesh) return false;
  // The unsigned counter is tested before it is decremented, so the loop visits the last component
  // down to 0 and does nothing for an empty mesh.
  for (uint32_t j = ComponentLimit(mesh); j-- > 0;) {
    if (!Exploding(mesh, pose, j)) continue;
    if (!SubmitOne(c, i, mesh, (int32_t)j, Rank(mesh, pose, j))) return false;
  }
  return true;
}

bool DrawnAsEffect(const KsRenderObject* o) {
  // Mobile and mission objects use different genus ranges: 13 counts only for mobile ones, 7 to 9
  // only for mission ones.
  if (Mobile(o)) return o->type != kWholeModelEffectType && (o->genus == kEffectGenus || o->genus == kExplosionGenus);
  return o->genus >= 7 && o->genus <= 10;
}

}  // namespace

int32_t KsEffects_Code(const KsRenderResourceSet* set, const KsRenderObject* o) {
  if (!set || !o || o->type >= TypeCount(set)) return -1;
  // Fragments share one table in the set instead of a sequence of their own type, and they have a
  // code only when both type bytes agree.
  if (o->type == kFragmentType) {
    if (SecondType(o) != kFragmentType) return -1;
    return TableCode(set->fragment_animation, FragmentIndex(o));
  }
  const KsRenderTypeBinding& b = set->bindings[o->type];
  const uint32_t index = Mobile(o) ? AnimationByte(o) : MissionAnimationByte(o);
  // A negative first index would pass the count test and read before the
  // table: it is inconsistent data like an index past the table.
  const int64_t first = (int32_t)b.sequence_start;
  if (index >= b.sequence_length || first < 0) return -1;
  // With a sequence start of 40 and a length of 12, animation byte 5 reads word 45, and byte 12
  // was already turned away above.
  return TableCode(b.animation, first + index);
}

// Takes two of the object's axes into view space and measures the roll on one of them. Only the
// rotation part of the matrix is read, so the object's own position can serve as the origin.
float KsEffects_Angle(const KsRenderObject* o, const KsRenderCamera* camera) {
  const int32_t origin[3] = {o->x, o->y, o->z};
  float m[16];
  KsRenderMath_ObjectMatrix(o, 98, origin, m);
  float view[2][3];
  for (int axis = 0; axis < 2; ++axis)
    for (int row = 0; row < 3; ++row) {
      const float* r = camera->rotation + 3 * row;
      view[axis][row] = m[axis] * r[0] + m[4 + axis] * r[1] + m[8 + axis] * r[2];
    }
  // The axis with the smaller depth component is less foreshortened on the screen, so its
  // direction gives the steadier angle. A tie goes to the second axis.
  const float* v = std::fabs(view[1][2]) <= std::fabs(view[0][2]) ? view[1] : view[0];
  const float angle = KsRenderMath_ClassicArctan(v[1], std::fabs(v[0]));
  return v[0] >= 0.0f ? -angle : angle;
}

bool KsEffects_Frame(const KsRenderResourceSet* set, uint32_t effect, uint32_t frame_id, KsEffectFrame* out) {
  if (!set || effect >= TypeCount(set)) return false;
  const OstrelRuntimeAtlas* atlas = KsAssetCache_Image(set->bindings[effect].image);
  if (!atlas || atlas->atlas.frame_count < 1 || !atlas->pages) return false;
  const OstrelSpriteAtlas& a = atlas->atlas;
  const int32_t k = Ostrel_SpriteAtlasFindById(&a, (int32_t)frame_id);
  if (k < 0) return false;
  // An atlas without a page list keeps all its frames on page 0.
  const int32_t page = a.pages ? a.pages[k] : 0;
  if (page < 0 || page >= a.page_count) return false;
  const OstrelRuntimeAtlasPage& p = atlas->pages[page];
  if (p.width <= 0 || p.height <= 0) return false;
  // Each frame has four floats: left, top, width and height in page pixels. Dividing by the page
  // size below gives the texture range.
  const float* r = a.rects + (size_t)k * 4;
  if (out) {
    out->texture = p.texture;
    out->rect[0] = r[0] / (float)p.width;
    out->rect[1] = r[1] / (float)p.height;
    out->rect[2] = (r[0] + r[2]) / (float)p.width;
    out->rect[3] = (r[1] + r[3]) / (float)p.height;
    out->width = (int32_t)r[2];
    out->height = (int32_t)r[3];
  }
  return true;
}

OstrelTexture* KsEffects_SetFrame(OstrelSceneBillboard* b, const KsEffectFrame* frame, float brightness, float alpha) {
  b->texture = frame->texture;
  b->blend = 2;
  const float s0 = frame->rect[0], t0 = frame->rect[1], s1 = frame->rect[2], t1 = frame->rect[3];
  const float uv[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
  std::memcpy(b->uv, uv, sizeof uv);
  // Brightness scales the colour but not the alpha, so a strength of 2 with alpha 0.44 gives
  // colour 0.88 over an unchanged coverage of 0.44.
  const float e = brightness * alpha;
  for (float(&colour)[4] : b->colors) colour[0] = colour[1] = colour[2] = e, colour[3] = alpha;
  return b->texture;
}

int KsEffects_Corners(const KsRenderResourceSet* set, const KsRenderObject* o, const KsRenderCamera* orientation,
                      const KsRenderCamera* position, int32_t code, int32_t size, float angle, float corners[4][3],
                      KsEffectFrame* frame) {
  // This test comes before the set is looked at, so the -1 of a failed table lookup ends as
  // nothing to draw and not as a failure. The frame pointer must not be null, as its size is read
  // below.
  if (code < KS_EFFECTS_FIRST_CODE || code > KS_EFFECTS_LAST_CODE) return 0;
  if (!set) return -1;
  // The masks also work on negative codes: -257 gives effect 253 and frame 127, -32768 gives
  // effect 0 and frame 0.
  const uint32_t effect = (uint32_t)(code >> 7) & 255, frame_id = (uint32_t)code & 127;
  if (!KsEffects_Frame(set, effect, frame_id, frame)) return -1;
  const float depth = Depth(o, orientation);
  // Written as a negated comparison so that NaN is turned away too. The upper limit keeps the
  // integer conversion below in range.
  if (!(depth > 0.0f) || depth > 2147483647.0f) return 0;
  // The classic sprite scale, in the game's integer steps.
  const uint32_t d = (uint32_t)(int64_t)depth >> 8;
  const uint32_t type_size = set->bindings[effect].size_words & 0xFFFF;
  // A scale of 256 is one screen pixel per image pixel, and 512 is the cap. At depth 25600, d is
  // 100; a type size of 25600 and size 256 then give 256. Objects nearer than 256 units get scale
  // 0 and are not drawn, nor are those so far off that the division yields 0.
  const uint32_t s = d == 0 ? 0 : std::min<uint32_t>((type_size / d) * (uint32_t)size >> 8, 512);
  const double m = orientation->aspect >= 1 && orientation->aspect <= 65534 ? orientation->aspect / 65536.0 : 1.0;
  const double p = orientation->projection_scale;
  if (p <= 0.0) return 0;
  // The shift by 9 gives half the width in whole pixels: 64 pixels at scale 256 give 32.
  // Multiplying by depth / p turns pixels into world units at that depth.
  const double hw = (double)(((int64_t)frame->width * s) >> 9) * depth / p;
  const double hh = (double)(((int64_t)frame->height * s) >> 9) * depth / (p * m);
  if (!(hw > 0.0) || !(hh > 0.0)) return 0;
  const double co = std::cos(angle), sn = std::sin(angle);
  // The factor m is taken out and put back so that the rotation happens in screen pixels. Without
  // it, a turned sprite would look skewed whenever the aspect is not 1.
  const double k1 = hw * co, k2 = hh * sn * m, k3 = hh * co, k4 = hw * sn / m;
  const int32_t eye[3] = {position->eye_x, position->eye_y, position->eye_z};
  const int32_t at[3] = {o->x, o->y, o->z};
  float centre[3];
  KsRenderMath_Local(eye, at, centre);
  const float* r0 = orientation->rotation;
  const float* r1 = orientation->rotation + 3;
  // At angle 0 the corners are (hw, hh), (-hw, hh), (-hw, -hh) and (hw, -hh) along the camera's
  // first two rows. This order must match the texture coordinates in KsEffects_SetFrame.
  const double a[4] = {k2 + k1, k2 - k1, -k1 - k2, k1 - k2};
  const double b[4] = {k3 - k4, k4 + k3, k4 - k3, -k3 - k4};
  for (int c = 0; c < 4; ++c)
    for (int axis = 0; axis < 3; ++axis)
      corners[c][axis] = (float)(centre[axis] + r0[axis] * a[c] + r1[axis] * b[c]);
  return 1;
}

bool KsEffects_Submit(OstrelScene* scene, const KsRenderSnapshot* s, const KsCameraFrame* f) {
  if (!scene || !s) return false;
  // Counts past their arrays are damaged data, not a reason to read on.
  if (s->object_count > KS_RENDER_OBJECT_CAPACITY || s->pose_count > KS_RENDER_POSE_CAPACITY) return false;
  // The array has a fixed capacity, so the count check above must stay ahead of the loop that
  // fills it.
  Sorted order[KS_RENDER_OBJECT_CAPACITY];
  for (uint32_t i = 0; i < s->object_count; ++i) order[i] = {i, Depth(&s->objects[i], &s->camera)};
  // The sprites are blended, so the far ones must be queued before the near ones.
  std::qsort(order, s->object_count, sizeof order[0], Order);
  const Context c = {scene, s, f, KsRenderAssets_Set(s->resource_set), KsRemasterConfig_Effective()};
  if (!c.set) return false;
  const bool replay = s->camera.replay_view_mode != 0;
  for (uint32_t n = 0; n < s->object_count; ++n) {
    const uint32_t i = order[n].index;
    const KsRenderObject* o = &s->objects[i];
    if (!KsCraftMeshes_Eligible(s, o)) continue;
    // Outside the replay view the camera's target gets neither its own sprite nor those of its
    // parts.
    if (!replay && KsRenderMath_SameObject(o->id, s->camera.target_id)) continue;
    // A failure ends the walk at once, but billboards queued for earlier objects stay in the
    // scene.
    if (DrawnAsEffect(o) && !SubmitOne(c, i, nullptr, -1, 0)) return false;
    if (!SubmitComponents(c, i)) return false;
  }
  return true;
}
