// Craft meshes: the per-object decisions of the 1998 flight scene's walk over
// the captured objects. Whether an object may be drawn at all, which mesh,
// component and material variant stand for it, the table of per-component
// matrices that poses its articulated parts, the camera-facing matrix of a
// projectile, its bounding radius and its test against the view frustum (the
// last also serves the special-world meshes). Component angles are bytes of
// 256 steps a turn; a step is -2*pi/256 radians (the sign is the models'
// convention). Stateless; no allocation.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene_layouts.h"
#include "remaster/core/render_math.h"

struct KsRenderSnapshot;
struct KsRenderObject;
struct KsRenderComponentPose;
struct KsRenderResourceSet;
struct KsRemasterMesh;

// One component step in radians.
constexpr float KS_CRAFT_ANGLE_STEP = -0.024543693f;

struct KsCraftSelection {
  uint64_t mesh_source;  // the OPT model's asset source
  int16_t component;     // -1 the whole model
  uint32_t variant;      // material variant ("Variant%d" sets)
};

bool KsCraftMeshes_Eligible(const KsRenderSnapshot* snapshot, const KsRenderObject* object);
// -1 inconsistent data (the scene fails), 0 not drawn, 1 drawn.
int KsCraftMeshes_Select(const KsRenderResourceSet* set, const KsRenderObject* object, KsCraftSelection* out);
// Laser bolts and warheads: genus 5 and 6.
bool KsCraftMeshes_Projectile(const KsRenderObject* object);
// component -1 for the whole model; angles (50 floats, in steps) or null
// for the pose's own bytes. False for more than 50 components, a component
// out of range or a pose whose count differs from the mesh's.
bool KsCraftMeshes_BuildMeshTable(const KsRemasterMesh* mesh, const KsRenderObject* object,
                           const KsRenderComponentPose* pose, int16_t component, const float* angles,
                           OstrelSceneComponentTable* out);
// The object's matrix with its roll turned so that it faces the eye.
void KsCraftMeshes_ProjectileMatrix(const KsRenderObject* object, const int32_t eye[3], const int32_t origin[3],
                             float out[16]);
// World radius of the visible components; 0 when none is visible.
float KsCraftMeshes_Radius(const KsRemasterMesh* mesh, const OstrelSceneComponentTable* table, const float matrix[16]);
// A 3x4 row-major rotation by angle (radians) about axis through pivot;
// the identity for an axis shorter than 1e-4.
void craft_mat3x4_rotation_about_pivot(float out[12], const float axis[3], const float pivot[3], float angle);
