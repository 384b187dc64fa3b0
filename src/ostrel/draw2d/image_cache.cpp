/*
 * Turns KTX2 images and RGBA8 pixels into textures, and keeps loaded images in a list searched by
 * string key. Both kinds of upload create the texture, describe each mip level or face in a
 * record, and record the batch into the caller's command buffer; if the batch fails, the texture
 * is destroyed. The cache adds KTX2 images it loads itself, whose textures it owns, and overrides,
 * whose textures stay with whoever set them. The owned flag of an entry carries that difference
 * through every removal.
 */
#include "ostrel/draw2d/image_cache.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/draw2d/ktx2.h"
#include "ostrel/files/vfs.h"
#include "ostrel/gpu/image.h"
#include "ostrel/gpu/pixel_format.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";

static const char* NameOr(const char* name) { return name ? name : "<unnamed>"; }

// ---- KTX2 uploads ----

int Ostrel_ImageKtx2Desc(const OstrelKtx2* image, const char* name, OstrelTextureDesc* out) {
  if (!image || !out) return 0;
  uint32_t width = ktx2_width(image), height = ktx2_height(image), levels = ktx2_level_count(image);
  uint32_t faces = ktx2_face_count(image);
  // The descriptor's fields are signed 32-bit, so larger values are refused before the casts
  // below.
  if (width < 1 || height < 1 || levels < 1 || width > INT32_MAX || height > INT32_MAX || levels > INT32_MAX)
    return 0;
  // Multiplied in 64 bits so that a product too large for the 32-bit record count is seen rather
  // than wrapped. An image with no faces gives 0 and is refused as well.
  uint64_t count = (uint64_t)levels * faces;
  if (count < 1 || count > UINT32_MAX) {
    Ostrel_LogError(kCategory, "invalid KTX2 mip/face count (%s)", NameOr(name));
    return 0;
  }
  *out = {(int32_t)width, (int32_t)height, (int32_t)levels, ktx2_format(image),
          OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD, faces == 6};
  return 1;
}

// Expects an image that Ostrel_ImageKtx2Desc has accepted. Returns one record per level and face,
// which the caller frees with free, or null on failure.
OstrelTextureUpload* Ostrel_ImageKtx2Uploads(const OstrelKtx2* image, OstrelTexture* texture, const char* name,
                                             uint32_t* count) {
  uint32_t levels = ktx2_level_count(image), faces = ktx2_face_count(image);
  *count = levels * faces;  // checked by Ostrel_ImageKtx2Desc
  OstrelTextureUpload* uploads = (OstrelTextureUpload*)std::calloc((size_t)*count, sizeof *uploads);
  if (!uploads) return nullptr;
  for (uint32_t level = 0; level < levels; ++level)
    for (uint32_t face = 0; face < faces; ++face) {
      OstrelKtx2Level data = ktx2_level_face(image, level, face);
      if (!data.data || data.size < 1 || data.size > UINT32_MAX) {
        Ostrel_LogError(kCategory, "invalid KTX2 level %d face %d (%s)", (int)level, (int)face, NameOr(name));
        std::free(uploads);
        return nullptr;
      }
      // With 6 faces, level 2 face 3 lands in record 2 x 6 + 3 = 15.
      OstrelTextureUpload& u = uploads[(size_t)level * faces + face];  // level-major
      u.texture = texture;
      u.mip_level = (int32_t)level;
      u.array_layer = (int32_t)face;
      u.width = data.width;
      u.height = data.height;
      // The record points at the level's bytes without copying them, so they must stay valid until
      // the batch has been recorded.
      u.encoded = data.data;
      u.encoded_size = (uint32_t)data.size;
    }
  return uploads;
}

// The image stays open and remains the caller's on success and on failure alike.
OstrelTexture* Ostrel_ImageUploadKtx2(OstrelCommandBuffer* cb, const OstrelKtx2* image, const char* name) {
  OstrelTextureDesc desc;
  if (!cb || !Ostrel_ImageKtx2Desc(image, name, &desc)) return nullptr;
  // Created before the records because each of them names the texture it writes to.
  OstrelTexture* texture = Ostrel_CreateTexture(&desc);
  if (!texture) {
    Ostrel_LogError(kCategory, "KTX2 texture creation failed (%s)", NameOr(name));
    return nullptr;
  }
  uint32_t count = 0;
  OstrelTextureUpload* uploads = Ostrel_ImageKtx2Uploads(image, texture, name, &count);
  // The batch upload refuses a record whose bytes do not cover its region in
  // the texture's format, so even an image not made by the reader cannot make
  // it read past the data.
  int uploaded = uploads && Ostrel_UploadTextureBatchCmd(cb, uploads, count);
  if (uploads && !uploaded) Ostrel_LogError(kCategory, "KTX2 mip/face batch upload failed (%s)", NameOr(name));
  std::free(uploads);
  if (uploaded) return texture;
  Ostrel_DestroyTexture(texture);
  return nullptr;
}

// Closes the image whether or not the upload succeeds, so callers must not use it afterwards.
static OstrelTexture* UploadCubemap(OstrelCommandBuffer* cb, OstrelKtx2* image, const char* path) {
  OstrelTexture* texture = Ostrel_ImageUploadKtx2(cb, image, path);
  ktx2_close(image);
  return texture;
}

OstrelTexture* Ostrel_ImageLoadCubemapKtx2(OstrelCommandBuffer* cb, const char* path) {
  if (!cb || !path || !path[0]) return nullptr;
  OstrelKtx2* image = ktx2_open(path);
  if (!image) return nullptr;
  if (ktx2_face_count(image) != 6) {
    Ostrel_LogError(kCategory, "%s: expected KTX2 cube map (faces=%d)", path, (int)ktx2_face_count(image));
    ktx2_close(image);
    return nullptr;
  }
  return UploadCubemap(cb, image, path);
}

OstrelTexture* Ostrel_ImageLoadCubemapKtx2Vfs(OstrelCommandBuffer* cb, OstrelVfs* vfs, uint32_t root,
                                              const char* path, size_t size_limit) {
  if (!cb || !vfs || !path || !path[0]) return nullptr;
  void* data = nullptr;
  size_t size = 0;
  if (!OstrelVfs_ReadAll(vfs, root, path, size_limit, &data, &size)) return nullptr;
  // The file bytes are kept until the image opened over them has been closed, on both paths below.
  OstrelKtx2* image = ktx2_open_mem(data, size, path);
  if (!image || ktx2_face_count(image) != 6) {
    Ostrel_LogError(kCategory, "%s: expected a KTX2 cube map", path);
    ktx2_close(image);
    std::free(data);
    return nullptr;
  }
  OstrelTexture* texture = UploadCubemap(cb, image, path);
  std::free(data);
  return texture;
}

// ---- RGBA8 uploads ----

int32_t Ostrel_ImageMipCount(int32_t width, int32_t height, int32_t mips) {
  if (!mips || width < 1 || height < 1 || (width == 1 && height == 1)) return 1;
  int32_t count = 1;
  // Counts the halvings of the longer side down to 1: 300 x 200 goes 300, 150, 75, 37, 18, 9, 4,
  // 2, 1 and gives 9 levels. The largest int32_t side gives 31, which fits the 32-entry arrays of
  // the upload below.
  for (int32_t side = width > height ? width : height; side > 1; side >>= 1) ++count;
  return count;
}

// Accepts padded rows and straight alpha, but uploads tight, premultiplied rows. Pixels that are
// already in that form are used in place; otherwise level 0 is a private copy, and the caller's
// buffer is never written.
OstrelTexture* ostrel_scene_upload_rgba8(OstrelCommandBuffer* cb, const uint8_t* pixels, int32_t width,
                                         int32_t height, uint64_t stride, OstrelTextureFormat format,
                                         int32_t color_space, int32_t premultiplied, int32_t mips, int32_t trailing) {
  (void)trailing;
  if (!cb || !pixels || width < 1 || height < 1 || stride < (uint64_t)width * 4) return nullptr;
  if (stride > UINT64_MAX / (uint64_t)height) return nullptr;
  const int32_t mip_count = Ostrel_ImageMipCount(width, height, mips);
  // Starts as all nulls, so the cleanup at the end can free every slot however far the work got.
  uint8_t* levels[32] = {};
  int32_t widths[32], heights[32];
  OstrelTextureUpload uploads[32];
  std::memset(uploads, 0, sizeof uploads);
  OstrelTexture* texture = nullptr;
  const uint8_t* level0 = pixels;
  const uint64_t tight = (uint64_t)width * 4;
  // At width 100, a stride of 400 needs no copy if the pixels are premultiplied, while a stride of
  // 512 copies 400 bytes from each row.
  if (!premultiplied || stride != tight) {
    levels[0] = (uint8_t*)std::malloc((size_t)(tight * (uint64_t)height));
    if (!levels[0]) return nullptr;
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(levels[0] + (size_t)y * tight, pixels + (size_t)y * stride, (size_t)tight);
    // Done before the mips are made, so each smaller level derives from premultiplied pixels.
    if (!premultiplied) Ostrel_ImagePremultiplyRgba8(levels[0], (size_t)width * (size_t)height);
    level0 = levels[0];
  }
  widths[0] = width;
  heights[0] = height;
  const uint8_t* previous = level0;
  for (int32_t i = 1; i < mip_count; ++i) {
    // Each level is made from the one before it, and the size written here is the input size of
    // the next round.
    levels[i] = Ostrel_ImageDownsampleRgba8(previous, widths[i - 1], heights[i - 1], &widths[i], &heights[i]);
    if (!levels[i]) goto done;
    previous = levels[i];
  }
  {
    // The enclosing block keeps desc out of the scope of the label below; C++ does not allow a
    // goto to jump past an initialised variable into its scope.
    OstrelTextureDesc desc = {width, height, mip_count, format, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD,
                              0};
    texture = Ostrel_CreateTexture(&desc);
  }
  if (!texture) goto done;
  for (int32_t i = 0; i < mip_count; ++i) {
    OstrelTextureUpload& u = uploads[i];
    u.texture = texture;
    u.mip_level = i;
    u.width = widths[i];
    u.height = heights[i];
    // When the caller's pixels are used in place levels[0] is null, so level 0 has to come from
    // level0.
    u.pixels = i == 0 ? level0 : levels[i];
    u.pitch = widths[i] * 4;
    u.format = OSTREL_PIXEL_ABGR8888;  // bytes red, green, blue, alpha
    u.color_space = color_space == 1 ? 1 : 0;
  }
  if (!Ostrel_UploadTextureBatchCmd(cb, uploads, (uint32_t)mip_count)) {
    Ostrel_DestroyTexture(texture);
    texture = nullptr;
  }
done:
  // Runs on success and failure. Pixels borrowed from the caller are not in this array, so they
  // are not freed here.
  for (uint8_t* level : levels) std::free(level);
  return texture;
}

OstrelTexture* Ostrel_ImageUploadRgba8(OstrelCommandBuffer* cb, const uint8_t* pixels, int32_t width, int32_t height,
                                       uint64_t stride, OstrelTextureFormat format, int32_t color_space,
                                       int32_t premultiplied, int32_t mips, int32_t trailing) {
  return ostrel_scene_upload_rgba8(cb, pixels, width, height, stride, format, color_space, premultiplied, mips,
                                   trailing);
}

// ---- the cache ----

OstrelImageCache* Ostrel_ImageCacheCreate(void) { return (OstrelImageCache*)std::calloc(1, sizeof(OstrelImageCache)); }

// An override's texture is left alone, because the cache does not own it.
static void FreeEntry(OstrelImageCacheEntry* entry) {
  if (entry->owned) Ostrel_DestroyTexture(entry->image.texture);
  std::free(entry);
}

void Ostrel_ImageCacheDestroy(OstrelImageCache* cache) {
  if (!cache) return;
  for (OstrelImageCacheEntry* entry = cache->head; entry;) {
    // Read before the entry is freed, since the link lives inside it.
    OstrelImageCacheEntry* next = entry->next;
    FreeEntry(entry);
    entry = next;
  }
  std::free(cache);
}

// Keys longer than the entry holds are cut, so lookups compare the cut key too.
static void CutKey(char (&out)[OSTREL_IMAGE_CACHE_KEY_CAPACITY], const char* key) {
  Ostrel_CopyString(out, sizeof out, key);
}

// Walks from the head, where Insert puts new entries, so the newest entry with a key is found
// first.
static OstrelImageCacheEntry* Find(OstrelImageCache* cache, const char* key) {
  char cut[OSTREL_IMAGE_CACHE_KEY_CAPACITY];
  CutKey(cut, key);
  for (OstrelImageCacheEntry* entry = cache->head; entry; entry = entry->next)
    if (std::strcmp(entry->key, cut) == 0) return entry;
  return nullptr;
}

// Unlinks the first entry with the key that `match` accepts.
static void RemoveFirst(OstrelImageCache* cache, const char* key, int only_overrides) {
  char cut[OSTREL_IMAGE_CACHE_KEY_CAPACITY];
  CutKey(cut, key);
  // Holds the address of the pointer that leads to the entry, so the head and later entries are
  // unlinked by the same assignment.
  for (OstrelImageCacheEntry** link = &cache->head; *link; link = &(*link)->next) {
    OstrelImageCacheEntry* entry = *link;
    if (std::strcmp(entry->key, cut) != 0 || (only_overrides && entry->owned)) continue;
    *link = entry->next;
    FreeEntry(entry);
    return;
  }
}

// Does not look for duplicates: callers first make sure the key is absent or remove its entry. On
// null nothing was stored, and the texture is still the caller's to deal with.
static OstrelImageCacheEntry* Insert(OstrelImageCache* cache, const char* key, OstrelImage image, int32_t owned) {
  OstrelImageCacheEntry* entry = (OstrelImageCacheEntry*)std::calloc(1, sizeof *entry);
  if (!entry) return nullptr;
  CutKey(entry->key, key);
  entry->image = image;
  entry->owned = owned;
  entry->next = cache->head;
  cache->head = entry;
  return entry;
}

// Opens, uploads and caches one image; `data` (when the bytes came from the
// VFS) is freed here.
static OstrelImage* LoadAndInsert(OstrelImageCache* cache, OstrelCommandBuffer* cb, const char* key,
                                  OstrelKtx2* image, void* data) {
  OstrelImage* result = nullptr;
  if (image) {
    // The size is taken here because the image is closed before the entry is inserted.
    OstrelImage loaded = {nullptr, (int32_t)ktx2_width(image), (int32_t)ktx2_height(image)};
    loaded.texture = Ostrel_ImageUploadKtx2(cb, image, key);
    ktx2_close(image);
    if (loaded.texture) {
      // If the entry cannot be allocated, nothing would own the texture, so it is destroyed and
      // the load fails.
      OstrelImageCacheEntry* entry = Insert(cache, key, loaded, 1);
      if (entry)
        result = &entry->image;
      else
        Ostrel_DestroyTexture(loaded.texture);
    }
  }
  // Reached also when the image did not open, so the caller never frees the bytes itself.
  std::free(data);
  return result;
}

// The returned pointer leads into the cache entry, so it is valid until that entry is removed or
// the cache destroyed. A failed load stores nothing, and the next call tries again.
OstrelImage* Ostrel_ImageCacheLoad(OstrelImageCache* cache, OstrelCommandBuffer* cb, const char* path) {
  if (!cache || !path || !path[0]) return nullptr;
  if (OstrelImageCacheEntry* hit = Find(cache, path)) return &hit->image;
  // A hit needs no command buffer, so it is checked for just when there is something to upload.
  if (!cb) return nullptr;
  return LoadAndInsert(cache, cb, path, ktx2_open(path), nullptr);
}

OstrelImage* Ostrel_ImageCacheLoadVfs(OstrelImageCache* cache, OstrelCommandBuffer* cb, OstrelVfs* vfs, uint32_t root,
                                      const char* path, size_t size_limit) {
  if (!cache || !cb || !vfs || !path || !path[0]) return nullptr;
  char key[OSTREL_IMAGE_CACHE_VFS_KEY_CAPACITY];
  // The root is part of the key, so the same path under two roots gets two entries: root 3 and
  // "ui/a.ktx2" become "3:ui/a.ktx2".
  int length = std::snprintf(key, sizeof key, "%d:%s", (int)root, path);
  // A key that does not fit is refused, since a cut one could match another file's entry.
  if (length < 0 || (size_t)length >= sizeof key) return nullptr;
  if (OstrelImageCacheEntry* hit = Find(cache, key)) return &hit->image;
  void* data = nullptr;
  size_t size = 0;
  if (!OstrelVfs_ReadAll(vfs, root, path, size_limit, &data, &size)) return nullptr;
  return LoadAndInsert(cache, cb, key, ktx2_open_mem(data, size, path), data);
}

// Removes a loaded image or an override, whichever the key finds, and the next load reads the file
// again. Images loaded through the VFS are reached by their "root:path" key.
void Ostrel_ImageCacheInvalidate(OstrelImageCache* cache, const char* key) {
  if (cache && key && key[0]) RemoveFirst(cache, key, 0);
}

// Later loads with this key find the override and do not read the file. The texture must outlive
// the entry.
void Ostrel_ImageCacheSetOverride(OstrelImageCache* cache, const char* key, OstrelTexture* texture, int32_t width,
                                  int32_t height) {
  if (!cache || !key || !key[0] || !texture || width < 1 || height < 1) return;
  // Drops the entry already under the key, destroying its texture if the cache owned it, so
  // pointers returned for it earlier become invalid.
  RemoveFirst(cache, key, 0);
  Insert(cache, key, OstrelImage{texture, width, height}, 0);
}

// Leaves a loaded image with the same key in place. Setting the override removed the earlier
// image, so the next load reads the file again.
void Ostrel_ImageCacheClearOverride(OstrelImageCache* cache, const char* key) {
  if (cache && key && key[0]) RemoveFirst(cache, key, 1);
}

void Ostrel_ImageCacheClearOverrides(OstrelImageCache* cache) {
  if (!cache) return;
  // The link moves on just past entries that stay. After a removal it already holds the following
  // entry, and advancing as well would skip one.
  for (OstrelImageCacheEntry** link = &cache->head; *link;) {
    OstrelImageCacheEntry* entry = *link;
    if (entry->owned) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    FreeEntry(entry);
  }
}
