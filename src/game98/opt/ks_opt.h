// OPT model files: the reader that validates a model file and builds it into
// one self-contained image in a flight memory handle, the relocator that
// rebases such an image when it no longer sits where its pointers were made,
// and the adapter that turns a native texture file into a texture payload.
//
// A file is a prefix (version and body length) and a body of typed nodes
// addressed by 32-bit pointers relative to a global offset. The image holds a
// header, the root array, every distinct node with its child array and its
// payload, and a copy of the body, all 8-byte aligned, every reference an
// absolute pointer into the image.
//
// Main thread only. Failures are logged under "ks.models".
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/files/vfs.h"

enum : int32_t {
  OPT_NODE_GROUP = 0,
  OPT_NODE_FACE_DATA = 1,
  OPT_NODE_TRANSFORM = 2,
  OPT_NODE_MESH_VERTICES = 3,
  OPT_NODE_TRANSLATION = 4,
  OPT_NODE_MATRIX = 5,
  OPT_NODE_SCALE = 6,
  OPT_NODE_REFERENCE = 7,
  OPT_NODE_DESCRIPTOR_TABLE = 9,
  OPT_NODE_DESCRIPTOR_ROLE = 10,
  OPT_NODE_VERTEX_NORMALS = 11,
  OPT_NODE_TEXTURE_COORDINATES = 13,
  OPT_NODE_FACE_DATA_B = 15,
  OPT_NODE_FACE_DATA_C = 16,
  OPT_NODE_FACE_DATA_D = 17,
  OPT_NODE_TRIPLE = 19,
  OPT_NODE_TEXTURE = 20,
  OPT_NODE_FACE_GROUPING = 21,
  OPT_NODE_HARDPOINT = 22,
  OPT_NODE_ROTATION_SCALE = 23,
  OPT_NODE_SWITCH = 24,
  OPT_NODE_MESH_DESCRIPTOR = 25,
  OPT_NODE_TEXTURE_ALPHA = 26,
  OPT_NODE_ENGINE_GLOW = 28,
  OPT_NODE_NULL = -1,
};

inline constexpr uint32_t OPT_FILE_MAX_BODY = 0x8000000;      // also the largest image
inline constexpr uint32_t OPT_FILE_MIN_BODY = 14;
inline constexpr uint32_t OPT_MAX_ROOTS = 65536;
inline constexpr uint32_t OPT_MAX_CHILDREN = 65536;
inline constexpr uint32_t OPT_MAX_DATA_COUNT = 1000000;
inline constexpr uint32_t OPT_MAX_NODES = 65536;
inline constexpr uint32_t OPT_MAX_DEPTH = 255;
inline constexpr uint32_t OPT_FACE_RECORD_BYTES = 64;         // sixteen indices
inline constexpr uint32_t OPT_FACE_BYTES = 100;               // record, normal and tangent pair
inline constexpr uint32_t OPT_LEGACY_FACE_BYTES = 84;         // version 0: twelve indices
inline constexpr uint32_t OPT_PALETTE_BLOCK_BYTES = 12288;    // 16 shade maps, then 16 levels of 5-6-5 colours
inline constexpr uint32_t OPT_PALETTE_COLOURS_OFFSET = 4096;  // the first 16-bit colour of a block
inline constexpr uint32_t OPT_PALETTE_BYTES = 768;            // one explicitly stored palette
inline constexpr uint32_t OPT_MAX_OWN_PALETTES = 16;
inline constexpr uint32_t OPT_MAX_TEXTURE_SIDE = 16384;

// A node of a model image. Kinds without a payload have a null payload.
struct OptModelNode {
  char* name;
  int32_t kind;
  int32_t childCount;
  OptModelNode** children;  // entries may be null
  int32_t dataCount;
  uint32_t reserved;
  void* payload;
};
static_assert(sizeof(OptModelNode) == 40, "model node is 40 bytes");
static_assert(offsetof(OptModelNode, children) == 16, "model node layout");
static_assert(offsetof(OptModelNode, payload) == 32, "model node layout");

// The top of a model image.
struct OptModelHandle {
  OptModelHandle* self;  // where the image was when its pointers were made
  uint32_t headerWord;   // the file's 16-bit header word
  int32_t rootCount;
  OptModelNode** roots;  // entries may be null
};
static_assert(sizeof(OptModelHandle) == 24, "model header is 24 bytes");

// The payload of a texture node; the pixels follow the header, then the
// texture's own palette when it has one.
struct OptModelTexture {
  void* palette;
  int32_t paletteCount;  // own palettes stored after the pixels; 0: the block at `palette`
  int32_t textureSize;   // width x height when the pixels carry a chain of smaller levels
  int32_t dataSize;
  int32_t width;
  int32_t height;
  int32_t pad;
};
static_assert(sizeof(OptModelTexture) == 32, "texture header is 32 bytes");

inline uint8_t* OptModelTexture_Pixels(OptModelTexture* texture) { return (uint8_t*)(texture + 1); }
inline const uint8_t* OptModelTexture_Pixels(const OptModelTexture* texture) {
  return (const uint8_t*)(texture + 1);
}
// Bytes of pixel data: the data size for a chained texture, else one level.
int64_t OptModelTexture_PixelBytes(const OptModelTexture* texture);

// A payload of the face-list layout (kinds 1, 15, 16 and 17).
int OptModel_IsFaceList(int32_t kind);

// Opens `path` through storage and reads it; the handle, or 0.
uint16_t KsOpt_Load(const char* path, int* out_version, uint32_t* out_size);
// Reads a model from `stream` and closes it; the handle (its image at the
// handle's address), or 0 with the failure logged. `name` names the file in
// the message and in the render assets. With no stream: 0 at once.
uint16_t KsOpt_Read(OstrelVfsFile* stream, const char* name, int* out_version, uint32_t* out_size);
// The same over a whole file in memory; registers nothing.
uint16_t KsOpt_ReadMemory(const void* file, size_t size, const char* name, int* out_version,
                          uint32_t* out_size);

// -1, 0 or 1 by the first unsigned 32-bit words of two palette index entries.
int KsOpt_ComparePalette(const void* a, const void* b);

// Rebases a whole image whose self pointer differs from its address.
void KsOpt_Relocate(OptModelHandle* image);
// Rebases one node and everything reachable under it by `delta` bytes.
void KsOpt_RelocateNode(OptModelNode* node, ptrdiff_t delta);

// Loads a native texture file (".rgb" or ".tex") into `record` as a texture
// payload with 16 own palettes: palette pointer null, then the header words,
// the pixels 32 bytes in, the palette block after them. `capacity` is the
// record's size in bytes (at least 8 more than
// OptModel_GetExternalTextureSerializedSize reports). Returns the bytes
// written, or 0 when the record is too small.
size_t KsPort_LoadNativeOptTexture(void* record, size_t capacity, const char* name);
