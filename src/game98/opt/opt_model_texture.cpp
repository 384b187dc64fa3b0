/*
 * Turns a source texture node into the copy the renderer draws, and a native texture file into a
 * source-style record. One plan fixes sizes, dropped levels and palette ownership; both the size
 * pass and the write pass follow it, so the display depth and quality setting must not change
 * between them. A copy first carries its source palette pointer, which the fix-up swaps for
 * runtime data by walking both models side by side; the source model must still exist then. File
 * loading probes a path, leaves the accepted stream open for the reader, and falls back to a white
 * texture.
 */
#include "game98/opt/opt_model_texture.h"

#include <cstdlib>
#include <cstring>

#include "game98/opt/opt_model.h"
#include "game98/world/fediskio.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

int32_t g_textureMipmapsEnabled = 0;
int32_t g_generateMissionPalette = 0;

static const uint32_t kLevels = 16;
static const uint32_t kColoursPerLevel = 256;
static const uint32_t kLevelColourBytes = kColoursPerLevel * 2;
static const uint32_t kShadeColours = kLevels * kColoursPerLevel;  // 4,096
static const uint32_t kMipLevel = 8;                                // the shade level mip-maps average in

// How many of `wanted` bytes lie before `end`. A null `end` grants them all, and a pointer at or
// past `end` gets 0, which also keeps the unsigned difference from wrapping.
static uint64_t Readable(const void* source, const uint8_t* end, uint64_t wanted) {
  if (!end) return wanted;
  const uint8_t* p = (const uint8_t*)source;
  if (p >= end) return 0;
  uint64_t left = (uint64_t)(end - p);
  return wanted < left ? wanted : left;
}

// Fills exactly `bytes` bytes of `out`: what the source can supply, then zeros. A short or null
// source therefore gives zero pixels or colours, never uninitialised ones.
static void CopyBounded(uint8_t* out, const void* source, const uint8_t* end, uint64_t bytes) {
  uint64_t n = source ? Readable(source, end, bytes) : 0;
  if (n) std::memcpy(out, source, n);
  if (n < bytes) std::memset(out + n, 0, bytes - n);
}

// One level of 256 5-6-5 colours of a palette block.
static void ReadLevel(const uint8_t* block, const uint8_t* end, uint32_t level, uint16_t out[kColoursPerLevel]) {
  CopyBounded((uint8_t*)out, block + OPT_PALETTE_COLOURS_OFFSET + level * kLevelColourBytes, end, kLevelColourBytes);
}

// ---------------------------------------------------------------------------
// Runtime copy

struct OptTexturePlan {
  // Adding skip to the source pixels lands on the first level that is kept.
  uint64_t skip;        // source pixel bytes dropped from the front
  uint64_t kept;        // source pixel bytes copied
  uint64_t pixels;      // runtime pixel bytes
  int32_t width, height, textureSize, dataSize;
  int chained;
  // Points into the source model, so it is usable only while that model is loaded.
  const uint8_t* block;    // the texture's palette block (own or shared), or null
  const uint8_t* ownCopy;  // the block to copy, when the texture owns one
  uint64_t paletteBytes;
};

// Palette bytes stored behind a runtime texture that owns one. Depth 2 keeps 4,096 16-bit colours
// (8,192 bytes), depth 1 one index per colour (4,096). Other depths take a raw piece of the block:
// depth 3 gives 12,288 bytes, and depth 4 would give 16,384 but is held to the block's 12,288.
static uint64_t RuntimePaletteBytes(void) {
  int32_t depth = g_flightBytesPerPixel;
  if (depth == 2) return kShadeColours * 2;
  if (depth == 1) return kShadeColours;
  if (depth <= 0) return 0;
  uint64_t bytes = (uint64_t)depth * kShadeColours;
  return bytes < OPT_PALETTE_BLOCK_BYTES ? bytes : OPT_PALETTE_BLOCK_BYTES;
}

static int32_t Quality(void) {
  return g_modelTextureQuality > 2 ? 2 : g_modelTextureQuality;
}

// Works out the layout of the runtime copy without writing anything. Negative sides count as 0,
// and the level size is computed in 64 bits so that large sides do not overflow the product.
static OptTexturePlan Plan(const OptModelTexture* source) {
  OptTexturePlan plan = {};
  int32_t w = source->width > 0 ? source->width : 0, h = source->height > 0 ? source->height : 0;
  int64_t level = (int64_t)w * h;
  int64_t stored = OptModelTexture_PixelBytes(source);
  if (stored < level) stored = level;
  // A source whose textureSize equals its top level is taken to carry its own level chain.
  // Anything else is treated as a single level and gets room for a new chain.
  plan.chained = level > 0 && source->textureSize == level;
  if (plan.chained) {
    int64_t data = stored;
    // A level is dropped only when the next one is there to take its place.
    for (int32_t drop = 0; drop < 2 - Quality(); ++drop) {
      int64_t size = (int64_t)w * h, next = (int64_t)(w / 2) * (h / 2);
      // Sides of 8 or less are not halved further. Example at quality 0: a 64 x 64 chain of 5,461
      // bytes drops 4,096, then 1,024, which leaves a 16 x 16 top level and 341 bytes, with skip
      // at 5,120.
      if (w <= 8 || h <= 8 || data - size < next) break;
      plan.skip += (uint64_t)size;
      data -= size;
      w /= 2;
      h /= 2;
    }
    plan.kept = plan.pixels = (uint64_t)data;
    plan.textureSize = w * h;
    plan.dataSize = (int32_t)data;
  } else {
    uint64_t total = (uint64_t)level;
    // Halves until a side falls below 2, the same rule FillLevels uses, so the room reserved
    // matches what it writes. An 8 x 8 texture needs 64 + 16 + 4 + 1 = 85 bytes.
    for (int32_t lw = w, lh = h; lw >= 2 && lh >= 2;) {
      lw /= 2;
      lh /= 2;
      total += (uint64_t)lw * lh;
    }
    plan.kept = (uint64_t)level;
    plan.pixels = total;
    plan.textureSize = (int32_t)level;
    plan.dataSize = (int32_t)total;
  }
  plan.width = w;
  plan.height = h;
  // The palette block follows all the stored pixels, so its position comes from the source's full
  // size, before any level is dropped.
  const uint8_t* behind = OptModelTexture_Pixels(source) + stored;
  if (source->paletteCount != 0) {
    plan.block = plan.ownCopy = behind;
  } else {
    plan.block = (const uint8_t*)source->palette;
    // A palette shared from another texture is left to the fix-up.
    if (plan.block == behind) plan.ownCopy = behind;
  }
  // A shared palette costs this texture no bytes; only the owner's copy holds it.
  plan.paletteBytes = plan.ownCopy ? RuntimePaletteBytes() : 0;
  return plan;
}

// Must agree with what OptModel_BuildRuntimeTexture returns for the same source, because both add
// up the same plan.
uint64_t OptModel_RuntimeTextureBytes(const OptModelTexture* source) {
  OptTexturePlan plan = Plan(source);
  return sizeof(OptModelTexture) + plan.pixels + plan.paletteBytes;
}

// Distances are taken on the raw fields, so green, with twice the steps, weighs more: a full-range
// green difference counts 63 x 63 = 3,969, a red one 31 x 31 = 961. An empty range returns
// `first`.
int32_t OptModel_FindNearestRgb565Index(const uint16_t* palette, int32_t red, int32_t green, int32_t blue,
                                        int32_t first, int32_t end) {
  int32_t best = first;
  int64_t bestDistance = -1;
  for (int32_t i = first; i < end; ++i) {
    uint16_t c = palette[i];
    int64_t dr = (c >> 11) - red, dg = ((c >> 5) & 63) - green, db = (c & 31) - blue;
    int64_t distance = dr * dr + dg * dg + db * db;
    if (distance == 0) return i;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Each texel of the next level is the entry nearest the mean of the 2 x 2
// block above it (sides rounded down, so the block is always inside).
static void FillLevels(uint8_t* pixels, int32_t width, int32_t height, const uint16_t colours[kColoursPerLevel]) {
  uint8_t* above = pixels;
  for (int32_t w = width, h = height; w >= 2 && h >= 2;) {
    int32_t nw = w / 2, nh = h / 2;
    // Levels lie back to back, each starting right after the w x h bytes of the one above.
    uint8_t* level = above + (size_t)w * h;
    for (int32_t y = 0; y < nh; ++y) {
      for (int32_t x = 0; x < nw; ++x) {
        // Top left texel of the 2 x 2 block. Adding w to the index reaches the row below.
        const uint8_t* row = above + (size_t)(2 * y) * w + 2 * x;
        uint16_t c[4] = {colours[row[0]], colours[row[1]], colours[row[w]], colours[row[w + 1]]};
        int32_t r = 0, g = 0, b = 0;
        for (uint16_t v : c) r += v >> 11, g += (v >> 5) & 63, b += v & 31;
        // The sums are divided by 4, rounding down: reds 31, 31, 31 and 0 give 93 >> 2 = 23. The
        // stored result is an index, so the next level averages these matched colours, not the
        // exact means.
        level[(size_t)y * nw + x] = (uint8_t)OptModel_FindNearestRgb565Index(colours, r >> 2, g >> 2, b >> 2, 0, 256);
      }
    }
    above = level;
    w = nw;
    h = nh;
  }
}

// Writes RuntimePaletteBytes() bytes in the form the depth calls for: converted 16-bit colours,
// 8-bit indices looked up from each colour, or the raw block.
static void WriteRuntimePalette(const uint8_t* block, const uint8_t* end, uint8_t* out) {
  int32_t depth = g_flightBytesPerPixel;
  if (depth == 1 || depth == 2) {
    // The block's colours are copied out first: behind an odd number of
    // pixels they are not 2-byte aligned.
    uint16_t colours[kShadeColours];
    CopyBounded((uint8_t*)colours, block + OPT_PALETTE_COLOURS_OFFSET, end, sizeof colours);
    if (depth == 2) {
      // The full table of 4,096 is passed in one call, which is what lets the hardware filter run
      // on it.
      OptModel_PrepareTexturePalette(colours, (int32_t)kShadeColours);
      std::memcpy(out, colours, sizeof colours);
      return;
    }
    const uint8_t* table = g_rgb565ToPaletteIndexLut;
    // Without a lookup table each entry becomes index 0.
    for (uint32_t i = 0; i < kShadeColours; ++i) out[i] = table ? table[colours[i]] : 0;
    return;
  }
  CopyBounded(out, block, end, RuntimePaletteBytes());
}

// `out` needs room for OptModel_RuntimeTextureBytes(source). The header is written first because
// the pixel address is taken from the copy; then come the pixels, any added levels and an owned
// palette.
uint64_t OptModel_BuildRuntimeTexture(const OptModelTexture* source, const uint8_t* source_end, uint8_t* out) {
  OptTexturePlan plan = Plan(source);
  const uint8_t* pixels = OptModelTexture_Pixels(source);
  if (g_generateMissionPalette && g_flightBytesPerPixel == 1 && plan.block && source->width > 0 && source->height > 0) {
    uint64_t level = (uint64_t)source->width * source->height;
    // The mission palette pass reads the full-size top level, not the reduced copy, once with each
    // of the 16 shade levels. It is skipped when the image is cut short, since the classifier is
    // given no end to stop at.
    if (Readable(pixels, source_end, level) == level) {
      const auto classify = OPT_RENDERER(classify_indexed_16bpp_image);
      for (uint32_t n = 0; n < kLevels; ++n) {
        uint16_t colours[kColoursPerLevel];
        ReadLevel(plan.block, source_end, n, colours);
        classify(pixels, colours, (uint32_t)source->width, (uint32_t)source->height);
      }
    }
  }
  OptModelTexture* copy = (OptModelTexture*)out;
  copy->palette = source->palette;  // the fix-up points it into the runtime model
  copy->paletteCount = source->paletteCount;
  copy->textureSize = plan.textureSize;
  copy->dataSize = plan.dataSize;
  copy->width = plan.width;
  copy->height = plan.height;
  copy->pad = source->pad;
  uint8_t* target = OptModelTexture_Pixels(copy);
  CopyBounded(target, pixels + plan.skip, source_end, plan.kept);
  if (plan.pixels > plan.kept) {
    // The added levels start as zeros and stay so when level filling is off or there is no
    // palette, though dataSize still counts them.
    std::memset(target + plan.kept, 0, plan.pixels - plan.kept);
    if (g_textureMipmapsEnabled && plan.block) {
      uint16_t colours[kColoursPerLevel];
      ReadLevel(plan.block, source_end, kMipLevel, colours);
      FillLevels(target, plan.width, plan.height, colours);
    }
  }
  if (plan.paletteBytes) WriteRuntimePalette(plan.ownCopy, source_end, target + plan.pixels);
  return sizeof(OptModelTexture) + plan.pixels + plan.paletteBytes;
}

// Each 5-6-5 colour is widened to a triplet of about 6 bits per channel, then packed again by the
// renderer in the display's own format. Red and blue are doubled, so 31 becomes 62, while green is
// already 6 bits.
void OptModel_PrepareTexturePalette(uint16_t* colours, int32_t count) {
  if (!colours || count <= 0) return;
  const bool filtered = g_useHardware3D && count >= (int32_t)kShadeColours;
  if (filtered) OPT_RENDERER(filter_hardware_palette)(colours);
  const auto build = OPT_RENDERER(build_16bpp_range);
  // The filter's bookkeeping words are an index and a count, not colours:
  // converted with the rest they came out as other numbers (at most
  // brightness levels in 5-6-5, at every level in 5-5-5), and a visible
  // colour then took the key's place. They are put back after the
  // conversion.
  const uint16_t keyFirst = filtered ? colours[OPT_PALETTE_KEY_FIRST] : 0;
  const uint16_t keyCount = filtered ? colours[OPT_PALETTE_KEY_COUNT] : 0;
  uint8_t triplets[kShadeColours * 3];
  // The triplet buffer holds one table of 4,096 colours, so longer input is converted in pieces of
  // that size.
  for (int32_t first = 0; first < count; first += (int32_t)kShadeColours) {
    int32_t n = count - first < (int32_t)kShadeColours ? count - first : (int32_t)kShadeColours;
    for (int32_t i = 0; i < n; ++i) {
      uint16_t c = colours[first + i];
      triplets[i * 3] = (uint8_t)((c >> 11) * 2);
      triplets[i * 3 + 1] = (uint8_t)((c >> 5) & 63);
      triplets[i * 3 + 2] = (uint8_t)((c & 31) * 2);
    }
    build(triplets, colours + first, 0, n);
  }
  if (!filtered) return;
  colours[OPT_PALETTE_KEY_COUNT] = keyCount;
  if (keyCount) colours[OPT_PALETTE_KEY_FIRST] = keyFirst;
}

// ---------------------------------------------------------------------------
// Palette fix-up

static int DisplayIsSixteenBit(void) { return g_flightBytesPerPixel == 2; }

// At 16-bit depth the runtime copy leaves out the 8-bit maps and stores colours alone. The pointer
// is set back by the colours' offset so that code adding that offset to reach the colours lands on
// the first one.
static uint8_t* RuntimePaletteReference(OptModelTexture* texture) {
  uint8_t* palette = OptModelTexture_Pixels(texture) + OptModelTexture_PixelBytes(texture);
  return DisplayIsSixteenBit() ? palette - OPT_PALETTE_COLOURS_OFFSET : palette;
}

// Meant for source textures: the test uses the plain address behind the pixels, without the 16-bit
// shift of RuntimePaletteReference.
static int OwnsPalette(const OptModelTexture* texture, const void* palette) {
  const uint8_t* behind = OptModelTexture_Pixels(texture) + OptModelTexture_PixelBytes(texture);
  return (texture->paletteCount != 0 || texture->palette == behind) && palette == behind;
}

// Walks both trees in step and gives up on a branch where kind or child count differ. Ownership is
// tested on the source node, because `palette` is still a source address, and the runtime twin is
// returned. Depth and the walk budget bound the search.
static OptModelNode* Corresponding(OptModelNode* runtime, OptModelNode* source, const void* palette, uint32_t depth) {
  if (!runtime || !source || runtime->kind != source->kind || runtime->childCount != source->childCount ||
      depth > OPT_MAX_DEPTH || !OptModel_SpendWalk())
    return nullptr;
  if (source->kind == OPT_NODE_TEXTURE && source->payload && runtime->payload &&
      OwnsPalette((const OptModelTexture*)source->payload, palette))
    return runtime;
  if (!runtime->children || !source->children) return nullptr;
  for (int32_t i = 0; i < runtime->childCount; ++i)
    if (OptModelNode* found = Corresponding(runtime->children[i], source->children[i], palette, depth + 1))
      return found;
  return nullptr;
}

OptModelNode* OptModel_FindCorrespondingTextureNodeInModel(OptModelHandle* runtime, OptModelHandle* source,
                                                          const void* palette) {
  if (!runtime || !source || !runtime->roots || !source->roots) return nullptr;
  // Only the roots both models have can be paired.
  int32_t count = runtime->rootCount < source->rootCount ? runtime->rootCount : source->rootCount;
  for (int32_t i = 0; i < count; ++i)
    if (OptModelNode* found = Corresponding(runtime->roots[i], source->roots[i], palette, 0)) return found;
  return nullptr;
}

// The owner's address is computed from its sizes, not read from its palette field, so it does not
// matter whether the owner has been fixed yet. When no owner is found the pointer stays as it was.
static void FixTexture(OptModelTexture* texture, OptModelHandle* runtime, OptModelHandle* source) {
  uint8_t* own = RuntimePaletteReference(texture);
  if (texture->paletteCount != 0) {
    // Clearing the count makes a second visit, by way of a reference node, end at the comparison
    // below.
    texture->paletteCount = 0;
    texture->palette = own;
    return;
  }
  if (texture->palette == own) return;
  OptModelNode* owner = OptModel_FindCorrespondingTextureNodeInModel(runtime, source, texture->palette);
  if (owner) texture->palette = RuntimePaletteReference((OptModelTexture*)owner->payload);
}

// A reference node is followed by name within the runtime model, so one texture can be reached
// more than once. The depth limit and walk budget end loops between references.
static void Fixup(OptModelNode* node, OptModelHandle* runtime, OptModelHandle* source, uint32_t depth) {
  if (!node || depth > OPT_MAX_DEPTH || !OptModel_SpendWalk()) return;
  if (node->kind == OPT_NODE_REFERENCE && node->payload) {
    OptModelNode* target = OptModel_ResolveNodeRef(runtime, (const char*)node->payload);
    if (target) Fixup(target, runtime, source, depth + 1);
  }
  if (node->kind == OPT_NODE_TEXTURE && node->payload) FixTexture((OptModelTexture*)node->payload, runtime, source);
  if (!node->children) return;
  for (int32_t i = 0; i < node->childCount; ++i) Fixup(node->children[i], runtime, source, depth + 1);
}

void OptModel_FixupRuntimeTexturePointers(OptModelNode* node, OptModelHandle* runtime, OptModelHandle* source) {
  Fixup(node, runtime, source, 0);
}

// ---------------------------------------------------------------------------
// Native texture files

enum OptNativeKind { kWhite = 0, kTex = 1, kRgb = 2 };

// The zero kind is white, so a cleared probe already means the fallback. `pixels` is the number of
// pixel bytes the record will hold.
struct OptNativeProbe {
  OptNativeKind kind;
  char path[FEDISKIO_NAME_CAPACITY];
  int32_t baseSize, dataSize, width, height;
  uint64_t pixels;
};

static const uint8_t kWhiteTexel[3] = {0xFF, 0xFF, 0xFF};
static const uint32_t kWhiteSide = 8;
static const uint32_t kTexHeaderBytes = 24;
static const uint32_t kTexColourBytes = kShadeColours * 2;
static const uint64_t kRgbExtraBytes = 13056;  // the record's header and palette, and scratch
static const uint64_t kTexExtraBytes = OPT_TEXTURE_RECORD_HEADER + OPT_PALETTE_BLOCK_BYTES;

// Compares the last three characters, without a dot. Only the path is lowered, so `ending` must be
// lower case.
static int EndsWith(const char* path, const char* ending) {
  size_t n = std::strlen(path);
  if (n < 3) return 0;
  for (int i = 0; i < 3; ++i) {
    char c = path[n - 3 + i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != ending[i]) return 0;
  }
  return 1;
}

static uint32_t U32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

static int SideFits(int64_t side) { return side >= 1 && side <= OPT_NATIVE_TEXTURE_MAX_SIDE; }

// Reads and checks the header of the open file as a ".tex" texture: the
// sides within 1,024, the pixels and the colours inside the file.
static int ProbeTex(OptNativeProbe* probe) {
  uint8_t header[kTexHeaderBytes];
  long length = KsFile_Length(g_stream);
  if (fediskio_readfileblock(header, sizeof header, 1, g_stream) != 1) return 0;
  probe->baseSize = (int32_t)U32(header + 8);
  probe->dataSize = (int32_t)U32(header + 12);
  probe->width = (int32_t)U32(header + 16);
  probe->height = (int32_t)U32(header + 20);
  if (!SideFits(probe->width) || !SideFits(probe->height)) return 0;
  int64_t level = (int64_t)probe->width * probe->height;
  // dataSize counts only when the base size matches the sides; otherwise one level is read. A 64 x
  // 64 file with a 5,461-byte chain must be at least 24 + 5,461 + 8,192 = 13,677 bytes long.
  int64_t pixels = probe->baseSize == level ? (int64_t)probe->dataSize : level;
  if (pixels < level || length < 0 || (uint64_t)pixels + kTexHeaderBytes + kTexColourBytes > (uint64_t)length) return 0;
  probe->pixels = (uint64_t)pixels;
  probe->kind = kTex;
  return 1;
}

// The same for an ".rgb" image: its 16-bit big-endian sides, and the three
// planes inside the file.
static int ProbeRgb(OptNativeProbe* probe) {
  uint8_t header[OPT_RGB_HEADER_BYTES];
  long length = KsFile_Length(g_stream);
  if (fediskio_readfileblock(header, sizeof header, 1, g_stream) != 1) return 0;
  int64_t width = header[6] << 8 | header[7], height = header[8] << 8 | header[9];
  if (!SideFits(width) || !SideFits(height) || length < 0 ||
      (uint64_t)(width * height * 3) + OPT_RGB_HEADER_BYTES > (uint64_t)length)
    return 0;
  probe->width = (int32_t)width;
  probe->height = (int32_t)height;
  probe->baseSize = probe->dataSize = (int32_t)(width * height);
  probe->pixels = (uint64_t)(width * height);
  probe->kind = kRgb;
  return 1;
}

// Chooses the file a native texture path reads, leaving it open in the
// flight file layer's stream after its header; white when none will do.
static void Probe(const char* path, OptNativeProbe* probe) {
  // Every kind but white leaves the stream open, and the caller must then close it.
  std::memset(probe, 0, sizeof *probe);
  size_t n = path ? std::strlen(path) : 0;
  if (!path || n >= sizeof probe->path) return;
  if (EndsWith(path, "rgb")) {
    std::memcpy(probe->path, path, n + 1);
    // A prepared "tex" beside the image is preferred. If it opens but fails its check the result
    // is white, and the image itself is not tried.
    std::memcpy(probe->path + n - 3, "tex", 3);
    if (fediskio_tryopenfile(probe->path, "rb", 0)) {
      if (ProbeTex(probe)) return;
      fediskio_tryclosefile(0);
      probe->kind = kWhite;
      return;
    }
    std::memcpy(probe->path, path, n + 1);
    if (fediskio_tryopenfile(probe->path, "rb", 0)) {
      if (ProbeRgb(probe)) return;
      fediskio_tryclosefile(0);
    }
    probe->kind = kWhite;
  } else if (EndsWith(path, "tex")) {
    std::memcpy(probe->path, path, n + 1);
    if (fediskio_tryopenfile(probe->path, "rb", 0)) {
      if (ProbeTex(probe)) return;
      fediskio_tryclosefile(0);
    }
    probe->kind = kWhite;
  }
}

// Bytes of the finished record, which can be less than OptModel_GetExternalTextureSerializedSize
// reports: a 64 x 64 image takes 16,408 here against 25,344 there.
static uint64_t RecordBytes(const OptNativeProbe* probe) {
  return probe->kind == kWhite ? OPT_WHITE_TEXTURE_BYTES : OPT_TEXTURE_RECORD_HEADER + probe->pixels + OPT_PALETTE_BLOCK_BYTES;
}

size_t OptModel_GetExternalTextureSerializedSize(const char* path) {
  OptNativeProbe probe;
  Probe(path, &probe);
  if (probe.kind != kWhite) fediskio_tryclosefile(0);
  if (probe.kind == kTex) return (size_t)(probe.pixels + kTexExtraBytes);
  if (probe.kind == kRgb) return (size_t)(probe.pixels * 3 + kRgbExtraBytes);
  return OPT_WHITE_TEXTURE_BYTES;
}

static void PutU32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}

static void WriteRecordHeader(uint8_t* record, int32_t baseSize, int32_t dataSize, int32_t width, int32_t height) {
  PutU32(record, kColoursPerLevel);
  PutU32(record + 4, kLevels);
  PutU32(record + 8, (uint32_t)baseSize);
  PutU32(record + 12, (uint32_t)dataSize);
  PutU32(record + 16, (uint32_t)width);
  PutU32(record + 20, (uint32_t)height);
}

static void WriteWhite(uint8_t* record) {
  uint8_t image[kWhiteSide * kWhiteSide * 3];
  for (uint32_t i = 0; i < kWhiteSide * kWhiteSide; ++i) std::memcpy(image + i * 3, kWhiteTexel, 3);
  int32_t pixels = (int32_t)(kWhiteSide * kWhiteSide);
  WriteRecordHeader(record, pixels, pixels, (int32_t)kWhiteSide, (int32_t)kWhiteSide);
  // Cleared before the renderer builds pixels and palette here, so bytes it leaves alone are zero.
  std::memset(record + OPT_TEXTURE_RECORD_HEADER, 0, OPT_WHITE_TEXTURE_BYTES - OPT_TEXTURE_RECORD_HEADER);
  OPT_RENDERER(build_paletted_shade_table)(record + OPT_TEXTURE_RECORD_HEADER, image, kWhiteSide, kWhiteSide);
}

// The nearest of the triplets [first, end) by squared distance; the first
// of equals wins.
static int32_t NearestTriplet(const uint8_t* triplet, const uint8_t* palette, int32_t first, int32_t end) {
  int32_t best = first;
  int64_t bestDistance = -1;
  for (int32_t i = first; i < end; ++i) {
    int64_t dr = palette[i * 3] - triplet[0], dg = palette[i * 3 + 1] - triplet[1], db = palette[i * 3 + 2] - triplet[2];
    int64_t distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Pixels and colours are read in file order straight into their places in the record. A short read
// returns 0 with the record partly written, and the caller then replaces it with white if that
// fits.
static int ReadTex(uint8_t* record, const OptNativeProbe* probe) {
  uint8_t* pixels = record + OPT_TEXTURE_RECORD_HEADER;
  uint8_t* block = pixels + probe->pixels;
  std::memset(block, 0, OPT_PALETTE_BLOCK_BYTES);  // the file holds no 8-bit maps
  if (fediskio_readfileblock(pixels, 1, probe->pixels, g_stream) != probe->pixels ||
      fediskio_readfileblock(block + OPT_PALETTE_COLOURS_OFFSET, kTexColourBytes, 1, g_stream) != 1)
    return 0;
  WriteRecordHeader(record, probe->baseSize, probe->dataSize, probe->width, probe->height);
  return 1;
}

static int ReadRgb(uint8_t* record, const OptNativeProbe* probe) {
  uint64_t count = probe->pixels;
  // The file keeps all reds, then all greens, then all blues, so one pixel's channels are `count`
  // bytes apart and the whole image is read before any pixel is made.
  uint8_t* planes = (uint8_t*)std::malloc((size_t)count * 3);
  if (!planes || fediskio_readfileblock(planes, 1, count * 3, g_stream) != count * 3) {
    std::free(planes);
    return 0;
  }
  // The image's palette, from its 5-bit colours in the order they appear.
  uint8_t entries[kColoursPerLevel * 3] = {};
  int32_t used = 0;
  uint8_t* pixels = record + OPT_TEXTURE_RECORD_HEADER;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t colour[3] = {(uint8_t)(planes[i] >> 3), (uint8_t)(planes[count + i] >> 3), (uint8_t)(planes[2 * count + i] >> 3)};
    int32_t index = used ? NearestTriplet(colour, entries, 0, used) : 0;
    // A colour not yet present takes a new entry until 256 are used; after that, pixels take the
    // nearest entry. The first pixel has nothing to compare with and always makes entry 0.
    if (!used || (std::memcmp(entries + index * 3, colour, 3) != 0 && used < (int32_t)kColoursPerLevel)) {
      index = used++;
      std::memcpy(entries + index * 3, colour, 3);
    }
    pixels[i] = (uint8_t)index;
  }
  std::free(planes);

  const uint8_t* flight = OPT_RENDERER(software_palette)();
  uint8_t* block = pixels + count;
  for (uint32_t e = 0; e < kColoursPerLevel; ++e) {
    for (uint32_t level = 0; level < kLevels; ++level) {
      uint8_t shaded[3];
      for (int c = 0; c < 3; ++c) {
        int32_t v = entries[e * 3 + c];
        // Level 8 is the colour itself, lower levels darken towards half and higher ones move
        // towards 31. A channel of 16 gives 8 at level 0, 16 at level 8 and 29 at level 15.
        shaded[c] = (uint8_t)(level < 8 ? v * (8 + (int32_t)level) / 16 : v + (31 - v) * ((int32_t)level - 8) / 8);
      }
      // Green has 5 bits here, so it is shifted by 6 to fill the top of its 6-bit field.
      uint16_t colour = (uint16_t)(shaded[0] << 11 | shaded[1] << 6 | shaded[2]);
      uint8_t* at = block + OPT_PALETTE_COLOURS_OFFSET + level * kLevelColourBytes + e * 2;
      at[0] = (uint8_t)colour;
      at[1] = (uint8_t)(colour >> 8);
      uint8_t doubled[3] = {(uint8_t)(shaded[0] * 2), (uint8_t)(shaded[1] * 2), (uint8_t)(shaded[2] * 2)};
      // The 8-bit map picks from flight palette entries 64 to 255 only. The channels are doubled
      // first, to a range of 0 to 62.
      block[level * kColoursPerLevel + e] = (uint8_t)NearestTriplet(doubled, flight, 64, 256);
    }
  }
  WriteRecordHeader(record, probe->baseSize, probe->dataSize, probe->width, probe->height);
  return 1;
}

size_t OptModel_LoadRgbOrTexFile(void* record, size_t capacity, const char* path) {
  if (!record) return 0;
  uint8_t* bytes = (uint8_t*)record;
  OptNativeProbe probe;
  Probe(path, &probe);
  int loaded = 0;
  if (probe.kind != kWhite) {
    // Checked before reading, as the readers take no capacity. A record too large for the buffer
    // gives the white texture instead.
    if (RecordBytes(&probe) <= capacity) {
      KsRenderAssets_RegisterStream(KS_ASSET_TEXTURE, 0, g_stream, KsStorage_LastPath());
      loaded = probe.kind == kTex ? ReadTex(bytes, &probe) : ReadRgb(bytes, &probe);
    }
    fediskio_tryclosefile(0);
  }
  if (loaded) return (size_t)RecordBytes(&probe);
  // The fallback has its own size check, since a failed read of a very small texture may have had
  // less than 12,376 bytes to work with.
  if (capacity < OPT_WHITE_TEXTURE_BYTES) return 0;
  WriteWhite(bytes);
  return OPT_WHITE_TEXTURE_BYTES;
}
