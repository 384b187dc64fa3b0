// Sprite-atlas documents: where each sprite frame lies on its atlas page,
// with its origin, an optional id and optional classic (source) size, kept
// in a YAML document. Two readers (a strict one through the VFS and the
// configuration documents, a lenient one over a host file), an atomic
// writer, and the lookup by id.
#pragma once
#include <cstddef>
#include <cstdint>

struct OstrelVfs;

struct OstrelSpriteAtlas {
  float* rects;  // x, y, w, h in page pixels, per frame
  int16_t* origin_x;
  int16_t* origin_y;
  int32_t* ids;        // -1 for none; null when no frame has an id
  int16_t* pages;      // null when every frame is on page 0
  int16_t* classic_w;  // null together with classic_h when no frame has a classic width
  int16_t* classic_h;
  int32_t page_count;  // highest page + 1, at least 1
  int32_t frame_count;
  int32_t width, height;
  int32_t classic_width, classic_height;
};

enum : size_t { OSTREL_SPRITE_ATLAS_TEMP_PATH_CAPACITY = 1100 };

int Ostrel_SpriteAtlasLoad(OstrelSpriteAtlas* atlas, const char* path);
int Ostrel_SpriteAtlasLoadVfs(OstrelSpriteAtlas* atlas, OstrelVfs* vfs, uint32_t root, const char* path);
int Ostrel_SpriteAtlasSave(const OstrelSpriteAtlas* atlas, const char* path, char* error, size_t error_size);
void Ostrel_SpriteAtlasFree(OstrelSpriteAtlas* atlas);
int32_t Ostrel_SpriteAtlasFindById(const OstrelSpriteAtlas* atlas, int32_t id);
// Allocates all seven per-frame arrays, zeroed, ids at -1; 0 (nothing held) on failure.
int Ostrel_SpriteAtlasAllocate(OstrelSpriteAtlas* atlas, int32_t frame_count);

