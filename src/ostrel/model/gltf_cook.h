// The texture cook: the textures of a single-buffer glTF become four atlases,
// one per material channel (base colour, normal, metallic-roughness,
// emissive), each written as a KTX2 file in memory and appended to the
// buffer; a consumer then sees a rewritten copy of the document whose
// images, textures and sampler are the four atlases and whose materials
// point at their channel's atlas with a KHR_texture_transform onto their
// sub-rectangle. The caller's document is never changed.
//
// Two roads: with an image provider the pixels come from the caller (the
// OPT road hands over decoded RGBA8 pixels, no PNG step); without one, each
// image's URI names a PNG file beside the glTF (decoded once per URI).
// Output mode 1 writes every atlas as RGBA8 (the renderer's road); mode 0
// writes BC7, and BC5 for the normal channel.
//
// Messages go to the standard error stream as "[ostrel_gltf_cook] " lines.
// Runs on the calling thread; no module state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/model/gltf.h"

inline constexpr int32_t OSTREL_COOK_CHANNEL_COUNT = 4;

struct OstrelGltfCookOptions {
  int32_t maxAtlasSize;  // at least 4
  int32_t padding;       // gutter round each sub-rectangle, 0 or more
  int32_t outputMode;    // 0 BC7 (BC5 for normals), 1 RGBA8
  int32_t bc7Quality;    // 1 and 2 the higher BC7 search levels
  uint8_t zstd;
  uint8_t verbose;  // one line per channel on the standard error stream
};

// The channels in atlas order.
struct OstrelCookChannel {
  const char* name;
  uint8_t srgb;
  uint8_t normal;         // BC5 on the compressed road
  uint8_t straightAlpha;  // else the colour is premultiplied before the mips
};
extern const OstrelCookChannel kOstrelCookChannels[OSTREL_COOK_CHANNEL_COUNT];

// 1 with the pixels of glTF image `image`, which stay the provider's.
using OstrelGltfImageProvider = int (*)(void* context, int image, OstrelGltfImageView* out_view);
// Called once with the rewritten document; its result is the cook's.
using OstrelGltfCookConsumer = int (*)(void* context, const OstrelGltfDocument* data);

// 2048, 4, 0, 1, zstd on, quiet.
void ostrel_gltf_cook_default_options(OstrelGltfCookOptions* options);

// 0 on failure, else the consumer's result. `data` and `consumer` are
// required; `name` (null reads "<memory glTF>") locates the PNG files when
// there is no provider; `options` null takes the defaults.
int ostrel_gltf_cook_data(const OstrelGltfDocument* data, const char* name, OstrelGltfImageProvider provider,
                          void* provider_context, OstrelGltfCookConsumer consumer, void* consumer_context,
                          const OstrelGltfCookOptions* options);
// Reads a .gltf file with its buffers, cooks it from its PNG files and
// writes the result as GLB to `output_path`.
int ostrel_gltf_cook(const char* input_path, const char* output_path, const OstrelGltfCookOptions* options);
// The consumer of the file road: `context` is the output path.
int write_cooked_glb(void* context, const OstrelGltfDocument* data);

// The largest image the file road decodes, in pixels (4,096 x 4,096, 64 MiB
// as RGBA8): twice the default atlas's side, so no image that fits an atlas
// is refused, while a header stating 65,535 x 65,535 cannot make the
// decoder ask for 16 GiB.
inline constexpr uint64_t OSTREL_COOK_IMAGE_MAX_PIXELS = 4096ull * 4096ull;

// Decodes PNG bytes as RGBA8 (free the pixels with free()), refusing what
// OstrelPng_Fits refuses before the decoder allocates. 1, or 0 with a reason
// (static text) in `out_reason`.
int decode_png_rgba(const uint8_t* bytes, size_t size, uint8_t** out_pixels, int32_t* out_width, int32_t* out_height,
                    const char** out_reason);
// Decodes a PNG file as decode_png_rgba does. 1, or 0 with "path: reason"
// (or "invalid args") in the message buffer.
int read_png_rgba(const char* path, uint8_t** out_pixels, int32_t* out_width, int32_t* out_height, char* message,
                  size_t message_size);
