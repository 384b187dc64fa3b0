// Image services that turn image data into GPU textures: KTX2 images (2D
// textures with their mips, and cube maps), raw RGBA8 pixels (premultiplied,
// with an optional box-filtered mip chain), and a small cache keeping one
// texture per key (a file path, or "root:path" for the VFS) in which callers
// may register override textures. Uploads are recorded into the caller's open
// command buffer, one batch per texture.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"

struct OstrelKtx2;
struct OstrelVfs;

enum : int32_t {
  OSTREL_IMAGE_CACHE_KEY_CAPACITY = 512,  // keys are cut to 511 characters
  OSTREL_IMAGE_CACHE_VFS_KEY_CAPACITY = 576,
};

struct OstrelImage {
  OstrelTexture* texture;
  int32_t width, height;
};

struct OstrelImageCacheEntry {
  char key[OSTREL_IMAGE_CACHE_KEY_CAPACITY];
  OstrelImage image;
  int32_t owned;  // 1: the cache created the texture and destroys it; 0: a caller's override
  OstrelImageCacheEntry* next;
};

struct OstrelImageCache {
  OstrelImageCacheEntry* head;  // newest first
};

OstrelImageCache* Ostrel_ImageCacheCreate(void);
void Ostrel_ImageCacheDestroy(OstrelImageCache* cache);
// A hit needs no command buffer; a miss reads the KTX2 file and records its upload.
OstrelImage* Ostrel_ImageCacheLoad(OstrelImageCache* cache, OstrelCommandBuffer* command_buffer, const char* path);
OstrelImage* Ostrel_ImageCacheLoadVfs(OstrelImageCache* cache, OstrelCommandBuffer* command_buffer, OstrelVfs* vfs,
                                      uint32_t root, const char* path, size_t size_limit);
void Ostrel_ImageCacheInvalidate(OstrelImageCache* cache, const char* key);
void Ostrel_ImageCacheSetOverride(OstrelImageCache* cache, const char* key, OstrelTexture* texture, int32_t width,
                                  int32_t height);
void Ostrel_ImageCacheClearOverride(OstrelImageCache* cache, const char* key);
void Ostrel_ImageCacheClearOverrides(OstrelImageCache* cache);

// The texture a KTX2 image makes (2D, or a cube map for six faces): 0 when
// its size or its level and face count cannot make one.
int Ostrel_ImageKtx2Desc(const OstrelKtx2* image, const char* name, OstrelTextureDesc* out);
// The upload records of every level and face of the image into `texture`,
// level-major, `count` of them, for an image Ostrel_ImageKtx2Desc accepted;
// null (logged) for a level without data and for lack of memory. The caller
// frees the records with free() once the upload is recorded.
OstrelTextureUpload* Ostrel_ImageKtx2Uploads(const OstrelKtx2* image, OstrelTexture* texture, const char* name,
                                             uint32_t* count);
// One texture with every level and face of the image, in one batched upload.
OstrelTexture* Ostrel_ImageUploadKtx2(OstrelCommandBuffer* command_buffer, const OstrelKtx2* image, const char* name);
OstrelTexture* Ostrel_ImageLoadCubemapKtx2(OstrelCommandBuffer* command_buffer, const char* path);
OstrelTexture* Ostrel_ImageLoadCubemapKtx2Vfs(OstrelCommandBuffer* command_buffer, OstrelVfs* vfs, uint32_t root,
                                              const char* path, size_t size_limit);

// RGBA8 pixels (red first) with `stride` bytes a row into a new texture of
// `format`. `color_space` 1 marks the pixels linear, anything else sRGB; with
// `premultiplied` 0 the colours are multiplied by alpha first; `mips` builds
// the whole chain by 2 x 2 box filtering. `trailing` is accepted for callers
// that carry one and is not used (texture creation has nothing to give it to).
OstrelTexture* ostrel_scene_upload_rgba8(OstrelCommandBuffer* command_buffer, const uint8_t* pixels, int32_t width,
                                         int32_t height, uint64_t stride, OstrelTextureFormat format,
                                         int32_t color_space, int32_t premultiplied, int32_t mips, int32_t trailing);
OstrelTexture* Ostrel_ImageUploadRgba8(OstrelCommandBuffer* command_buffer, const uint8_t* pixels, int32_t width,
                                       int32_t height, uint64_t stride, OstrelTextureFormat format,
                                       int32_t color_space, int32_t premultiplied, int32_t mips, int32_t trailing);
// The mip count the RGBA8 upload uses: the whole chain with `mips` and an
// image larger than 1 x 1, else 1.
int32_t Ostrel_ImageMipCount(int32_t width, int32_t height, int32_t mips);
