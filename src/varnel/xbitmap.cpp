/*
 * Owns the pixel storage of 8-bit bitmaps and copies blocks between them. The clipped copies
 * reduce their arguments to a source area and a displacement, clip that against both clip
 * rectangles and hand matching rectangles to the rectangle copy, which clamps again to the real
 * sizes and picks the plain or the transparent row loop. The video blitter stands apart: it works
 * on raw pointers and clips to the logical screen size kept here as shared state.
 */
#include "varnel/xbitmap.h"

#include <cstdlib>
#include <cstring>

#include "varnel/host.h"

// These limit the video blitter only; bitmap allocation and the copies between bitmaps ignore
// them.
static int16_t varnel_logical_width_gbl = 640;
static int16_t varnel_logical_height_gbl = 480;
static uint16_t varnel_video_flags_gbl;

// Reads the old transparent flag, so the struct must be initialised before the first call. The old
// pixel pointer is overwritten without being freed, so a bitmap in use has to be released first.
static int16_t AllocBitmap(VarnelBitmap* bitmap, int16_t width, int16_t height, int32_t extra, bool transparent) {
  if (!bitmap) return 0;
  uint8_t keep_transparent = bitmap->transparent;
  if (width < 0 || height < 0 || extra < 0) {
    xbitmap_Init_Bitmap(bitmap);
    return 0;
  }
  // The extra bytes follow the pixel rows in the same block: 320 x 200 with 1000 extra takes 65000
  // bytes. They leave room for a non-zero bitmap offset.
  size_t size = (size_t)width * (size_t)height + (size_t)extra;
  // malloc(0) may return null, which would look like a failure, so an empty bitmap still gets one
  // byte.
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!pixels) {
    xbitmap_Init_Bitmap(bitmap);
    return 0;
  }
  bitmap->pixels = pixels;
  bitmap->offset = 0;
  xrect_Set_Rect(&bitmap->clip, 0, 0, width, height);
  bitmap->width = width;
  bitmap->height = height;
  // A plain allocation keeps the flag the bitmap had; the Trans variants force it to 1.
  bitmap->transparent = transparent ? 1 : keep_transparent;
  return 1;
}

int16_t xbitmap_Alloc_System_Bitmap(VarnelBitmap* b, int16_t w, int16_t h) { return AllocBitmap(b, w, h, 0, false); }
int16_t xbitmap_Alloc_Bitmap(VarnelBitmap* b, int16_t w, int16_t h) { return AllocBitmap(b, w, h, 0, false); }
int16_t xbitmap_Alloc_Trans_System_Bitmap(VarnelBitmap* b, int16_t w, int16_t h) {
  return AllocBitmap(b, w, h, 0, true);
}
int16_t xbitmap_Alloc_Trans_Bitmap(VarnelBitmap* b, int16_t w, int16_t h) { return AllocBitmap(b, w, h, 0, true); }
int16_t xbitmap_Alloc_Extra_System_Bitmap(VarnelBitmap* b, int16_t w, int16_t h, int32_t extra) {
  return AllocBitmap(b, w, h, extra, false);
}
int16_t xbitmap_Alloc_Extra_Bitmap(VarnelBitmap* b, int16_t w, int16_t h, int32_t extra) {
  return AllocBitmap(b, w, h, extra, false);
}
int16_t xbitmap_Alloc_Extra_Trans_System_Bitmap(VarnelBitmap* b, int16_t w, int16_t h, int32_t extra) {
  return AllocBitmap(b, w, h, extra, true);
}
int16_t xbitmap_Alloc_Extra_Trans_Bitmap(VarnelBitmap* b, int16_t w, int16_t h, int32_t extra) {
  return AllocBitmap(b, w, h, extra, true);
}

void xbitmap_Init_Bitmap(VarnelBitmap* bitmap) {
  if (bitmap) *bitmap = VarnelBitmap{};
}

// Clearing the fields leaves pixels null, so a second call does no harm and later locks return
// null.
void xbitmap_Free_Bitmap(VarnelBitmap* bitmap) {
  if (!bitmap) return;
  std::free(bitmap->pixels);
  xbitmap_Init_Bitmap(bitmap);
}

// Nothing is counted or held here, the result is just the address of pixel (0, 0), which is why
// unlocking is empty.
uint8_t* xbitmap_Lock_Bitmap(VarnelBitmap* bitmap) {
  if (!bitmap || !bitmap->pixels) return nullptr;
  return bitmap->pixels + bitmap->offset;
}

// The caller must keep row between 0 and height - 1.
uint8_t* xbitmap_Lock_Bitmap_Line(VarnelBitmap* bitmap, int16_t row) {
  uint8_t* pixels = xbitmap_Lock_Bitmap(bitmap);
  return pixels ? pixels + (ptrdiff_t)row * bitmap->width : nullptr;
}

void xbitmap_Unlock_Bitmap(void) {}

// Starts again from the full bitmap, so calls replace the clip instead of narrowing the previous
// one, and a null rect restores the full clip.
void xbitmap_Set_Bitmap_Clipping(VarnelBitmap* bitmap, const VarnelRect* rect) {
  if (!bitmap) return;
  xrect_Set_Rect(&bitmap->clip, 0, 0, bitmap->width, bitmap->height);
  if (rect) xrect_Clip_Rect(&bitmap->clip, rect);
}

void xbitmap_Max_Bitmap_Clipping(VarnelBitmap* bitmap) {
  if (bitmap) xrect_Set_Rect(&bitmap->clip, 0, 0, bitmap->width, bitmap->height);
}

void xbitmap_Get_Bitmap_Clipping(const VarnelBitmap* bitmap, VarnelRect* out) {
  if (bitmap && out) *out = bitmap->clip;
}

int16_t xbitmap_Clip_Rect_To_Bitmap(const VarnelBitmap* bitmap, VarnelRect* rect) {
  if (!bitmap || !rect) return 0;
  return xrect_Clip_Rect(rect, &bitmap->clip);
}

// Counted in bytes. It must leave width x height bytes between the locked address and the end of
// the block.
void xbitmap_Set_Bitmap_Offset(VarnelBitmap* bitmap, int32_t offset) {
  if (bitmap) bitmap->offset = offset;
}

int32_t xbitmap_Get_Bitmap_Offset(const VarnelBitmap* bitmap) { return bitmap ? bitmap->offset : 0; }

// Ignores the clip rectangle and clears width x height bytes from the offset; extra bytes beyond
// those keep their contents.
void xbitmap_Erase_Bitmap(VarnelBitmap* bitmap) {
  uint8_t* pixels = xbitmap_Lock_Bitmap(bitmap);
  if (pixels && bitmap->width > 0 && bitmap->height > 0)
    std::memset(pixels, 0, (size_t)bitmap->width * (size_t)bitmap->height);
}

// Clips the source area to the source's clip, places it with the given
// displacement, clips that to the destination's clip and copies.
static int16_t ClippedCopy(VarnelBitmap* destination, const VarnelBitmap* source, const VarnelRect* area, int16_t dx,
                           int16_t dy) {
  if (!destination || !source || !area) return 0;
  VarnelRect from = *area;
  if (!xrect_Clip_Rect(&from, &source->clip)) return 0;
  VarnelRect placed = from;
  xrect_Offset_Rect(&placed, dx, dy);
  VarnelRect to = placed;
  if (!xrect_Clip_Rect(&to, &destination->clip)) return 0;
  // Whatever the destination clip cut off at the left and top is skipped in the source too. With
  // source columns 0 to 10, dx -3 and a clip starting at 0, placed is -3 to 7 and to is 0 to 7, so
  // from.left becomes 3 and from.right 3 + 7 = 10. The right and bottom edges need the corrected
  // left and top, so they come after.
  from.left = (int16_t)(from.left + to.left - placed.left);
  from.top = (int16_t)(from.top + to.top - placed.top);
  from.right = (int16_t)(from.left + (to.right - to.left));
  from.bottom = (int16_t)(from.top + (to.bottom - to.top));
  xbitmap_Copy_Bitmap_Rect(destination, source, &to, &from);
  return 1;
}

// Here (x, y) is where the source's own pixel (0, 0) lands, even if the source clip hides that
// pixel.
int16_t xbitmap_Copy_Bitmap(VarnelBitmap* destination, const VarnelBitmap* source, int16_t x, int16_t y) {
  if (!source) return 0;
  VarnelRect whole;
  xrect_Set_Rect(&whole, 0, 0, source->width, source->height);
  return ClippedCopy(destination, source, &whole, x, y);
}

// Here (x, y) is where the rect's top-left lands: rect->left 20 and x 5 give a displacement of
// -15.
int16_t xbitmap_Copy_Bitmap_Portion(VarnelBitmap* destination, const VarnelBitmap* source, const VarnelRect* rect,
                                    int16_t x, int16_t y) {
  if (!rect) return 0;
  return ClippedCopy(destination, source, rect, (int16_t)(x - rect->left), (int16_t)(y - rect->top));
}

// Here the top-left of the source's clip lands on (x, y), so a clip starting at column 10 and x 50
// give a displacement of 40.
int16_t xbitmap_Copy_Bitmap_Offset_Clip(VarnelBitmap* destination, const VarnelBitmap* source, int16_t x, int16_t y) {
  if (!source) return 0;
  return ClippedCopy(destination, source, &source->clip, (int16_t)(x - source->clip.left),
                     (int16_t)(y - source->clip.top));
}

int16_t xbitmap_Copy_Bitmap_Clip(VarnelBitmap* destination, const VarnelBitmap* source, int16_t x, int16_t y) {
  return xbitmap_Copy_Bitmap_Offset_Clip(destination, source, x, y);
}

void xbitmap_Copy_Bitmap_Rect(VarnelBitmap* destination, const VarnelBitmap* source, const VarnelRect* destination_rect,
                              const VarnelRect* source_rect) {
  if (!destination || !source || !destination_rect || !source_rect) return;
  uint8_t* to = xbitmap_Lock_Bitmap(destination);
  const uint8_t* from = source->pixels ? source->pixels + source->offset : nullptr;
  if (!to || !from) return;
  int32_t dx = destination_rect->left, dy = destination_rect->top;
  int32_t sx = source_rect->left, sy = source_rect->top;
  int32_t w = destination_rect->right - destination_rect->left;
  int32_t h = destination_rect->bottom - destination_rect->top;
  // Keep both blocks inside their bitmaps, whatever clip the caller set.
  int32_t cut = 0;
  // The larger overhang is cut from both blocks to keep them aligned: dx -4 and sx -6 give a cut
  // of 6, leaving dx 2, sx 0 and w smaller by 6.
  if (dx < 0) cut = -dx;
  if (sx < 0 && -sx > cut) cut = -sx;
  dx += cut, sx += cut, w -= cut;
  cut = 0;
  if (dy < 0) cut = -dy;
  if (sy < 0 && -sy > cut) cut = -sy;
  dy += cut, sy += cut, h -= cut;
  if (dx + w > destination->width) w = destination->width - dx;
  if (sx + w > source->width) w = source->width - sx;
  if (dy + h > destination->height) h = destination->height - dy;
  if (sy + h > source->height) h = source->height - sy;
  if (w < 1 || h < 1) return;
  uint8_t* d = to + (ptrdiff_t)dy * destination->width + dx;
  const uint8_t* s = from + (ptrdiff_t)sy * source->width + sx;
  // Only the source's flag decides; the destination's is not consulted.
  if (source->transparent)
    xbitmap_Copy_Trans_Bitmap_Data(destination->width, (int16_t)h, w, source->width, d, s);
  else
    xbitmap_Copy_Bitmap_Data(destination->width, (int16_t)h, w, source->width, d, s);
}

void xbitmap_Copy_Bitmap_Data(int32_t destination_pitch, int16_t rows, int32_t length, int32_t source_pitch,
                              uint8_t* destination, const uint8_t* source) {
  if (length < 1 || !destination || !source) return;
  for (int16_t r = 0; r < rows; ++r) {
    // memmove allows source and destination to overlap within a row, as in a sideways copy inside
    // one bitmap.
    std::memmove(destination, source, (size_t)length);
    destination += destination_pitch;
    source += source_pitch;
  }
}

void xbitmap_Copy_Trans_Bitmap_Data(int32_t destination_pitch, int16_t rows, int32_t length, int32_t source_pitch,
                                    uint8_t* destination, const uint8_t* source) {
  if (length < 1 || !destination || !source) return;
  for (int16_t r = 0; r < rows; ++r) {
    // Source bytes 0, 7, 0, 9 over 1, 2, 3, 4 leave 1, 7, 3, 9.
    for (int32_t i = 0; i < length; ++i)
      if (source[i]) destination[i] = source[i];
    destination += destination_pitch;
    source += source_pitch;
  }
}

void Raster_BlitIndexed8Clipped(uint8_t* destination, int32_t destination_pitch, int32_t destination_height,
                                const uint8_t* source, int32_t width, int32_t height, int32_t source_pitch, int32_t x,
                                int32_t y, int32_t mode) {
  if (!destination || !source) return;
  // Bit 0 and the bits above 3 are ignored: mode 3 acts as 2, while mode 4 is logged and refused.
  int32_t kind = mode & 0x0E;
  if (kind != VARNEL_RASTER_PLAIN && kind != VARNEL_RASTER_DOUBLE) {
    varnel_host_log(VARNEL_LOG_ERROR, "unsupported Varnel raster mode %d\n", (int)kind);
    return;
  }
  int32_t logical_w = varnel_logical_width_gbl, logical_h = varnel_logical_height_gbl;
  int32_t top = 0;
  // The destination's own size bounds the logical screen too.
  if (kind == VARNEL_RASTER_PLAIN) {
    if (logical_w > destination_pitch) logical_w = destination_pitch;
    if (logical_h > destination_height) logical_h = destination_height;
  } else {
    // With 480 destination rows and 200 logical rows, top is (480 - 400) / 2 = 40. If the doubled
    // picture is taller than the destination, top becomes 0 and the height limit below is reduced
    // instead.
    top = (destination_height - 2 * logical_h) / 2;
    if (top < 0) top = 0;
    if (2 * logical_w > destination_pitch) logical_w = destination_pitch / 2;
    if (top + 2 * logical_h > destination_height) logical_h = (destination_height - top) / 2;
  }
  // Cutting the left edge moves the source along with it: x -5 and width 20 become x 0 and width
  // 15, starting 5 pixels further in. The right edge is tested afterwards, with the corrected
  // values.
  if (x < 0) {
    source += -x;
    width += x;
    x = 0;
  }
  if (x + width > logical_w) width = logical_w - x;
  if (y < 0) {
    source += (ptrdiff_t)-y * source_pitch;
    height += y;
    y = 0;
  }
  if (y + height > logical_h) height = logical_h - y;
  if (width < 1 || height < 1) return;
  if (kind == VARNEL_RASTER_PLAIN) {
    uint8_t* d = destination + (ptrdiff_t)y * destination_pitch + x;
    for (int32_t r = 0; r < height; ++r) {
      std::memcpy(d, source, (size_t)width);
      d += destination_pitch;
      source += source_pitch;
    }
    return;
  }
  for (int32_t r = 0; r < height; ++r) {
    // x and y count logical pixels, so both are doubled: with top 40 and y 10, the first source
    // row fills destination rows 60 and 61.
    uint8_t* d0 = destination + (ptrdiff_t)(top + 2 * (y + r)) * destination_pitch + 2 * x;
    uint8_t* d1 = d0 + destination_pitch;
    for (int32_t c = 0; c < width; ++c) {
      uint8_t v = source[c];
      d0[2 * c] = d0[2 * c + 1] = v;
      d1[2 * c] = d1[2 * c + 1] = v;
    }
    source += source_pitch;
  }
}

// The size is stored whether the mode goes on or off, so a caller switching it off must also pass
// the size to return to. The host is told last, when size and flag are both up to date.
void xbitmap_Set_VGA_Compatibility_Mode(int16_t on, int16_t width, int16_t height) {
  varnel_logical_width_gbl = width;
  varnel_logical_height_gbl = height;
  if (on)
    varnel_video_flags_gbl |= VARNEL_VIDEO_VGA_COMPATIBLE;
  else
    varnel_video_flags_gbl &= (uint16_t)~VARNEL_VIDEO_VGA_COMPATIBLE;
  varnel_host_video_logical_size_changed(width, height);
}

int16_t xbitmap_Get_Logical_Width(void) { return varnel_logical_width_gbl; }
int16_t xbitmap_Get_Logical_Height(void) { return varnel_logical_height_gbl; }
uint16_t xbitmap_Get_Video_Flags(void) { return varnel_video_flags_gbl; }

// Repeats the initial values of the variables above, so the two places must be changed together.
void xbitmap_Reset_Logical_Screen(void) {
  varnel_logical_width_gbl = 640;
  varnel_logical_height_gbl = 480;
  varnel_video_flags_gbl = 0;
}
