/*
 * Turns a star table into GPU instances and draws them as a starfield. Prepare comes first: it has
 * Upload decode and mirror the stars when their inputs have changed, then fills the uniforms for
 * the frame. Draw reads that stored state, building the pipeline on first use and again when the
 * pass has another sample count. Instances and Mirror work on plain memory and need no GPU. The
 * object owns its shaders, buffer and pipeline until Destroy.
 */
#include "remaster/shared/remaster_sky_stars.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/platform/log.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"
#include "port/present/render_assets.h"
#include "remaster/core/render_math.h"

// The fields from star_data on, except instance_count, are the key of the uploaded stars; Upload
// compares them to decide whether the buffer can be kept.
struct KsRemasterSkyStars {
  OstrelShader* vertex;
  OstrelShader* fragment;
  OstrelGraphicsPipeline* pipeline;
  // Sample count the pipeline was built for; 0 while there is none.
  int32_t pipeline_samples;
  OstrelBuffer* instances;
  // Floats 0-15 hold the projection, 16-17 the size of a render pixel in clip space, 18-19 the
  // star scale and 20 the brightness; the rest stay zero.
  float uniforms[24];
  uint64_t star_data;
  uint32_t instance_count;
  uint16_t density;
  uint64_t palette_revision;
  uint16_t colour_offset;
};

namespace {

constexpr const char* kCategory = "ks.remaster";
// Room for every star and its mirror: 196,608 bytes.
constexpr uint32_t kInstanceBytes = KS_SKY_STARS_DRAWN_INSTANCES * KS_SKY_STARS_INSTANCE_FLOATS * 4;
// For the three star planes, the axis along which rows and columns step.
constexpr int kRowAxis[3] = {1, 2, 2};
// Plane 0 spans x and y, plane 1 x and z, plane 2 y and z. The third axis keeps its base value
// plus the star's small offset.
constexpr int kColumnAxis[3] = {0, 0, 1};
// Indexed by two bits of a DOS position byte for each axis.
constexpr float kJitter[4] = {0.5f, 0.25f, -0.25f, -0.5f};

// Takes red from bits 16-23, green from 8-15 and blue from 0-7, and ignores the top byte. The
// values are made linear because the stars are drawn into a floating-point target.
void PutColour(float* out, uint32_t rgb) {
  out[0] = KsRenderMath_SrgbToLinear((float)(rgb >> 16 & 0xFF) / 255.0f);
  out[1] = KsRenderMath_SrgbToLinear((float)(rgb >> 8 & 0xFF) / 255.0f);
  out[2] = KsRenderMath_SrgbToLinear((float)(rgb & 0xFF) / 255.0f);
  out[3] = 1.0f;
}

}  // namespace

// Writes eight floats for each star, position then colour, and returns the number of stars or -1
// for bad input. The caller's array must hold three planes of n by n stars. A 1998 table at
// density 4 gives n = 8 and 192 stars.
int32_t KsRemasterSkyStars_Instances(const uint8_t* data, uint64_t size, uint8_t edition,
                                     const KsSkyStarParams* params, float* out) {
  const bool windows = edition == 98;
  if (!data || !params || !out || params->density == 0 || params->density > 32) return -1;
  if (windows ? size != KS_SKY_STARS_1998_BYTES : size != KS_SKY_STARS_DOS_BYTES || !params->palette) return -1;
  // A DOS density above 16 makes n zero; the result is then 0 stars, which Upload treats as a
  // failure.
  const int n = (windows ? 32 : 16) / params->density;
  int32_t count = 0;
  for (int plane = 0; plane < 3; ++plane) {
    for (int r = 0; r < n; ++r) {
      for (int k = 0; k < n; ++k) {
        float* instance = out + count * KS_SKY_STARS_INSTANCE_FLOATS;
        float position[3];
        if (windows) {
          // The index runs on through all three planes, so each plane has its own stars, whereas
          // the DOS branch starts again for each plane.
          const int s = count;
          const int b = data[s];
          // The byte holds three base-5 digits. For example, 87 is 3, 2, 2 and gives -31, -32, -32
          // before the grid step is added.
          position[0] = (float)(b / 25 - 34);
          position[1] = (float)(b % 25 / 5 - 34);
          position[2] = (float)(b % 5 - 34);
          // The planes span 64 units, so n = 32 steps by 2 and n = 8 steps by 8.
          position[kColumnAxis[plane]] += (float)(k * (64 / n));
          position[kRowAxis[plane]] += (float)(r * (64 / n));
          uint32_t colour;
          // Colours follow the position bytes, four bytes each. Copying them avoids a misaligned
          // read.
          std::memcpy(&colour, data + KS_SKY_STARS_MAX_INSTANCES + 4 * s, 4);
          PutColour(instance + 4, colour);
        } else {
          // Independent of the plane: the three planes repeat the same offsets and colours on
          // different axes.
          const int s = r * n + k;
          const int b = data[s];
          // Byte 27 has the bit pairs 3, 2, 1 from the lowest up, giving -8.5, -8.25 and -7.75.
          position[0] = kJitter[b & 3] - 8.0f;
          position[1] = kJitter[b >> 2 & 3] - 8.0f;
          position[2] = kJitter[b >> 4 & 3] - 8.0f;
          position[kColumnAxis[plane]] += (float)(1 + k * params->density);
          if (r >= 1) position[kRowAxis[plane]] += (float)(1 + (r - 1) * params->density);
          // The sum wraps at 256 before it is capped at 7. A table value of 3 with offset 2 picks
          // entry 253, and anything from 7 up picks 255.
          const uint8_t sum = (uint8_t)(data[256 + s] + params->colour_offset);
          PutColour(instance + 4, params->palette[248 + (sum < 7 ? sum : 7)]);
        }
        instance[0] = position[0];
        instance[1] = position[1];
        instance[2] = position[2];
        instance[3] = 0.0f;
        ++count;
      }
    }
  }
  return count;
}

// Works in place: the mirrors go behind the originals, so the array needs room for twice the
// count. Returns the doubled count, or -1 if it would not fit.
int32_t KsRemasterSkyStars_Mirror(float* instances, int32_t count) {
  if (!instances || count < 0 || 2 * count > (int32_t)KS_SKY_STARS_DRAWN_INSTANCES) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const float* star = instances + i * KS_SKY_STARS_INSTANCE_FLOATS;
    float* mirror = instances + (count + i) * KS_SKY_STARS_INSTANCE_FLOATS;
    std::memcpy(mirror, star, KS_SKY_STARS_INSTANCE_FLOATS * sizeof(float));
    // Only x, y and z change sign; the fourth float and the colour stay as copied.
    for (int axis = 0; axis < 3; ++axis) mirror[axis] = -star[axis];
  }
  return 2 * count;
}

KsRemasterSkyStars* KsRemasterSkyStars_Create(void) {
  // Zeroed memory matters: an instance count of 0 forces the first upload, a null pipeline makes
  // Draw build one, and Destroy can tell whether the buffer was made.
  KsRemasterSkyStars* stars = (KsRemasterSkyStars*)std::calloc(1, sizeof(KsRemasterSkyStars));
  if (stars) {
    OstrelShaderDesc vertex = {"sky_stars.vert", 0, 0, 1, 1};
    OstrelShaderDesc fragment = {"sky_stars.frag", 1, 0, 0, 0};
    stars->vertex = Ostrel_CreateShader(&vertex);
    stars->fragment = Ostrel_CreateShader(&fragment);
    OstrelBufferDesc buffer = {kInstanceBytes, OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ, 0};
    stars->instances = g_sceneGpu->create_buffer(&buffer, "ks.sky.stars.instances");
    if (stars->vertex && stars->fragment && stars->instances) return stars;
  }
  Ostrel_LogError(kCategory, "starfield: GPU resource creation failed");
  KsRemasterSkyStars_Destroy(stars);
  return nullptr;
}

void KsRemasterSkyStars_Destroy(KsRemasterSkyStars* stars) {
  if (!stars) return;
  Ostrel_DestroyGraphicsPipeline(stars->pipeline);
  Ostrel_DestroyShader(stars->vertex);
  Ostrel_DestroyShader(stars->fragment);
  if (stars->instances) g_sceneGpu->destroy_buffer(stars->instances);
  std::free(stars);
}

// Exposure, brightness and scale are not compared here, since they travel in the uniforms and need
// no new upload.
static bool Upload(KsRemasterSkyStars* stars, OstrelCommandBuffer* cb, const KsSkyStarParams* params) {
  if (stars->instance_count > 0 && stars->density == params->density && stars->star_data == params->star_data &&
      stars->palette_revision == params->palette_revision && stars->colour_offset == params->colour_offset)
    return true;
  const KsRenderAssetSource* source = KsRenderAssets_Source(params->star_data);
  if (!source || source->kind != KS_ASSET_STAR_FIELD) return false;
  // Static because it is 196,608 bytes, too much to put on the stack lightly; calls therefore
  // share it and must not overlap.
  static float instances[KS_SKY_STARS_DRAWN_INSTANCES * KS_SKY_STARS_INSTANCE_FLOATS];
  int32_t count = KsRemasterSkyStars_Instances((const uint8_t*)source->data, source->size, source->source_edition,
                                               params, instances);
  // The stars as both engines show them: each one, or its mirror through
  // the eye when it lies behind the camera. Drawn only as the tables lay
  // them, the sky would be empty while looking toward +x, +y or +z (the
  // 1998 flight's opening looks toward +y and showed no star at all).
  if (count > 0) count = KsRemasterSkyStars_Mirror(instances, count);
  if (count <= 0) return false;
  if (!Ostrel_UploadBufferDataCmd(cb, stars->instances, 0, instances, (uint32_t)count * 32u)) return false;
  // The key is stored only after the upload succeeds, so a failed attempt is not mistaken for
  // current data and is tried again.
  stars->star_data = params->star_data;
  stars->instance_count = (uint32_t)count;
  stars->density = params->density;
  stars->palette_revision = params->palette_revision;
  stars->colour_offset = params->colour_offset;
  return true;
}

bool KsRemasterSkyStars_Prepare(KsRemasterSkyStars* stars, OstrelCommandBuffer* cb, OstrelScene* scene,
                                const KsSkyStarParams* params) {
  // The negated comparison also turns away a NaN scale.
  if (!stars || !cb || !scene || !params || params->density == 0 || params->density > 32 ||
      !(params->horizontal_scale > 0.0f))
    return false;
  const float* projection = params->projection ? params->projection : OstrelScene_JitteredViewProj(scene);
  int32_t render_width = 0, render_height = 0, output_width = 0, output_height = 0;
  OstrelScene_RenderDims(scene, &render_width, &render_height);
  OstrelScene_RtDims(scene, &output_width, &output_height);
  if (!projection || render_width <= 0 || render_height <= 0 || output_width <= 0 || output_height <= 0) return false;
  if (!Upload(stars, cb, params)) return false;
  // A vertical scale of zero or less means the same scale both ways.
  const float vertical = params->vertical_scale > 0.0f ? params->vertical_scale : params->horizontal_scale;
  float* u = stars->uniforms;
  std::memset(u, 0, sizeof stars->uniforms);
  std::memcpy(u, projection, 16 * sizeof(float));
  u[16] = 2.0f / (float)render_width;
  u[17] = 2.0f / (float)render_height;
  // Half the scale, converted from output to render pixels: scale 2 with a 960-pixel render width
  // and a 1920-pixel output gives 0.5.
  u[18] = (float)render_width * 0.5f * params->horizontal_scale / (float)output_width;
  u[19] = (float)render_height * 0.5f * vertical / (float)output_height;
  u[20] = params->exposure * params->brightness;
  return true;
}

void KsRemasterSkyStars_Draw(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height,
                             KsRemasterSkyStars* stars) {
  (void)width;
  (void)height;
  if (!stars || !pass || stars->instance_count == 0) return;
  const int32_t samples = Ostrel_RenderPassGetSampleCount(pass);
  // A pipeline must match the sample count of the pass it is used in.
  if (stars->pipeline && stars->pipeline_samples != samples) {
    Ostrel_DestroyGraphicsPipeline(stars->pipeline);
    stars->pipeline = nullptr;
  }
  if (!stars->pipeline) {
    OstrelColorTargetDesc target = {};
    target.format = OSTREL_TEXTURE_RGBA16F;
    target.blend.enabled = 1;
    target.blend.src_color = target.blend.src_alpha = 1;  // one
    target.blend.dst_color = target.blend.dst_alpha = 7;  // one minus source alpha
    OstrelGraphicsPipelineDesc desc = {};
    desc.vertex_shader = stars->vertex;
    desc.fragment_shader = stars->fragment;
    desc.color_format = OSTREL_TEXTURE_RGBA16F;
    desc.depth_format = OSTREL_TEXTURE_D32F;
    desc.depth_test_enabled = 1;
    desc.depth_compare = 5;  // greater or equal: reverse Z
    desc.blend = target.blend;
    desc.color_target_count = 1;
    desc.color_targets = &target;
    desc.sample_count = samples;
    stars->pipeline = Ostrel_CreateGraphicsPipeline(&desc);
    if (!stars->pipeline) {
      // The pipeline stays null, so a later Draw tries again; this command buffer carries the
      // failure.
      stars->pipeline_samples = 0;
      Ostrel_CommandBufferSetFailure(cb, "Starfield pipeline preparation failed");
      return;
    }
    stars->pipeline_samples = samples;
  }
  Ostrel_BindGraphicsPipeline(pass, stars->pipeline);
  Ostrel_BindStorageBuffer(pass, 0, 0, stars->instances);
  Ostrel_BindUniformData(pass, 0, 0, stars->uniforms, sizeof stars->uniforms);
  // Six vertices for each star; no vertex buffer is bound, as the star data comes from the storage
  // buffer.
  Ostrel_DrawInstanced(pass, 6, stars->instance_count, 0);
}

const float* KsRemasterSkyStars_Uniforms(const KsRemasterSkyStars* stars) { return stars ? stars->uniforms : nullptr; }
uint32_t KsRemasterSkyStars_InstanceCount(const KsRemasterSkyStars* stars) {
  return stars ? stars->instance_count : 0;
}
