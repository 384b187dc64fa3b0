/*
 * Builds font atlases from a metrics file and a page image, or from pixels in memory, and releases
 * them. The four public loaders differ just in where the bytes come from and which page kind they
 * name, and all go through Load, which parses the metrics before it reads the page. A PNG page is
 * decoded and passed to OstrelFontAtlas_InitRgba8, while a KTX2 page is uploaded straight from its
 * container. Both routes end in Fill, after everything that can fail, so a failed load leaves the
 * atlas as it was. The target must be empty, meaning zeroed or released, before it is loaded.
 */
#include "ostrel/draw2d/font_atlas.h"

#include <SDL3/SDL.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/draw2d/image_cache.h"
#include "ostrel/draw2d/ktx2.h"
#include "ostrel/files/vfs.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";

namespace {

enum PageKind { kPagePng, kPageKtx2 };

// Whole files from wherever the loader reads them; the bytes are released
// with Release.
struct FileSource {
  OstrelVfs* vfs;  // null: host files
  uint32_t root;
  // Applies to VFS reads; the host file branch of ReadWhole ignores it.
  size_t size_limit;
};

// from_sdl records which allocator made the bytes, because SDL_LoadFile memory must go back
// through SDL_free and VFS bytes through free.
struct FileBytes {
  uint8_t* data;
  size_t size;
  int from_sdl;
};

// The result is zeroed first, so Release may be called on it even after a failed read.
int ReadWhole(const FileSource& source, const char* path, FileBytes* out) {
  std::memset(out, 0, sizeof *out);
  if (source.vfs) {
    void* data = nullptr;
    if (!OstrelVfs_ReadAll(source.vfs, source.root, path, source.size_limit, &data, &out->size)) return 0;
    out->data = (uint8_t*)data;
    return 1;
  }
  out->data = (uint8_t*)SDL_LoadFile(path, &out->size);
  out->from_sdl = 1;
  return out->data != nullptr;
}

void Release(FileBytes* bytes) {
  if (bytes->from_sdl)
    SDL_free(bytes->data);
  else
    std::free(bytes->data);
  std::memset(bytes, 0, sizeof *bytes);
}

// Reads the fields, so a new atlas must be zero-initialised before its first load.
int Empty(const OstrelFontAtlas* atlas) { return !atlas->loaded && !atlas->texture && !atlas->glyphs; }

// Hands the texture and the glyph table over to the atlas; the caller must not free either
// afterwards.
void Fill(OstrelFontAtlas* atlas, OstrelTexture* texture, int32_t width, int32_t height, uint16_t first,
          uint16_t count, uint16_t size, uint16_t line_height, uint16_t ascent, OstrelFontGlyph* glyphs) {
  atlas->texture = texture;
  atlas->page_width = width;
  atlas->page_height = height;
  atlas->first = first;
  atlas->count = count;
  atlas->size = size;
  atlas->line_height = line_height;
  atlas->ascent = ascent;
  atlas->glyphs = glyphs;
  atlas->loaded = 1;
}

int BuildPng(OstrelFontAtlas* atlas, OstrelCommandBuffer* cb, const OstrelFontMetrics& m, const FileBytes& page,
             const char* base) {
  if (page.size > INT_MAX) return 0;
  uint8_t* pixels = OstrelFontFile_DecodePngPage(page.data, page.size, m.page_width, m.page_height, base);
  if (!pixels) return 0;
  OstrelFontAtlasRgba8Desc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.pixels = pixels;
  desc.width = m.page_width;
  desc.height = m.page_height;
  // Rows are tightly packed: a 1,024-pixel page has a pitch of 4,096. With premultiplied set to 1
  // this lets the upload use the decoded buffer directly instead of copying it.
  desc.pitch = (uint64_t)m.page_width * 4;
  desc.first = m.first;
  desc.size = m.size;
  desc.line_height = m.line_height;
  desc.ascent = m.ascent;
  desc.glyphs = m.glyphs;
  desc.glyph_count = m.count;
  desc.format = OSTREL_TEXTURE_RGBA8;
  desc.premultiplied = 1;  // the page is uploaded as stored
  desc.name = base;
  // The glyph table is copied here, so the metrics keep their own and Load still frees it.
  int ok = OstrelFontAtlas_InitRgba8(atlas, cb, &desc);
  OstrelFontFile_FreePage(pixels);
  return ok;
}

// Takes the metrics' glyph table on success.
int BuildKtx2(OstrelFontAtlas* atlas, OstrelCommandBuffer* cb, OstrelFontMetrics* m, const FileBytes& page,
              const char* base) {
  OstrelKtx2* image = ktx2_open_mem(page.data, page.size, base);
  // One face is required, so a cube map is refused, and the size must match the metrics because
  // glyph rectangles are checked against the size stated there.
  if (!image || ktx2_face_count(image) != 1 || ktx2_width(image) != m->page_width ||
      ktx2_height(image) != m->page_height) {
    Ostrel_LogError(kCategory, "font: KTX2 '%s' missing or dimensions mismatch", base);
    ktx2_close(image);
    return 0;
  }
  OstrelTexture* texture = Ostrel_ImageUploadKtx2(cb, image, base);
  ktx2_close(image);
  if (!texture) return 0;
  Fill(atlas, texture, m->page_width, m->page_height, m->first, m->count, m->size, m->line_height, m->ascent,
       m->glyphs);
  // The atlas owns the table now; without this, OstrelFontFile_FreeMetrics in Load would free it
  // under the atlas.
  m->glyphs = nullptr;
  return 1;
}

int Load(OstrelFontAtlas* atlas, OstrelCommandBuffer* cb, const FileSource& source, const char* base, PageKind kind) {
  if (!atlas || !cb || !base || !Empty(atlas)) return 0;
  char metrics_path[OSTREL_FONT_ATLAS_PATH_CAPACITY], page_path[OSTREL_FONT_ATLAS_PATH_CAPACITY];
  int a = std::snprintf(metrics_path, sizeof metrics_path, "%s.fnt", base);
  int b = std::snprintf(page_path, sizeof page_path, "%s.%s", base, kind == kPagePng ? "png" : "ktx2");
  // snprintf returns the length it needed, so a cut path is refused rather than opened. With 1,024
  // bytes a base name may have 1,019 characters for a PNG page and 1,018 for a KTX2 page.
  if (a < 0 || (size_t)a >= sizeof metrics_path || b < 0 || (size_t)b >= sizeof page_path) return 0;
  FileBytes metrics_file, page;
  if (!ReadWhole(source, metrics_path, &metrics_file)) return 0;
  OstrelFontMetrics metrics;
  int ok = OstrelFontFile_ParseMetrics(metrics_file.data, metrics_file.size, base, &metrics);
  // The parser has copied the glyphs into its own table, so the file bytes can go before the page
  // is read.
  Release(&metrics_file);
  if (!ok) return 0;
  ok = ReadWhole(source, page_path, &page);
  if (ok) ok = kind == kPagePng ? BuildPng(atlas, cb, metrics, page, base) : BuildKtx2(atlas, cb, &metrics, page, base);
  Release(&page);
  OstrelFontFile_FreeMetrics(&metrics);
  return ok;
}

}  // namespace

int OstrelFontAtlas_LoadVfs(OstrelFontAtlas* atlas, OstrelCommandBuffer* cb, OstrelVfs* vfs, uint32_t root,
                            const char* base_name, size_t size_limit) {
  // Load takes a null vfs to mean host files, so a missing VFS has to be refused here or the name
  // would be opened on the host.
  if (!vfs) return 0;
  return Load(atlas, cb, FileSource{vfs, root, size_limit}, base_name, kPagePng);
}

int OstrelFontAtlas_LoadKtx2Vfs(OstrelFontAtlas* atlas, OstrelCommandBuffer* cb, OstrelVfs* vfs, uint32_t root,
                                const char* base_name, size_t size_limit) {
  if (!vfs) return 0;
  return Load(atlas, cb, FileSource{vfs, root, size_limit}, base_name, kPageKtx2);
}

int OstrelFontAtlas_Load(OstrelFontAtlas* atlas, OstrelCommandBuffer* cb, const char* base_path) {
  return Load(atlas, cb, FileSource{nullptr, 0, 0}, base_path, kPagePng);
}

int OstrelFontAtlas_LoadKtx2(OstrelFontAtlas* atlas, OstrelCommandBuffer* cb, const char* base_path) {
  return Load(atlas, cb, FileSource{nullptr, 0, 0}, base_path, kPageKtx2);
}

int OstrelFontAtlas_InitRgba8(OstrelFontAtlas* atlas, OstrelCommandBuffer* cb, const OstrelFontAtlasRgba8Desc* d) {
  if (!atlas || !cb || !d || !Empty(atlas) || !d->pixels || !d->glyphs) return 0;
  if (d->width < 1 || d->height < 1 || d->pitch < (uint64_t)d->width * 4) return 0;
  // Keeps pitch times height within 64 bits.
  if (d->pitch > UINT64_MAX / (uint64_t)d->height) return 0;
  if ((d->premultiplied != 0 && d->premultiplied != 1) || (d->format != 1 && d->format != 2)) return 0;
  // Callers may pass tables that never went through the parser, so the same rules are checked
  // here.
  if (!OstrelFontFile_MetricsValid(d->first, d->glyph_count, d->width, d->height, d->size, d->line_height, d->ascent,
                                   d->glyphs))
    return 0;
  // The copy is made before the upload, so running out of memory leaves no texture to undo.
  OstrelFontGlyph* glyphs = (OstrelFontGlyph*)std::malloc(sizeof(OstrelFontGlyph) * d->glyph_count);
  if (!glyphs) return 0;
  std::memcpy(glyphs, d->glyphs, sizeof(OstrelFontGlyph) * d->glyph_count);
  OstrelTexture* texture = ostrel_scene_upload_rgba8(cb, d->pixels, d->width, d->height, d->pitch, d->format,
                                                     d->upload_option, d->premultiplied, d->build_mips, 0);
  if (!texture) {
    std::free(glyphs);
    return 0;
  }
  Ostrel_GpuDebugNameTexture(texture, d->name);
  Fill(atlas, texture, d->width, d->height, d->first, d->glyph_count, d->size, d->line_height, d->ascent, glyphs);
  return 1;
}

// Zeroing at the end makes the atlas empty again, so it can be loaded anew.
void OstrelFontAtlas_Release(OstrelFontAtlas* atlas) {
  if (!atlas) return;
  Ostrel_DestroyTexture(atlas->texture);
  std::free(atlas->glyphs);
  std::memset(atlas, 0, sizeof *atlas);
}
