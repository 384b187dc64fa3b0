/*
 * Splits the frame's point lights into at most four global lights and a clustered rest, then runs
 * a compute pass that produces the cluster buffers the shading reads. The working state is in
 * scene->clusters, and the light entries are in scene->storage.cluster_lights. Classify has to run
 * before Build, which reads its counts, indices and active flag. Build sizes the grid, fills the
 * uniform block and marks the result bindable; until then Bind does nothing. Release drops the GPU
 * objects but keeps the settings.
 */
#include "ostrel/scene/scene_lights.h"

#include <cmath>
#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"

static const char kCategory[] = "ostrel.scene";

// Everything is checked before anything is stored, so a refused call returns 0 and leaves the
// earlier settings in force.
int OstrelScene_SetClusteredLights(OstrelScene* scene, const OstrelSceneClusteredLights* settings) {
  if (!scene || !settings) return 0;
  // The lower bound also keeps slices - 1 above zero in Build's slice scale.
  if (settings->depth_slices < 4 || settings->depth_slices > 64) return 0;
  if (!std::isfinite(settings->min_distance) || settings->min_distance < 0 ||
      !std::isfinite(settings->contribution_cap) || settings->contribution_cap < 0)
    return 0;
  scene->clusters.settings = *settings;
  scene->clusters.settings.enabled = settings->enabled != 0;
  scene->clusters.settings.debug = settings->debug != 0;
  return 1;
}

void OstrelScene_GetClusteredLightStats(const OstrelScene* scene, OstrelSceneClusteredLightStats* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  if (!scene) return;
  const OstrelSceneClusterState& c = scene->clusters;
  out->queued_lights = scene->light_count > 0 ? scene->light_count : 0;
  out->dropped_lights = scene->lights_dropped > 0 ? scene->lights_dropped : 0;
  out->tiles_x = c.tiles_x, out->tiles_y = c.tiles_y;
  out->depth_slices = (uint32_t)c.settings.depth_slices;
  out->tile_size = c.tile_size;
  out->cluster_count = (uint32_t)c.cluster_count;
  out->global_lights = c.global_count;
  out->clustering_active = c.active ? 1 : 0;
  // The first size is widened to 64 bits so that the sum cannot wrap at 4 GiB.
  out->buffer_bytes = (uint64_t)Ostrel_BufferSize(c.headers) + Ostrel_BufferSize(c.indices) +
                      Ostrel_BufferSize(scene->storage.cluster_buffer);
}

// Whether the light's sphere is in front of the near plane and inside or
// touching the four side planes of the (offset) frustum.
static int SphereVisible(float x, float y, float z, float r, float near_plane, float tx, float ty, float ox,
                         float oy) {
  if (z + r < near_plane || tx <= 0 || ty <= 0) return 0;
  // Slopes of the four side planes through the eye, in view space. The radius is scaled by the
  // length of the unnormalized plane normal instead of normalizing the plane. With tx = 1 and no
  // offset, a light at z = 10 with r = 2 passes at x = -12 (-2.83 <= -2) and fails at x = -13
  // (-2.83 > -3).
  float a = (-1 - ox) * tx, b = (1 - ox) * tx, c = (oy - 1) * ty, d = (oy + 1) * ty;
  return -r * std::sqrt(1 + a * a) <= x - a * z && -r * std::sqrt(1 + b * b) <= b * z - x &&
         -r * std::sqrt(1 + c * c) <= y - c * z && -r * std::sqrt(1 + d * d) <= d * z - y;
}

// Whether the sphere's screen rectangle covers a quarter of the viewport or more.
static int CoversQuarter(float x, float y, float z, float r, float tx, float ty, float ox, float oy) {
  // Depth of the sphere's nearest point, used as a divisor. It is positive because Classify tests
  // z - r <= near first and calls this only when that is false.
  float e = z - r;
  float x0 = std::fmax(-1.0f, (x - r) / (tx * e) + ox), x1 = std::fmin(1.0f, (x + r) / (tx * e) + ox);
  float y0 = std::fmax(-1.0f, oy - (y + r) / (ty * e)), y1 = std::fmin(1.0f, oy - (y - r) / (ty * e));
  float w = std::fmax(0.0f, x1 - x0), h = std::fmax(0.0f, y1 - y0);
  // Both sides are in -1..1 screen units, so the full viewport is 2 by 2 and w * h / 4 is the
  // covered share; 1 by 1 is exactly a quarter.
  return w * h * 0.25f >= 0.25f;
}

// A zero, negative or NaN near plane becomes 0.001, which keeps the divisions and logarithms in
// Build defined.
static float NearPlane(const OstrelScene* scene) {
  return scene->view.near_plane > 0 ? scene->view.near_plane : 0.001f;
}

void OstrelSceneClusteredLights_Classify(OstrelScene* scene) {
  OstrelSceneClusterState& c = scene->clusters;
  // Without the debug setting, clustering starts at the 17th light. While inactive, no light
  // becomes global and the entries stay as they are.
  c.active = c.settings.enabled && (c.settings.debug || scene->light_count > 16);
  c.global_count = 0;
  c.clustered_count = 0;
  float n = NearPlane(scene);
  float tx = std::tan(scene->view.half_angle_x), ty = std::tan(scene->view.half_angle_y);
  float ox = scene->view.offset_x, oy = scene->view.offset_y;
  OstrelSceneClusterLightEntry* entries = scene->storage.cluster_lights;
  for (int32_t i = 0; i < scene->light_count; ++i) {
    OstrelSceneClusterLightEntry e = entries[i];
    float x = e.view_position[0], y = e.view_position[1], z = e.view_position[2], r = e.range;
    int finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(r);
    if (c.active && c.global_count < 4 && r > 0 && finite && SphereVisible(x, y, z, r, n, tx, ty, ox, oy) &&
        (z - r <= n || CoversQuarter(x, y, z, r, tx, ty, ox, oy))) {
      c.global_indices[c.global_count++] = e.light_index;
      continue;
    }
    // Compacts in place: the write position never passes the read position, so no unread entry is
    // overwritten. A fifth large light also lands here, since there are four global slots.
    entries[c.clustered_count++] = e;
  }
  // With no clustered light left, entry 0 would still hold a light that became global; zeroing it
  // gives it range 0.
  if (c.clustered_count == 0) std::memset(&entries[0], 0, sizeof entries[0]);
}

// Grows with the height in steps of 8 pixels, held to 32..64: 1080 gives 32, 1440 gives 40 and
// 2160 gives 64.
uint32_t OstrelSceneClusteredLights_TileSize(int32_t viewport_height) {
  int64_t size = ((int64_t)(viewport_height > 0 ? viewport_height : 0) + 135) * 32 / 8640 * 8;
  return (uint32_t)(size < 32 ? 32 : size > 64 ? 64 : size);
}

int OstrelSceneClusteredLights_Ensure(OstrelScene* scene) {
  OstrelSceneClusterState& c = scene->clusters;
  // Creation is tried once, so a failure is not repeated each frame; Release clears the mark.
  if (!c.pipeline_tried) {
    c.pipeline_tried = 1;
    OstrelComputePipelineDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.file_name = "scene_clustered_lights.comp";
    desc.readonly_storage_buffer_count = 1;
    desc.readwrite_storage_buffer_count = 2;
    desc.uniform_buffer_count = 1;
    desc.thread_count_x = 64, desc.thread_count_y = 1, desc.thread_count_z = 1;
    c.pipeline = g_sceneGpu->create_compute_pipeline(&desc);
  }
  if (!c.pipeline) return 0;
  const uint32_t usage = OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_WRITE | OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ;
  // One cluster's worth of bytes is enough here, so that both buffers exist to be bound even when
  // clustering is inactive.
  return OstrelSceneInternal_GrowBuffer(&c.headers, OSTREL_SCENE_CLUSTER_HEADER_BYTES, usage, 256,
                                        "scene.cluster_headers") &&
         OstrelSceneInternal_GrowBuffer(&c.indices, OSTREL_SCENE_CLUSTER_INDEX_BYTES, usage, 256,
                                        "scene.cluster_indices");
}

int OstrelSceneClusteredLights_Build(OstrelScene* scene, OstrelCommandBuffer* cb) {
  OstrelSceneClusterState& c = scene->clusters;
  // Cleared first, so a failed build does not leave the previous frame's result bindable.
  c.bindable = 0;
  if (!OstrelSceneClusteredLights_Ensure(scene)) return 0;
  // The block lives in the scene because Bind hands it to render passes after this function has
  // returned.
  OstrelSceneClusterBlock& u = c.block;
  std::memset(&u, 0, sizeof u);
  float n = NearPlane(scene);
  float r[9];
  OstrelSceneInternal_QuatToMat3(scene->view.rotation, r);
  std::memcpy(u.camera_position, scene->view.position, sizeof u.camera_position);
  u.near_plane = n;
  u.view_z[0] = r[6], u.view_z[1] = r[7], u.view_z[2] = r[8];

  float farthest = 2 * n;
  for (uint32_t i = 0; i < c.clustered_count; ++i) {
    const OstrelSceneClusterLightEntry& e = scene->storage.cluster_lights[i];
    float reach = e.view_position[2] + e.range;
    if (std::isfinite(reach) && reach > farthest) farthest = reach;
  }
  // Rounds the far distance up to near times a power of two, so small light movements do not shift
  // the slices. Near 0.1 and a farthest reach of 50 give a ratio of 500, k = 9 and a far distance
  // of 51.2.
  double k = std::ceil(std::log2(std::fmax(farthest / n, 2.0f)));
  if (k > 30) k = 30;
  float candidate = (float)(n * std::exp2(k));
  // The held distance grows at once when a light reaches past it or the near plane changes by more
  // than 0.1 percent. It shrinks only after 120 builds in a row that need half of it or less; one
  // build that needs more restarts the count.
  if (c.previous_near > 0 && std::fabs(c.previous_near - n) <= 0.001f * n && c.held_far > n &&
      c.held_far >= candidate) {
    if (candidate > c.held_far * 0.5f) {
      c.shrink_counter = 0;
    } else if (++c.shrink_counter >= 120) {
      c.held_far = candidate;
      c.shrink_counter = 0;
    }
  } else {
    c.held_far = candidate;
    c.shrink_counter = 0;
  }
  c.previous_near = n;
  uint32_t slices = (uint32_t)c.settings.depth_slices;
  // Slices are spaced by the logarithm of depth: 24 slices over a ratio of 512 give 23 / 9, about
  // 2.56 slices per doubling.
  u.slice_scale = (float)(slices - 1) / std::log2(c.held_far / n);

  u.tan_x = std::tan(scene->view.half_angle_x), u.tan_y = std::tan(scene->view.half_angle_y);
  u.offset_x = scene->view.offset_x;
  u.offset_y = scene->view.offset_y;
  // Turns the jitter from pixels into -1..1 screen units, where one pixel is 2 / width; the
  // vertical part has the opposite sign. The test avoids dividing by an empty viewport.
  if (scene->render_viewport[2] > 0 && scene->render_viewport[3] > 0) {
    u.offset_x += 2 * scene->jitter[0] / (float)scene->render_viewport[2];
    u.offset_y -= 2 * scene->jitter[1] / (float)scene->render_viewport[3];
  }
  std::memcpy(u.viewport, scene->render_viewport, sizeof u.viewport);

  c.tile_size = OstrelSceneClusteredLights_TileSize(scene->render_viewport[3]);
  // Rounds up so that a partial tile at the edge is counted: 1920 by 1080 with 32-pixel tiles
  // gives 60 by 34.
  c.tiles_x = ((uint32_t)scene->render_viewport[2] + c.tile_size - 1) / c.tile_size;
  c.tiles_y = ((uint32_t)scene->render_viewport[3] + c.tile_size - 1) / c.tile_size;
  c.cluster_count = (uint64_t)c.tiles_x * c.tiles_y * slices;
  u.tiles_x = c.tiles_x, u.tiles_y = c.tiles_y;
  u.slices = slices;
  u.light_count = (uint32_t)scene->light_count;
  u.min_distance = c.settings.min_distance;
  u.contribution_cap = c.settings.contribution_cap;
  u.tile_size = c.tile_size;
  // Bit 2 tells mesh shading that the frame has an environment map to
  // reflect (without one the bound cube is the shared white stand-in).
  u.flags = (c.active ? 1u : 0u) | (c.settings.debug ? 2u : 0u) | (scene->environment ? 4u : 0u) |
            (c.global_count << 8) | (c.clustered_count << 16);
  // Slots past global_count may hold older indices; the count in flags tells how many are valid.
  // Active, with an environment, 2 global and 30 clustered lights, flags is 0x1E0205.
  std::memcpy(u.global_lights, c.global_indices, sizeof u.global_lights);

  if (c.cluster_count == 0 || c.cluster_count > 0xFFFFFFFFull) {
    Ostrel_LogError(kCategory, "cluster grid is too large (%llu clusters)", (unsigned long long)c.cluster_count);
    return 0;
  }
  // The shading still needs the block and some buffers bound, so the ones from Ensure serve and no
  // compute pass runs.
  if (!c.active) {
    c.bindable = 1;
    return 1;
  }
  // Sizes are passed on as 32-bit values. An index list takes 128 bytes per cluster against 8 for
  // a header, so this check covers both buffers.
  if (c.cluster_count * OSTREL_SCENE_CLUSTER_INDEX_BYTES > 0xFFFFFFFFull) {
    Ostrel_LogError(kCategory, "cluster buffers are too large (%llu clusters)", (unsigned long long)c.cluster_count);
    return 0;
  }
  const uint32_t usage = OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_WRITE | OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ;
  if (!OstrelSceneInternal_GrowBuffer(&c.headers, (uint32_t)(c.cluster_count * OSTREL_SCENE_CLUSTER_HEADER_BYTES),
                                      usage, 256, "scene.cluster_headers") ||
      !OstrelSceneInternal_GrowBuffer(&c.indices, (uint32_t)(c.cluster_count * OSTREL_SCENE_CLUSTER_INDEX_BYTES),
                                      usage, 256, "scene.cluster_indices"))
    return 0;
  c.bindable = 1;
  if (!scene->storage.cluster_buffer) return 0;
  // The order gives the shader's writable slots: headers first, then indices.
  OstrelStorageBufferBinding writes[2] = {{c.headers, 0}, {c.indices, 0}};
  OstrelComputePassDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.command_buffer = cb;
  desc.storage_buffers = writes;
  desc.storage_buffer_count = 2;
  OstrelComputePass* pass = g_sceneGpu->begin_compute_pass(&desc, "Clustered lights build");
  if (!pass) return 0;
  g_sceneGpu->bind_compute_pipeline(pass, c.pipeline);
  g_sceneGpu->bind_compute_storage_buffer(pass, 0, scene->storage.cluster_buffer);
  g_sceneGpu->bind_compute_uniform_data(pass, 0, &u, sizeof u);
  g_sceneGpu->dispatch_compute(pass, c.tiles_x, c.tiles_y, slices);
  g_sceneGpu->end_compute_pass(pass);
  return 1;
}

void OstrelSceneClusteredLights_Bind(OstrelScene* scene, OstrelRenderPass* pass) {
  OstrelSceneClusterState& c = scene->clusters;
  if (!c.bindable) return;
  g_sceneGpu->bind_storage_buffer(pass, 1, 3, c.headers);
  g_sceneGpu->bind_storage_buffer(pass, 1, 4, c.indices);
  g_sceneGpu->bind_uniform_data(pass, 1, 2, &c.block, sizeof c.block);
}

void OstrelSceneClusteredLights_Release(OstrelScene* scene) {
  OstrelSceneClusterState& c = scene->clusters;
  g_sceneGpu->destroy_compute_pipeline(c.pipeline);
  g_sceneGpu->destroy_buffer(c.headers);
  g_sceneGpu->destroy_buffer(c.indices);
  // The settings outlive the wipe. Clearing the rest drops the destroyed pointers and the held far
  // distance, so the next build starts afresh.
  OstrelSceneClusteredLights settings = c.settings;
  std::memset(&c, 0, sizeof c);
  c.settings = settings;
}
