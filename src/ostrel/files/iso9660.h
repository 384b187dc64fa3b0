// ISO 9660 disc images (plain or through ".cue"/".ins" descriptors) mounted
// read-only: one sorted table of every path, built once at mount time.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

#include "ostrel/files/vfs.h"

enum : uint32_t {
  OSTREL_ISO_BLOCK_SIZE = 2048,
  OSTREL_ISO_RAW_SECTOR_SIZE = 2352,
  OSTREL_ISO_RAW_DATA_OFFSET = 16,
  OSTREL_ISO_MAX_ENTRIES = 8192,
  OSTREL_ISO_CACHE_SECTORS = 16,
};

struct OstrelIso9660Geometry {
  char image_path[1024];
  uint64_t image_size;
  uint64_t start_offset;  // first byte of the data track
  uint32_t sector_size;   // 2048 or 2352
  uint32_t data_offset;   // 0 or 16
};

struct OstrelIso9660Entry {
  char* path;  // components joined with "/"; the root is ""
  uint32_t extent;
  uint32_t length;
  int32_t is_directory;
};

struct OstrelIso9660 {
  OstrelIso9660Geometry geometry;
  OstrelIso9660Entry* entries;
  uint32_t count;
  uint32_t capacity;
  uint32_t volume_blocks;
  uint32_t* visited;  // directory extents seen while mounting
  uint32_t visited_count;
  uint32_t visited_capacity;
};

OstrelIso9660* OstrelIso9660_Open(const char* path);
void OstrelIso9660_Destroy(OstrelIso9660* image);
int OstrelIso9660_Stat(const OstrelIso9660* image, const char* path, int case_insensitive, OstrelVfsStat* out);
SDL_IOStream* OstrelIso9660_OpenFile(const OstrelIso9660* image, const char* path, int case_insensitive);
int OstrelIso9660_Glob(const OstrelIso9660* image, const char* directory, const char* pattern, uint32_t flags,
                       int case_insensitive, OstrelVfsGlobCallback callback, void* user);

// "*" any run, "?" one character; the whole name must match.
int OstrelIso9660_WildcardMatch(const char* pattern, const char* name, int case_insensitive);
