/*
 * Decodes the records of an OPT file from a byte buffer with bounds checks, and walks its node
 * graph on top of that. opt_file_open fills an OstrelOptFile, and the other file functions turn
 * stored pointers into body offsets through it. A walk runs from opt_walk_begin to opt_walk_end:
 * walk_table reads the entries of a table, walk_entry applies the rules and calls the visitor, and
 * the callback descends by calling opt_walk_children or opt_walk_child. The OstrelOptWalk carries
 * the first failure, the visit count and the nodes met through all these levels.
 */
#include "ostrel/model/opt_file.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kInitialWalkNodes = 64;
}  // namespace

// Assembles the word from bytes, so neither host byte order nor alignment matters: FE FF FF FF
// gives -2. The memcpy keeps the bit pattern when the top bit is set.
int32_t opt_file_read_i32(const uint8_t* p) {
  uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
  int32_t out;
  std::memcpy(&out, &v, 4);
  return out;
}

// Fills out as consecutive 32-bit words, so a target struct must consist of 4-byte fields without
// padding, as the two six-word headers do.
void opt_file_read_words(const uint8_t* p, void* out, size_t words) {
  uint32_t* dst = (uint32_t*)out;
  for (size_t i = 0; i < words; ++i) {
    int32_t v = opt_file_read_i32(p + 4 * i);
    std::memcpy(&dst[i], &v, 4);
  }
}

bool opt_file_open(const void* bytes, size_t size, OstrelOptFile* out) {
  *out = OstrelOptFile{};
  const uint8_t* p = (const uint8_t*)bytes;
  if (!p || size < 4) return false;
  const int32_t first = opt_file_read_i32(p);
  out->bytes = p;
  out->size = size;
  out->firstWord = first;
  // A positive first word is itself the body length. A negative one is minus the version, with the
  // length after it: -5 means version 5 and a body starting at byte 8. INT32_MIN is refused
  // because negating it overflows.
  if (first > 0) {
    out->version = 0;
    out->prefixBytes = 4;
    out->bodyLength = first;
  } else {
    if (size < 8 || first == 0 || first == INT32_MIN) return false;
    out->version = -first;
    out->prefixBytes = 8;
    out->bodyLength = opt_file_read_i32(p + 4);
  }
  out->body = p + out->prefixBytes;
  out->bodyBytes = size - out->prefixBytes;
  // 14 is 4 + 2 + 4 + 4 bytes for the four fields below. A shorter body still opens, with those
  // fields left at 0.
  out->hasTable = out->bodyBytes >= 14;
  if (out->hasTable) {
    out->globalOffset = (uint32_t)opt_file_read_i32(out->body);
    out->headerWord = (uint16_t)(out->body[4] | out->body[5] << 8);
    out->rootCount = opt_file_read_i32(out->body + 6);
    out->rootTable = (uint32_t)opt_file_read_i32(out->body + 10);
  }
  return true;
}

int64_t opt_file_body_offset(const OstrelOptFile* file, uint32_t pointer, uint64_t need) {
  if (pointer < file->globalOffset) return -1;
  const uint64_t offset = (uint64_t)pointer - file->globalOffset;
  // Subtracting avoids the overflow that offset + need could have. With 50 body bytes, offset 40
  // leaves 10, so a need of 24 fails and 10 passes. A need of 0 even accepts the very end of the
  // body.
  if (offset > file->bodyBytes || need > file->bodyBytes - offset) return -1;
  return (int64_t)offset;
}

uint32_t opt_file_word(const OstrelOptFile* file, uint64_t offset) { return (uint32_t)opt_file_read_i32(file->body + offset); }

bool opt_file_node(const OstrelOptFile* file, uint32_t pointer, OstrelOptNodeHeader* out) {
  const int64_t offset = opt_file_body_offset(file, pointer, OSTREL_OPT_NODE_HEADER_BYTES);
  if (offset < 0) return false;
  opt_file_read_words(file->body + offset, out, 6);
  return true;
}

uint64_t opt_file_text_bytes(const OstrelOptFile* file, uint32_t pointer) {
  const int64_t offset = opt_file_body_offset(file, pointer, 1);
  if (offset < 0) return 0;
  const uint8_t* start = file->body + offset;
  const void* nul = std::memchr(start, 0, (size_t)(file->bodyBytes - (uint64_t)offset));
  // The NUL is counted, so an empty text gives 1 and stays distinct from the 0 for no text.
  return nul ? (uint64_t)((const uint8_t*)nul - start) + 1 : 0;
}

bool opt_file_texture_header(const OstrelOptFile* file, uint32_t pointer, OstrelOptTextureHeader* out) {
  const int64_t offset = opt_file_body_offset(file, pointer, OSTREL_OPT_TEXTURE_HEADER_BYTES);
  if (offset < 0) return false;
  opt_file_read_words(file->body + offset, out, 6);
  return true;
}

int64_t opt_texture_pixel_bytes(int32_t texture_size, int32_t data_size, int32_t width, int32_t height) {
  return opt_texture_is_chained(texture_size, width, height) ? (int64_t)data_size : (int64_t)width * height;
}

bool opt_texture_is_chained(int32_t texture_size, int32_t width, int32_t height) {
  // Widened before multiplying: 65536 x 65536 is 0 in 32 bits and would match a texture size of 0.
  return (int64_t)texture_size == (int64_t)width * height;
}

uint32_t opt_file_face_index_words(const OstrelOptFile* file) { return file->version == 0 ? 12 : 16; }

// 48 + 12 + 24 = 84 bytes with twelve index words, 64 + 12 + 24 = 100 with sixteen.
uint32_t opt_file_face_bytes(const OstrelOptFile* file) { return 4 * opt_file_face_index_words(file) + 12 + 24; }

uint64_t opt_file_face_list_bytes(const OstrelOptFile* file, uint64_t count) {
  return 4 + count * opt_file_face_bytes(file);
}

void opt_file_face_indices(const OstrelOptFile* file, uint64_t list, uint64_t face, int32_t out[16]) {
  const uint32_t words = opt_file_face_index_words(file);
  // The index words of all faces lie together ahead of the normals, so the step is the index size,
  // not opt_file_face_bytes: face 2 of a version-0 list starts at list + 4 + 96.
  const uint64_t at = list + 4 + face * words * 4;
  for (uint32_t i = 0; i < words; ++i) {
    uint8_t bytes[4] = {};
    for (uint64_t b = 0; b < 4; ++b) {
      // Checked per byte, so a word cut by the end of the body keeps its present low bytes and
      // gets 0 for the rest.
      const uint64_t offset = at + i * 4 + b;
      if (offset < file->bodyBytes) bytes[b] = file->body[offset];
    }
    out[i] = opt_file_read_i32(bytes);
  }
  if (words == 12) std::memcpy(out + 12, out, 4 * sizeof(int32_t));
}

// ---- the node walk ---------------------------------------------------------

namespace {

// Keeps the first failure, so a cause found deep in the graph survives the REFUSED that outer
// levels may report while returning.
bool walk_fail(OstrelOptWalk* walk, OstrelOptWalkFailure failure) {
  if (walk->failure == OSTREL_OPT_WALK_OK) walk->failure = failure;
  return false;
}

uint32_t walk_hash(uint32_t pointer) { return pointer * 2654435761u; }

// Linear probing from the hashed slot. The mask needs a power-of-two capacity, and the loop needs
// a free slot to end. Numbers are stored plus one because 0 marks a free slot.
void walk_index(OstrelOptWalk* walk, uint32_t number) {
  const uint32_t mask = walk->indexCapacity - 1;
  uint32_t slot = walk_hash(walk->pointers[number]) & mask;
  while (walk->index[slot]) slot = (slot + 1) & mask;
  walk->index[slot] = number + 1;
}

// The next number for a node first met at `pointer`, or -1 when the tables
// cannot grow (they double from 64 entries; the index stays half empty).
int32_t walk_register(OstrelOptWalk* walk, uint32_t pointer) {
  if (walk->count == walk->capacity) {
    const uint32_t capacity = walk->capacity ? walk->capacity * 2 : kInitialWalkNodes;
    // Doubling 2147483648 wraps to 0, which this catches.
    if (capacity <= walk->capacity) return -1;
    uint32_t* pointers = (uint32_t*)std::realloc(walk->pointers, (size_t)capacity * sizeof *pointers);
    // A successful realloc has released the old block, so the new address is stored at once, even
    // if a later allocation fails; opt_walk_end then frees the right one.
    if (pointers) walk->pointers = pointers;
    uint8_t* finished = (uint8_t*)std::realloc(walk->finished, (size_t)capacity);
    if (finished) walk->finished = finished;
    uint32_t* index = (uint32_t*)std::calloc((size_t)capacity * 2, sizeof *index);
    if (!pointers || !finished || !index) {
      std::free(index);
      return -1;
    }
    std::free(walk->index);
    walk->index = index;
    walk->indexCapacity = capacity * 2;
    walk->capacity = capacity;
    // Slots depend on the capacity through the mask, so every known node is entered again in the
    // new, empty index.
    for (uint32_t i = 0; i < walk->count; ++i) walk_index(walk, i);
  }
  const uint32_t number = walk->count++;
  walk->pointers[number] = pointer;
  // Set before the callback runs, so meeting the node again below itself finds it unfinished and
  // reports a cycle.
  walk->finished[number] = 0;
  walk_index(walk, number);
  return (int32_t)number;
}

// Hands the node of one table entry to the visitor. FAIL once the walk has
// failed; otherwise what the callback answered (NEXT for a passed-over entry).
OstrelOptWalkStep walk_entry(OstrelOptWalk* walk, uint32_t pointer, int32_t depth, int32_t entry,
                             const OstrelOptVisitor* visitor) {
  const bool strict = walk->rules.strict != 0;
  if (pointer == 0) return OSTREL_OPT_WALK_NEXT;  // an empty slot
  OstrelOptWalkNode node{};
  node.pointer = pointer;
  node.depth = depth;
  node.entry = entry;
  node.number = -1;
  if (walk->rules.once) {
    // A node met before is one node: done when finished, a cycle when its
    // own walk is still running.
    const int32_t seen = opt_walk_number(walk, pointer);
    if (seen >= 0) {
      if (walk->finished[seen]) return OSTREL_OPT_WALK_NEXT;
      walk_fail(walk, OSTREL_OPT_WALK_CYCLE);
      return OSTREL_OPT_WALK_FAIL;
    }
  }
  if (!opt_file_node(walk->file, pointer, &node.header)) {
    if (!strict) return OSTREL_OPT_WALK_NEXT;
    walk_fail(walk, OSTREL_OPT_WALK_BOUNDS);
    return OSTREL_OPT_WALK_FAIL;
  }
  if (depth > walk->rules.maxDepth) {
    if (!strict) return OSTREL_OPT_WALK_NEXT;
    walk_fail(walk, OSTREL_OPT_WALK_DEPTH);
    return OSTREL_OPT_WALK_FAIL;
  }
  // This budget fails tolerant walks too. Without once no node is remembered, so a loop is cut
  // only by maxDepth, by this budget or by the callbacks.
  if (walk->rules.maxVisits && walk->visits >= walk->rules.maxVisits) {
    walk_fail(walk, OSTREL_OPT_WALK_CYCLE);
    return OSTREL_OPT_WALK_FAIL;
  }
  ++walk->visits;
  if (walk->rules.once) {
    if (walk->rules.maxNodes && walk->count >= walk->rules.maxNodes) {
      walk_fail(walk, OSTREL_OPT_WALK_NODES);
      return OSTREL_OPT_WALK_FAIL;
    }
    node.number = walk_register(walk, pointer);
    if (node.number < 0) {
      walk_fail(walk, OSTREL_OPT_WALK_MEMORY);
      return OSTREL_OPT_WALK_FAIL;
    }
  }
  // The type comes from the file, so it is range-checked before it indexes the callbacks.
  const int32_t kind = node.header.type;
  OstrelOptVisitFn callback = kind >= 0 && kind < OSTREL_OPT_WALK_KINDS && visitor->kinds[kind] ? visitor->kinds[kind]
                                                                                              : visitor->other;
  // Without a callback the node's children are not walked, since only callbacks descend.
  const OstrelOptWalkStep step = callback ? callback(visitor->context, walk, &node) : OSTREL_OPT_WALK_NEXT;
  if (step == OSTREL_OPT_WALK_FAIL) walk_fail(walk, OSTREL_OPT_WALK_REFUSED);
  // Ends the walk even if the callback ignored a failed child walk and answered NEXT.
  if (walk->failure != OSTREL_OPT_WALK_OK) return OSTREL_OPT_WALK_FAIL;
  if (node.number >= 0) walk->finished[node.number] = 1;
  return step;
}

// Walks `count` entries of the table at `table` (only entry `only` when it
// is 0 or more). Strict: the whole table must lie in the body. Tolerant: a
// table pointer of 0 or outside the body names no table, and entries are
// read while they lie inside the body.
bool walk_table(OstrelOptWalk* walk, uint32_t table, int32_t count, int32_t depth, int32_t only,
                const OstrelOptVisitor* visitor) {
  if (walk->failure != OSTREL_OPT_WALK_OK) return false;
  const bool strict = walk->rules.strict != 0;
  if (count < 0 && strict) return walk_fail(walk, OSTREL_OPT_WALK_BOUNDS);
  if (count <= 0 || only >= count) return true;
  int64_t at;
  if (strict) {
    at = opt_file_body_offset(walk->file, table, 4 * (uint64_t)count);
    if (at < 0) return walk_fail(walk, OSTREL_OPT_WALK_BOUNDS);
  } else {
    at = table ? opt_file_body_offset(walk->file, table, 0) : -1;
    if (at < 0) return true;
  }
  for (int32_t i = only >= 0 ? only : 0; i < count; ++i) {
    const uint64_t entry = (uint64_t)at + 4 * (uint64_t)i;
    // Reached in tolerant walks only, as strict ones checked the whole table. With 50 body bytes
    // and a table at 40, the entries at 40 and 44 are read and the one at 48 ends the loop.
    if (entry + 4 > walk->file->bodyBytes) break;
    const OstrelOptWalkStep step = walk_entry(walk, opt_file_word(walk->file, entry), depth, i, visitor);
    if (step == OSTREL_OPT_WALK_FAIL) return false;
    if (step == OSTREL_OPT_WALK_STOP || only >= 0) break;
  }
  return walk->failure == OSTREL_OPT_WALK_OK;
}

}  // namespace

void opt_walk_begin(OstrelOptWalk* walk, const OstrelOptFile* file, const OstrelOptWalkRules* rules) {
  *walk = OstrelOptWalk{};
  // Only the pointer is kept, so the file must outlive the walk; the rules are copied.
  walk->file = file;
  walk->rules = *rules;
}

// failure and visits stay readable afterwards, but opt_walk_number then answers -1 for every
// pointer.
void opt_walk_end(OstrelOptWalk* walk) {
  std::free(walk->pointers);
  std::free(walk->finished);
  std::free(walk->index);
  walk->pointers = nullptr;
  walk->finished = nullptr;
  walk->index = nullptr;
  walk->count = walk->capacity = walk->indexCapacity = 0;
}

bool opt_walk_roots(OstrelOptWalk* walk, const OstrelOptVisitor* visitor) {
  const OstrelOptFile* file = walk->file;
  return walk_table(walk, file->rootTable, file->hasTable ? file->rootCount : 0, 0, -1, visitor);
}

// Called from inside a callback, this recurses, so each level of the graph adds to the call stack;
// maxDepth bounds it.
bool opt_walk_children(OstrelOptWalk* walk, const OstrelOptWalkNode* parent, const OstrelOptVisitor* visitor) {
  return walk_table(walk, parent->header.children, parent->header.childCount, parent->depth + 1, -1, visitor);
}

bool opt_walk_child(OstrelOptWalk* walk, const OstrelOptWalkNode* parent, int32_t index,
                    const OstrelOptVisitor* visitor) {
  // Handled here because walk_table takes a negative index as a request for the whole table.
  if (index < 0) return walk->failure == OSTREL_OPT_WALK_OK;
  return walk_table(walk, parent->header.children, parent->header.childCount, parent->depth + 1, index, visitor);
}

int32_t opt_walk_number(const OstrelOptWalk* walk, uint32_t pointer) {
  if (!walk->indexCapacity) return -1;
  const uint32_t mask = walk->indexCapacity - 1;
  // Probes in the same order as walk_index; the index is at most half full, so a free slot ends
  // the search for an unknown pointer.
  for (uint32_t slot = walk_hash(pointer) & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = walk->index[slot];
    if (!entry) return -1;
    if (walk->pointers[entry - 1] == pointer) return (int32_t)(entry - 1);
  }
}
