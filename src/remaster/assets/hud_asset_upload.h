// Upload of resident cockpit images: each image converted to RGBA8 under a
// 256-colour palette (fonts as grey planes with a shadow plane and two
// helper rows), optionally undithered, and packed into one runtime atlas
// whose frame ids are the images' positions. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/decode/image_coverage.h"
#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/gpu/command_buffer.h"
#include "remaster/assets/cockpit_images.h"

// Most RGBA bytes one upload converts.
constexpr uint64_t KS_HUD_UPLOAD_MAX_BYTES = 67108864;

// Builds `atlas` from `count` (1..768) images through the open command
// buffer; with `coverage` (one image only) also the image's coverage. False
// on bad input, a failed conversion, more than 64 MiB of pixels or a failed
// build; nothing is then kept.
bool KsHudAssetUpload(OstrelCommandBuffer* command_buffer, const KsHudImage* images, uint32_t count,
                      const uint32_t palette[KS_HUD_PALETTE_COLOURS], bool undither, OstrelRuntimeAtlas* atlas,
                      OstrelImageCoverage* coverage);

// One image as RGBA8 rows (width x 4 bytes); the caller frees `out_pixels`.
bool KsHudAssetUpload_Convert(const KsHudImage* image, const uint32_t palette[KS_HUD_PALETTE_COLOURS], bool undither,
                              uint8_t** out_pixels, int32_t* out_width, int32_t* out_height);
