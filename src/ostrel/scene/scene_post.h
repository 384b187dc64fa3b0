// The scene's screen-space stages after the opaque geometry: ambient
// occlusion evaluated together with the sun's shadow into a half-resolution
// visibility texture (then blurred along each axis), and a motion blur from
// the prepass's velocity (optionally through TileMax and NeighborMax tiles).
// Also the full-screen pass that these and other scene passes draw with.
//
// While temporal upscaling is active the motion blur takes its motion from
// the upscaler: rebuilt at output size from its dilated depth and motion
// ("scene.mb_temporal_velocity"), or, with direct upscaler motion, its
// retained motion vectors read as they are.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

enum : int32_t { OSTREL_SCENE_NOISE_TEXELS = 16 };

// The SSAO evaluate block (fragment uniform slot 0 of "scene_ssao.frag").
struct OstrelSceneSsaoBlock {
  float tan_half_x, tan_half_y;
  float near_plane;
  float offset_y;
  float radius_view, bias_view;
  float one;
  float low_quality;
  float offset_x;
  float min_screen_frac, max_screen_frac;
  float sample_jitter;
  float rotation[3][4];  // rows of the camera rotation (world to view), padded
};
static_assert(sizeof(OstrelSceneSsaoBlock) == 96, "SSAO block");

// The block of each blur direction (fragment uniform slot 0 of the blurs).
struct OstrelSceneSsaoBlurBlock {
  float step[2];  // one visibility texel along the blur's axis
  float near_plane;
  float zero;
  float scale[2];  // 2 tan(half-angle) / visibility size, per axis
  float zeros[2];
};
static_assert(sizeof(OstrelSceneSsaoBlurBlock) == 32, "SSAO blur block");

// The reconstruction block (fragment uniform slot 0 of "scene_mb_reconstruct.frag").
struct OstrelSceneMbReconstructBlock {
  float shutter_scale;
  float tile_radius, max_radius;  // pixels at this output height
  uint32_t simple;                // 1 without tiles
  float output_width, output_height;
  float zeros[2];
  int32_t velocity_width, velocity_height;
  uint32_t direct, direct_simple;
};
static_assert(sizeof(OstrelSceneMbReconstructBlock) == 48, "reconstruction block");

// The block of "scene_mb_temporal_velocity.frag".
struct OstrelSceneMbTemporalVelocityBlock {
  float inv_render_width, inv_render_height;
  float same_size;  // 1 when render and output sizes are equal
  float zero;
};
static_assert(sizeof(OstrelSceneMbTemporalVelocityBlock) == 16, "temporal velocity block");

// The block of "scene_mb_temporal_tilemax.comp".
struct OstrelSceneMbTemporalTileBlock {
  float inv_render_width, inv_render_height;
  int32_t output_width, output_height;
  int32_t same_size;
  int32_t tile_size;
  int32_t zeros[2];
};
static_assert(sizeof(OstrelSceneMbTemporalTileBlock) == 32, "temporal TileMax block");

// The block of "scene_mb_fsr_tilemax.comp".
struct OstrelSceneMbFsrTileBlock {
  int32_t render_width, render_height;
  int32_t output_width, output_height;
  int32_t tile_size;
  int32_t zeros[3];
};
static_assert(sizeof(OstrelSceneMbFsrTileBlock) == 32, "direct TileMax block");

// The block of the temporal velocity view.
struct OstrelSceneMbVisualizeBlock {
  float scale;
  int32_t render_resolution;
  int32_t width, height;  // of the velocity texture's image: render size with the flag, else output size
};
static_assert(sizeof(OstrelSceneMbVisualizeBlock) == 16, "velocity view block");

// The visibility targets' size for a render size: half, rounded up.
void OstrelScenePost_VisibilitySize(int32_t render_width, int32_t render_height, int32_t* width, int32_t* height);
// The motion-blur tile edge for an output height: 32 pixels per 2,160 lines, rounded up.
int32_t OstrelScenePost_TileSize(int32_t output_height);
// The 4 x 4 noise the reconstruction jitters its samples with, (x, y) per texel.
const float* OstrelScenePost_Noise(void);

// Copies the post record (null clears it). A change of the direct
// upscaler-motion field releases the post resources and asks for a history reset.
void OstrelScene_SetPost(OstrelScene* scene, const OstrelScenePost* post);
// Ambient occlusion runs when its quality and intensity are above 0; motion
// blur when its quality is.
int OstrelScenePost_SsaoWanted(const OstrelScenePost* post);
int OstrelScenePost_MbWanted(const OstrelScenePost* post);

int OstrelScenePost_EnsureSsao(OstrelScene* scene);
int OstrelScenePost_EnsureMb(OstrelScene* scene);
void OstrelScenePost_FillSsaoBlock(const OstrelScene* scene, OstrelSceneSsaoBlock* out);
// Evaluate, horizontal and vertical blur; the result stays in "scene.visibility".
int OstrelScenePost_RunSsao(OstrelScene* scene, OstrelCommandBuffer* cb);
// The SSAO debug view: the visibility texture over the frame output. True
// unless a pass could not begin; without its pipeline it draws nothing.
int OstrelScenePost_DebugVisualizeSsao(OstrelScene* scene, OstrelCommandBuffer* cb);
// Tiles (quality 2) and reconstruction of `color` along `velocity` into "scene.motion_blur".
int OstrelScenePost_MbResolve(OstrelScene* scene, OstrelCommandBuffer* cb, OstrelTexture* color,
                              OstrelTexture* velocity, int32_t direct);
// Motion for this temporal frame from the upscaler (after its dispatch):
// with direct upscaler motion and a retained set, that set is used as it is
// (and tiled when the blur is tiled); otherwise "scene.mb_temporal_velocity"
// is rebuilt from the dilated depth and motion (with TileMax in the same
// pass when tiled). False without the upscaler's results or on a failed pass.
int OstrelScenePost_MbPrepareTemporalMotion(OstrelScene* scene, OstrelCommandBuffer* cb);
// Draws the velocity view of `velocity` into the frame output (which must be
// writable); `render_resolution` says the texture is at render size.
int OstrelScenePost_MbVisualizeTemporal(OstrelScene* scene, OstrelCommandBuffer* cb, OstrelTexture* velocity,
                                        int32_t render_resolution);
// Clears the per-frame tile marks and the direct-motion mark.
void OstrelScenePost_ClearTemporalMotion(OstrelScene* scene);
void OstrelScenePost_Release(OstrelScene* scene);

// One colour target of a full-screen pipeline.
struct OstrelScenePostTarget {
  OstrelTextureFormat format;
  uint8_t write_mask;
};
// The full-screen-quad vertex shader, compiled on first need and kept until
// the post release (pipelines made from it outlive it).
OstrelShader* OstrelScenePost_QuadShader(OstrelScene* scene);
// A full-screen pipeline over up to three colour targets: a 4-vertex strip,
// no blending; `samples` and a D32F attachment that is neither tested nor
// written when `depth` is set. Null without the quad shader or `frag`.
OstrelGraphicsPipeline* OstrelScenePost_FullscreenPipeline(OstrelScene* scene, OstrelShader* frag,
                                                          const OstrelScenePostTarget* targets, uint32_t count,
                                                          int32_t samples, int depth);
// The prepass's velocity target "scene.velocity" (render size, RG16F,
// readable by compute shaders): made when missing, remade when an existing
// one lacks the compute-read usage. Null when it cannot be made.
OstrelRenderTarget* OstrelScenePost_EnsureVelocity(OstrelScene* scene);

// A full-screen pass: the target's previous contents discarded, viewport and
// scissor over the whole target, texture j with sampler j at fragment
// sampler j, the uniform data (when its size is not 0) at fragment slot 0,
// and a 4-vertex strip. False for a missing pipeline, target or command
// buffer, or a pass that cannot begin.
int OstrelScenePost_Fullscreen(OstrelCommandBuffer* cb, OstrelGraphicsPipeline* pipeline, OstrelRenderTarget* target,
                               OstrelTexture* const* textures, OstrelSampler* const* samplers, uint32_t count,
                               const void* uniform_data, uint32_t uniform_size, const char* name);
