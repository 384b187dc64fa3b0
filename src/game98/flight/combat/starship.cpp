/*
 * Tests a path against the faces of a ship's model, wears down the component it hits, puts
 * explosions on ships and fires their turrets. A hit test moves the path into model space, walks
 * each mesh's node tree and keeps the nearest crossing; the mesh number it returns is the 1-based
 * one that component damage takes. The sweep globals carry all state between these steps, so one
 * test must finish before another starts, and they must be reset and loaded before a walk.
 * Explosions and shots go into free object slots, and when none is free the effect is dropped.
 */
#include "game98/flight/combat/starship.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/dos94_collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/station/grimhold.h"
#include "game98/maths/math2.h"
#include "game98/maths/math3d.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/render_scene_model.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/world/reference_motion.h"

// The untouched path in model space. The walker pair below is the working copy that a rotating
// mesh turns, and it is reloaded from here.
float g_collideSweepModelStart[3], g_collideSweepModelEnd[3];
float g_collideSweepWalkerStart[3], g_collideSweepWalkerEnd[3];
float g_collideSweepHitFraction = 2.0f;
int32_t g_collideSweepHitMeshOrdinal;
int32_t g_collideSweepCurrentMeshOrdinal;
const OptModelNode* g_collideCurrentMeshVertsNode;
float g_collideCurrentMeshRotationAngle;
// Counts face nodes in the order the walk meets them, so a group's number depends on the node
// order of the model.
int32_t g_collideSweepFaceGroupOrdinal;

// Real crossings lie between 0 and 1, so the first one found always beats this value.
const float g_collisionNoHitFraction = 2.0f;
const float g_collisionPlaneSnapNegativeLimit = -10.0f;
const float g_collisionPlaneSnapPositiveLimit = 10.0f;
// A share of the whole path, not a distance: on a path of 1,000 units the hit is moved back by
// about 100.
const float g_collisionHitFractionBackoff = 0.1f;
// One 256th of a full turn in radians; an angle byte of 64 gives about 1.571, a quarter turn.
const float g_collisionRadiansPerAngleByte = 0.0245436728f;
const float g_collisionQ15ToFloat = 1.0f / 32768.0f;

namespace {

constexpr uint32_t kReach = 131072;  // a turret's range

enum : uint16_t {
  kCorvette = 40,
  kFrigate = 42,
  kCruiser = 49,
  kFlagship = 53,
  kExplosionLarge = 133,
  kExplosionCentre = 135,
  kEmberGenus = 13,
  kSoundExplosion = 15,
  kSoundFinal = 12,
  kWalkDepth = 255,  // a reference cycle cannot walk for ever
};

uint16_t Random() { return static_cast<uint16_t>(math2_getrandom()); }

void Sound(int32_t effect, int32_t object) {
  KsFlightCues_Sound(effect, object);
}

// Null for a slot past the craft range or an object without a craft record. Callers must allow for
// that: a hit test then treats every mesh as intact.
KsCraftState* CraftOf(uint32_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT) return nullptr;
  int index = flightobj_craftindex(&g_objectTable[slot]);
  return index < 0 ? nullptr : &g_craftTable[index];
}

// The type constants above are canonical numbers, so an object's own type must be translated
// before it is compared.
bool Is(const KsFlightObject& o, uint16_t canonical) { return KsFlightTypes_CanonicalType(o.type) == canonical; }

// The axis rows are used as a rotation matrix, so stale rows would put the path in the wrong place
// on the ship.
void RefreshOrientation(KsFlightObject& o) {
  if (!o.orientStale) return;
  fview_calcrotatemove(o.pitch, o.heading, &o);
  fview_calcrotateorient(o.roll, 0, &o);
}

void Recalculate(KsFlightObject& o) {
  if (o.orientStale) fview_newcalcrotate(o.roll, o.pitch, o.heading, 0, &o);
}

// Multiplies by a 15-bit fraction: 1000 by 16384 gives 500. The 64-bit step is needed because a
// distance of 131072 times a full-scale row value no longer fits in 32 bits.
int32_t Product(int32_t a, int16_t q) { return static_cast<int32_t>((int64_t{a} * q) >> 15); }

// A world point relative to the ship in the ship's model space: x along
// the side row, y against the forward row, z along the up row.
void ModelPoint(const KsFlightObject& ship, int32_t wx, int32_t wy, int32_t wz, float out[3]) {
  const int32_t d[3] = {wx - ship.x, wy - ship.y, wz - ship.z};
  const int32_t x = Product(d[0], ship.axis2X) + Product(d[1], ship.axis2Y) + Product(d[2], ship.axis2Z);
  // Model y runs opposite to the forward row. Code going the other way, from mesh to world,
  // therefore passes (x, z, -y) to pai_calcrotatedpoint.
  const int32_t y = -(Product(d[0], ship.forwardX) + Product(d[1], ship.forwardY) + Product(d[2], ship.forwardZ));
  const int32_t z = Product(d[0], ship.axis3X) + Product(d[1], ship.axis3Y) + Product(d[2], ship.axis3Z);
  out[0] = static_cast<float>(x), out[1] = static_cast<float>(y), out[2] = static_cast<float>(z);
}

// Clears the result of the last test and its vertex array, so that faces met before a vertex node
// are skipped instead of using another model's vertices. The path and the face group count are
// left alone.
void ResetSweep() {
  g_collideSweepHitFraction = g_collisionNoHitFraction;
  g_collideSweepHitMeshOrdinal = 0;
  g_collideCurrentMeshVertsNode = nullptr;
  g_collideCurrentMeshRotationAngle = 0.0f;
}

void RestoreWalker() {
  std::memcpy(g_collideSweepWalkerStart, g_collideSweepModelStart, sizeof g_collideSweepWalkerStart);
  std::memcpy(g_collideSweepWalkerEnd, g_collideSweepModelEnd, sizeof g_collideSweepWalkerEnd);
}

// The hit offset of the best crossing, backed off a little toward the start.
void HitOffset() {
  // A fraction of 0.6 puts the hit about halfway along the path, and anything below 0.1 becomes
  // the start itself. The fraction was found in model space but holds for the world path too,
  // since turning and shifting keep proportions. The offsets count from the segment's start.
  float t = g_collideSweepHitFraction - g_collisionHitFractionBackoff;
  if (t < 0.0f) t = 0.0f;
  g_collisionHitOffsetX = static_cast<int32_t>(static_cast<float>(g_collisionProbeWorldX - g_collisionSegmentStartWorldX) * t);
  g_collisionHitOffsetY = static_cast<int32_t>(static_cast<float>(g_collisionProbeWorldY - g_collisionSegmentStartWorldY) * t);
  g_collisionHitOffsetZ = static_cast<int32_t>(static_cast<float>(g_collisionProbeWorldZ - g_collisionSegmentStartWorldZ) * t);
}

// A hit on a target face marks the battle station's special target.
bool SpecialTargetMode() { return g_surfaceSpecialTargetCollisionMode != 0; }

int Walk(OptModelHandle* model, const OptModelNode* node, uint32_t depth);

// A 1 from any child ends the loop and travels up through every level, which is how one box miss
// skips the rest of the mesh.
int Children(OptModelHandle* model, const OptModelNode* node, uint32_t depth) {
  if (!node->children) return 0;
  for (int32_t i = 0; i < node->childCount; ++i)
    if (Walk(model, node->children[i], depth + 1)) return 1;
  return 0;
}

// The last two entries of the vertex array are the low and high corners of the mesh's box. While a
// rotation is still pending the path is not yet in the mesh's own frame, so the box can't be used
// to reject it. Only a path with both ends beyond the same side is a miss; one that passes a
// corner diagonally goes on to the face tests.
int BoxMiss(const OptModelNode* node) {
  if (g_collideCurrentMeshRotationAngle != 0.0f || node->dataCount < 2 || !node->payload) return 0;
  const float* v = static_cast<const float*>(node->payload);
  const float* low = v + 3 * (node->dataCount - 2);
  const float* high = v + 3 * (node->dataCount - 1);
  for (int a = 0; a < 3; ++a) {
    if (g_collideSweepWalkerStart[a] < low[a] && g_collideSweepWalkerEnd[a] < low[a]) return 1;
    if (g_collideSweepWalkerStart[a] > high[a] && g_collideSweepWalkerEnd[a] > high[a]) return 1;
  }
  return 0;
}

void Faces(const OptModelNode* node) {
  // Counted before the checks below, so a node without usable faces still takes a number and later
  // groups keep theirs.
  const int32_t group = g_collideSweepFaceGroupOrdinal++;
  const OptModelNode* verts = g_collideCurrentMeshVertsNode;
  if (!node->payload || node->dataCount <= 0 || !verts || !verts->payload) return;
  const int32_t count = node->dataCount;
  const uint8_t* payload = static_cast<const uint8_t*>(node->payload);
  // The payload is 4 bytes, then one record of 16 integers per face, then one normal of three
  // floats per face. With 10 faces the normals start at byte 644. The first four integers of a
  // record are the corner indices.
  const int32_t* records = reinterpret_cast<const int32_t*>(payload + 4);
  const float* normals = reinterpret_cast<const float*>(records + static_cast<size_t>(count) * 16);
  const float* vertices = static_cast<const float*>(verts->payload);
  const int32_t vertexCount = verts->dataCount;
  for (int32_t f = 0; f < count; ++f) {
    const int32_t* corners = records + static_cast<size_t>(f) * 16;
    // A face naming a vertex the array does not hold is left out.
    bool valid = true;
    for (int c = 0; c < 4; ++c)
      if (corners[c] >= vertexCount || (corners[c] < 0 && !(c == 3 && corners[c] == -1))) valid = false;
    if (!valid) continue;
    const float* normal = normals + static_cast<size_t>(f) * 3;
    float t = 0.0f;
    if (!starship_IntersectSegmentWithFacePlane(normal, vertices + 3 * corners[0], g_collideSweepWalkerStart,
                                                g_collideSweepWalkerEnd, &t))
      continue;
    // Cheaper than the polygon test, so it comes first. Being strict, it keeps the earlier face
    // when two are met at the same fraction.
    if (!(t < g_collideSweepHitFraction)) continue;
    float point[3];
    for (int a = 0; a < 3; ++a)
      point[a] = g_collideSweepWalkerStart[a] + (g_collideSweepWalkerEnd[a] - g_collideSweepWalkerStart[a]) * t;
    if (!starship_PointInFacePolygon(normal, vertices, corners, point)) continue;
    // The best fraction is kept from mesh to mesh, so the nearest face of the whole ship wins
    // whatever the mesh order.
    g_collideSweepHitFraction = t;
    g_collideSweepHitMeshOrdinal = g_collideSweepCurrentMeshOrdinal;
    if (SpecialTargetMode() && (group == 1 || group == 2 || group == 6)) g_surfaceSpecialTargetHit = 1;
  }
}

// Turns the two ends of the path instead of all the vertices, so vertices and normals can be used
// as stored. The first three payload floats are the pivot, the next three the axis in 15-bit
// fractions.
void Rotate(const OptModelNode* node) {
  if (g_collideCurrentMeshRotationAngle == 0.0f || !node->payload) return;
  const float* p = static_cast<const float*>(node->payload);
  const Math3DAxisAngle turn = {p[3] * g_collisionQ15ToFloat, p[4] * g_collisionQ15ToFloat,
                                p[5] * g_collisionQ15ToFloat, g_collideCurrentMeshRotationAngle};
  float m[9];
  Math3D_BuildAxisAngleMatrix(m, &turn);
  for (float* end : {g_collideSweepWalkerStart, g_collideSweepWalkerEnd}) {
    for (int a = 0; a < 3; ++a) end[a] -= p[a];
    Math3D_RotateVec3(end, m);
    for (int a = 0; a < 3; ++a) end[a] += p[a];
  }
  // Marks the turn as done: a second rotation node in the same mesh has no effect, and box tests
  // work again because the path is now in the mesh's frame.
  g_collideCurrentMeshRotationAngle = 0.0f;
}

// Returns 1 only for a box miss; hits are left in the globals. A null node or too deep a chain
// gives 0, so the walk goes on with the next sibling.
int Walk(OptModelHandle* model, const OptModelNode* node, uint32_t depth) {
  if (!node || depth > kWalkDepth) return 0;
  switch (node->kind) {
    case OPT_NODE_MESH_VERTICES:
      // Stays current for the face nodes that follow, including those in sibling branches, until
      // another vertex node replaces it.
      g_collideCurrentMeshVertsNode = node;
      if (BoxMiss(node)) return 1;
      break;
    case OPT_NODE_FACE_DATA:
    case OPT_NODE_FACE_DATA_B:
    case OPT_NODE_FACE_DATA_C:
    case OPT_NODE_FACE_DATA_D:
      Faces(node);
      break;
    case OPT_NODE_REFERENCE:
      return Walk(model, RenderScene_ResolveNodeReference(model, const_cast<OptModelNode*>(node)), depth + 1);
    case OPT_NODE_FACE_GROUPING:
      if (!node->children || node->childCount <= 0) return 0;
      // Only the first child is tested; the other children of a grouping node play no part in
      // collisions.
      return Walk(model, node->children[0], depth + 1);
    case OPT_NODE_ROTATION_SCALE:
      Rotate(node);
      break;
    default:
      break;
  }
  return Children(model, node, depth);
}

// The mesh roots of a model in order (textures left out), to `out`.
int32_t MeshRoots(const OptModelHandle* model, const OptModelNode** out, int32_t capacity) {
  // Leaving textures out closes the gaps: roots of texture, mesh, mesh become meshes 0 and 1.
  // These numbers index component health and angles, so the callers' capacity also keeps those
  // accesses in range.
  int32_t count = 0;
  if (!model || !model->roots) return 0;
  for (int32_t r = 0; r < model->rootCount && count < capacity; ++r) {
    const OptModelNode* root = model->roots[r];
    if (!root || root->kind == OPT_NODE_TEXTURE) continue;
    out[count++] = root;
  }
  return count;
}

// A type that is out of range or not loaded gives null, which MeshRoots turns into a count of
// zero.
OptModelHandle* TypeModel(uint16_t type) {
  if (type >= MODEL_TYPES_COUNT || !g_loadedModels[type]) return nullptr;
  return OptModel_Lock(g_loadedModels[type]);
}

// Compares the box around the path with the mesh's box in whole units, where touching counts as
// overlap. It reads the limits as arrays from minX and maxX, so x, y and z must stay adjacent in
// the descriptor.
bool Overlaps(const ModelMeshDescriptor* d) {
  for (int a = 0; a < 3; ++a) {
    const int32_t s = static_cast<int32_t>(g_collideSweepModelStart[a]), e = static_cast<int32_t>(g_collideSweepModelEnd[a]);
    const int32_t low = s < e ? s : e, high = s < e ? e : s;
    const float* mn = &d->minX;
    const float* mx = &d->maxX;
    if (high < static_cast<int32_t>(mn[a]) || low > static_cast<int32_t>(mx[a])) return false;
  }
  return true;
}

// Sets only what all explosions share. The caller must still fill in position, speed, heading,
// pitch and scale, or the slot keeps its previous object's values.
void ResetEmber(KsFlightObject& e, uint16_t type) {
  e.type = static_cast<uint8_t>(type);
  e.kind = 5;
  e.genus = kEmberGenus;
  e.frame = 2;
  e.timer = 0;
  e.age = 0;
  e.roll = 0;
  e.orientStale = e.moveStale = 1;
}

}  // namespace

int starship_IntersectSegmentWithFacePlane(const float normal[3], const float point[3], const float start[3],
                                           const float end[3], float* fraction) {
  float g = 0.0f, e = 0.0f;
  // g and e are the heights of the start and the end above the plane, in model units if the normal
  // has unit length.
  for (int a = 0; a < 3; ++a) {
    g += normal[a] * (start[a] - point[a]);
    e += normal[a] * (end[a] - point[a]);
  }
  // The start is checked first, so a path that begins within the band counts as a hit at 0 even
  // when it leads away from the face.
  if (g > g_collisionPlaneSnapNegativeLimit && g < g_collisionPlaneSnapPositiveLimit) {
    *fraction = 0.0f;
    return 1;
  }
  if (e > g_collisionPlaneSnapNegativeLimit && e < g_collisionPlaneSnapPositiveLimit) {
    *fraction = 1.0f;
    return 1;
  }
  if (g < 0.0f && e > 0.0f) {
    *fraction = std::fabs(g / (e - g));
    return 1;
  }
  // Coming from the front: heights of 100 and -300 give 100 / 400, a crossing a quarter of the way
  // along.
  if (e < 0.0f && g > 0.0f) {
    *fraction = std::fabs(g / (g - e));
    return 1;
  }
  return 0;
}

int starship_PointInFacePolygon(const float normal[3], const float* vertices, const int32_t indices[4],
                                const float point[3]) {
  // Drops the axis along which the normal is largest and tests in the other two, so the face never
  // collapses to a line. On a tie z is dropped first, then y.
  const float nx = std::fabs(normal[0]), ny = std::fabs(normal[1]), nz = std::fabs(normal[2]);
  int u = 1, v = 2;  // (y, z)
  if (nz >= nx && nz >= ny) u = 0, v = 1;
  else if (ny >= nx && ny >= nz) u = 0, v = 2;
  const int corners = indices[3] == -1 ? 3 : 4;
  int firstSign = 0;
  for (int c = 0; c < corners; ++c) {
    const float* a = vertices + 3 * indices[c];
    const float* b = vertices + 3 * indices[(c + 1) % corners];
    // Tells on which side of the edge the point lies. The point is inside when all edges agree, in
    // either winding, which holds only for convex faces. Zero counts as positive.
    const float cross = (b[u] - a[u]) * (point[v] - a[v]) - (b[v] - a[v]) * (point[u] - a[u]);
    const int sign = cross < 0.0f ? -1 : 1;
    if (c == 0) firstSign = sign;
    else if (sign != firstSign) return 0;
  }
  return 1;
}

// Works on the sweep as it stands: the caller must have reset it and set the walker ends, the mesh
// ordinal and any rotation angle.
int starship_TestSweepAgainstOptNode(OptModelHandle* model, const OptModelNode* node) { return Walk(model, node, 0); }

int16_t starship_checkstarshiphit(uint16_t mover, uint16_t ship) {
  if (KsFlightTypes_Dos()) return Dos94_starship_checkstarshiphit(mover, ship);
  if (ship >= FLIGHTOBJ_SLOTS) return 0;
  KsFlightObject& s = g_objectTable[ship];
  RefreshOrientation(s);
  ResetSweep();
  ModelPoint(s, g_collisionProbeWorldX, g_collisionProbeWorldY, g_collisionProbeWorldZ, g_collideSweepModelEnd);
  ModelPoint(s, g_collisionSegmentStartWorldX, g_collisionSegmentStartWorldY, g_collisionSegmentStartWorldZ,
             g_collideSweepModelStart);
  RestoreWalker();
  OptModelHandle* model = TypeModel(s.type);
  if (!model) return 0;
  const OptModelNode* roots[FLIGHTOBJ_COMPONENTS];
  const int32_t count = MeshRoots(model, roots, FLIGHTOBJ_COMPONENTS);
  const KsCraftState* craft = CraftOf(ship);
  // Turned meshes are passed over for the player's own craft unless a course is active.
  const bool playerPath = mover == g_playerFlightState.slot && !g_missionRuntimeState.courseActive;
  for (int32_t m = 0; m < count; ++m) {
    g_collideCurrentMeshRotationAngle = 0.0f;
    g_collideSweepCurrentMeshOrdinal = m + 1;
    // A ship tested against itself ignores meshes of these three types.
    if (mover == ship) {
      const int32_t meshType = ModelMesh_GetCachedObjectTypeMeshType(s.type, m);
      if (meshType == 4 || meshType == 5 || meshType == 21) continue;
    }
    // A destroyed component no longer stops anything; paths go through to whatever lies behind it.
    if (craft && craft->componentHealth[m] == 0) continue;
    const uint8_t angle = craft ? craft->componentAngle[m] : 0;
    if (angle != 0) {
      if (playerPath) continue;
      g_collideCurrentMeshRotationAngle = static_cast<float>(angle) * g_collisionRadiansPerAngleByte;
    } else {
      // The stored box describes the mesh unturned, so this quick rejection is used only at angle
      // 0. Turned meshes go straight to the walk.
      const ModelMeshDescriptor* d = ModelMesh_GetCachedDescriptor(s.type, m);
      if (!d || !Overlaps(d)) continue;
    }
    Walk(model, roots[m], 0);
    // The walk may have turned the ends for this mesh, and the next one must start from the
    // original path.
    RestoreWalker();
  }
  if (g_collideSweepHitMeshOrdinal == 0) return 0;
  HitOffset();
  return static_cast<int16_t>(g_collideSweepHitMeshOrdinal);
}

// Ignores component health and rotation. The hit offset is still scaled from the world path
// globals, so these must describe the same path as the segment passed in.
int32_t starship_CheckSweptMeshCollision(uint16_t type, int32_t mesh, int32_t sx, int32_t sy, int32_t sz, int32_t ex,
                                         int32_t ey, int32_t ez) {
  ResetSweep();
  if (SpecialTargetMode()) g_collideSweepFaceGroupOrdinal = 0;
  g_collideSweepModelStart[0] = static_cast<float>(sx), g_collideSweepModelStart[1] = static_cast<float>(sy),
  g_collideSweepModelStart[2] = static_cast<float>(sz);
  g_collideSweepModelEnd[0] = static_cast<float>(ex), g_collideSweepModelEnd[1] = static_cast<float>(ey),
  g_collideSweepModelEnd[2] = static_cast<float>(ez);
  RestoreWalker();
  OptModelHandle* model = TypeModel(type);
  const OptModelNode* roots[FLIGHTOBJ_COMPONENTS];
  const int32_t count = MeshRoots(model, roots, FLIGHTOBJ_COMPONENTS);
  // Also covers a model that isn't loaded, since its mesh count is zero.
  if (mesh < 0 || mesh >= count) return 0;
  g_collideSweepCurrentMeshOrdinal = mesh + 1;
  Walk(model, roots[mesh], 0);
  RestoreWalker();
  if (g_collideSweepHitMeshOrdinal == 0) return 0;
  HitOffset();
  return g_collideSweepHitMeshOrdinal;
}

uint16_t starship_damagecomponent(uint16_t ship, uint16_t mesh, uint16_t damage) {
  if (KsFlightTypes_Dos()) return KS_DOS(damage_component)(ship, mesh, damage);
  KsCraftState* craft = CraftOf(ship);
  if (!craft || mesh == 0 || mesh > FLIGHTOBJ_COMPONENTS) return damage;
  const uint32_t m = mesh - 1u;
  const uint8_t health = craft->componentHealth[m];
  // Neither a destroyed component nor one with health 255 absorbs anything; the second can't be
  // worn down.
  if (health == 0 || health == 255) return damage;
  // One health point takes 16 points of damage. A hit of 100 on health 10 leaves 4, and nothing
  // passes on, not even the remainder of 4. A hit below 16 is swallowed without loss of health.
  if ((damage >> 4) < health) {
    craft->componentHealth[m] = static_cast<uint8_t>(health - (damage >> 4));
    return 0;
  }
  craft->componentHealth[m] = 0;
  craft->componentState[m] = 2;
  KsFlightObject& s = g_objectTable[ship];
  // Losing mesh 3 or mesh 1, both counted from 1, takes the pair of guns mounted on it.
  if (Is(s, kCorvette)) {
    if (mesh == 3) craft->hardpoint[0] = craft->hardpoint[1] = KsCraftHardpoint{};
    if (mesh == 1) craft->hardpoint[2] = craft->hardpoint[3] = KsCraftHardpoint{};
  } else if (Is(s, kFlagship) && craft->componentHealth[6] == 0 && craft->componentHealth[7] == 0) {
    // The shield goes only when both components, 6 and 7 counted from 0, are gone, in whichever
    // order they fall.
    craft->ionSystemFlags = static_cast<uint8_t>(craft->ionSystemFlags & ~KS_CRAFT_SYSTEM_SHIELD);
    craft->shield[0] = 0;
  }
  // Without a free slot the component is still destroyed; only its explosion is left out.
  const int32_t slot = create_findslot(kEmberGenus);
  if (slot >= 0) {
    int32_t x = ModelMesh_GetCenterX(s.type, static_cast<int32_t>(m));
    const int32_t y = ModelMesh_GetCenterY(s.type, static_cast<int32_t>(m));
    int32_t z = ModelMesh_GetCenterZ(s.type, static_cast<int32_t>(m));
    const uint8_t w = craft->componentAngle[m];
    if (g_missionRuntimeState.courseActive && w != 0) {
      // An angle byte of 64 becomes 16384, a quarter turn, and moves the explosion to where the
      // turned component's centre is.
      const uint16_t a = static_cast<uint16_t>(w * 256);
      const int64_t c = trig2_getsignedcos(a), si = trig2_getsignedsin(a);
      const int32_t tx = fview_saturate(x * c - z * si), tz = fview_saturate(x * si + z * c);
      x = tx, z = tz;
    }
    pai_calcrotatedpoint(&s, x, z, -y);
    KsFlightObject& e = g_objectTable[slot];
    e.x = s.x + g_rotatedX, e.y = s.y + g_rotatedY, e.z = s.z + g_rotatedZ;
    ResetEmber(e, KsFlightTypes_ObjectType(static_cast<uint16_t>(kExplosionLarge + (Random() & 1))));
    e.speed = s.speed, e.heading = s.heading, e.pitch = s.pitch;
    Sound(kSoundExplosion, slot);
    // An extent of 51,200 gives a scale of 100; from 130,560 up it stays at 255, the most the byte
    // holds.
    const int32_t extent = ModelMesh_GetComponentMaxExtent(s.type, static_cast<int32_t>(m)) >> 9;
    e.effectScale = static_cast<uint8_t>(extent > 255 ? 255 : extent < 0 ? 0 : extent);
  }
  // What the component couldn't absorb, in steps of 16: damage 200 against health 5 leaves (12 -
  // 5) * 16 = 112. An exact kill leaves 0.
  return static_cast<uint16_t>(((damage / 16) - health) * 16);
}

uint16_t starship_makestarshipcompexplo(uint16_t ship, int32_t mesh, uint16_t size, uint16_t choice) {
  if (ship >= FLIGHTOBJ_SLOTS) return 0xFFFF;
  // The slot is sought before any random draw, so a full table leaves the random sequence
  // untouched.
  const int32_t slot = create_findslot(kEmberGenus);
  if (slot < 0) return 0xFFFF;
  KsFlightObject& s = g_objectTable[ship];
  int32_t k = 0, x, y, z;
  if (choice == 0) {
    x = ModelMesh_GetCenterX(s.type, mesh), y = ModelMesh_GetCenterY(s.type, mesh), z = ModelMesh_GetCenterZ(s.type, mesh);
  } else {
    // A mesh without vertices would divide by zero: the value is drawn all
    // the same, so the sequence stays in step, and the centre is used.
    const uint16_t r = Random();
    const int32_t count = ModelMesh_CountHardpoints(s.type, mesh);
    k = count > 0 ? r % count : 0;
    if (count > 0) {
      x = ModelMesh_GetVertexX(s.type, mesh, k), y = ModelMesh_GetVertexY(s.type, mesh, k);
      z = ModelMesh_GetVertexZ(s.type, mesh, k);
    } else {
      x = ModelMesh_GetCenterX(s.type, mesh), y = ModelMesh_GetCenterY(s.type, mesh);
      z = ModelMesh_GetCenterZ(s.type, mesh);
    }
  }
  pai_calcrotatedpoint(&s, x, z, -y);
  KsFlightObject& e = g_objectTable[slot];
  e.x = s.x + g_rotatedX, e.y = s.y + g_rotatedY, e.z = s.z + g_rotatedZ;
  // The second draw happens only for a vertex other than the first; vertex 0 gets the same
  // explosion type as the centre.
  const uint16_t type = choice == 0 || k == 0 ? uint16_t{kExplosionCentre} : static_cast<uint16_t>(kExplosionLarge + (Random() & 1));
  ResetEmber(e, KsFlightTypes_ObjectType(type));
  // A size of 2560 gives a scale of 40; sizes from 16,384 up are held at 255.
  const uint16_t scale = size >> 6;
  e.effectScale = static_cast<uint8_t>(scale > 255 ? 255 : scale);
  e.speed = 0;
  e.heading = e.pitch = 0;
  return static_cast<uint16_t>(slot);
}

void starship_createstarshipexplo__partial(uint16_t ship) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(partial_explosion)(ship);
    return;
  }
  if (ship >= FLIGHTOBJ_SLOTS) return;
  // The detail setting spaces the partial explosions: one needs a random value below it.
  const uint16_t threshold = g_craftExplosionSpawnThreshold;
  // A threshold of 16384 lets through a quarter of the possible draws, and 0 stops these
  // explosions altogether.
  if (Random() >= threshold) return;
  KsFlightObject& s = g_objectTable[ship];
  Recalculate(s);
  const uint16_t r = Random();
  int32_t mesh;
  if (Is(s, kFlagship)) {
    // Of the 65,536 possible draws, 16,384 go to mesh 5, 20,480 to mesh 0 and the remaining 28,672
    // to mesh 22.
    mesh = r < 16384 ? 5 : r < 36864 ? 0 : 22;
  } else {
    // A model without meshes gets no explosion (the count would divide by
    // zero); the value is drawn all the same.
    const int32_t count = ModelMesh_GetCachedObjectTypeMeshCount(s.type);
    if (count <= 0) return;
    mesh = r % count;
  }
  const KsCraftState* craft = CraftOf(ship);
  if (craft && mesh < int32_t{FLIGHTOBJ_COMPONENTS} && craft->componentHealth[mesh] == 0) return;
  const uint16_t size = static_cast<uint16_t>(s.type < MODEL_TYPES_COUNT ? g_modelTypeTable[s.type].size >> 6 : 0);
  // Nearly always non-zero, which picks a random vertex; only draws of 0 and 32768 choose the mesh
  // centre.
  const uint16_t choice = Random() & 32767;
  const uint16_t slot = starship_makestarshipcompexplo(ship, mesh, size, choice);
  if (slot != 0xFFFF) Sound(kSoundExplosion, slot);
}

void starship_createstarshipexplo(uint16_t ship) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(final_explosion)(ship);
    return;
  }
  if (ship >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject& s = g_objectTable[ship];
  Recalculate(s);
  const KsGenusSlotRange& embers = g_objectSlotRangeByGenus[kEmberGenus];
  // Gives up as many running explosions as the longest piece list has entries, so the final blast
  // isn't crowded out by earlier ones.
  for (uint16_t slot = embers.first; slot < embers.first + 5u && slot < embers.end; ++slot) g_objectTable[slot].type = 0;
  struct Piece {
    int32_t mesh;
    uint16_t size;
  };
  static const Piece kCorvettePieces[] = {{0, 2560}, {1, 2560}, {2, 2560}, {3, 2560}, {4, 2560}};
  static const Piece kFrigatePieces[] = {{0, 2560}, {2, 3072}, {3, 6144}};
  // Mesh 22 is listed twice and so gets two explosions, each at its own randomly drawn vertex.
  // Size 16,128 gives a scale of 252, just under the limit.
  static const Piece kFlagshipPieces[] = {{0, 16128}, {5, 16128}, {12, 16128}, {22, 16128}, {22, 16128}};
  static const Piece kCruiserPieces[] = {{0, 12800}, {1, 12800}};
  static const Piece kOtherPieces[] = {{0, 8704}};
  const Piece* pieces = kOtherPieces;
  size_t count = 1;
  if (Is(s, kCorvette)) pieces = kCorvettePieces, count = 5;
  else if (Is(s, kFrigate)) pieces = kFrigatePieces, count = 3;
  else if (Is(s, kFlagship)) pieces = kFlagshipPieces, count = 5;
  else if (Is(s, kCruiser)) pieces = kCruiserPieces, count = 2;
  for (size_t i = 0; i < count; ++i) starship_makestarshipcompexplo(ship, pieces[i].mesh, pieces[i].size, 1);
  Sound(kSoundFinal, ship);
}

int starship_withinarc(uint8_t arc, uint16_t yaw, uint16_t pitch) {
  // The difference is taken in 16 bits so that it wraps: 0xFF00 against centre 0 is -256, not
  // 65,280. Arc code 5 means yaw centre 0x4000 with half-width 0x4000, and pitch centre 0 with
  // half-width 0x2000. The widest setting, 0x8000, accepts every angle.
  auto within = [](uint16_t angle, uint32_t centre, int32_t half) {
    const int32_t diff = static_cast<int16_t>(static_cast<uint16_t>(angle - centre));
    return (diff < 0 ? -diff : diff) <= half;
  };
  return within(yaw, (arc & 3u) * 0x4000u, (((arc >> 2) & 3) + 1) * 0x2000) &&
         within(pitch, ((arc >> 4) & 3u) * 0x4000u, (((arc >> 6) & 3) + 1) * 0x2000);
}

void starship_firelasergunner(uint16_t ship, uint16_t gun, int16_t target) {
  KsCraftState* craft = CraftOf(ship);
  if (!craft || craft->ionSystemFlags == 0 || gun >= FLIGHTOBJ_HARDPOINTS) return;
  if (target < 0 || target >= int16_t{FLIGHTOBJ_SLOTS}) return;
  KsCraftHardpoint& hardpoint = craft->hardpoint[gun];
  // Better gunners reload faster: 12 elapsed ticks take 6 off the timer at the highest skill, 3 at
  // the middle one and 2 at the lowest.
  const uint16_t divisor = craft->skill > 43689 ? 2 : craft->skill > 21844 ? 4 : 6;
  const uint16_t e = g_elapsedTicks / divisor;
  // The low seven bits are the reload timer. Bit 7 selects the shot type and must survive every
  // write to the charge.
  const uint8_t timer = hardpoint.charge & 0x7f, variant = hardpoint.charge & 0x80;
  if (e < timer) {
    hardpoint.charge = static_cast<uint8_t>(variant | (timer - e));
    return;
  }
  // The reload starts before range and arc are checked, so a gunner whose target can't be reached
  // still waits before trying again.
  hardpoint.charge = static_cast<uint8_t>(variant | 59);
  KsFlightObject& s = g_objectTable[ship];
  const KsCraftTypeDef* row = spec_definition(craft->definition);
  if (!row) return;
  const KsCraftHardpointDef& mount = row->hardpoint[gun];
  pai_calcrotatedpoint(&s, mount.x, mount.y, mount.z);
  const int32_t muzzle[3] = {s.x + g_rotatedX, s.y + g_rotatedY, s.z + g_rotatedZ};
  const KsFlightObject& t = g_objectTable[target];
  const int32_t d[3] = {t.x - muzzle[0], t.y - muzzle[1], t.z - muzzle[2]};
  if (collide_roughdistance3d(d[0], d[1], d[2]) > kReach) return;
  // The field of fire, in the ship's frame.
  const int64_t dx = static_cast<int16_t>(d[0]), dy = static_cast<int16_t>(d[1]), dz = static_cast<int16_t>(d[2]);
  const int32_t u = fview_saturate(s.axis2X * dx + s.axis2Y * dy + s.axis2Z * dz);
  const int32_t v = fview_saturate(s.forwardX * dx + s.forwardY * dy + s.forwardZ * dz);
  const int32_t w = fview_saturate(s.axis3X * dx + s.axis3Y * dy + s.axis3Z * dz);
  trig2_ctop(u - mount.x, v - mount.z, w - mount.y);
  // Copied at once, because the next trig2_ctop call overwrites these globals.
  const uint16_t localYaw = g_trig2Yaw, localPitch = g_trig2Pitch;
  if (!starship_withinarc(mount.capacity, localYaw, localPitch)) return;
  const uint16_t centrePitch = static_cast<uint16_t>(((mount.capacity >> 4) & 3) * 0x4000);
  // Aim ahead of the target by its motion over the last reference period.
  trig2_ctop(d[0], d[1], d[2]);
  const uint32_t n = (uint32_t{g_simStepScale} * g_trig2PolarDistance) >> 14;
  // The random part shifts the lead by -1 to +2 steps, and the gunner's skill then scales it.
  const uint16_t lead = math2_fraction(static_cast<uint16_t>(n + (Random() & 3) - 1), craft->skill);
  int32_t aim[3];
  for (uint32_t a = 0; a < 3; ++a)
    aim[a] = (a == 0 ? t.x : a == 1 ? t.y : t.z) + lead * KsReferenceMotion_Axis(static_cast<uint32_t>(target), a);
  trig2_ctop(aim[0] - muzzle[0], aim[1] - muzzle[1], aim[2] - muzzle[2]);
  const uint16_t yaw = g_trig2Yaw, pitch = g_trig2Pitch;
  // Turns the visible turret mesh towards the target: a local yaw of 0x4000 gives -128 - 64,
  // stored as 64. Hit tests read the same angle, so the mesh is also struck in its turned
  // position.
  if (Is(s, kCorvette)) {
    int32_t mesh = centrePitch != 0 ? 2 : 0;
    if (KsFlightTypes_Dos()) mesh = KS_DOS(gun_component)(centrePitch != 0);
    if (mesh >= 0 && mesh < int32_t{FLIGHTOBJ_COMPONENTS})
      craft->componentAngle[mesh] = static_cast<uint8_t>(-128 - (localYaw >> 8));
  }
  // The value is thrown away, but the draw still moves the random sequence on by one.
  Random();
  const int32_t slot = create_findslot(6);
  if (slot < 0) return;
  KsFlightObject& shot = g_objectTable[slot];
  const bool enemy = s.iff != 0;
  // Yields types 144 to 147, thus indices 1 to 4 in the projectile tables.
  uint16_t canonical = enemy ? 146 : 144;
  if (variant) ++canonical;
  const int index = canonical - LASER_FIRST_PROJECTILE_TYPE;
  shot.kind = 1;
  shot.genus = 6;
  shot.iff = enemy ? 1 : 0;
  shot.type = static_cast<uint8_t>(KsFlightTypes_ObjectType(canonical));
  shot.age = 1;
  shot.owner = ship;
  shot.heading = yaw, shot.pitch = pitch, shot.roll = 0;
  shot.orientStale = shot.moveStale = 1;
  shot.ownerType = s.type;
  shot.speed = g_projectileSpeedByType[index];
  shot.impactDamage = g_projectileBaseDamageByType[index];
  // The timer is a signed 16-bit value, so a table entry above 46 would overflow it: 46 * 708 is
  // 32,568.
  shot.timer = static_cast<int16_t>(g_projectileLifetimeSecondsByType[index] * 708);
  // Must come before the launch position below, which is worked out from the movement row this
  // fills in.
  fview_calcrotatemove(pitch, yaw, &shot);
  // The previous position is the muzzle, while the shot itself starts further out along its
  // heading. With a launch offset of 400 and a movement value of 16384, it is moved 200 on that
  // axis.
  shot.prevX = muzzle[0], shot.prevY = muzzle[1], shot.prevZ = muzzle[2];
  const int64_t reach = g_projectileLaunchOffsetByType[index];
  shot.x = static_cast<int32_t>(muzzle[0] + ((reach * shot.moveX) >> 15));
  shot.y = static_cast<int32_t>(muzzle[1] + ((reach * shot.moveY) >> 15));
  shot.z = static_cast<int32_t>(muzzle[2] + ((reach * shot.moveZ) >> 15));
  shot.state = nullptr;
  // Slots in this range own a guidance record. It is wiped and given no target, so the shot
  // doesn't inherit the guidance of an earlier projectile in the slot.
  if (slot >= KS_FLIGHT_WORLD_FIRST_PROJECTILE && slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE + int32_t{FLIGHTOBJ_GUIDANCE}) {
    KsWarheadGuidance& guidance = g_warheadGuidanceTable[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
    guidance = KsWarheadGuidance{};
    guidance.target = KS_FLIGHT_WORLD_NO_OBJECT;
    shot.state = &guidance;
  }
  KsFlightCues_Laser(slot);
}
