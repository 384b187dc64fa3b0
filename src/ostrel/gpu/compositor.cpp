#include "ostrel/gpu/compositor.h"

#include <cstring>
#include <type_traits>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

OstrelLayerQueue g_ostrelLayers;

static SDL_GPUDevice* Device() { return g_ostrelGpu.device; }
static OstrelLayerQueue& Q() { return g_ostrelLayers; }

// Whether presents wait for the GPU, and the fence of the last present.
static bool g_presentWait = true;
static SDL_GPUFence* g_presentFence;
// The fence behind the last heavy work a caller marked (a modern frame),
// and whether a present has shown the window's frame since that work was
// done.
static SDL_GPUFence* g_workFence;
static bool g_workShown = true;

static bool Signalled(SDL_GPUFence* fence) { return !fence || !Device() || SDL_QueryGPUFence(Device(), fence); }

// ---- submission ----

static int Handle(int32_t index) { return (int)((uint32_t)(index + 1) | ((uint32_t)Q().generation << 16)); }

int Ostrel_SubmitPixelLayer(const OstrelPixelLayerDesc* desc) {
  if (!desc || !desc->pixels || desc->width <= 0 || desc->height <= 0 || desc->pitch <= 0 || desc->dest_width <= 0 ||
      desc->dest_height <= 0 || desc->format == 0 || desc->filter < 0 || desc->filter > 2) {
    Ostrel_SetRenderError("Invalid pixel-layer submission");
    return 0;
  }
  int bpp = Ostrel_PixelFormatBytes(desc->format);
  if (bpp == 0 || (int64_t)desc->pitch < (int64_t)desc->width * bpp) {
    Ostrel_SetRenderError("Invalid pixel-layer pitch or pixel format");
    return 0;
  }
  if (Q().count >= OSTREL_LAYER_CAPACITY || Q().pixel_count >= OSTREL_PIXEL_LAYER_CAPACITY) {
    Ostrel_SetRenderError("Pixel-layer submission capacity exceeded");
    return 0;
  }
  int32_t index = Q().count++;
  OstrelLayer& layer = Q().layers[index];
  std::memset(&layer, 0, sizeof layer);
  layer.kind = OSTREL_LAYER_PIXEL;
  layer.pixel_slot = Q().pixel_count++;
  layer.pixel = *desc;
  return Handle(index);
}

int Ostrel_SubmitTextureLayer(const OstrelTextureLayerDesc* desc) {
  if (!desc || !desc->texture || !desc->texture->texture || desc->dest_width <= 0 || desc->dest_height <= 0) {
    Ostrel_SetRenderError("Invalid texture-layer submission");
    return 0;
  }
  if (Q().count >= OSTREL_LAYER_CAPACITY) {
    Ostrel_SetRenderError("Texture-layer submission capacity exceeded");
    return 0;
  }
  int32_t index = Q().count++;
  OstrelLayer& layer = Q().layers[index];
  std::memset(&layer, 0, sizeof layer);
  layer.kind = OSTREL_LAYER_TEXTURE;
  layer.pixel_slot = -1;
  layer.texture = *desc;
  return Handle(index);
}

int Ostrel_SubmitSwapchainRenderLayer(const OstrelSwapchainLayerDesc* desc) {
  if (!desc || !desc->callback || desc->required_width <= 0 || desc->required_height <= 0 ||
      Q().count >= OSTREL_LAYER_CAPACITY) {
    Ostrel_SetRenderError("Invalid or overflowing direct swapchain-layer submission");
    return 0;
  }
  OstrelLayer& layer = Q().layers[Q().count++];
  std::memset(&layer, 0, sizeof layer);
  layer.kind = OSTREL_LAYER_SWAPCHAIN;
  layer.pixel_slot = -1;
  layer.swapchain = *desc;
  return 1;
}

void Ostrel_CancelRenderSubmission(int handle) {
  uint32_t bits = (uint32_t)handle;
  if (bits == 0 || (bits >> 16) != Q().generation) return;
  int32_t index = (int32_t)(bits & 0xffff) - 1;
  if (index < 0 || index >= Q().count) return;
  Q().layers[index].kind = OSTREL_LAYER_DROPPED;
}

void Ostrel_ClearRenderSubmissions(void) {
  Q().count = 0;
  Q().pixel_count = 0;
  Q().generation = Q().generation == 65535 ? 1 : (uint16_t)(Q().generation + 1);
}

void Ostrel_CompositorDropTextureLayers(const OstrelTexture* texture) {
  if (!texture) return;
  for (int32_t i = 0; i < Q().count; ++i)
    if (Q().layers[i].kind == OSTREL_LAYER_TEXTURE && Q().layers[i].texture.texture == texture)
      Q().layers[i].kind = OSTREL_LAYER_DROPPED;
}

static int WindowPixelSize(int* width, int* height) {
  *width = *height = 0;
  return g_ostrel.window.window && SDL_GetWindowSizeInPixels(g_ostrel.window.window, width, height) && *width > 0 &&
         *height > 0;
}

int Ostrel_CanRenderDirectToSwapchain(int32_t width, int32_t height) {
  if (!Device() || !g_ostrel.window.window || width <= 0 || height <= 0) return 0;
  switch (g_ostrelGpu.swapchain_format) {
    case SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM:
    case SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB:
    case SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM:
    case SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM_SRGB:
    case SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM:
    case SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT:
      break;
    default:
      return 0;
  }
  int w = 0, h = 0;
  if (!WindowPixelSize(&w, &h)) return 0;
  OstrelRect rect;
  Ostrel_ComputePresentationRect(w, h, &rect);
  return rect.x == 0 && rect.y == 0 && rect.width == w && rect.height == h && width == w && height == h;
}

int Ostrel_GetContentPixelRect(OstrelRect* out) {
  if (!out) return 0;
  *out = OstrelRect{0, 0, 0, 0};
  int w = 0, h = 0;
  if (!WindowPixelSize(&w, &h)) return 0;
  Ostrel_ComputePresentationRect(w, h, out);
  return out->width > 0 && out->height > 0;
}

OstrelRect Ostrel_MapLogicalRect(const OstrelRect& r, const OstrelRect& p, int32_t lw, int32_t lh) {
  if (lw < 1 || lh < 1) return OstrelRect{0, 0, 0, 0};
  // 32-bit products as the compositor has always used; logical sizes keep them small.
  return OstrelRect{(int32_t)((int64_t)r.x * p.width / lw + p.x), (int32_t)((int64_t)r.y * p.height / lh + p.y),
                    (int32_t)((int64_t)r.width * p.width / lw), (int32_t)((int64_t)r.height * p.height / lh)};
}

// ---- pipelines ----

// With `copy`, the pipeline of the copying fragment shader, for layers whose
// values go into the target as they are sampled.
static SDL_GPUGraphicsPipeline* CompositorPipeline(SDL_GPUTextureFormat format, int32_t blend_mode, int copy) {
  OstrelGpuState& gpu = g_ostrelGpu;
  SDL_GPUShader* fragment = copy ? gpu.fullscreen_copy_fragment : gpu.fullscreen_fragment;
  if (!gpu.device || !gpu.fullscreen_vertex || !fragment) return nullptr;
  if (blend_mode < 0 || blend_mode > 2) blend_mode = OSTREL_BLEND_OPAQUE;
  copy = copy ? 1 : 0;
  for (uint32_t i = 0; i < gpu.pipeline_count; ++i)
    if (gpu.pipelines[i].format == format && gpu.pipelines[i].blend_mode == blend_mode && gpu.pipelines[i].copy == copy)
      return gpu.pipelines[i].pipeline;
  if (gpu.pipeline_count >= OSTREL_COMPOSITOR_PIPELINE_CAPACITY) return nullptr;

  SDL_GPUColorTargetDescription target;
  SDL_zero(target);
  target.format = format;
  if (blend_mode != OSTREL_BLEND_OPAQUE) {
    target.blend_state.enable_blend = true;
    target.blend_state.src_color_blendfactor =
        blend_mode == OSTREL_BLEND_ALPHA ? SDL_GPU_BLENDFACTOR_SRC_ALPHA : SDL_GPU_BLENDFACTOR_ONE;
    target.blend_state.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    target.blend_state.color_blend_op = SDL_GPU_BLENDOP_ADD;
    target.blend_state.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
    target.blend_state.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    target.blend_state.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
  }
  SDL_GPUGraphicsPipelineCreateInfo info;
  SDL_zero(info);
  info.vertex_shader = gpu.fullscreen_vertex;
  info.fragment_shader = fragment;
  info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
  info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
  info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
  info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
  info.target_info.color_target_descriptions = &target;
  info.target_info.num_color_targets = 1;
  SDL_GPUGraphicsPipeline* pipeline = SDL_CreateGPUGraphicsPipeline(gpu.device, &info);
  if (!pipeline) {
    Ostrel_SetRenderError("SDL_CreateGPUGraphicsPipeline failed for fullscreen target format %d: %s", (int)format,
                          SDL_GetError());
    return nullptr;
  }
  gpu.pipelines[gpu.pipeline_count++] = {format, blend_mode, copy, pipeline};
  return pipeline;
}

SDL_GPUGraphicsPipeline* Ostrel_CompositorPipeline(SDL_GPUTextureFormat format, int32_t blend_mode) {
  return CompositorPipeline(format, blend_mode, 0);
}

// ---- pixel upload ----

static void ReleaseSlot(OstrelPixelSlot* slot) {
  if (Device()) {
    if (slot->transfer_buffer) SDL_ReleaseGPUTransferBuffer(Device(), slot->transfer_buffer);
    if (slot->texture) SDL_ReleaseGPUTexture(Device(), slot->texture);
  }
  std::memset(slot, 0, sizeof *slot);
}

static void ReleasePicture(void);

void Ostrel_CompositorReleaseSlots(void) {
  for (OstrelPixelSlot& slot : Q().slots) ReleaseSlot(&slot);
  ReleasePicture();
  Q().presented.valid = 0;
}

static int EnsureSlot(OstrelPixelSlot* slot, SDL_GPUTextureFormat format, int32_t width, int32_t height, uint32_t size) {
  if (slot->texture && slot->format == format && slot->width == width && slot->height == height &&
      slot->transfer_buffer && slot->transfer_size >= size)
    return 1;
  ReleaseSlot(slot);
  SDL_GPUTextureCreateInfo texture_info;
  SDL_zero(texture_info);
  texture_info.type = SDL_GPU_TEXTURETYPE_2D;
  texture_info.format = format;
  texture_info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
  texture_info.width = (Uint32)width;
  texture_info.height = (Uint32)height;
  texture_info.layer_count_or_depth = 1;
  texture_info.num_levels = 1;
  slot->texture = SDL_CreateGPUTexture(Device(), &texture_info);
  if (!slot->texture) {
    Ostrel_SetRenderError("SDL_CreateGPUTexture failed for pixel frame: %s", SDL_GetError());
    return 0;
  }
  SDL_GPUTransferBufferCreateInfo buffer_info;
  SDL_zero(buffer_info);
  buffer_info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
  buffer_info.size = size;
  slot->transfer_buffer = SDL_CreateGPUTransferBuffer(Device(), &buffer_info);
  if (!slot->transfer_buffer) {
    Ostrel_SetRenderError("SDL_CreateGPUTransferBuffer failed for pixel frame: %s", SDL_GetError());
    ReleaseSlot(slot);
    return 0;
  }
  slot->format = format;
  slot->width = width;
  slot->height = height;
  slot->transfer_size = size;
  return 1;
}

static uint32_t RawPixel(const uint8_t* p, int bpp) {
  if (bpp == 1) return p[0];
  if (bpp == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Every 5-6-5 pixel as the four bytes SDL's own conversion makes of it in
// `space`, taken once from SDL itself: the Direct3D flight writes a whole
// 5-6-5 picture back to the GPU every frame, and SDL's general blit spent
// a fifth of the main thread on it. Null when SDL could not convert.
struct Rgb565Table {
  uint32_t whole[65536];
};

static const Rgb565Table* Rgb565TableFor(SDL_Colorspace space) {
  static Rgb565Table table;
  static SDL_Colorspace built_for = SDL_COLORSPACE_UNKNOWN;
  static bool built = false;
  if (built && built_for == space) return &table;
  static uint16_t every[65536];
  for (uint32_t v = 0; v < 65536; ++v) every[v] = (uint16_t)v;
  built = SDL_ConvertPixelsAndColorspace(256, 256, SDL_PIXELFORMAT_RGB565, space, 0, every, 512,
                                         SDL_PIXELFORMAT_RGBA32, space, 0, table.whole, 1024);
  built_for = space;
  return built ? &table : nullptr;
}

// A row of pixels of one or two bytes turned into four-byte pixels through
// `colours` (indexed by the pixel's value): four at a time where the
// machine's byte order lets one load hold them in order. Every software
// frame of a flight passes through here, and in the sanitizer build each
// memory access is a checked one: a pixel at a time, with a table of each
// channel (and each byte of a palette colour on its own), this took a third
// of a 16-bit flight's time there. Four pixels are one read, four table
// reads and two writes.
template <typename Pixel>
static void ConvertRow(const uint8_t* row, uint8_t* dst, int32_t width, const uint32_t* colours) {
  int32_t x = 0;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  constexpr int kBits = 8 * (int)sizeof(Pixel);
  constexpr uint32_t kMask = (1u << kBits) - 1;
  // Read whole: filled in part, the next read of it waited for the store.
  using Four = std::conditional_t<sizeof(Pixel) == 1, uint32_t, uint64_t>;
  static_assert(sizeof(Four) == 4 * sizeof(Pixel));
  for (; x + 4 <= width; x += 4) {
    Four four;
    std::memcpy(&four, row + (size_t)x * sizeof(Pixel), sizeof four);
    const uint64_t low = colours[four & kMask] | (uint64_t)colours[four >> kBits & kMask] << 32;
    const uint64_t high = colours[four >> 2 * kBits & kMask] | (uint64_t)colours[four >> 3 * kBits & kMask] << 32;
    std::memcpy(dst + (size_t)x * 4, &low, 8);
    std::memcpy(dst + (size_t)x * 4 + 8, &high, 8);
  }
#endif
  for (; x < width; ++x) {
    Pixel v;
    std::memcpy(&v, row + (size_t)x * sizeof(Pixel), sizeof(Pixel));
    std::memcpy(dst + (size_t)x * 4, &colours[v], 4);
  }
}

static int ConvertRgb565(const OstrelPixelLayerDesc* d, SDL_Colorspace space, uint8_t* out) {
  const Rgb565Table* t = Rgb565TableFor(space);
  if (!t) return 0;
  for (int32_t y = 0; y < d->height; ++y)
    ConvertRow<uint16_t>((const uint8_t*)d->pixels + (size_t)y * (size_t)d->pitch, out + (size_t)y * (size_t)d->width * 4,
                         d->width, t->whole);
  return 1;
}

// Converts a pixel frame into tightly packed red, green, blue, alpha bytes.
static int ConvertPixelFrame(const OstrelPixelLayerDesc* d, uint8_t* out) {
  const int bpp = Ostrel_PixelFormatBytes(d->format);
  const uint8_t* src = (const uint8_t*)d->pixels;
  const size_t row_bytes = (size_t)d->width * 4;
  if (d->format == OSTREL_PIXEL_INDEX8) {
    // The palette's colours as whole pixels, the key's transparent.
    uint32_t colours[256];
    std::memcpy(colours, d->palette, sizeof colours);
    if (d->color_key_enabled) ((uint8_t*)&colours[d->color_key & 0xff])[3] = 0;
    for (int32_t y = 0; y < d->height; ++y)
      ConvertRow<uint8_t>(src + (size_t)y * (size_t)d->pitch, out + (size_t)y * row_bytes, d->width, colours);
  } else if (d->format == OSTREL_PIXEL_ABGR8888 && !d->color_key_enabled) {
    for (int32_t y = 0; y < d->height; ++y)
      std::memcpy(out + (size_t)y * row_bytes, src + (size_t)y * (size_t)d->pitch, row_bytes);
  } else {
    SDL_Colorspace space =
        d->content_encoding == OSTREL_CONTENT_LINEAR && !d->raw ? SDL_COLORSPACE_SRGB_LINEAR : SDL_COLORSPACE_SRGB;
    if (d->format == OSTREL_PIXEL_RGB565) {
      if (!ConvertRgb565(d, space, out)) return 0;
    } else if (!SDL_ConvertPixelsAndColorspace(d->width, d->height, Ostrel_PixelFormatToSdl(d->format), space, 0,
                                               d->pixels, d->pitch, SDL_PIXELFORMAT_RGBA32, space, 0, out,
                                               (int)row_bytes)) {
      return 0;
    }
    if (d->color_key_enabled) {
      for (int32_t y = 0; y < d->height; ++y) {
        const uint8_t* row = src + (size_t)y * (size_t)d->pitch;
        uint8_t* dst = out + (size_t)y * row_bytes;
        for (int32_t x = 0; x < d->width; ++x)
          if (RawPixel(row + (size_t)x * bpp, bpp) == d->color_key) dst[(size_t)x * 4 + 3] = 0;
      }
    }
  }
  if (d->coverage) {
    size_t coverage_pitch = d->coverage_pitch >= 1 ? (size_t)d->coverage_pitch : (size_t)d->width;
    for (int32_t y = 0; y < d->height; ++y) {
      const uint8_t* mask = d->coverage + (size_t)y * coverage_pitch;
      uint8_t* dst = out + (size_t)y * row_bytes;
      for (int32_t x = 0; x < d->width; ++x) {
        uint8_t m = mask[x];
        uint8_t& alpha = dst[(size_t)x * 4 + 3];
        if (m == 0)
          alpha = 0;
        else if (m != 255)
          alpha = (uint8_t)((alpha * m + 127) / 255);
      }
    }
  }
  return 1;
}

static int PixelFrameUsable(const OstrelPixelLayerDesc* d) {
  int bpp = Ostrel_PixelFormatBytes(d->format);
  return bpp != 0 && d->pixels && d->width > 0 && d->height > 0 && (int64_t)d->pitch >= (int64_t)d->width * bpp &&
         (uint64_t)d->width * (uint64_t)d->height * 4 <= 0xFFFFFFFFull &&
         (d->format != OSTREL_PIXEL_INDEX8 || d->palette);
}

// Whether a slot holds a layer's pixels as they were at `generation`.
static bool SlotHolds(const OstrelPixelSlot& slot, const OstrelPixelLayerDesc& d, uint32_t generation) {
  return slot.has_identity && slot.generation == generation && slot.pixels == d.pixels &&
         slot.source_format == d.format && slot.raw == (d.raw != 0) && slot.color_key_enabled == (d.color_key_enabled != 0) &&
         slot.color_key == d.color_key && !slot.coverage && !d.coverage;
}

// The frame region a layer says changed since its generation `changed_since`,
// when it says one and the region lies inside the frame (a layer with a
// coverage mask uploads whole every time, so it has none).
static bool LayerChangedRegion(const OstrelPixelLayerDesc& d, OstrelRect* out) {
  if (!d.partial_updates || d.coverage || d.changed_width <= 0 || d.changed_height <= 0 || d.changed_x < 0 ||
      d.changed_y < 0 || d.changed_x > d.width - d.changed_width || d.changed_y > d.height - d.changed_height)
    return false;
  *out = OstrelRect{d.changed_x, d.changed_y, d.changed_width, d.changed_height};
  return true;
}

// Brings a slot's texture up to date with a pixel frame: no upload when
// unchanged, the changed region alone when the slot holds the generation
// the layer's change is counted from, the whole frame otherwise.
static int UploadPixelSlot(SDL_GPUCommandBuffer* command_buffer, OstrelPixelSlot* slot, const OstrelPixelLayerDesc* d) {
  if (!PixelFrameUsable(d)) {
    Ostrel_SetRenderError("Unsupported or invalid Ostrel pixel frame format");
    return 0;
  }
  SDL_GPUTextureFormat format = d->raw || d->content_encoding == OSTREL_CONTENT_LINEAR
                                    ? SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM
                                    : SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB;
  uint32_t size = (uint32_t)d->width * (uint32_t)d->height * 4;
  if (!EnsureSlot(slot, format, d->width, d->height, size)) return 0;
  int raw = d->raw != 0, keyed = d->color_key_enabled != 0;
  if (SlotHolds(*slot, *d, d->content_generation)) return 1;
  OstrelRect region = {0, 0, d->width, d->height};
  const bool partial = SlotHolds(*slot, *d, d->changed_since) && LayerChangedRegion(*d, &region);
  OstrelPixelLayerDesc part = *d;  // the pixels of the region uploaded
  part.pixels = (const uint8_t*)d->pixels + (size_t)region.y * (size_t)d->pitch +
                (size_t)region.x * (size_t)Ostrel_PixelFormatBytes(d->format);
  part.width = region.width;
  part.height = region.height;
  uint8_t* mapped = (uint8_t*)SDL_MapGPUTransferBuffer(Device(), slot->transfer_buffer, true);
  if (!mapped) {
    Ostrel_SetRenderError("SDL_MapGPUTransferBuffer failed for pixel frame: %s", SDL_GetError());
    return 0;
  }
  int converted = ConvertPixelFrame(&part, mapped);
  SDL_UnmapGPUTransferBuffer(Device(), slot->transfer_buffer);
  if (!converted) {
    slot->has_identity = 0;
    Ostrel_SetRenderError("Unsupported or invalid Ostrel pixel frame format");
    return 0;
  }
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
  if (!copy) {
    slot->has_identity = 0;
    Ostrel_SetRenderError("SDL_BeginGPUCopyPass failed for pixel frame: %s", SDL_GetError());
    return 0;
  }
  SDL_GPUTextureTransferInfo source;
  SDL_zero(source);
  source.transfer_buffer = slot->transfer_buffer;
  source.pixels_per_row = (Uint32)region.width;
  source.rows_per_layer = (Uint32)region.height;
  SDL_GPUTextureRegion destination;
  SDL_zero(destination);
  destination.texture = slot->texture;
  destination.x = (Uint32)region.x;
  destination.y = (Uint32)region.y;
  destination.w = (Uint32)region.width;
  destination.h = (Uint32)region.height;
  destination.d = 1;
  // A partial upload keeps the rest of the texture: it may not be cycled.
  SDL_UploadToGPUTexture(copy, &source, &destination, !partial);
  SDL_EndGPUCopyPass(copy);
  slot->has_identity = 1;
  slot->generation = d->content_generation;
  slot->pixels = d->pixels;
  slot->source_format = d->format;
  slot->raw = raw;
  slot->color_key_enabled = keyed;
  slot->color_key = d->color_key;
  slot->coverage = d->coverage;
  slot->uploads++;
  slot->partial_uploads += partial;
  return 1;
}

// ---- drawing ----

struct CompositorTarget {
  SDL_GPUTexture* texture;
  SDL_GPUTextureFormat format;
  int32_t width, height;
  float sdr_scale;
  float sdr_gamma;
  OstrelRect drawn;  // the part of the target drawn; width 0: all of it
};

// Targets that store encoded values get sRGB-encoded output from the shader;
// sRGB and float targets get linear light.
static float TargetStoresEncoded(SDL_GPUTextureFormat format) {
  return format == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM || format == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM ||
                 format == SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM
             ? 1.0f
             : 0.0f;
}

static float SourceEncoding(int32_t encoding, int sampled_srgb) {
  if (encoding == OSTREL_CONTENT_SRGB) return sampled_srgb ? 2.0f : 1.0f;
  if (encoding == OSTREL_CONTENT_LINEAR_SDR) return 2.0f;
  return 0.0f;
}

struct DrawParams {
  SDL_GPUTexture* texture;
  SDL_GPUSampler* sampler;
  int32_t blend_mode;
  OstrelRect dest;
  int has_clip;
  OstrelRect clip;
  float encoding;
  float filter_flag;
  int raw;                   // the values are stored as they are sampled
  const float* tint;         // null: none
  const float* tint_offset;  // null: none
};

static int Intersect(OstrelRect* a, const OstrelRect& b) {
  int64_t x0 = SDL_max(a->x, b.x), y0 = SDL_max(a->y, b.y);
  int64_t x1 = SDL_min((int64_t)a->x + a->width, (int64_t)b.x + b.width);
  int64_t y1 = SDL_min((int64_t)a->y + a->height, (int64_t)b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return 0;
  *a = OstrelRect{(int32_t)x0, (int32_t)y0, (int32_t)(x1 - x0), (int32_t)(y1 - y0)};
  return 1;
}

static int CompositorDraw(OstrelRenderPass* pass, const CompositorTarget& target, const DrawParams& p) {
  const bool encode = !p.raw && TargetStoresEncoded(target.format) > 0.0f;
  // Values stored as sampled (no decoding, tint or encoding): the copying
  // shader, which gives the same values for a fraction of the work.
  const bool copy = p.encoding == 0.0f && !p.tint && !p.tint_offset && !encode;
  SDL_GPUGraphicsPipeline* pipeline = CompositorPipeline(target.format, p.blend_mode, copy);
  if (!pass || !pass->pass || !p.texture || !p.sampler || !pipeline) return 0;
  // A layer whose mapped size truncates to 0 pixels (a small layer in a small
  // window) shows nothing, like an empty scissor: skipped, where failing the
  // draw would fail the whole present and end the run.
  if (p.dest.width <= 0 || p.dest.height <= 0) return 1;
  OstrelRect scissor = p.dest;
  if (p.has_clip && p.clip.width > 0 && p.clip.height > 0 && !Intersect(&scissor, p.clip)) return 1;
  if (!Intersect(&scissor, OstrelRect{0, 0, target.width, target.height})) return 1;
  if (target.drawn.width > 0 && !Intersect(&scissor, target.drawn)) return 1;
  SDL_BindGPUGraphicsPipeline(pass->pass, pipeline);
  SDL_GPUTextureSamplerBinding binding = {p.texture, p.sampler};
  SDL_BindGPUFragmentSamplers(pass->pass, 0, &binding, 1);
  float uniforms[12] = {
      p.encoding,
      p.filter_flag,
      target.sdr_scale > 0.0f ? target.sdr_scale : 1.0f,
      target.sdr_gamma > 0.0f ? target.sdr_gamma : 0.0f,
      p.tint ? p.tint[0] : 1.0f,
      p.tint ? p.tint[1] : 1.0f,
      p.tint ? p.tint[2] : 1.0f,
      p.tint ? p.tint[3] : 1.0f,
      p.tint_offset ? p.tint_offset[0] : 0.0f,
      p.tint_offset ? p.tint_offset[1] : 0.0f,
      p.tint_offset ? p.tint_offset[2] : 0.0f,
      // A raw layer's values go into the target unchanged: encoding them for
      // a target that stores encoded values would brighten them each time
      // they are composed (a surface read back and composed again drifts
      // toward white).
      encode ? 1.0f : 0.0f,
  };
  Ostrel_BindUniformData(pass, 1, 0, uniforms, sizeof uniforms);
  SDL_Rect rect = {scissor.x, scissor.y, scissor.width, scissor.height};
  SDL_SetGPUScissor(pass->pass, &rect);
  SDL_GPUViewport viewport = {(float)p.dest.x, (float)p.dest.y, (float)p.dest.width, (float)p.dest.height, 0.0f, 1.0f};
  SDL_SetGPUViewport(pass->pass, &viewport);
  SDL_DrawGPUPrimitives(pass->pass, 3, 1, 0, 0);
  return 1;
}

static DrawParams PixelDrawParams(const OstrelPixelLayerDesc& d, const OstrelPixelSlot& slot) {
  DrawParams p;
  std::memset(&p, 0, sizeof p);
  p.texture = slot.texture;
  p.sampler = d.filter == OSTREL_FILTER_NEAREST ? g_ostrelGpu.nearest_sampler : g_ostrelGpu.linear_sampler;
  p.blend_mode = d.blend_mode;
  p.filter_flag = d.filter == OSTREL_FILTER_SHARP ? 1.0f : 0.0f;
  p.encoding = SourceEncoding(d.raw ? OSTREL_CONTENT_LINEAR : d.content_encoding,
                              slot.format == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB);
  p.raw = d.raw != 0;
  p.tint = d.has_tint ? d.tint : nullptr;
  return p;
}

// Places a layer's logical destination, and its clip when it has one, inside the presentation rectangle.
static void PlaceLayer(DrawParams* p, OstrelRect dest, OstrelRect clip, const OstrelRect& present, int32_t lw,
                       int32_t lh) {
  p->dest = Ostrel_MapLogicalRect(dest, present, lw, lh);
  p->has_clip = clip.width > 0 && clip.height > 0;
  if (p->has_clip) p->clip = Ostrel_MapLogicalRect(clip, present, lw, lh);
}

static void EndAndCancel(SDL_GPURenderPass* pass, SDL_GPUCommandBuffer* command_buffer) {
  if (pass) SDL_EndGPURenderPass(pass);
  SDL_CancelGPUCommandBuffer(command_buffer);
}

// Begins a single-target pass into `texture` and sets `pass` up for the compositor's draws; on failure the
// command buffer is cancelled and `purpose` names the pass in the error.
static int BeginCompositorPass(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* texture, SDL_FColor clear_color,
                               SDL_GPULoadOp load_op, float rgb_scale, const char* purpose, OstrelRenderPass* pass) {
  SDL_GPUColorTargetInfo color;
  SDL_zero(color);
  color.texture = texture;
  color.clear_color = clear_color;
  color.load_op = load_op;
  color.store_op = SDL_GPU_STOREOP_STORE;
  SDL_GPURenderPass* sdl_pass = SDL_BeginGPURenderPass(command_buffer, &color, 1, nullptr);
  if (!sdl_pass) {
    Ostrel_SetRenderError("SDL_BeginGPURenderPass failed for %s: %s", purpose, SDL_GetError());
    SDL_CancelGPUCommandBuffer(command_buffer);
    return 0;
  }
  std::memset(pass, 0, sizeof *pass);
  pass->sdl_command_buffer = command_buffer;
  pass->pass = sdl_pass;
  pass->output_rgb_scale = rgb_scale;
  pass->sample_count = 1;
  pass->borrowed = 1;  // a record on the compositor's stack: a direct layer that ends it is refused
  return 1;
}

// Clears the target and draws every queued layer, or with `load` draws them
// over what the target holds inside `target.drawn` alone; the pass is ended
// on success, the command buffer cancelled on failure.
static int DrawQueuedLayers(SDL_GPUCommandBuffer* command_buffer, const CompositorTarget& target, bool load = false) {
  OstrelRect present;
  Ostrel_ComputePresentationRect(target.width, target.height, &present);
  const float* clear = g_ostrel.clear_color;
  SDL_FColor clear_color = {clear[0] * target.sdr_scale, clear[1] * target.sdr_scale, clear[2] * target.sdr_scale,
                            clear[3]};
  OstrelRenderPass pass;
  if (!BeginCompositorPass(command_buffer, target.texture, clear_color,
                           load ? SDL_GPU_LOADOP_LOAD : SDL_GPU_LOADOP_CLEAR, target.sdr_scale, "presentation", &pass))
    return 0;
  SDL_GPURenderPass* sdl_pass = pass.pass;
  const int32_t lw = g_ostrel.window.logical_width, lh = g_ostrel.window.logical_height;

  for (int32_t i = 0; i < Q().count; ++i) {
    OstrelLayer& layer = Q().layers[i];
    if (layer.kind == OSTREL_LAYER_PIXEL) {
      const OstrelPixelLayerDesc& d = layer.pixel;
      DrawParams p = PixelDrawParams(d, Q().slots[layer.pixel_slot]);
      PlaceLayer(&p, OstrelRect{d.dest_x, d.dest_y, d.dest_width, d.dest_height},
                 OstrelRect{d.clip_x, d.clip_y, d.clip_width, d.clip_height}, present, lw, lh);
      if (!CompositorDraw(&pass, target, p)) {
        Ostrel_SetRenderError("Failed to record pixel layer %d for presentation", i);
        EndAndCancel(sdl_pass, command_buffer);
        return 0;
      }
    } else if (layer.kind == OSTREL_LAYER_TEXTURE) {
      const OstrelTextureLayerDesc& d = layer.texture;
      DrawParams p;
      std::memset(&p, 0, sizeof p);
      p.texture = d.texture ? d.texture->texture : nullptr;
      p.sampler = g_ostrelGpu.linear_sampler;
      p.blend_mode = d.blend_mode;
      p.filter_flag = 1.0f;
      p.encoding = SourceEncoding(d.content_encoding, d.texture && Ostrel_TextureFormatIsSrgb(d.texture->format));
      p.tint = d.has_tint ? d.tint : nullptr;
      p.tint_offset = d.has_tint ? d.tint_offset : nullptr;
      PlaceLayer(&p, OstrelRect{d.dest_x, d.dest_y, d.dest_width, d.dest_height},
                 OstrelRect{d.clip_x, d.clip_y, d.clip_width, d.clip_height}, present, lw, lh);
      if (!CompositorDraw(&pass, target, p)) {
        Ostrel_SetRenderError("Failed to record texture layer %d for presentation", i);
        EndAndCancel(sdl_pass, command_buffer);
        return 0;
      }
    } else if (layer.kind == OSTREL_LAYER_SWAPCHAIN) {
      const OstrelSwapchainLayerDesc& d = layer.swapchain;
      if (present.x != 0 || present.y != 0 || present.width != target.width || present.height != target.height ||
          d.required_width != target.width || d.required_height != target.height) {
        Ostrel_LogWarn("ostrel", "skipping direct swapchain layer: required %dx%d, acquired %ux%u", d.required_width,
                       d.required_height, (unsigned)target.width, (unsigned)target.height);
        continue;
      }
      SDL_GPUViewport viewport = {0.0f, 0.0f, (float)target.width, (float)target.height, 0.0f, 1.0f};
      SDL_SetGPUViewport(sdl_pass, &viewport);
      SDL_Rect whole = {0, 0, target.width, target.height};
      SDL_SetGPUScissor(sdl_pass, &whole);
      OstrelCommandBuffer borrowed;
      Ostrel_WrapCommandBuffer(&borrowed, command_buffer);
      borrowed.render_pass_open = 1;
      pass.command_buffer = &borrowed;
      OstrelRenderTarget swapchain;
      std::memset(&swapchain, 0, sizeof swapchain);
      swapchain.texture = target.texture;
      swapchain.width = target.width;
      swapchain.height = target.height;
      swapchain.mip_count = 1;
      swapchain.layer_count = 1;
      swapchain.format = Ostrel_TextureFormatFromSwapchain(target.format);
      swapchain.usage = OSTREL_TEXTURE_USAGE_COLOR_TARGET;
      swapchain.sample_count = 1;
      d.callback(&borrowed, &pass, &swapchain, (uint32_t)target.width, (uint32_t)target.height, d.user);
      pass.command_buffer = nullptr;
      if (borrowed.failed) {
        if (borrowed.failure_reason[0]) Ostrel_SetRenderError("%s", borrowed.failure_reason);
        EndAndCancel(sdl_pass, command_buffer);
        return 0;
      }
    }
  }
  SDL_EndGPURenderPass(sdl_pass);
  return 1;
}

static int UploadQueuedPixelLayers(SDL_GPUCommandBuffer* command_buffer) {
  for (int32_t i = 0; i < Q().count; ++i) {
    OstrelLayer& layer = Q().layers[i];
    if (layer.kind != OSTREL_LAYER_PIXEL) continue;
    if (!UploadPixelSlot(command_buffer, &Q().slots[layer.pixel_slot], &layer.pixel)) {
      Ostrel_SetRenderError("Failed to upload pixel layer %d for presentation", i);
      SDL_CancelGPUCommandBuffer(command_buffer);
      return 0;
    }
  }
  return 1;
}

// ---- unchanged frames ----

// A pixel layer that draws what the same layer drew last time: the same
// pixels under the same generation (so its slot does not upload), at the
// same place, with the same blend, filter, tint and clip. A layer with a
// coverage mask uploads every time, so it never is the same.
static bool SamePixelLayer(const OstrelPixelLayerDesc& a, const OstrelPixelLayerDesc& b) {
  return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.pitch == b.pitch &&
         a.format == b.format && a.content_encoding == b.content_encoding &&
         a.content_generation == b.content_generation && a.dest_x == b.dest_x && a.dest_y == b.dest_y &&
         a.dest_width == b.dest_width && a.dest_height == b.dest_height && a.blend_mode == b.blend_mode &&
         a.filter == b.filter && a.raw == b.raw && a.color_key_enabled == b.color_key_enabled &&
         a.color_key == b.color_key && !a.coverage && !b.coverage && a.has_tint == b.has_tint &&
         (!a.has_tint || std::memcmp(a.tint, b.tint, sizeof a.tint) == 0) && a.clip_x == b.clip_x &&
         a.clip_y == b.clip_y && a.clip_width == b.clip_width && a.clip_height == b.clip_height;
}

// The queue and the window as the frame would be drawn now.
static OstrelPresentedFrame CurrentFrame(void) {
  OstrelPresentedFrame f;
  std::memset(&f, 0, sizeof f);
  f.valid = 1;
  f.count = Q().count;
  std::memcpy(f.layers, Q().layers, sizeof(OstrelLayer) * (size_t)Q().count);
  WindowPixelSize(&f.window_width, &f.window_height);
  f.logical_width = g_ostrel.window.logical_width;
  f.logical_height = g_ostrel.window.logical_height;
  f.presentation_mode = g_ostrel.window.presentation_mode;
  f.composition = (int32_t)g_ostrelGpu.composition;
  std::memcpy(f.clear_color, g_ostrel.clear_color, sizeof f.clear_color);
  const int hdr = g_ostrelGpu.composition == OSTREL_COMPOSITION_HDR_EXTENDED_LINEAR;
  f.sdr_scale = hdr ? Ostrel_OutputSdrWhiteLevel() : 1.0f;
  f.sdr_gamma = hdr ? g_ostrelGpu.sdr_content_gamma : 0.0f;
  return f;
}

// Whether the window already shows `now`. A texture can be drawn into
// without the compositor knowing and a direct layer draws what it likes,
// so a frame with either is always drawn.
static bool SameWindow(const OstrelPresentedFrame& last, const OstrelPresentedFrame& now) {
  return last.valid && last.count == now.count && last.window_width == now.window_width &&
         last.window_height == now.window_height && last.logical_width == now.logical_width &&
         last.logical_height == now.logical_height && last.presentation_mode == now.presentation_mode &&
         last.composition == now.composition && last.sdr_scale == now.sdr_scale && last.sdr_gamma == now.sdr_gamma &&
         std::memcmp(last.clear_color, now.clear_color, sizeof now.clear_color) == 0;
}

static bool AlreadyShown(const OstrelPresentedFrame& now) {
  const OstrelPresentedFrame& last = Q().presented;
  if (!SameWindow(last, now)) return false;
  for (int32_t i = 0; i < now.count; ++i) {
    const OstrelLayer &a = last.layers[i], &b = now.layers[i];
    if (a.kind != b.kind) return false;
    if (b.kind == OSTREL_LAYER_DROPPED) continue;
    if (b.kind != OSTREL_LAYER_PIXEL || a.pixel_slot != b.pixel_slot || !SamePixelLayer(a.pixel, b.pixel))
      return false;
  }
  return true;
}

void Ostrel_InvalidatePresentedFrame(void) { Q().presented.valid = 0; }

// ---- partial composition ----

// The window's picture as last composed, kept for frames whose pixel layers
// change a few pixels at a time: such a frame is drawn into it, in the
// changed region alone when it can be, and copied into the swapchain (whose
// images come back with their contents undefined, each a few frames old).
struct KeptPicture {
  SDL_GPUTexture* texture;
  SDL_GPUTextureFormat format;
  int32_t width, height;
  bool current;  // it holds the frame last presented
  // Where a region of it is read back for the window surface.
  SDL_GPUTransferBuffer* download;
  uint32_t download_size;
};
static KeptPicture g_picture;

static void ReleasePicture(void) {
  if (g_picture.texture && Device()) SDL_ReleaseGPUTexture(Device(), g_picture.texture);
  if (g_picture.download && Device()) SDL_ReleaseGPUTransferBuffer(Device(), g_picture.download);
  g_picture = KeptPicture{};
}

// A frame is composed through the kept picture when one of its pixel layers
// asks for it and every layer is one whose content the compositor knows.
static bool KeepsPicture(const OstrelPresentedFrame& now) {
  bool asked = false;
  for (int32_t i = 0; i < now.count; ++i) {
    const OstrelLayer& layer = now.layers[i];
    if (layer.kind == OSTREL_LAYER_DROPPED) continue;
    if (layer.kind != OSTREL_LAYER_PIXEL) return false;
    asked = asked || layer.pixel.partial_updates;
  }
  return asked;
}

// Makes the kept picture a texture of the swapchain's format and size; a
// new one holds nothing yet (`current` false).
static int EnsurePicture(SDL_GPUTextureFormat format, int32_t width, int32_t height) {
  if (g_picture.texture && g_picture.format == format && g_picture.width == width && g_picture.height == height)
    return 1;
  ReleasePicture();
  g_picture.current = false;
  SDL_GPUTextureCreateInfo info;
  SDL_zero(info);
  info.type = SDL_GPU_TEXTURETYPE_2D;
  info.format = format;
  info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
  info.width = (Uint32)width;
  info.height = (Uint32)height;
  info.layer_count_or_depth = 1;
  info.num_levels = 1;
  g_picture.texture = SDL_CreateGPUTexture(Device(), &info);
  if (!g_picture.texture) {
    Ostrel_SetRenderError("SDL_CreateGPUTexture failed for the window's picture: %s", SDL_GetError());
    return 0;
  }
  g_picture.format = format;
  g_picture.width = width;
  g_picture.height = height;
  return 1;
}

static OstrelRect Union(const OstrelRect& a, const OstrelRect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  const int32_t x0 = SDL_min(a.x, b.x), y0 = SDL_min(a.y, b.y);
  const int32_t x1 = SDL_max(a.x + a.width, b.x + b.width), y1 = SDL_max(a.y + a.height, b.y + b.height);
  return OstrelRect{x0, y0, x1 - x0, y1 - y0};
}

// The window pixels whose colour may depend on a changed frame region of a
// layer drawn at `dest` (window pixels). A window pixel's sample reaches
// the texels beside the one under its centre (linear and sharp filtering),
// so the region grows by a texel, and by a pixel for the rounding.
static OstrelRect ChangedWindowPixels(const OstrelPixelLayerDesc& d, const OstrelRect& changed, const OstrelRect& dest) {
  const int64_t tx0 = SDL_max(changed.x - 1, 0), tx1 = SDL_min(changed.x + changed.width + 1, d.width);
  const int64_t ty0 = SDL_max(changed.y - 1, 0), ty1 = SDL_min(changed.y + changed.height + 1, d.height);
  const int64_t x0 = dest.x + tx0 * dest.width / d.width - 1, y0 = dest.y + ty0 * dest.height / d.height - 1;
  const int64_t x1 = dest.x + (tx1 * dest.width + d.width - 1) / d.width + 1;
  const int64_t y1 = dest.y + (ty1 * dest.height + d.height - 1) / d.height + 1;
  OstrelRect region = {(int32_t)x0, (int32_t)y0, (int32_t)(x1 - x0), (int32_t)(y1 - y0)};
  if (!Intersect(&region, dest)) region = OstrelRect{0, 0, 0, 0};
  return region;
}

// The window region to draw again for `now` when the window shows `last`:
// the frames differ only in pixel layers that name what changed since the
// generation `last` drew, the bottom layer is opaque and covers that region
// (so the clear colour shows in none of it), and the region is small (a
// large change is drawn whole). False: draw the whole frame.
static bool ChangedWindowRegion(const OstrelPresentedFrame& last, const OstrelPresentedFrame& now, OstrelRect* out) {
  if (!SameWindow(last, now) || now.window_width <= 0 || now.window_height <= 0) return false;
  OstrelRect present;
  Ostrel_ComputePresentationRect(now.window_width, now.window_height, &present);
  OstrelRect region = {0, 0, 0, 0}, bottom = {0, 0, 0, 0};
  bool have_bottom = false;
  for (int32_t i = 0; i < now.count; ++i) {
    const OstrelLayer &a = last.layers[i], &b = now.layers[i];
    if (a.kind != b.kind) return false;
    if (b.kind == OSTREL_LAYER_DROPPED) continue;
    if (b.kind != OSTREL_LAYER_PIXEL || a.pixel_slot != b.pixel_slot) return false;
    DrawParams placed;
    std::memset(&placed, 0, sizeof placed);
    PlaceLayer(&placed, OstrelRect{b.pixel.dest_x, b.pixel.dest_y, b.pixel.dest_width, b.pixel.dest_height},
               OstrelRect{b.pixel.clip_x, b.pixel.clip_y, b.pixel.clip_width, b.pixel.clip_height}, present,
               now.logical_width, now.logical_height);
    OstrelRect drawn = placed.dest;
    if (placed.has_clip && !Intersect(&drawn, placed.clip)) drawn = OstrelRect{0, 0, 0, 0};
    if (!have_bottom) {
      if (b.pixel.blend_mode != OSTREL_BLEND_OPAQUE) return false;
      bottom = drawn;
      have_bottom = true;
    }
    if (SamePixelLayer(a.pixel, b.pixel)) continue;
    OstrelPixelLayerDesc before = b.pixel;
    before.content_generation = a.pixel.content_generation;
    OstrelRect changed;
    if (b.pixel.changed_since != a.pixel.content_generation || !SamePixelLayer(a.pixel, before) ||
        !LayerChangedRegion(b.pixel, &changed))
      return false;
    OstrelRect pixels = ChangedWindowPixels(b.pixel, changed, placed.dest);
    if (placed.has_clip && !Intersect(&pixels, placed.clip)) continue;
    if (pixels.width > 0) region = Union(region, pixels);
  }
  if (region.width <= 0) return false;  // nothing visible changed: drawn whole, as before
  OstrelRect covered = region;
  if (!Intersect(&covered, bottom) || covered.x != region.x || covered.y != region.y ||
      covered.width != region.width || covered.height != region.height)
    return false;
  // A change over more than a quarter of the window is drawn whole.
  if ((int64_t)region.width * region.height * 4 > (int64_t)now.window_width * now.window_height) return false;
  *out = region;
  return true;
}

// ---- presents through the window surface ----

// Whether the kept picture's bytes are the window surface's: blue, green,
// red and a fourth byte the surface ignores or keeps opaque. An encoding
// target's bytes are what the swapchain would have been sent.
static bool SurfaceTakesPicture(const SDL_Surface* surface, SDL_GPUTextureFormat picture) {
  return (surface->format == SDL_PIXELFORMAT_XRGB8888 || surface->format == SDL_PIXELFORMAT_ARGB8888) &&
         (picture == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM || picture == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM_SRGB);
}

static int EnsureDownload(uint32_t size) {
  if (g_picture.download && g_picture.download_size >= size) return 1;
  if (g_picture.download) SDL_ReleaseGPUTransferBuffer(Device(), g_picture.download);
  SDL_GPUTransferBufferCreateInfo info;
  SDL_zero(info);
  info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
  info.size = size;
  g_picture.download = SDL_CreateGPUTransferBuffer(Device(), &info);
  g_picture.download_size = g_picture.download ? size : 0;
  if (!g_picture.download)
    Ostrel_SetRenderError("SDL_CreateGPUTransferBuffer failed for the window's picture: %s", SDL_GetError());
  return g_picture.download ? 1 : 0;
}

// Presents `now`, a frame of pixel layers, through the window surface (see
// PresentsThroughWindowSurface): drawn into the kept picture, in `changed`
// alone when `partial`, then that region read back and put on the window.
// 1 presented, 0 failed, -1 the surface cannot take it (another size or
// format): the caller presents through the swapchain.
static int PresentThroughWindowSurface(const OstrelPresentedFrame& now, bool partial, const OstrelRect& changed) {
  SDL_Window* window = g_ostrel.window.window;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  const SDL_GPUTextureFormat format = g_ostrelGpu.swapchain_format;
  if (!surface || surface->w != now.window_width || surface->h != now.window_height ||
      !SurfaceTakesPicture(surface, format))
    return -1;
  const bool same_picture = g_picture.texture && g_picture.format == format && g_picture.width == surface->w &&
                            g_picture.height == surface->h;
  if (!EnsurePicture(format, surface->w, surface->h)) return 0;
  partial = partial && same_picture;
  const OstrelRect region = partial ? changed : OstrelRect{0, 0, surface->w, surface->h};
  if (!EnsureDownload((uint32_t)region.width * (uint32_t)region.height * 4u)) return 0;
  SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(Device());
  if (!command_buffer) {
    Ostrel_SetRenderError("SDL_AcquireGPUCommandBuffer failed for presentation: %s", SDL_GetError());
    return 0;
  }
  if (!UploadQueuedPixelLayers(command_buffer)) return 0;
  CompositorTarget target = {g_picture.texture, format, surface->w, surface->h, 1.0f, 0.0f,
                             partial ? changed : OstrelRect{0, 0, 0, 0}};
  if (!DrawQueuedLayers(command_buffer, target, partial)) return 0;
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
  SDL_GPUTextureRegion source;
  SDL_zero(source);
  source.texture = g_picture.texture;
  source.x = (Uint32)region.x;
  source.y = (Uint32)region.y;
  source.w = (Uint32)region.width;
  source.h = (Uint32)region.height;
  source.d = 1;
  SDL_GPUTextureTransferInfo destination;
  SDL_zero(destination);
  destination.transfer_buffer = g_picture.download;
  destination.pixels_per_row = (Uint32)region.width;
  destination.rows_per_layer = (Uint32)region.height;
  SDL_DownloadFromGPUTexture(copy, &source, &destination);
  SDL_EndGPUCopyPass(copy);
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(command_buffer);
  if (!fence || !SDL_WaitForGPUFences(Device(), true, &fence, 1)) {
    Ostrel_SetRenderError("reading back the window's picture failed: %s", SDL_GetError());
    if (fence) SDL_ReleaseGPUFence(Device(), fence);
    return 0;
  }
  Ostrel_ForgetPresentFence();
  g_presentFence = fence;
  g_workShown = true;  // the marked work was done before this present's fence
  const uint8_t* pixels = (const uint8_t*)SDL_MapGPUTransferBuffer(Device(), g_picture.download, false);
  if (!pixels) {
    Ostrel_SetRenderError("mapping the window's picture failed: %s", SDL_GetError());
    return 0;
  }
  const size_t row = (size_t)region.width * 4;
  for (int32_t y = 0; y < region.height; ++y)
    std::memcpy((uint8_t*)surface->pixels + (size_t)(region.y + y) * (size_t)surface->pitch + (size_t)region.x * 4,
                pixels + (size_t)y * row, row);
  SDL_UnmapGPUTransferBuffer(Device(), g_picture.download);
  const SDL_Rect rect = {region.x, region.y, region.width, region.height};
  if (!SDL_UpdateWindowSurfaceRects(window, &rect, 1)) {
    Ostrel_SetRenderError("SDL_UpdateWindowSurfaceRects failed: %s", SDL_GetError());
    return 0;
  }
  ++Q().stats.compositions;
  Q().stats.partial += partial;
  ++Q().stats.window_surface;
  Q().presented = now;
  g_picture.current = true;
  return 1;
}

int Ostrel_Present(void) {
  if (!g_ostrel.initialised || !Device()) {
    Ostrel_SetRenderError("Ostrel_Present called without an initialized GPU device");
    return 0;
  }
  if (Q().count == 0) {
    g_workShown = g_workShown || Signalled(g_workFence);
    return 1;
  }
  // The window keeps the picture it was last sent: a frame that would draw
  // it again (a front-end screen standing still) is neither uploaded nor
  // composed, which is most of what an idle screen would cost.
  OstrelPresentedFrame now = CurrentFrame();
  if (AlreadyShown(now)) {
    g_workShown = g_workShown || Signalled(g_workFence);
    ++Q().stats.unchanged;
    return 1;
  }
  const bool keep = KeepsPicture(now);
  OstrelRect changed = {0, 0, 0, 0};
  const bool picture_current = g_picture.current;
  bool partial = keep && ChangedWindowRegion(Q().presented, now, &changed);
  Q().presented.valid = 0;
  g_picture.current = false;
  // A software driver's present waits for all the work queued before it:
  // while a marked frame is still being drawn, a present that must not wait
  // is left out and the window keeps its picture. Its pixel uploads are
  // left out too (the next present uploads the pixels of its own frame), so
  // that frames run ahead of the GPU queue no work behind it.
  if (!g_presentWait && !Signalled(g_workFence)) {
    ++Q().stats.behind;
    return 1;
  }
  if (keep && g_ostrelGpu.window_surface_presents) {
    const int through_surface = PresentThroughWindowSurface(now, partial && picture_current, changed);
    if (through_surface >= 0) return through_surface;
  }
  SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(Device());
  if (!command_buffer) {
    Ostrel_SetRenderError("SDL_AcquireGPUCommandBuffer failed for presentation: %s", SDL_GetError());
    return 0;
  }
  if (!UploadQueuedPixelLayers(command_buffer)) return 0;
  SDL_GPUTexture* swapchain = nullptr;
  Uint32 width = 0, height = 0;
  const bool acquired =
      g_presentWait
          ? SDL_WaitAndAcquireGPUSwapchainTexture(command_buffer, g_ostrel.window.window, &swapchain, &width, &height)
          : SDL_AcquireGPUSwapchainTexture(command_buffer, g_ostrel.window.window, &swapchain, &width, &height);
  if (!acquired) {
    Ostrel_SetRenderError("acquiring the swapchain texture failed: %s", SDL_GetError());
    SDL_CancelGPUCommandBuffer(command_buffer);
    return 0;
  }
  if (!swapchain && !g_presentWait && !Signalled(g_presentFence)) ++Q().stats.behind;
  if (swapchain) {
    g_workShown = true;  // the marked work was done before this present began
    CompositorTarget target;
    target.texture = swapchain;
    target.format = g_ostrelGpu.swapchain_format;
    target.width = (int32_t)width;
    target.height = (int32_t)height;
    int hdr = g_ostrelGpu.composition == OSTREL_COMPOSITION_HDR_EXTENDED_LINEAR;
    target.sdr_scale = hdr ? Ostrel_OutputSdrWhiteLevel() : 1.0f;
    target.sdr_gamma = hdr ? g_ostrelGpu.sdr_content_gamma : 0.0f;
    target.drawn = OstrelRect{0, 0, 0, 0};
    if (keep) {
      const bool same_picture = g_picture.texture && g_picture.format == target.format &&
                                g_picture.width == target.width && g_picture.height == target.height;
      if (!EnsurePicture(target.format, target.width, target.height)) {
        SDL_CancelGPUCommandBuffer(command_buffer);
        return 0;
      }
      // The changed region was measured against the window's size when the
      // frame was queued; a swapchain of another size, or a picture that
      // does not hold the frame last presented, is drawn whole.
      partial = partial && picture_current && same_picture && target.width == now.window_width &&
                target.height == now.window_height;
      target.texture = g_picture.texture;
      if (partial) target.drawn = changed;
    }
    if (!DrawQueuedLayers(command_buffer, target, partial)) return 0;
    if (keep) {
      SDL_GPUBlitInfo blit;
      SDL_zero(blit);
      blit.source.texture = g_picture.texture;
      blit.source.w = (Uint32)target.width;
      blit.source.h = (Uint32)target.height;
      blit.destination.texture = swapchain;
      blit.destination.w = width;
      blit.destination.h = height;
      blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
      blit.filter = SDL_GPU_FILTER_NEAREST;
      SDL_BlitGPUTexture(command_buffer, &blit);
    }
  }
  // The uploads of a frame left unpresented still go: the slots hold them.
  if (!swapchain) {
    if (!SDL_SubmitGPUCommandBuffer(command_buffer)) {
      Ostrel_SetRenderError("SDL_SubmitGPUCommandBuffer failed for presentation: %s", SDL_GetError());
      return 0;
    }
    return 1;
  }
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(command_buffer);
  if (!fence) {
    Ostrel_SetRenderError("SDL_SubmitGPUCommandBuffer failed for presentation: %s", SDL_GetError());
    return 0;
  }
  Ostrel_ForgetPresentFence();
  g_presentFence = fence;
  if (swapchain) {
    ++Q().stats.compositions;
    Q().stats.partial += partial;
    Q().presented = now;
    g_picture.current = keep;
  }
  return 1;
}

void Ostrel_SetPresentWait(int wait) { g_presentWait = wait != 0; }

int Ostrel_PresentCaughtUp(void) {
  if (g_presentWait) return 1;
  // A finished frame is shown before the next is queued: queued at once,
  // the next one kept the GPU busy through every present after it, each
  // present was left out, and the window's picture stood still while the
  // frames went on being drawn (a whole hyperspace jump as one picture).
  return Signalled(g_presentFence) && Signalled(g_workFence) && g_workShown ? 1 : 0;
}

int Ostrel_QueuedWorkShown(void) { return g_presentWait || g_workShown ? 1 : 0; }

int Ostrel_FenceQueuedWork(void) {
  if (!Device()) return 0;
  SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(Device());
  SDL_GPUFence* fence = command_buffer ? SDL_SubmitGPUCommandBufferAndAcquireFence(command_buffer) : nullptr;
  if (!fence) {
    Ostrel_SetRenderError("fencing the queued GPU work failed: %s", SDL_GetError());
    return 0;
  }
  if (g_workFence) SDL_ReleaseGPUFence(Device(), g_workFence);
  g_workFence = fence;
  g_workShown = false;
  return 1;
}

void Ostrel_ForgetPresentFence(void) {
  if (g_presentFence && Device()) SDL_ReleaseGPUFence(Device(), g_presentFence);
  if (g_workFence && Device()) SDL_ReleaseGPUFence(Device(), g_workFence);
  g_presentFence = g_workFence = nullptr;
  g_workShown = true;
}

void Ostrel_GetPresentStats(OstrelPresentStats* out) {
  if (out) *out = Q().stats;
}

int Ostrel_ComposeFrameToRenderTarget(OstrelRenderTarget* target) {
  if (!g_ostrel.initialised || !Device() || !target || !target->texture || target->sample_count != 1) {
    Ostrel_SetRenderError("Invalid frame composition target");
    return 0;
  }
  SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(Device());
  if (!command_buffer) {
    Ostrel_SetRenderError("SDL_AcquireGPUCommandBuffer failed for frame composition: %s", SDL_GetError());
    return 0;
  }
  if (!UploadQueuedPixelLayers(command_buffer)) return 0;
  CompositorTarget t = {target->texture, Ostrel_TextureFormatToSdl(target->format), target->width, target->height,
                        1.0f, 0.0f, OstrelRect{0, 0, 0, 0}};
  if (!DrawQueuedLayers(command_buffer, t)) return 0;
  if (!SDL_SubmitGPUCommandBuffer(command_buffer)) {
    Ostrel_SetRenderError("SDL_SubmitGPUCommandBuffer failed for frame composition: %s", SDL_GetError());
    return 0;
  }
  return 1;
}

int Ostrel_ComposePixelLayerToRenderTarget(OstrelRenderTarget* target, const OstrelPixelLayerDesc* desc, int clear,
                                           const float* clear_color) {
  if (!Device() || !target || !target->texture || !desc || !desc->pixels || desc->width <= 0 || desc->height <= 0 ||
      desc->dest_width <= 0 || desc->dest_height <= 0 || desc->filter < 0 || desc->filter > 2) {
    Ostrel_SetRenderError("Invalid pixel-layer render-target composition description");
    return 0;
  }
  SDL_GPUTextureFormat format = Ostrel_TextureFormatToSdl(target->format);
  if (!Ostrel_CompositorPipeline(format, desc->blend_mode)) {
    Ostrel_SetRenderError("Could not create the pixel-layer composition pipeline");
    return 0;
  }
  SDL_GPUCommandBuffer* command_buffer = SDL_AcquireGPUCommandBuffer(Device());
  if (!command_buffer) {
    Ostrel_SetRenderError("SDL_AcquireGPUCommandBuffer failed for render-target composition: %s", SDL_GetError());
    return 0;
  }
  OstrelPixelSlot& slot = Q().slots[OSTREL_PIXEL_LAYER_CAPACITY];
  if (!UploadPixelSlot(command_buffer, &slot, desc)) {
    char reason[512];
    Ostrel_CopyString(reason, sizeof reason, Ostrel_RenderLastError());
    Ostrel_SetRenderError("Pixel upload failed during render-target composition: %s", reason);
    SDL_CancelGPUCommandBuffer(command_buffer);
    return 0;
  }
  SDL_FColor clear_value = {0.0f, 0.0f, 0.0f, 1.0f};
  if (clear_color) clear_value = {clear_color[0], clear_color[1], clear_color[2], clear_color[3]};
  OstrelRenderPass pass;
  if (!BeginCompositorPass(command_buffer, target->texture, clear_value,
                           clear ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD, 1.0f, "render-target composition",
                           &pass))
    return 0;
  SDL_GPURenderPass* sdl_pass = pass.pass;
  CompositorTarget t = {target->texture, format, target->width, target->height, 1.0f, 0.0f, OstrelRect{0, 0, 0, 0}};
  DrawParams p = PixelDrawParams(*desc, slot);
  p.dest = OstrelRect{desc->dest_x, desc->dest_y, desc->dest_width, desc->dest_height};
  if (!CompositorDraw(&pass, t, p)) {
    Ostrel_SetRenderError("Pixel-layer draw setup failed during render-target composition");
    EndAndCancel(sdl_pass, command_buffer);
    return 0;
  }
  SDL_EndGPURenderPass(sdl_pass);
  if (!SDL_SubmitGPUCommandBuffer(command_buffer)) {
    Ostrel_SetRenderError("SDL_SubmitGPUCommandBuffer failed for render-target composition: %s", SDL_GetError());
    return 0;
  }
  return 1;
}
