/*
 * Draws the glow of a mesh's engine markers as billboards and adds point lights for the larger
 * ones. KsEngineGlows_Prepare must have succeeded before KsEngineGlows_Submit has a glow to draw,
 * because the billboards share one mask texture that lives until KsEngineGlows_Shutdown. Both the
 * billboards and the lights take a marker through its component's matrix and then the object's,
 * and both grow with the level read from the pose. Submit shapes each quad in view space, where
 * depth is a plain coordinate, and turns it back into world space at the end.
 */
#include "remaster/world98/engine_glows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/config/render_settings.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"
#include "remaster/world98/lighting.h"

namespace {

// Owned here and set only once its upload has been submitted, so a non-null pointer means the mask
// can be used.
OstrelTexture* g_mask;
const float rim_uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
constexpr float kModel = KS_RENDER_OPT_SCALE;

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The component matrix of a marker (the identity without a table) and
// whether its component is drawn.
bool ComponentOf(const OstrelSceneEngineGlow& g, const OstrelSceneComponentTable* table, float out[12]) {
  std::memset(out, 0, 12 * sizeof(float));
  out[0] = out[5] = out[10] = 1.0f;
  if (!table) return true;
  // The table holds 50 components, so the number is checked before it is used as an index. A
  // visibility of zero hides the marker with its component.
  if (g.component > 49 || table->visibility[g.component] == 0.0f) return false;
  std::memcpy(out, table->transforms[g.component], 12 * sizeof(float));
  return true;
}

// Row-major affine transform of a point (with translation) or a direction.
void Point(const float* m, int stride, const float p[3], float out[3]) {
  for (int r = 0; r < 3; ++r)
    out[r] = m[r * stride] * p[0] + m[r * stride + 1] * p[1] + m[r * stride + 2] * p[2] + m[r * stride + 3];
}
void Direction(const float* m, int stride, const float v[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r * stride] * v[0] + m[r * stride + 1] * v[1] + m[r * stride + 2] * v[2];
}

// The marker's position through its component and the object.
void WorldPosition(const OstrelSceneEngineGlow& g, const float component[12], const float matrix[16], float out[3]) {
  float local[3];
  Point(component, 4, g.position, local);
  Point(matrix, 4, local, out);
}

// Into view space by the view's rows (right, up, forward).
void Rows(const float r[9], const float v[3], float out[3]) { Direction(r, 3, v, out); }

// The colour is multiplied by its alpha, as premultiplied blending needs, while strength leaves
// alpha alone. White with alpha 0.5 and strength 2 gives colour 1.0 and alpha 0.5.
void Linear(const float colour[4], float strength, float out[4]) {
  for (int i = 0; i < 3; ++i) out[i] = KsRenderMath_SrgbToLinear(colour[i]) * colour[3] * strength;
  out[3] = colour[3];
}

bool Upload(OstrelCommandBuffer* cb, OstrelTexture* texture) {
  static uint8_t texels[KS_ENGINE_GLOW_TEXTURE_SIZE * KS_ENGINE_GLOW_TEXTURE_SIZE * 4];
  for (int j = 0; j < KS_ENGINE_GLOW_TEXTURE_SIZE; ++j) {
    for (int i = 0; i < KS_ENGINE_GLOW_TEXTURE_SIZE; ++i) {
      // The constants map texel centres of a 32-texel side onto -1 to 1: texel 0 lies at -0.96875
      // and texel 31 at 0.96875. A different texture size needs different constants.
      const float x = ((float)i + 0.5f - 16.0f) * 0.0625f, y = ((float)j + 0.5f - 16.0f) * 0.0625f;
      const float v = std::max(1.0f - x * x - y * y, 0.0f);
      // The squared falloff is 254 at the middle texels and 0 along the border, so the quad's
      // edges do not show. All four channels get the same value, which makes the mask
      // premultiplied white.
      std::memset(&texels[(j * KS_ENGINE_GLOW_TEXTURE_SIZE + i) * 4], (int)(v * v * 255.0f), 4);
    }
  }
  OstrelTextureUpload upload = {};
  upload.texture = texture;
  upload.width = upload.height = KS_ENGINE_GLOW_TEXTURE_SIZE;
  upload.encoded = texels;
  upload.encoded_size = sizeof texels;
  return g_sceneGpu->upload_texture_batch(cb, &upload, 1) != 0;
}

}  // namespace

bool KsEngineGlows_Prepare(void) {
  // Repeated calls cost nothing, and a failed attempt leaves the pointer null, so the next call
  // tries again.
  if (g_mask) return true;
  OstrelTextureDesc desc = {KS_ENGINE_GLOW_TEXTURE_SIZE, KS_ENGINE_GLOW_TEXTURE_SIZE, 1, OSTREL_TEXTURE_RGBA8,
                            OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD, 0};
  OstrelTexture* texture = g_sceneGpu->create_texture(&desc, "ks.engine_glow.coverage");
  if (!texture) return false;
  OstrelCommandBuffer* cb = g_sceneGpu->acquire_command_buffer();
  const bool uploaded = cb && Upload(cb, texture);
  if (cb && !uploaded) g_sceneGpu->cancel_command_buffer(cb);
  if (!uploaded || !g_sceneGpu->submit_command_buffer(cb)) {
    g_sceneGpu->destroy_texture(texture);
    return false;
  }
  g_mask = texture;
  return true;
}

void KsEngineGlows_Shutdown(void) {
  if (g_mask) g_sceneGpu->destroy_texture(g_mask);
  g_mask = nullptr;
}

OstrelTexture* KsEngineGlows_Texture(void) { return g_mask; }

float KsEngineGlows_Level(const KsRenderComponentPose* pose) {
  // The level is the mean of the hardpoint words over 65535: 65535 and 32768 give about 0.75. A
  // count outside 1 to 4 gives 0, which switches off both glow and light.
  if (!pose || pose->hardpoint_count < 1 || pose->hardpoint_count > 4) return 0.0f;
  float sum = 0.0f;
  for (uint32_t i = 0; i < pose->hardpoint_count; ++i) sum += (float)pose->hardpoints[i] / 65535.0f;
  return sum / (float)pose->hardpoint_count;
}

void KsEngineGlows_Lights(OstrelScene* scene, const OstrelSceneMesh* mesh, const KsRenderComponentPose* pose,
                          const OstrelSceneComponentTable* table, const float matrix[16]) {
  const float level = KsEngineGlows_Level(pose);
  if (!scene || !mesh || !matrix || !(level > 0.0f)) return;
  for (uint32_t i = 0; i < mesh->engine_glow_count; ++i) {
    const OstrelSceneEngineGlow& g = mesh->engine_glows[i];
    float component[12];
    // Lights need enabled to be exactly 1, while the billboards accept any value but 0.
    if (g.enabled != 1 || g.component > 49 || !ComponentOf(g, table, component)) continue;
    // A marker gives light only if at least one of its two cross sizes exceeds 2000 world units.
    if (g.size_right * kModel <= 2000.0f && g.size_up * kModel <= 2000.0f) continue;
    float position[3];
    WorldPosition(g, component, matrix, position);
    const float colour[3] = {KsRenderMath_SrgbToLinear(g.core_color[0]), KsRenderMath_SrgbToLinear(g.core_color[1]),
                             KsRenderMath_SrgbToLinear(g.core_color[2])};
    // Intensity first, then the minimum range: the light's own signature.
    KsLighting_AddPoint(scene, position, colour, 16384.0f * level, g.size_look * kModel * level * 300.0f);
  }
}

bool KsEngineGlows_Submit(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsRenderComponentPose* pose,
                          const KsRemasterMesh* mesh, const OstrelSceneComponentTable* table, const float matrix[16],
                          const KsRenderView* view) {
  const KsRenderSettings* s = KsRemasterConfig_Effective();
  if (!scene || !snapshot || !mesh || !mesh->mesh || !matrix || !view || !s) return true;
  const float level = KsEngineGlows_Level(pose);
  const float strength = s->models_engine_emissive_strength;
  if (!snapshot->appearance.engine_glow || !pose || pose->hardpoint_count == 0 || pose->hardpoint_count > 4 ||
      mesh->mesh->engine_glow_count == 0 || !(strength > 0.0f) || !(level > 0.0f))
    return true;
  // Asked only after every reason to draw nothing, so a missing mask is a failure only when the
  // craft has glows to show.
  if (!g_mask) return false;
  float rows[9];
  KsRenderMath_ViewRows(view, rows);
  const float* eye = view->scene.position;
  // The focal length in pixels: a viewport 1080 high with a half angle of 45 degrees gives 540.
  // Size times this over depth is the size on screen, and markers under one pixel are skipped
  // below.
  const float focal = (float)view->scene.viewport[3] / (2.0f * std::tan(view->scene.half_angle_y));
  // The width stops growing at level 0.8, but the length along the exhaust uses the full level.
  const float k = std::min(level, 0.8f);
  for (uint32_t i = 0; i < mesh->mesh->engine_glow_count; ++i) {
    const OstrelSceneEngineGlow& g = mesh->mesh->engine_glows[i];
    float component[12];
    if (g.enabled == 0 || !ComponentOf(g, table, component)) continue;
    // Into camera-relative world space, the axes without the model scale,
    // then into view space.
    float world[3], relative[3], p[3], axes[3][3];
    WorldPosition(g, component, matrix, world);
    for (int c = 0; c < 3; ++c) relative[c] = world[c] - eye[c];
    Rows(rows, relative, p);
    const float* model_axes[3] = {g.look, g.up, g.right};
    for (int a = 0; a < 3; ++a) {
      float local[3], scaled[3];
      Direction(component, 4, model_axes[a], local);
      Direction(matrix, 4, local, scaled);
      for (float& v : scaled) v /= kModel;
      Rows(rows, scaled, axes[a]);
    }
    const float* A = axes[0];
    const float* B = axes[1];
    const float* K = axes[2];
    const float depth = p[2];
    if (depth < 1.0f) continue;
    const float largest = std::max({g.size_right, g.size_up, g.size_look});
    if (focal * largest * kModel / depth < 1.0f) continue;

    float corners[4][3];
    // Sizes of 30 by 40 have the ratio 0.75 and keep the marker's own rectangle; 38 by 40 counts
    // as round. A zero height goes to the round case and avoids the division.
    const bool elongated =
        g.size_up != 0.0f && (g.size_right / g.size_up <= 0.85f || g.size_right / g.size_up >= 1.2f);
    if (elongated) {
      const float hk = g.size_right * kModel * k / 2.0f, hb = g.size_up * kModel * k / 2.0f;
      const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
      for (int c = 0; c < 4; ++c)
        for (int d = 0; d < 3; ++d) corners[c][d] = p[d] + signs[c][0] * hk * K[d] + signs[c][1] * hb * B[d];
    } else {
      // The marker's cross turned towards the eye.
      const float db = Dot(B, p), dc = Dot(K, p), h = std::sqrt(db * db + dc * dc);
      // Within the marker's plane, k2 points along the line of sight and b2 at right angles to it.
      // If the eye lies on the exhaust axis, h is 0 and the marker's own axes are used.
      float k2[3], b2[3];
      for (int d = 0; d < 3; ++d) {
        k2[d] = h != 0.0f ? (dc / h) * K[d] + (db / h) * B[d] : K[d];
        b2[d] = h != 0.0f ? (db / h) * K[d] - (dc / h) * B[d] : B[d];
      }
      // Half the diagonal of a square with side size_right, since 1.415 is about the root of 2.
      // The corners lie on the diagonals.
      const float a = g.size_right * kModel * k * 1.415f / 2.0f;
      for (int d = 0; d < 3; ++d) {
        corners[0][d] = p[d] + a * b2[d];
        corners[1][d] = p[d] + a * k2[d];
        corners[2][d] = p[d] - a * b2[d];
        corners[3][d] = p[d] - a * k2[d];
      }
    }
    // Stretched along the exhaust axis, little towards the eye.
    const float t = Dot(A, p) >= 0.0f ? 1.0f : -1.0f;
    for (float* q : corners) {
      // The shift is proportional to how far a corner's depth is from the centre's, so a marker
      // seen straight along its axis stays flat. It must be computed before the loop below changes
      // q[2].
      const float d = t * (depth - q[2]);
      const float m = d < 0.0f ? 0.30517578125f : g.size_look * kModel * level;
      for (int c = 0; c < 3; ++c) q[c] += d * m * A[c];
    }
    OstrelSceneBillboard b = {};
    float centre[4];
    // The middle gets the core colour and the corners the outer one, so the glow shades from one
    // to the other.
    Linear(g.core_color, strength, centre);
    for (int c = 0; c < 4; ++c) {
      Linear(g.outer_color, strength, b.colors[c]);
      // Back to camera-relative world space: eye + R^T q.
      for (int d = 0; d < 3; ++d)
        b.corners[c][d] =
            eye[d] + rows[d] * corners[c][0] + rows[3 + d] * corners[c][1] + rows[6 + d] * corners[c][2];
    }
    std::memcpy(b.uv, rim_uv, sizeof b.uv);
    b.texture = g_mask;
    b.blend = 2;
    b.stage = 1;
    b.center_color = centre;
    OstrelScene_AddBillboard(scene, &b);
  }
  return true;
}
