// The two layers under every OPT reader of the program (the model reader
// and the 1998 flight's runtime-image builder): the file layer (prefix,
// pointers, node headers, names, texture and face records) and the node walk
// (child tables, depth cap, cycles, visits per node kind). Each reader brings
// its own strictness as the walk's rules and its own meaning as visitors.
// Any thread; no module state.
#pragma once
#include <cstddef>
#include <cstdint>

// The node kinds every reader knows.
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

// A node header and a texture record's header are six words each.
inline constexpr size_t OSTREL_OPT_NODE_HEADER_BYTES = 24;
inline constexpr size_t OSTREL_OPT_TEXTURE_HEADER_BYTES = 24;

// ---- the file layer ---------------------------------------------------------
// What every OPT reader of the program reads the same way: the prefix, the
// body's header fields, pointers into the body, node headers, names and the
// texture record's header. The model reader walks a file through these,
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

// Little-endian words, for the readers' own records of 32-bit fields; the
// caller checks that the bytes are there.
int32_t opt_file_read_i32(const uint8_t* p);
void opt_file_read_words(const uint8_t* p, void* out, size_t words);
