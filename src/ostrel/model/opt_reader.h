// The OPT model reader of the model conversion: turns one 1998-edition OPT
// model file, in memory or read from a file, into a self-contained
// OstrelOptModel (meshes with vertices, normals, texture coordinates, levels
// of detail, face groups and faces, descriptors, rotation data, hardpoints and
// engine glows, and the texture table with palettes, alpha and mip chains).
//
// The reader is tolerant: every pointer stored in the file is tested against
// the buffer, and a node whose pointer is absent, whose data is empty or does
// not fit is skipped without a message. Only a header that contradicts the
// buffer size, a node walk that runs away (a cycle) and exhausted memory fail
// a load; the first failure's message goes into the caller's optional
// 256-byte buffer and ends the parse.
//
// It reads through the file layer and the node walk (opt_file.h); the name
// tables and the palette functions that decode its textures' colours are in
// opt_palette.h. The model holds no pointer into the caller's bytes and is
// immutable after the load. Any thread; no module state.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t OSTREL_OPT_MESSAGE_BYTES = 256;
inline constexpr int32_t OSTREL_OPT_MAX_STATE_TEXTURES = 16;
inline constexpr int32_t OSTREL_OPT_PALETTE_ENTRIES = 16 * 256;  // 16 shade levels x 256 RGB565 entries
inline constexpr size_t OSTREL_OPT_PALETTE_BYTES = 8192;
inline constexpr size_t OSTREL_OPT_NATIVE_SHADE_BYTES = 12288;
// A texture's palette block: 16 shade maps of 256 indices (4,096 bytes), then
// the 16 levels of 256 RGB565 colours. A texture with own palettes stores
// that many 768-byte palettes behind its pixels, read as the front of a block
// whose missing bytes are zero.
inline constexpr size_t OSTREL_OPT_PALETTE_COLOURS_AT = 4096;
inline constexpr size_t OSTREL_OPT_OWN_PALETTE_BYTES = 768;
inline constexpr int32_t OSTREL_OPT_MAX_OWN_PALETTES = 16;
// The model reader follows a path at most this many levels below a root node
// (roots are level 0) and leaves deeper nodes out: a file whose groups refer
// to each other in a cycle ends there.
inline constexpr int32_t OSTREL_OPT_MAX_DEPTH = 32;

// The 18 words of a MeshDescriptor node.
struct OstrelOptDescriptor {
  int32_t meshType;         // word 0
  uint32_t explosionFlags;  // word 1
  float span[3];            // words 2-4
  float center[3];          // words 5-7
  float boundsMin[3];       // words 8-10
  float boundsMax[3];       // words 11-13
  int32_t targetId;         // word 14
  float target[3];          // words 15-17
};
static_assert(sizeof(OstrelOptDescriptor) == 72, "a mesh descriptor is 18 words");

// The 12 floats of a RotationScale node; axes in units where 32,767 is one.
struct OstrelOptRotationScale {
  float pivot[3];
  float rotationAxis[3];
  float directionAxis[3];
  float upAxis[3];
};
static_assert(sizeof(OstrelOptRotationScale) == 48, "rotation data is 12 floats");

struct OstrelOptHardpoint {
  int32_t type;
  float position[3];
};
static_assert(sizeof(OstrelOptHardpoint) == 16, "a hardpoint is 16 bytes");

// The 18 words of an EngineGlow node. Colours: byte 2 red, byte 1 green,
// byte 0 blue, byte 3 alpha.
struct OstrelOptEngineGlow {
  int32_t disabled;     // word 0, nonzero = disabled
  uint32_t coreColor;   // word 1
  uint32_t outerColor;  // word 2
  float size[3];        // words 3-5: along the right, up and look axes
  float position[3];    // words 6-8
  float look[3];        // words 9-11
  float up[3];          // words 12-14
  float right[3];       // words 15-17
};
static_assert(sizeof(OstrelOptEngineGlow) == 72, "an engine glow is 18 words");

// One face: a negative fourth vertex index marks a triangle.
struct OstrelOptFace {
  int32_t vertex[4];
  int32_t edge[4];
  int32_t texCoord[4];
  int32_t normal[4];
  float faceNormal[3];
  float texturing[6];  // carried unchanged
};
static_assert(sizeof(OstrelOptFace) == 100, "a face is 25 words");

struct OstrelOptFaceGroup {
  int32_t texture;           // index into the texture table, -1 none
  int32_t alternativeCount;  // at least 1
  int32_t* alternatives;     // only when alternativeCount > 1; entry 0 equals texture
  int32_t edgeCount;         // first word of the FaceData block
  int32_t faceCount;
  OstrelOptFace* faces;
};

struct OstrelOptLod {
  float distance;
  int32_t faceGroupCount;
  int32_t faceGroupCapacity;
  OstrelOptFaceGroup* faceGroups;
};

struct OstrelOptMesh {
  uint8_t hasDescriptor;
  uint8_t hasRotationScale;
  OstrelOptDescriptor descriptor;
  OstrelOptRotationScale rotationScale;
  // The mesh's arrays. In version 2 each is the last one of its kind; a
  // legacy file's (versions 0 and 1) hold every array of the mesh in walk
  // order, and each face's indices name the entries of its own arrays there.
  int32_t vertexCount;
  float* vertices;  // 3 floats each, file units
  int32_t normalCount;
  float* normals;  // 3 floats each
  int32_t texCoordCount;
  float* texCoords;  // u, v each
  int32_t hardpointCount;
  OstrelOptHardpoint* hardpoints;
  int32_t engineGlowCount;
  OstrelOptEngineGlow* engineGlows;
  int32_t lodCount;
  OstrelOptLod* lods;
};

struct OstrelOptTexture {
  char name[64];  // NUL-terminated, at most 63 characters
  // Of mip level 0, as the last Texture node of this name stored them; both
  // above 0 once any usable node was read. The pixels may be fewer than
  // width x height (they come from the first node): readers decode only
  // the bytes present.
  int32_t width;
  int32_t height;
  int32_t mipCount;  // at least 1
  int64_t pixelByteCount;
  uint8_t* pixels;  // 8-bit palette indices, level 0 first, then each smaller level
  int64_t alphaCount;
  uint8_t* alpha;  // one value per pixel in pixel order, or null
  uint16_t palette[OSTREL_OPT_PALETTE_ENTRIES];  // entry i of shade level l at 256 * l + i
  uint8_t* nativeShadeTable;                     // 12,288 bytes, version 1 files only, or null
};

struct OstrelOptModel {
  int32_t version;  // 0 for the older layout
  int32_t meshCount;
  OstrelOptMesh* meshes;
  int32_t textureCount;
  OstrelOptTexture* textures;
};

// Parses a whole file held in memory: the model, or null with the message.
OstrelOptModel* opt_load_memory(const void* bytes, size_t size, char* message);
// Reads a file through SDL's I/O and parses it.
OstrelOptModel* opt_load_file(const char* path, char* message);
// Releases the arrays of a model (and the model itself); null allowed.
void opt_free_contents(OstrelOptModel* model);
void opt_free(OstrelOptModel* model);

// Whether the three axes are one of the two default axis sets (the pivot is
// not tested).
bool opt_rotation_scale_is_identity(const OstrelOptRotationScale* rotation);

// Byte offset of a mip level within the pixels, with the level's width and
// height; a level outside the chain gives 0 and level 0's size.
int64_t opt_texture_mip_offset(const OstrelOptTexture* texture, int32_t level, int32_t* out_width,
                               int32_t* out_height);
// The texture index of a face group for one alternative (-1 when the group
// has alternatives and the number is outside them).
int32_t opt_face_group_texture(const OstrelOptFaceGroup* group, int32_t alternative);
