/*
 * Reads, writes and searches sprite atlas descriptions: parallel arrays, indexed by frame, of
 * rectangles, origins, ids, pages and classic sizes. A strict reader takes a document from the VFS
 * and refuses it at the first bad frame, while a lenient one takes a host file through libyaml and
 * puts defaults where fields are missing or unreadable. Both allocate the full set of arrays, fill
 * it and let Finish drop the optional ones that carry nothing, so users of a loaded atlas must
 * expect null ids, pages and classic sizes. The writer leaves out the fields of absent arrays.
 */
#include "ostrel/draw2d/sprite_atlas.h"

#include <SDL3/SDL.h>
#include <yaml.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/config/config_file.h"
#include "ostrel/files/vfs.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/paths.h"

static const char kCategory[] = "ostrel.scene";


// Accepts an atlas with some arrays missing, since free ignores null; the memset then brings
// frame_count back to 0 along with the pointers.
void Ostrel_SpriteAtlasFree(OstrelSpriteAtlas* atlas) {
  if (!atlas) return;
  std::free(atlas->rects);
  std::free(atlas->origin_x);
  std::free(atlas->origin_y);
  std::free(atlas->ids);
  std::free(atlas->pages);
  std::free(atlas->classic_w);
  std::free(atlas->classic_h);
  std::memset(atlas, 0, sizeof *atlas);
}

// Overwrites the struct without freeing what it held, so an atlas that still owns arrays must go
// through Ostrel_SpriteAtlasFree first. On failure the atlas is left zeroed, with no partial set
// of arrays.
int Ostrel_SpriteAtlasAllocate(OstrelSpriteAtlas* atlas, int32_t n) {
  std::memset(atlas, 0, sizeof *atlas);
  if (n < 1) return 0;
  atlas->rects = (float*)std::calloc((size_t)n * 4, sizeof(float));
  atlas->origin_x = (int16_t*)std::calloc((size_t)n, sizeof(int16_t));
  atlas->origin_y = (int16_t*)std::calloc((size_t)n, sizeof(int16_t));
  atlas->ids = (int32_t*)std::malloc((size_t)n * sizeof(int32_t));
  atlas->pages = (int16_t*)std::calloc((size_t)n, sizeof(int16_t));
  atlas->classic_w = (int16_t*)std::calloc((size_t)n, sizeof(int16_t));
  atlas->classic_h = (int16_t*)std::calloc((size_t)n, sizeof(int16_t));
  if (!atlas->rects || !atlas->origin_x || !atlas->origin_y || !atlas->ids || !atlas->pages || !atlas->classic_w ||
      !atlas->classic_h) {
    Ostrel_SpriteAtlasFree(atlas);
    return 0;
  }
  // Id 0 is a valid id, so zeroed memory cannot stand for "no id"; -1 does, and Finish and the
  // lookup treat negative ids as absent.
  for (int32_t i = 0; i < n; ++i) atlas->ids[i] = -1;
  atlas->frame_count = n;
  return 1;
}

// Page count from the pages, then the optional arrays dropped where no frame uses them.
static void Finish(OstrelSpriteAtlas* atlas) {
  // Starting from 0 gives at least one page: frames on pages 0, 2 and 1 make a page_count of 3,
  // and frames all on page 0 make 1.
  int32_t highest = 0;
  bool any_id = false, any_page = false, any_classic = false;
  for (int32_t i = 0; i < atlas->frame_count; ++i) {
    if (atlas->pages[i] > highest) highest = atlas->pages[i];
    any_id = any_id || atlas->ids[i] >= 0;
    any_page = any_page || atlas->pages[i] != 0;
    // The width alone decides: if no frame has a positive classic width, both classic arrays go,
    // whatever the heights are.
    any_classic = any_classic || atlas->classic_w[i] > 0;
  }
  atlas->page_count = highest + 1;
  if (!any_id) {
    std::free(atlas->ids);
    atlas->ids = nullptr;
  }
  // A null pages array means that every frame is on page 0.
  if (!any_page) {
    std::free(atlas->pages);
    atlas->pages = nullptr;
  }
  if (!any_classic) {
    std::free(atlas->classic_w);
    std::free(atlas->classic_h);
    atlas->classic_w = atlas->classic_h = nullptr;
  }
}

// ---- the strict reader over the configuration documents ----

// An integer of the 32-bit range, or the default for anything else.
static int64_t IntOr(const OstrelConfigNode* map, const char* key, int64_t fallback) {
  const OstrelConfigNode* node = OstrelConfigNode_MapGet(map, key);
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_INT) return fallback;
  int64_t value = OstrelConfigNode_Int(node, fallback);
  return value < INT32_MIN || value > INT32_MAX ? fallback : value;
}

// The atlas is zeroed before the other arguments are checked, so each failure after the null test
// leaves it empty. Arrays it already owned would be lost, not freed.
int Ostrel_SpriteAtlasLoadVfs(OstrelSpriteAtlas* atlas, OstrelVfs* vfs, uint32_t root, const char* path) {
  if (!atlas) return 0;
  std::memset(atlas, 0, sizeof *atlas);
  if (!vfs || !path || !path[0]) return 0;
  OstrelConfigFile* doc = nullptr;
  OstrelConfigError error;
  std::memset(&error, 0, sizeof error);
  if (!OstrelConfigFile_LoadYamlEx(vfs, root, path, &doc, &error)) {
    Ostrel_LogError(kCategory, "[atlas] %s:%d: %s", path, (int)error.line, error.message);
    return 0;
  }
  const OstrelConfigNode* top = OstrelConfigFile_Root(doc);
  const OstrelConfigNode* head = OstrelConfigNode_MapGet(top, "atlas");
  const OstrelConfigNode* frames = OstrelConfigNode_MapGet(top, "frames");
  int64_t width = IntOr(head, "w", 0), height = IntOr(head, "h", 0);
  uint64_t count = OstrelConfigNode_SequenceCount(frames);
  if (OstrelConfigNode_Type(top) != OSTREL_CONFIG_MAP || OstrelConfigNode_Type(head) != OSTREL_CONFIG_MAP ||
      OstrelConfigNode_Type(frames) != OSTREL_CONFIG_SEQUENCE || count < 1 || count > INT32_MAX || width < 1 ||
      height < 1) {
    Ostrel_LogError(kCategory, "[atlas] %s: invalid atlas document", path);
    OstrelConfigFile_Destroy(doc);
    return 0;
  }
  if (!Ostrel_SpriteAtlasAllocate(atlas, (int32_t)count)) {
    OstrelConfigFile_Destroy(doc);
    return 0;
  }
  atlas->width = (int32_t)width;
  atlas->height = (int32_t)height;
  // Optional: a missing classic size reads as 0, which the writer then leaves out.
  atlas->classic_width = (int32_t)IntOr(head, "classic_w", 0);
  atlas->classic_height = (int32_t)IntOr(head, "classic_h", 0);
  for (uint64_t i = 0; i < count; ++i) {
    const OstrelConfigNode* f = OstrelConfigNode_SequenceGet(frames, i);
    // The default of -1 makes a missing, non-integer or out-of-range field fail the checks below,
    // so all four are required. A missing page means page 0.
    int64_t x = IntOr(f, "x", -1), y = IntOr(f, "y", -1), w = IntOr(f, "w", -1), h = IntOr(f, "h", -1);
    int64_t page = IntOr(f, "page", 0);
    // The sums are 64-bit, so two large 32-bit values cannot wrap past the bounds test. A frame
    // may touch the edge: x 96 with w 32 fits a width of 128, x 97 does not. Pages stop at 32767
    // because they are stored as int16_t.
    if (OstrelConfigNode_Type(f) != OSTREL_CONFIG_MAP || x < 0 || y < 0 || w < 1 || h < 1 || page < 0 ||
        page > 32767 || x + w > width || y + h > height) {
      Ostrel_LogError(kCategory, "[atlas] %s: invalid frame %zu", path, (size_t)i);
      Ostrel_SpriteAtlasFree(atlas);
      OstrelConfigFile_Destroy(doc);
      return 0;
    }
    float* rect = atlas->rects + i * 4;
    rect[0] = (float)x;
    rect[1] = (float)y;
    rect[2] = (float)w;
    rect[3] = (float)h;
    atlas->ids[i] = (int32_t)IntOr(f, "id", -1);
    atlas->pages[i] = (int16_t)page;
    // The 16-bit fields keep the low 16 bits of what the document says.
    atlas->origin_x[i] = (int16_t)(uint16_t)IntOr(f, "origin_x", 0);
    atlas->origin_y[i] = (int16_t)(uint16_t)IntOr(f, "origin_y", 0);
    atlas->classic_w[i] = (int16_t)(uint16_t)IntOr(f, "classic_w", 0);
    atlas->classic_h[i] = (int16_t)(uint16_t)IntOr(f, "classic_h", 0);
  }
  OstrelConfigFile_Destroy(doc);
  Finish(atlas);
  return 1;
}

// ---- the lenient reader over a host file ----

static const char* ScalarText(yaml_node_t* node) {
  return node && node->type == YAML_SCALAR_NODE ? (const char*)node->data.scalar.value : nullptr;
}

// Leading spaces and a sign, then digits up to the first other character;
// no digits gives 0, values past 32 bits saturate.
static int64_t LenientInt(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int64_t value = 0;
  // Digits stop being added once the value passes INT32_MAX, so it stays below about 2.2e10 and
  // cannot overflow 64 bits, however long the text is.
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value <= INT32_MAX) value = value * 10 + (*text - '0');
  // The magnitude may reach 2^31 so that INT32_MIN can be read exactly; the last line then cuts a
  // positive 2^31 to INT32_MAX. "-9999999999" becomes -2147483648 and "12px" becomes 12.
  if (value > (int64_t)INT32_MAX + 1) value = (int64_t)INT32_MAX + 1;
  value = negative ? -value : value;
  return value > INT32_MAX ? INT32_MAX : value;
}

static float LenientNumber(const char* text) {
  double value = 0.0;
  if (!text || !Ostrel_ParseAsciiDouble(text, std::strlen(text), &value)) return 0.0f;
  return (float)value;
}

// A node that is not a mapping leaves the frame as allocated: an all-zero rectangle and id -1.
// Unknown keys are ignored, and when a key is repeated the last one wins.
static void ReadFrame(yaml_document_t* doc, yaml_node_t* node, OstrelSpriteAtlas* atlas, int32_t i) {
  if (!node || node->type != YAML_MAPPING_NODE) return;
  for (yaml_node_pair_t* pair = node->data.mapping.pairs.start; pair < node->data.mapping.pairs.top; ++pair) {
    const char* key = ScalarText(yaml_document_get_node(doc, pair->key));
    const char* value = ScalarText(yaml_document_get_node(doc, pair->value));
    if (!key) continue;
    static const char* const kRect[4] = {"x", "y", "w", "h"};
    for (int k = 0; k < 4; ++k)
      if (std::strcmp(key, kRect[k]) == 0) atlas->rects[i * 4 + k] = LenientNumber(value);
    // Integer fields stop at a decimal point, so "1.5" gives 1 here, while the rectangle goes
    // through the floating-point reader.
    int64_t number = LenientInt(value);
    // The cast through uint16_t keeps the low 16 bits: 65535 is stored as -1.
    if (std::strcmp(key, "origin_x") == 0) atlas->origin_x[i] = (int16_t)(uint16_t)number;
    if (std::strcmp(key, "origin_y") == 0) atlas->origin_y[i] = (int16_t)(uint16_t)number;
    if (std::strcmp(key, "page") == 0) atlas->pages[i] = (int16_t)(uint16_t)number;
    if (std::strcmp(key, "classic_w") == 0) atlas->classic_w[i] = (int16_t)(uint16_t)number;
    if (std::strcmp(key, "classic_h") == 0) atlas->classic_h[i] = (int16_t)(uint16_t)number;
    if (std::strcmp(key, "id") == 0) atlas->ids[i] = (int32_t)number;
  }
}

// Does not hold rectangles to the atlas size, as the strict reader does; it fails only when the
// file cannot be opened or parsed, the root is not a mapping, memory runs out or no frames are
// found. Each of those leaves the atlas empty.
int Ostrel_SpriteAtlasLoad(OstrelSpriteAtlas* atlas, const char* path) {
  if (!atlas) return 0;
  std::memset(atlas, 0, sizeof *atlas);
  if (!path) return 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    Ostrel_LogError(kCategory, "[atlas] cannot open %s", path);
    return 0;
  }
  yaml_parser_t parser;
  yaml_document_t doc;
  std::memset(&doc, 0, sizeof doc);
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_file(&parser, file);
  int loaded = yaml_parser_load(&parser, &doc);
  if (!loaded) {
    // The problem text and position belong to the parser, so they are logged before it is deleted.
    // libyaml counts lines and columns from 0, hence the + 1.
    Ostrel_LogError(kCategory, "[atlas] %s: parse error at line %lu col %lu: %s", path,
                    (unsigned long)parser.problem_mark.line + 1, (unsigned long)parser.problem_mark.column + 1,
                    parser.problem ? parser.problem : "(no detail)");
    yaml_parser_delete(&parser);
    std::fclose(file);
    return 0;
  }
  // The loaded document owns its nodes, so the parser and the file can go before the tree is
  // walked.
  yaml_parser_delete(&parser);
  std::fclose(file);
  yaml_node_t* root = yaml_document_get_root_node(&doc);
  // An empty file parses without error but has no root node, and is refused here.
  if (!root || root->type != YAML_MAPPING_NODE) {
    Ostrel_LogError(kCategory, "[atlas] %s: top-level node is not a mapping", path);
    yaml_document_delete(&doc);
    return 0;
  }
  // Held in locals because Ostrel_SpriteAtlasAllocate zeroes the whole struct: sizes stored
  // directly would be lost when `atlas:` comes before `frames:`.
  int32_t width = 0, height = 0, classic_width = 0, classic_height = 0;
  for (yaml_node_pair_t* pair = root->data.mapping.pairs.start; pair < root->data.mapping.pairs.top; ++pair) {
    const char* key = ScalarText(yaml_document_get_node(&doc, pair->key));
    yaml_node_t* value = yaml_document_get_node(&doc, pair->value);
    if (!key || !value) continue;
    if (std::strcmp(key, "atlas") == 0 && value->type == YAML_MAPPING_NODE) {
      for (yaml_node_pair_t* p = value->data.mapping.pairs.start; p < value->data.mapping.pairs.top; ++p) {
        const char* name = ScalarText(yaml_document_get_node(&doc, p->key));
        int32_t number = (int32_t)LenientInt(ScalarText(yaml_document_get_node(&doc, p->value)));
        if (!name) continue;
        if (std::strcmp(name, "w") == 0) width = number;
        if (std::strcmp(name, "h") == 0) height = number;
        if (std::strcmp(name, "classic_w") == 0) classic_width = number;
        if (std::strcmp(name, "classic_h") == 0) classic_height = number;
      }
    } else if (std::strcmp(key, "frames") == 0 && value->type == YAML_SEQUENCE_NODE && atlas->frame_count == 0) {
      ptrdiff_t items = value->data.sequence.items.top - value->data.sequence.items.start;
      // An empty sequence is passed over, so the check after the loop reports it as missing
      // frames.
      if (items < 1) continue;
      if (items > INT32_MAX || !Ostrel_SpriteAtlasAllocate(atlas, (int32_t)items)) {
        Ostrel_LogError(kCategory, "[atlas] %s: out of memory (%d frames)", path,
                        items > INT32_MAX ? INT32_MAX : (int)items);
        yaml_document_delete(&doc);
        return 0;
      }
      for (int32_t i = 0; i < (int32_t)items; ++i)
        ReadFrame(&doc, yaml_document_get_node(&doc, value->data.sequence.items.start[i]), atlas, i);
    }
  }
  yaml_document_delete(&doc);
  if (atlas->frame_count == 0) {
    Ostrel_LogError(kCategory, "[atlas] %s: no `frames:` sequence found", path);
    return 0;
  }
  atlas->width = width;
  atlas->height = height;
  atlas->classic_width = classic_width;
  atlas->classic_height = classic_height;
  Finish(atlas);
  return 1;
}

// ---- writing ----

static int Rounded(float value) {
  // Written as a negated comparison so that NaN gives 0 too, along with zero and negative values.
  if (!(value > 0.0f)) return 0;
  // Converting a float beyond the int range is undefined, so large values are cut first. Otherwise
  // halves round up: 12.5 gives 13.
  if (value >= 2147483647.0f) return INT32_MAX;
  return (int)(value + 0.5f);
}

static void SetError(char* error, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Callers may pass no buffer; a message that is too long is cut and still terminated.
static void SetError(char* error, size_t size, const char* format, ...) {
  if (!error || size == 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(error, size, format, args);
  va_end(args);
}

// Writes everything to `path` plus ".tmp" and renames it at the end, so a failure before the
// rename leaves an existing file at `path` as it was. Failures after the temporary file is opened
// remove it again.
int Ostrel_SpriteAtlasSave(const OstrelSpriteAtlas* atlas, const char* path, char* error, size_t error_size) {
  if (!atlas || !path || !path[0]) {
    SetError(error, error_size, "invalid args");
    return 0;
  }
  char temp[OSTREL_SPRITE_ATLAS_TEMP_PATH_CAPACITY];
  int length = std::snprintf(temp, sizeof temp, "%s.tmp", path);
  // A cut name would point at a different file, so it is an error.
  if (length < 0 || (size_t)length >= sizeof temp) {
    SetError(error, error_size, "path too long");
    return 0;
  }
  std::FILE* file = std::fopen(temp, "w");
  if (!file) {
    SetError(error, error_size, "open %s: %s", temp, std::strerror(errno));
    return 0;
  }
  int ok = std::fprintf(file, "atlas:\n  w: %d\n  h: %d\n", (int)atlas->width, (int)atlas->height) >= 0;
  // Written only when both sides are positive; the readers give 0 for the missing keys.
  if (ok && atlas->classic_width > 0 && atlas->classic_height > 0)
    ok = std::fprintf(file, "  classic_w: %d\n  classic_h: %d\n", (int)atlas->classic_width,
                      (int)atlas->classic_height) >= 0;
  if (ok) ok = std::fputs("frames:\n", file) >= 0;
  for (int32_t i = 0; ok && i < atlas->frame_count; ++i) {
    // The longest id and page texts, "id: -2147483648, " and "page: -32768, ", take 31 characters
    // together, so the prefix always fits.
    char prefix[48] = "";
    int used = 0;
    // When ids is null, `used` stays 0 and the page text starts the prefix.
    if (atlas->ids) used = std::snprintf(prefix, sizeof prefix, "id: %d, ", (int)atlas->ids[i]);
    if (atlas->pages) std::snprintf(prefix + used, sizeof prefix - (size_t)used, "page: %d, ", (int)atlas->pages[i]);
    char classic[64] = "";
    if (atlas->classic_w && atlas->classic_h)
      std::snprintf(classic, sizeof classic, ", classic_w: %d, classic_h: %d", (int)atlas->classic_w[i],
                    (int)atlas->classic_h[i]);
    const float* r = atlas->rects + (size_t)i * 4;
    ok = std::fprintf(file, "  - { %sx: %d, y: %d, w: %d, h: %d, origin_x: %d, origin_y: %d%s }\n", prefix,
                      Rounded(r[0]), Rounded(r[1]), Rounded(r[2]), Rounded(r[3]),
                      atlas->origin_x ? (int)atlas->origin_x[i] : 0, atlas->origin_y ? (int)atlas->origin_y[i] : 0,
                      classic) >= 0;
  }
  // Buffered output may fail only when it reaches the disk, so the flush is part of the test.
  if (ok) ok = std::fflush(file) == 0 && !std::ferror(file);
  if (!ok) {
    // The message is built before fclose and remove, either of which could change errno.
    SetError(error, error_size, "write %s: %s", temp, std::strerror(errno));
    std::fclose(file);
    std::remove(temp);
    return 0;
  }
  // Closing can still report a write error, and the file must be closed before it is renamed.
  if (std::fclose(file) != 0) {
    SetError(error, error_size, "close %s: %s", temp, std::strerror(errno));
    std::remove(temp);
    return 0;
  }
  bool renamed = OstrelVfs_HostRename(temp, path);
  if (!renamed) {
    SetError(error, error_size, "rename %s -> %s: %s", temp, path, SDL_GetError());
    std::remove(temp);
    return 0;
  }
  return 1;
}

// Gives the index of the first frame with this id, or -1. A negative id never matches, since it
// marks frames without one, and an atlas whose ids Finish dropped finds nothing. The scan is
// linear in the number of frames.
int32_t Ostrel_SpriteAtlasFindById(const OstrelSpriteAtlas* atlas, int32_t id) {
  if (!atlas || id < 0 || !atlas->ids) return -1;
  for (int32_t i = 0; i < atlas->frame_count; ++i)
    if (atlas->ids[i] == id) return i;
  return -1;
}
