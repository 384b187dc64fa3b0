// The texture and material half of the OPT-to-glTF conversion: every entry
// of an OPT model's texture table becomes an RGBA8 image (decoded from its
// 8-bit palette image), a glTF image, texture and material whose alpha mode
// comes from the texture's alpha values or a caller's override; with the
// emissive switch, the palette entries the 1998 edition drew self-lit become
// a separate emissive image. The material list ends with "Mat_Untextured".
//
// Any thread; no module state. The unused-override warning and the one
// warning a model gets for its damaged textures (an image its stored pixels
// do not cover, or larger than is decoded: left out, its faces untextured)
// log under "ostrel.opt".
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ostrel/model/gltf.h"
#include "ostrel/model/opt_reader.h"

enum : uint32_t {
  OSTREL_OPT_ALPHA_OPAQUE = 0,
  OSTREL_OPT_ALPHA_MASK = 1,
  OSTREL_OPT_ALPHA_BLEND = 2,
};

// A per-texture alpha mode: the texture's own name or its "Tex%02d" form
// (letter case ignored); value is the mask cutoff.
struct OstrelOptAlphaOverride {
  const char* textureName;
  uint32_t mode;
  float value;
};

// Decoded RGBA8 pixels of one document image (empty: none).
struct OptGltfImagePixels {
  std::vector<uint8_t> rgba;
  int32_t width;
  int32_t height;
};

// 0 opaque, 1 mask, 2 blend by the counts of 0 and 255 values; a null array
// or no values is opaque.
int OptGltf_ClassifyAlpha(const uint8_t* alpha, size_t count);

// Level 0 of a texture as RGBA8 at the base shade level. Only the bytes the
// file held are decoded: a pixel beyond them reads palette index 0 and an
// alpha value beyond the alpha array reads 255. False for a texture without
// pixels or without positive sides.
bool decode_texture_rgba8(const OstrelOptModel* model, const OstrelOptTexture* texture, std::vector<uint8_t>* out);
// The self-lit texels of level 0 (others transparent black), or false when
// the texture has none.
bool decode_texture_emissive_rgba8(const OstrelOptModel* model, const OstrelOptTexture* texture, int32_t base_shade,
                                   std::vector<uint8_t>* out);

// Validates the overrides before anything is built: 1, or 0 with the message.
int opt_gltf_check_overrides(const OstrelOptAlphaOverride* overrides, uint64_t count, char* message);

// Adds the sampler, the images, textures and materials of every texture table
// entry to `document` and their pixels to `pixels` (by image index). 1, or 0
// with the message (256 bytes).
int opt_gltf_build_textures(const OstrelOptModel* model, const char* name, uint8_t emissive,
                            const OstrelOptAlphaOverride* overrides, uint64_t override_count,
                            OstrelGltfDocument* document, std::vector<OptGltfImagePixels>* pixels, char* message);
