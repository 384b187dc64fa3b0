/*
 * Takes an OPT model from its file to the single block that is used in flight. A load reads the
 * file, converts versions 0 and 1, keeps the result as the one source model and reports its
 * largest edge and vertex counts to the renderer. A build then walks the source twice in the same
 * order, first adding up sizes and then writing, and fixes the texture palettes last. Both passes
 * depend on the current vertex count and the vertex-normal scope, which decide how long a face
 * list's payload is. Depth limit, visit budget and read end keep a damaged model from running the
 * walks away.
 */
#include "game98/opt/opt_model.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "game98/opt/opt_model_convert.h"
#include "game98/opt/opt_model_texture.h"
#include "game98/world/fediskio.h"
#include "ostrel/platform/log.h"
#include "port/present/render_assets.h"
#include "port/services/legacy_services.h"
#include "port/storage/storage.h"

int32_t g_optCurrentVertexCount = 0;
const float* g_optSourceVertices = nullptr;
const float* g_optSourceTexCoords = nullptr;
int32_t g_optSourceTexCoordCount = 0;

static const char kLoadFailed[] = "Cannot load required OPT model";

// Held by value, so the caller's table need not outlive the bind call.
static OptModelRendererLinks g_renderer = {};
static uint16_t g_sourceModel = 0;
// Size in bytes of the block behind g_sourceModel; the two change together, because the read end
// is computed from both.
static uint32_t g_sourceCapacity = 0;

// Node visits one load may make (a model of a few thousand nodes makes a few
// hundred thousand, merging its face lists included).
static const int64_t kWalkBudget = (int64_t)1 << 23;
static int64_t g_walkBudget = -1;  // -1: not counting
// Stays set after the budget is disarmed and is cleared only by the next arming, so a caller can
// still ask once its walk is over.
static uint8_t g_walkExhausted = 0;

void OptModel_BindRenderer(const OptModelRendererLinks* links) {
  g_renderer = links ? *links : OptModelRendererLinks{};
}

const OptModelRendererLinks* OptModel_RendererLinks(void) { return &g_renderer; }

void OptModel_MissingRenderer(const char* entry) {
  Ostrel_LogError("ks.models", "The model loader asked the renderer for '%s' with no such entry registered", entry);
  std::abort();
}

// The flag is raised by the visit that finds the budget at 0, not by the one that uses it up:
// 8388608 visits pass and the next is refused.
int OptModel_SpendWalk(void) {
  if (g_walkBudget < 0) return 1;
  if (g_walkBudget == 0) {
    g_walkExhausted = 1;
    return 0;
  }
  --g_walkBudget;
  return 1;
}

int OptModel_WalkExhausted(void) { return g_walkExhausted; }

static void ArmWalkBudget(void) {
  g_walkBudget = kWalkBudget;
  g_walkExhausted = 0;
}

static void DisarmWalkBudget(void) { g_walkBudget = -1; }

// Rounds up to a multiple of 8: 0 stays 0, 13 becomes 16, 16 stays 16.
static uint64_t Align8(uint64_t value) { return (value + 7) & ~(uint64_t)7; }

OptModelHandle* OptModel_Lock(uint16_t handle) {
  OptModelHandle* model = (OptModelHandle*)Memory_LockHandle(handle);
  // The model stores its own address in self. A different address after locking means the block
  // moved, and its inner pointers must be rebased before use.
  if (model && model->self != model) KsOpt_Relocate(model);
  return model;
}

void OptModel_AdjustOptimizedPolyObjectPointers(OptModelHandle* model) { KsOpt_Relocate(model); }

void OptModel_AdjustOptimizedNodePointers(OptModelNode* node, ptrdiff_t delta) { KsOpt_RelocateNode(node, delta); }

// ---------------------------------------------------------------------------
// Names

static int SameName(const char* a, const char* b) {
  // Only A to Z are folded; other bytes, those above 127 included, must match exactly. Names of
  // different length differ at the shorter one's terminator, so neither is read past its end.
  for (;; ++a, ++b) {
    unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return 0;
    if (!x) return 1;
  }
}

// A spent budget or too deep a node also gives null, just like a missing name. During a load, a
// caller has to ask OptModel_WalkExhausted to tell the two apart.
static OptModelNode* FindByName(OptModelNode* node, const char* name, uint32_t depth) {
  if (!node || depth > OPT_MAX_DEPTH || !OptModel_SpendWalk()) return nullptr;
  if (node->name && SameName(node->name, name)) return node;
  if (!node->children) return nullptr;
  for (int32_t i = 0; i < node->childCount; ++i)
    if (OptModelNode* found = FindByName(node->children[i], name, depth + 1)) return found;
  return nullptr;
}

OptModelNode* OptModel_FindNodeByName(OptModelNode* node, const char* name) {
  return name ? FindByName(node, name, 0) : nullptr;
}

OptModelNode* OptModel_ResolveNodeRef(OptModelHandle* model, const char* name) {
  if (!model || !model->roots || !name) return nullptr;
  for (int32_t i = 0; i < model->rootCount; ++i)
    if (OptModelNode* found = FindByName(model->roots[i], name, 0)) return found;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Runtime build

// The build reads the source model only inside its block when the block's
// end is known: a face list's trailing normals, for one, are read from
// wherever the list ends, which in a converted or oddly shared model is
// not the list's own room.
static const uint8_t* g_readEnd = nullptr;
// Bytes measured so far over the header and the roots walked. A node reached from two parents
// counts twice, since the runtime model gets a copy for each.
static uint64_t g_buildRunning = 0;
static uint8_t g_buildMeasuring = 0;
// Once set, each further BuildNode call returns 0 at once, so the sizes added up from then on mean
// nothing and the build has to be given up.
static uint8_t g_buildOverflow = 0;

// How many of the wanted bytes lie before the read end: 12 wanted with 8 left gives 8, and 0 at or
// past the end. With no read end set the full amount is granted.
static uint64_t Readable(const void* source, uint64_t wanted) {
  if (!g_readEnd) return wanted;
  const uint8_t* p = (const uint8_t*)source;
  if (p >= g_readEnd) return 0;
  uint64_t left = (uint64_t)(g_readEnd - p);
  return wanted < left ? wanted : left;
}

// Fills all of the output: what the source cannot supply, or everything for a null source, becomes
// zero.
static void CopyBounded(uint8_t* out, const void* source, uint64_t bytes) {
  uint64_t n = source ? Readable(source, bytes) : 0;
  if (n) std::memcpy(out, source, n);
  if (n < bytes) std::memset(out + n, 0, bytes - n);
}

// Text with no terminator before the read end has the length of what is readable. Callers
// therefore add one byte and write the terminator themselves.
static uint64_t StringLength(const char* text) {
  uint64_t limit = Readable(text, OPT_FILE_MAX_BODY);
  const void* end = std::memchr(text, 0, limit);
  return end ? (uint64_t)((const char*)end - text) : limit;
}

// A negative count from the file becomes 0; cast directly it would turn into a huge unsigned size.
static uint64_t Count(int32_t value) { return value > 0 ? (uint64_t)value : 0; }

// Bytes of a node's runtime payload.
static uint64_t PayloadBytes(const OptModelNode* node, const OptModelWalkScope* scope) {
  if (!node->payload) return 0;
  uint64_t count = Count(node->dataCount);
  switch (node->kind) {
    case 1: case 15: case 16: case 17:
      // An edge count of 4 bytes, the faces, then one 12-byte normal per current vertex unless a
      // vertex-normal array is in effect. With 2 faces, 8 vertices and no array that is 4 + 2 *
      // OPT_FACE_BYTES + 96.
      return 4 + count * OPT_FACE_BYTES + (scope->vertexNormals ? 0 : Count(g_optCurrentVertexCount) * 12);
    case 2: case 23: return 48;
    case 3: case 11: return count * 12;
    case 4: case 6: case 19: return 12;
    case 5: return 36;
    case 7: return StringLength((const char*)node->payload) + 1;
    case 9: return count * 56;
    case 13: return count * 8;
    case 20: return OptModel_RuntimeTextureBytes((const OptModelTexture*)node->payload);
    case 21: return count * 4;
    case 22: return 16;
    case 25: return 72;
    default: return 0;
  }
}

static void WritePayload(const OptModelNode* node, const OptModelWalkScope* scope, uint8_t* out, uint64_t bytes) {
  if (node->kind == OPT_NODE_TEXTURE) {
    OptModel_BuildRuntimeTexture((const OptModelTexture*)node->payload, g_readEnd, out);
  } else if (node->kind == OPT_NODE_REFERENCE) {
    CopyBounded(out, node->payload, bytes - 1);
    out[bytes - 1] = 0;
  } else if (OptModel_IsFaceList(node->kind) && !scope->vertexNormals) {
    uint64_t faces = 4 + Count(node->dataCount) * OPT_FACE_BYTES;
    // What remains after the faces is the normals. This holds only while scope and vertex count
    // are those PayloadBytes saw, so neither may change between sizing and writing.
    CopyBounded(out, node->payload, faces);
    CopyBounded(out + faces, (const uint8_t*)node->payload + faces, bytes - faces);
  } else {
    CopyBounded(out, node->payload, bytes);
  }
}

// Lays out a node as record, name, child array and payload, followed by the children's subtrees in
// order, and returns the bytes taken. With a null output it only computes that number, running the
// same steps so that both passes agree.
static uint64_t BuildNode(const OptModelNode* node, OptModelWalkScope* scope, uint8_t* out, uint32_t depth) {
  if (!node || g_buildOverflow) return 0;
  if (depth > OPT_MAX_DEPTH || !OptModel_SpendWalk()) {
    g_buildOverflow = 1;
    return 0;
  }
  uint64_t nameBytes = node->name ? StringLength(node->name) + 1 : 0;
  // A count without a child array is treated as 0, and that is also what the copy stores, so a
  // later walk does not follow a null array.
  uint64_t children = node->children ? Count(node->childCount) : 0;
  uint64_t payload = PayloadBytes(node, scope);
  // A 2-letter name takes 3 bytes, padded to 8; 3 children take 24; a 12-byte payload is padded to
  // 16. Such a node needs its record plus 48 bytes.
  uint64_t own = sizeof(OptModelNode) + Align8(nameBytes) + children * 8 + Align8(payload);
  // The limit is checked in the measuring pass alone, before anything is allocated; the writing
  // pass repeats sizes already accepted.
  if (g_buildMeasuring) {
    g_buildRunning += own;
    if (own > OPT_FILE_MAX_BODY || g_buildRunning > OPT_FILE_MAX_BODY) {
      g_buildOverflow = 1;
      return 0;
    }
  }

  uint8_t* at = out;
  OptModelNode* copy = (OptModelNode*)at;
  OptModelNode** array = nullptr;
  if (out) {
    std::memset(copy, 0, sizeof *copy);
    copy->kind = node->kind;
    copy->childCount = (int32_t)children;
    copy->dataCount = node->dataCount;
    at += sizeof(OptModelNode);
    if (node->name) {
      copy->name = (char*)at;
      CopyBounded(at, node->name, nameBytes - 1);
      at[nameBytes - 1] = 0;
      at += Align8(nameBytes);
    }
    if (children) {
      array = (OptModelNode**)at;
      copy->children = array;
      at += children * 8;
    }
    if (payload) {
      copy->payload = at;
      WritePayload(node, scope, at, payload);
      at += Align8(payload);
    }
  }
  // Kinds without a payload of their own get none: what the source gave
  // them points into the source model, which the next load frees.
  if (node->kind == OPT_NODE_MESH_VERTICES && node->payload) g_optCurrentVertexCount = node->dataCount;
  // Written to the caller's scope, which the siblings share, so it reaches those that follow as
  // well as this node's children.
  if (node->kind == OPT_NODE_VERTEX_NORMALS && node->payload) scope->vertexNormals = node;

  uint64_t total = own;
  // The children work on a copy, so an array found among them ends with them and does not leak to
  // this node's siblings. The vertex count is global and does carry on.
  OptModelWalkScope inner = *scope;
  for (uint64_t i = 0; i < children; ++i) {
    uint64_t bytes = BuildNode(node->children[i], &inner, out ? out + total : nullptr, depth + 1);
    // A null child takes no space but keeps its slot, so the other children keep their positions.
    if (array) array[i] = bytes ? (OptModelNode*)(out + total) : nullptr;
    total += bytes;
  }
  return total;
}

uint64_t OptModel_BuildRuntimeNode(const OptModelNode* node, OptModelWalkScope* scope, uint8_t* destination) {
  OptModelWalkScope none = {};
  return BuildNode(node, scope ? scope : &none, destination, 0);
}

// ---------------------------------------------------------------------------
// Capacities

static int32_t g_scanEdges = 0;
static int32_t g_scanVertices = 0;

// Also sets the current vertex count, which SerializedSize relies on by calling this before it
// sizes the payload. An edge count cut off by the read end is taken as 0.
static void ScanCapacities(const OptModelNode* node) {
  if (!node->payload) return;
  if (OptModel_IsFaceList(node->kind)) {
    int32_t edges = 0;
    if (Readable(node->payload, 4) == 4) std::memcpy(&edges, node->payload, sizeof edges);
    if (edges > g_scanEdges) g_scanEdges = edges;
  } else if (node->kind == OPT_NODE_MESH_VERTICES) {
    g_optCurrentVertexCount = node->dataCount;
    if (node->dataCount > g_scanVertices) g_scanVertices = node->dataCount;
  }
}

static uint64_t SerializedSize(const OptModelNode* node, OptModelWalkScope* scope, uint32_t depth) {
  if (!node || depth > OPT_MAX_DEPTH || !OptModel_SpendWalk()) return 0;
  ScanCapacities(node);
  uint64_t nameBytes = node->name ? StringLength(node->name) + 1 : 0;
  uint64_t children = node->children ? Count(node->childCount) : 0;
  uint64_t payload = 0;
  if (node->payload) {
    if (node->kind == OPT_NODE_TEXTURE) {
      const OptModelTexture* t = (const OptModelTexture*)node->payload;
      const uint8_t* behind = OptModelTexture_Pixels(t) + OptModelTexture_PixelBytes(t);
      // A texture owns its palette block when it has palettes of its own or its pointer leads
      // right behind its pixels. Otherwise the block belongs elsewhere and is not added here.
      int owns = t->paletteCount != 0 || t->palette == behind;
      payload = sizeof(OptModelTexture) + (uint64_t)OptModelTexture_PixelBytes(t) + (owns ? OPT_PALETTE_BLOCK_BYTES : 0);
    } else {
      payload = PayloadBytes(node, scope);
    }
  }
  if (node->kind == OPT_NODE_VERTEX_NORMALS && node->payload) scope->vertexNormals = node;
  uint64_t total = sizeof(OptModelNode) + Align8(nameBytes) + children * 8 + Align8(payload);
  OptModelWalkScope inner = *scope;
  for (uint64_t i = 0; i < children && !OptModel_WalkExhausted(); ++i)
    total += SerializedSize(node->children[i], &inner, depth + 1);
  return total;
}

uint64_t OptModel_GetSerializedNodeSize(const OptModelNode* node, OptModelWalkScope* scope) {
  OptModelWalkScope none = {};
  return SerializedSize(node, scope ? scope : &none, 0);
}

// The largest edge count and vertex array over the model's distinct nodes
// (the maxima do not depend on the order of a walk, and a node reached from
// several parents is measured once).
static void RaiseCapacities(OptModelHandle* model) {
  g_scanEdges = 0;
  g_scanVertices = 0;
  std::vector<const OptModelNode*> pending;
  std::unordered_set<const OptModelNode*> visited;
  for (int32_t i = 0; model->roots && i < model->rootCount; ++i) pending.push_back(model->roots[i]);
  while (!pending.empty()) {
    const OptModelNode* node = pending.back();
    pending.pop_back();
    // Skipping nodes already seen also ends cycles, so this walk stops without spending from the
    // budget.
    if (!node || !visited.insert(node).second) continue;
    ScanCapacities(node);
    if (!node->children) continue;
    for (int32_t c = 0; c < node->childCount; ++c) pending.push_back(node->children[c]);
  }
  // The scan leaves the count of whichever array it met last, which must not be taken for the
  // start state of a later walk.
  g_optCurrentVertexCount = 0;
  OPT_RENDERER(raise_capacities)(g_scanEdges, g_scanVertices);
}

// ---------------------------------------------------------------------------
// Loading

// A model that does not load is damaged: the launch that needs it goes back
// with a box naming it; outside a launch the run ends.
static void FailModel(void) {
  KsStorage_FileFailure("It is damaged: it is not a model the game can load.", kLoadFailed);
}

static void FreeSource(void) {
  Memory_FreeHandle(g_sourceModel);
  g_sourceModel = 0;
  g_sourceCapacity = 0;
}

void OptModel_ReleaseSource(void) {
  FreeSource();
  OptModel_ReleaseConversionBuffers();
}

uint16_t OptModel_SourceHandle(void) { return g_sourceModel; }

// Cleans up before reporting, because the report may end the run. The asset is 0 when the caller
// has already given up its reference.
static uint16_t FailLoad(uint64_t asset) {
  KsRenderAssets_Release(asset);
  FreeSource();
  DisarmWalkBudget();
  FailModel();
  return 0;
}

uint16_t OptModel_LoadFileToHandle(const char* path) {
  int version = -1;
  uint32_t size = 0;
  uint16_t loaded = KsOpt_Load(path, &version, &size);
  if (!loaded) {
    FailModel();
    return 0;
  }
  // The previous source is freed only once the new file is in memory; if reading fails, it is
  // still held.
  FreeSource();
  g_sourceModel = loaded;
  g_sourceCapacity = size;
  uint64_t asset = KsRenderAssets_HandleId(loaded);
  // This reference keeps the file's asset alive while its handle may be replaced by the converted
  // one. Each way out of the function gives it back once.
  KsRenderAssets_Retain(asset);
  ArmWalkBudget();
  if (version == 0 || version == 1) {
    uint32_t convertedSize = 0;
    uint16_t converted = OptModel_ConvertLegacyModelToOptimized(loaded, size, version, &convertedSize);
    if (!converted) return FailLoad(asset);
    // The file's source moves to the new handle before the old one is
    // freed: freeing a handle unbinds whatever is bound to it, and a source
    // unbound that way no longer answers for any handle.
    KsRenderAssets_AttachHandle(converted, asset);
    FreeSource();
    g_sourceModel = converted;
    // The converter reports the size of its whole output block, twice the file's: 1000 bytes in
    // give 2000 here. It bounds reads and is not the length in use.
    g_sourceCapacity = convertedSize;
  }
  KsRenderAssets_AttachHandle(g_sourceModel, asset);
  KsRenderAssets_Release(asset);
  OptModelHandle* model = OptModel_Lock(g_sourceModel);
  // Valid only while the model stays at this address, hence set after locking and cleared right
  // after the scan.
  g_readEnd = (const uint8_t*)model + g_sourceCapacity;
  RaiseCapacities(model);
  g_readEnd = nullptr;
  if (OptModel_WalkExhausted()) return FailLoad(0);
  DisarmWalkBudget();
  return g_sourceModel;
}

uint16_t OptModel_CreateRuntimeHandle(uint16_t source) {
  OptModelHandle* model = OptModel_Lock(source);
  if (!model) return 0;
  // One budget covers both passes and the palette fixup, so a pass can use at most half of it,
  // 4194304 visits.
  ArmWalkBudget();
  // Only the module's own source has a known size; a model under another handle is read without an
  // end.
  g_readEnd = source == g_sourceModel ? (const uint8_t*)model + g_sourceCapacity : nullptr;
  int32_t roots = model->roots ? model->rootCount : 0;
  if (roots < 0) roots = 0;
  uint64_t header = Align8(sizeof(OptModelHandle) + (uint64_t)roots * 8);

  g_buildMeasuring = 1;
  g_buildOverflow = 0;
  g_buildRunning = header;
  g_optCurrentVertexCount = 0;
  // Shared by the roots, so a vertex-normal array that is itself a root stays in effect for the
  // roots after it.
  OptModelWalkScope scope = {};
  uint64_t total = header;
  for (int32_t i = 0; i < roots && !g_buildOverflow; ++i) total += BuildNode(model->roots[i], &scope, nullptr, 0);
  g_buildMeasuring = 0;
  if (g_buildOverflow) {
    g_readEnd = nullptr;
    DisarmWalkBudget();
    FailModel();
    return 0;
  }

  // Zero-filled, so that levels a texture is given without being filled
  // read as colour 0 rather than as whatever the memory held.
  uint16_t handle = Memory_AllocHandleInternal((size_t)total);
  uint8_t* base = handle ? (uint8_t*)Memory_LockHandle(handle) : nullptr;
  if (!base) {
    g_readEnd = nullptr;
    DisarmWalkBudget();
    fediskio_fatalerror(FEDISKIO_NOT_ENOUGH_MEMORY);
    return 0;
  }
  OptModelHandle* runtime = (OptModelHandle*)base;
  runtime->self = runtime;
  runtime->headerWord = model->headerWord;
  runtime->rootCount = roots;
  runtime->roots = roots ? (OptModelNode**)(base + sizeof(OptModelHandle)) : nullptr;
  // Both passes must start from the same state. If the measuring pass left a count of 40, a face
  // list ahead of the first vertex array would grow by 480 bytes and the sizes would no longer
  // match.
  g_optCurrentVertexCount = 0;
  scope = {};
  uint64_t at = header;
  for (int32_t i = 0; i < roots; ++i) {
    uint64_t bytes = BuildNode(model->roots[i], &scope, base + at, 0);
    runtime->roots[i] = bytes ? (OptModelNode*)(base + at) : nullptr;
    at += bytes;
  }
  g_readEnd = nullptr;
  // Runs after the last root is written, so the fixup has the complete runtime model before it.
  for (int32_t i = 0; i < roots; ++i)
    if (runtime->roots[i]) OptModel_FixupRuntimeTexturePointers(runtime->roots[i], runtime, model);
  // The writing pass can still run out of budget, which leaves nodes missing and the written size
  // short of the measured one.
  if (at != total || OptModel_WalkExhausted()) {
    // A palette left unfixed would point into the source model.
    Memory_FreeHandle(handle);
    DisarmWalkBudget();
    FailModel();
    return 0;
  }
  DisarmWalkBudget();
  KsRenderAssets_AttachHandle(handle, KsRenderAssets_HandleId(source));
  return handle;
}

// A path of 256 characters is accepted and one of 257 is not. The source model stays in memory
// after success, until the next load or OptModel_ReleaseSource.
uint16_t OptModel_LoadHandle(const char* path) {
  if (!path || std::strlen(path) > OPT_MODEL_PATH_LIMIT) return 0;
  uint16_t source = OptModel_LoadFileToHandle(path);
  return source ? OptModel_CreateRuntimeHandle(source) : 0;
}
