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
// Under it lie the two layers that every OPT reader of the program shares
// (the 1998 flight's runtime-image builder reads through them too): the file
// layer (prefix, pointers, node headers, names, texture and face records) and
// the node walk (child tables, depth cap, cycles, visits per node kind). Each
// reader brings its own strictness as the walk's rules and its own meaning
// as visitors.
//
// Also here: the name tables of node, mesh and hardpoint types and the palette
// functions that decode texture colours and find self-lit palette entries.
// The model holds no pointer into the caller's bytes and is immutable after
// the load. Any thread; no module state.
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

enum : int32_t {
  OSTREL_OPT_NODE_GROUP = 0,
  OSTREL_OPT_NODE_FACE_DATA = 1,
  OSTREL_OPT_NODE_MESH_VERTICES = 3,
  OSTREL_OPT_NODE_REFERENCE = 7,
  OSTREL_OPT_NODE_VERTEX_NORMALS = 11,
  OSTREL_OPT_NODE_TEXTURE_COORDINATES = 13,
  OSTREL_OPT_NODE_TEXTURE = 20,
  OSTREL_OPT_NODE_FACE_GROUPING = 21,
  OSTREL_OPT_NODE_HARDPOINT = 22,
  OSTREL_OPT_NODE_ROTATION_SCALE = 23,
  OSTREL_OPT_NODE_SWITCH = 24,
  OSTREL_OPT_NODE_MESH_DESCRIPTOR = 25,
  OSTREL_OPT_NODE_TEXTURE_ALPHA = 26,
  OSTREL_OPT_NODE_ENGINE_GLOW = 28,
};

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

// ---- the file layer ---------------------------------------------------------
// What every OPT reader of the program reads the same way: the prefix, the
// body's header fields, pointers into the body, node headers, names and the
// texture record's header. The model reader below walks a file through these,
// and so does the 1998 flight's runtime-image builder; each then applies its
// own limits on top.

// A file's prefix and the fields at the start of its body.
struct OstrelOptFile {
  const uint8_t* bytes;  // the whole file
  size_t size;
  int32_t version;       // 0 for a 4-byte prefix, else minus the first word (1 or more)
  int32_t firstWord;
  size_t prefixBytes;    // 4 or 8
  int64_t bodyLength;    // as the prefix states it
  const uint8_t* body;   // bytes + prefixBytes
  uint64_t bodyBytes;    // the bytes present behind the prefix
  bool hasTable;         // the body holds the 14 bytes of the fields below
  uint32_t globalOffset;
  uint16_t headerWord;
  int32_t rootCount;
  uint32_t rootTable;
};

struct OstrelOptNodeHeader {
  uint32_t name;
  int32_t type;
  int32_t childCount;
  uint32_t children;
  int32_t dataCount;
  uint32_t data;
};

// The six words at the start of a Texture node's payload.
struct OstrelOptTextureHeader {
  uint32_t palette;
  int32_t ownPalettes;  // W, 0-16: W x 768 bytes of own palettes follow the pixels
  int32_t textureSize;
  int32_t dataSize;
  int32_t width;
  int32_t height;
};

// Reads the prefix and the body's fields; false when the bytes hold no whole
// prefix (fewer than 4 bytes, or fewer than 8 after a first word below 1) or
// the first word names no version: 0 (neither layout) and INT32_MIN (a
// version no i32 holds) are refused by every reader. Which versions a reader
// knows, and the body length against the size, are each reader's rules.
bool opt_file_open(const void* bytes, size_t size, OstrelOptFile* out);
// The body offset a pointer names when `need` bytes from there lie inside
// the body, else -1. A pointer below the global offset names nothing (it
// would point into the prefix or before the file); 0 is not special here.
int64_t opt_file_body_offset(const OstrelOptFile* file, uint32_t pointer, uint64_t need);
// The little-endian word at a body offset; the caller checks the offset.
uint32_t opt_file_word(const OstrelOptFile* file, uint64_t offset);
// The 24-byte node header at a pointer; false when it does not fit.
bool opt_file_node(const OstrelOptFile* file, uint32_t pointer, OstrelOptNodeHeader* out);
// The length, NUL included, of the text at a pointer; 0 when the pointer
// names nothing or no NUL comes before the end of the body.
uint64_t opt_file_text_bytes(const OstrelOptFile* file, uint32_t pointer);
// The texture record header at a payload pointer; false when it does not fit.
bool opt_file_texture_header(const OstrelOptFile* file, uint32_t pointer, OstrelOptTextureHeader* out);
// Pixel bytes of a texture record: the data size when the texture-size word
// equals width x height (the pixels carry the chain of smaller levels), else
// one level of width x height. 64-bit, so sides up to INT32_MAX cannot wrap.
int64_t opt_texture_pixel_bytes(int32_t texture_size, int32_t data_size, int32_t width, int32_t height);
// Whether a texture record's pixels carry the chain of smaller levels.
bool opt_texture_is_chained(int32_t texture_size, int32_t width, int32_t height);
// A face list (kinds 1, 15, 16, 17) is an edge count, then per face its
// index words, then per face its normal (3 f32), then per face six f32.
// Version 0 stores twelve index words a face (vertex, edge, texture
// coordinate: 84 bytes a face), later versions sixteen (with the vertex
// normals: 100 bytes).
uint32_t opt_file_face_index_words(const OstrelOptFile* file);
uint32_t opt_file_face_bytes(const OstrelOptFile* file);
// Bytes of a face list of `count` faces.
uint64_t opt_file_face_list_bytes(const OstrelOptFile* file, uint64_t count);
// The sixteen indices of face `face` of the list whose payload starts at
// body offset `list` (vertex, edge, texture coordinate, vertex normal, four
// each); bytes past the body read as 0. A version-0 face uses its vertex
// indices as its vertex-normal indices.
void opt_file_face_indices(const OstrelOptFile* file, uint64_t list, uint64_t face, int32_t out[16]);

// ---- the node walk ----------------------------------------------------------
// One walk over the node graph for every reader. The walk reads child tables
// and node headers through the file layer, applies the reader's rules (how
// deep, how many nodes and visits, whether a node is met once or on every
// path, whether a bad table or header fails the walk or is passed over) and
// hands each node to the visitor's callback for its kind. A callback goes
// deeper by walking the node's children itself, with the same visitor or
// another one; the walk marks a node finished when its callback returns.

enum OstrelOptWalkStep : int32_t {
  OSTREL_OPT_WALK_NEXT = 0,  // go on with the next entry
  OSTREL_OPT_WALK_STOP = 1,  // end this table; not a failure
  OSTREL_OPT_WALK_FAIL = 2,  // end the whole walk (the visitor refused)
};

enum OstrelOptWalkFailure : int32_t {
  OSTREL_OPT_WALK_OK = 0,
  OSTREL_OPT_WALK_BOUNDS,   // strict: a table, entry or node header outside the body
  OSTREL_OPT_WALK_DEPTH,    // strict: a node deeper than the cap
  OSTREL_OPT_WALK_CYCLE,    // a node met again inside its own walk, or the visit budget spent
  OSTREL_OPT_WALK_NODES,    // once: more distinct nodes than the rules allow
  OSTREL_OPT_WALK_MEMORY,   // once: the table of nodes met could not grow
  OSTREL_OPT_WALK_REFUSED,  // a callback answered OSTREL_OPT_WALK_FAIL
};

struct OstrelOptWalkRules {
  int32_t maxDepth;    // levels below a root node that are walked (roots are level 0)
  uint8_t strict;      // a bad table, header or depth fails the walk; else it is passed over
  uint8_t once;        // each distinct node is handed over once and numbered
  uint32_t maxNodes;   // once: distinct nodes at most (0: no limit)
  uint64_t maxVisits;  // nodes handed over at most, counting repeats (0: no limit)
};

struct OstrelOptWalkNode {
  uint32_t pointer;
  OstrelOptNodeHeader header;
  int32_t depth;   // levels below a root node
  int32_t entry;   // its index in the table it was reached through
  int32_t number;  // once: its place in the order nodes were first met, from 0; else -1
};

struct OstrelOptWalk;
using OstrelOptVisitFn = OstrelOptWalkStep (*)(void* context, OstrelOptWalk* walk, const OstrelOptWalkNode* node);

// Kinds 0 to 28 have a slot of their own.
inline constexpr int32_t OSTREL_OPT_WALK_KINDS = 29;

struct OstrelOptVisitor {
  void* context;
  OstrelOptVisitFn kinds[OSTREL_OPT_WALK_KINDS];  // by node kind; null: `other`
  OstrelOptVisitFn other;                         // the rest; null: passed over
};

struct OstrelOptWalk {
  const OstrelOptFile* file;
  OstrelOptWalkRules rules;
  OstrelOptWalkFailure failure;
  uint64_t visits;
  // once: the nodes met, by number, and an open-addressing index over their
  // pointers (number + 1, 0 free)
  uint32_t* pointers;
  uint8_t* finished;
  uint32_t count;
  uint32_t capacity;
  uint32_t* index;
  uint32_t indexCapacity;
};

// Starts a walk over an opened file; end it with opt_walk_end.
void opt_walk_begin(OstrelOptWalk* walk, const OstrelOptFile* file, const OstrelOptWalkRules* rules);
void opt_walk_end(OstrelOptWalk* walk);
// Walks the root table at level 0. Each returns false once the walk has failed.
bool opt_walk_roots(OstrelOptWalk* walk, const OstrelOptVisitor* visitor);
// Walks a node's child table one level deeper.
bool opt_walk_children(OstrelOptWalk* walk, const OstrelOptWalkNode* parent, const OstrelOptVisitor* visitor);
// Walks entry `index` of a node's child table alone (an absent entry is passed over).
bool opt_walk_child(OstrelOptWalk* walk, const OstrelOptWalkNode* parent, int32_t index,
                    const OstrelOptVisitor* visitor);
// once: the number of the node at a pointer, or -1 when the walk never met it.
int32_t opt_walk_number(const OstrelOptWalk* walk, uint32_t pointer);

// Parses a whole file held in memory: the model, or null with the message.
OstrelOptModel* opt_load_memory(const void* bytes, size_t size, char* message);
// Reads a file through SDL's I/O and parses it.
OstrelOptModel* opt_load_file(const char* path, char* message);
// Releases the arrays of a model (and the model itself); null allowed.
void opt_free_contents(OstrelOptModel* model);
void opt_free(OstrelOptModel* model);

const char* opt_node_type_name(int32_t type);
const char* opt_mesh_type_name(int32_t type);
const char* opt_hardpoint_type_name(int32_t type);
bool opt_mesh_type_is_rotary(int32_t type);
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

// Palette functions; `palette` is a texture's 16 x 256 RGB565 entries and the
// model may be null.
int32_t opt_palette_base_shade(const OstrelOptModel* model);
bool opt_palette_classic_lit(const uint16_t* palette, int32_t index);
bool opt_palette_index_emissive(const OstrelOptModel* model, const uint16_t* palette, int32_t index,
                                int32_t tolerance);
void opt_palette_rgb(const uint16_t* palette, int32_t shade, int32_t index, uint8_t* out_red,
                     uint8_t* out_green, uint8_t* out_blue);
