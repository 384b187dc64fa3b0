#include "remaster/assets/dos_images.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "port/present/render_assets.h"
#include "port/present/render_dos_assets.h"

namespace {

const char kBadSource[] = "Invalid DOS bitmap source";
const char kBadPayload[] = "Invalid DOS bitmap frame count or payload";

bool Fail(char* message, size_t size, const char* format, ...) {
  if (message && size) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, size, format, args);
    va_end(args);
  }
  return false;
}

uint16_t U16(const uint8_t* at) { return (uint16_t)(at[0] | at[1] << 8); }

// Where a source keeps its frames: the offset table (either an array of
// words or the table at the head of a raw block) and the bytes the offsets
// count into.
struct Table {
  uint32_t count;
  const uint16_t* words;     // null: read from the block at byte 2 + 2j
  const uint8_t* bytes;
  uint64_t size;

  // An entry that would lie past the block reads as the block's end, which
  // fails that frame as an invalid offset.
  uint64_t Offset(uint32_t j) const {
    if (words) return words[j];
    const uint64_t at = 2 + 2 * (uint64_t)j;
    return at + 2 <= size ? U16(bytes + at) : size;
  }
  // The smallest offset above o anywhere in the table, else the end.
  uint64_t End(uint64_t o) const {
    uint64_t end = size;
    for (uint32_t k = 0; k < count; ++k) {
      const uint64_t v = Offset(k);
      if (v > o && v < end) end = v;
    }
    return end;
  }
};

bool Locate(const KsRenderAssetSource* source, Table* t, char* message, size_t size) {
  if (!source || source->registry_edition == 98) return Fail(message, size, "%s", kBadSource);
  *t = {};
  if (source->kind == KS_ASSET_DOS_MODEL) {
    if (source->size != sizeof(KsDosModel) || !source->data) return Fail(message, size, "%s", kBadPayload);
    const KsDosModel* model = static_cast<const KsDosModel*>(source->data);
    t->count = model->extra_count;
    t->words = model->extra_words;
    t->bytes = model->raw;
    t->size = model->raw ? model->raw_size : 0;
  } else if (source->kind == KS_ASSET_IMAGE) {
    if (!source->data || source->size < 2) return Fail(message, size, "%s", kBadPayload);
    t->bytes = static_cast<const uint8_t*>(source->data);
    t->size = source->size;
    t->count = U16(t->bytes);
    if ((t->size - 2) / 2 < t->count) return Fail(message, size, "%s", "Truncated DOS bitmap offset table");
  } else {
    return Fail(message, size, "%s", kBadPayload);
  }
  if (t->count < 1 || t->count > KS_DOS_IMAGES_MAX_FRAMES || !t->bytes || !t->size)
    return Fail(message, size, "%s", kBadPayload);
  return true;
}

// Measures and decodes frame j into `frame`; null on success, else the
// frame error's text.
const char* DecodeFrame(const Table& t, uint32_t j, uint64_t* budget, OstrelAtlasFrame* frame) {
  const uint64_t o = t.Offset(j), e = t.End(o);
  if (o >= e) return "invalid image offset";
  const uint64_t length = e - o;
  if (length < KS_DOS_IMAGES_MIN_FRAME_BYTES || length > KS_DOS_IMAGES_MAX_FRAME_BYTES) return "invalid image size";
  const uint8_t* f = t.bytes + o;
  const int32_t first_x = (int8_t)f[0], first_y = (int8_t)f[1], last_x = (int8_t)f[2], last_y = (int8_t)f[3];
  const uint8_t transparent = f[4];
  int64_t width = last_x - first_x + 1;
  int64_t nominal_height = first_y - last_y + 1;
  int32_t origin_y = first_y;
  // Frames whose y grows downwards (first y above last y), as the DOS
  // engine's own drawer reads its bitmaps and as the installations' frames
  // are made, are taken in the same way rather than refused: their first row
  // lies at -first y upwards. Refusing them would fail every DOS flight's
  // bitmap set, and with it the whole modern picture.
  if (nominal_height <= 0) {
    nominal_height = last_y - first_y + 1;
    origin_y = -first_y;
  }
  if (width <= 0) return "invalid signed image bounds";
  const uint64_t L = length;
  uint64_t p = 5, rows = 0;
  while (f[p] != 255) {
    const uint64_t runs = f[p];
    if (L - p < runs + 3) return "truncated row runs";
    int64_t extent = f[p + 1];
    for (uint64_t k = 0; k < runs; ++k) extent += (f[p + 3 + k] & 15) + 1;
    if (extent > width) width = extent;
    p += runs + 3;
    rows += 1;
    if (p >= L) return "missing image terminator";
  }
  const int64_t height = nominal_height > (int64_t)rows ? nominal_height : (int64_t)rows;
  const uint64_t n = (uint64_t)width * (uint64_t)height;
  if (n > *budget / 4) return "decoded frames exceed the 64 MiB upload budget";
  uint8_t* pixels = static_cast<uint8_t*>(std::calloc((size_t)n, 4));
  if (!pixels) return "image allocation failed";
  *budget -= 4 * n;
  *frame = {pixels, (int32_t)width, (int32_t)height, (int32_t)j, first_x, origin_y};
  p = 5;
  for (uint64_t r = 0; f[p] != 255; ++r) {
    const uint64_t runs = f[p];
    uint64_t x = f[p + 1];
    uint8_t* row = pixels + r * (uint64_t)width * 4;
    for (uint64_t k = 0; k < runs; ++k) {
      const uint8_t b = f[p + 3 + k];
      const uint8_t code = b >> 4, alpha = code == transparent ? 0 : 255;
      for (uint32_t i = 0; i <= (b & 15u); ++i, ++x) row[x * 4] = code, row[x * 4 + 3] = alpha;
    }
    p += runs + 3;
  }
  return nullptr;
}

}  // namespace

void KsDosImages_Free(KsDosImageFrames* frames) {
  if (!frames) return;
  if (frames->frames)
    for (uint32_t j = 0; j < frames->count; ++j) std::free(const_cast<uint8_t*>(frames->frames[j].pixels));
  std::free(frames->frames);
  *frames = {};
}

bool KsDosImages_Decode(const KsRenderAssetSource* source, KsDosImageFrames* out, char* message, size_t size) {
  if (!out) return Fail(message, size, "%s", kBadSource);
  *out = {};
  Table t = {};
  if (!Locate(source, &t, message, size)) return false;
  out->frames = static_cast<OstrelAtlasFrame*>(std::calloc(t.count, sizeof(OstrelAtlasFrame)));
  if (!out->frames) return Fail(message, size, "%s", "DOS bitmap frame allocation failed");
  out->count = t.count;
  uint64_t budget = KS_DOS_IMAGES_BUDGET;
  for (uint32_t j = 0; j < t.count; ++j) {
    if (const char* error = DecodeFrame(t, j, &budget, &out->frames[j])) {
      KsDosImages_Free(out);
      return Fail(message, size, "DOS bitmap frame %u (offset %zu): %s", j, (size_t)t.Offset(j), error);
    }
  }
  return true;
}

bool KsDosImages_Build(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, OstrelRuntimeAtlas* atlas,
                       char* message, size_t size) {
  KsDosImageFrames frames;
  if (!KsDosImages_Decode(source, &frames, message, size)) return false;
  // Linear RGBA8 without mips, premultiplied on upload: every transparent
  // texel becomes (0, 0, 0, 0) and opaque ones keep their colour code. The
  // atlas options carry no debug label, so the pages go unnamed.
  const OstrelRuntimeAtlasOptions options = {OSTREL_TEXTURE_RGBA8, 1, 0, 0, 0};
  const bool built = atlas && Ostrel_RuntimeAtlasBuild(atlas, cb, frames.frames, (int32_t)frames.count, &options);
  KsDosImages_Free(&frames);
  if (!built) Fail(message, size, "DOS bitmap atlas upload failed: %s", Ostrel_RenderLastError());
  return built;
}
