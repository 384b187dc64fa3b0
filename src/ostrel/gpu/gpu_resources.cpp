/*
 * Turns the library's own descriptions of buffers, textures, samplers, shaders, pipelines and
 * targets into SDL GPU objects, and copies rendered pictures back to CPU memory. A create function
 * checks its description, translates the library's numbers through the tables and switches near
 * the top, makes the SDL object and keeps it in a zeroed heap wrapper; on failure it frees what it
 * had made and returns null. Everything works on the one device in g_ostrelGpu, so the backend
 * must be started first and resources are best destroyed before it stops. The read-backs share one
 * kept download buffer, so one must unmap it before the next begins.
 */
#include "ostrel/gpu/gpu_resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

// Read afresh on each call: once ReleaseDevice has cleared the pointer, the create functions
// return null and the destroy functions skip SDL and free only their wrappers.
static SDL_GPUDevice* Device() { return g_ostrelGpu.device; }

// The format number is the index into this table, so the order of the entries is fixed. The number
// ranges in the tests below, the byte table and Ostrel_TextureFormatFromSwapchain all count the
// same way: 18, for example, is R16G16B16A16_FLOAT in each of them. A new format has to be added
// to all of these together.
SDL_GPUTextureFormat Ostrel_TextureFormatToSdl(OstrelTextureFormat format) {
  static const SDL_GPUTextureFormat kFormats[31] = {
      SDL_GPU_TEXTUREFORMAT_INVALID,
      SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
      SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB,
      SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM,
      SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM_SRGB,
      SDL_GPU_TEXTUREFORMAT_D16_UNORM,
      SDL_GPU_TEXTUREFORMAT_D24_UNORM,
      SDL_GPU_TEXTUREFORMAT_D32_FLOAT,
      SDL_GPU_TEXTUREFORMAT_R8_UNORM,
      SDL_GPU_TEXTUREFORMAT_R8G8_UNORM,
      SDL_GPU_TEXTUREFORMAT_R16_SNORM,
      SDL_GPU_TEXTUREFORMAT_R16_FLOAT,
      SDL_GPU_TEXTUREFORMAT_R32_FLOAT,
      SDL_GPU_TEXTUREFORMAT_R32_UINT,
      SDL_GPU_TEXTUREFORMAT_R16G16_FLOAT,
      SDL_GPU_TEXTUREFORMAT_R16G16_SNORM,
      SDL_GPU_TEXTUREFORMAT_R32G32_FLOAT,
      SDL_GPU_TEXTUREFORMAT_R11G11B10_UFLOAT,
      SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT,
      SDL_GPU_TEXTUREFORMAT_R32G32B32A32_FLOAT,
      SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM,
      SDL_GPU_TEXTUREFORMAT_BC1_RGBA_UNORM,
      SDL_GPU_TEXTUREFORMAT_BC1_RGBA_UNORM_SRGB,
      SDL_GPU_TEXTUREFORMAT_BC3_RGBA_UNORM,
      SDL_GPU_TEXTUREFORMAT_BC3_RGBA_UNORM_SRGB,
      SDL_GPU_TEXTUREFORMAT_BC4_R_UNORM,
      SDL_GPU_TEXTUREFORMAT_BC5_RG_UNORM,
      SDL_GPU_TEXTUREFORMAT_BC6H_RGB_FLOAT,
      SDL_GPU_TEXTUREFORMAT_BC6H_RGB_UFLOAT,
      SDL_GPU_TEXTUREFORMAT_BC7_RGBA_UNORM,
      SDL_GPU_TEXTUREFORMAT_BC7_RGBA_UNORM_SRGB,
  };
  // Numbers outside 1 .. 30 would read beyond the 31 entries; they and 0 both come out as INVALID,
  // which callers test for.
  return format >= 1 && format <= 30 ? kFormats[format] : SDL_GPU_TEXTUREFORMAT_INVALID;
}

// Relies on the three depth formats standing side by side in the table, at 5, 6 and 7.
int Ostrel_TextureFormatIsDepth(OstrelTextureFormat format) { return format >= 5 && format <= 7; }
// The block formats fill the end of the table, BC1 at 21 through BC7 at 30; this range also
// decides when sizes are counted in blocks.
int Ostrel_TextureFormatIsCompressed(OstrelTextureFormat format) { return format >= 21 && format <= 30; }
// The sRGB forms have no range of their own: 2 and 4 are the 8-bit ones, 22, 24 and 30 those of
// BC1, BC3 and BC7.
int Ostrel_TextureFormatIsSrgb(OstrelTextureFormat format) {
  return format == 2 || format == 4 || format == 22 || format == 24 || format == 30;
}

// Size in bytes of a tightly packed region, without row padding. For 10 x 6 texels, format 1 gives
// 10 * 6 * 4 = 240, while format 21 gives 3 * 2 blocks of 8 bytes = 48.
uint64_t Ostrel_TextureFormatRegionBytes(OstrelTextureFormat format, int32_t width, int32_t height) {
  // Bytes per texel, or per 4 x 4 block for the compressed formats 21 .. 30.
  // 24-bit depth travels in 32 bits per texel, as the GPU copies it.
  static const uint8_t kBytes[31] = {
      0,                                         // no format
      4,  4, 4,  4,                              // 1 .. 4: RGBA8, BGRA8 and their sRGB forms
      2,  4, 4,                                  // 5 .. 7: depth 16, 24, 32 float
      1,  2, 2,  2, 4,  4, 4, 4, 8, 4, 8, 16, 4,  // 8 .. 20: R8 .. RGB10A2
      8,  8, 16, 16, 8, 16, 16, 16, 16, 16,      // 21 .. 30: BC1, BC1, BC3, BC3, BC4, BC5, BC6H, BC6H, BC7, BC7
  };
  // Zero stands for an unknown format as well as for an empty or negative region, so a caller
  // can't tell them apart by the result.
  if (format < 1 || format > 30 || width < 1 || height < 1) return 0;
  // Widened before multiplying, since 65536 x 65536 texels would already overflow 32 bits.
  uint64_t w = (uint64_t)width, h = (uint64_t)height;
  if (Ostrel_TextureFormatIsCompressed(format)) {
    // Rounded up to whole blocks: a width of 10 takes (10 + 3) / 4 = 3 blocks, and a 1 x 1 mip
    // level still takes one full block.
    w = (w + 3) / 4;
    h = (h + 3) / 4;
  }
  return w * h * kBytes[format];
}

// An unknown number isn't an error: it becomes ONE, the same as factor 1. A zeroed description
// gives ZERO for both factors, which matters only once blending is enabled.
SDL_GPUBlendFactor Ostrel_BlendFactorToSdl(int32_t factor) {
  switch (factor) {
    case 0: return SDL_GPU_BLENDFACTOR_ZERO;
    case 1: return SDL_GPU_BLENDFACTOR_ONE;
    case 2: return SDL_GPU_BLENDFACTOR_SRC_COLOR;
    case 3: return SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_COLOR;
    case 4: return SDL_GPU_BLENDFACTOR_DST_COLOR;
    case 5: return SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_COLOR;
    case 6: return SDL_GPU_BLENDFACTOR_SRC_ALPHA;
    case 7: return SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    case 8: return SDL_GPU_BLENDFACTOR_DST_ALPHA;
    case 9: return SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_ALPHA;
    default: return SDL_GPU_BLENDFACTOR_ONE;
  }
}

// Zero and unknown numbers both mean ADD, so a zeroed description gets the usual operation.
SDL_GPUBlendOp Ostrel_BlendOpToSdl(int32_t op) {
  switch (op) {
    case 1: return SDL_GPU_BLENDOP_SUBTRACT;
    case 2: return SDL_GPU_BLENDOP_REVERSE_SUBTRACT;
    case 3: return SDL_GPU_BLENDOP_MIN;
    case 4: return SDL_GPU_BLENDOP_MAX;
    default: return SDL_GPU_BLENDOP_ADD;
  }
}

// Zero and unknown numbers become ALWAYS, so a depth test enabled without choosing a comparison
// lets every fragment pass it. The samplers and the graphics pipelines share this numbering.
SDL_GPUCompareOp Ostrel_CompareOpToSdl(int32_t op) {
  switch (op) {
    case 1: return SDL_GPU_COMPAREOP_LESS;
    case 2: return SDL_GPU_COMPAREOP_LESS_OR_EQUAL;
    case 3: return SDL_GPU_COMPAREOP_EQUAL;
    case 4: return SDL_GPU_COMPAREOP_GREATER;
    case 5: return SDL_GPU_COMPAREOP_GREATER_OR_EQUAL;
    default: return SDL_GPU_COMPAREOP_ALWAYS;
  }
}

// A null description gives the zeroed state: blending off and no write mask in force, so the
// shader's output replaces the target's value.
SDL_GPUColorTargetBlendState Ostrel_BlendStateToSdl(const OstrelBlendState* blend) {
  SDL_GPUColorTargetBlendState state;
  SDL_zero(state);
  if (!blend) return state;
  // The factors and operations below are filled in even when blending is off; SDL looks at them
  // only when this flag is set.
  state.enable_blend = blend->enabled != 0;
  state.src_color_blendfactor = Ostrel_BlendFactorToSdl(blend->src_color);
  state.dst_color_blendfactor = Ostrel_BlendFactorToSdl(blend->dst_color);
  state.color_blend_op = Ostrel_BlendOpToSdl(blend->color_op);
  state.src_alpha_blendfactor = Ostrel_BlendFactorToSdl(blend->src_alpha);
  state.dst_alpha_blendfactor = Ostrel_BlendFactorToSdl(blend->dst_alpha);
  state.alpha_blend_op = Ostrel_BlendOpToSdl(blend->alpha_op);
  // Without this flag SDL writes all four channels and ignores the mask, so a description left at
  // zero still draws instead of masking everything out.
  state.enable_color_write_mask = blend->write_mask_enabled != 0;
  state.color_write_mask = blend->write_mask;
  return state;
}

// ---- buffers ----

OstrelBuffer* Ostrel_CreateBuffer(const OstrelBufferDesc* desc) {
  // A missing device or an empty description returns null without recording an error, so
  // Ostrel_RenderLastError may still hold an older message.
  if (!Device() || !desc || desc->size == 0 || desc->usage == 0) return nullptr;
  // Each known bit is translated on its own and unknown ones fall away, so a request mixing both
  // still succeeds with the known uses.
  SDL_GPUBufferUsageFlags usage = 0;
  if (desc->usage & OSTREL_BUFFER_USAGE_VERTEX) usage |= SDL_GPU_BUFFERUSAGE_VERTEX;
  if (desc->usage & OSTREL_BUFFER_USAGE_INDEX) usage |= SDL_GPU_BUFFERUSAGE_INDEX;
  if (desc->usage & OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ) usage |= SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ;
  if (desc->usage & OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_READ) usage |= SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ;
  if (desc->usage & OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_WRITE) usage |= SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
  // No known bit was left, and SDL can't create a buffer without a use.
  if (usage == 0) {
    Ostrel_LogError("ostrel", "Unsupported Ostrel buffer usage 0x%08x", desc->usage);
    return nullptr;
  }
  // The wrapper comes first, so that running out of memory here leaves no GPU object to undo.
  OstrelBuffer* buffer = (OstrelBuffer*)SDL_calloc(1, sizeof(OstrelBuffer));
  if (!buffer) {
    Ostrel_SetRenderError("Could not allocate the %u-byte Ostrel buffer wrapper", desc->size);
    return nullptr;
  }
  SDL_GPUBufferCreateInfo info;
  SDL_zero(info);
  info.usage = usage;
  info.size = desc->size;
  buffer->buffer = SDL_CreateGPUBuffer(Device(), &info);
  if (!buffer->buffer) {
    Ostrel_SetRenderError("SDL_CreateGPUBuffer failed for %u bytes usage 0x%08x: %s", desc->size, desc->usage,
                          SDL_GetError());
    // Only the wrapper exists at this point, and the message above has already taken SDL's error
    // text.
    SDL_free(buffer);
    return nullptr;
  }
  buffer->size = desc->size;
  // Kept as requested, including bits that had no SDL counterpart, so Ostrel_BufferUsageFlags can
  // report more than the GPU buffer was made for.
  buffer->usage = desc->usage;
  buffer->update_mode = desc->update_mode;
  return buffer;
}

// Accepts null. SDL puts off the real release until the GPU has finished with the buffer, so
// commands already submitted may still use it; the wrapper is gone at once.
void Ostrel_DestroyBuffer(OstrelBuffer* buffer) {
  if (!buffer) return;
  if (buffer->buffer && Device()) SDL_ReleaseGPUBuffer(Device(), buffer->buffer);
  SDL_free(buffer);
}

// A null buffer answers 0, a size no created buffer can have, as creation refuses it.
uint32_t Ostrel_BufferSize(const OstrelBuffer* buffer) { return buffer ? buffer->size : 0; }
uint32_t Ostrel_BufferUsageFlags(const OstrelBuffer* buffer) { return buffer ? buffer->usage : 0; }

// ---- textures ----

static SDL_GPUTextureUsageFlags TextureUsageToSdl(uint32_t usage) {
  // Bits not listed here are dropped. One of them is the UPLOAD bit that depth targets carry: it
  // stays in the wrapper's usage but never reaches SDL.
  SDL_GPUTextureUsageFlags flags = 0;
  if (usage & OSTREL_TEXTURE_USAGE_SAMPLED) flags |= SDL_GPU_TEXTUREUSAGE_SAMPLER;
  if (usage & OSTREL_TEXTURE_USAGE_COLOR_TARGET) flags |= SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
  if (usage & OSTREL_TEXTURE_USAGE_DEPTH_TARGET) flags |= SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET;
  if (usage & OSTREL_TEXTURE_USAGE_COMPUTE_READ) flags |= SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ;
  if (usage & OSTREL_TEXTURE_USAGE_COMPUTE_WRITE) flags |= SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE;
  if (usage & OSTREL_TEXTURE_USAGE_COMPUTE_READ_WRITE)
    flags |= SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_SIMULTANEOUS_READ_WRITE;
  return flags;
}

// Both 0 and 1 mean a single sample. Any other unlisted count, such as 3, would quietly become one
// sample too, so callers check the count beforehand.
static SDL_GPUSampleCount SampleCountToSdl(int32_t samples) {
  switch (samples) {
    case 2: return SDL_GPU_SAMPLECOUNT_2;
    case 4: return SDL_GPU_SAMPLECOUNT_4;
    case 8: return SDL_GPU_SAMPLECOUNT_8;
    default: return SDL_GPU_SAMPLECOUNT_1;
  }
}

// Zero is accepted as "not set" and is treated as one sample by the pipelines and targets.
static int ValidSampleCount(int32_t samples) {
  return samples == 0 || samples == 1 || samples == 2 || samples == 4 || samples == 8;
}

// Makes a single-sample 2D or cube texture whose contents are not yet filled in. The checks run
// before any allocation, so a refusal has nothing to clean up.
OstrelTexture* Ostrel_CreateTexture(const OstrelTextureDesc* desc) {
  if (!Device() || !desc || desc->width <= 0 || desc->height <= 0 || desc->usage == 0) return nullptr;
  // The bits TextureUsageToSdl can translate. At least one must be present, otherwise SDL would be
  // asked for a texture without a use.
  const uint32_t kUsable = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COLOR_TARGET |
                           OSTREL_TEXTURE_USAGE_DEPTH_TARGET | OSTREL_TEXTURE_USAGE_COMPUTE_READ |
                           OSTREL_TEXTURE_USAGE_COMPUTE_WRITE | OSTREL_TEXTURE_USAGE_COMPUTE_READ_WRITE;
  if (desc->format < 1 || desc->format > 30 || (desc->usage & kUsable) == 0) {
    Ostrel_LogError("ostrel", "Unsupported Ostrel texture %dx%d format %d usage 0x%08x", desc->width, desc->height,
                    desc->format, desc->usage);
    return nullptr;
  }
  // A chain longer than halving the larger side down to 1 is invalid usage of
  // the GPU API (and its last levels would have no size): refused here.
  const int32_t max_levels = (int32_t)Ostrel_TextureMaxMipCount((uint64_t)desc->width, (uint64_t)desc->height);
  // A side of 256 allows 9 levels, 256 down to 1. Zero and negative counts pass this test and
  // become one level further down.
  if (desc->mip_count > max_levels) {
    Ostrel_LogError("ostrel", "Ostrel texture %dx%d cannot have %d mip levels (at most %d)", desc->width,
                    desc->height, desc->mip_count, max_levels);
    return nullptr;
  }
  int depth = Ostrel_TextureFormatIsDepth(desc->format);
  // A depth target needs a depth format and can't be a color target as well. A depth format
  // without this usage passes, for instance for a texture that is only sampled.
  if ((desc->usage & OSTREL_TEXTURE_USAGE_DEPTH_TARGET) &&
      (!depth || (desc->usage & OSTREL_TEXTURE_USAGE_COLOR_TARGET)))
    return nullptr;
  // The GPU can't render color into depth or block-compressed formats.
  if ((desc->usage & OSTREL_TEXTURE_USAGE_COLOR_TARGET) && (depth || Ostrel_TextureFormatIsCompressed(desc->format)))
    return nullptr;
  OstrelTexture* texture = (OstrelTexture*)SDL_calloc(1, sizeof(OstrelTexture));
  if (!texture) {
    Ostrel_SetRenderError("Could not allocate the %dx%d Ostrel texture wrapper", desc->width, desc->height);
    return nullptr;
  }
  SDL_GPUTextureCreateInfo info;
  SDL_zero(info);
  info.type = desc->cube ? SDL_GPU_TEXTURETYPE_CUBE : SDL_GPU_TEXTURETYPE_2D;
  info.format = Ostrel_TextureFormatToSdl(desc->format);
  info.usage = TextureUsageToSdl(desc->usage);
  info.width = (Uint32)desc->width;
  info.height = (Uint32)desc->height;
  // A cube is stored as six layers, one for each face.
  info.layer_count_or_depth = desc->cube ? 6 : 1;
  info.num_levels = desc->mip_count > 1 ? (Uint32)desc->mip_count : 1;
  info.sample_count = SDL_GPU_SAMPLECOUNT_1;
  texture->texture = SDL_CreateGPUTexture(Device(), &info);
  if (!texture->texture) {
    Ostrel_SetRenderError("SDL_CreateGPUTexture failed for texture %dx%d format %d usage 0x%08x: %s", desc->width,
                          desc->height, desc->format, desc->usage, SDL_GetError());
    SDL_free(texture);
    return nullptr;
  }
  texture->width = desc->width;
  texture->height = desc->height;
  // The number of levels actually made, so a description with mip_count 0 reads back as 1.
  texture->mip_count = (int32_t)info.num_levels;
  texture->layer_count = desc->cube ? 6 : 1;
  texture->format = desc->format;
  texture->usage = desc->usage;
  texture->sample_count = 1;
  // Marks the wrapper as one Ostrel_DestroyTexture may free. Render and depth targets set 0,
  // because their textures go with the target.
  texture->owned = 1;
  return texture;
}

void Ostrel_DestroyTexture(OstrelTexture* texture) {
  // A texture borrowed from a render or depth target is left alone here, so passing one by mistake
  // doesn't free the target under its owner.
  if (!texture || !texture->owned) return;
  // Has to come before the release and the free: the compositor is handed the wrapper itself, and
  // its layers must not outlive it.
  Ostrel_CompositorDropTextureLayers(texture);
  if (texture->texture && Device()) SDL_ReleaseGPUTexture(Device(), texture->texture);
  SDL_free(texture);
}

int32_t Ostrel_TextureGetWidth(const OstrelTexture* texture) { return texture ? texture->width : 0; }
int32_t Ostrel_TextureGetHeight(const OstrelTexture* texture) { return texture ? texture->height : 0; }
// Zero for a null texture is also the number for "no format", so the result can go straight into
// the format tests above.
OstrelTextureFormat Ostrel_TextureGetFormat(const OstrelTexture* texture) { return texture ? texture->format : 0; }
int32_t Ostrel_TextureGetMipCount(const OstrelTexture* texture) { return texture ? texture->mip_count : 0; }
uint32_t Ostrel_TextureGetUsage(const OstrelTexture* texture) { return texture ? texture->usage : 0; }

// Asks about 2D textures only, so a yes says nothing about cubes. Usage bits without an SDL
// counterpart are left out of the question unless none remains, which answers 0.
int Ostrel_TextureFormatSupported(OstrelTextureFormat format, uint32_t usage) {
  SDL_GPUTextureFormat sdl = Ostrel_TextureFormatToSdl(format);
  SDL_GPUTextureUsageFlags flags = TextureUsageToSdl(usage);
  if (!Device() || sdl == SDL_GPU_TEXTUREFORMAT_INVALID || flags == 0) return 0;
  return SDL_GPUTextureSupportsFormat(Device(), sdl, SDL_GPU_TEXTURETYPE_2D, flags) ? 1 : 0;
}

int Ostrel_TextureFormatSupportsSampleCount(OstrelTextureFormat format, int32_t samples) {
  SDL_GPUTextureFormat sdl = Ostrel_TextureFormatToSdl(format);
  if (!Device() || sdl == SDL_GPU_TEXTUREFORMAT_INVALID) return 0;
  // Stricter than ValidSampleCount: 0 is refused here, because the question is about an actual
  // count and not a description's default.
  if (samples != 1 && samples != 2 && samples != 4 && samples != 8) return 0;
  return SDL_GPUTextureSupportsSampleCount(Device(), sdl, SampleCountToSdl(samples)) ? 1 : 0;
}

// ---- samplers ----

static SDL_GPUSamplerAddressMode AddressModeToSdl(int32_t mode) {
  // Zero and unknown modes clamp to the edge, so a zeroed description never repeats the picture.
  if (mode == 1) return SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
  if (mode == 2) return SDL_GPU_SAMPLERADDRESSMODE_MIRRORED_REPEAT;
  return SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
}

OstrelSampler* Ostrel_CreateSampler(const OstrelSamplerDesc* desc) {
  if (!Device() || !desc) return nullptr;
  SDL_GPUSamplerCreateInfo info;
  SDL_zero(info);
  // Just the value 1 selects linear filtering; any other number means nearest. The mip mode below
  // follows the same rule.
  info.min_filter = desc->min_filter == 1 ? SDL_GPU_FILTER_LINEAR : SDL_GPU_FILTER_NEAREST;
  info.mag_filter = desc->mag_filter == 1 ? SDL_GPU_FILTER_LINEAR : SDL_GPU_FILTER_NEAREST;
  info.mipmap_mode = desc->mip_mode == 1 ? SDL_GPU_SAMPLERMIPMAPMODE_LINEAR : SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
  info.address_mode_u = AddressModeToSdl(desc->address_u);
  info.address_mode_v = AddressModeToSdl(desc->address_v);
  info.address_mode_w = AddressModeToSdl(desc->address_w);
  info.mip_lod_bias = desc->mip_lod_bias;
  info.min_lod = desc->min_lod;
  // Passed on as given. A max_lod left at 0 holds sampling to the first mip level, even when the
  // texture has more.
  info.max_lod = desc->max_lod;
  info.enable_anisotropy = desc->anisotropy_enabled != 0;
  // With anisotropy off the maximum stays 0 from SDL_zero, so a leftover value in the description
  // has no effect.
  if (info.enable_anisotropy) info.max_anisotropy = desc->max_anisotropy;
  info.enable_compare = desc->compare_enabled != 0;
  // Translated in any case, but it takes part only when enable_compare is set, as for shadow
  // lookups.
  info.compare_op = Ostrel_CompareOpToSdl(desc->compare_op);
  OstrelSampler* sampler = (OstrelSampler*)SDL_calloc(1, sizeof(OstrelSampler));
  if (!sampler) return nullptr;
  sampler->sampler = SDL_CreateGPUSampler(Device(), &info);
  if (!sampler->sampler) {
    Ostrel_SetRenderError("SDL_CreateGPUSampler failed: %s", SDL_GetError());
    SDL_free(sampler);
    return nullptr;
  }
  // A copy of the request, in the library's own numbers, which is what Ostrel_SamplerGetDesc hands
  // back; the caller's description needn't stay alive.
  sampler->desc = *desc;
  return sampler;
}

// Writes to `out` only when it returns 1; on failure the caller's struct keeps its old contents.
int Ostrel_SamplerGetDesc(const OstrelSampler* sampler, OstrelSamplerDesc* out) {
  if (!sampler || !out) return 0;
  *out = sampler->desc;
  return 1;
}

void Ostrel_DestroySampler(OstrelSampler* sampler) {
  if (!sampler) return;
  if (sampler->sampler && Device()) SDL_ReleaseGPUSampler(Device(), sampler->sampler);
  SDL_free(sampler);
}

// ---- shaders and pipelines ----

static const OstrelShaderFormat* DeviceShaderFormat(void) {
  // Takes the first entry of g_shaderFormats the device accepts, so SPIR-V wins over DXIL where
  // both would work. The answer decides which compiled file is opened.
  return Device() ? Ostrel_ChooseShaderFormat(SDL_GetGPUShaderFormats(Device())) : nullptr;
}

// Loads a vertex or fragment shader by file name. Stage 0 is vertex, stage 2 is refused, and every
// other number is taken as fragment.
OstrelShader* Ostrel_CreateShader(const OstrelShaderDesc* desc) {
  if (!Device() || !desc || !desc->file_name || !desc->file_name[0] || desc->stage == 2) return nullptr;
  const OstrelShaderFormat* format = DeviceShaderFormat();
  if (!format) {
    Ostrel_SetRenderError("GPU backend does not support Ostrel compiled shader formats");
    return nullptr;
  }
  SDL_GPUShaderStage stage = desc->stage == 0 ? SDL_GPU_SHADERSTAGE_VERTEX : SDL_GPU_SHADERSTAGE_FRAGMENT;
  // The counts must match what the compiled shader declares, as SDL lays out its bindings from
  // them. The loader has already recorded the reason when this returns null.
  SDL_GPUShader* sdl = Ostrel_LoadShader(desc->file_name, stage, format, desc->sampler_count,
                                         desc->uniform_buffer_count, desc->storage_buffer_count);
  if (!sdl) return nullptr;
  OstrelShader* shader = (OstrelShader*)SDL_calloc(1, sizeof(OstrelShader));
  if (!shader) {
    // Nothing else refers to the SDL shader yet, so it has to be released here or it would stay
    // until the device goes.
    SDL_ReleaseGPUShader(Device(), sdl);
    return nullptr;
  }
  shader->shader = sdl;
  // Stored as 0 or 1 whatever number was given, so that Ostrel_CreateGraphicsPipeline can test for
  // exactly these two.
  shader->stage = desc->stage == 0 ? 0 : 1;
  shader->sampler_count = desc->sampler_count;
  shader->uniform_buffer_count = desc->uniform_buffer_count;
  shader->storage_buffer_count = desc->storage_buffer_count;
  return shader;
}

void Ostrel_DestroyShader(OstrelShader* shader) {
  if (!shader) return;
  if (shader->shader && Device()) SDL_ReleaseGPUShader(Device(), shader->shader);
  SDL_free(shader);
}

// Builds a compute pipeline straight from its file; SDL has no separate compute shader object, so
// there is no OstrelShader step here.
OstrelComputePipeline* Ostrel_CreateComputePipeline(const OstrelComputePipelineDesc* desc) {
  // A thread group with zero in any direction would run nothing and is invalid for the GPU API, so
  // it is refused before the file is read.
  if (!Device() || !desc || !desc->file_name || !desc->file_name[0] || desc->thread_count_x == 0 ||
      desc->thread_count_y == 0 || desc->thread_count_z == 0)
    return nullptr;
  const OstrelShaderFormat* format = DeviceShaderFormat();
  if (!format) return nullptr;
  // Filled in by the loader and kept for the failure message further down.
  char path[1024];
  size_t size = 0;
  void* code = Ostrel_LoadShaderFile(desc->file_name, format, "compute shader", path, sizeof path, &size);
  if (!code) return nullptr;
  SDL_GPUComputePipelineCreateInfo info;
  SDL_zero(info);
  info.code_size = size;
  info.code = (const Uint8*)code;
  // The description may name its own entry point; null falls back to "main", the name both format
  // table entries use.
  info.entrypoint = desc->entry_point ? desc->entry_point : "main";
  info.format = format->sdl_format;
  info.num_samplers = desc->sampler_count;
  info.num_readonly_storage_textures = desc->readonly_storage_texture_count;
  info.num_readonly_storage_buffers = desc->readonly_storage_buffer_count;
  info.num_readwrite_storage_textures = desc->readwrite_storage_texture_count;
  info.num_readwrite_storage_buffers = desc->readwrite_storage_buffer_count;
  info.num_uniform_buffers = desc->uniform_buffer_count;
  // These must agree with the group size compiled into the shader.
  info.threadcount_x = desc->thread_count_x;
  info.threadcount_y = desc->thread_count_y;
  info.threadcount_z = desc->thread_count_z;
  SDL_GPUComputePipeline* sdl = SDL_CreateGPUComputePipeline(Device(), &info);
  // SDL needs the bytes only during the call above, so they are freed here for success and failure
  // alike.
  SDL_free(code);
  if (!sdl) {
    Ostrel_SetRenderError("SDL_CreateGPUComputePipeline failed for '%s': %s", path, SDL_GetError());
    return nullptr;
  }
  OstrelComputePipeline* pipeline = (OstrelComputePipeline*)SDL_calloc(1, sizeof(OstrelComputePipeline));
  if (!pipeline) {
    SDL_ReleaseGPUComputePipeline(Device(), sdl);
    return nullptr;
  }
  pipeline->pipeline = sdl;
  return pipeline;
}

void Ostrel_DestroyComputePipeline(OstrelComputePipeline* pipeline) {
  if (!pipeline) return;
  if (pipeline->pipeline && Device()) SDL_ReleaseGPUComputePipeline(Device(), pipeline->pipeline);
  SDL_free(pipeline);
}

// The caller must have checked that the number lies in 0 .. 7, as the table is indexed without a
// test; Ostrel_CreateGraphicsPipeline does so for each attribute.
static SDL_GPUVertexElementFormat VertexFormatToSdl(int32_t format) {
  static const SDL_GPUVertexElementFormat kFormats[8] = {
      SDL_GPU_VERTEXELEMENTFORMAT_FLOAT,       SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2,
      SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3,      SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4,
      SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, SDL_GPU_VERTEXELEMENTFORMAT_SHORT2_NORM,
      SDL_GPU_VERTEXELEMENTFORMAT_SHORT4_NORM, SDL_GPU_VERTEXELEMENTFORMAT_UINT,
  };
  return kFormats[format];
}

// Zero and unknown numbers draw separate triangles.
static SDL_GPUPrimitiveType PrimitiveToSdl(int32_t primitive) {
  if (primitive == 1) return SDL_GPU_PRIMITIVETYPE_LINELIST;
  if (primitive == 2) return SDL_GPU_PRIMITIVETYPE_POINTLIST;
  if (primitive == 3) return SDL_GPU_PRIMITIVETYPE_TRIANGLESTRIP;
  return SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
}

// Checks the whole description, copies its arrays into SDL's layout, creates the pipeline and
// frees the copies. The shaders remain the caller's. Refusals before the SDL call return null
// without recording an error.
OstrelGraphicsPipeline* Ostrel_CreateGraphicsPipeline(const OstrelGraphicsPipelineDesc* desc) {
  if (!Device() || !desc || !desc->vertex_shader || !desc->fragment_shader) return nullptr;
  // Catches swapped shaders: stage 0 must be in the vertex place and stage 1 in the fragment
  // place.
  if (desc->vertex_shader->stage != 0 || desc->fragment_shader->stage != 1) return nullptr;
  // The limit of four color targets matches the fixed array below; raising one without the other
  // would write past its end.
  if (!ValidSampleCount(desc->sample_count) || desc->color_target_count > 4) return nullptr;
  if (desc->color_target_count > 0 && !desc->color_targets) return nullptr;
  if (desc->vertex_buffer_count > 0 && !desc->vertex_buffers) return nullptr;
  if (desc->vertex_attribute_count > 0 && !desc->vertex_attributes) return nullptr;

  SDL_GPUColorTargetDescription targets[4];
  SDL_zeroa(targets);
  uint32_t target_count = 0;
  // Two ways to name the color output: a list of targets, which wins when it isn't empty, or the
  // single color_format with its blend. With neither, target_count stays 0 and the pipeline writes
  // depth alone.
  if (desc->color_target_count > 0) {
    for (uint32_t i = 0; i < desc->color_target_count; ++i) {
      targets[i].format = Ostrel_TextureFormatToSdl(desc->color_targets[i].format);
      // Leaving directly is fine here because nothing has been allocated yet; after the next block
      // every exit has to free three pointers.
      if (targets[i].format == SDL_GPU_TEXTUREFORMAT_INVALID) return nullptr;
      targets[i].blend_state = Ostrel_BlendStateToSdl(&desc->color_targets[i].blend);
    }
    target_count = desc->color_target_count;
  } else if (desc->color_format != 0) {
    targets[0].format = Ostrel_TextureFormatToSdl(desc->color_format);
    if (targets[0].format == SDL_GPU_TEXTUREFORMAT_INVALID) return nullptr;
    targets[0].blend_state = Ostrel_BlendStateToSdl(&desc->blend);
    target_count = 1;
  }

  // One element more than needed, so that a count of 0, as when vertices come from the vertex
  // index alone, still gives a non-null pointer and null can only mean that memory ran out.
  SDL_GPUVertexBufferDescription* buffers =
      (SDL_GPUVertexBufferDescription*)SDL_calloc(desc->vertex_buffer_count + 1, sizeof *buffers);
  SDL_GPUVertexAttribute* attributes =
      (SDL_GPUVertexAttribute*)SDL_calloc(desc->vertex_attribute_count + 1, sizeof *attributes);
  OstrelGraphicsPipeline* pipeline = (OstrelGraphicsPipeline*)SDL_calloc(1, sizeof(OstrelGraphicsPipeline));
  // The one flag for all three allocations. Both loops test it first, so neither writes through a
  // null pointer.
  int ok = buffers && attributes && pipeline;
  for (uint32_t i = 0; ok && i < desc->vertex_buffer_count; ++i) {
    buffers[i].slot = desc->vertex_buffers[i].slot;
    buffers[i].pitch = desc->vertex_buffers[i].pitch;
    // Per-instance data moves on once for each instance, other data once for each vertex.
    buffers[i].input_rate =
        desc->vertex_buffers[i].per_instance ? SDL_GPU_VERTEXINPUTRATE_INSTANCE : SDL_GPU_VERTEXINPUTRATE_VERTEX;
  }
  for (uint32_t i = 0; ok && i < desc->vertex_attribute_count; ++i) {
    const OstrelVertexAttribute& a = desc->vertex_attributes[i];
    // Has to come before VertexFormatToSdl, which would otherwise read outside its table.
    if (a.format < 0 || a.format > 7) {
      ok = 0;
      break;
    }
    attributes[i].location = a.location;
    attributes[i].buffer_slot = a.buffer_slot;
    attributes[i].format = VertexFormatToSdl(a.format);
    attributes[i].offset = a.offset;
  }
  // The shared exit for a failed allocation and a bad attribute; SDL_free accepts null, so it
  // doesn't matter which of the three succeeded.
  if (!ok) {
    SDL_free(buffers);
    SDL_free(attributes);
    SDL_free(pipeline);
    return nullptr;
  }

  SDL_GPUGraphicsPipelineCreateInfo info;
  SDL_zero(info);
  info.vertex_shader = desc->vertex_shader->shader;
  info.fragment_shader = desc->fragment_shader->shader;
  info.vertex_input_state.vertex_buffer_descriptions = buffers;
  info.vertex_input_state.num_vertex_buffers = desc->vertex_buffer_count;
  info.vertex_input_state.vertex_attributes = attributes;
  info.vertex_input_state.num_vertex_attributes = desc->vertex_attribute_count;
  info.primitive_type = PrimitiveToSdl(desc->primitive);
  info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
  // Mode 1 culls front faces, mode 2 back faces, and anything else draws both sides.
  info.rasterizer_state.cull_mode = desc->cull_mode == 1   ? SDL_GPU_CULLMODE_FRONT
                                    : desc->cull_mode == 2 ? SDL_GPU_CULLMODE_BACK
                                                           : SDL_GPU_CULLMODE_NONE;
  // Fixed for every pipeline: with cull mode 2, triangles that appear clockwise are the ones
  // removed.
  info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
  info.rasterizer_state.enable_depth_bias = desc->depth_bias_enabled != 0;
  info.rasterizer_state.depth_bias_constant_factor = desc->depth_bias_constant;
  info.rasterizer_state.depth_bias_clamp = desc->depth_bias_clamp;
  info.rasterizer_state.depth_bias_slope_factor = desc->depth_bias_slope;
  // Must be true. SDL_zero left it false, which asks for depth clamping, and
  // Ostrel_RenderBackendInit creates the device with that feature turned off.
  info.rasterizer_state.enable_depth_clip = true;
  // Must equal the sample count of the targets drawn into; a pipeline made for 4 samples can't
  // draw into a single-sample target.
  info.multisample_state.sample_count = SampleCountToSdl(desc->sample_count);
  info.depth_stencil_state.enable_depth_test = desc->depth_test_enabled != 0;
  // SDL writes no depth while the depth test is off, so filling depth unconditionally takes the
  // test enabled with an ALWAYS comparison.
  info.depth_stencil_state.enable_depth_write = desc->depth_write_enabled != 0;
  info.depth_stencil_state.compare_op = Ostrel_CompareOpToSdl(desc->depth_compare);
  info.target_info.color_target_descriptions = targets;
  info.target_info.num_color_targets = target_count;
  // Format 0 means a pipeline for passes without a depth target; the flag has to match the pass it
  // is used in.
  if (desc->depth_format != 0) {
    info.target_info.depth_stencil_format = Ostrel_TextureFormatToSdl(desc->depth_format);
    info.target_info.has_depth_stencil_target = true;
  }
  pipeline->pipeline = SDL_CreateGPUGraphicsPipeline(Device(), &info);
  // SDL has read both arrays by the time the call returns, so they go whether or not it succeeded.
  SDL_free(buffers);
  SDL_free(attributes);
  if (!pipeline->pipeline) {
    Ostrel_SetRenderError("SDL_CreateGPUGraphicsPipeline failed: %s", SDL_GetError());
    SDL_free(pipeline);
    return nullptr;
  }
  return pipeline;
}

void Ostrel_DestroyGraphicsPipeline(OstrelGraphicsPipeline* pipeline) {
  if (!pipeline) return;
  if (pipeline->pipeline && Device()) SDL_ReleaseGPUGraphicsPipeline(Device(), pipeline->pipeline);
  SDL_free(pipeline);
}

// ---- render and depth targets ----

// Creates the single-level 2D texture behind a render or depth target and fills in the wrapper;
// `kind` names the target in the error.
static int CreateTargetTexture(OstrelTexture* target, const OstrelRenderTargetDesc* desc,
                               SDL_GPUTextureFormat format, uint32_t usage, int32_t samples, const char* kind) {
  SDL_GPUTextureCreateInfo info;
  SDL_zero(info);
  info.type = SDL_GPU_TEXTURETYPE_2D;
  info.format = format;
  info.usage = TextureUsageToSdl(usage);
  info.width = (Uint32)desc->width;
  info.height = (Uint32)desc->height;
  // One layer and one level, the same values recorded in the wrapper below.
  info.layer_count_or_depth = 1;
  info.num_levels = 1;
  info.sample_count = SampleCountToSdl(samples);
  target->texture = SDL_CreateGPUTexture(Device(), &info);
  if (!target->texture) {
    Ostrel_SetRenderError("SDL_CreateGPUTexture failed for %dx%d %s '%s': %s", desc->width, desc->height, kind,
                          desc->name ? desc->name : "<unnamed>", SDL_GetError());
    // The wrapper belongs to the caller, which frees it on this result.
    return 0;
  }
  target->width = desc->width;
  target->height = desc->height;
  target->mip_count = 1;
  target->layer_count = 1;
  target->format = desc->format;
  target->usage = usage;
  // The callers have already turned 0 into 1, so the read-backs can simply test for a count of 1.
  target->sample_count = samples;
  // Keeps Ostrel_DestroyTexture away from the wrapper, which is freed through DestroyTargetTexture
  // instead.
  target->owned = 0;
  return 1;
}

// The common end of render and depth targets. It doesn't look at `owned`, which is 0 for both. The
// compositor lets go of its layers while the wrapper still exists.
static void DestroyTargetTexture(OstrelTexture* target) {
  if (!target) return;
  Ostrel_CompositorDropTextureLayers(target);
  if (target->texture && Device()) SDL_ReleaseGPUTexture(Device(), target->texture);
  SDL_free(target);
}

// Makes a color target. Unlike Ostrel_CreateTexture, it records an error for every refusal, the
// missing device included.
OstrelRenderTarget* Ostrel_CreateRenderTarget(const OstrelRenderTargetDesc* desc) {
  if (!Device() || !desc || desc->width <= 0 || desc->height <= 0 || desc->format == 0 ||
      Ostrel_TextureFormatIsDepth(desc->format) || Ostrel_TextureFormatIsCompressed(desc->format)) {
    Ostrel_SetRenderError("Invalid render-target description");
    return nullptr;
  }
  // A multisampled target can only be drawn into, so any further usage is refused instead of being
  // dropped in silence.
  if (!ValidSampleCount(desc->sample_count) || (desc->sample_count >= 2 && desc->extra_usage != 0)) {
    Ostrel_SetRenderError("Invalid render-target sample count or multisample usage");
    return nullptr;
  }
  SDL_GPUTextureFormat format = Ostrel_TextureFormatToSdl(desc->format);
  if (format == SDL_GPU_TEXTUREFORMAT_INVALID) {
    Ostrel_SetRenderError("Unsupported render-target texture format %d", desc->format);
    return nullptr;
  }
  int32_t samples = desc->sample_count >= 2 ? desc->sample_count : 1;
  // A single-sample target can also be sampled, for instance by a later pass. With sample_count 4
  // the usage is COLOR_TARGET alone; with 0 or 1 it is COLOR_TARGET, SAMPLED and whatever
  // extra_usage adds.
  uint32_t usage = OSTREL_TEXTURE_USAGE_COLOR_TARGET | (samples == 1 ? OSTREL_TEXTURE_USAGE_SAMPLED : 0u) |
                   desc->extra_usage;
  OstrelRenderTarget* target = (OstrelRenderTarget*)SDL_calloc(1, sizeof(OstrelRenderTarget));
  if (!target) {
    Ostrel_SetRenderError("Could not allocate the %dx%d render-target wrapper", desc->width, desc->height);
    return nullptr;
  }
  if (!CreateTargetTexture(target, desc, format, usage, samples, "render target")) {
    SDL_free(target);
    return nullptr;
  }
  return target;
}

void Ostrel_DestroyRenderTarget(OstrelRenderTarget* target) { DestroyTargetTexture(target); }

// The target is its own texture, so the pointer lasts exactly as long as the target and must not
// be used after Ostrel_DestroyRenderTarget.
OstrelTexture* Ostrel_RenderTargetGetTexture(OstrelRenderTarget* target) { return target; }

OstrelDepthTarget* Ostrel_CreateDepthTarget(const OstrelRenderTargetDesc* desc) {
  if (!Device() || !desc || !Ostrel_TextureFormatIsDepth(desc->format) || desc->width <= 0 || desc->height <= 0) {
    Ostrel_SetRenderError("Invalid depth-target description");
    return nullptr;
  }
  if (!ValidSampleCount(desc->sample_count) || (desc->sample_count >= 2 && desc->extra_usage != 0)) {
    Ostrel_SetRenderError("Invalid depth-target sample count or sampled multisample request");
    return nullptr;
  }
  SDL_GPUTextureFormat format = Ostrel_TextureFormatToSdl(desc->format);
  if (format == SDL_GPU_TEXTUREFORMAT_INVALID) {
    Ostrel_SetRenderError("Unsupported depth-target texture format %d", desc->format);
    return nullptr;
  }
  int32_t samples = desc->sample_count >= 2 ? desc->sample_count : 1;
  // Here extra_usage works as a yes or no: any non-zero value adds SAMPLED, and its own bits are
  // not passed on, unlike for render targets.
  uint32_t usage = OSTREL_TEXTURE_USAGE_DEPTH_TARGET | OSTREL_TEXTURE_USAGE_UPLOAD |
                   (desc->extra_usage ? OSTREL_TEXTURE_USAGE_SAMPLED : 0u);
  OstrelDepthTarget* target = (OstrelDepthTarget*)SDL_calloc(1, sizeof(OstrelDepthTarget));
  if (!target) {
    Ostrel_SetRenderError("Could not allocate the %dx%d depth-target wrapper", desc->width, desc->height);
    return nullptr;
  }
  if (!CreateTargetTexture(target, desc, format, usage, samples, "depth target")) {
    SDL_free(target);
    return nullptr;
  }
  return target;
}

void Ostrel_DestroyDepthTarget(OstrelDepthTarget* target) { DestroyTargetTexture(target); }

// Returns null for a depth target made without extra_usage, since the GPU could not sample it;
// callers have to allow for that.
OstrelTexture* Ostrel_DepthTargetGetTexture(OstrelDepthTarget* target) {
  return target && (target->usage & OSTREL_TEXTURE_USAGE_SAMPLED) ? target : nullptr;
}

// ---- read-backs ----

struct Download {
  // Borrowed from the kept download buffer below, so the holder never releases it.
  SDL_GPUTransferBuffer* buffer;
  // Non-null only while the buffer is mapped, which is how ReleaseDownload knows whether there is
  // something to unmap.
  const uint8_t* data;
};

// The failure messages of a download, one for each step.
struct DownloadMessages {
  // Each text serves as a format string with SDL's error as its one argument, so it must contain
  // exactly one %s and no other conversion.
  const char* allocate;
  const char* acquire;
  const char* copy_pass;
  const char* submit;
  const char* map;
};

// The download buffer of the read-backs, kept from one to the next: the
// Direct3D flight reads its picture back every frame, and a buffer made and
// freed each time had the driver map and unmap its memory every frame. It
// only grows, and belongs to the device it was made on.
static SDL_GPUTransferBuffer* g_downloadBuffer;
// The device the buffer was made on, compared with the current one to notice that the backend was
// restarted.
static SDL_GPUDevice* g_downloadDevice;
// The buffer's capacity in bytes, which may be more than the latest read-back needed.
static uint32_t g_downloadSize;

// Ostrel_RenderBackendShutdown calls this while the device still exists. If the device has changed
// since, the pointer is only forgotten. Calling it with no buffer does nothing harmful, so it also
// serves as a reset.
void Ostrel_ReleaseReadbackBuffer(void) {
  if (g_downloadBuffer && g_downloadDevice && g_downloadDevice == Device())
    SDL_ReleaseGPUTransferBuffer(g_downloadDevice, g_downloadBuffer);
  g_downloadBuffer = nullptr;
  g_downloadDevice = nullptr;
  g_downloadSize = 0;
}

// Returns a buffer of at least `size` bytes. After a 640 x 480 picture (1228800 bytes) a 320 x 240
// one reuses the buffer, while 800 x 600 (1920000 bytes) replaces it.
static SDL_GPUTransferBuffer* DownloadBuffer(uint32_t size) {
  if (g_downloadBuffer && g_downloadDevice == Device() && g_downloadSize >= size) return g_downloadBuffer;
  // A buffer of a device gone before is forgotten, not released: the
  // device took its buffers with it.
  if (g_downloadDevice != Device()) g_downloadBuffer = nullptr;
  // Also clears the device and the size, so if the creation below fails no old capacity is left
  // beside a null buffer and the next call starts afresh.
  Ostrel_ReleaseReadbackBuffer();
  SDL_GPUTransferBufferCreateInfo info;
  SDL_zero(info);
  info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
  info.size = size;
  g_downloadBuffer = SDL_CreateGPUTransferBuffer(Device(), &info);
  if (!g_downloadBuffer) return nullptr;
  g_downloadDevice = Device();
  g_downloadSize = size;
  return g_downloadBuffer;
}

// Downloads the whole texture and waits.
static int DownloadTexture(const OstrelTexture* target, uint32_t size, Download* out, const DownloadMessages& messages) {
  // Cleared before the first step that can fail, so callers may pass the struct to ReleaseDownload
  // whatever the result.
  out->buffer = nullptr;
  out->data = nullptr;
  out->buffer = DownloadBuffer(size);
  if (!out->buffer) {
    Ostrel_SetRenderError(messages.allocate, SDL_GetError());
    return 0;
  }
  SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(Device());
  if (!command_buffer) {
    Ostrel_SetRenderError(messages.acquire, SDL_GetError());
    return 0;
  }
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
  if (!copy) {
    Ostrel_SetRenderError(messages.copy_pass, SDL_GetError());
    // A command buffer has to end in a submit or a cancel; nothing is recorded in it yet, so it is
    // cancelled.
    SDL_CancelGPUCommandBuffer(command_buffer);
    return 0;
  }
  SDL_GPUTextureRegion region;
  // Zero leaves the region at mip level 0, layer 0 and the top left corner; only the size has to
  // be set.
  SDL_zero(region);
  region.texture = target->texture;
  region.w = (Uint32)target->width;
  region.h = (Uint32)target->height;
  region.d = 1;
  SDL_GPUTextureTransferInfo transfer;
  // Zero for the row length tells SDL the rows are tightly packed, and both read-backs step
  // through the data by exactly width times texel size.
  SDL_zero(transfer);
  transfer.transfer_buffer = out->buffer;
  SDL_DownloadFromGPUTexture(copy, &region, &transfer);
  SDL_EndGPUCopyPass(copy);
  // Submitting consumes the command buffer, even on failure, so no path after this cancels it.
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(command_buffer);
  if (!fence) {
    Ostrel_SetRenderError(messages.submit, SDL_GetError());
    return 0;
  }
  // The copy runs on the GPU's own time; mapping before the fence is signalled could show bytes of
  // an earlier picture. The calling thread is held up until then.
  bool waited = SDL_WaitForGPUFences(Device(), true, &fence, 1);
  // Released before the result is examined, so a failed wait doesn't leak the fence.
  SDL_ReleaseGPUFence(Device(), fence);
  if (!waited) {
    Ostrel_SetRenderError(messages.submit, SDL_GetError());
    return 0;
  }
  // The last argument must stay false: cycling could hand back a different block of memory from
  // the one just filled.
  out->data = (const uint8_t*)SDL_MapGPUTransferBuffer(Device(), out->buffer, false);
  if (!out->data) {
    Ostrel_SetRenderError(messages.map, SDL_GetError());
    return 0;
  }
  return 1;
}

// The kept buffer stays; only its mapping ends.
static void ReleaseDownload(Download* download) {
  if (download->buffer && download->data) SDL_UnmapGPUTransferBuffer(Device(), download->buffer);
}

// Packs one row of four-byte texels into 16-bit pixels: RGB565 with kWideGreen,
// else XRGB1555. The layout is a template argument so that the loop has no
// branch left in it.
template <int kRed, bool kWideGreen>
static void PackRow(const uint8_t* src, uint16_t* dst, int32_t width) {
  // Red and blue are at opposite ends of the texel: kRed 0 puts blue at byte 2, kRed 2 puts it at
  // byte 0. Green is byte 1 in both layouts.
  constexpr int kBlue = 2 - kRed;
  int32_t x = 0;
#if defined(__SSE2__)
  // Eight pixels at a time, the same bits as the loop below.
  const __m128i top5 = _mm_set1_epi32(0xF8), top_green = _mm_set1_epi32(kWideGreen ? 0xFC : 0xF8);
  // Packs four texels, one in each 32-bit lane. The masks keep the top bits of a channel in place,
  // and one shift then moves them to their field. Bytes FF 80 08, red first, give F800 | 0400 |
  // 0001 = FC01 in RGB565 and 7C00 | 0200 | 0001 = 7E01 in XRGB1555.
  auto pack4 = [&](__m128i p) {
    __m128i r = _mm_and_si128(_mm_srli_epi32(p, 8 * kRed), top5);
    __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), top_green);
    __m128i b = _mm_and_si128(_mm_srli_epi32(p, 8 * kBlue), top5);
    __m128i v = kWideGreen ? _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 8), _mm_slli_epi32(g, 3)), _mm_srli_epi32(b, 3))
                           : _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 7), _mm_slli_epi32(g, 2)), _mm_srli_epi32(b, 3));
    // Sign-extended from 16 bits, so that the signed pack keeps the low half.
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
  };
  // Runs only while eight whole texels are left, so it never reads or writes past the row. `src`
  // moves along while `dst` is indexed by `x`, and the loop below picks up from both: a width of
  // 13 leaves it 5 pixels.
  for (; x + 8 <= width; x += 8, src += 32) {
    __m128i low = pack4(_mm_loadu_si128((const __m128i*)src));
    __m128i high = pack4(_mm_loadu_si128((const __m128i*)(src + 16)));
    // The low half is passed first to keep the pixels in order. Without the sign extension, FC01
    // would be saturated to 7FFF here.
    _mm_storeu_si128((__m128i*)(dst + x), _mm_packs_epi32(low, high));
  }
#endif
  // Handles the remainder of the row, or all of it where SSE2 is absent. The fourth byte is
  // ignored, and the top bit of XRGB1555 stays 0.
  for (; x < width; ++x, src += 4) {
    uint32_t r = src[kRed], g = src[1], b = src[kBlue];
    dst[x] = kWideGreen ? (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                        : (uint16_t)((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  }
}

// Reads a single-sample target back as 16-bit pixels, format 2 being XRGB1555 and 3 RGB565. It
// blocks until the GPU has finished, and the destination is untouched when it fails.
int Ostrel_ReadRenderTargetPixels(OstrelRenderTarget* target, void* destination, int32_t destination_pitch,
                                  int32_t destination_format) {
  if (!Device() || !target || !target->texture || target->sample_count != 1 || !destination ||
      destination_pitch <= 0) {
    Ostrel_SetRenderError("Invalid render-target readback description");
    return 0;
  }
  if (destination_format != 2 && destination_format != 3) {
    Ostrel_SetRenderError("Unsupported destination format for render-target readback");
    return 0;
  }
  // The pitch is in bytes and each pixel takes two, so a width of 100 needs at least 200.
  if (target->width <= 0 || target->height <= 0 || destination_pitch < target->width * 2) {
    Ostrel_SetRenderError("Invalid dimensions or pitch for render-target readback");
    return 0;
  }
  // Only the RGBA8 and BGRA8 formats, whose texels are the four bytes PackRow expects. The sRGB
  // forms are packed as stored, with no conversion to linear.
  if (target->format < 1 || target->format > 4) {
    Ostrel_SetRenderError("Unsupported source format for render-target readback");
    return 0;
  }
  uint64_t size = (uint64_t)target->width * (uint64_t)target->height * 4;
  // Transfer-buffer sizes are 32-bit. A target of 32768 x 32768 needs exactly 0x100000000 bytes
  // and is the first square size refused; past this test the cast below loses nothing.
  if (size >= 0x100000000ull) {
    Ostrel_SetRenderError("Render-target readback exceeds the transfer-buffer size limit");
    return 0;
  }
  static const DownloadMessages kMessages = {
      "SDL_CreateGPUTransferBuffer failed for render-target readback: %s",
      "SDL_AcquireGPUCommandBuffer failed for render-target readback: %s",
      "SDL_BeginGPUCopyPass failed for render-target readback: %s",
      "SDL_SubmitGPUCommandBufferAndAcquireFence failed for readback: %s",
      "SDL_MapGPUTransferBuffer failed for render-target readback: %s",
  };
  Download download;
  int ok = DownloadTexture(target, (uint32_t)size, &download, kMessages);
  if (ok) {
    // Formats 1 and 2 begin with red, 3 and 4 with blue.
    bool red_first = target->format <= 2, wide_green = destination_format == 3;
    // The row function is chosen once for the picture, from the four layouts, instead of testing
    // the formats at each pixel.
    void (*pack)(const uint8_t*, uint16_t*, int32_t) = red_first ? (wide_green ? PackRow<0, true> : PackRow<0, false>)
                                                                 : (wide_green ? PackRow<2, true> : PackRow<2, false>);
    // Source rows follow each other directly, while destination rows start a pitch apart; the
    // bytes between a row's end and the next row aren't written.
    for (int32_t y = 0; y < target->height; ++y)
      pack(download.data + (size_t)y * (size_t)target->width * 4,
           (uint16_t*)((uint8_t*)destination + (size_t)y * (size_t)destination_pitch), target->width);
  }
  // Also called after a failed download, where the null `data` makes it do nothing.
  ReleaseDownload(&download);
  return ok;
}

// Copies the texels unchanged, with `row_step` bytes from one destination row to the next and
// `capacity` as the size of the whole destination.
int Ostrel_ReadRenderTargetRawPixels(OstrelRenderTarget* target, void* destination, uint64_t capacity,
                                     uint64_t row_step) {
  if (!Device() || !target || !target->texture || !destination || target->sample_count != 1) {
    Ostrel_SetRenderError("Invalid raw render-target readback");
    return 0;
  }
  // Four bytes for the 8-bit RGBA and BGRA formats, eight for the four half floats of format 18;
  // zero marks the rest as unsupported.
  uint64_t texel = target->format >= 1 && target->format <= 4 ? 4 : target->format == 18 ? 8 : 0;
  if (texel == 0) {
    Ostrel_SetRenderError("Unsupported raw readback format");
    return 0;
  }
  uint64_t row = (uint64_t)target->width * texel;
  uint64_t total = row * (uint64_t)target->height;
  // The size tests come first because the products above mean nothing for a negative side. The
  // last row needs only its own bytes, not a full step: 100 x 10 texels of 4 bytes with a step of
  // 512 need 400 + 512 * 9 = 5008.
  if (target->width <= 0 || target->height <= 0 || total >= 0x100000000ull || row_step < row ||
      capacity < row + row_step * (uint64_t)(target->height - 1)) {
    Ostrel_SetRenderError("Invalid raw readback capacity or pitch");
    return 0;
  }
  // The raw read-back names four steps: acquiring the command buffer and
  // beginning its copy pass are both its recording.
  static const DownloadMessages kMessages = {
      "Raw readback allocation failed: %s",
      "Raw readback recording failed: %s",
      "Raw readback recording failed: %s",
      "Raw readback submission/wait failed: %s",
      "Raw readback mapping failed: %s",
  };
  Download download;
  int ok = DownloadTexture(target, (uint32_t)total, &download, kMessages);
  // Copied row by row because the destination step may be wider than a row; any padding keeps its
  // old contents.
  if (ok)
    for (int32_t y = 0; y < target->height; ++y)
      std::memcpy((uint8_t*)destination + (size_t)(row_step * (uint64_t)y), download.data + (size_t)(row * (uint64_t)y),
                  (size_t)row);
  ReleaseDownload(&download);
  return ok;
}
