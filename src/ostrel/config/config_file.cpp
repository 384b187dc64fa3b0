/*
 * Keeps a configuration document as a tree of typed nodes read from YAML, looked up by dotted
 * path, changed and written back. Loading counts the parser's events against depth and node bounds
 * first, then loads the text again and converts the result into nodes the document owns. Lookups
 * lend pointers into that tree. A change is built on a clone that replaces the tree only on
 * success, so a failed change leaves the document as it was and a successful one ends every
 * pointer lent before. Saving emits the whole text in memory, then hands it to an atomic file
 * write.
 */
#include "ostrel/config/config_file.h"

#include <SDL3/SDL_error.h>
#include <yaml.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ostrel/files/vfs.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/paths.h"

static const char* const kCategory = "ostrel.config";
// Stands in for a source root when there is no document or node to ask, both in error records and
// in the source getters.
static const uint32_t kNoDocumentRoot = 3;

// The map owns both parts. Entries sit in insertion order, which is also the order they are
// written in, and the key is compared by its bytes.
struct OstrelConfigMapEntry {
  char* key;
  OstrelConfigNode* value;
};

// One value of the tree. It owns its path text and everything beneath it, so no node may hang from
// two parents: whatever is shared or reused has to be cloned first, or NodeDestroy would free it
// twice.
struct OstrelConfigNode {
  // Selects the live member of the union below. NodeDestroy decides what to free by it, so type
  // and union have to change together.
  uint32_t type;
  uint32_t root;
  // Each node has its own copy of the path, because an overlay or OstrelConfigFile_SetNode can mix
  // nodes from different files in one tree.
  char* path;
  // 1-based position in the source text; 0 for nodes made in memory, which have no place in a
  // file.
  int32_t line;
  int32_t column;
  union {
    int32_t boolean;
    int64_t integer;
    double number;
    char* text;
    OstrelConfigMapEntry* entries;
    OstrelConfigNode** items;
  };
  // Entries of a map or items of a sequence in use; stays 0 for scalars.
  uint64_t count;
  uint64_t capacity;  // entries or items allocated
};

struct OstrelConfigFile {
  OstrelConfigNode* root;
  uint32_t source_root;
  char* source_path;
};

// ---------------------------------------------------------------------------
// Error records

static void ErrorBegin(OstrelConfigError* err, uint32_t root, const char* path) {
  if (!err) return;
  // Clears the code, position and message of an earlier call, so a caller may reuse one record.
  // The record therefore reads as "no error" until Fail fills it in.
  std::memset(err, 0, sizeof *err);
  err->root = root;
  // A path longer than the field is cut short, still with its closing NUL.
  if (path) std::snprintf(err->path, sizeof err->path, "%s", path);
}

// Takes root and path from the document, so the functions that change or save one report its
// source without being told it. A null document is itself an error they report, hence the
// fallback.
static void ErrorBeginDoc(OstrelConfigError* err, const OstrelConfigFile* doc) {
  if (doc)
    ErrorBegin(err, doc->source_root, doc->source_path);
  else
    ErrorBegin(err, kNoDocumentRoot, nullptr);
}

static int Fail(OstrelConfigError* err, uint32_t code, int32_t line, int32_t column, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Returns 0 whatever happens, so callers can write "return Fail(...)". It leaves root and path
// alone, which is why ErrorBegin has to run earlier in the same call. With a null err it does
// nothing else, and internal callers use that to keep a helper quiet and report the failure
// themselves.
static int Fail(OstrelConfigError* err, uint32_t code, int32_t line, int32_t column, const char* format, ...) {
  if (!err) return 0;
  err->code = code;
  err->line = line;
  err->column = column;
  va_list args;
  va_start(args, format);
  std::vsnprintf(err->message, sizeof err->message, format, args);
  va_end(args);
  return 0;
}

// A null text gives null, which callers treat just like a failed allocation. NodeFromValue relies
// on this to refuse a string value without text.
static char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  char* copy = (char*)std::malloc(length + 1);
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// For text that is not NUL-terminated at length, such as one segment of a key path. The extra byte
// holds the NUL, so a length of 0 gives an empty string, not null.
static char* CopyBytes(const char* bytes, size_t length) {
  char* copy = (char*)std::malloc(length + 1);
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, bytes, length);
  copy[length] = '\0';
  return copy;
}

// ---------------------------------------------------------------------------
// UTF-8

// The length (1 to 4) of the well-formed UTF-8 sequence at p, with its code
// point in *out; 0 for a stray continuation byte, a truncated or overlong
// sequence, a surrogate or a value above U+10FFFF. The loader refuses all of
// these, so a text holding one could be saved but never read back.
static int Utf8Next(const unsigned char* p, uint32_t* out) {
  unsigned char c = p[0];
  if (c < 0x80) {
    *out = c;
    return 1;
  }
  // The lead byte tells the length. 0x80 to 0xBF are continuation bytes and match none of these,
  // giving 0; lead bytes above 0xF4 could only begin values past U+10FFFF.
  int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (length == 0 || c > 0xF4) return 0;
  // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
  // 0x07 for four. For 0xC3 0xA9 that leaves 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
  uint32_t code = c & (0x7F >> length);
  for (int i = 1; i < length; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;  // also stops at the NUL
    code = (code << 6) | (p[i] & 0x3F);
  }
  // The smallest code point that needs each length, indexed by length. A smaller one means an
  // overlong form: 0xC0 0x80 decodes to 0, below 0x80, and is refused.
  static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  *out = code;
  return length;
}

static int Utf8Valid(const char* text) {
  uint32_t code = 0;
  for (const unsigned char* p = (const unsigned char*)text; *p;) {
    int length = Utf8Next(p, &code);
    if (!length) return 0;
    p += length;
  }
  return 1;
}

// The dotted key path of the value being checked or emitted, for messages
// that name the key ("music.soundfont", "list[2].name").
struct KeyTrail {
  // Zero-initialised by its users, which makes it an empty, terminated string. A path that does
  // not fit is cut at 511 bytes.
  char text[512];
  size_t length;
};

static void TrailAppend(KeyTrail* trail, const char* bytes, size_t length) {
  // One byte stays reserved for the NUL. Once the text is full the room is 0 and further appends
  // add nothing, while push and pop still balance because pop restores a saved length.
  size_t room = sizeof trail->text - 1 - trail->length;
  if (length > room) length = room;
  std::memcpy(trail->text + trail->length, bytes, length);
  trail->length += length;
  trail->text[trail->length] = '\0';
}

// Enters a map key; returns the length to restore on the way out. Bytes that
// are not UTF-8 show as "?" so that the message itself stays readable.
static size_t TrailPushKey(KeyTrail* trail, const char* key) {
  size_t saved = trail->length;
  if (trail->length) TrailAppend(trail, ".", 1);
  uint32_t code = 0;
  for (const unsigned char* p = (const unsigned char*)key; *p;) {
    int length = Utf8Next(p, &code);
    // A bad byte advances by one only, so the text after it still shows: "a", 0xFF, "b" becomes
    // "a?b".
    TrailAppend(trail, length ? (const char*)p : "?", length ? (size_t)length : 1);
    p += length ? length : 1;
  }
  return saved;
}

// Adds no dot before the bracket, giving "list[2]" in the same form that OstrelConfigNode_PathGet
// reads.
static size_t TrailPushIndex(KeyTrail* trail, uint64_t index) {
  size_t saved = trail->length;
  char text[32];
  int length = std::snprintf(text, sizeof text, "[%llu]", (unsigned long long)index);
  TrailAppend(trail, text, (size_t)length);
  return saved;
}

// Callers skip this when they fail, on purpose: the trail is then still standing at the value that
// caused the failure and can be put in the message.
static void TrailPop(KeyTrail* trail, size_t saved) {
  trail->length = saved;
  trail->text[saved] = '\0';
}

// ---------------------------------------------------------------------------
// Nodes

static OstrelConfigNode* NodeNew(uint32_t type, uint32_t root, const char* path, int32_t line, int32_t column) {
  // The zeroed memory matters: with a null union and count 0, NodeDestroy can take the node at any
  // stage of building, and a caller can set a map or sequence type later and start appending at
  // once.
  OstrelConfigNode* node = (OstrelConfigNode*)std::calloc(1, sizeof(OstrelConfigNode));
  if (!node) return nullptr;
  node->type = type;
  node->root = root;
  node->line = line;
  node->column = column;
  if (path) {
    node->path = CopyText(path);
    if (!node->path) {
      std::free(node);
      return nullptr;
    }
  }
  return node;
}

// Accepts null, so error paths can hand over a child that was never made. It recurses once per
// level of the tree.
static void NodeDestroy(OstrelConfigNode* node) {
  if (!node) return;
  if (node->type == OSTREL_CONFIG_STRING) {
    std::free(node->text);
  } else if (node->type == OSTREL_CONFIG_MAP) {
    for (uint64_t i = 0; i < node->count; i++) {
      std::free(node->entries[i].key);
      NodeDestroy(node->entries[i].value);
    }
    std::free(node->entries);
  } else if (node->type == OSTREL_CONFIG_SEQUENCE) {
    for (uint64_t i = 0; i < node->count; i++) NodeDestroy(node->items[i]);
    std::free(node->items);
  }
  std::free(node->path);
  std::free(node);
}

// The room for one more entry or item. It doubles as it fills: grown by one
// at a time, a map of 50,000 keys copied its entries 50,000 times over.
static uint64_t GrownCapacity(uint64_t count) { return count < 4 ? 4 : count * 2; }

// Appends an entry, taking ownership of key and value only on success.
static int MapAppend(OstrelConfigNode* map, char* key, OstrelConfigNode* value) {
  if (map->count == map->capacity) {
    const uint64_t capacity = GrownCapacity(map->count);
    // The result goes into a separate variable because realloc leaves the old block alive when it
    // fails. The map then stays whole, and the caller, which still owns key and value, can free
    // both sides.
    OstrelConfigMapEntry* grown =
        (OstrelConfigMapEntry*)std::realloc(map->entries, (size_t)capacity * sizeof(OstrelConfigMapEntry));
    if (!grown) return 0;
    map->entries = grown;
    map->capacity = capacity;
  }
  map->entries[map->count].key = key;
  map->entries[map->count].value = value;
  map->count++;
  return 1;
}

// The same ownership rule as MapAppend: on failure the item still belongs to the caller.
static int SequenceAppend(OstrelConfigNode* sequence, OstrelConfigNode* item) {
  if (sequence->count == sequence->capacity) {
    const uint64_t capacity = GrownCapacity(sequence->count);
    OstrelConfigNode** grown =
        (OstrelConfigNode**)std::realloc(sequence->items, (size_t)capacity * sizeof(OstrelConfigNode*));
    if (!grown) return 0;
    sequence->items = grown;
    sequence->capacity = capacity;
  }
  sequence->items[sequence->count++] = item;
  return 1;
}

// Frees the entry and closes the gap, so the remaining keys keep their order. Indexes and entry
// references taken before the call no longer match.
static void MapRemoveAt(OstrelConfigNode* map, uint64_t index) {
  std::free(map->entries[index].key);
  NodeDestroy(map->entries[index].value);
  for (uint64_t i = index + 1; i < map->count; i++) map->entries[i - 1] = map->entries[i];
  map->count--;
  // An emptied map goes back to the state NodeNew gives it, with no block and no capacity.
  if (map->count == 0) {
    std::free(map->entries);
    map->entries = nullptr;
    map->capacity = 0;
  }
}

// Deep copy that keeps each node's source path and position. It returns null both for a null node
// and for lack of memory, so callers that can meet a null node test for it beforehand. A copy that
// fails partway is freed as a whole.
static OstrelConfigNode* NodeClone(const OstrelConfigNode* node) {
  if (!node) return nullptr;
  OstrelConfigNode* copy = NodeNew(node->type, node->root, node->path, node->line, node->column);
  if (!copy) return nullptr;
  switch (node->type) {
    case OSTREL_CONFIG_BOOL:
      copy->boolean = node->boolean;
      break;
    case OSTREL_CONFIG_INT:
      copy->integer = node->integer;
      break;
    case OSTREL_CONFIG_FLOAT:
      copy->number = node->number;
      break;
    case OSTREL_CONFIG_STRING:
      copy->text = CopyText(node->text ? node->text : "");
      if (!copy->text) {
        NodeDestroy(copy);
        return nullptr;
      }
      break;
    case OSTREL_CONFIG_MAP:
      for (uint64_t i = 0; i < node->count; i++) {
        char* key = CopyText(node->entries[i].key);
        OstrelConfigNode* value = NodeClone(node->entries[i].value);
        // MapAppend runs last and takes ownership only when it succeeds, so on any of the three
        // failures key and value are still owned here and have to be freed separately from copy.
        if (!key || !value || !MapAppend(copy, key, value)) {
          std::free(key);
          NodeDestroy(value);
          NodeDestroy(copy);
          return nullptr;
        }
      }
      break;
    case OSTREL_CONFIG_SEQUENCE:
      for (uint64_t i = 0; i < node->count; i++) {
        OstrelConfigNode* item = NodeClone(node->items[i]);
        if (!item || !SequenceAppend(copy, item)) {
          NodeDestroy(item);
          NodeDestroy(copy);
          return nullptr;
        }
      }
      break;
    default:
      break;
  }
  return copy;
}

// A linear search; if a key occurs twice the first entry wins. The key comes with a length because
// path walkers pass a piece of a longer string. A null or non-map node simply finds nothing, and
// *out_index is written only on a hit.
static const OstrelConfigNode* MapFind(const OstrelConfigNode* map, const char* key, size_t key_length,
                                       uint64_t* out_index) {
  if (!map || map->type != OSTREL_CONFIG_MAP) return nullptr;
  for (uint64_t i = 0; i < map->count; i++) {
    const char* entry_key = map->entries[i].key;
    if (std::strlen(entry_key) == key_length && std::memcmp(entry_key, key, key_length) == 0) {
      if (out_index) *out_index = i;
      return map->entries[i].value;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Documents

static OstrelConfigFile* DocumentNew(uint32_t root, const char* path, OstrelConfigError* err,
                                     const char* failure) {
  // Makes a document without a root; the caller has to attach one. Callers that word their own
  // failure pass a null err.
  OstrelConfigFile* doc = (OstrelConfigFile*)std::calloc(1, sizeof(OstrelConfigFile));
  if (!doc) {
    Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "%s", failure);
    return nullptr;
  }
  doc->source_root = root;
  // A null path is stored as "", so the source path of a finished document is not null.
  doc->source_path = CopyText(path ? path : "");
  if (!doc->source_path) {
    std::free(doc);
    Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "%s", failure);
    return nullptr;
  }
  return doc;
}

void OstrelConfigFile_Destroy(OstrelConfigFile* doc) {
  if (!doc) return;
  NodeDestroy(doc->root);
  std::free(doc->source_path);
  std::free(doc);
}

// Borrowed from the document: valid until it is destroyed or next changed, since a successful
// change swaps the whole tree.
const OstrelConfigNode* OstrelConfigFile_Root(const OstrelConfigFile* doc) { return doc ? doc->root : nullptr; }
uint32_t OstrelConfigFile_SourceRoot(const OstrelConfigFile* doc) { return doc ? doc->source_root : kNoDocumentRoot; }
// Lives as long as the document; unlike node pointers it survives changes, because ReplaceTree
// leaves the document's own path in place.
const char* OstrelConfigFile_SourcePath(const OstrelConfigFile* doc) { return doc ? doc->source_path : nullptr; }

// Touches no file: root and path only record where OstrelConfigFile_SaveYaml will write later.
int OstrelConfigFile_CreateMap(uint32_t root, const char* path, OstrelConfigFile** out_doc, OstrelConfigError* err) {
  ErrorBegin(err, root, path);
  if (!path || !out_doc) return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration creation arguments");
  *out_doc = nullptr;
  OstrelConfigFile* doc = DocumentNew(root, path, err, "could not allocate configuration document");
  if (!doc) return 0;
  doc->root = NodeNew(OSTREL_CONFIG_MAP, root, path, 0, 0);
  if (!doc->root) {
    OstrelConfigFile_Destroy(doc);
    return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not allocate configuration document");
  }
  *out_doc = doc;
  return 1;
}

// Passes no error record, as each caller reports the failure in its own words. The positions
// inside the copy match the original, so errors found while working on a clone still point into
// the file.
static OstrelConfigFile* CloneDocument(const OstrelConfigFile* doc) {
  OstrelConfigFile* copy = DocumentNew(doc->source_root, doc->source_path, nullptr, "");
  if (!copy) return nullptr;
  if (doc->root) {
    copy->root = NodeClone(doc->root);
    if (!copy->root) {
      OstrelConfigFile_Destroy(copy);
      return nullptr;
    }
  }
  return copy;
}

int OstrelConfigFile_Clone(const OstrelConfigFile* doc, OstrelConfigFile** out_doc, OstrelConfigError* err) {
  ErrorBeginDoc(err, doc);
  if (!doc || !out_doc) return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration clone arguments");
  *out_doc = CloneDocument(doc);
  if (!*out_doc) return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not clone configuration document");
  return 1;
}

// Returns a new tree and leaves both inputs as they are. Only two maps are merged; a scalar or
// sequence in over replaces the base value whole, and so does a null written in the text. Base {a:
// {x: 1, y: 2}} with over {a: {y: 3}} gives {a: {x: 1, y: 3}}.
static OstrelConfigNode* NodeOverlay(const OstrelConfigNode* base, const OstrelConfigNode* over) {
  if (!base || !over || base->type != OSTREL_CONFIG_MAP || over->type != OSTREL_CONFIG_MAP) return NodeClone(over);
  OstrelConfigNode* result = NodeClone(base);
  if (!result) return nullptr;
  for (uint64_t i = 0; i < over->count; i++) {
    const OstrelConfigMapEntry& entry = over->entries[i];
    uint64_t index = 0;
    // Searched in result, not base, so the index is valid for the array that is changed below.
    // Keys new to over are appended after those of base.
    const OstrelConfigNode* existing = MapFind(result, entry.key, std::strlen(entry.key), &index);
    if (existing) {
      OstrelConfigNode* merged = NodeOverlay(existing, entry.value);
      if (!merged) {
        NodeDestroy(result);
        return nullptr;
      }
      // Freed only now, because existing points at this very node and was the input of the merge
      // above.
      NodeDestroy(result->entries[index].value);
      result->entries[index].value = merged;
    } else {
      char* key = CopyText(entry.key);
      OstrelConfigNode* value = NodeClone(entry.value);
      if (!key || !value || !MapAppend(result, key, value)) {
        std::free(key);
        NodeDestroy(value);
        NodeDestroy(result);
        return nullptr;
      }
    }
  }
  return result;
}

// The result takes the root and path of base, so saving it writes to base's file, while nodes
// taken from over keep the source and position they were read from.
int OstrelConfigFile_Overlay(const OstrelConfigFile* base, const OstrelConfigFile* over, OstrelConfigFile** out_doc,
                             OstrelConfigError* err) {
  ErrorBeginDoc(err, base);
  if (!base || !over || !out_doc)
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration overlay arguments");
  *out_doc = nullptr;
  OstrelConfigFile* doc = DocumentNew(base->source_root, base->source_path, nullptr, "");
  if (doc && (base->root || over->root)) {
    doc->root = NodeOverlay(base->root, over->root);
    if (!doc->root) {
      OstrelConfigFile_Destroy(doc);
      doc = nullptr;
    }
  }
  if (!doc) return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not overlay configuration documents");
  *out_doc = doc;
  return 1;
}

// ---------------------------------------------------------------------------
// Loading

static int AsciiEqualNoCase(const char* a, size_t length, const char* word) {
  // Only the text is lowered, so word has to be given in lower case. The text is measured by
  // length and need not end there.
  size_t word_length = std::strlen(word);
  if (length != word_length) return 0;
  for (size_t i = 0; i < length; i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)word[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (x != y) return 0;
  }
  return 1;
}

// Gives an unquoted scalar its type by trying null, booleans, integer, float and at last string,
// in that order. The order decides: anything strtoll reads in full is an integer before the float
// test sees it. Quoted scalars never come here, which is how "yes" in quotes stays text.
static void TypePlainScalar(OstrelConfigNode* node, const char* text, size_t length, int* out_ok) {
  *out_ok = 1;
  if (length == 0 || AsciiEqualNoCase(text, length, "null") || AsciiEqualNoCase(text, length, "~")) {
    node->type = OSTREL_CONFIG_NULL;
    return;
  }
  if (AsciiEqualNoCase(text, length, "true") || AsciiEqualNoCase(text, length, "yes") ||
      AsciiEqualNoCase(text, length, "on")) {
    node->type = OSTREL_CONFIG_BOOL;
    node->boolean = 1;
    return;
  }
  if (AsciiEqualNoCase(text, length, "false") || AsciiEqualNoCase(text, length, "no") ||
      AsciiEqualNoCase(text, length, "off")) {
    node->type = OSTREL_CONFIG_BOOL;
    node->boolean = 0;
    return;
  }
  // strtoll skips leading white space, which a plain scalar never has; the
  // text must also contain no NUL for the whole-text test to mean anything.
  if (std::strlen(text) == length && !(text[0] == ' ' || text[0] == '\t')) {
    char* end = nullptr;
    errno = 0;
    // Base 0 also reads hexadecimal and octal: "0x1e" is 30 and "010" is 8. The parse has to
    // consume the whole text, so "12abc" falls through. A value outside 64 bits sets ERANGE and
    // falls through too, which makes a long run of digits a string instead of a clamped number.
    long long value = std::strtoll(text, &end, 0);
    if (end == text + length && errno != ERANGE) {
      node->type = OSTREL_CONFIG_INT;
      node->integer = value;
      return;
    }
  }
  // Without one of these characters the text cannot have been meant as a float, so oversized
  // integers stay strings and keep all their digits. Words with an "e" also get this far and are
  // left to the parse to refuse.
  if (std::memchr(text, 'e', length) || std::memchr(text, 'E', length) || std::memchr(text, '.', length)) {
    double value = 0.0;
    // The C library also reads "nan(e)", "NAN(E1)" and the like as a NaN.
    // YAML's own forms (.nan, .inf) fail the parse and stay strings, and so
    // must these: a float that is not finite can never be saved, so one such
    // value would make every later save of the document fail.
    if (Ostrel_ParseAsciiDouble(text, length, &value) && std::isfinite(value)) {
      node->type = OSTREL_CONFIG_FLOAT;
      node->number = value;
      return;
    }
  }
  node->type = OSTREL_CONFIG_STRING;
  node->text = CopyBytes(text, length);
  // The type is already STRING with a null text here, which NodeDestroy handles, so the caller can
  // simply destroy the node.
  if (!node->text) *out_ok = 0;
}

// State shared by one whole conversion. The path is borrowed from the new document and copied into
// each node.
struct ConvertContext {
  yaml_document_t* document;
  uint32_t root;
  const char* path;
  // Counts values as they are created, so a node reached through three aliases counts three times.
  // Map keys are not counted here, though WithinBounds does count them.
  long nodes;
  // Tells the loader why the conversion returned null, so it can report the bound instead of a
  // general failure.
  int too_many;
};

// Copies one libyaml node and everything below it, or returns null having freed its part. An alias
// is just a repeated index in the loaded document, so each use of it becomes a separate copy and
// the resulting tree shares nothing.
static OstrelConfigNode* ConvertYamlNode(ConvertContext* context, int index, int depth) {
  // Needed although WithinBounds checks depth as well: an alias inside the collection that carries
  // its own anchor is a loop, which counts as a single node there but would recurse without end
  // here.
  if (depth > OSTREL_CONFIG_MAX_DEPTH) {
    Ostrel_LogError(kCategory, "YAML config nesting exceeds %d levels", OSTREL_CONFIG_MAX_DEPTH);
    return nullptr;
  }
  if (++context->nodes > OSTREL_CONFIG_MAX_NODES) {
    if (!context->too_many)
      Ostrel_LogError(kCategory, "YAML config expands to more than %d nodes", OSTREL_CONFIG_MAX_NODES);
    context->too_many = 1;
    return nullptr;
  }
  yaml_node_t* source = yaml_document_get_node(context->document, index);
  if (!source) return nullptr;
  // Starts as a null node with the position filled in; the cases below set the real type.
  // libyaml's marks count from 0, hence the + 1.
  OstrelConfigNode* node = NodeNew(OSTREL_CONFIG_NULL, context->root, context->path, (int32_t)source->start_mark.line + 1,
                                   (int32_t)source->start_mark.column + 1);
  if (!node) return nullptr;
  switch (source->type) {
    case YAML_SEQUENCE_NODE: {
      node->type = OSTREL_CONFIG_SEQUENCE;
      for (yaml_node_item_t* item = source->data.sequence.items.start; item < source->data.sequence.items.top; item++) {
        OstrelConfigNode* child = ConvertYamlNode(context, *item, depth + 1);
        if (!child || !SequenceAppend(node, child)) {
          NodeDestroy(child);
          NodeDestroy(node);
          return nullptr;
        }
      }
      break;
    }
    case YAML_MAPPING_NODE: {
      node->type = OSTREL_CONFIG_MAP;
      for (yaml_node_pair_t* pair = source->data.mapping.pairs.start; pair < source->data.mapping.pairs.top; pair++) {
        yaml_node_t* key_node = yaml_document_get_node(context->document, pair->key);
        if (!key_node || key_node->type != YAML_SCALAR_NODE) {
          Ostrel_LogError(kCategory, "YAML config map keys must be scalar values");
          NodeDestroy(node);
          return nullptr;
        }
        // A key is taken as text whatever it looks like, so the keys 1 and yes become "1" and
        // "yes". This lets the emitter write such words as keys without quotes.
        char* key = CopyBytes((const char*)key_node->data.scalar.value, key_node->data.scalar.length);
        OstrelConfigNode* value = key ? ConvertYamlNode(context, pair->value, depth + 1) : nullptr;
        if (!value || !MapAppend(node, key, value)) {
          std::free(key);
          NodeDestroy(value);
          NodeDestroy(node);
          return nullptr;
        }
      }
      break;
    }
    case YAML_SCALAR_NODE: {
      const char* text = (const char*)source->data.scalar.value;
      size_t length = source->data.scalar.length;
      // Quoted and block styles are text by the writer's choice. Only plain scalars are examined
      // for a type.
      if (source->data.scalar.style != YAML_PLAIN_SCALAR_STYLE) {
        node->type = OSTREL_CONFIG_STRING;
        node->text = CopyBytes(text, length);
        if (!node->text) {
          NodeDestroy(node);
          return nullptr;
        }
      } else {
        int ok = 1;
        TypePlainScalar(node, text ? text : "", text ? length : 0, &ok);
        if (!ok) {
          NodeDestroy(node);
          return nullptr;
        }
      }
      break;
    }
    default:
      break;
  }
  return node;
}

// The 1-based line and column of a byte offset in UTF-8 text, counted the way
// the parser counts its marks: characters, not bytes, with CR LF, CR, LF,
// NEL, LS and PS each ending a line, and a leading byte order mark skipped.
static void TextPosition(const char* text, size_t length, size_t offset, int32_t* out_line, int32_t* out_column) {
  const unsigned char* p = (const unsigned char*)text;
  size_t at = offset < length ? offset : length;
  // A sequence broken by a bad trailing byte is reported at that byte; the
  // character that is broken starts at the sequence's leading byte.
  for (size_t back = 1; back <= 3 && back <= at; back++) {
    // Steps back over up to three bytes to find the lead byte. With 0xE2 0x82 0x28 and the fault
    // at offset 2, back reaches 2 at 0xE2, which needs 3 bytes, so the reported place moves to
    // offset 0. A complete character before the fault leaves it where it was.
    unsigned char c = p[at - back];
    if ((c & 0xC0) == 0x80) continue;
    size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (needed > back) at -= back;
    break;
  }
  int32_t line = 1, column = 1;
  // The mark is three bytes that take up no column, so text after it still starts at column 1.
  size_t i = length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
  while (i < at) {
    size_t line_break = 0;
    if (p[i] == '\r') line_break = i + 1 < length && p[i + 1] == '\n' ? 2 : 1;
    else if (p[i] == '\n') line_break = 1;
    else if (i + 1 < length && p[i] == 0xC2 && p[i + 1] == 0x85) line_break = 2;
    else if (i + 2 < length && p[i] == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) line_break = 3;
    if (line_break) {
      line++;
      column = 1;
      i += line_break;
      continue;
    }
    if ((p[i] & 0xC0) != 0x80) column++;
    i++;
  }
  *out_line = line;
  *out_column = column;
}

static int SyntaxError(OstrelConfigError* err, const yaml_parser_t* parser, const char* text, size_t length) {
  // Scanner and parser errors carry a usable mark, counted from 0.
  int32_t line = (int32_t)parser->problem_mark.line + 1;
  int32_t column = (int32_t)parser->problem_mark.column + 1;
  // Encoding errors (a byte that is not UTF-8, a control character) come
  // from the parser's reader, which leaves the problem mark at the start and
  // gives the byte offset alone; turn that into a line and column. Files in
  // UTF-16 are counted in their own units, which this does not attempt, so
  // their position stays unknown.
  if (parser->error == YAML_READER_ERROR) {
    // 0 means "position unknown" and is what remains when the encoding is not UTF-8.
    line = column = 0;
    if (parser->encoding == YAML_UTF8_ENCODING || parser->encoding == YAML_ANY_ENCODING)
      TextPosition(text, length, parser->problem_offset, &line, &column);
  }
  return Fail(err, OSTREL_CONFIG_SYNTAX, line, column, "%s", parser->problem ? parser->problem : "YAML syntax error");
}

// Refuses text nested deeper than OSTREL_CONFIG_MAX_DEPTH, or holding more
// than OSTREL_CONFIG_MAX_NODES nodes with its aliases expanded, at the event
// past the bound and before the document is loaded: the YAML library's
// scanner slows down with every open level (100,000 nested sequences kept
// the program busy for a minute), and its document loader builds the whole
// document before anything could count it (a file of half a million keys
// took seconds and hundreds of megabytes). Reading stops at the point past
// the bound, so the check stays cheap. An alias counts the nodes of what
// its anchor names, as the conversion will copy them. Syntax errors are left
// to the load that follows; 1 when the text may be loaded.
static int WithinBounds(const char* text, size_t length, OstrelConfigError* err) {
  yaml_parser_t parser;
  // With no parser there is nothing to count; the load that follows needs one too and reports the
  // failure itself.
  if (!yaml_parser_initialize(&parser)) return 1;
  yaml_parser_set_input_string(&parser, (const unsigned char*)text, length);
  struct Open {
    std::string anchor;
    // Taken before the collection counts itself, so the difference at its end includes it: an
    // anchored list of two scalars yields 3.
    long first;  // the expanded count before the collection
  };
  std::vector<Open> open;
  // Holds an anchor only once its node is complete. Sizes stored here are within the bound, since
  // the loop stops as soon as the total passes it, so one alias adds at most one bound's worth
  // more.
  std::unordered_map<std::string, long> anchored;  // expanded size of each anchor's node
  long written = 0, expanded = 0;
  int within = 1;
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) break;
    // Copied out because yaml_event_delete clears the event before the loop's last test needs its
    // type.
    const yaml_event_type_t type = event.type;
    const char* anchor = nullptr;
    if (type == YAML_SEQUENCE_START_EVENT || type == YAML_MAPPING_START_EVENT) {
      anchor = (const char*)(type == YAML_SEQUENCE_START_EVENT ? event.data.sequence_start.anchor
                                                                : event.data.mapping_start.anchor);
      // The anchor text belongs to the event and is freed with it, so a copy is kept until the
      // matching end event.
      open.push_back({anchor ? anchor : "", expanded});
      ++written;
      ++expanded;
      if ((long)open.size() > OSTREL_CONFIG_MAX_DEPTH) {
        Fail(err, OSTREL_CONFIG_SYNTAX, (int32_t)event.start_mark.line + 1, (int32_t)event.start_mark.column + 1,
             "YAML nesting deeper than %d levels", OSTREL_CONFIG_MAX_DEPTH);
        within = 0;
      }
    } else if ((type == YAML_SEQUENCE_END_EVENT || type == YAML_MAPPING_END_EVENT) && !open.empty()) {
      if (!open.back().anchor.empty()) anchored[open.back().anchor] = expanded - open.back().first;
      open.pop_back();
    } else if (type == YAML_SCALAR_EVENT) {
      ++written;
      ++expanded;
      if (event.data.scalar.anchor) anchored[(const char*)event.data.scalar.anchor] = 1;
    } else if (type == YAML_ALIAS_EVENT) {
      auto found = anchored.find((const char*)event.data.alias.anchor);
      ++written;
      // An alias whose anchor is not known yet, either undefined or still open around it, counts
      // as one node. The load or the depth check in the conversion deals with it.
      expanded += found != anchored.end() ? found->second : 1;
    }
    // Testing within first keeps a depth error already recorded for this same event from being
    // overwritten.
    if (within && expanded > OSTREL_CONFIG_MAX_NODES) {
      // What the file itself holds, or what its aliases make of it.
      Fail(err, OSTREL_CONFIG_ALLOCATION, (int32_t)event.start_mark.line + 1, (int32_t)event.start_mark.column + 1,
           written > OSTREL_CONFIG_MAX_NODES ? "YAML document holds more than %d nodes"
                                             : "YAML aliases expand to more than %d nodes",
           OSTREL_CONFIG_MAX_NODES);
      within = 0;
    }
    // Runs also for the event that broke a bound, after its mark has been read for the message.
    yaml_event_delete(&event);
    if (!within || type == YAML_STREAM_END_EVENT) break;
  }
  yaml_parser_delete(&parser);
  return within;
}

int OstrelConfigFile_LoadYamlText(const char* text, size_t length, uint32_t root, const char* path,
                                  OstrelConfigFile** out_doc, OstrelConfigError* err) {
  ErrorBegin(err, root, path);
  if (!path || !*path || !out_doc || (!text && length > 0))
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration load arguments");
  *out_doc = nullptr;
  // Has to come before the load below, which would otherwise build the entire document in memory
  // first.
  if (!WithinBounds(text ? text : "", length, err)) return 0;

  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser))
    return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not initialize YAML parser");
  // The parser keeps a pointer to the text rather than a copy, so the text has to outlive both
  // loads. A null text is allowed for length 0 and is replaced by an empty string.
  yaml_parser_set_input_string(&parser, (const unsigned char*)(text ? text : ""), length);

  yaml_document_t first;
  if (!yaml_parser_load(&parser, &first)) {
    SyntaxError(err, &parser, text ? text : "", length);
    yaml_parser_delete(&parser);
    return 0;
  }

  int ok = 0;
  OstrelConfigFile* doc = DocumentNew(root, path, err, "could not allocate configuration document");
  if (doc) {
    ConvertContext context = {&first, root, doc->source_path, 0, 0};
    // libyaml numbers nodes from 1 and the root comes first, which explains the index. A text that
    // is empty or holds only comments has no root; it loads as a null value, so the document still
    // has a node, but setting a key in it fails because that node is not a map.
    if (yaml_document_get_root_node(&first))
      doc->root = ConvertYamlNode(&context, 1, 1);
    else
      doc->root = NodeNew(OSTREL_CONFIG_NULL, root, path, 0, 0);
    if (!doc->root) {
      if (context.too_many)
        Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "YAML aliases expand to more than %d nodes",
             OSTREL_CONFIG_MAX_NODES);
      else
        Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not convert YAML document");
    } else {
      ok = 1;
    }
  }

  // The parser stops after the first document, so it is asked for another. "a: 1", "---", "b: 2"
  // yields a second root and is refused, while an ordinary end gives a document without a root.
  // This also catches a syntax error placed after the first document.
  if (ok) {
    yaml_document_t second;
    if (!yaml_parser_load(&parser, &second)) {
      SyntaxError(err, &parser, text ? text : "", length);
      ok = 0;
    } else {
      if (yaml_document_get_root_node(&second)) {
        Fail(err, OSTREL_CONFIG_DOCUMENT_COUNT, 0, 0, "configuration must contain one YAML document");
        ok = 0;
      }
      yaml_document_delete(&second);
    }
  }
  yaml_document_delete(&first);
  yaml_parser_delete(&parser);

  // doc may be null here when its allocation failed; Destroy accepts that. The reason is already
  // in err.
  if (!ok) {
    OstrelConfigFile_Destroy(doc);
    return 0;
  }
  *out_doc = doc;
  return 1;
}

int OstrelConfigFile_LoadYamlEx(OstrelVfs* vfs, uint32_t root, const char* path, OstrelConfigFile** out_doc,
                                OstrelConfigError* err) {
  ErrorBegin(err, root, path);
  if (!vfs || !path || !*path || !out_doc)
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration load arguments");
  *out_doc = nullptr;
  OstrelVfsStat stat = {};
  // A missing file has its own code so that callers can treat it as normal; every later failure to
  // read is an IO error.
  if (!OstrelVfs_Stat(vfs, root, path, &stat) || !stat.exists)
    return Fail(err, OSTREL_CONFIG_NOT_FOUND, 0, 0, "configuration file not found");
  if (stat.is_directory) return Fail(err, OSTREL_CONFIG_IO, 0, 0, "configuration path is a directory");

  OstrelVfsFile* file = nullptr;
  if (!OstrelVfs_Open(vfs, root, path, OSTREL_VFS_READ, &file))
    return Fail(err, OSTREL_CONFIG_IO, 0, 0, "could not read configuration file");
  int64_t size = OstrelVfs_GetSize(file);
  // Checked before allocating, so an oversized file costs no memory. A negative size, meaning it
  // could not be told, skips this test and ends as a read failure below.
  if (size >= 0 && (uint64_t)size > OSTREL_CONFIG_MAX_FILE_BYTES) {
    OstrelVfs_Close(file);
    return Fail(err, OSTREL_CONFIG_IO, 0, 0,
                "the file holds %lld bytes, more than the %llu (16 MiB) a configuration file may hold",
                (long long)size, (unsigned long long)OSTREL_CONFIG_MAX_FILE_BYTES);
  }
  // The extra byte is for a NUL, which also makes an empty file a valid allocation of one byte.
  // The SIZE_MAX test keeps the + 1 from wrapping where size_t is 32 bits.
  char* text = size >= 0 && (uint64_t)size < SIZE_MAX ? (char*)std::malloc((size_t)size + 1) : nullptr;
  int ok = text && OstrelVfs_Read(file, text, (size_t)size, nullptr);
  OstrelVfs_Close(file);
  if (!ok) {
    std::free(text);
    return Fail(err, OSTREL_CONFIG_IO, 0, 0, "could not read configuration file");
  }
  text[size] = '\0';
  ok = OstrelConfigFile_LoadYamlText(text, (size_t)size, root, path, out_doc, err);
  // Can go at once: the tree holds copies of all its text.
  std::free(text);
  return ok;
}

// For callers without an error record: problems go to the log, except a missing file, which only
// shows in the result. err is filled on each failing path because LoadYamlEx resets it first.
int OstrelConfigFile_LoadYaml(OstrelVfs* vfs, uint32_t root, const char* path, OstrelConfigFile** out_doc) {
  OstrelConfigError err;
  if (OstrelConfigFile_LoadYamlEx(vfs, root, path, out_doc, &err)) return 1;
  if (err.code != OSTREL_CONFIG_NOT_FOUND)
    Ostrel_LogError(kCategory, "%s:%d:%d: %s", path ? path : "", err.line, err.column, err.message);
  return 0;
}

// ---------------------------------------------------------------------------
// Lookups

const OstrelConfigNode* OstrelConfigNode_PathGet(const OstrelConfigNode* node, const char* path) {
  // Reads paths such as "list[2].name". An empty path means the node itself, and a path may begin
  // with an index when that node is a sequence. A malformed path gives null just like an absent
  // value. A key that itself contains a dot or "[" cannot be reached this way;
  // OstrelConfigNode_MapGet finds it.
  if (!path || !*path) return node;
  const char* p = path;
  for (;;) {
    if (!node) return nullptr;
    // A segment: an optional key, then any number of indexes.
    const char* key = p;
    while (*p && *p != '.' && *p != '[') p++;
    size_t key_length = (size_t)(p - key);
    if (key_length > 0) {
      node = MapFind(node, key, key_length, nullptr);
      if (!node) return nullptr;
    } else if (*p != '[') {
      return nullptr;  // an empty segment
    }
    while (*p == '[') {
      p++;
      if (*p < '0' || *p > '9') return nullptr;
      uint64_t index = 0;
      while (*p >= '0' && *p <= '9') {
        // Stops before the next step could wrap: the largest index let through,
        // 1844674407370955160, times 10 plus 9 still fits in 64 bits. A wrapped index could
        // otherwise land on a real item.
        if (index > (UINT64_MAX - 9) / 10) return nullptr;
        index = index * 10 + (uint64_t)(*p - '0');
        p++;
      }
      if (*p != ']') return nullptr;
      p++;
      // Checked for each bracket, so "grid[1][2]" needs a sequence at both levels.
      if (node->type != OSTREL_CONFIG_SEQUENCE || index >= node->count) return nullptr;
      node = node->items[index];
    }
    if (*p == '\0') return node;
    if (*p != '.') return nullptr;
    p++;
    if (*p == '\0') return nullptr;  // a trailing dot
  }
}

const OstrelConfigNode* OstrelConfigFile_GetNode(const OstrelConfigFile* doc, const char* path) {
  if (!doc) return nullptr;
  return OstrelConfigNode_PathGet(doc->root, path);
}

int OstrelConfigFile_Has(const OstrelConfigFile* doc, const char* path) {
  return OstrelConfigFile_GetNode(doc, path) != nullptr;
}

// The typed getters give the fallback for a missing value and for one of the wrong type alike; use
// OstrelConfigFile_Has or the node's type to tell them apart.
const char* OstrelConfigFile_GetString(const OstrelConfigFile* doc, const char* path, const char* fallback) {
  return OstrelConfigNode_String(OstrelConfigFile_GetNode(doc, path), fallback);
}
int OstrelConfigFile_GetBool(const OstrelConfigFile* doc, const char* path, int fallback) {
  return OstrelConfigNode_Bool(OstrelConfigFile_GetNode(doc, path), fallback);
}
int64_t OstrelConfigFile_GetInt(const OstrelConfigFile* doc, const char* path, int64_t fallback) {
  return OstrelConfigNode_Int(OstrelConfigFile_GetNode(doc, path), fallback);
}
double OstrelConfigFile_GetFloat(const OstrelConfigFile* doc, const char* path, double fallback) {
  return OstrelConfigNode_Float(OstrelConfigFile_GetNode(doc, path), fallback);
}

OstrelConfigNodeType OstrelConfigNode_Type(const OstrelConfigNode* node) { return node ? node->type : 0; }
int32_t OstrelConfigNode_Line(const OstrelConfigNode* node) { return node ? node->line : 0; }
int32_t OstrelConfigNode_Column(const OstrelConfigNode* node) { return node ? node->column : 0; }
uint32_t OstrelConfigNode_SourceRoot(const OstrelConfigNode* node) { return node ? node->root : kNoDocumentRoot; }
const char* OstrelConfigNode_SourcePath(const OstrelConfigNode* node) { return node ? node->path : nullptr; }

// The text is lent from the tree, not copied, so it ends with the node. A null or non-string node
// returns the caller's own fallback pointer.
const char* OstrelConfigNode_String(const OstrelConfigNode* node, const char* fallback) {
  return node && node->type == OSTREL_CONFIG_STRING ? node->text : fallback;
}
int OstrelConfigNode_Bool(const OstrelConfigNode* node, int fallback) {
  return node && node->type == OSTREL_CONFIG_BOOL ? node->boolean : fallback;
}
// Strict about type: a float such as 2.0 gives the fallback and is not rounded.
int64_t OstrelConfigNode_Int(const OstrelConfigNode* node, int64_t fallback) {
  return node && node->type == OSTREL_CONFIG_INT ? node->integer : fallback;
}
// Accepts integers too, because "volume: 1" loads as an integer where a setting may well be
// fractional. Integers beyond 2^53 may be rounded by the conversion.
double OstrelConfigNode_Float(const OstrelConfigNode* node, double fallback) {
  if (node && node->type == OSTREL_CONFIG_FLOAT) return node->number;
  if (node && node->type == OSTREL_CONFIG_INT) return (double)node->integer;
  return fallback;
}

uint64_t OstrelConfigNode_MapCount(const OstrelConfigNode* node) {
  return node && node->type == OSTREL_CONFIG_MAP ? node->count : 0;
}
// Keys come in stored order. An index past the end gives null, so a loop may also stop on that.
const char* OstrelConfigNode_MapKeyAt(const OstrelConfigNode* node, uint64_t index) {
  return node && node->type == OSTREL_CONFIG_MAP && index < node->count ? node->entries[index].key : nullptr;
}
const OstrelConfigNode* OstrelConfigNode_MapValueAt(const OstrelConfigNode* node, uint64_t index) {
  return node && node->type == OSTREL_CONFIG_MAP && index < node->count ? node->entries[index].value : nullptr;
}
const OstrelConfigNode* OstrelConfigNode_MapGet(const OstrelConfigNode* node, const char* key) {
  if (!key) return nullptr;
  return MapFind(node, key, std::strlen(key), nullptr);
}
uint64_t OstrelConfigNode_SequenceCount(const OstrelConfigNode* node) {
  return node && node->type == OSTREL_CONFIG_SEQUENCE ? node->count : 0;
}
const OstrelConfigNode* OstrelConfigNode_SequenceGet(const OstrelConfigNode* node, uint64_t index) {
  return node && node->type == OSTREL_CONFIG_SEQUENCE && index < node->count ? node->items[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Mutations

static int KeyPathValid(const char* key_path) {
  // Mutations accept only plain dotted keys: "audio.volume" passes, while ".a", "a.", "a..b" and
  // "list[0]" do not. Empty segments are ruled out here so that the walkers below need not test
  // for them. Sequence items cannot be set one by one; the whole sequence has to be replaced.
  if (!key_path || !*key_path) return 0;
  size_t length = std::strlen(key_path);
  if (key_path[0] == '.' || key_path[length - 1] == '.') return 0;
  if (std::strstr(key_path, "..") || std::strchr(key_path, '[')) return 0;
  return 1;
}

// Builds an owned tree from a caller's description, copying all text, so the description can be
// dropped afterwards. Positions are 0, as the value comes from no file. Null stands for both a
// refused value and lack of memory, and everything built so far is freed.
static OstrelConfigNode* NodeFromValue(const OstrelConfigValue* value, uint32_t root, const char* path, int depth) {
  if (!value || depth > OSTREL_CONFIG_MAX_DEPTH || value->type > OSTREL_CONFIG_SEQUENCE) return nullptr;
  OstrelConfigNode* node = NodeNew(value->type, root, path, 0, 0);
  if (!node) return nullptr;
  switch (value->type) {
    case OSTREL_CONFIG_BOOL:
      node->boolean = value->boolean ? 1 : 0;
      break;
    case OSTREL_CONFIG_INT:
      node->integer = value->integer;
      break;
    case OSTREL_CONFIG_FLOAT:
      // A float that is not finite has no form the loader reads back as a number, so it is stopped
      // before it gets into the document.
      if (!std::isfinite(value->number)) {
        NodeDestroy(node);
        return nullptr;
      }
      node->number = value->number;
      break;
    case OSTREL_CONFIG_STRING:
      node->text = CopyText(value->text);
      if (!node->text) {
        NodeDestroy(node);
        return nullptr;
      }
      break;
    case OSTREL_CONFIG_MAP:
      if (value->count > 0 && !value->entries) {
        NodeDestroy(node);
        return nullptr;
      }
      for (uint64_t i = 0; i < value->count; i++) {
        const OstrelConfigValueEntry& entry = value->entries[i];
        if (!entry.key || !entry.value) {
          NodeDestroy(node);
          return nullptr;
        }
        char* key = CopyText(entry.key);
        // Recursion ends at the depth bound, which also stops a description that contains itself.
        OstrelConfigNode* child = key ? NodeFromValue(entry.value, root, path, depth + 1) : nullptr;
        if (!child || !MapAppend(node, key, child)) {
          std::free(key);
          NodeDestroy(child);
          NodeDestroy(node);
          return nullptr;
        }
      }
      break;
    case OSTREL_CONFIG_SEQUENCE:
      if (value->count > 0 && !value->items) {
        NodeDestroy(node);
        return nullptr;
      }
      for (uint64_t i = 0; i < value->count; i++) {
        OstrelConfigNode* child = NodeFromValue(&value->items[i], root, path, depth + 1);
        if (!child || !SequenceAppend(node, child)) {
          NodeDestroy(child);
          NodeDestroy(node);
          return nullptr;
        }
      }
      break;
    default:
      break;
  }
  return node;
}

// 1 when every text and key of the value is UTF-8; otherwise 0 with the trail
// naming the first that is not. Null parts are left to NodeFromValue.
static int ValueIsUtf8(const OstrelConfigValue* value, KeyTrail* trail, int depth) {
  // A value nested too deep passes as well, because NodeFromValue refuses it afterwards.
  if (!value || depth > OSTREL_CONFIG_MAX_DEPTH) return 1;
  if (value->type == OSTREL_CONFIG_STRING) return !value->text || Utf8Valid(value->text);
  if (value->type == OSTREL_CONFIG_MAP && value->entries) {
    for (uint64_t i = 0; i < value->count; i++) {
      const OstrelConfigValueEntry& entry = value->entries[i];
      if (!entry.key) continue;
      // Pushed before the tests, and popped only when they pass, so a bad key is itself named in
      // the trail.
      size_t saved = TrailPushKey(trail, entry.key);
      if (!Utf8Valid(entry.key) || !ValueIsUtf8(entry.value, trail, depth + 1)) return 0;
      TrailPop(trail, saved);
    }
  }
  if (value->type == OSTREL_CONFIG_SEQUENCE && value->items) {
    for (uint64_t i = 0; i < value->count; i++) {
      size_t saved = TrailPushIndex(trail, i);
      if (!ValueIsUtf8(&value->items[i], trail, depth + 1)) return 0;
      TrailPop(trail, saved);
    }
  }
  return 1;
}

// The moment a change takes effect. It cannot fail, so it comes last in every mutation. All nodes
// of the old tree die here, and with them any pointer a lookup had returned.
static void ReplaceTree(OstrelConfigFile* doc, OstrelConfigFile* clone) {
  NodeDestroy(doc->root);
  doc->root = clone->root;
  // Detaches the tree that was just handed over, or destroying the clone would free it.
  clone->root = nullptr;
  OstrelConfigFile_Destroy(clone);
}

// Walks key_path on a clone of the document, creating the maps it lacks, and
// stores the node built by make (stamped with the document's root and path)
// at its last segment; the document changes only on success.
template <typename Make>
static int PlaceNode(OstrelConfigFile* doc, const char* key_path, Make make, OstrelConfigError* err) {
  OstrelConfigFile* clone = CloneDocument(doc);
  if (!clone) return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not clone configuration document");
  OstrelConfigNode* map = clone->root;
  if (!map || map->type != OSTREL_CONFIG_MAP) {
    // map belongs to the clone, so its position has to be read before the clone is destroyed. Both
    // getters accept a null map and give 0.
    Fail(err, OSTREL_CONFIG_NOT_A_MAP, OstrelConfigNode_Line(map), OstrelConfigNode_Column(map),
         "configuration root is not a map");
    OstrelConfigFile_Destroy(clone);
    return 0;
  }
  const char* segment = key_path;
  for (;;) {
    const char* dot = std::strchr(segment, '.');
    if (!dot) break;
    size_t length = (size_t)(dot - segment);
    uint64_t index = 0;
    // Matches the segment by length, since it is followed by a dot and not a NUL. For
    // "audio.music.volume" the loop handles "audio" and "music"; "volume" is left for the final
    // step.
    const OstrelConfigNode* existing = MapFind(map, segment, length, &index);
    if (!existing) {
      char* key = CopyBytes(segment, length);
      OstrelConfigNode* child = NodeNew(OSTREL_CONFIG_MAP, clone->source_root, clone->source_path, 0, 0);
      if (!key || !child || !MapAppend(map, key, child)) {
        std::free(key);
        NodeDestroy(child);
        OstrelConfigFile_Destroy(clone);
        return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not create configuration path");
      }
      // Still valid after later appends: growing a map moves its array of entries, not the nodes
      // they point to.
      map = child;
    } else if (existing->type == OSTREL_CONFIG_MAP) {
      // The same node as existing, fetched again through the entry because MapFind returns it
      // const.
      map = map->entries[index].value;
    } else {
      Fail(err, OSTREL_CONFIG_NOT_A_MAP, existing->line, existing->column, "configuration path crosses a non-map value");
      OstrelConfigFile_Destroy(clone);
      return 0;
    }
    segment = dot + 1;
  }
  // Runs while the document is still untouched, so the node to copy may come from this very
  // document. A null, whether the value was refused or memory ran out, drops the clone and any
  // maps created on the way.
  OstrelConfigNode* node = make(clone);
  if (!node) {
    OstrelConfigFile_Destroy(clone);
    return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not allocate configuration value");
  }
  uint64_t index = 0;
  if (MapFind(map, segment, std::strlen(segment), &index)) {
    // The entry keeps its key and its place in the map, so setting an existing value does not move
    // it in the saved file.
    NodeDestroy(map->entries[index].value);
    map->entries[index].value = node;
  } else {
    char* key = CopyText(segment);
    if (!key || !MapAppend(map, key, node)) {
      std::free(key);
      NodeDestroy(node);
      OstrelConfigFile_Destroy(clone);
      return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not extend configuration map");
    }
  }
  ReplaceTree(doc, clone);
  return 1;
}

int OstrelConfigFile_SetValue(OstrelConfigFile* doc, const char* key_path, const OstrelConfigValue* value,
                              OstrelConfigError* err) {
  ErrorBeginDoc(err, doc);
  if (!doc || !value || !KeyPathValid(key_path))
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration mutation arguments");
  // Text that is not UTF-8 (a folder name in a legacy code page, say) is
  // refused here, naming the key: the loader refuses such a file as a whole,
  // so saving it would cost the player every setting at the next start.
  KeyTrail trail = {};
  // The path goes in as one piece with its own dots; keys and indexes inside the value follow it.
  // Setting "paths" to a list whose second text is bad names "paths[1]".
  TrailPushKey(&trail, key_path);
  if (!Utf8Valid(key_path) || !ValueIsUtf8(value, &trail, 1))
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "%s: configuration text is not valid UTF-8", trail.text);
  return PlaceNode(
      doc, key_path,
      [&](OstrelConfigFile* clone) { return NodeFromValue(value, clone->source_root, clone->source_path, 1); }, err);
}

// The copy keeps the node's own source and positions, so that a message
// about a value taken from another file still points into that file.
int OstrelConfigFile_SetNode(OstrelConfigFile* doc, const char* key_path, const OstrelConfigNode* node,
                             OstrelConfigError* err) {
  ErrorBeginDoc(err, doc);
  if (!doc || !node || !KeyPathValid(key_path))
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration mutation arguments");
  return PlaceNode(doc, key_path, [&](OstrelConfigFile*) { return NodeClone(node); }, err);
}

int OstrelConfigFile_SetNull(OstrelConfigFile* doc, const char* key_path, OstrelConfigError* err) {
  OstrelConfigValue value = {};
  value.type = OSTREL_CONFIG_NULL;
  return OstrelConfigFile_SetValue(doc, key_path, &value, err);
}

int OstrelConfigFile_SetBool(OstrelConfigFile* doc, const char* key_path, int flag, OstrelConfigError* err) {
  OstrelConfigValue value = {};
  value.type = OSTREL_CONFIG_BOOL;
  value.boolean = flag ? 1 : 0;
  return OstrelConfigFile_SetValue(doc, key_path, &value, err);
}

int OstrelConfigFile_SetInt(OstrelConfigFile* doc, const char* key_path, int64_t number, OstrelConfigError* err) {
  OstrelConfigValue value = {};
  value.type = OSTREL_CONFIG_INT;
  value.integer = number;
  return OstrelConfigFile_SetValue(doc, key_path, &value, err);
}

int OstrelConfigFile_SetFloat(OstrelConfigFile* doc, const char* key_path, double number, OstrelConfigError* err) {
  // Tested here for the sake of the message: NodeFromValue would refuse it too, but that comes out
  // as a failed allocation.
  if (!std::isfinite(number)) {
    ErrorBeginDoc(err, doc);
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "configuration float must be finite");
  }
  OstrelConfigValue value = {};
  value.type = OSTREL_CONFIG_FLOAT;
  value.number = number;
  return OstrelConfigFile_SetValue(doc, key_path, &value, err);
}

// A null text is refused further down, not stored as null; OstrelConfigFile_SetNull does that.
int OstrelConfigFile_SetString(OstrelConfigFile* doc, const char* key_path, const char* text,
                               OstrelConfigError* err) {
  OstrelConfigValue value = {};
  value.type = OSTREL_CONFIG_STRING;
  value.text = text;
  return OstrelConfigFile_SetValue(doc, key_path, &value, err);
}

// Removes the entry at path from map; maps left empty on the way are pruned
// by the caller one level up.
static int NodeRemove(OstrelConfigNode* map, const char* path, OstrelConfigError* err) {
  const char* dot = std::strchr(path, '.');
  size_t length = dot ? (size_t)(dot - path) : std::strlen(path);
  uint64_t index = 0;
  const OstrelConfigNode* child = MapFind(map, path, length, &index);
  // Removing what is not there counts as success and changes nothing at this level.
  if (!child) return 1;
  if (!dot) {
    MapRemoveAt(map, index);
    return 1;
  }
  OstrelConfigNode* value = map->entries[index].value;
  if (value->type != OSTREL_CONFIG_MAP)
    return Fail(err, OSTREL_CONFIG_NOT_A_MAP, value->line, value->column, "configuration path crosses a non-map value");
  if (!NodeRemove(value, dot + 1, err)) return 0;
  // Done after the recursion, so pruning works upward: removing "a.b.c" when c is alone takes b
  // and then a with it. The root itself is kept and may end up empty.
  if (value->count == 0) MapRemoveAt(map, index);
  return 1;
}

int OstrelConfigFile_Remove(OstrelConfigFile* doc, const char* key_path, OstrelConfigError* err) {
  ErrorBeginDoc(err, doc);
  if (!doc || !KeyPathValid(key_path) || !doc->root || doc->root->type != OSTREL_CONFIG_MAP)
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration removal arguments");
  // Works on a clone because a removal can meet a non-map value or run out of memory; the document
  // stays whole in either case.
  OstrelConfigFile* clone = CloneDocument(doc);
  if (!clone) return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not clone configuration document");
  if (!NodeRemove(clone->root, key_path, err)) {
    OstrelConfigFile_Destroy(clone);
    return 0;
  }
  ReplaceTree(doc, clone);
  return 1;
}

// ---------------------------------------------------------------------------
// Emitting

struct OstrelConfigBuffer {
  char* data;
  size_t length;
  size_t capacity;
};

static int OstrelConfigBuffer_Append(OstrelConfigBuffer* buffer, const char* bytes, size_t length) {
  // Written as a subtraction so that the test itself cannot wrap; the 1 is the closing NUL.
  if (length > SIZE_MAX - buffer->length - 1) return 0;
  size_t needed = buffer->length + length + 1;
  if (needed > buffer->capacity) {
    size_t capacity = buffer->capacity ? buffer->capacity : 256;
    // Doubling keeps many small appends cheap: from 256, a need of 1000 goes to 512 and then 1024.
    // Near the top of size_t, where doubling would wrap, the exact need is taken.
    while (capacity < needed) {
      if (capacity > SIZE_MAX / 2) {
        capacity = needed;
        break;
      }
      capacity *= 2;
    }
    char* grown = (char*)std::realloc(buffer->data, capacity);
    // The old block remains in the buffer, so the caller frees buffer.data after a failure just as
    // it would after success.
    if (!grown) return 0;
    buffer->data = grown;
    buffer->capacity = capacity;
  }
  if (length) std::memcpy(buffer->data + buffer->length, bytes, length);
  buffer->length += length;
  // The text is terminated after each append but length leaves the NUL out, so the finished buffer
  // can be handed over as a C string.
  buffer->data[buffer->length] = '\0';
  return 1;
}

static int AppendText(OstrelConfigBuffer* buffer, const char* text) {
  return OstrelConfigBuffer_Append(buffer, text, std::strlen(text));
}

static int AppendIndent(OstrelConfigBuffer* buffer, int indent) {
  for (int i = 0; i < indent; i++)
    if (!OstrelConfigBuffer_Append(buffer, " ", 1)) return 0;
  return 1;
}

// Where the emitter is in the tree, and why it stopped when the cause is the
// document's content rather than memory.
struct EmitPlace {
  // Follows the value being written; EmitEntry and EmitNode leave it unpopped on failure.
  KeyTrail trail;
  // Null means memory or the depth limit; otherwise a fixed text that is not freed.
  const char* problem;
};

// Strings are written in double quotes whatever they hold, so that "yes", "12" or an empty text
// comes back as a string and not as a boolean, integer or null.
static int OstrelConfigBuffer_Quoted(OstrelConfigBuffer* buffer, const char* text, EmitPlace* place) {
  if (!OstrelConfigBuffer_Append(buffer, "\"", 1)) return 0;
  for (const unsigned char* p = (const unsigned char*)text; *p;) {
    // Enough for a backslash, "u", four digits and the NUL. Code points above U+FFFF are not
    // escaped, so four digits suffice.
    char escape[8];
    const char* piece = nullptr;
    size_t length = 1;
    uint32_t code = *p;
    switch (*p) {
      case '\\': piece = "\\\\"; break;
      case '"': piece = "\\\""; break;
      case '\n': piece = "\\n"; break;
      case '\r': piece = "\\r"; break;
      case '\t': piece = "\\t"; break;
      default:
        if (*p >= 0x80) {
          // Replaces the byte in code with the decoded code point, which the test below needs, and
          // takes the whole sequence as one piece.
          length = (size_t)Utf8Next(p, &code);
          if (!length) {
            place->problem = "text is not valid UTF-8";
            return 0;
          }
        }
        // Beside the ASCII controls, the parser refuses the C1 controls and
        // U+FFFE and U+FFFF written as they are, and takes U+0085, U+2028
        // and U+2029 as line breaks (folding them, dropping the blanks after
        // them, ending a key); as escapes all of them read back unchanged.
        if (code < 32 || code == 127 || (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
            code == 0xFFFE || code == 0xFFFF) {
          std::snprintf(escape, sizeof escape, "\\u%04x", (unsigned)code);
          piece = escape;
        }
        break;
    }
    if (piece ? !AppendText(buffer, piece) : !OstrelConfigBuffer_Append(buffer, (const char*)p, length)) return 0;
    p += length;
  }
  return OstrelConfigBuffer_Append(buffer, "\"", 1);
}

// The shortest C-locale text that reads back as the same double, always with
// a "." so that it loads as a float.
static int FormatFloat(double value, char* out, size_t capacity) {
  char text[64];
  int found = 0;
  // Tries few digits first and stops at the first text that reads back, so 0.1 is not written with
  // 17 digits. Seventeen significant digits are enough for any finite double.
  for (int precision = 1; precision <= 17 && !found; precision++) {
    if (!Ostrel_FormatAsciiDouble(text, sizeof text, value, precision)) return 0;
    double back = 0.0;
    // Compares bytes, not values, so -0.0 is not accepted as 0.0 and keeps its sign.
    if (Ostrel_ParseAsciiDouble(text, std::strlen(text), &back) && std::memcmp(&back, &value, sizeof value) == 0)
      found = 1;
  }
  if (!found) return 0;
  // A text such as "5" would load as an integer, so it becomes "5.0". With an exponent the ".0"
  // goes in front of it: "1e+20" becomes "1.0e+20".
  if (!std::strchr(text, '.')) {
    char* exponent = std::strpbrk(text, "eE");
    size_t length = std::strlen(text);
    if (length + 2 >= sizeof text) return 0;
    if (exponent) {
      // Moves the exponent and its NUL two places right to make room; memmove is needed as the
      // ranges overlap.
      std::memmove(exponent + 2, exponent, std::strlen(exponent) + 1);
      exponent[0] = '.';
      exponent[1] = '0';
    } else {
      std::memcpy(text + length, ".0", 3);
    }
  }
  if (std::strlen(text) > 63 || std::strlen(text) >= capacity) return 0;
  std::memcpy(out, text, std::strlen(text) + 1);
  return 1;
}

static int OstrelConfig_EmitScalar(OstrelConfigBuffer* buffer, const OstrelConfigNode* node, EmitPlace* place) {
  char text[64];
  switch (node->type) {
    case OSTREL_CONFIG_NULL:
      return AppendText(buffer, "null");
    case OSTREL_CONFIG_BOOL:
      return AppendText(buffer, node->boolean ? "true" : "false");
    case OSTREL_CONFIG_INT:
      // Plain decimal without leading zeros, which the base 0 parse at loading reads back as the
      // same number.
      std::snprintf(text, sizeof text, "%lld", (long long)node->integer);
      return AppendText(buffer, text);
    case OSTREL_CONFIG_FLOAT:
      if (!FormatFloat(node->number, text, sizeof text)) {
        place->problem = "number has no text that reads back";
        return 0;
      }
      return AppendText(buffer, text);
    case OSTREL_CONFIG_STRING:
      return OstrelConfigBuffer_Quoted(buffer, node->text ? node->text : "", place);
    default:
      place->problem = "value of unknown type";
      return 0;
  }
}

// Tells which keys can stand without quotes: ASCII letters, digits, "-" and "_", not starting with
// a digit or "-". An empty key fails at its first byte and is quoted, as is one with a dot, a
// space or a colon.
static int KeyIsPlain(const char* key) {
  unsigned char c = (unsigned char)key[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return 0;
  for (const unsigned char* p = (const unsigned char*)key + 1; *p; p++) {
    c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return 0;
  }
  return 1;
}

static int IsCollection(const OstrelConfigNode* node) {
  return node->type == OSTREL_CONFIG_MAP || node->type == OSTREL_CONFIG_SEQUENCE;
}

static int OstrelConfig_EmitNode(OstrelConfigBuffer* buffer, const OstrelConfigNode* node, int indent,
                                 EmitPlace* place);

// One "key: value" entry of a block map, its value on the same line when it
// is a scalar and on the lines below, two columns further in, otherwise.
static int OstrelConfig_EmitEntry(OstrelConfigBuffer* buffer, const char* key, const OstrelConfigNode* value,
                                  int indent, EmitPlace* place) {
  // Pushed before anything is written, so a key that cannot be quoted is already named. The early
  // returns below leave it in place for the message.
  size_t saved = TrailPushKey(&place->trail, key);
  if (!AppendIndent(buffer, indent)) return 0;
  if (KeyIsPlain(key) ? !AppendText(buffer, key) : !OstrelConfigBuffer_Quoted(buffer, key, place)) return 0;
  if (IsCollection(value)) {
    // An empty collection takes this way too and appears on the next line as {} or [].
    if (!AppendText(buffer, ":\n") || !OstrelConfig_EmitNode(buffer, value, indent + 2, place)) return 0;
  } else {
    if (!AppendText(buffer, ": ") || !OstrelConfig_EmitScalar(buffer, value, place) || !AppendText(buffer, "\n"))
      return 0;
  }
  TrailPop(&place->trail, saved);
  return 1;
}

static int OstrelConfig_EmitNode(OstrelConfigBuffer* buffer, const OstrelConfigNode* node, int indent,
                                 EmitPlace* place) {
  // Each level adds 2, so this bounds the recursion for trees assembled deeper than the loader
  // would accept. No problem text is set, so the caller reports a general failure.
  if (indent > 2 * (OSTREL_CONFIG_MAX_DEPTH + 1)) return 0;
  if (node->type == OSTREL_CONFIG_MAP) {
    // Block style has no way to write an empty map; a key with nothing after it would read back as
    // null. The same goes for the empty sequence below.
    if (node->count == 0) return AppendIndent(buffer, indent) && AppendText(buffer, "{}\n");
    for (uint64_t i = 0; i < node->count; i++) {
      if (!OstrelConfig_EmitEntry(buffer, node->entries[i].key, node->entries[i].value, indent, place)) return 0;
    }
    return 1;
  }
  if (node->type == OSTREL_CONFIG_SEQUENCE) {
    if (node->count == 0) return AppendIndent(buffer, indent) && AppendText(buffer, "[]\n");
    for (uint64_t i = 0; i < node->count; i++) {
      const OstrelConfigNode* item = node->items[i];
      size_t saved = TrailPushIndex(&place->trail, i);
      if (!AppendIndent(buffer, indent)) return 0;
      if (IsCollection(item)) {
        // A nested collection starts on its own line, so EmitNode can indent all of its lines
        // alike instead of treating the first one specially.
        if (!AppendText(buffer, "-\n") || !OstrelConfig_EmitNode(buffer, item, indent + 2, place)) return 0;
      } else {
        if (!AppendText(buffer, "- ") || !OstrelConfig_EmitScalar(buffer, item, place) || !AppendText(buffer, "\n"))
          return 0;
      }
      TrailPop(&place->trail, saved);
    }
    return 1;
  }
  // Reached only for a scalar passed in directly, such as a document whose root is a single value.
  return AppendIndent(buffer, indent) && OstrelConfig_EmitScalar(buffer, node, place) && AppendText(buffer, "\n");
}

int OstrelConfigFile_SerializeYaml(const OstrelConfigFile* doc, char** out_text, size_t* out_length,
                                   OstrelConfigError* err) {
  ErrorBeginDoc(err, doc);
  if (!doc || !doc->root || !out_text)
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration serialization arguments");
  *out_text = nullptr;
  if (out_length) *out_length = 0;
  OstrelConfigBuffer buffer = {nullptr, 0, 0};
  EmitPlace place = {};
  // Whatever was written before a failure is thrown away; the caller gets whole text or null.
  if (!OstrelConfig_EmitNode(&buffer, doc->root, 0, &place)) {
    std::free(buffer.data);
    // A value that cannot be written is named, so that the message points
    // at the setting rather than at the document as a whole.
    if (place.problem)
      return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not serialize configuration document: %s: %s",
                  place.trail.length ? place.trail.text : "(root)", place.problem);
    return Fail(err, OSTREL_CONFIG_ALLOCATION, 0, 0, "could not serialize configuration document");
  }
  *out_text = buffer.data;
  if (out_length) *out_length = buffer.length;
  return 1;
}

// Pairs with the malloc inside the buffer, so that callers in other modules do not need to know
// the allocator.
void OstrelConfigFile_FreeSerialized(char* text) { std::free(text); }

// Writes a fragment, for use inside existing text: with a key, a full entry ending in a line
// break; without one, a collection in block form, or a scalar as bare text with no indent and no
// line break.
int OstrelConfigNode_SerializeYaml(const char* key, const OstrelConfigNode* node, int indent, char** out_text,
                                   size_t* out_length) {
  if (!node || !out_text || indent < 0 || indent > 2 * OSTREL_CONFIG_MAX_DEPTH) return 0;
  *out_text = nullptr;
  if (out_length) *out_length = 0;
  OstrelConfigBuffer buffer = {nullptr, 0, 0};
  EmitPlace place = {};
  int ok = key ? OstrelConfig_EmitEntry(&buffer, key, node, indent, &place)
               : IsCollection(node) ? OstrelConfig_EmitNode(&buffer, node, indent, &place)
                                    : OstrelConfig_EmitScalar(&buffer, node, &place);
  if (!ok || !buffer.data) {
    std::free(buffer.data);
    return 0;
  }
  *out_text = buffer.data;
  if (out_length) *out_length = buffer.length;
  return 1;
}

int OstrelConfigFile_SaveFailure(OstrelConfigError* err, uint32_t root, const char* path) {
  // Read before anything else can replace SDL's last error. OstrelConfigFile_SaveYaml clears that
  // error ahead of the write, so an empty reason means the write gave none.
  const char* reason = SDL_GetError();
  ErrorBegin(err, root, path);
  // The file system's reason (a folder that cannot be written, a full disk)
  // tells the player whether trying again can help.
  if (reason && reason[0])
    return Fail(err, OSTREL_CONFIG_IO, 0, 0, "Could not save your settings (%.300s). Try again once that is mended.",
                reason);
  return Fail(err, OSTREL_CONFIG_IO, 0, 0, "Could not save your settings. Try again.");
}

int OstrelConfigFile_SaveYaml(OstrelVfs* vfs, const OstrelConfigFile* doc, OstrelConfigError* err) {
  // Resource files are not written to, so a document loaded from there cannot be saved back under
  // its own root.
  if (!vfs || !doc || !doc->root || doc->source_root == OSTREL_VFS_ROOT_RESOURCE) {
    ErrorBeginDoc(err, doc);
    return Fail(err, OSTREL_CONFIG_INVALID_ARGUMENTS, 0, 0, "invalid configuration save arguments");
  }
  ErrorBeginDoc(err, doc);
  char* text = nullptr;
  size_t length = 0;
  // The serializer's own message (which names a value it could not write)
  // is kept.
  if (!OstrelConfigFile_SerializeYaml(doc, &text, &length, err)) return 0;
  // Without this, a leftover message from some earlier SDL call could be shown to the player as
  // the reason for this failure.
  SDL_ClearError();
  // The text is complete by now, so a value that cannot be serialized has already ended the save
  // with the file untouched.
  int ok = OstrelVfs_WriteAllAtomic(vfs, doc->source_root, doc->source_path, text, length);
  OstrelConfigFile_FreeSerialized(text);
  if (!ok) return OstrelConfigFile_SaveFailure(err, doc->source_root, doc->source_path);
  return 1;
}
