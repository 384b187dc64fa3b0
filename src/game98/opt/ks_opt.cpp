#include "game98/opt/ks_opt.h"

#include <cstdlib>
#include <cstring>

#include "game98/opt/opt_model_texture.h"
#include "ostrel/model/opt_file.h"
#include "ostrel/platform/log.h"
#include "port/present/render_assets.h"
#include "port/services/legacy_services.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

static const char kCategory[] = "ks.models";
static const uint32_t kTextureHeaderBytes = 24;
static const uint32_t kInitialRecords = 64;

int64_t OptModelTexture_PixelBytes(const OptModelTexture* texture) {
  return opt_texture_pixel_bytes(texture->textureSize, texture->dataSize, texture->width, texture->height);
}

int OptModel_IsFaceList(int32_t kind) {
  return kind == OPT_NODE_FACE_DATA || kind == OPT_NODE_FACE_DATA_B || kind == OPT_NODE_FACE_DATA_C ||
         kind == OPT_NODE_FACE_DATA_D;
}

static uint64_t Align8(uint64_t value) { return (value + 7) & ~(uint64_t)7; }

// ---------------------------------------------------------------------------
// Reader records

struct KsOptNodeRecord {
  uint32_t filePointer;
  uint32_t namePointer;
  int32_t kind;
  uint32_t childCount;
  uint32_t childTable;
  uint32_t dataCount;
  uint32_t dataPointer;   // 0 for a kind without payload
  uint32_t palettePointer;
  uint32_t ownedPalette;  // file pointer of the block this texture owns, 0 none
  uint64_t nodeOffset;
  uint64_t childOffset;
  uint64_t payloadOffset;
  uint64_t paletteOffset;  // runtime offset of the palette this texture uses, 0 none
  uint64_t payloadSize;
  uint64_t copySize;
  uint64_t pixelBytes;
  uint32_t filePaletteBytes;
};

struct KsOptPaletteEntry {
  uint32_t filePointer;
  uint32_t pad;
  uint64_t offset;
};

// Where each node the walk reached last set the walk's state: the vertex
// count of the latest MeshVertices node, whether a VertexNormals node came
// before, and the counts of the latest texture-coordinate and normal arrays
// (for checking the face lists' indices).
struct KsOptWalk {
  uint32_t vertexCount;
  uint8_t normalsSeen;
  uint32_t texCoordCount;
  uint32_t normalCount;
};

// The file is read through the model conversion's OPT file layer and walked
// by its node walk, so that the program reads the format in one place; this
// reader brings the flight's limits (the walk's strict rules and its own
// checks of counts, payloads and face indices) and builds the runtime image.
// The walk meets each distinct node once and numbers it; record n is the
// node the walk numbered n.
struct KsOptReader {
  OstrelOptFile file;
  OstrelOptWalk walk;
  const uint8_t* body;
  uint32_t length;
  uint32_t global;
  int version;
  KsOptNodeRecord* records;
  uint32_t count;
  uint32_t capacity;
  // The walk variables of each level: the children of a node share one copy
  // taken from their parent's level.
  KsOptWalk vars[OPT_MAX_DEPTH + 2];
  KsOptPaletteEntry* palettes;
  uint32_t paletteCount;
  uint32_t paletteCapacity;
  uint64_t size;
  uint8_t overflow;
  uint8_t outOfMemory;
};

static void FreeReader(KsOptReader* r) {
  std::free(r->records);
  std::free(r->palettes);
  opt_walk_end(&r->walk);
  r->records = nullptr;
  r->palettes = nullptr;
}

// The record of the node at a file pointer, or -1.
static int32_t FindRecord(const KsOptReader* r, uint32_t pointer) { return opt_walk_number(&r->walk, pointer); }

// Appends a record (the array doubles when full); -1 when memory runs out.
static int32_t AppendRecord(KsOptReader* r, uint32_t pointer) {
  if (r->count == r->capacity) {
    uint32_t capacity = r->capacity ? r->capacity * 2 : kInitialRecords;
    KsOptNodeRecord* grown = (KsOptNodeRecord*)std::realloc(r->records, capacity * sizeof *grown);
    if (!grown) {
      r->outOfMemory = 1;
      return -1;
    }
    r->records = grown;
    r->capacity = capacity;
  }
  uint32_t number = r->count++;
  std::memset(&r->records[number], 0, sizeof r->records[number]);
  r->records[number].filePointer = pointer;
  return (int32_t)number;
}

// ---------------------------------------------------------------------------
// Body access

// A pointer names `need` bytes inside the body.
static int Valid(const KsOptReader* r, uint32_t pointer, uint64_t need) {
  return opt_file_body_offset(&r->file, pointer, need) >= 0;
}

static uint32_t OffsetOf(const KsOptReader* r, uint32_t pointer) { return pointer - r->global; }

// The word at a body offset the caller has checked.
static uint32_t WordAt(const KsOptReader* r, uint64_t offset) { return opt_file_word(&r->file, offset); }

// The word at a body offset; bytes past the body read as 0.
static int32_t I32OrZero(const KsOptReader* r, uint64_t offset) {
  if (offset + 4 <= r->length) return (int32_t)WordAt(r, offset);
  uint8_t bytes[4] = {};
  for (uint64_t i = 0; i < 4; ++i)
    if (offset + i < r->length) bytes[i] = r->body[offset + i];
  return (int32_t)((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24);
}

// A NUL-terminated string at a valid pointer; its length with the NUL, or 0.
static uint64_t StringBytes(const KsOptReader* r, uint32_t pointer) { return opt_file_text_bytes(&r->file, pointer); }

// ---------------------------------------------------------------------------
// Validation and planning

static int HasPayload(int32_t kind) {
  switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 11: case 13: case 15: case 16:
    case 17: case 19: case 20: case 21: case 22: case 23: case 25:
      return 1;
    default:
      return 0;
  }
}

// Bytes of a payload as the file stores it (strings and textures apart).
static uint64_t TablePayloadBytes(const OstrelOptFile* file, int32_t kind, uint64_t count) {
  switch (kind) {
    case 1: case 15: case 16: case 17:
      return opt_file_face_list_bytes(file, count);
    case 2: case 23: return 48;
    case 3: case 11: return count * 12;
    case 4: case 6: case 19: return 12;
    case 5: return 36;
    case 9: return count * 56;
    case 13: return count * 8;
    case 21: return count * 4;
    case 22: return 16;
    case 25: return 72;
    default: return 0;
  }
}

// Takes the next place in the image; a place that would carry the image past
// its limit sets the overflow flag instead.
static uint64_t Reserve(KsOptReader* r, uint64_t bytes) {
  uint64_t offset = r->size;
  uint64_t end = r->size + Align8(bytes);
  if (bytes > OPT_FILE_MAX_BODY || end > OPT_FILE_MAX_BODY) {
    r->overflow = 1;
    return offset;
  }
  r->size = end;
  return offset;
}

static int InRange(int32_t index, uint32_t count) { return index >= 0 && (uint32_t)index < count; }

// Every index of a face list must name an entry of the array it indexes: the
// mesh's vertices, the list's edges, the texture coordinates and the normals
// in effect (the list's own normals, one per vertex, when no normal array
// came before). A triangle's fourth slot is not read. Bytes past the body
// count as zero, as they will in the image.
static int FaceIndicesValid(const KsOptReader* r, const KsOptNodeRecord* record, const KsOptWalk* walk) {
  uint64_t offset = OffsetOf(r, record->dataPointer);
  int32_t edges = I32OrZero(r, offset);
  uint32_t words = opt_file_face_index_words(&r->file);
  uint32_t normals = walk->normalsSeen ? walk->normalCount : walk->vertexCount;
  for (uint64_t face = 0; face < record->dataCount; ++face) {
    uint64_t at = offset + 4 + face * words * 4;
    if (at >= r->length) return edges > 0 && walk->vertexCount > 0 && walk->texCoordCount > 0 && normals > 0;
    int32_t index[16];
    opt_file_face_indices(&r->file, offset, face, index);
    int corners = index[3] == -1 ? 3 : 4;
    for (int c = 0; c < corners; ++c) {
      if (!InRange(index[c], walk->vertexCount) || edges < 0 || !InRange(index[4 + c], (uint32_t)edges) ||
          !InRange(index[8 + c], walk->texCoordCount))
        return 0;
      // Version 0 stores no normal indices (its faces take their vertices'
      // normals, which the vertex check covers).
      if (words == 16 && !InRange(index[12 + c], normals)) return 0;
    }
  }
  return 1;
}

// Checks a texture record and plans its payload: the 32-byte header, the
// pixels and the palette it carries.
static int PlanTexture(KsOptReader* r, int32_t number) {
  KsOptNodeRecord* record = &r->records[number];
  OstrelOptTextureHeader header;
  if (!opt_file_texture_header(&r->file, record->dataPointer, &header)) return 0;
  uint32_t palette = header.palette;
  int32_t ownCount = header.ownPalettes, textureSize = header.textureSize, dataSize = header.dataSize;
  int32_t width = header.width, height = header.height;
  if (ownCount < 0 || ownCount > (int32_t)OPT_MAX_OWN_PALETTES) return 0;
  if (width < 1 || width > (int32_t)OPT_MAX_TEXTURE_SIDE || height < 1 || height > (int32_t)OPT_MAX_TEXTURE_SIDE)
    return 0;
  int64_t level = (int64_t)width * height;
  int64_t pixels = opt_texture_pixel_bytes(textureSize, dataSize, width, height);
  if (pixels < level || pixels > (int64_t)OPT_FILE_MAX_BODY) return 0;
  uint64_t behind = (uint64_t)record->dataPointer + kTextureHeaderBytes + (uint64_t)pixels;
  uint64_t stored = 0;
  if (ownCount > 0)
    stored = (uint64_t)ownCount * OPT_PALETTE_BYTES;
  else if (palette == behind)
    stored = OPT_PALETTE_BLOCK_BYTES;
  if (!Valid(r, record->dataPointer, kTextureHeaderBytes + (uint64_t)pixels + stored)) return 0;
  if (ownCount == 0 && !Valid(r, palette, OPT_PALETTE_BLOCK_BYTES)) return 0;
  // The renderer reads and writes a whole block of 16 levels behind the
  // pixels of a texture with palettes of its own, so a texture that stores
  // fewer than 16 gets the whole block, zero-padded.
  uint64_t kept = stored ? OPT_PALETTE_BLOCK_BYTES : 0;
  record->palettePointer = palette;
  record->pixelBytes = (uint64_t)pixels;
  record->filePaletteBytes = (uint32_t)stored;
  record->payloadSize = sizeof(OptModelTexture) + (uint64_t)pixels + kept;
  record->payloadOffset = Reserve(r, record->payloadSize);
  if (stored) {
    if (r->paletteCount == r->paletteCapacity) {
      uint32_t capacity = r->paletteCapacity ? r->paletteCapacity * 2 : kInitialRecords;
      KsOptPaletteEntry* grown = (KsOptPaletteEntry*)std::realloc(r->palettes, capacity * sizeof *grown);
      if (!grown) {
        r->outOfMemory = 1;
        return 0;
      }
      r->palettes = grown;
      r->paletteCapacity = capacity;
    }
    record->ownedPalette = (uint32_t)behind;
    KsOptPaletteEntry* entry = &r->palettes[r->paletteCount++];
    entry->filePointer = (uint32_t)behind;
    entry->pad = 0;
    entry->offset = record->payloadOffset + sizeof(OptModelTexture) + (uint64_t)pixels;
  }
  return 1;
}

// Validates one node the walk hands over and plans its place in the image.
// The walk has read its header and checked its depth (at most 255 below a
// root), the node count (at most 65,536) and cycles; the rest is here.
static OstrelOptWalkStep Visit(void* context, OstrelOptWalk* walker, const OstrelOptWalkNode* node) {
  KsOptReader* r = (KsOptReader*)context;
  const OstrelOptNodeHeader& h = node->header;
  KsOptWalk* walk = &r->vars[node->depth];
  int32_t number = AppendRecord(r, node->pointer);
  if (number < 0 || number != node->number) return OSTREL_OPT_WALK_FAIL;
  KsOptNodeRecord* record = &r->records[number];
  record->namePointer = h.name;
  record->kind = h.type;
  record->childCount = (uint32_t)h.childCount;
  record->childTable = h.children;
  record->dataCount = (uint32_t)h.dataCount;
  record->dataPointer = h.data;

  int payload = HasPayload(record->kind);
  if (!payload) record->dataPointer = 0;
  if (record->childCount > OPT_MAX_CHILDREN) return OSTREL_OPT_WALK_FAIL;
  if (payload && (record->dataCount > OPT_MAX_DATA_COUNT || record->dataPointer == 0)) return OSTREL_OPT_WALK_FAIL;
  if (record->namePointer && !StringBytes(r, record->namePointer)) return OSTREL_OPT_WALK_FAIL;

  record->nodeOffset = Reserve(r, sizeof(OptModelNode));
  if (record->childCount) record->childOffset = Reserve(r, (uint64_t)record->childCount * 8);
  if (record->kind == OPT_NODE_MESH_VERTICES) walk->vertexCount = record->dataCount;
  if (record->kind == OPT_NODE_VERTEX_NORMALS) {
    walk->normalsSeen = 1;
    walk->normalCount = record->dataCount;
  }
  if (record->kind == OPT_NODE_TEXTURE_COORDINATES) walk->texCoordCount = record->dataCount;

  if (record->kind == OPT_NODE_TEXTURE) {
    if (!PlanTexture(r, number)) return OSTREL_OPT_WALK_FAIL;
    record = &r->records[number];
  } else if (payload) {
    if (!Valid(r, record->dataPointer, 0)) return OSTREL_OPT_WALK_FAIL;
    uint64_t left = r->length - OffsetOf(r, record->dataPointer);
    uint64_t size;
    if (record->kind == OPT_NODE_REFERENCE) {
      size = StringBytes(r, record->dataPointer);
      if (!size) return OSTREL_OPT_WALK_FAIL;
    } else {
      size = TablePayloadBytes(&r->file, record->kind, record->dataCount);
    }
    record->copySize = size < left ? size : left;
    record->payloadSize = size;
    if (OptModel_IsFaceList(record->kind)) {
      if (!FaceIndicesValid(r, record, walk)) return OSTREL_OPT_WALK_FAIL;
      // Room for the list's own vertex normals, which the renderer fills.
      if (!walk->normalsSeen) record->payloadSize += (uint64_t)walk->vertexCount * 12;
    }
    record->payloadOffset = Reserve(r, record->payloadSize);
  }

  if (record->childCount) {
    // The children share one copy of this level's walk variables.
    r->vars[node->depth + 1] = *walk;
    OstrelOptVisitor visitor{};
    visitor.context = r;
    visitor.other = Visit;
    if (!opt_walk_children(walker, node, &visitor)) return OSTREL_OPT_WALK_FAIL;
  }
  return r->overflow ? OSTREL_OPT_WALK_FAIL : OSTREL_OPT_WALK_NEXT;
}

int KsOpt_ComparePalette(const void* a, const void* b) {
  uint32_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Points every texture at the runtime copy of the block it uses.
static int AssignPalettes(KsOptReader* r) {
  if (r->paletteCount) std::qsort(r->palettes, r->paletteCount, sizeof *r->palettes, KsOpt_ComparePalette);
  for (uint32_t i = 0; i < r->count; ++i) {
    KsOptNodeRecord* record = &r->records[i];
    if (record->kind != OPT_NODE_TEXTURE) continue;
    OstrelOptTextureHeader header;
    opt_file_texture_header(&r->file, record->dataPointer, &header);  // checked when planned
    int32_t ownCount = header.ownPalettes;
    if (ownCount > 0) {
      record->paletteOffset = record->palettePointer == record->ownedPalette ? record->payloadOffset +
                                                                                 sizeof(OptModelTexture) +
                                                                                 record->pixelBytes
                                                                           : 0;
      continue;
    }
    KsOptPaletteEntry key = {record->palettePointer, 0, 0};
    const KsOptPaletteEntry* entry = r->paletteCount ? (const KsOptPaletteEntry*)std::bsearch(
                                                           &key, r->palettes, r->paletteCount, sizeof key,
                                                           KsOpt_ComparePalette)
                                                     : nullptr;
    if (!entry) return 0;  // a shared block that no texture owns
    record->paletteOffset = entry->offset;
  }
  return 1;
}

static void WriteImage(const KsOptReader* r, uint8_t* base, uint64_t bodyOffset) {
  uint32_t rootCount = (uint32_t)r->file.rootCount, rootTable = r->file.rootTable;
  std::memcpy(base + bodyOffset, r->body, r->length);
  OptModelHandle* header = (OptModelHandle*)base;
  header->self = header;
  header->headerWord = r->file.headerWord;
  header->rootCount = (int32_t)rootCount;
  header->roots = rootCount ? (OptModelNode**)(base + sizeof(OptModelHandle)) : nullptr;
  auto NodeAt = [&](uint32_t pointer) -> OptModelNode* {
    int32_t found = pointer ? FindRecord(r, pointer) : -1;
    return found >= 0 ? (OptModelNode*)(base + r->records[found].nodeOffset) : nullptr;
  };
  for (uint32_t i = 0; i < rootCount; ++i)
    header->roots[i] = NodeAt(WordAt(r, (uint64_t)OffsetOf(r, rootTable) + i * 4));

  for (uint32_t i = 0; i < r->count; ++i) {
    const KsOptNodeRecord* record = &r->records[i];
    OptModelNode* node = (OptModelNode*)(base + record->nodeOffset);
    node->name = record->namePointer ? (char*)(base + bodyOffset + OffsetOf(r, record->namePointer)) : nullptr;
    node->kind = record->kind;
    node->childCount = (int32_t)record->childCount;
    node->dataCount = (int32_t)record->dataCount;
    node->children = record->childCount ? (OptModelNode**)(base + record->childOffset) : nullptr;
    for (uint32_t c = 0; c < record->childCount; ++c)
      node->children[c] = NodeAt(WordAt(r, (uint64_t)OffsetOf(r, record->childTable) + c * 4));
    if (!record->dataPointer) continue;
    uint8_t* payload = base + record->payloadOffset;
    node->payload = payload;
    const uint8_t* source = r->body + OffsetOf(r, record->dataPointer);
    if (record->kind != OPT_NODE_TEXTURE) {
      std::memcpy(payload, source, record->copySize);
      continue;
    }
    OptModelTexture* texture = (OptModelTexture*)payload;
    texture->palette = record->paletteOffset ? base + record->paletteOffset : nullptr;
    OstrelOptTextureHeader fields;
    opt_file_texture_header(&r->file, record->dataPointer, &fields);  // checked when planned
    texture->paletteCount = fields.ownPalettes;
    texture->textureSize = fields.textureSize;
    texture->dataSize = fields.dataSize;
    texture->width = fields.width;
    texture->height = fields.height;
    texture->pad = 0;
    std::memcpy(payload + sizeof(OptModelTexture), source + kTextureHeaderBytes,
                record->pixelBytes + record->filePaletteBytes);
  }
}

// A model read from a file is named by its path in the player's folders
// (see KsOpt_Load); one read from memory by the name given.
static const char* g_shownName = nullptr;

static uint16_t Refuse(const char* name) {
  Ostrel_LogError(kCategory, "Invalid or unreadable OPT model: %s", g_shownName ? g_shownName : name ? name : "");
  return 0;
}

// The body of KsOpt_ReadMemory over a zeroed reader, which the caller frees.
static uint16_t ReadImage(KsOptReader* reader, const void* file, size_t size, const char* name, int* out_version,
                          uint32_t* out_size) {
  KsOptReader& r = *reader;
  // The flight knows versions 0 to 2 only (the file layer refuses a first
  // word of 0), and refuses a body shorter than its own header fields.
  if (!opt_file_open(file, size, &r.file) || r.file.version > 2) return Refuse(name);
  int version = r.file.version;
  int64_t length = r.file.bodyLength;
  if (length < (int64_t)OPT_FILE_MIN_BODY || length > (int64_t)OPT_FILE_MAX_BODY || (uint64_t)length != r.file.bodyBytes)
    return Refuse(name);
  r.body = r.file.body;
  r.length = (uint32_t)length;
  r.version = version;
  r.global = r.file.globalOffset;
  int32_t rootCount = r.file.rootCount;
  if ((uint64_t)r.global + r.length > 0xFFFFFFFFull || rootCount < 0 || rootCount > (int32_t)OPT_MAX_ROOTS)
    return Refuse(name);
  r.size = sizeof(OptModelHandle) + (uint64_t)rootCount * 8;
  // The strict walk: a bad table or header, a path deeper than 255, more
  // than 65,536 nodes or a cycle refuses the model. Root nodes share the
  // walk variables of level 0.
  OstrelOptWalkRules rules{};
  rules.maxDepth = (int32_t)OPT_MAX_DEPTH;
  rules.strict = 1;
  rules.once = 1;
  rules.maxNodes = OPT_MAX_NODES;
  opt_walk_begin(&r.walk, &r.file, &rules);
  OstrelOptVisitor visitor{};
  visitor.context = &r;
  visitor.other = Visit;
  int ok = opt_walk_roots(&r.walk, &visitor);
  ok = ok && !r.outOfMemory && AssignPalettes(&r);
  uint64_t bodyOffset = Align8(r.size);
  uint64_t total = bodyOffset + r.length;
  uint16_t handle = 0;
  if (ok && !r.overflow && total <= OPT_FILE_MAX_BODY) handle = Memory_AllocHandleInternal((size_t)total);
  uint8_t* base = handle ? (uint8_t*)Memory_LockHandle(handle) : nullptr;
  if (!base) {
    Memory_FreeHandle(handle);
    return Refuse(name);
  }
  WriteImage(&r, base, bodyOffset);
  if (out_version) *out_version = version;
  if (out_size) *out_size = (uint32_t)total;
  return handle;
}

uint16_t KsOpt_ReadMemory(const void* file, size_t size, const char* name, int* out_version, uint32_t* out_size) {
  if (out_version) *out_version = -1;
  if (out_size) *out_size = 0;
  KsOptReader reader = {};
  uint16_t handle = ReadImage(&reader, file, size, name, out_version, out_size);
  FreeReader(&reader);
  return handle;
}

uint16_t KsOpt_Read(OstrelVfsFile* stream, const char* name, int* out_version, uint32_t* out_size) {
  if (out_version) *out_version = -1;
  if (out_size) *out_size = 0;
  if (!stream) return 0;
  int64_t size = OstrelVfs_GetSize(stream), position = OstrelVfs_Tell(stream);
  uint8_t* file = nullptr;
  size_t count = 0;
  int read = size >= 0 && position >= 0 && position <= size &&
             (uint64_t)(size - position) <= (uint64_t)OPT_FILE_MAX_BODY + 8 &&
             (file = (uint8_t*)std::malloc((size_t)(size - position) + 1)) != nullptr &&
             OstrelVfs_Read(stream, file, (size_t)(size - position), &count) && count == (size_t)(size - position);
  uint16_t handle = 0;
  if (read) {
    handle = KsOpt_ReadMemory(file, count, name, out_version, out_size);
  } else {
    Refuse(name);
  }
  std::free(file);
  if (handle) KsRenderAssets_RegisterStream(KS_ASSET_OPT_MODEL, handle, stream, name);
  if (KsFile_Close(stream) != 0 && handle) {
    Memory_FreeHandle(handle);
    handle = 0;
    if (out_version) *out_version = -1;
    if (out_size) *out_size = 0;
    Refuse(name);
  }
  return handle;
}

uint16_t KsOpt_Load(const char* path, int* out_version, uint32_t* out_size) {
  OstrelVfsFile* stream = KsStorage_Open(path, "rb");
  char shown[1024];
  g_shownName = KsStorage_LastFilePath(shown, sizeof shown);
  const uint16_t handle = KsOpt_Read(stream, KsStorage_LastPath(), out_version, out_size);
  g_shownName = nullptr;
  return handle;
}

// ---------------------------------------------------------------------------
// Relocation

// The pointers already rebased: an open-addressing set that starts at 64
// entries and doubles.
struct KsOptRelocator {
  const void** visited;
  uint32_t count;
  uint32_t capacity;
  ptrdiff_t delta;
  uint8_t failed;
};

static uint32_t HashAddress(const void* address) {
  uint64_t v = (uint64_t)(uintptr_t)address;
  v ^= v >> 29;
  v *= 0xbf58476d1ce4e5b9ull;
  return (uint32_t)(v ^ (v >> 32));
}

static void InsertVisited(const void** table, uint32_t capacity, const void* address) {
  uint32_t mask = capacity - 1;
  uint32_t slot = HashAddress(address) & mask;
  while (table[slot]) slot = (slot + 1) & mask;
  table[slot] = address;
}

static int IsVisited(const KsOptRelocator* m, const void* address) {
  if (!m->capacity) return 0;
  uint32_t mask = m->capacity - 1;
  for (uint32_t slot = HashAddress(address) & mask; m->visited[slot]; slot = (slot + 1) & mask)
    if (m->visited[slot] == address) return 1;
  return 0;
}

// Adds an address: 1 when it was new, 0 when it was already there (or the
// list could not grow, which stops the program).
static int MarkVisited(KsOptRelocator* m, const void* address) {
  if (m->failed || IsVisited(m, address)) return 0;
  if ((m->count + 1) * 2 > m->capacity) {
    uint32_t capacity = m->capacity ? m->capacity * 2 : kInitialRecords;
    const void** table = capacity > m->capacity ? (const void**)std::calloc(capacity, sizeof *table) : nullptr;
    if (!table) {
      m->failed = 1;
      KsStorage_Fatal("Cannot relocate OPT graph", -1);
      return 0;
    }
    for (uint32_t i = 0; i < m->capacity; ++i)
      if (m->visited[i]) InsertVisited(table, capacity, m->visited[i]);
    std::free(m->visited);
    m->visited = table;
    m->capacity = capacity;
  }
  InsertVisited(m->visited, m->capacity, address);
  ++m->count;
  return 1;
}

template <typename T>
static void Rebase(T*& pointer, ptrdiff_t delta) {
  if (pointer) pointer = (T*)((uint8_t*)pointer + delta);
}

static void KsOpt_MoveNode(KsOptRelocator* m, OptModelNode* node, uint32_t depth) {
  if (!node || !MarkVisited(m, node)) return;
  Rebase(node->name, m->delta);
  Rebase(node->payload, m->delta);
  if (node->kind == OPT_NODE_TEXTURE && node->payload && MarkVisited(m, node->payload)) {
    // A texture with palettes of its own keeps them behind its pixels; its
    // pointer, when set, points there, inside the image, and moves with it.
    OptModelTexture* texture = (OptModelTexture*)node->payload;
    Rebase(texture->palette, m->delta);
  }
  Rebase(node->children, m->delta);
  if (!node->children || !MarkVisited(m, node->children)) return;
  for (int32_t i = 0; i < node->childCount; ++i) Rebase(node->children[i], m->delta);
  for (int32_t i = 0; i < node->childCount; ++i) {
    OptModelNode* child = node->children[i];
    if (!child || m->failed || IsVisited(m, child)) continue;
    if (depth >= OPT_MAX_DEPTH) {
      // The reader refuses deeper graphs; anything else that gets here is
      // not a model this program built.
      m->failed = 1;
      KsStorage_Fatal("OPT graph exceeds relocation depth", -1);
      return;
    }
    KsOpt_MoveNode(m, child, depth + 1);
  }
}

void KsOpt_Relocate(OptModelHandle* image) {
  if (!image || image->self == image) return;
  KsOptRelocator m = {};
  m.delta = (uint8_t*)image - (uint8_t*)image->self;
  image->self = image;
  Rebase(image->roots, m.delta);
  if (image->roots) {
    for (int32_t i = 0; i < image->rootCount; ++i) Rebase(image->roots[i], m.delta);
    for (int32_t i = 0; i < image->rootCount && !m.failed; ++i) KsOpt_MoveNode(&m, image->roots[i], 0);
  }
  std::free(m.visited);
}

void KsOpt_RelocateNode(OptModelNode* node, ptrdiff_t delta) {
  KsOptRelocator m = {};
  m.delta = delta;
  KsOpt_MoveNode(&m, node, 0);
  std::free(m.visited);
}

// ---------------------------------------------------------------------------
// Native textures

size_t KsPort_LoadNativeOptTexture(void* record, size_t capacity, const char* name) {
  if (!record || capacity < 8) return 0;
  uint8_t* bytes = (uint8_t*)record;
  size_t size = OptModel_LoadRgbOrTexFile(bytes + 8, capacity - 8, name);
  if (!size) return 0;
  // The loader's record starts with 256 and 16; the five words after the
  // first move down one so that the palette count follows the pointer.
  int32_t words[6];
  std::memcpy(words, bytes + 8, sizeof words);
  std::memcpy(bytes + 8, words + 1, 5 * sizeof(int32_t));
  std::memset(bytes, 0, 8);
  return size + 8;
}
