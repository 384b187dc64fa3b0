// The 1998 edition's effect images (explosions, fireballs, debris sprites)
// as runtime atlases: an animated ACT image becomes one atlas frame per
// picture (its frame index as id, its origin kept), a single TEX or SGI RGB
// image one frame of id 0. Pixels are decoded to RGBA8 and uploaded as they
// are (sRGB, straight alpha, full mip chain). Decoding one source may take at
// most 64 MiB. The asset cache builds every image source of a mission's
// resource set here; the effects look frames up by id. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/gpu/command_buffer.h"

struct KsRenderAssetSource;

// The decode budget of one source, in bytes.
constexpr uint64_t KS_EFFECT_IMAGES_BUDGET = 67108864;

// True when the atlas was built (the uploads recorded into `cb`); false with
// one message ("%s") in the buffer when both buffer and size are given.
// Nothing stays allocated on failure.
bool KsEffectImages_Build(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, OstrelRuntimeAtlas* atlas,
                         char* message, size_t size);
