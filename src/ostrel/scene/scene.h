// The 3D scene: render targets for one output size and sample count, the
// frame's camera and reverse-Z projection, the per-frame queues with their
// caps, and the persistent settings. Frames are recorded by scene_frame.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/scene/scene_layouts.h"
#include "ostrel/scene/temporal_modes.h"

struct OstrelSceneMesh;
struct OstrelTemporalUpscaler;

enum : int32_t {
  OSTREL_SCENE_MAX_INSTANCES = 2048,
  OSTREL_SCENE_MAX_SHADOW_CASTERS = 2048,
  OSTREL_SCENE_MAX_LIGHTS = 256,
  OSTREL_SCENE_MAX_UNIFORM_BLOBS = 4,
  OSTREL_SCENE_UNIFORM_BLOB_BYTES = 1024,
  OSTREL_SCENE_MAX_BILLBOARDS = 2304,
  OSTREL_SCENE_MAX_OVERLAYS = 64,
  OSTREL_SCENE_MAX_OVERLAY_VERTICES = 262144,
  OSTREL_SCENE_HOOK_SLOTS = 6,
  OSTREL_SCENE_TEMPORAL_MODES = 5,
  OSTREL_SCENE_PBR_KINDS = 13,
};

struct OstrelSceneDesc {
  int32_t max_width;       // below 1: 3840
  int32_t max_height;      // below 1: 2160
  int32_t color_format;    // 0: R11G11B10F (17)
  int32_t normal_target;   // non-zero: a normal target even without MSAA
  int32_t msaa_samples;    // 1, 2, 4 or 8; 0 means 1
  int32_t temporal_mode;   // 0-4; other values 0
  float sharpness;         // clamped to [0, 1]
  float view_to_metres;    // 0 or below: 1
};

// One frame's camera. View space: x right, y down, z forward.
struct OstrelSceneView {
  float position[3];
  float rotation[4];  // w, x, y, z: world directions into view space
  float half_angle_x, half_angle_y;
  float near_plane;   // 0 or below: 0.001
  float offset_x, offset_y;
  int32_t viewport[4];  // x, y, width, height in output pixels; width or height below 1: whole output
};

struct OstrelSceneMeshInstance {
  const OstrelSceneMesh* mesh;
  float world[16];
  float previous_world[16];
  uint32_t variant;
  float emissive_strength;
  const OstrelSceneComponentTable* component_table;           // null: identity
  const OstrelSceneComponentTable* previous_component_table;  // null: the current one
  const void* local_lights;  // u32 count, then 32-byte entries aligned to 16 bytes
  int32_t local_lights_off;
  int32_t no_motion;
  uint8_t cull_mode;  // 0 none, 1 front, 2 back
  uint8_t blend_prepass;
  uint8_t flags;      // bit 0: casts no shadow; bits 1-3: shadow part and binding
};

struct OstrelScenePointLight {
  float position[3];
  float range;
  float color[3];  // linear, already scaled by intensity
};

struct OstrelSceneUniformBlob {
  uint8_t stage;  // 0 vertex, 1 fragment
  int32_t slot;
  uint32_t size;
  uint8_t data[OSTREL_SCENE_UNIFORM_BLOB_BYTES];
};

typedef void (*OstrelSceneHookFn)(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height,
                                  void* user);
typedef void (*OstrelSceneAfterMeshesFn)(OstrelCommandBuffer* cb, OstrelRenderPass* pass, OstrelRenderTarget* target,
                                         void* user);

struct OstrelSceneHook {
  OstrelSceneHookFn fn;
  void* user;
};

// Settings of the clustered point lights.
struct OstrelSceneClusteredLights {
  int32_t enabled;
  int32_t depth_slices;  // 4-64
  float min_distance;
  float contribution_cap;
  int32_t debug;
};

struct OstrelSceneClusteredLightStats {
  int32_t queued_lights;
  int32_t dropped_lights;
  uint32_t tiles_x, tiles_y;
  uint32_t depth_slices;
  uint32_t tile_size;
  uint32_t cluster_count;
  uint32_t global_lights;
  uint32_t clustering_active;
  uint64_t buffer_bytes;
};

// The temporal settings a caller hands the scene (mode 0 off, 1 native_aa,
// 2 quality, 3 balanced, 4 performance).
struct OstrelSceneTemporal {
  int32_t mode;
  float frame_time_ms;
  float sharpness;
  int32_t reset;
  int32_t debug_view;
};

struct OstrelSceneBillboard {
  OstrelTexture* texture;
  int32_t blend;  // 0 alpha, 1 additive, 2 premultiplied
  int32_t stage;  // 0 sky, 1 overlay, 2 lens
  float corners[4][3];
  float uv[4][2];
  float colors[4][4];
  const float* center_color;  // 4 floats; null: average of the corners
  float parameter;
  const float (*previous_corners)[3];  // 4 corners; null: the current ones, no motion
  float lens_point[3];
};

struct OstrelSceneStoredBillboard {
  OstrelTexture* texture;
  uint8_t blend, stage, has_previous;
  float parameter;
  float corners[4][3];
  float previous[4][3];
  float uv[4][2];
  float colors[4][4];
  float center_color[4];
  float lens_point[3];
};

struct OstrelSceneBillboardState {
  OstrelSceneStoredBillboard* items;
  uint8_t* staging;
  int32_t count, dropped;
  uint32_t vertex_count;
  int32_t velocity, lens;
  int32_t ensured, lens_ensured;
  OstrelShader *vert, *frag, *lens_vert, *lens_frag, *vel_vert, *vel_frag;
  OstrelSampler *sampler, *depth_sampler;
  OstrelGraphicsPipeline* color[3];
  OstrelGraphicsPipeline* velocity_pipelines[2];  // two targets, three targets
  OstrelGraphicsPipeline* lens_pipelines[3];
  OstrelBuffer* vertices;
  uint32_t capacity;
};

struct OstrelSceneMeshOverlay {
  const void* vertices;  // 24-byte vertices: position, uv, component value
  uint32_t vertex_count;
  OstrelTexture* texture;
  float world[16];
  const OstrelSceneComponentTable* component_table;  // null: identity
  float fragment_params[3][4];
  float vertex_param;
  uint8_t blend;  // 0 alpha, 1 additive, 2 premultiplied; others 0
  uint8_t cull_mode;
};

struct OstrelSceneStoredOverlay {
  OstrelTexture* texture;
  const OstrelSceneComponentTable* table;
  uint32_t first_vertex, vertex_count;
  uint32_t table_index;
  float world[16];
  float fragment_params[3][4];
  float vertex_param;
  uint8_t blend, cull_mode;
};

struct OstrelSceneOverlayState {
  OstrelSceneStoredOverlay items[OSTREL_SCENE_MAX_OVERLAYS];
  int32_t count, dropped;
  uint32_t vertex_total;
  uint8_t* vertices;
  uint32_t vertex_capacity;
  OstrelBuffer* buffer;
  uint32_t buffer_capacity;
  int32_t uploaded;
  int32_t shaders_tried;
  OstrelShader *vert, *frag;
  OstrelGraphicsPipeline* pipelines[3][3];
};

struct OstrelSceneInstanceRef {
  uint32_t table_index, previous_table_index;
  uint32_t first_local_light, local_light_count;
};

struct OstrelSceneStorage {
  const void* map_keys[4096];
  uint32_t map_values[4096];
  OstrelSceneComponentTable* tables;
  uint32_t table_count, table_capacity;
  OstrelSceneInstanceRef refs[OSTREL_SCENE_MAX_INSTANCES + OSTREL_SCENE_MAX_SHADOW_CASTERS];
  uint8_t* local_lights;  // 32-byte entries
  uint32_t local_count, local_capacity;
  OstrelScenePointLightEntry point_lights[OSTREL_SCENE_MAX_LIGHTS];
  OstrelSceneClusterLightEntry cluster_lights[OSTREL_SCENE_MAX_LIGHTS];
  OstrelBuffer *tables_buffer, *local_buffer, *point_buffer, *cluster_buffer;
  int32_t prepared;
  int32_t failure_reported;
};

struct OstrelSceneClusterState {
  OstrelSceneClusteredLights settings;
  OstrelComputePipeline* pipeline;
  int32_t pipeline_tried;
  OstrelBuffer *headers, *indices;
  float held_far, previous_near;
  int32_t shrink_counter;
  uint32_t tiles_x, tiles_y, tile_size;
  uint64_t cluster_count;
  uint32_t global_count;
  uint32_t global_indices[4];
  uint32_t clustered_count;
  int32_t active;
  int32_t bindable;
  OstrelSceneClusterBlock block;
};

struct OstrelScenePbrState {
  int32_t tried;
  OstrelShader *mesh_vert, *prepass_vert, *prepass_mask_vert, *prepass_stamp_vert;
  OstrelShader *mesh_frag, *mesh_mask_frag, *prepass_frag, *prepass_mask_frag, *prepass_stamp_frag;
  OstrelGraphicsPipeline* pipelines[OSTREL_SCENE_PBR_KINDS][3];
};

// The screen-space effects a caller asks for (OstrelScene_SetPost): the
// first ten fields are the scene settings' ambient-occlusion section.
struct OstrelScenePost {
  int32_t quality;  // 0 off, 1 low, other values full
  float intensity;  // ambient occlusion runs when quality > 0 and intensity > 0
  float power;
  float radius_view;
  float bias_view;
  float direct;
  int32_t debug_viz;  // draws the visibility texture over the frame
  float min_screen_frac;
  float max_screen_frac;
  float sample_jitter;
  int32_t motion_blur_quality;  // 0 off, 2 the tile path, other values the simple path
  float shutter_scale;
  int32_t camera_blur;
  int32_t velocity_view;
  int32_t direct_upscaler_motion;
};
static_assert(sizeof(OstrelScenePost) == 60, "post record");

// The ambient-occlusion and motion-blur resources (scene_post), made on
// first need and kept until a release; the last three fields are per frame.
struct OstrelScenePostState {
  int32_t ssao_tried, mb_tried;
  OstrelSampler *nearest, *linear;
  OstrelShader* quad_vert;
  OstrelShader *ssao_frag, *blur_frag, *blur_lq_frag, *ssao_debug_frag;
  OstrelGraphicsPipeline *ssao, *blur, *blur_lq, *ssao_debug;
  int32_t ssao_debug_tried;
  OstrelRenderTarget *visibility, *visibility_blur;
  int32_t visibility_width, visibility_height;
  OstrelShader *camera_fill_frag, *velocity_view_frag, *reconstruct_frag, *neighbor_frag;
  OstrelGraphicsPipeline *camera_fill, *velocity_view, *reconstruct, *neighbor;
  OstrelComputePipeline* tilemax;
  // Only while temporal upscaling is active: motion from the upscaler.
  OstrelShader* temporal_velocity_frag;
  OstrelGraphicsPipeline *temporal_velocity, *temporal_view;  // temporal_view: one sample, no depth
  OstrelComputePipeline *temporal_tilemax, *fsr_tilemax;
  OstrelRenderTarget* temporal_velocity_target;  // "scene.mb_temporal_velocity", output size
  OstrelTexture* noise;
  OstrelRenderTarget *velocity, *motion_blur, *tile, *neighbor_target;
  int32_t tile_size, tiles_x, tiles_y;
  int32_t tilemax_done, neighbormax_done, direct_motion_in_use;
};

// The temporal upscaler and what the scene keeps around it (scene_temporal),
// made once per mode and kept until a release; the last field is per frame.
struct OstrelSceneTemporalState {
  int32_t attempted, output_failed;
  OstrelTemporalUpscaler* upscaler;
  OstrelRenderTarget* depth;   // "scene.fsr_depth": the prepass's depth for the upscaler
  OstrelRenderTarget* output;  // "scene.fsr_output": the external output
  OstrelShader *camera_fill_frag, *copy_frag;
  OstrelGraphicsPipeline *camera_fill, *copy;
  OstrelSampler* copy_sampler;
  int32_t output_borrowed;  // the frame output is the upscaler's own history
};

// The sun's light and shadow record the game hands the scene each frame;
// the shadow preparation rewrites the scene's copy with the values it used.
struct OstrelSceneDirectionalShadow {
  int32_t enabled;
  float direction[3];  // toward the light, world space
  double origin[3];    // world origin of the texel snapping
  int32_t atlas_size;
  int32_t cascade_count;
  int32_t fit_mode;  // 0 stable, 1 frustum, 2 scene-dependent
  float max_distance;
  float split_lambda;
  int32_t explicit_splits;
  float split_1, split_2, split_3;
  int32_t filter_quality;
  float filter_radius;
  int32_t contact_hardening;
  float light_angular_radius_degrees;
  float max_filter_radius;
  float pcss_min_filter_radius;
  float normal_bias_texels;
  float depth_bias_texels;
  float transition_fraction;
  float distance_fade_fraction;
  int32_t debug_cascades;
  int32_t debug_view;
  int32_t debug_cascade;  // -1: all
};
static_assert(sizeof(OstrelSceneDirectionalShadow) == 128, "shadow record");

struct OstrelSceneDirectionalShadowStats {
  uint32_t active, atlas_size, cascade_count, fit_mode;
  float split_near[4], split_far[4], texel[4], texel_width[4], texel_height[4], sphere_ratio[4];
  uint32_t receivers[4];
  uint32_t casters_found;
  uint32_t caster_count[4], triangles[4];
  uint32_t casters_dropped;
  uint32_t local_active, local_size, local_casters, local_triangles;
};
static_assert(sizeof(OstrelSceneDirectionalShadowStats) == 184, "shadow statistics");

enum : int32_t { OSTREL_SHADOW_LIST_CAPACITY = 4096, OSTREL_SHADOW_BLOCK_FLOATS = 160 };

struct OstrelSceneShadowHistory {
  int32_t valid, fit_mode, tile;
  float direction[3], right[3];
  float radius, half_width, half_height;
  uint16_t shrink_width, shrink_height;
};

struct OstrelSceneShadowState {
  OstrelSceneDirectionalShadow record;
  OstrelSceneDirectionalShadowStats stats;
  float block[OSTREL_SHADOW_BLOCK_FLOATS];
  float local_block[OSTREL_SHADOW_BLOCK_FLOATS];
  uint16_t lists[4][OSTREL_SHADOW_LIST_CAPACITY];
  uint16_t counts[4];
  uint16_t local_list[OSTREL_SHADOW_LIST_CAPACITY];
  uint16_t local_count;
  OstrelSceneShadowHistory history[4];
  int32_t active, local_active;
  float matrices[4][16];
  int32_t scissors[4][4];  // each cascade's drawn rectangle in the atlas: x, y, width, height
  float local_matrix[16];
  OstrelSampler *compare_sampler, *raw_sampler;
  OstrelDepthTarget *fallback, *atlas, *local_map;
  int32_t atlas_size_made;
  int32_t shaders_tried;
  OstrelShader *depth_vert, *depth_frag, *mask_vert, *mask_frag;
  OstrelGraphicsPipeline* pipelines[2][3];  // depth, mask by cull mode
  int32_t debug_tried;
  OstrelShader *debug_vert, *debug_frag;
  OstrelGraphicsPipeline* debug_pipeline;
};

struct OstrelScene {
  int32_t max_width, max_height;
  int32_t render_width, render_height;
  OstrelTextureFormat color_format;
  int32_t requested_samples;
  int32_t sample_count;
  int32_t normal_flag;

  OstrelRenderTarget* color;
  OstrelDepthTarget* depth;
  OstrelRenderTarget* normal;
  OstrelRenderTarget* msaa_color;
  OstrelDepthTarget* msaa_depth;

  OstrelSceneView raw_view;
  OstrelSceneView view;
  int32_t render_viewport[4];
  float previous_rotation[4];
  float view_proj[16];
  float view_proj_jittered[16];
  float previous_view_proj[16];
  int32_t motion_valid, motion_history;
  float jitter[2];

  float clear_color[4];
  OstrelSceneHook hooks[OSTREL_SCENE_HOOK_SLOTS];
  OstrelSceneTemporal temporal;
  int32_t history_reset;
  int32_t active_mode;
  int32_t failed_mode;    // the requested mode that fell back to 0 (0: none)
  uint64_t temporal_frame_index;
  float view_to_metres;
  float sky_orientation[9];
  float sky_exposure;

  OstrelSampler* builtin_samplers[OSTREL_SCENE_TEMPORAL_MODES];
  OstrelSampler* caller_sampler;
  OstrelSampler* derived_samplers[OSTREL_SCENE_TEMPORAL_MODES];
  OstrelSampler* current_sampler;
  OstrelSampler* current_derived;

  OstrelSceneMeshInstance instances[OSTREL_SCENE_MAX_INSTANCES];
  int32_t instance_count, instances_dropped;
  OstrelSceneMeshInstance casters[OSTREL_SCENE_MAX_SHADOW_CASTERS];
  int32_t caster_count, casters_dropped;
  OstrelScenePointLight lights[OSTREL_SCENE_MAX_LIGHTS];
  int32_t light_count, lights_dropped;
  OstrelSceneUniformBlob blobs[OSTREL_SCENE_MAX_UNIFORM_BLOBS];
  int32_t blob_count;
  OstrelTexture* environment;
  OstrelSampler* environment_sampler;
  OstrelTexture* sky_cube;
  OstrelSceneAfterMeshesFn after_meshes;
  void* after_meshes_user;

  OstrelSceneBillboardState billboards;
  OstrelSceneOverlayState overlays;
  OstrelSceneStorage storage;
  OstrelSceneClusterState clusters;
  OstrelScenePbrState pbr;
  OstrelSceneShadowState shadow;
  OstrelScenePost post_settings;
  OstrelScenePostState post;
  OstrelSceneTemporalState fsr;

  OstrelShader *sky_vert, *sky_frag;
  int32_t sky_tried;
  OstrelGraphicsPipeline* sky_pipeline;

  OstrelRenderTarget* frame_output;
  int32_t frame_temporal;
};

OstrelScene* OstrelScene_Create(const OstrelSceneDesc* desc);
void OstrelScene_Destroy(OstrelScene* scene);
int OstrelScene_Begin(OstrelScene* scene, const OstrelSceneView* view);
void OstrelScene_AddMeshInstance(OstrelScene* scene, const OstrelSceneMeshInstance* instance);
void OstrelScene_AddShadowCaster(OstrelScene* scene, const OstrelSceneMeshInstance* instance);
int OstrelScene_AddLight(OstrelScene* scene, const OstrelScenePointLight* light);
void OstrelScene_SetFrameUniformData(OstrelScene* scene, uint8_t stage, int32_t slot, const void* data, uint32_t size);
int OstrelScene_SetClusteredLights(OstrelScene* scene, const OstrelSceneClusteredLights* settings);
void OstrelScene_GetClusteredLightStats(const OstrelScene* scene, OstrelSceneClusteredLightStats* out);
void OstrelScene_SetTemporal(OstrelScene* scene, const OstrelSceneTemporal* temporal);
void OstrelScene_SetMotionContext(OstrelScene* scene, const float* previous_view_proj, int32_t flag);
void OstrelScene_SetClearColor(OstrelScene* scene, const float color[4]);
void OstrelScene_SetSkyCube(OstrelScene* scene, OstrelTexture* cube, const float* orientation, float exposure);
void OstrelScene_SetPbrEnvironmentMap(OstrelScene* scene, OstrelTexture* texture, OstrelSampler* sampler);
void OstrelScene_SetPbrDebugViews(OstrelScene* scene, int32_t value);
int OstrelScene_SetMeshSampler(OstrelScene* scene, OstrelSampler* sampler);
void OstrelScene_SetPassHook(OstrelScene* scene, int32_t slot, OstrelSceneHookFn fn, void* user);
void OstrelScene_SetAfterMeshes(OstrelScene* scene, OstrelSceneAfterMeshesFn fn, void* user);
// Copies the frame's sun and shadow record (null clears it: no shadows).
void OstrelScene_SetDirectionalShadow(OstrelScene* scene, const OstrelSceneDirectionalShadow* shadow);
void OstrelScene_GetDirectionalShadowStats(const OstrelScene* scene, OstrelSceneDirectionalShadowStats* out);

OstrelRenderTarget* OstrelScene_ColorRt(const OstrelScene* scene);
OstrelTexture* OstrelScene_ColorTexture(const OstrelScene* scene);
OstrelDepthTarget* OstrelScene_DepthRt(const OstrelScene* scene);
OstrelRenderTarget* OstrelScene_NormalRt(const OstrelScene* scene);
int32_t OstrelScene_SampleCount(const OstrelScene* scene);
void OstrelScene_RtDims(const OstrelScene* scene, int32_t* width, int32_t* height);
void OstrelScene_RenderDims(const OstrelScene* scene, int32_t* width, int32_t* height);
const float* OstrelScene_ViewProj(const OstrelScene* scene);
const float* OstrelScene_JitteredViewProj(const OstrelScene* scene);
void OstrelScene_ComputeViewProj(const OstrelSceneView* view, float out[16]);
OstrelRenderTarget* OstrelScene_SceneRt(const OstrelScene* scene);

// Shared helpers of the scene modules.
OstrelShader* OstrelSceneInternal_CompileShader(const char* file_name, int32_t stage, uint32_t samplers,
                                                uint32_t uniform_buffers, uint32_t storage_buffers);
OstrelRenderTarget* OstrelSceneInternal_CreateColorRt(int32_t width, int32_t height, OstrelTextureFormat format,
                                                      const char* name);
void OstrelSceneInternal_BlendOpaque(OstrelBlendState* blend);
// Blend 0 alpha, 1 additive, 2 premultiplied alpha.
void OstrelSceneInternal_BlendMode(OstrelBlendState* blend, int32_t mode);
// A viewport in output pixels (W x H) scaled to render pixels (RW x RH), its
// far edges rounded up.
void OstrelSceneInternal_ScaleViewport(const int32_t in[4], int32_t width, int32_t height, int32_t render_width,
                                       int32_t render_height, int32_t out[4]);
void OstrelSceneInternal_QuatToMat3(const float q[4], float out[9]);
OstrelTexture* OstrelSceneInternal_WhiteTexture(void);
OstrelTexture* OstrelSceneInternal_WhiteCubeTexture(void);
// Pushes the frame's uniform blobs into the pass.
void OstrelSceneInternal_PushFrameBlobs(const OstrelScene* scene, OstrelRenderPass* pass);
// Frees the shared white textures (the library's shutdown, and tests).
void OstrelSceneInternal_ReleaseSharedTextures(void);
// The sampler the mesh passes bind: the caller's derived one when set.
OstrelSampler* OstrelSceneInternal_MeshSampler(const OstrelScene* scene);
// Grows a GPU buffer to hold `need` bytes: from 256 bytes (or its size), doubling
// (the need itself past 2^31); the new buffer is made before the old goes.
int OstrelSceneInternal_GrowBuffer(OstrelBuffer** buffer, uint32_t need, uint32_t usage, uint32_t start,
                                   const char* name);
