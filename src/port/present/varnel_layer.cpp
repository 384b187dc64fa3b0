#include "port/present/varnel_layer.h"

#include <cstring>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "port/present/presentation.h"
#include "varnel/xsurface.h"

static uint32_t generation;
static uint64_t previous_generation;
static uint8_t palette[256 * 4];
static uint8_t palette_source[256 * 3];
static int palette_converted;
static uint32_t conversions;
// The pixels last submitted (the VGA frame is 320x200).
static uint8_t held_pixels[320 * 240];
static int32_t held_width, held_height;
// What the last change of generation changed: the frame region that differs
// from the pixels of generation `changed_since` (width 0: all of it).
static uint32_t changed_since;
static OstrelRect changed;

void KsVarnelLayer_Init(void) {
  generation = 0;
  palette_converted = 0;
  conversions = 0;
  held_width = held_height = 0;
  changed_since = 0;
  changed = OstrelRect{0, 0, 0, 0};
}

void KsVarnelLayer_Shutdown(void) { KsVarnelLayer_Init(); }

static uint32_t NextGeneration(uint32_t value) { return value == 0xFFFFFFFFu ? 1 : value + 1; }

// Whether the frame's pixels are those held from the last submission; when
// not, `*region` is the bounding box of the pixels that differ (width 0
// when all may: another size, nothing held) and the frame is held now. A
// frame larger than the hold never compares equal.
static bool HoldPixels(const VarnelPresentedFrame& frame, OstrelRect* region) {
  *region = OstrelRect{0, 0, 0, 0};
  const size_t row = (size_t)frame.width;
  if (frame.width <= 0 || frame.height <= 0 || frame.pitch < frame.width ||
      row * (size_t)frame.height > sizeof held_pixels) {
    held_width = held_height = 0;
    return false;
  }
  if (held_width == frame.width && held_height == frame.height) {
    int32_t x0 = frame.width, x1 = -1, y0 = frame.height, y1 = -1;
    for (int32_t y = 0; y < frame.height; ++y) {
      const uint8_t* held = held_pixels + (size_t)y * row;
      const uint8_t* now = frame.pixels + (size_t)y * (size_t)frame.pitch;
      if (std::memcmp(held, now, row) == 0) continue;
      int32_t first = 0, last = frame.width - 1;
      while (held[first] == now[first]) ++first;
      while (held[last] == now[last]) --last;
      x0 = first < x0 ? first : x0;
      x1 = last > x1 ? last : x1;
      y0 = y < y0 ? y : y0;
      y1 = y;
    }
    if (y1 < 0) return true;
    *region = OstrelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  for (int32_t y = 0; y < frame.height; ++y)
    std::memcpy(held_pixels + (size_t)y * row, frame.pixels + (size_t)y * (size_t)frame.pitch, row);
  held_width = frame.width;
  held_height = frame.height;
  return false;
}

void KsVarnelLayer_Submit(void) {
  if (!KS_PRESENTATION(frontend_display)() || Ostrel_FatalErrorRequested()) return;
  VarnelPresentedFrame frame;
  if (!xsurface_Get_Presented_Frame(&frame)) return;
  // The framework's presented generation rises with every committed frame
  // and every palette change, so it cannot tell a new palette from new
  // pixels, nor a redrawn frame from a changed one: the palette is
  // converted when its colours differ, and the content generation moves
  // only when the colours or the pixels differ from those last submitted.
  // The compositor keeps what it uploaded and the window what it showed for
  // as long as pointer and generation stay the same, so a screen whose
  // view frames redraw the same picture (the DOS concourse's bystanders
  // drawing the frames they drew before) is not composed again, as the
  // 1998 front end's retained picture is not; any changed pixel is.
  bool palette_changed = generation == 0;
  if (!palette_converted || std::memcmp(palette_source, frame.palette, sizeof palette_source) != 0) {
    palette_changed = true;
    std::memcpy(palette_source, frame.palette, sizeof palette_source);
    for (int i = 0; i < 256; ++i) {
      for (int k = 0; k < 3; ++k) {
        uint8_t c = frame.palette[3 * i + k] & 63;
        palette[4 * i + k] = (uint8_t)(c << 2 | c >> 4);
      }
      palette[4 * i + 3] = 255;
    }
    palette_converted = 1;
    ++conversions;
  }
  bool pixels_changed = false;
  OstrelRect region = {0, 0, 0, 0};
  if (frame.presented_generation != previous_generation) {
    previous_generation = frame.presented_generation;
    pixels_changed = !HoldPixels(frame, &region);
  }
  if (palette_changed || pixels_changed) {
    // The bystanders' animation changes a few pixels of the frame at a
    // time: the compositor is told where, and draws that region alone.
    changed_since = generation;
    changed = palette_changed ? OstrelRect{0, 0, 0, 0} : region;
    generation = NextGeneration(generation);
  }
  OstrelRect classic;
  KsPresentation_ClassicRect(&classic);
  OstrelPixelLayerDesc layer;
  std::memset(&layer, 0, sizeof layer);
  layer.pixels = frame.pixels;
  layer.width = frame.width;
  layer.height = frame.height;
  layer.pitch = frame.pitch;
  layer.bits_per_pixel = 8;
  layer.format = OSTREL_PIXEL_INDEX8;
  layer.palette = palette;
  layer.content_generation = generation;
  layer.dest_x = classic.x;
  layer.dest_y = classic.y;
  layer.dest_width = classic.width;
  layer.dest_height = classic.height;
  layer.blend_mode = OSTREL_BLEND_OPAQUE;
  layer.filter = OSTREL_FILTER_SHARP;
  layer.partial_updates = 1;
  layer.changed_since = changed_since;
  layer.changed_x = changed.x;
  layer.changed_y = changed.y;
  layer.changed_width = changed.width;
  layer.changed_height = changed.height;
  if (!Ostrel_SubmitPixelLayer(&layer)) Ostrel_RequestFatalRendererError("Varnel VGA frame submission");
}

uint32_t KsVarnelLayer_Generation(void) { return generation; }
uint32_t KsVarnelLayer_PaletteConversions(void) { return conversions; }
