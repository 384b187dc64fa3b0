// DOS bitmaps: every frame of one DOS bitmap source (a bitmap model's frames,
// or a raw block of alternate bitmaps) decoded from its run-length rows into
// an RGBA8 image and packed into one runtime atlas. A texel keeps the frame's
// 4-bit colour code in red and its coverage in alpha; the DOS sprites turn
// codes into colours through the slot's remap and the DOS palette. Frame ids
// are the frames' places in the offset table, origins the first column's x
// and the first row's y. One bad frame fails the whole source. The asset
// cache calls this once per source inside an open upload command buffer.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/gpu/command_buffer.h"

struct KsRenderAssetSource;

enum : uint32_t {
  KS_DOS_IMAGES_MAX_FRAMES = 256,
  KS_DOS_IMAGES_MIN_FRAME_BYTES = 6,
  KS_DOS_IMAGES_MAX_FRAME_BYTES = 65535,
};
// The decoded pixels of all frames of one source together, in bytes.
constexpr uint64_t KS_DOS_IMAGES_BUDGET = 67108864;

// Decoded frames of one source; the pixel buffers belong to the record.
struct KsDosImageFrames {
  OstrelAtlasFrame* frames;
  uint32_t count;
};

// True when the atlas was built (its uploads recorded into `cb`); false with
// one message in the buffer when a buffer of non-zero size is given. Nothing
// stays allocated on failure; the atlas is untouched unless the atlas build
// itself failed.
bool KsDosImages_Build(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, OstrelRuntimeAtlas* atlas,
                       char* message, size_t size);
// The decoding step of the build: true with every frame in `out` (freed with
// KsDosImages_Free), or false with the message and `out` empty.
bool KsDosImages_Decode(const KsRenderAssetSource* source, KsDosImageFrames* out, char* message, size_t size);
void KsDosImages_Free(KsDosImageFrames* frames);
