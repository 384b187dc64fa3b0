/*
 * Prepares, draws and binds the cascaded shadow maps of a scene's one directional light, plus an
 * optional separate map for flagged receivers. Prepare must run first in a frame: it sanitises the
 * settings, collects candidates in light space, fits the cascades, and leaves matrices, caster
 * lists, scissors and a uniform block in the scene's shadow state. Render replays those lists into
 * the depth targets, and the Bind functions hand a block and its map to later passes, or zeros and
 * a 1x1 fallback when there is no usable shadow. Depth is reversed: larger values lie nearer the
 * light and maps clear to 0.
 */
#include "ostrel/scene/scene_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ostrel/gpu/render_pass.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_mesh.h"
#include "ostrel/scene/scene_pbr.h"
#include "ostrel/scene/scene_post.h"
#include "ostrel/scene/scene_temporal.h"

namespace {

// Side of the receiver-local map. Its viewport leaves 4 texels free on each side, so 1016 of the
// 1024 texels are drawn, and PrepareLocalShadowMap has that 1016 written out as a literal.
const int32_t kLocalSize = 1024;
// Caster lists store one 16-bit number per object: below this base it indexes the scene's
// instances, from it upwards the shadow-only casters. Resolve undoes the mapping, and the storage
// tables are looked up with the same number.
const uint32_t kCasterBase = OSTREL_SCENE_MAX_INSTANCES;

// Block float indices (byte offset / 4).
enum {
  // Four 16-float matrices fill floats 0 to 63, so the first row starts at 64. The next four
  // groups are 16 floats apart, four floats for each of up to four cascades, which puts the
  // cascade-independent part at float 128, byte 512. The shaders read the block by position, so an
  // index can't move alone.
  kAtlasXform = 64,
  kClampRect = 80,
  kSplitRow = 96,
  kTexelRow = 112,
  kValid = 128,
  kCameraPos = 132,
  kForward = 136,
  kFilterRadius = 139,
  kNormalBias = 140,
  kDepthBias = 141,
  kFar = 143,
  kFadeStart = 144,
  kFarAgain = 145,
  kInvAtlas = 146,
  kPcss = 148,
  kTemporal = 152,
  kDirection = 156,
};

// Double precision keeps the snapping and fitting stable at large coordinates; values are narrowed
// to float when they are written to matrices and blocks.
struct Vec3 {
  double x, y, z;
};
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Scale(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

template <typename T>
T ClampTo(T v, T low, T high) {
  return v < low ? low : (v > high ? high : v);
}

// A light-space box (right, up, direction); empty while min > max.
struct Box {
  // The inverted start values let the first point or sphere set both ends without a special case.
  // Empty needs to test one axis alone, because Point and IncludeSphere extend all three together.
  double min[3] = {1e300, 1e300, 1e300}, max[3] = {-1e300, -1e300, -1e300};
  bool Empty() const { return min[0] > max[0]; }
  void Point(const double p[3]) {
    for (int a = 0; a < 3; ++a) min[a] = p[a] < min[a] ? p[a] : min[a], max[a] = p[a] > max[a] ? p[a] : max[a];
  }
};

// Three perpendicular unit vectors. The third points towards the light, so a larger coordinate
// along it means nearer to the light, which is what the greater-or-equal depth test relies on.
struct Basis {
  Vec3 axis[3];  // right, up, direction
};

// Gives plain dot products with no origin subtracted, so light-space coordinates are relative to
// the same zero point as the input positions.
void Project(const Basis& b, const Vec3& p, double out[3]) {
  for (int a = 0; a < 3; ++a) out[a] = Dot(b.axis[a], p);
}

// shadow_bounds_include_sphere
void IncludeSphere(Box* box, const Basis& b, const Vec3& centre, double radius) {
  double c[3];
  Project(b, centre, c);
  for (int a = 0; a < 3; ++a) {
    box->min[a] = c[a] - radius < box->min[a] ? c[a] - radius : box->min[a];
    box->max[a] = c[a] + radius > box->max[a] ? c[a] + radius : box->max[a];
  }
}

// One object that may cast or receive, with its bounding sphere in both spaces so that the fits
// don't project it again. Among the flag bits used here, bit 0 stops casting, bit 1 stops
// receiving in the fits, bit 2 keeps a caster out of the local map, and bit 3 asks for the local
// map.
struct Candidate {
  uint16_t index;
  uint8_t caster, flags;
  Vec3 centre;
  double radius;
  double light[3];
};

// The candidates of this frame (rebuilt by each Prepare; file-level so the
// scene record stays the size it is, one scene preparing at a time).
Candidate g_candidates[OSTREL_SHADOW_LIST_CAPACITY];
int32_t g_candidateCount;

// Unlike std::round, which sends halves away from zero, this sends them upwards on both sides of
// zero (-2.5 gives -2, 2.5 gives 3), so the snapping grid has no irregular step at the origin.
double RoundHalfUp(double x) { return std::floor(x + 0.5); }

// c' = round((c + axis . origin) / texel) x texel - axis . origin
double Snap(double c, double axis_origin, double texel) {
  return RoundHalfUp((c + axis_origin) / texel) * texel - axis_origin;
}

// Turns a list number back into its instance or caster. The count checks return null for a number
// past the current end, and DrawClass skips such entries.
OstrelSceneMeshInstance* Resolve(OstrelScene* scene, uint32_t index) {
  if (index < kCasterBase) return (int32_t)index < scene->instance_count ? &scene->instances[index] : nullptr;
  uint32_t k = index - kCasterBase;
  return (int32_t)k < scene->caster_count ? &scene->casters[k] : nullptr;
}

int HasGeometry(const OstrelSceneMesh* mesh) { return mesh && (mesh->opaque_count > 0 || mesh->mask_count > 0); }

// Depth range (step 9): zmin and the range from the fitted depth interval.
void DepthRange(double low, double top, double far_end, double texel, double dir_origin, int stable, double radius,
                double* zmin, double* range) {
  // The pad is 8 texels and the step 16, both at least 1 unit. Flooring zmin to a step measured
  // from the origin holds it still under small movements. Example: texel 0.1, low -10, origin 0:
  // pad 1, step 1.6, and -11 / 1.6 = -6.875 floors to -7, giving zmin -11.2.
  double pad = texel * 8 > 1 ? texel * 8 : 1;
  double step = texel * 16 > 1 ? texel * 16 : 1;
  *zmin = std::floor((low + dir_origin - pad) / step) * step - dir_origin;
  // The stable range depends on the radius and far distance but not on the casters, so depth
  // precision doesn't change as objects come and go. The extra step makes up for what flooring
  // took off zmin.
  if (stable) {
    *range = std::ceil((2 * radius + far_end + 2 * pad) / step) * step + step;
  } else {
    // The fitted range reaches just past the highest caster. Continuing the example with top 20:
    // 20 + 1 + 11.2 = 32.2 is needed, which is 20.125 steps, so the range becomes 21 steps or
    // 33.6.
    double need = top + pad - *zmin;
    *range = std::ceil((need > step ? need : step) / step) * step;
  }
}

// Builds a row-major orthographic matrix. The x and y rows map centre ± half extent to -1..1,
// while the depth row maps zmin to 0 and zmin + range to 1, so the third entry of the centre is
// the start of the range and not its middle.
void WriteMatrix(float out[16], const Basis& b, double cx, double cy, double hw, double hh, double zmin,
                 double range) {
  const double centre[3] = {cx, cy, zmin};
  const double scale[3] = {hw, hh, range};
  for (int r = 0; r < 3; ++r) {
    out[r * 4 + 0] = (float)(b.axis[r].x / scale[r]);
    out[r * 4 + 1] = (float)(b.axis[r].y / scale[r]);
    out[r * 4 + 2] = (float)(b.axis[r].z / scale[r]);
    out[r * 4 + 3] = (float)(-centre[r] / scale[r]);
  }
  out[12] = out[13] = out[14] = 0, out[15] = 1;
}

// Sanitises the record in place (step 4) and normalises the direction.
void Sanitise(OstrelSceneDirectionalShadow* r, double length) {
  // The caller has already rejected a length that is tiny or not finite, so this division is well
  // defined. The basis code depends on the unit length.
  for (int a = 0; a < 3; ++a) r->direction[a] = (float)(r->direction[a] / length);
  for (double& o : r->origin)
    if (!std::isfinite(o)) o = 0;
  if (r->atlas_size < 1024) {
    r->atlas_size = 1024;
  } else if (r->atlas_size > 8192) {
    r->atlas_size = 8192;
  } else {
    // Rounds up to a power of two: 3000 becomes 4096. Sizes already a power of two stay as they
    // are, and the branches above keep the result within 1024 to 8192.
    int32_t size = 1024;
    while (size < r->atlas_size) size *= 2;
    r->atlas_size = size;
  }
  if (r->cascade_count == 0) r->cascade_count = 1;
  // The unsigned comparison also catches negative counts: -1 converts to a huge value and becomes
  // 4. The split and block arrays have room for no more than four cascades.
  if ((uint32_t)r->cascade_count > 4) r->cascade_count = 4;
  if (r->fit_mode < 0 || r->fit_mode > 2) r->fit_mode = 0;
  r->split_lambda = ClampTo(r->split_lambda, 0.0f, 1.0f);
  r->explicit_splits = r->explicit_splits != 0;
  // The three fractions are clamped in order, each at least 0.001 above the one before, so
  // explicit cascades can't have zero or negative length. The upper limits leave room for the
  // later ones: with split_1 at 0.997, split_2 becomes 0.998 and split_3 0.999.
  r->split_1 = ClampTo(r->split_1, 0.001f, 0.997f);
  r->split_2 = ClampTo(r->split_2, r->split_1 + 0.001f, 0.998f);
  r->split_3 = ClampTo(r->split_3, r->split_2 + 0.001f, 0.999f);
  r->filter_quality = ClampTo(r->filter_quality, 0, 3);
  r->filter_radius = ClampTo(r->filter_radius, 0.5f, 3.0f);
  r->contact_hardening = r->contact_hardening != 0;
  r->light_angular_radius_degrees = ClampTo(r->light_angular_radius_degrees, 0.0f, 5.0f);
  // This and the next clamp use the filter radius as a bound, so they must follow its own clamp.
  // The result is the order pcss_min_filter_radius <= filter_radius <= max_filter_radius.
  r->max_filter_radius = ClampTo(r->max_filter_radius, r->filter_radius, 16.0f);
  float pcss_min = r->pcss_min_filter_radius > 0.5f ? r->pcss_min_filter_radius : 0.5f;
  r->pcss_min_filter_radius = pcss_min < r->filter_radius ? pcss_min : r->filter_radius;
  r->normal_bias_texels = ClampTo(r->normal_bias_texels, 0.0f, 4.0f);
  r->depth_bias_texels = ClampTo(r->depth_bias_texels, 0.0f, 4.0f);
  r->transition_fraction = ClampTo(r->transition_fraction, 0.0f, 0.5f);
  r->distance_fade_fraction = ClampTo(r->distance_fade_fraction, 0.0f, 0.5f);
  r->debug_cascades = r->debug_cascades != 0;
  r->debug_view = r->debug_view != 0;
  // Depends on the final cascade count, so it comes last. -1 is kept as a value of its own beside
  // the valid cascade indices.
  if (r->debug_cascade < -1) r->debug_cascade = -1;
  if (r->debug_cascade > r->cascade_count - 1) r->debug_cascade = r->cascade_count - 1;
}

// ---- GPU resources ----

int EnsureCommon(OstrelScene* scene) {
  OstrelSceneShadowState& s = scene->shadow;
  if (!s.compare_sampler) {
    OstrelSamplerDesc desc = {};
    desc.min_filter = desc.mag_filter = 1;
    desc.compare_enabled = 1;
    // Passes when the receiver's depth is at or above the stored one, meaning no caster is nearer
    // to the light, in line with the reversed depth.
    desc.compare_op = 5;  // greater-or-equal
    s.compare_sampler = g_sceneGpu->create_sampler(&desc);
  }
  if (!s.raw_sampler) {
    OstrelSamplerDesc desc = {};
    s.raw_sampler = g_sceneGpu->create_sampler(&desc);
  }
  if (!s.fallback) {
    OstrelRenderTargetDesc desc = {1, 1, OSTREL_TEXTURE_D32F, 1, 1, "scene.shadow_fallback"};
    s.fallback = g_sceneGpu->create_depth_target(&desc);
  }
  return s.compare_sampler && s.raw_sampler && s.fallback;
}

// Builds one of six pipelines: depth-only or alpha-masked, for one cull mode. The descriptor is
// zeroed first, which leaves the colour format unset for these depth-only passes. The masked
// variant adds the texture coordinate at byte 40.
OstrelGraphicsPipeline* CasterPipeline(OstrelSceneShadowState& s, int mask, int32_t cull) {
  // The mesh vertex (56 bytes): position, texture coordinate, material and
  // component. The depth class also reads the component so that articulated
  // parts cast their shadows where they are drawn.
  static const OstrelVertexAttribute kDepth[3] = {{0, 0, 2, 0}, {1, 0, 0, 48}, {2, 0, 7, 52}};
  static const OstrelVertexAttribute kMask[4] = {{0, 0, 2, 0}, {1, 0, 1, 40}, {2, 0, 0, 48}, {3, 0, 7, 52}};
  static const OstrelVertexBufferLayout kLayout = {0, OSTREL_SCENE_MESH_VERTEX_BYTES, 0};
  OstrelGraphicsPipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.vertex_shader = mask ? s.mask_vert : s.depth_vert;
  desc.fragment_shader = mask ? s.mask_frag : s.depth_frag;
  desc.cull_mode = cull;
  desc.vertex_buffers = &kLayout;
  desc.vertex_buffer_count = 1;
  desc.vertex_attributes = mask ? kMask : kDepth;
  desc.vertex_attribute_count = mask ? 4 : 3;
  desc.depth_format = OSTREL_TEXTURE_D32F;
  desc.depth_test_enabled = desc.depth_write_enabled = 1;
  desc.depth_compare = 5;  // maps clear to 0: the surface nearest the light wins
  desc.sample_count = 1;
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

// Gives 1 once all four shaders and all six pipelines exist. Shader compilation is attempted a
// single time, and a failure stays in force until Release clears the flag; pipeline creation is
// attempted again on the next call.
int EnsurePipelines(OstrelScene* scene) {
  OstrelSceneShadowState& s = scene->shadow;
  if (!s.shaders_tried) {
    s.shaders_tried = 1;
    s.depth_vert = OstrelSceneInternal_CompileShader("scene_directional_shadow.vert", 0, 0, 1, 1);
    s.depth_frag = OstrelSceneInternal_CompileShader("scene_directional_shadow.frag", 1, 0, 0, 0);
    s.mask_vert = OstrelSceneInternal_CompileShader("scene_directional_shadow_mask.vert", 0, 0, 1, 1);
    s.mask_frag = OstrelSceneInternal_CompileShader("scene_directional_shadow_mask.frag", 1, 1, 0, 2);
  }
  if (!s.depth_vert || !s.depth_frag || !s.mask_vert || !s.mask_frag) return 0;
  int missing = 0;
  for (auto& cls : s.pipelines)
    for (OstrelGraphicsPipeline* p : cls) missing |= p == nullptr;
  if (!missing) return 1;
  // The new set is built aside and swapped in when complete, so a failure halfway destroys the
  // partial set and leaves the stored pipelines as they were.
  OstrelGraphicsPipeline* made[2][3] = {};
  for (int32_t cull = 0; cull < 3; ++cull) {
    made[0][cull] = CasterPipeline(s, 0, cull);
    made[1][cull] = CasterPipeline(s, 1, cull);
    if (!made[0][cull] || !made[1][cull]) {
      for (auto& cls : made)
        for (OstrelGraphicsPipeline* p : cls) g_sceneGpu->destroy_graphics_pipeline(p);
      return 0;
    }
  }
  for (int c = 0; c < 2; ++c)
    for (int cull = 0; cull < 3; ++cull) {
      g_sceneGpu->destroy_graphics_pipeline(s.pipelines[c][cull]);
      s.pipelines[c][cull] = made[c][cull];
    }
  return 1;
}

// Reuses the atlas while its size is unchanged. Otherwise the old one goes before the new one is
// made, so the two aren't held together. After a failure the recorded size is 0 and the next call
// tries again.
int EnsureAtlas(OstrelScene* scene, int32_t size) {
  OstrelSceneShadowState& s = scene->shadow;
  if (s.atlas && s.atlas_size_made == size) return 1;
  g_sceneGpu->destroy_depth_target(s.atlas);
  OstrelRenderTargetDesc desc = {size, size, OSTREL_TEXTURE_D32F, 1, 1, "scene.directional_shadow_atlas"};
  s.atlas = g_sceneGpu->create_depth_target(&desc);
  s.atlas_size_made = s.atlas ? size : 0;
  return s.atlas != nullptr;
}

}  // namespace

// Computes a world-space sphere centred on the instance's translation, not on the middle of its
// mesh. Returns 0 for a missing mesh or a radius that is zero or not finite; the centre may have
// been written by then, but the radius has not.
int OstrelSceneDirectionalShadow_InstanceBound(const OstrelSceneMeshInstance* in, float centre[3], float* radius) {
  const OstrelSceneMesh* mesh = in ? in->mesh : nullptr;
  if (!mesh) return 0;
  const float* w = in->world;
  centre[0] = w[3], centre[1] = w[7], centre[2] = w[11];
  double corner = 0;
  for (int a = 0; a < 3; ++a) {
    // Takes the bound farther from the local origin on each axis, giving the distance to the
    // farthest corner. Bounds from (-1,-1,-1) to (2,1,1) give 4 + 1 + 1 = 6, a distance of about
    // 2.45.
    double m = std::fabs(mesh->bounds_min[a]) > std::fabs(mesh->bounds_max[a]) ? mesh->bounds_min[a]
                                                                               : mesh->bounds_max[a];
    corner += m * m;
  }
  double extra = 0;
  if (in->component_table) {
    const OstrelSceneComponentTable* t = in->component_table;
    for (uint32_t c = 0; c < OSTREL_SCENE_COMPONENTS; ++c) {
      // Hidden components don't count. For the others the longest translation is added to the
      // corner distance, because an articulated part can move away from the mesh's rest bounds.
      if (t->visibility[c] < 0.5f) continue;
      double l = std::sqrt((double)t->transforms[c][3] * t->transforms[c][3] +
                           (double)t->transforms[c][7] * t->transforms[c][7] +
                           (double)t->transforms[c][11] * t->transforms[c][11]);
      extra = l > extra ? l : extra;
    }
  }
  // The scale is the length of the longest row of the world matrix's 3x3 part, applied to both the
  // corner distance and the component reach.
  double scale = 0;
  for (int r = 0; r < 3; ++r) {
    double l = std::sqrt((double)w[r * 4] * w[r * 4] + (double)w[r * 4 + 1] * w[r * 4 + 1] +
                         (double)w[r * 4 + 2] * w[r * 4 + 2]);
    scale = l > scale ? l : scale;
  }
  double r = (std::sqrt(corner) + extra) * scale;
  if (!std::isfinite(r) || r <= 0) return 0;
  *radius = (float)r;
  return 1;
}

namespace {

// What one frame's shadow preparation works from: the sanitised record,
// the light's basis, the camera and the cascades' split distances.
struct ShadowFrame {
  OstrelSceneDirectionalShadow r;
  Basis b;
  Vec3 dir, right;
  double axis_origin[3];
  float rot[9];
  Vec3 cam, cam_axis[3];
  double tx, ty;
  int32_t n;
  double far_end;
  double split[5];
  int32_t tile;
  double usable;
};

// The light's basis, the camera and the split distances. False when the
// light has no basis.
int SetUpShadowFrame(const OstrelScene* scene, ShadowFrame* f) {
  const OstrelSceneDirectionalShadow& r = f->r;
  // Light basis.
  Basis& b = f->b;
  Vec3 dir = {r.direction[0], r.direction[1], r.direction[2]};
  // Z is up unless the light is within about 26 degrees of vertical; then Y takes over, because
  // the cross product with Z would shrink towards zero. The right axis jumps at that switch, which
  // is why the extent history compares it as well as the direction.
  Vec3 up = std::fabs(dir.z) >= 0.9 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
  Vec3 right = Cross(up, dir);
  double rl = Length(right);
  if (rl <= 1e-5) return 0;
  right = Scale(right, 1 / rl);
  Vec3 up2 = Cross(dir, right);
  up2 = Scale(up2, 1 / Length(up2));
  b.axis[0] = right, b.axis[1] = up2, b.axis[2] = dir;
  f->dir = dir, f->right = right;
  const Vec3 origin = {r.origin[0], r.origin[1], r.origin[2]};
  // The record's origin along the light axes. Snap and DepthRange add it before rounding and take
  // it off after, which ties their grids to that origin.
  Project(b, origin, f->axis_origin);

  // Camera.
  const OstrelSceneView& v = scene->view;
  float* rot = f->rot;
  OstrelSceneInternal_QuatToMat3(v.rotation, rot);
  f->cam = {v.position[0], v.position[1], v.position[2]};
  f->cam_axis[0] = {rot[0], rot[1], rot[2]}, f->cam_axis[1] = {rot[3], rot[4], rot[5]};
  f->cam_axis[2] = {rot[6], rot[7], rot[8]};
  // The half angles become slopes: at distance d the view reaches d * tx to each side before the
  // off-centre shift is applied.
  f->tx = std::tan((double)v.half_angle_x), f->ty = std::tan((double)v.half_angle_y);

  // Splits.
  const int32_t n = f->n = r.cascade_count;
  // A near distance of at least 0.001 keeps far_end / near_p finite for the logarithmic split, and
  // a far distance at least 1 beyond the near plane keeps the range positive.
  const double near_p = v.near_plane > 0.001f ? v.near_plane : 0.001;
  const double far_end = f->far_end = r.max_distance > v.near_plane + 1.0f ? r.max_distance : v.near_plane + 1.0;
  double* split = f->split;
  split[0] = near_p;
  for (int i = 1; i <= n; ++i) {
    if (r.explicit_splits) {
      const float fractions[3] = {r.split_1, r.split_2, r.split_3};
      // With fewer than four cascades the later fractions go unused, and the last split is the far
      // distance itself: two cascades read split_1 alone.
      split[i] = i < n ? near_p + (far_end - near_p) * fractions[i - 1] : far_end;
    } else {
      double u = (double)i / n;
      double lin = near_p + u * (far_end - near_p);
      // Blends a linear split (lambda 0) with a logarithmic one (lambda 1). For near 0.1, far 100,
      // four cascades, i = 1 and lambda 0.5: the linear value is 25.075, the logarithmic 0.1 *
      // 1000^0.25 = 0.562, and the result about 12.8.
      split[i] = (near_p * std::pow(far_end / near_p, u) - lin) * r.split_lambda + lin;
    }
  }
  // One cascade takes the whole atlas; two to four share a 2x2 grid, so two cascades leave the
  // lower row empty. A 2048 atlas gives tiles of 1024 with 1016 usable, the 4-texel gutter keeping
  // neighbours apart.
  f->tile = n == 1 ? r.atlas_size : r.atlas_size / 2;
  f->usable = f->tile - 8;
  return 1;
}

// The shadow block's cascade-independent rows.
void WriteShadowBlockHeader(OstrelScene* scene, const ShadowFrame& f) {
  const OstrelSceneDirectionalShadow& r = f.r;
  const OstrelSceneView& v = scene->view;
  const float* rot = f.rot;
  const int32_t n = f.n;
  const double far_end = f.far_end;
  // Bytes 512-639.
  float* block = scene->shadow.block;
  // The shaders' valid flag. Prepare zeroes the block at its start, so a frame that stops before
  // this point leaves the flag at 0.
  block[kValid] = 1.0f;
  block[kValid + 1] = (float)n;
  block[kValid + 2] = (float)r.filter_quality;
  block[kValid + 3] = r.debug_cascades ? 1.0f : 0.0f;
  for (int a = 0; a < 3; ++a) block[kCameraPos + a] = v.position[a], block[kForward + a] = rot[6 + a];
  block[kFilterRadius] = r.filter_radius;
  block[kNormalBias] = r.normal_bias_texels;
  block[kDepthBias] = r.depth_bias_texels;
  block[kFar] = (float)far_end;
  // The distance at which the fade to no shadow begins: a far distance of 200 with a fraction of
  // 0.1 gives 180. A fraction of 0 puts it at the far distance.
  block[kFadeStart] = (float)((1 - r.distance_fade_fraction) * far_end);
  block[kFarAgain] = (float)far_end;
  block[kInvAtlas] = 1.0f / (float)r.atlas_size;
  // Contact hardening needs filtering on, its own switch on and a light of non-zero angular size;
  // a radius of 0 has no penumbra to widen.
  block[kPcss] = r.filter_quality != 0 && r.contact_hardening && r.light_angular_radius_degrees > 0 ? 1.0f : 0.0f;
  block[kPcss + 1] = std::tan(r.light_angular_radius_degrees * 0.0174532924f);
  block[kPcss + 2] = r.max_filter_radius;
  block[kPcss + 3] = r.pcss_min_filter_radius;
  block[kTemporal] = scene->active_mode != 0 ? 1.0f : 0.0f;
  // The wrap keeps the counter small enough to be exact as a float.
  block[kTemporal + 1] = (float)(scene->temporal_frame_index % 4096);
  for (int a = 0; a < 3; ++a) block[kDirection + a] = r.direction[a];

}

// The shadow's candidates: instances, then shadow-only casters.
void CollectShadowCandidates(OstrelScene* scene, const ShadowFrame& f) {
  const Basis& b = f.b;
  // Candidates: instances, then shadow-only casters, at most 4,096.
  g_candidateCount = 0;
  uint32_t casters_found = 0;
  for (int pass = 0; pass < 2; ++pass) {
    int32_t count = pass == 0 ? scene->instance_count : scene->caster_count;
    for (int32_t k = 0; k < count && g_candidateCount < OSTREL_SHADOW_LIST_CAPACITY; ++k) {
      const OstrelSceneMeshInstance& in = pass == 0 ? scene->instances[k] : scene->casters[k];
      float c[3], radius;
      if (!OstrelSceneDirectionalShadow_InstanceBound(&in, c, &radius)) continue;
      Candidate& cand = g_candidates[g_candidateCount++];
      cand.index = (uint16_t)(pass == 0 ? k : (int32_t)kCasterBase + k);
      cand.flags = in.flags;
      // A caster needs bit 0 clear and opaque or masked indices to draw.
      cand.caster = !(in.flags & 1) && HasGeometry(in.mesh);
      cand.centre = {c[0], c[1], c[2]};
      cand.radius = radius;
      Project(b, cand.centre, cand.light);
      casters_found += cand.caster;
    }
  }
  scene->shadow.stats.casters_found = casters_found;

}

// The tightest fit of cascade's slice (fit mode 2): the receivers seen in
// it, and the casters over them, within the slice's corner box. Sets *fit
// and gives the number of receivers (0 when they leave nothing to fit).
uint32_t FitShadowReceivers(const OstrelScene* scene, const ShadowFrame& f, double near_i, double far_i,
                            const Box& corner_box, Box* fit) {
  const OstrelSceneView& v = scene->view;
  const Basis& b = f.b;
  const Vec3& cam = f.cam;
  const Vec3* cam_axis = f.cam_axis;
  const double tx = f.tx, ty = f.ty, far_end = f.far_end;
  uint32_t receivers = 0;
  Box recv, cast;
  // The slopes of the four side planes, including the off-centre shift, with the same signs as the
  // corner formula in PrepareShadowCascade: the left edge lies at -(1 + offset_x) * tx per unit of
  // depth.
  const double kl = (1 + v.offset_x) * tx, kr = (1 - v.offset_x) * tx;
  const double kb = (1 - v.offset_y) * ty, kt = (1 + v.offset_y) * ty;
  for (int32_t k = 0; k < g_candidateCount; ++k) {
    const Candidate& c = g_candidates[k];
    if (c.index >= kCasterBase || (c.flags & 2)) continue;
    Vec3 off = Sub(c.centre, cam);
    double x = Dot(off, cam_axis[0]), y = Dot(off, cam_axis[1]), depth = Dot(off, cam_axis[2]);
    // Keeps spheres that touch the slice's depth range, not just those whose centre lies in it.
    if (!(near_i <= depth + c.radius && depth - c.radius <= far_i)) continue;
    // Each line tests a sphere against one side plane. Scaling the radius by the length of the
    // plane's normal avoids dividing by it. With kl = 1, depth 10 and radius 2, a centre at x =
    // -13 gives -3 < -2.83 and is skipped, while x = -12.5 gives -2.5 and is kept.
    if (x + kl * depth < -c.radius * std::sqrt(kl * kl + 1) ||
        kr * depth - x < -c.radius * std::sqrt(kr * kr + 1) ||
        y + kb * depth < -c.radius * std::sqrt(kb * kb + 1) ||
        kt * depth - y < -c.radius * std::sqrt(kt * kt + 1))
      continue;
    IncludeSphere(&recv, b, c.centre, c.radius);
    ++receivers;
  }
  if (!recv.Empty()) {
    for (int32_t k = 0; k < g_candidateCount; ++k) {
      const Candidate& c = g_candidates[k];
      if (!c.caster) continue;
      const double* p = c.light;
      // Sideways the caster must overlap the slice's box. In depth it may lie up to far_end above
      // the highest receiver, since what stands nearer the light can shadow it from outside the
      // view.
      if (corner_box.min[0] <= p[0] + c.radius && p[0] - c.radius <= corner_box.max[0] &&
          corner_box.min[1] <= p[1] + c.radius && p[1] - c.radius <= corner_box.max[1] &&
          recv.min[2] <= p[2] + c.radius && p[2] - c.radius <= far_end + recv.max[2])
        IncludeSphere(&cast, b, c.centre, c.radius);
    }
    // Sideways, the fit is the overlap of slice, receivers and casters: where no receiver or no
    // caster lies, no shadow can show. A slice of -50..50, receivers in -20..30 and casters in
    // -60..10 leave -20..10. With no casters, the receivers alone narrow it.
    Box result = corner_box;
    for (int a = 0; a < 2; ++a) {
      result.min[a] = result.min[a] > recv.min[a] ? result.min[a] : recv.min[a];
      result.max[a] = result.max[a] < recv.max[a] ? result.max[a] : recv.max[a];
      if (!cast.Empty()) {
        result.min[a] = result.min[a] > cast.min[a] ? result.min[a] : cast.min[a];
        result.max[a] = result.max[a] < cast.max[a] ? result.max[a] : cast.max[a];
      }
    }
    // Depth follows the receivers alone; the caller raises the top for casters when it builds the
    // depth range.
    result.min[2] = recv.min[2], result.max[2] = recv.max[2];
    // The boxes can be disjoint. *fit is then left alone, so the caller goes on with the slice's
    // full corner box, and 0 is reported.
    if (result.min[0] > result.max[0] || result.min[1] > result.max[1]) {
      receivers = 0;
    } else {
      *fit = result;
    }
  }
  return receivers;
}

// A fitted cascade's extents: quantised with a filter border, held against
// shrinking by the cascade's history, and snapped to its texels (widened
// when the snapped box no longer covers the fit).
void StabiliseShadowExtents(OstrelScene* scene, const ShadowFrame& f, int32_t i, double radius, const Box& fit,
                            double* cx_out, double* cy_out, double* hw_out, double* hh_out, double* low_out,
                            double* high_out) {
  OstrelSceneShadowState& s = scene->shadow;
  const OstrelSceneDirectionalShadow& r = f.r;
  const Vec3 &dir = f.dir, &right = f.right;
  const double* axis_origin = f.axis_origin;
  const int32_t tile = f.tile;
  const double usable = f.usable;
  double cx, cy, hw, hh, low, high;
  cx = (fit.min[0] + fit.max[0]) / 2, cy = (fit.min[1] + fit.max[1]) / 2;
  hw = (fit.max[0] - fit.min[0]) / 2, hh = (fit.max[1] - fit.min[1]) / 2;
  low = fit.min[2], high = fit.max[2];
  // Quantised extents with a filter border.
  double q = radius / 32 > 0.001 ? radius / 32 : 0.001;
  double border = r.filter_quality == 0 ? 3 : (r.max_filter_radius > 1 ? r.max_filter_radius : 1) + 2;
  double* halves[2] = {&hw, &hh};
  for (double* h : halves) *h = std::ceil((*h > 1 ? *h : 1) / q) * q;
  // Taken before the loop below, which widens the halves one after the other; otherwise the
  // height's border would depend on the already widened width.
  const double larger_texel = 2 * (hw > hh ? hw : hh) / usable;
  // Widens each side by the filter's reach in its own texels plus the normal offset in the larger
  // texel, so lookups at the rim of the fit stay on the map.
  for (double* h : halves) *h += border * (2 * *h / usable) + r.normal_bias_texels * larger_texel;
  // History with hysteresis against shrinking.
  OstrelSceneShadowHistory& hist = s.history[i];
  const float dirf[3] = {(float)dir.x, (float)dir.y, (float)dir.z}, rightf[3] = {(float)right.x, (float)right.y,
                                                                                (float)right.z};
  double dd = 0, dr = 0;
  for (int a = 0; a < 3; ++a) dd += hist.direction[a] * dirf[a], dr += hist.right[a] * rightf[a];
  double moved = std::fabs(hist.radius - radius);
  // The scene's history-reset flag is cleared only by a temporal
  // dispatch; without temporal upscaling it stays set for good and would
  // reset this history every frame, so it counts only while upscaling.
  const int temporal_reset = scene->active_mode != 0 && scene->history_reset;
  // Starts afresh when the stored extents no longer describe the same setup. A dot product of
  // 0.9999 is about 0.8 degrees. The direction is saved at a reset and not per frame, so a slowly
  // turning light adds up and triggers one once it has drifted that far.
  if (!hist.valid || hist.fit_mode != r.fit_mode || hist.tile != tile || dd <= 0.9999 || dr <= 0.9999 ||
      moved > (0.001 * radius > 0.01 ? 0.001 * radius : 0.01) || temporal_reset) {
    // Clearing sets the stored extents to 0, which the loop below takes as unset, so the new size
    // is adopted at once.
    hist = {};
    hist.valid = 1, hist.fit_mode = r.fit_mode, hist.tile = tile;
    std::memcpy(hist.direction, dirf, sizeof dirf);
    std::memcpy(hist.right, rightf, sizeof rightf);
    hist.radius = (float)radius;
  }
  float* stored[2] = {&hist.half_width, &hist.half_height};
  uint16_t* counters[2] = {&hist.shrink_width, &hist.shrink_height};
  for (int a = 0; a < 2; ++a) {
    double h = std::ceil(*halves[a] / q) * q;
    // Growth applies immediately, because a map that is too small would cut off shadows.
    if (*stored[a] <= 0 || h > *stored[a]) {
      *stored[a] = (float)h, *counters[a] = 0;
    } else if (h < *stored[a] - q / 2) {
      // Shrinking waits for 30 frames in a row that ask for a smaller size; one frame that doesn't
      // resets the count. With step 2 and 24 stored, a request of 22 is below 23 and counts, and
      // the 30th such frame switches to 22. This avoids a visible change of texel size each time
      // an object comes or goes.
      if (++*counters[a] > 29) *stored[a] = (float)h, *counters[a] = 0;
    } else {
      *counters[a] = 0;
    }
    *halves[a] = *stored[a];
  }
  // Snap, and widen when the snapped box no longer covers the fit.
  const double centres[2] = {cx, cy};
  double* snapped[2] = {&cx, &cy};
  for (int a = 0; a < 2; ++a) {
    double texel = 2 * *halves[a] / usable;
    *snapped[a] = Snap(centres[a], axis_origin[a], texel);
    // Snapping moves the centre by up to half a texel, so one side of the fit may now stick out.
    // The box then grows to the next size step, the history is told, and the centre is snapped
    // again because the texel size changed with it.
    double need = std::fmax(fit.max[a] - *snapped[a], *snapped[a] - fit.min[a]);
    if (need > *halves[a]) {
      *halves[a] = std::ceil(need / q) * q;
      *stored[a] = (float)*halves[a];
      *snapped[a] = Snap(centres[a], axis_origin[a], 2 * *halves[a] / usable);
    }
  }
  *cx_out = cx, *cy_out = cy, *hw_out = hw, *hh_out = hh, *low_out = low, *high_out = high;
}

// Cascade i: its slice, its fitted and snapped extents, its casters, its
// matrix and its rows of the shadow block.
void PrepareShadowCascade(OstrelScene* scene, const ShadowFrame& f, int32_t i) {
  OstrelSceneShadowState& s = scene->shadow;
  const OstrelSceneDirectionalShadow& r = f.r;
  const OstrelSceneView& v = scene->view;
  const Basis& b = f.b;
  const Vec3& cam = f.cam;
  const Vec3* cam_axis = f.cam_axis;
  const double tx = f.tx, ty = f.ty, far_end = f.far_end;
  const double* split = f.split;
  const double* axis_origin = f.axis_origin;
  const int32_t tile = f.tile;
  const double usable = f.usable;
  float* block = s.block;
  // Slice and its corners.
  double near_i = split[i], far_i = split[i + 1];
  // The slice starts inside the previous one so the two can be blended. With splits at 0.1, 10 and
  // 40 and a fraction of 0.1, cascade 1 starts at 10 - 0.99 = 9.01.
  if (i > 0) near_i = split[i] - (split[i] - split[i - 1]) * r.transition_fraction;
  Vec3 corners[8];
  Vec3 centroid = {0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    // The bits of k choose the corner: bit 0 right or left, bit 1 top or bottom, bit 2 far or
    // near. The offsets shift the frustum for an off-centre projection.
    double d = (k & 4) ? far_i : near_i;
    double sx = (k & 1) ? 1 : -1, sy = (k & 2) ? 1 : -1;
    double vx = d * (sx - v.offset_x) * tx, vy = d * (sy + v.offset_y) * ty;
    corners[k] = Add(cam, Add(Add(Scale(cam_axis[0], vx), Scale(cam_axis[1], vy)), Scale(cam_axis[2], d)));
    centroid = Add(centroid, Scale(corners[k], 0.125));
  }
  double far2 = 0;
  for (const Vec3& c : corners) {
    Vec3 dlt = Sub(c, centroid);
    far2 = Dot(dlt, dlt) > far2 ? Dot(dlt, dlt) : far2;
  }
  // The slice's bounding radius doesn't depend on where the camera looks. Rounding up to a whole
  // unit hides the floating-point noise that would otherwise change the texel size as it turns.
  double radius = std::ceil(std::sqrt(far2) > 1 ? std::sqrt(far2) : 1);
  Box corner_box;
  for (const Vec3& c : corners) {
    double p[3];
    Project(b, c, p);
    corner_box.Point(p);
  }

  // Extents by fit mode.
  double cx, cy, hw, hh, low, high;
  uint32_t receivers = 0;
  Box fit = corner_box;
  // Mode 0 uses the bounding sphere, so its size is constant under rotation and needs no history.
  // The other modes fit a box, and StabiliseShadowExtents keeps that from flickering; mode 2 first
  // tightens it to receivers and casters.
  if (r.fit_mode == 0) {
    double c[3];
    Project(b, centroid, c);
    cx = c[0], cy = c[1], hw = hh = radius;
    low = c[2] - radius, high = c[2] + radius;
  } else {
    if (r.fit_mode == 2) receivers = FitShadowReceivers(scene, f, near_i, far_i, corner_box, &fit);
    StabiliseShadowExtents(scene, f, i, radius, fit, &cx, &cy, &hw, &hh, &low, &high);
  }
  double texel_w = 2 * hw / usable, texel_h = 2 * hh / usable;
  // The box modes come back already snapped, so just the sphere is snapped here, with its final
  // texel size.
  if (r.fit_mode == 0) {
    cx = Snap(cx, axis_origin[0], texel_w);
    cy = Snap(cy, axis_origin[1], texel_h);
  }
  // Casters of the cascade.
  double top = high;
  for (int32_t k = 0; k < g_candidateCount; ++k) {
    const Candidate& c = g_candidates[k];
    if (!c.caster) continue;
    const double* p = c.light;
    // Keeps casters whose sphere overlaps the map sideways and isn't wholly below the slice,
    // reaching up to far_end above it towards the light, so objects outside the view can still
    // cast into it.
    if (std::fabs(p[0] - cx) <= c.radius + hw && std::fabs(p[1] - cy) <= c.radius + hh && low <= p[2] + c.radius &&
        p[2] - c.radius <= far_end + high && s.counts[i] < OSTREL_SHADOW_LIST_CAPACITY) {
      s.lists[i][s.counts[i]++] = c.index;
      // The highest caster sets the depth range in the box modes; the sphere mode has a fixed
      // range and ignores it.
      top = p[2] + c.radius > top ? p[2] + c.radius : top;
    }
  }
  double larger = texel_w > texel_h ? texel_w : texel_h;
  double zmin, range;
  DepthRange(low, top, far_end, larger, axis_origin[2], r.fit_mode == 0, radius, &zmin, &range);
  WriteMatrix(s.matrices[i], b, cx, cy, hw, hh, zmin, range);
  std::memcpy(block + i * 16, s.matrices[i], 16 * sizeof(float));
  // Atlas transform, clamp rectangle, split and texel rows.
  const float atlas = (float)r.atlas_size, half_texel = 0.5f / atlas;
  // Maps 0..1 within the cascade to its tile inside the gutter. With a 2048 atlas and 1024 tiles
  // the scale is 1016 / 2048 = 0.49609375, and cascade 3 starts at 1028 / 2048 on both axes.
  float scale = (float)usable / atlas;
  float ox = (float)((i & 1) * tile + 4) / atlas, oy = (float)((i >> 1) * tile + 4) / atlas;
  const float xform[4] = {scale, scale, ox, oy};
  // Pulled in by half a texel to the centres of the outermost texels, so a filtered lookup at the
  // limit doesn't blend in texels of the gutter.
  const float rect[4] = {ox + half_texel, oy + half_texel, ox + scale - half_texel, oy + scale - half_texel};
  // Near and far ends, the distance where blending into the next cascade begins, and the larger
  // texel's size as a fraction of the depth range, which puts the depth bias in the map's own
  // units.
  const float splits[4] = {(float)split[i], (float)split[i + 1],
                           (float)(split[i + 1] - (split[i + 1] - near_i) * r.transition_fraction),
                           (float)(larger / range)};
  const float texels[4] = {(float)texel_w, (float)texel_h, (float)(texel_w / range), (float)(texel_h / range)};
  std::memcpy(block + kAtlasXform + i * 4, xform, sizeof xform);
  std::memcpy(block + kClampRect + i * 4, rect, sizeof rect);
  std::memcpy(block + kSplitRow + i * 4, splits, sizeof splits);
  std::memcpy(block + kTexelRow + i * 4, texels, sizeof texels);
  s.stats.split_near[i] = splits[0], s.stats.split_far[i] = splits[1];
  s.stats.texel[i] = (float)larger, s.stats.texel_width[i] = texels[0], s.stats.texel_height[i] = texels[1];
  // How much finer the texels are than the sphere fit's, by geometric mean: exactly that fit gives
  // 1, and half the texel size on both axes gives 2.
  s.stats.sphere_ratio[i] = (float)((2 * radius / usable) / std::sqrt(texel_w * texel_h));
  s.stats.receivers[i] = receivers;
  s.stats.caster_count[i] = s.counts[i];
}

// Where each cascade's tile is read (the scissor rectangles).
void ScissorShadowCascades(OstrelScene* scene, const ShadowFrame& f) {
  OstrelSceneShadowState& s = scene->shadow;
  const OstrelSceneDirectionalShadow& r = f.r;
  const OstrelSceneView& v = scene->view;
  const Vec3& cam = f.cam;
  const Vec3* cam_axis = f.cam_axis;
  const double tx = f.tx, ty = f.ty, far_end = f.far_end;
  const int32_t n = f.n, tile = f.tile;
  const float* block = s.block;
  // Where each cascade's tile is read: the view's points at the distances
  // whose shadow reads that cascade (its own range and the blend band into
  // it from the one before), moved by the normal offset and spread by the
  // filter. Nothing outside that rectangle is ever sampled, so the casters
  // are drawn only inside it and the rest of the tile keeps its clear value:
  // the shadow is the same texel for texel, and a large caster near the
  // camera no longer fills a tile that is mostly off screen (the software
  // rasteriser's cost is the texels drawn). The frustum is widened by 2%
  // and the distances by 1% against rounding on the GPU, and the border by
  // four texels.
  for (int32_t i = 0; i < n; ++i) {
    int32_t* rect = s.scissors[i];
    const int32_t x0 = (i & 1) * tile + 4, y0 = (i >> 1) * tile + 4, size = tile - 8;
    // The whole usable tile is the starting value and stays in force for the debug view.
    rect[0] = x0, rect[1] = y0, rect[2] = rect[3] = size;
    if (r.debug_view) continue;  // the atlas itself is shown
    const float* m = s.matrices[i];
    // The previous cascade's blend start is the first distance at which this map can be read. The
    // first cascade starts at 0, where four of the eight points coincide at the camera.
    const double lo = i == 0 ? 0.0 : block[kSplitRow + (i - 1) * 4 + 2] * 0.99;
    const double hi = (i == n - 1 ? far_end : block[kSplitRow + i * 4 + 1]) * 1.01;
    Box seen;
    for (int k = 0; k < 8; ++k) {
      double d = (k & 4) ? hi : lo;
      double sx = (k & 1) ? 1.02 : -1.02, sy = (k & 2) ? 1.02 : -1.02;
      double vx = d * (sx - v.offset_x) * tx, vy = d * (sy + v.offset_y) * ty;
      Vec3 p = Add(cam, Add(Add(Scale(cam_axis[0], vx), Scale(cam_axis[1], vy)), Scale(cam_axis[2], d)));
      // The tile texel the shader's atlas transform gives this point.
      double lx = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], ly = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
      // Converts -1..1 to texels of the atlas. Y is flipped because rows count downwards: ly = 1
      // gives y0 and ly = -1 gives y0 + size.
      double at[3] = {(lx * 0.5 + 0.5) * size + x0, (0.5 - ly * 0.5) * size + y0, 0};
      seen.Point(at);
    }
    const float* texel = block + kTexelRow + i * 4;
    // The normal offset is counted in larger texels, so its term in the margin is rescaled to the
    // finer axis, where it spans more texels. The tiny floor prevents a division by zero.
    const double larger = std::fmax(texel[0], texel[1]), smaller = std::fmax(std::fmin(texel[0], texel[1]), 1e-12);
    const double margin = r.normal_bias_texels * larger / smaller + (r.filter_quality != 0 ? r.filter_radius : 0) + 4;
    // Clamped to the tile, a rectangle beyond it keeps the edge texels the
    // shader's clamp reads there.
    const int32_t limit[2] = {x0 + size, y0 + size}, origin[2] = {x0, y0};
    for (int a = 0; a < 2; ++a) {
      double from = std::fmin(std::fmax(seen.min[a] - margin, origin[a]), limit[a]);
      double to = std::fmin(std::fmax(seen.max[a] + margin, origin[a]), limit[a]);
      // Keeps at least one texel inside the tile. For a view wholly past the right edge of a tile
      // with origin 4 and size 1016, both ends clamp to 1020, first becomes 1019 and the width 1.
      int32_t first = std::min((int32_t)std::floor(from), limit[a] - 1);
      rect[a] = first;
      rect[2 + a] = std::max((int32_t)std::ceil(to), first + 1) - first;
    }
  }
}

// The receiver-local map of the flagged receivers.
void PrepareLocalShadowMap(OstrelScene* scene, const ShadowFrame& f) {
  OstrelSceneShadowState& s = scene->shadow;
  const OstrelSceneDirectionalShadow& r = f.r;
  const Basis& b = f.b;
  const double* axis_origin = f.axis_origin;
  const double far_end = f.far_end;
  const float* block = s.block;
  // Receiver-local map: flagged receivers (bit 3 set, bit 1 clear).
  Box local;
  for (int32_t k = 0; k < g_candidateCount; ++k) {
    const Candidate& c = g_candidates[k];
    if (c.index < kCasterBase && (c.flags & 0x0A) == 0x08) IncludeSphere(&local, b, c.centre, c.radius);
  }
  if (!local.Empty()) {
    double half = std::fmax(std::fmax((local.max[0] - local.min[0]) / 2, (local.max[1] - local.min[1]) / 2), 1.0);
    double pad = r.normal_bias_texels + (r.filter_quality != 0 ? std::fmax(r.max_filter_radius, 1.0f) : 1.0) + 2;
    // Adds a border for filter and normal offset in texels, then recomputes the texel for the
    // wider map. A half size of 10 with a pad of 3 grows by 3 * 20 / 1016, to about 10.06.
    half += pad * (2 * half / 1016);
    double texel = 2 * half / 1016;
    double cx = Snap((local.min[0] + local.max[0]) / 2, axis_origin[0], texel);
    double cy = Snap((local.min[1] + local.max[1]) / 2, axis_origin[1], texel);
    int needed = 0;
    double top = local.max[2];
    for (int32_t k = 0; k < g_candidateCount; ++k) {
      const Candidate& c = g_candidates[k];
      if (!c.caster) continue;
      const double* p = c.light;
      if (!(std::fabs(p[0] - cx) <= c.radius + half && std::fabs(p[1] - cy) <= c.radius + half &&
            local.min[2] <= p[2] + c.radius && p[2] - c.radius <= far_end + local.max[2]))
        continue;
      // A bit 2 caster isn't listed but makes the map necessary. Without one the atlas already
      // gives the same set of casters, so the map would gain nothing.
      if (c.flags & 4) {
        needed = 1;
      } else if (s.local_count < OSTREL_SHADOW_LIST_CAPACITY) {
        s.local_list[s.local_count++] = c.index;
        top = p[2] + c.radius > top ? p[2] + c.radius : top;
      }
    }
    // Made on first need and kept for later frames until Release, since its size is fixed.
    if (needed && !s.local_map) {
      OstrelRenderTargetDesc desc = {kLocalSize, kLocalSize, OSTREL_TEXTURE_D32F, 1, 1, "scene.receiver_local_shadow"};
      s.local_map = g_sceneGpu->create_depth_target(&desc);
    }
    if (needed && s.local_map) {
      double zmin, range;
      DepthRange(local.min[2], top, far_end, texel, axis_origin[2], 0, 0, &zmin, &range);
      WriteMatrix(s.local_matrix, b, cx, cy, half, half, zmin, range);
      float* lb = s.local_block;
      std::memcpy(lb, s.local_matrix, sizeof s.local_matrix);
      // The fixed form of the atlas transform for 1024 texels with 4-texel gutters: 1016 / 1024
      // and 4 / 1024. The clamp rectangle below is 4.5 / 1024 to 1019.5 / 1024, half a texel
      // further in.
      const float xform[4] = {0.9921875f, 0.9921875f, 0.00390625f, 0.00390625f};
      const float rect[4] = {0.00439453125f, 0.00439453125f, 0.99560546875f, 0.99560546875f};
      // One cascade from 0 to the far distance, with its blend start at the far end so there is no
      // band to blend.
      const float splits[4] = {0, (float)far_end, (float)far_end, (float)(texel / range)};
      const float texels[4] = {(float)texel, (float)texel, (float)(texel / range), (float)(texel / range)};
      std::memcpy(lb + kAtlasXform, xform, sizeof xform);
      std::memcpy(lb + kClampRect, rect, sizeof rect);
      std::memcpy(lb + kSplitRow, splits, sizeof splits);
      std::memcpy(lb + kTexelRow, texels, sizeof texels);
      lb[kValid] = 1, lb[kValid + 1] = 1, lb[kValid + 2] = (float)r.filter_quality, lb[kValid + 3] = 0;
      // Copies camera position, forward axis, filter radius and biases, floats 132 to 143. The
      // next line then moves the fade start to the far distance, so this map has no fade band.
      std::memcpy(lb + kCameraPos, block + kCameraPos, 12 * sizeof(float));
      lb[kFar] = lb[kFadeStart] = lb[kFarAgain] = (float)far_end;
      lb[kInvAtlas] = 1.0f / kLocalSize;
      std::memcpy(lb + kPcss, block + kPcss, 12 * sizeof(float));
      s.local_active = 1;
      s.stats.local_active = 1;
      s.stats.local_size = kLocalSize;
      s.stats.local_casters = s.local_count;
    } else {
      // Drops the list collected so far, so the count doesn't describe a map that won't be drawn.
      s.local_count = 0;
    }
  }
}

}  // namespace

// Gives 1 when the frame is settled, including a disabled light or an unusable direction, and 0
// when a resource or the basis can't be made. In both of those cases active stays 0 and the Bind
// functions use the fallback.
int OstrelSceneDirectionalShadow_Prepare(OstrelScene* scene) {
  if (!scene) return 0;
  OstrelSceneShadowState& s = scene->shadow;
  // Last frame's results are cleared before anything can fail, so an early return can't leave old
  // lists or a valid block in use.
  std::memset(s.block, 0, sizeof s.block);
  std::memset(s.local_block, 0, sizeof s.local_block);
  std::memset(&s.stats, 0, sizeof s.stats);
  std::memset(s.counts, 0, sizeof s.counts);
  s.local_count = 0;
  s.active = s.local_active = 0;
  if (!EnsureCommon(scene)) return 0;
  ShadowFrame f;
  OstrelSceneDirectionalShadow& r = f.r;
  r = s.record;
  double length = std::sqrt((double)r.direction[0] * r.direction[0] + (double)r.direction[1] * r.direction[1] +
                            (double)r.direction[2] * r.direction[2]);
  if (!r.enabled || !std::isfinite(length) || length <= 1e-5) {
    // Old extents mean nothing after a pause, so a light that is switched on again starts with a
    // fresh fit.
    std::memset(s.history, 0, sizeof s.history);
    return 1;
  }
  Sanitise(&r, length);
  if (!EnsurePipelines(scene)) return 0;
  if (!EnsureAtlas(scene, r.atlas_size)) return 0;
  if (!SetUpShadowFrame(scene, &f)) return 0;
  // The order of these calls matters: the cascades use the candidates, the scissors read the
  // matrices and rows the cascades wrote, and the local map copies header rows from the block.
  WriteShadowBlockHeader(scene, f);
  CollectShadowCandidates(scene, f);
  for (int32_t i = 0; i < f.n; ++i) PrepareShadowCascade(scene, f, i);
  ScissorShadowCascades(scene, f);
  PrepareLocalShadowMap(scene, f);
  const int32_t n = f.n;
  s.active = 1;
  s.stats.active = 1;
  s.stats.atlas_size = (uint32_t)r.atlas_size;
  s.stats.cascade_count = (uint32_t)n;
  s.stats.fit_mode = (uint32_t)r.fit_mode;
  s.stats.casters_dropped = (uint32_t)scene->casters_dropped;
  // The sanitised copy replaces the caller's record only after success; the debug and screen
  // functions then read clamped values from it.
  s.record = r;
  return 1;
}

// ---- shadow passes ----

namespace {

// shadow_draw_class: one caster list in one class.
void DrawClass(OstrelScene* scene, OstrelRenderPass* pass, const uint16_t* list, uint32_t count, int mask,
               const float light[16], uint32_t* triangles) {
  OstrelSceneShadowState& s = scene->shadow;
  OstrelGraphicsPipeline* bound = nullptr;
  const OstrelSceneMesh* last = nullptr;
  for (uint32_t k = 0; k < count; ++k) {
    const OstrelSceneMeshInstance* in = Resolve(scene, list[k]);
    if (!in) continue;
    const OstrelSceneMesh* mesh = in->mesh;
    if (!mesh || !mesh->vertex_buffer || !mesh->index_buffer) continue;
    uint32_t indices = mask ? mesh->mask_count : mesh->opaque_count;
    uint32_t first = mask ? mesh->mask_start : 0;
    if (indices == 0) continue;
    int32_t cull = in->cull_mode > 2 ? 0 : in->cull_mode;
    // Falls back to the pipeline of cull mode 0 when the wanted one is absent.
    OstrelGraphicsPipeline* pipeline = s.pipelines[mask][cull] ? s.pipelines[mask][cull] : s.pipelines[mask][0];
    if (!pipeline) continue;
    if (pipeline != bound) g_sceneGpu->bind_graphics_pipeline(pass, pipeline), bound = pipeline;
    if (mesh != last) {
      g_sceneGpu->bind_vertex_buffer(pass, 0, mesh->vertex_buffer, 0);
      g_sceneGpu->bind_index_buffer(pass, mesh->index_buffer, 0, 0);
      if (mask) {
        // The masked class samples the base texture to cut holes; a mesh without one gets the
        // white texture, so the slot isn't left unbound.
        OstrelTexture* base = mesh->atlases[0] ? mesh->atlases[0] : OstrelSceneInternal_WhiteTexture();
        g_sceneGpu->bind_texture_sampler(pass, 1, 0, base, OstrelSceneInternal_MeshSampler(scene));
        g_sceneGpu->bind_storage_buffer(pass, 1, 0, mesh->material_buffer);
        g_sceneGpu->bind_storage_buffer(pass, 1, 1, mesh->variant_buffer);
      }
      last = mesh;
    }
    struct {
      float light[16];
      float world[16];
      uint32_t table, variant_offset, variant_words, materials;
    } block;
    std::memcpy(block.light, light, sizeof block.light);
    std::memcpy(block.world, in->world, sizeof block.world);
    block.table = OstrelSceneStorage_ShadowTableIndex(scene, list[k]);
    // Also writes variant_words through the pointer, so the call fills two members of the block.
    block.variant_offset = OstrelScenePbr_VariantOffset(mesh, in->variant, &block.variant_words);
    block.materials = mesh->material_count;
    // Two matrices of 64 bytes and four 32-bit words; the shaders expect that layout without
    // padding.
    static_assert(sizeof block == 144, "caster block");
    g_sceneGpu->bind_uniform_data(pass, 0, 0, &block, sizeof block);
    g_sceneGpu->draw_indexed(pass, indices, first, 0);
    *triangles += indices / 3;
  }
}

OstrelRenderPass* BeginDepthPass(OstrelCommandBuffer* cb, OstrelDepthTarget* target, int32_t size, const char* name) {
  OstrelRenderPassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.depth_target = target;
  desc.clear_depth = 1;
  // 0 is the far end of the reversed range, so a texel that no caster covers leaves its receivers
  // lit.
  desc.clear_depth_value = 0.0f;
  desc.viewport_width = desc.scissor_width = size;
  desc.viewport_height = desc.scissor_height = size;
  return g_sceneGpu->begin_render_pass(&desc, name);
}

void DrawList(OstrelScene* scene, OstrelRenderPass* pass, const uint16_t* list, uint32_t count, const float light[16],
              uint32_t* triangles) {
  // Both classes read the component tables from this buffer, so it is bound once ahead of them.
  g_sceneGpu->bind_storage_buffer(pass, 0, 0, scene->storage.tables_buffer);
  DrawClass(scene, pass, list, count, 0, light, triangles);
  DrawClass(scene, pass, list, count, 1, light, triangles);
}

}  // namespace

// Must follow a successful Prepare and the storage preparation, since the draws index its tables.
// An inactive shadow counts as success with nothing drawn; 0 means something needed was absent or
// a pass didn't start.
int OstrelSceneDirectionalShadow_Render(OstrelScene* scene, OstrelCommandBuffer* cb) {
  if (!scene || !cb) return 0;
  OstrelSceneShadowState& s = scene->shadow;
  if (!s.active) return 1;
  if (!scene->storage.prepared || !s.atlas) return 0;
  const int32_t atlas = s.atlas_size_made, n = (int32_t)s.stats.cascade_count;
  OstrelRenderPass* pass = BeginDepthPass(cb, s.atlas, atlas, "Directional shadows");
  if (!pass) return 0;
  // Has to divide the atlas exactly as SetUpShadowFrame did, because the matrices, scissors and
  // atlas transforms were computed for those tiles.
  const int32_t tile = n == 1 ? atlas : atlas / 2;
  for (int32_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Cascade %u", (unsigned)i);
    g_sceneGpu->debug_push(cb, name);
    int32_t x = (i & 1) * tile + 4, y = (i >> 1) * tile + 4;
    // One pass holds all cascades and clears the atlas once, so viewport and scissor are what keep
    // a cascade inside its tile and out of the gutter.
    g_sceneGpu->set_viewport(pass, x, y, tile - 8, tile - 8);
    const int32_t* rect = s.scissors[i];
    g_sceneGpu->set_scissor(pass, rect[0], rect[1], rect[2], rect[3]);
    DrawList(scene, pass, s.lists[i], s.counts[i], s.matrices[i], &s.stats.triangles[i]);
    g_sceneGpu->debug_pop(cb);
  }
  g_sceneGpu->end_render_pass(pass);
  if (s.local_active && s.local_map) {
    pass = BeginDepthPass(cb, s.local_map, kLocalSize, "Receiver-local directional shadow");
    if (!pass) return 0;
    g_sceneGpu->set_viewport(pass, 4, 4, kLocalSize - 8, kLocalSize - 8);
    g_sceneGpu->set_scissor(pass, 4, 4, kLocalSize - 8, kLocalSize - 8);
    DrawList(scene, pass, s.local_list, s.local_count, s.local_matrix, &s.stats.local_triangles);
    g_sceneGpu->end_render_pass(pass);
  }
  return 1;
}

// ---- binding ----

namespace {

// shadow_bind_map: a block and its map, or zeros and the fallback.
void BindMap(OstrelScene* scene, OstrelRenderPass* pass, const float* block, OstrelDepthTarget* map, int valid,
             uint32_t compare_slot, uint32_t raw_slot, uint32_t uniform_slot) {
  OstrelSceneShadowState& s = scene->shadow;
  static const float kZeros[OSTREL_SHADOW_BLOCK_FLOATS] = {};
  OstrelTexture* texture = valid ? g_sceneGpu->depth_target_texture(map) : nullptr;
  // A null texture, from an invalid map or a failed lookup, switches to the fallback and to the
  // zero block together. The zero valid flag tells the shader there is no shadow, while the
  // samplers still have something bound.
  if (!texture) texture = g_sceneGpu->depth_target_texture(s.fallback), valid = 0;
  g_sceneGpu->bind_uniform_data(pass, 1, uniform_slot, valid ? block : kZeros, sizeof kZeros);
  g_sceneGpu->bind_texture_sampler(pass, 1, compare_slot, texture, s.compare_sampler);
  g_sceneGpu->bind_texture_sampler(pass, 1, raw_slot, texture, s.raw_sampler);
}

}  // namespace

void OstrelSceneDirectionalShadow_Bind(OstrelScene* scene, OstrelRenderPass* pass) {
  if (!scene || !pass || !EnsureCommon(scene)) return;
  OstrelSceneShadowState& s = scene->shadow;
  // The same texture goes to two slots, one for depth comparison and one for reading raw depths.
  // The block pushed is the one Prepare filled.
  BindMap(scene, pass, s.block, s.atlas, s.active && s.atlas, 5, 6, OSTREL_SHADOW_MESH_UNIFORM_SLOT);
}

// Chooses the map per object: bit 3 gets the local map if one was made this frame, and anything
// else goes back to the atlas. Calling it per instance therefore also undoes the previous object's
// choice.
void OstrelSceneDirectionalShadow_BindForInstance(OstrelScene* scene, OstrelRenderPass* pass, uint8_t flags) {
  if (!scene || !pass || !EnsureCommon(scene)) return;
  OstrelSceneShadowState& s = scene->shadow;
  if ((flags & 8) && s.active && s.local_active && s.local_map)
    BindMap(scene, pass, s.local_block, s.local_map, 1, 5, 6, OSTREL_SHADOW_MESH_UNIFORM_SLOT);
  else
    OstrelSceneDirectionalShadow_Bind(scene, pass);
}

void OstrelSceneDirectionalShadow_BindScreen(OstrelScene* scene, OstrelRenderPass* pass) {
  if (!scene || !pass || !EnsureCommon(scene)) return;
  OstrelSceneShadowState& s = scene->shadow;
  // Screen passes get no shadow while a debug view is on, so that view isn't darkened by them.
  // This pass type has its own slots: 2 and 3 for the map and 1 for the block.
  int valid = s.active && s.atlas && !s.record.debug_cascades && !scene->post_settings.debug_viz;
  BindMap(scene, pass, s.block, s.atlas, valid, 2, 3, 1);
}

void OstrelSceneDirectionalShadow_BindDisabled(OstrelScene* scene, OstrelRenderPass* pass) {
  if (!scene || !pass || !EnsureCommon(scene)) return;
  // Valid is 0, so the null block and map are never touched and the fallback is bound in their
  // place.
  BindMap(scene, pass, nullptr, nullptr, 0, 5, 6, OSTREL_SHADOW_MESH_UNIFORM_SLOT);
}

// Draws the atlas over the frame's output. Gives 0 when the view is off, when there is no active
// shadow or output, or when the pipeline isn't available; that pipeline is attempted once until
// Release clears the flag.
int OstrelSceneDirectionalShadow_DebugVisualize(OstrelScene* scene, OstrelCommandBuffer* cb) {
  if (!scene || !cb) return 0;
  OstrelSceneShadowState& s = scene->shadow;
  OstrelRenderTarget* output = scene->frame_output;
  if (!s.record.debug_view || !s.active || !s.atlas || !output) return 0;
  if (!s.debug_tried) {
    s.debug_tried = 1;
    s.debug_vert = OstrelSceneInternal_CompileShader("scene_fullscreen_quad.vert", 0, 0, 0, 0);
    s.debug_frag = OstrelSceneInternal_CompileShader("scene_directional_shadow_debug.frag", 1, 1, 1, 0);
    if (s.debug_vert && s.debug_frag) {
      OstrelGraphicsPipelineDesc desc;
      std::memset(&desc, 0, sizeof desc);
      desc.vertex_shader = s.debug_vert;
      desc.fragment_shader = s.debug_frag;
      desc.primitive = 3;
      desc.color_format = scene->color_format;
      desc.sample_count = 1;
      OstrelSceneInternal_BlendOpaque(&desc.blend);
      s.debug_pipeline = g_sceneGpu->create_graphics_pipeline(&desc);
    }
  }
  if (!s.debug_pipeline || !OstrelSceneTemporal_EnsureMutableOutput(scene, cb)) return 0;
  // The call above can replace the frame's output, so the pointer read earlier may be out of date
  // and is fetched again.
  output = scene->frame_output;  // the upscaled image, now the scene's own
  OstrelTexture* atlas = g_sceneGpu->depth_target_texture(s.atlas);
  const float block[4] = {(float)output->width, (float)output->height, (float)s.stats.cascade_count,
                          (float)s.record.debug_cascade};
  // Uses the raw sampler, because the picture needs the stored depths and not the result of a
  // comparison.
  return OstrelScenePost_Fullscreen(cb, s.debug_pipeline, output, &atlas, &s.raw_sampler, 1, block, sizeof block,
                                    "Directional shadow atlas visualization");
}

// Destroys the GPU objects this state owns. The scene must not be null here.
void OstrelSceneDirectionalShadow_Release(OstrelScene* scene) {
  OstrelSceneShadowState& s = scene->shadow;
  for (auto& cls : s.pipelines)
    for (OstrelGraphicsPipeline* p : cls) g_sceneGpu->destroy_graphics_pipeline(p);
  OstrelShader* shaders[6] = {s.depth_vert, s.depth_frag, s.mask_vert, s.mask_frag, s.debug_vert, s.debug_frag};
  for (OstrelShader* shader : shaders) g_sceneGpu->destroy_shader(shader);
  g_sceneGpu->destroy_graphics_pipeline(s.debug_pipeline);
  g_sceneGpu->destroy_sampler(s.compare_sampler);
  g_sceneGpu->destroy_sampler(s.raw_sampler);
  g_sceneGpu->destroy_depth_target(s.atlas);
  g_sceneGpu->destroy_depth_target(s.local_map);
  g_sceneGpu->destroy_depth_target(s.fallback);
  OstrelSceneDirectionalShadow record = s.record;
  // Clearing resets the handles, the extent history and the flags for attempted shaders, so a
  // later Prepare builds everything anew. The record is carried across because it holds the
  // caller's settings and not a GPU resource.
  std::memset(&s, 0, sizeof s);
  s.record = record;
}
