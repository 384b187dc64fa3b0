#include "game98/opt/opt_model_convert.h"

#include <cstdlib>
#include <cstring>

#include "game98/world/fediskio.h"
#include "port/services/legacy_services.h"
#include "port/storage/storage.h"

static uint64_t Align8(uint64_t value) { return (value + 7) & ~(uint64_t)7; }
static uint64_t Count(int32_t value) { return value > 0 ? (uint64_t)value : 0; }

// ---------------------------------------------------------------------------
// Shared arrays: entries of two or three floats, with an index of their
// values so that collecting and remapping need not scan the array. Equality
// is exact, as the comparison of floats has it: 0.0 equals -0.0 and a NaN
// equals nothing.

struct OptSharedArray {
  OptModelNode* node;
  float* data;
  uint32_t dims;
  uint32_t count;
  uint32_t* slots;  // index + 1 of the first entry of each value, 0 free
  uint32_t capacity;
  int32_t boxFrom;  // first of the appended bounding-box entries, -1 none
};

static void FreeShared(OptSharedArray* a) {
  std::free(a->slots);
  std::memset(a, 0, sizeof *a);
  a->boxFrom = -1;
}

static int HasNaN(const float* v, uint32_t dims) {
  for (uint32_t i = 0; i < dims; ++i)
    if (v[i] != v[i]) return 1;
  return 0;
}

static int Equal(const float* a, const float* b, uint32_t dims) {
  for (uint32_t i = 0; i < dims; ++i)
    if (!(a[i] == b[i])) return 0;
  return 1;
}

static uint32_t HashValue(const float* v, uint32_t dims) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t i = 0; i < dims; ++i) {
    float f = v[i] == 0.0f ? 0.0f : v[i];  // -0.0 hashes as 0.0
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return (uint32_t)(h ^ (h >> 32));
}

// The first entry equal to `value`, or -1.
static int32_t FindFirst(const OptSharedArray* a, const float* value) {
  if (HasNaN(value, a->dims)) return -1;
  if (!a->slots) {
    for (uint32_t i = 0; i < a->count; ++i)
      if (Equal(a->data + (uint64_t)i * a->dims, value, a->dims)) return (int32_t)i;
    return -1;
  }
  uint32_t mask = a->capacity - 1;
  for (uint32_t slot = HashValue(value, a->dims) & mask; a->slots[slot]; slot = (slot + 1) & mask) {
    uint32_t index = a->slots[slot] - 1;
    if (Equal(a->data + (uint64_t)index * a->dims, value, a->dims)) return (int32_t)index;
  }
  return -1;
}

static int IndexEntry(OptSharedArray* a, uint32_t index) {
  if ((a->count + 1) * 2 > a->capacity) {
    uint32_t capacity = a->capacity ? a->capacity * 2 : 64;
    uint32_t* slots = (uint32_t*)std::calloc(capacity, sizeof *slots);
    if (!slots) return 0;
    for (uint32_t i = 0; i < a->capacity; ++i) {
      if (!a->slots[i]) continue;
      uint32_t at = HashValue(a->data + (uint64_t)(a->slots[i] - 1) * a->dims, a->dims) & (capacity - 1);
      while (slots[at]) at = (at + 1) & (capacity - 1);
      slots[at] = a->slots[i];
    }
    std::free(a->slots);
    a->slots = slots;
    a->capacity = capacity;
  }
  uint32_t mask = a->capacity - 1;
  uint32_t at = HashValue(a->data + (uint64_t)index * a->dims, a->dims) & mask;
  while (a->slots[at]) at = (at + 1) & mask;
  a->slots[at] = index + 1;
  return 1;
}

// Remaps `index` of `source` into the shared array. What matters of the
// search order is which of several equal entries is found: the search
// starts at the previous hit less half the index and wraps once, so the
// first equal entry at or after the start wins, else the first of all. Only
// the appended bounding box can repeat a collected value.
static int32_t Remap(const OptSharedArray* a, const float* source, int32_t sourceCount, int32_t index,
                     int32_t* previous) {
  if (index < 0) return -1;
  if (index >= sourceCount || !source) return 0;
  const float* value = source + (uint64_t)index * a->dims;
  int32_t first = FindFirst(a, value);
  if (first < 0) return 0;
  int32_t start = *previous - index / 2;
  if (start < 0 || start >= (int32_t)a->count) start = 0;
  int32_t hit = first;
  if (first < start && a->boxFrom >= 0) {
    for (int32_t i = a->boxFrom > start ? a->boxFrom : start; i < (int32_t)a->count; ++i) {
      if (Equal(a->data + (uint64_t)i * a->dims, value, a->dims)) {
        hit = i;
        break;
      }
    }
  }
  *previous = hit;
  return hit;
}

static int32_t g_vectorCursor = 0;
static int32_t g_texCoordCursor = 0;

static OptSharedArray View(const OptModelNode* shared, uint32_t dims) {
  OptSharedArray a = {};
  a.node = (OptModelNode*)shared;
  a.dims = dims;
  a.boxFrom = -1;
  if (shared && shared->payload) {
    a.data = (float*)shared->payload;
    a.count = (uint32_t)Count(shared->dataCount);
    // A vertex array's last two entries are the box, and may repeat a vertex.
    if (shared->kind == OPT_NODE_MESH_VERTICES && a.count >= 2) a.boxFrom = (int32_t)a.count - 2;
  }
  return a;
}

int32_t OptModel_RemapVectorIndex(const OptModelNode* shared, const float* source, int32_t source_count,
                                  int32_t index) {
  OptSharedArray a = View(shared, 3);
  return Remap(&a, source, source_count, index, &g_vectorCursor);
}

int32_t OptModel_RemapTexCoordIndex(const OptModelNode* shared, const float* source, int32_t source_count,
                                    int32_t index) {
  OptSharedArray a = View(shared, 2);
  return Remap(&a, source, source_count, index, &g_texCoordCursor);
}

void OptModel_ReleaseConversionBuffers(void) {
  g_vectorCursor = 0;
  g_texCoordCursor = 0;
}

// ---------------------------------------------------------------------------
// Conversion state

struct OptPaletteEntry {
  const uint8_t* block;
  uint64_t hash;
};

struct OptConversion {
  OptModelHandle* source;
  const uint8_t* sourceEnd;
  int version;
  uint8_t* out;
  uint64_t capacity;
  uint64_t cursor;
  uint8_t overflow;
  OptModelHandle* model;
  OptSharedArray vertices, texCoords, normals;  // of the current root; node null until made
  const OptModelNode* lod;
  const OptModelNode* texture;
  const OptModelNode* sourceVertices;
  const OptModelNode* sourceTexCoords;
  const OptModelNode* sourceNormals;
  OptPaletteEntry* palettes;  // own palette blocks of the textures converted so far
  uint32_t paletteCount;
  uint32_t paletteCapacity;
};

static OptConversion g_conv;

static int Shared(void) { return g_conv.vertices.node != nullptr; }

// Bytes of the source readable at `p` (bounded by the loaded model's end).
static uint64_t Readable(const void* p, uint64_t wanted) {
  const uint8_t* at = (const uint8_t*)p;
  if (!at || at < (const uint8_t*)g_conv.source || at >= g_conv.sourceEnd) return 0;
  uint64_t left = (uint64_t)(g_conv.sourceEnd - at);
  return wanted < left ? wanted : left;
}

static void ReadBounded(void* out, const void* source, uint64_t bytes) {
  uint64_t n = Readable(source, bytes);
  if (n) std::memcpy(out, source, n);
  if (n < bytes) std::memset((uint8_t*)out + n, 0, bytes - n);
}

static int32_t ReadI32(const void* p) {
  int32_t v;
  ReadBounded(&v, p, sizeof v);
  return v;
}

// The next 8-byte aligned place of `bytes` in the output, or null (and the
// overflow flag) when the output cannot hold it.
static uint8_t* Take(uint64_t bytes) {
  if (g_conv.overflow) return nullptr;
  uint64_t need = Align8(bytes);
  if (need > g_conv.capacity - g_conv.cursor) {
    g_conv.overflow = 1;
    return nullptr;
  }
  uint8_t* at = g_conv.out + g_conv.cursor;
  g_conv.cursor += need;
  return at;
}

static uint64_t NameBytes(const char* name) {
  if (!name) return 0;
  uint64_t limit = Readable(name, OPT_FILE_MAX_BODY);
  const void* end = std::memchr(name, 0, limit);
  return (end ? (uint64_t)((const char*)end - name) : limit) + 1;
}

// A node record, its name and a child array of `children` entries.
static OptModelNode* TakeNode(int32_t kind, const char* name, uint64_t children) {
  OptModelNode* node = (OptModelNode*)Take(sizeof(OptModelNode));
  if (!node) return nullptr;
  node->kind = kind;
  uint64_t nameBytes = NameBytes(name);
  if (nameBytes) {
    char* copy = (char*)Take(nameBytes);
    if (!copy) return nullptr;
    ReadBounded(copy, name, nameBytes - 1);
    copy[nameBytes - 1] = 0;
    node->name = copy;
  }
  if (children) {
    node->children = (OptModelNode**)Take(children * 8);
    if (!node->children) return nullptr;
    node->childCount = (int32_t)children;
  }
  return node;
}

static int IsVertexArray(int32_t kind) {
  return kind == OPT_NODE_MESH_VERTICES || kind == OPT_NODE_TEXTURE_COORDINATES || kind == OPT_NODE_VERTEX_NORMALS;
}

static uint64_t FaceStride(void) { return g_conv.version == 0 ? OPT_LEGACY_FACE_BYTES : OPT_FACE_BYTES; }

static int32_t EdgeCount(const OptModelNode* list) { return list->payload ? ReadI32(list->payload) : 0; }

static const OptModelNode* Resolve(const OptModelNode* reference) {
  if (!reference->payload) return nullptr;
  char name[FEDISKIO_NAME_CAPACITY * 4];
  uint64_t bytes = NameBytes((const char*)reference->payload);
  if (bytes > sizeof name) return nullptr;
  ReadBounded(name, reference->payload, bytes - 1);
  name[bytes - 1] = 0;
  return OptModel_ResolveNodeRef(g_conv.source, name);
}

// ---------------------------------------------------------------------------
// Collecting the shared arrays

// Starts a shared array node at the output's end; its entries follow.
static int BeginShared(OptSharedArray* a, int32_t kind, uint32_t dims) {
  FreeShared(a);
  a->node = TakeNode(kind, nullptr, 0);
  if (!a->node) return 0;
  a->dims = dims;
  a->data = (float*)(g_conv.out + g_conv.cursor);
  a->node->payload = a->data;
  return 1;
}

static void EndShared(OptSharedArray* a) {
  a->node->dataCount = (int32_t)a->count;
  g_conv.cursor += Align8((uint64_t)a->count * a->dims * 4);
}

// Appends an entry unless an equal one is there.
static void AddUnique(OptSharedArray* a, const float* value) {
  if (g_conv.overflow || FindFirst(a, value) >= 0) return;
  uint64_t end = (uint64_t)((uint8_t*)(a->data + (uint64_t)(a->count + 1) * a->dims) - g_conv.out);
  if (end > g_conv.capacity || a->count >= OPT_MAX_DATA_COUNT * 64) {
    g_conv.overflow = 1;
    return;
  }
  std::memcpy(a->data + (uint64_t)a->count * a->dims, value, a->dims * 4);
  if (!IndexEntry(a, a->count)) {
    g_conv.overflow = 1;
    return;
  }
  ++a->count;
}

static void AddEntries(OptSharedArray* a, const void* entries, uint64_t count) {
  const uint8_t* p = (const uint8_t*)entries;
  for (uint64_t i = 0; i < count && !g_conv.overflow; ++i) {
    float value[3];
    ReadBounded(value, p + i * a->dims * 4, a->dims * 4);
    AddUnique(a, value);
  }
}

struct OptCollect {
  OptSharedArray* array;
  int32_t kind;                      // 3, 13 or 11
  const OptModelNode* normalsScope;  // normals: a kind-11 array met in this walk
};

// `seen` tells whether a vertex-normal array came before the node within
// its reach (its own subtree, the siblings after it and theirs), as the
// file reader counts it: only a face list without one was given room for
// normals of its own. Version 0 has every face list give its own normals,
// since there an array's reach ends with the array; but behind a list that
// had an array before it lie other nodes' bytes, not normals, so such a
// list gives none.
static void Collect(OptCollect* c, const OptModelNode* node, uint32_t depth, int* seen) {
  if (!node || g_conv.overflow || depth > OPT_MAX_DEPTH || !OptModel_SpendWalk()) return;
  if (node->kind == OPT_NODE_REFERENCE) {
    node = Resolve(node);
    if (!node) return;
  }
  if (node->kind == OPT_NODE_VERTEX_NORMALS) *seen = 1;
  if (node->payload) {
    if (c->kind == OPT_NODE_VERTEX_NORMALS) {
      if (node->kind == OPT_NODE_MESH_VERTICES) g_optCurrentVertexCount = node->dataCount;
      if (node->kind == OPT_NODE_VERTEX_NORMALS) {
        AddEntries(c->array, node->payload, Count(node->dataCount));
        if (g_conv.version != 0) c->normalsScope = node;
      }
      if (OptModel_IsFaceList(node->kind) && !c->normalsScope && !*seen)
        AddEntries(c->array, (const uint8_t*)node->payload + 4 + Count(node->dataCount) * FaceStride(),
                   Count(g_optCurrentVertexCount));
    } else if (node->kind == c->kind) {
      AddEntries(c->array, node->payload, Count(node->dataCount));
    }
  }
  if (!node->children) return;
  int inner = *seen;
  for (int32_t i = 0; i < node->childCount; ++i) Collect(c, node->children[i], depth + 1, &inner);
}

static void CollectSubtree(OptCollect* c, const OptModelNode* subtree, uint32_t depth) {
  int seen = 0;
  Collect(c, subtree, depth, &seen);
}

// The mesh's shared arrays, collected over `subtree`, each a node written
// at the output's end.
static int MakeSharedArrays(const OptModelNode* subtree, uint32_t depth) {
  OptCollect c = {&g_conv.vertices, OPT_NODE_MESH_VERTICES, nullptr};
  if (!BeginShared(&g_conv.vertices, OPT_NODE_MESH_VERTICES, 3)) return 0;
  CollectSubtree(&c, subtree, depth);
  OptSharedArray* v = &g_conv.vertices;
  float box[6] = {0, 0, 0, 0, 0, 0};
  if (v->count) {
    for (int axis = 0; axis < 3; ++axis) box[axis] = box[3 + axis] = v->data[axis];
    for (uint32_t i = 0; i < v->count; ++i) {
      for (int axis = 0; axis < 3; ++axis) {
        float x = v->data[(uint64_t)i * 3 + axis];
        if (x < box[axis]) box[axis] = x;
        if (x > box[3 + axis]) box[3 + axis] = x;
      }
    }
  }
  int boxed = v->count >= 2 && Equal(v->data + (uint64_t)(v->count - 2) * 3, box, 3) &&
              Equal(v->data + (uint64_t)(v->count - 1) * 3, box + 3, 3);
  if (!boxed) {
    uint64_t end = (uint64_t)((uint8_t*)(v->data + (uint64_t)(v->count + 2) * 3) - g_conv.out);
    if (g_conv.overflow || end > g_conv.capacity) {
      g_conv.overflow = 1;
      return 0;
    }
    std::memcpy(v->data + (uint64_t)v->count * 3, box, sizeof box);
    v->boxFrom = (int32_t)v->count;
    v->count += 2;
  }
  EndShared(v);

  c = {&g_conv.texCoords, OPT_NODE_TEXTURE_COORDINATES, nullptr};
  if (!BeginShared(&g_conv.texCoords, OPT_NODE_TEXTURE_COORDINATES, 2)) return 0;
  CollectSubtree(&c, subtree, depth);
  EndShared(&g_conv.texCoords);

  int32_t vertexCount = g_optCurrentVertexCount;
  c = {&g_conv.normals, OPT_NODE_VERTEX_NORMALS, nullptr};
  if (!BeginShared(&g_conv.normals, OPT_NODE_VERTEX_NORMALS, 3)) return 0;
  CollectSubtree(&c, subtree, depth);
  EndShared(&g_conv.normals);
  g_optCurrentVertexCount = vertexCount;
  return !g_conv.overflow;
}

// ---------------------------------------------------------------------------
// Merging face lists

struct OptMerge {
  const OptModelNode* target;
  OptModelNode* out;  // the target's converted node; its payload grows at the output's end
  int found;
  const OptModelNode* texture;
  const OptModelNode* vertices;
  const OptModelNode* texCoords;
  const OptModelNode* normals;  // the walk's vertex-normal array, or null
};

static float* NodeFloats(const OptModelNode* node) { return node ? (float*)node->payload : nullptr; }
static int32_t NodeCount(const OptModelNode* node) { return node && node->payload ? node->dataCount : 0; }

// Copies `count` source entries of `dims` floats from the loaded model, so
// that an array cut by the model's end reads as zeros.
static float* LoadArray(const void* at, uint64_t count, uint32_t dims) {
  if (!count) return nullptr;
  float* copy = (float*)std::malloc(count * dims * 4);
  if (copy) ReadBounded(copy, at, count * dims * 4);
  return copy;
}

// Appends the faces of `list` to the target, before the faces it holds.
static void Append(OptMerge* m, const OptModelNode* list) {
  uint64_t added = Count(list->dataCount);
  uint64_t held = Count(m->out->dataCount);
  uint8_t* payload = (uint8_t*)m->out->payload;
  int32_t edgesHeld, edges = EdgeCount(list);
  std::memcpy(&edgesHeld, payload, sizeof edgesHeld);
  uint64_t total = held + added;
  int64_t edgeTotal = (int64_t)edgesHeld + edges;
  if (total > OPT_MAX_DATA_COUNT * 64 || edgeTotal > INT32_MAX ||
      4 + total * OPT_FACE_BYTES > g_conv.capacity - (uint64_t)(payload - g_conv.out)) {
    g_conv.overflow = 1;
    return;
  }
  std::memmove(payload + 4 + total * 76 + added * 24, payload + 4 + held * 76, held * 24);
  std::memmove(payload + 4 + total * 64 + added * 12, payload + 4 + held * 64, held * 12);
  std::memmove(payload + 4 + added * 64, payload + 4, held * 64);

  int32_t vertexCount = NodeCount(m->vertices), texCount = NodeCount(m->texCoords);
  float* vertices = LoadArray(NodeFloats(m->vertices), Count(vertexCount), 3);
  float* texCoords = LoadArray(NodeFloats(m->texCoords), Count(texCount), 2);
  const uint8_t* source = (const uint8_t*)list->payload;
  uint64_t stride = FaceStride();
  // Without an array in effect the list's own normals, one per vertex, follow its faces.
  int32_t normalCount = m->normals ? NodeCount(m->normals) : vertexCount;
  const void* normalsAt = m->normals ? m->normals->payload : source + 4 + added * stride;
  float* normals = LoadArray(normalsAt, Count(normalCount), 3);
  uint32_t words = g_conv.version == 0 ? 12 : 16;
  uint64_t recordBytes = words * 4;
  for (uint64_t f = 0; f < added; ++f) {
    int32_t in[16];
    ReadBounded(in, source + 4 + f * recordBytes, recordBytes);
    if (words == 12) std::memcpy(in + 12, in, 16);  // version 0: a corner's normal is its vertex's
    int32_t out[16];
    for (int k = 0; k < 4; ++k) {
      out[k] = Remap(&g_conv.vertices, vertices, vertexCount, in[k], &g_vectorCursor);
      out[4 + k] = in[4 + k] < 0 ? in[4 + k] : in[4 + k] + edgesHeld;
      out[8 + k] = Remap(&g_conv.texCoords, texCoords, texCount, in[8 + k], &g_texCoordCursor);
      out[12 + k] = Remap(&g_conv.normals, normals, normalCount, in[12 + k], &g_vectorCursor);
    }
    std::memcpy(payload + 4 + f * 64, out, sizeof out);
    ReadBounded(payload + 4 + total * 64 + f * 12, source + 4 + added * recordBytes + f * 12, 12);
    ReadBounded(payload + 4 + total * 76 + f * 24, source + 4 + added * (recordBytes + 12) + f * 24, 24);
  }
  std::free(vertices);
  std::free(texCoords);
  std::free(normals);
  int32_t edgeWord = (int32_t)edgeTotal;
  std::memcpy(payload, &edgeWord, 4);
  m->out->dataCount = (int32_t)total;
  // The appended list is dropped when the conversion reaches it.
  if (Readable(list->payload, 4) == 4) {
    int32_t merged = -1;
    std::memcpy(list->payload, &merged, 4);
  }
}

static void MergeVisit(OptMerge* m, const OptModelNode* node, uint32_t depth) {
  if (!node || g_conv.overflow || depth > OPT_MAX_DEPTH || !OptModel_SpendWalk()) return;
  if (node->kind == OPT_NODE_REFERENCE) {
    node = Resolve(node);
    if (!node) return;
  }
  switch (node->kind) {
    case OPT_NODE_MESH_VERTICES: m->vertices = node; break;
    case OPT_NODE_VERTEX_NORMALS: m->normals = node; break;
    case OPT_NODE_TEXTURE_COORDINATES: m->texCoords = node; break;
    case OPT_NODE_TEXTURE: m->texture = node; break;
    default: break;
  }
  if (node == m->target) m->found = 1;
  if (m->found && OptModel_IsFaceList(node->kind) && node->payload && m->texture == g_conv.texture &&
      EdgeCount(node) > 0)
    Append(m, node);
  if (!node->children) return;
  for (int32_t i = 0; i < node->childCount; ++i) MergeVisit(m, node->children[i], depth + 1);
}

// Fills the converted face list `out` from its source `list` and the lists
// after it in its level of detail that share its texture. A list outside
// any level of detail (or not found in the current one) keeps its own faces.
static void MergeFaces(const OptModelNode* list, OptModelNode* out, const OptModelWalkScope* scope) {
  OptMerge m = {};
  m.target = list;
  m.out = out;
  m.texture = g_conv.texture;
  m.vertices = g_conv.sourceVertices;
  m.texCoords = g_conv.sourceTexCoords;
  m.normals = scope->vertexNormals;
  if (g_conv.lod && g_conv.lod->children) {
    for (int32_t i = 0; i < g_conv.lod->childCount && !m.found; ++i) MergeVisit(&m, g_conv.lod->children[i], 1);
  }
  if (!m.found && list->payload && EdgeCount(list) > 0) {
    m.vertices = g_conv.sourceVertices;
    m.texCoords = g_conv.sourceTexCoords;
    m.normals = scope->vertexNormals;
    Append(&m, list);
  }
}

// ---------------------------------------------------------------------------
// Textures

static const uint64_t kColourBytes = OPT_PALETTE_BLOCK_BYTES - OPT_PALETTE_COLOURS_OFFSET;

static uint64_t HashColours(const uint8_t* colours) {
  uint64_t h = 1469598103934665603ull;
  for (uint64_t i = 0; i < kColourBytes; ++i) h = (h ^ colours[i]) * 1099511628211ull;
  return h;
}

// Remembers a converted texture's own palette block. The converted
// textures are the ones before the current node in the output's pre-order,
// which is the order the conversion writes them in.
static void RememberPalette(const uint8_t* block) {
  if (g_conv.paletteCount == g_conv.paletteCapacity) {
    uint32_t capacity = g_conv.paletteCapacity ? g_conv.paletteCapacity * 2 : 16;
    OptPaletteEntry* grown = (OptPaletteEntry*)std::realloc(g_conv.palettes, capacity * sizeof *grown);
    if (!grown) {
      g_conv.overflow = 1;
      return;
    }
    g_conv.palettes = grown;
    g_conv.paletteCapacity = capacity;
  }
  g_conv.palettes[g_conv.paletteCount++] = {block, HashColours(block + OPT_PALETTE_COLOURS_OFFSET)};
}

// The palette block of a texture converted before this one whose 16-bit
// colours equal those of `palette`, or null.
static const uint8_t* FindEarlierSharedTextureData(const uint8_t* palette) {
  uint8_t colours[kColourBytes];
  ReadBounded(colours, palette + OPT_PALETTE_COLOURS_OFFSET, sizeof colours);
  uint64_t hash = HashColours(colours);
  for (uint32_t i = 0; i < g_conv.paletteCount; ++i) {
    const OptPaletteEntry* e = &g_conv.palettes[i];
    if (e->hash == hash && std::memcmp(e->block + OPT_PALETTE_COLOURS_OFFSET, colours, kColourBytes) == 0)
      return e->block;
  }
  return nullptr;
}

static void ConvertTexture(const OptModelNode* node, OptModelNode* out) {
  OptModelTexture header;
  ReadBounded(&header, node->payload, sizeof header);
  int64_t pixels = OptModelTexture_PixelBytes(&header);
  if (pixels < 0) pixels = 0;
  const OptModelTexture* source = (const OptModelTexture*)node->payload;
  const uint8_t* behind = OptModelTexture_Pixels(source) + pixels;
  // A texture with palettes of its own, or that owns the block behind it,
  // keeps a whole block (fewer than 16 stored palettes are zero-padded). A
  // texture sharing a block takes that of a texture converted before it
  // with the same colours, or else a copy of its own, right behind its
  // pixels so that it owns the copy.
  int owns = header.paletteCount != 0 || (const uint8_t*)header.palette == behind;
  const uint8_t* palette = owns ? behind : (const uint8_t*)header.palette;
  const uint8_t* earlier = !owns && palette ? FindEarlierSharedTextureData(palette) : nullptr;
  int copies = owns || (!earlier && palette);
  uint8_t* at = Take(sizeof(OptModelTexture) + (uint64_t)pixels + (copies ? OPT_PALETTE_BLOCK_BYTES : 0));
  if (!at) return;
  OptModelTexture* copy = (OptModelTexture*)at;
  std::memcpy(copy, &header, sizeof header);
  uint8_t* copyBehind = OptModelTexture_Pixels(copy) + pixels;
  ReadBounded(OptModelTexture_Pixels(copy), OptModelTexture_Pixels(source), (uint64_t)pixels);
  out->payload = copy;
  if (!copies) {
    // With palettes of its own a pointer elsewhere pointed into the loaded model.
    copy->palette = header.paletteCount == 0 ? (void*)earlier : nullptr;
    return;
  }
  uint64_t stored = header.paletteCount > 0 ? (uint64_t)header.paletteCount * OPT_PALETTE_BYTES : OPT_PALETTE_BLOCK_BYTES;
  if (stored > OPT_PALETTE_BLOCK_BYTES) stored = OPT_PALETTE_BLOCK_BYTES;
  ReadBounded(copyBehind, palette, stored);
  std::memset(copyBehind + stored, 0, OPT_PALETTE_BLOCK_BYTES - stored);
  copy->palette = header.paletteCount == 0 || header.palette == behind ? copyBehind : nullptr;
  if (copy->palette) RememberPalette(copyBehind);
}

// ---------------------------------------------------------------------------
// Nodes

static OptModelNode* ConvertNode(const OptModelNode* node, OptModelWalkScope* scope, uint32_t depth);

static const float kZero = 0.0f;

// Writes the kind-21 distance list: one distance per child of the source,
// surplus entries cut, missing ones 0.0.
static void WriteDistances(OptModelNode* out, const OptModelNode* node) {
  uint64_t children = node->children ? Count(node->childCount) : 0;
  uint64_t have = node->payload ? Count(node->dataCount) : 0;
  float* distances = (float*)Take(children * 4);
  if (!distances && children) return;
  for (uint64_t i = 0; i < children; ++i) {
    if (i < have)
      ReadBounded(distances + i, (const float*)node->payload + i, 4);
    else
      distances[i] = kZero;
  }
  out->payload = children ? distances : nullptr;
  out->dataCount = (int32_t)children;
}

static void ConvertChildren(OptModelNode* out, const OptModelNode* node, OptModelWalkScope* scope, uint64_t first,
                            uint32_t depth) {
  if (!node->children) return;
  OptModelWalkScope inner = *scope;
  for (int32_t i = 0; i < node->childCount && !g_conv.overflow; ++i) {
    OptModelNode* child = ConvertNode(node->children[i], &inner, depth + 1);
    if (out->children) out->children[first + (uint64_t)i] = child;
  }
}

// The node that stands for a dropped one: nothing, or an empty group that
// keeps the converted children.
static OptModelNode* Dropped(const OptModelNode* node, OptModelWalkScope* scope, uint32_t depth) {
  uint64_t children = node->children ? Count(node->childCount) : 0;
  if (!children) return nullptr;
  OptModelNode* out = TakeNode(OPT_NODE_GROUP, nullptr, children);
  if (!out) return nullptr;
  ConvertChildren(out, node, scope, 0, depth);
  return out;
}

static uint64_t PayloadCopyBytes(int32_t kind, uint64_t count) {
  switch (kind) {
    case 2: case 23: return 48;
    case 4: case 6: case 19: return 12;
    case 5: return 36;
    case 9: return count * 56;
    case 22: return 16;
    case 25: return 72;
    case 3: case 11: return count * 12;
    case 13: return count * 8;
    default: return 0;
  }
}

static OptModelNode* ConvertNode(const OptModelNode* node, OptModelWalkScope* scope, uint32_t depth) {
  if (!node || g_conv.overflow) return nullptr;
  if (depth > OPT_MAX_DEPTH || !OptModel_SpendWalk()) {
    g_conv.overflow = 1;
    return nullptr;
  }
  uint64_t children = node->children ? Count(node->childCount) : 0;
  int32_t kind = node->kind;

  if (OptModel_IsFaceList(kind) && node->payload && EdgeCount(node) < 0) return Dropped(node, scope, depth);
  if (IsVertexArray(kind)) {
    if (kind == OPT_NODE_MESH_VERTICES) {
      g_conv.sourceVertices = node;
      g_optCurrentVertexCount = node->dataCount;
    } else if (kind == OPT_NODE_TEXTURE_COORDINATES) {
      g_conv.sourceTexCoords = node;
    } else {
      g_conv.sourceNormals = node;
      scope->vertexNormals = node;
    }
    if (Shared()) return Dropped(node, scope, depth);
  }
  if (kind == OPT_NODE_FACE_GROUPING) {
    g_conv.lod = node;
    OptModelNode* group = nullptr;
    if (!Shared()) {
      group = TakeNode(OPT_NODE_GROUP, node->name, 4);
      if (!group || !MakeSharedArrays(node, depth)) return nullptr;
      group->children[0] = g_conv.vertices.node;
      group->children[1] = g_conv.texCoords.node;
      group->children[2] = g_conv.normals.node;
    }
    OptModelNode* lod = TakeNode(OPT_NODE_FACE_GROUPING, nullptr, children);
    if (!lod) return nullptr;
    WriteDistances(lod, node);
    ConvertChildren(lod, node, scope, 0, depth);
    if (!group) return lod;
    group->children[3] = lod;
    return group;
  }

  uint64_t extra = !Shared() && children ? 3 : 0;
  OptModelNode* out = TakeNode(kind, node->name, children + extra);
  if (!out) return nullptr;
  out->dataCount = node->dataCount;
  if (OptModel_IsFaceList(kind)) {
    out->dataCount = 0;
    uint8_t* payload = Take(4);
    if (!payload) return nullptr;
    std::memset(payload, 0, 4);
    g_conv.cursor -= 8;  // the list grows from here as faces are merged into it
    out->payload = payload;
    if (Shared()) MergeFaces(node, out, scope);
    if (g_conv.overflow) return nullptr;
    g_conv.cursor += Align8(4 + Count(out->dataCount) * OPT_FACE_BYTES);
  } else if (kind == OPT_NODE_REFERENCE && node->payload) {
    uint64_t bytes = NameBytes((const char*)node->payload);
    char* copy = (char*)Take(bytes);
    if (!copy) return nullptr;
    ReadBounded(copy, node->payload, bytes - 1);
    copy[bytes - 1] = 0;
    out->payload = copy;
    // The texture it names, through further references if need be.
    const OptModelNode* target = node;
    for (int hops = 0; target && target->kind == OPT_NODE_REFERENCE && hops <= (int)OPT_MAX_DEPTH; ++hops)
      target = Resolve(target);
    if (target && target->kind == OPT_NODE_TEXTURE) g_conv.texture = target;
  } else if (kind == OPT_NODE_TEXTURE && node->payload) {
    g_conv.texture = node;
    ConvertTexture(node, out);
  } else if (node->payload) {
    uint64_t bytes = PayloadCopyBytes(kind, Count(node->dataCount));
    if (bytes) {
      uint8_t* copy = Take(bytes);
      if (!copy) return nullptr;
      ReadBounded(copy, node->payload, bytes);
      out->payload = copy;
    }
  }
  if (g_conv.overflow) return nullptr;

  if (extra) {
    if (!MakeSharedArrays(node, depth)) return nullptr;
    out->children[0] = g_conv.vertices.node;
    out->children[1] = g_conv.texCoords.node;
    out->children[2] = g_conv.normals.node;
  }
  ConvertChildren(out, node, scope, extra, depth);
  return out;
}

uint16_t OptModel_ConvertLegacyModelToOptimized(uint16_t loaded, uint32_t size, int version, uint32_t* out_size) {
  if (out_size) *out_size = 0;
  OptModelHandle* source = OptModel_Lock(loaded);
  if (!source) return 0;
  uint64_t capacity = (uint64_t)size * 2;
  uint16_t handle = capacity <= OPT_FILE_MAX_BODY * 2ull ? Memory_AllocHandleInternal((size_t)capacity) : 0;
  uint8_t* out = handle ? (uint8_t*)Memory_LockHandle(handle) : nullptr;
  if (!out) {
    Memory_FreeHandle(handle);
    fediskio_fatalerror(FEDISKIO_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::memset(&g_conv, 0, sizeof g_conv);
  FreeShared(&g_conv.vertices);
  FreeShared(&g_conv.texCoords);
  FreeShared(&g_conv.normals);
  g_conv.source = source;
  g_conv.sourceEnd = (const uint8_t*)source + size;
  g_conv.version = version;
  g_conv.out = out;
  g_conv.capacity = capacity;
  g_vectorCursor = g_texCoordCursor = 0;
  g_optCurrentVertexCount = 0;

  int32_t roots = source->roots && source->rootCount > 0 ? source->rootCount : 0;
  OptModelHandle* model = (OptModelHandle*)Take(sizeof(OptModelHandle));
  OptModelNode** rootArray = roots ? (OptModelNode**)Take((uint64_t)roots * 8) : nullptr;
  g_conv.model = model;
  if (model) {
    model->self = model;
    model->headerWord = source->headerWord;
    model->roots = rootArray;
  }
  OptModelWalkScope scope = {};
  for (int32_t i = 0; model && i < roots && !g_conv.overflow; ++i) {
    FreeShared(&g_conv.vertices);
    FreeShared(&g_conv.texCoords);
    FreeShared(&g_conv.normals);
    ++model->rootCount;
    rootArray[i] = ConvertNode(source->roots[i], &scope, 0);
  }
  FreeShared(&g_conv.vertices);
  FreeShared(&g_conv.texCoords);
  FreeShared(&g_conv.normals);
  int failed = !model || g_conv.overflow || OptModel_WalkExhausted();
  std::free(g_conv.palettes);
  std::memset(&g_conv, 0, sizeof g_conv);
  if (failed) {
    // Every write stayed inside the output; a model that needs more than
    // the output holds is refused.
    Memory_FreeHandle(handle);
    KsStorage_Fatal("Cannot load required OPT model", -1);
    return 0;
  }
  if (out_size) *out_size = (uint32_t)capacity;
  return handle;
}
