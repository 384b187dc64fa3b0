/*
 * Decodes one registered cockpit image into its record, by the key's kind: a base panel with its
 * view aperture cut out, a font with a computed shadow plane, or one sprite out of a list. The
 * base route parses an archive, copies the panel into a cockpit-sized frame and then clears mask
 * pixels along run-length data. Failures return false and report through the error record; planes
 * this code has already allocated in the image are not freed here.
 */
#include "remaster/assets/hud_decode.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/decode/pnl.h"
#include "ostrel/decode/vrf.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_assets.h"

namespace {

constexpr uint32_t kOwnError = 1;

bool Fail(OstrelDecodeError* error, const char* text) {
  OstrelDecodeError_Set(error, kOwnError, "%s", text);
  return false;
}

// Replaces the second plane by a shadow one pixel right and down of each
// glyph: never under the glyph itself and not below its last row.
void ShadowPlane(OstrelDecodedFont* font) {
  const size_t w = font->atlas_width, h = font->atlas_height;
  std::memset(font->second_plane, 0, w * h);
  for (uint32_t g = 0; g < font->glyph_count; ++g) {
    const OstrelDecodedFontGlyph& glyph = font->glyphs[g];
    if (glyph.height <= 1) continue;
    for (size_t j = 1; j < glyph.height; ++j) {
      // Runs to the width itself, one column past the glyph, so that its last column can cast a
      // shadow too; the atlas edge test below catches glyphs at the border.
      for (size_t k = 1; k <= glyph.width; ++k) {
        const size_t x = glyph.x + k, y = glyph.y + j;
        if (x >= w || y >= h) continue;
        // A set pixel at (10, 0) shades (11, 1), provided that one is clear.
        const bool above_left = font->first_plane[(y - 1) * w + (x - 1)] != 0;
        const bool here = font->first_plane[y * w + x] != 0;
        font->second_plane[y * w + x] = above_left && !here ? 255 : 0;
      }
    }
  }
}

bool DecodeFont(KsHudImage* image, const KsRenderAssetSource* source, const KsCockpitDefinition* definition,
                OstrelDecodeError* error) {
  if (source->size < 2) return Fail(error, "Font header is truncated");
  const uint8_t* bytes = static_cast<const uint8_t*>(source->data);
  const uint32_t row_width = definition->screen_width == 320 ? OSTREL_BITMAP_FONT_320 : OSTREL_BITMAP_FONT_640;
  const size_t record = OstrelBitmapFont_RecordSize(row_width, bytes[1]);
  // Trims trailing bytes that do not fill a record: 250 bytes with a record of 100 decode as 200.
  const size_t size = (size_t)source->size - (size_t)source->size % record;
  if (!OstrelBitmapFont_Decode(bytes, size, row_width, 32, &image->font, error)) return false;
  ShadowPlane(&image->font);
  return true;
}

bool DecodeSprite(KsHudImage* image, const KsRenderAssetSource* source, OstrelDecodeError* error) {
  // The key packs two values: 0x00FF0003 means frame 3 with transparent index 255.
  const uint32_t index = image->key.frame & 0xFFFFu;
  const int transparent = (int)(image->key.frame >> 16);
  OstrelPnlList list = {};
  // Asks for index + 1 records, as many as reach the wanted one; a shorter list is caught by the
  // count test.
  if (!OstrelPnl_Parse(source->data, (size_t)source->size, index + 1, &list, error)) return false;
  bool ok = false;
  if (list.count <= index) {
    OstrelDecodeError_Set(error, kOwnError, "PNL frame %u is absent (decoded %u records)", index, list.count);
  } else if (list.bitmaps[index].length == 1 && list.bitmaps[index].data[0] == 0xFF) {
    // An empty record: one fully transparent pixel.
    OstrelIndexedFrame& frame = image->frame;
    frame.indices = (uint8_t*)std::calloc(1, 1);
    frame.mask = (uint8_t*)std::calloc(1, 1);
    frame.width = frame.height = 1;
    ok = frame.indices && frame.mask;
    if (!ok) Fail(error, "Empty sprite allocation failed");
  } else {
    ok = OstrelPnl_DecodeIndexed(list.bitmaps[index].data, (size_t)list.bitmaps[index].length, 0, transparent,
                                 &image->frame, error) != 0;
  }
  OstrelPnl_Free(&list);
  return ok;
}

// A run length of the mask entry; -1 when the data ends inside it.
int32_t RunLength(const uint8_t* data, size_t size, size_t* pos, bool edition98, uint32_t cockpit_width) {
  // A non-zero byte is the run itself, 1 to 255; zero introduces a longer form that depends on
  // edition and width. Apart from the -1, a returned length is at least 1, so the caller's column
  // always advances.
  if (*pos >= size) return -1;
  const uint8_t n = data[(*pos)++];
  if (n != 0) return n;
  if (*pos >= size) return -1;
  const uint32_t m = data[(*pos)++];
  if (!edition98) return (int32_t)m + 256;
  // The increment is taken modulo 256: 0 gives 256, 254 gives 510, and 255 wraps to 255.
  if (cockpit_width == 320) return (int32_t)((m + 1) & 255) + 255;
  if (m == 255) return 511;
  if (m != 0) return (int32_t)m + 256;
  if (*pos >= size) return -1;
  const uint32_t t = data[(*pos)++];
  // A third byte reaches past 511 for wide rows: 0 gives 512, 128 gives 640, and 255 wraps to 511.
  return (int32_t)((t + 1) & 255) + 511;
}

// Clears the aperture's see-through runs from the mask plane.
bool CutAperture(OstrelIndexedFrame* frame, const OstrelVrfEntry* mask, const KsCockpitDefinition* d,
                 OstrelDecodeError* error) {
  const int32_t ax = d->view_rect[0], ay = d->view_rect[1], aw = d->view_rect[2], ah = d->view_rect[3];
  if (ah <= 0) return true;
  const bool edition98 = d->edition_code == 98;
  const uint8_t* data = mask->data;
  const size_t size = mask->length;
  size_t pos = 0;
  for (int32_t row = 0; row < ah; ++row) {
    if (pos >= size) {
      OstrelDecodeError_Set(error, kOwnError, "MASK ends before row %d of %d", row, ah);
      return false;
    }
    // Each row opens with a signed state byte, followed by runs that fill the aperture width. With
    // a width of 10, the bytes 1, 4, 6 clear columns 0 to 3 and keep 4 to 9.
    int8_t state = (int8_t)data[pos++];
    int32_t column = 0;
    while (column < aw) {
      int32_t run = RunLength(data, size, &pos, edition98, d->screen_width);
      if (run > aw - column) {
        if (!edition98) {
          OstrelDecodeError_Set(error, kOwnError, "Invalid MASK run at row %d, column %d (length %d, width %d)", row,
                                column, run, aw);
          return false;
        }
        // Edition 98 cuts an overlong run at the row's end: 300 with 40 columns left becomes 40.
        run = aw - column;
      }
      // The -1 of truncated data passes the test above, since at least one column is left, and is
      // caught here before it could reach memset as a huge size.
      if (run < 0) {
        OstrelDecodeError_Set(error, kOwnError, "Invalid MASK run at row %d, column %d (length %d, width %d)", row,
                              column, -1, aw);
        return false;
      }
      if (state >= 0)
        std::memset(frame->mask + (size_t)(ay + row) * frame->width + (size_t)(ax + column), 0, (size_t)run);
      column += run;
      // Negates the state to switch between clearing and keeping. A state of 0 stays 0, so such a
      // row is cleared throughout.
      state = (int8_t)(uint8_t)(0u - (uint8_t)state);
    }
  }
  return true;
}

bool DecodeBase(KsHudImage* image, const KsRenderAssetSource* source, const KsCockpitDefinition* d,
                OstrelDecodeError* error) {
  OstrelVrfArchive archive = {};
  if (!OstrelVrf_Parse(source->data, (size_t)source->size, &archive, error)) return false;
  OstrelIndexedFrame panel = {};
  bool ok = false;
  const OstrelVrfEntry* panl = OstrelVrf_Find(&archive, OstrelVrf_Tag("PANL"));
  const OstrelVrfEntry* mask = OstrelVrf_Find(&archive, OstrelVrf_Tag("MASK"));
  const uint32_t cw = d->screen_width, ch = d->screen_height;
  const int32_t* a = d->view_rect;
  OstrelIndexedFrame& frame = image->frame;
  if (!panl || !mask) {
    Fail(error, "Missing or duplicate PANL/MASK entry");
  } else if (!OstrelPnl_DecodeIndexed(panl->data, panl->length, 0, -1, &panel, error)) {
  } else if (panel.width > cw || panel.height > ch) {
    OstrelDecodeError_Set(error, kOwnError, "PANL %ux%u exceeds cockpit %ux%u", panel.width, panel.height, cw, ch);
  } else if (cw == 0 || ch == 0 || !(frame.indices = (uint8_t*)std::calloc((size_t)cw * ch, 1)) ||
             !(frame.mask = (uint8_t*)std::calloc((size_t)cw * ch, 1))) {
    Fail(error, "Cockpit bitmap allocation failed");
  } else {
    frame.width = (uint16_t)cw;
    frame.height = (uint16_t)ch;
    // Copied row by row because the strides can differ; a smaller panel sits at the top left, and
    // the rest keeps the zero mask from calloc.
    for (uint32_t y = 0; y < panel.height; ++y) {
      std::memcpy(frame.indices + (size_t)y * cw, panel.indices + (size_t)y * panel.width, panel.width);
      std::memcpy(frame.mask + (size_t)y * cw, panel.mask + (size_t)y * panel.width, panel.width);
    }
    // Compared in 64 bits: the fields are the definition's own i32s.
    if (a[0] < 0 || a[1] < 0 || a[2] < 0 || a[3] < 0 || (int64_t)a[0] + a[2] > (int64_t)cw ||
        (int64_t)a[1] + a[3] > (int64_t)ch) {
      OstrelDecodeError_Set(error, kOwnError, "Cockpit aperture %d,%d %dx%d exceeds %ux%u", a[0], a[1], a[2], a[3],
                            cw, ch);
    } else {
      // CutAperture writes to the mask without bounds checks of its own, so the rectangle must
      // have passed the test above.
      ok = CutAperture(&frame, mask, d, error);
    }
  }
  OstrelIndexedFrame_Free(&panel);
  OstrelVrf_Free(&archive);
  return ok;
}

}  // namespace

bool KsHudDecode_Image(KsHudImage* image, const KsCockpitDefinition* definition, OstrelDecodeError* error) {
  if (!image || !definition) return Fail(error, "Registered image source is unavailable");
  const KsRenderAssetSource* source = KsRenderAssets_Source(image->key.source);
  if (!source || !source->data) return Fail(error, "Registered image source is unavailable");
  switch (image->key.kind) {
    case KS_HUD_IMAGE_BASE:
      return DecodeBase(image, source, definition, error);
    case KS_HUD_IMAGE_FONT:
      return DecodeFont(image, source, definition, error);
    default:
      return DecodeSprite(image, source, error);
  }
}
