// The GPU layer as the KTX2 upload reaches it, answered without a device:
// texture creation refuses what the GPU layer refuses (more levels than the
// size has), and every upload is checked against its texture as the GPU
// would need it (level and layer inside the texture, the region inside the
// level, the data at least the region) and read whole, as the staging copy
// reads it. The image cache's other neighbours are never reached by an
// upload and stop the run if they are.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "ostrel/draw2d/image_cache.h"
#include "ostrel/files/vfs.h"
#include "ostrel/gpu/image.h"
#include "ostrel/platform/core.h"

// Bytes of a region in the formats the KTX2 reader gives: RGBA8 (1, 2) and
// the BC formats (21 .. 30) by whole 4 x 4 blocks.
static uint64_t RegionBytes(OstrelTextureFormat format, int32_t width, int32_t height) {
  if (format == 1 || format == 2) return (uint64_t)width * (uint64_t)height * 4;
  FUZZ_CHECK(format >= 21 && format <= 30);
  const uint64_t block = (format == 21 || format == 22 || format == 25) ? 8 : 16;
  return (uint64_t)((width + 3) / 4) * (uint64_t)((height + 3) / 4) * block;
}

OstrelTexture* Ostrel_CreateTexture(const OstrelTextureDesc* desc) {
  FUZZ_CHECK(desc && desc->width > 0 && desc->height > 0 && desc->mip_count >= 1);
  if ((uint32_t)desc->mip_count > Ostrel_TextureMaxMipCount((uint64_t)desc->width, (uint64_t)desc->height))
    return nullptr;
  OstrelTexture* texture = (OstrelTexture*)std::calloc(1, sizeof(OstrelTexture));
  FUZZ_CHECK(texture);
  texture->width = desc->width;
  texture->height = desc->height;
  texture->mip_count = desc->mip_count;
  texture->layer_count = desc->cube ? 6 : 1;
  texture->format = desc->format;
  texture->usage = desc->usage;
  texture->owned = 1;
  return texture;
}

void Ostrel_DestroyTexture(OstrelTexture* texture) { std::free(texture); }

int Ostrel_UploadTextureBatchCmd(OstrelCommandBuffer* cb, const OstrelTextureUpload* uploads, uint32_t count) {
  FUZZ_CHECK(cb && uploads && count >= 1);
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelTextureUpload& u = uploads[i];
    const OstrelTexture* t = u.texture;
    FUZZ_CHECK(t && u.encoded && !u.pixels);
    FUZZ_CHECK(u.mip_level >= 0 && u.mip_level < t->mip_count && u.mip_level < 32);
    FUZZ_CHECK(u.array_layer >= 0 && u.array_layer < t->layer_count);
    const int32_t level_w = t->width >> u.mip_level > 1 ? t->width >> u.mip_level : 1;
    const int32_t level_h = t->height >> u.mip_level > 1 ? t->height >> u.mip_level : 1;
    FUZZ_CHECK(u.x == 0 && u.y == 0 && u.width == level_w && u.height == level_h);
    FUZZ_CHECK(u.encoded_size >= RegionBytes(t->format, u.width, u.height));
    const uint8_t* bytes = (const uint8_t*)u.encoded;
    uint8_t sum = 0;
    for (uint32_t b = 0; b < u.encoded_size; ++b) sum = (uint8_t)(sum + bytes[b]);
    (void)sum;
  }
  return 1;
}

int OstrelVfs_ReadAll(OstrelVfs*, OstrelVfsRoot, const char*, size_t, void**, size_t*) {
  FUZZ_CHECK(!"the upload reads no files");
  return 0;
}

void Ostrel_CopyString(char* destination, size_t capacity, const char* source) {
  if (capacity == 0) return;
  std::strncpy(destination, source ? source : "", capacity - 1);
  destination[capacity - 1] = 0;
}

void Ostrel_ImagePremultiplyRgba8(uint8_t*, size_t) { FUZZ_CHECK(!"KTX2 uploads premultiply nothing"); }

uint8_t* Ostrel_ImageDownsampleRgba8(const uint8_t*, int32_t, int32_t, int32_t*, int32_t*) {
  FUZZ_CHECK(!"KTX2 uploads build no mips");
  return nullptr;
}
