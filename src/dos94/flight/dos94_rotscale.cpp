#include "dos94/flight/dos94_rotscale.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_raster.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/render/render_scene.h"
#include "game98/world/flightobj.h"
#include "port/run/run.h"

namespace {

bool Is1993(void) { return Dos94Assets_Version() == 2; }

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// p x q / 65536 formed on magnitudes and rounded, the sign put back, so that
// a negated input gives exactly the negated result.
int64_t MulQ16(int64_t p, int64_t q) {
  const int64_t m = (Abs64(p) * Abs64(q) + 0x8000) >> 16;
  return (p < 0) != (q < 0) ? -m : m;
}

// p x n / d rounded on the magnitude, the sign put back.
int64_t Scale(int64_t p, int64_t n, int64_t d) {
  const int64_t m = (Abs64(p) * n + d / 2) / d;
  return p < 0 ? -m : m;
}

// The source cell of a coordinate in 1/256 pixel: floor for positive values
// and its mirror for negative ones, so that a half turn maps cell c to -c - 1.
int32_t Cell(int64_t v) { return v >= 0 ? static_cast<int32_t>(v >> 8) : -static_cast<int32_t>((-v) >> 8) - 1; }

// One decoded image: its header's box (left and top edge, width and height
// between the edges) and the colour value of every source pixel its rows
// hold (0xFF: none), `columns` x `rows` of them.
struct Image {
  int32_t left, top, width, height;
  int32_t columns, rows;
  uint8_t cells[256 * 256];
};
Image s_image;

// Checks that the rows end with the 0xFF mark inside the bytes.
bool Valid(const uint8_t* image, uint32_t size) {
  if (!image || size < 5) return false;
  uint32_t at = 5;
  for (;;) {
    if (at >= size) return false;
    const uint32_t n = image[at];
    if (n == 0xFF) return true;
    if (size - at < 3 + n) return false;
    at += 3 + n;
  }
}

// Decodes a valid image, mirrored left to right when asked.
void Decode(const uint8_t* image, bool mirrored, Image* out) {
  const int32_t left = static_cast<int8_t>(image[0]), top = static_cast<int8_t>(image[1]);
  const int32_t right = static_cast<int8_t>(image[2]), bottom = static_cast<int8_t>(image[3]);
  const uint8_t transparent = image[4];
  out->left = mirrored ? -right : left;
  out->top = top;
  out->width = right > left ? right - left : 0;
  out->height = bottom > top ? bottom - top : 0;
  // Every run of every row is painted, also where it reaches past the
  // header's right or bottom edge (a row one pixel longer than the edges
  // are apart, as an image whose edges name its first and last column has
  // it): the walk paints a row's runs wherever they end, and only the box
  // the painted pixels are taken from (the corners and a margin) bounds
  // them. Cutting the cells at the edges dropped such an image's last
  // column and row.
  out->columns = out->rows = 0;
  std::memset(out->cells, 0xFF, sizeof out->cells);
  uint32_t at = 5;
  for (int32_t row = 0; image[at] != 0xFF; ++row) {
    const uint32_t n = image[at];
    int32_t x = image[at + (mirrored ? 2 : 1)];
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t p = image[at + 3 + (mirrored ? n - 1 - i : i)];
      const int32_t run = (p & 15) + 1;
      if ((p >> 4) != transparent && row < 256)
        for (int32_t k = x; k < x + run && k < 256; ++k) out->cells[row * 256 + k] = static_cast<uint8_t>(p >> 4);
      x += run;
    }
    out->columns = std::max(out->columns, std::min(x, 256));
    out->rows = std::min(row + 1, 256);
    at += 3 + n;
  }
}

Dos94RotScale* State(void) { return Dos94_display ? &Dos94_display->rotscale : nullptr; }

void Prepare(Dos94RotBlock* b, uint16_t angle) {
  b->valid = 1;
  b->angle = angle;
  const uint16_t folded = angle & 0x3FFF;
  b->steep = folded >= 0x2200 ? 1 : 0;
  b->caseNumber = static_cast<uint8_t>(4 * b->steep + 2 * (((angle >> 15) ^ (angle >> 14)) & 1) + (angle >> 15));
  const uint16_t quarter = static_cast<uint16_t>(angle + 0x4000);
  const int32_t s = g_sinTable[(angle >> 6) & 0x1FF], c = g_sinTable[(quarter >> 6) & 0x1FF];
  b->sine = angle >= 0x8000 ? -s : s;
  b->cosine = quarter >= 0x8000 ? -c : c;
}

// The line record and edge crossings of the painted stretches of box rows
// [y0, y1) x [x0, x1), converted through the colour map on the way.
void EnterPainted(Dos94DisplayWorkspace* w, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  Dos94RasterRegions& r = w->raster;
  const uint16_t n = r.control.nextLine;
  if (n >= r.control.lineIdLimit || n >= DOS94_LINE_RECORDS) return;
  r.control.nextLine = static_cast<uint16_t>(n + 1);
  Dos94RasterLine& line = r.lines[n & 0x7F];
  line = {};
  line.x = static_cast<int16_t>(w->eyeRecord.offset[0] >> 5);
  line.y = static_cast<int16_t>(w->eyeRecord.offset[1] >> 5);
  line.z = static_cast<int16_t>(w->eyeRecord.offset[2] >> 5);
  line.drawTag = r.control.drawTag;
  line.owner = r.control.nextObjectId & 0xFF;
  line.colour = 0;
  const uint16_t key = static_cast<uint16_t>((n + 128) << 8);
  for (int32_t row = y0; row < y1; ++row) {
    uint8_t* p = w->background + row * w->evenWidth;
    for (int32_t x = x0; x < x1;) {
      if (p[x] > 63) {
        ++x;
        continue;
      }
      const int32_t start = x;
      for (; x < x1 && p[x] <= 63; ++x) p[x] = w->rotscale.colours[p[x] & 15];
      Dos94_TRACE2_enterevent(static_cast<uint16_t>(row), key, static_cast<uint16_t>(start), 0);
      if (x < g_flightVpWidth) Dos94_TRACE2_enterevent(static_cast<uint16_t>(row), key, static_cast<uint16_t>(x), 0);
    }
  }
}

// The position of the object a draw tag names, in world units.
void TagPosition(uint16_t tag, int32_t out[3]) {
  if ((tag >> 8) == 0x38) {
    const KsMissionObject& m = g_missionObjects[(tag & 0xFF) % FLIGHTOBJ_MISSION_OBJECTS];
    out[0] = m.missionX * 256, out[1] = m.missionY * 256, out[2] = m.missionZ * 256;
    return;
  }
  const KsFlightObject& o = g_objectTable[(tag & 0xFF) % FLIGHTOBJ_SLOTS];
  out[0] = o.x, out[1] = o.y, out[2] = o.z;
}

// The frame to draw for a request and the scale it takes: 0 when the
// request is skipped.
int RequestFrame(const Dos94ModelSlot* slot, uint32_t type, uint32_t frame, uint16_t* scale, Dos94AssetRef* out) {
  if (*scale > 127 && Dos94Assets_Data(slot->entry)) return Dos94Models_Bitmap(type, frame, out);
  Dos94AssetRef alternate = slot->alternate;
  if (Dos94Assets_Data(alternate)) {
    int16_t frames = 0, start = 0;
    if (!Dos94Models_ReadWord(alternate, 0, &frames) || frame >= static_cast<uint16_t>(frames)) return 0;
    if (!Dos94Models_ReadWord(alternate, 2 + 2ull * frame, &start)) return 0;
    const uint64_t at = static_cast<uint16_t>(start);
    if (at > alternate.size) return 0;
    *scale = static_cast<uint16_t>(*scale * 2);
    return Dos94Assets_Subview(&alternate, at, alternate.size - at, out);
  }
  return Dos94Models_Bitmap(type, frame, out);
}

}  // namespace

// --- The queue --------------------------------------------------------------

void Dos94BitmapQueue_Begin(Dos94BitmapQueue* queue) {
  if (!queue) return;
  queue->count = 0;
  queue->resort = 1;
}

void Dos94_ANIM_add_bitmap_draw(Dos94BitmapQueue* queue, const Dos94BitmapRequest* request) {
  if (!queue || !request || queue->count < 0 || queue->count >= static_cast<int16_t>(DOS94_BITMAP_REQUESTS)) return;
  queue->requests[queue->count++] = *request;
}

int Dos94BitmapQueue_Next(Dos94BitmapQueue* queue, Dos94BitmapRequest* out) {
  if (!queue || !out) return 0;
  const int16_t c = queue->count;
  if (c <= 0) {
    if (c == 0) queue->count = -1;
    return 0;
  }
  queue->count = static_cast<int16_t>(c - 1);
  if (queue->resort) {
    queue->resort = 0;
    for (int16_t i = 0; i + 1 < c; ++i) {
      if (queue->requests[i].depth > queue->requests[i + 1].depth) {
        const Dos94BitmapRequest t = queue->requests[i];
        queue->requests[i] = queue->requests[i + 1];
        queue->requests[i + 1] = t;
        queue->resort = 1;
      }
    }
  }
  *out = queue->requests[c - 1];
  return 1;
}

Dos94BitmapQueue* Dos94BitmapQueue_Workspace(void) { return Dos94_display ? &Dos94_display->bitmaps : nullptr; }
Dos94EyeRecord* Dos94_EyeRecord(void) { return Dos94_display ? &Dos94_display->eyeRecord : nullptr; }

void Dos94_ANIM_sort_and_draw_bitmaps(void) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return;
  Dos94BitmapRequest q = {};
  while (Dos94BitmapQueue_Next(&w->bitmaps, &q)) {
    const uint32_t type = (q.bitmap >> 8) & 0x7F, frame = q.bitmap & 0xFF;
    const Dos94ModelSlot* slot = Dos94Assets_Model(type);
    if (!slot) continue;
    int32_t position[3];
    TagPosition(q.drawTag, position);
    for (int k = 0; k < 3; ++k) w->eyeRecord.offset[k] = position[k] - g_flightCamera.eye[k];
    w->raster.control.drawTag = q.drawTag;
    uint16_t scale = Dos94_ROTSCALE_calcscale(q.depth, slot->size, q.scale);
    Dos94AssetRef image = {};
    if (!RequestFrame(slot, type, frame, &scale, &image)) continue;
    Dos94_ROTSCALE_setmirror(1);
    Dos94_ROTSCALE_preparefastdraw(q.angle, 2);
    Dos94_ROTSCALE_preparecolor(slot->remap);
    const uint8_t* bytes = Dos94Assets_Data(image);
    if (!Dos94_ROTSCALE_rotatescaleimage(q.x, q.y, scale, bytes, bytes ? static_cast<uint32_t>(image.size) : 0)) {
      char message[160];
      std::snprintf(message, sizeof message, "Kestra %d bitmap model %u (%.8s), frame %u: %s", Dos94Assets_Year(),
                    type, slot->name, frame, "invalid bitmap data");
      KsRun_Fail(message);
      return;
    }
  }
}

// --- The drawer ---------------------------------------------------------------

uint16_t Dos94_ROTSCALE_calcscale(int32_t depth, uint16_t base_size, uint16_t scale) {
  uint16_t divisor = 1;
  if (depth >= (1 << 24))
    divisor = static_cast<uint16_t>((depth >> 8) | 0xFF00);
  else if (depth >= 256)
    divisor = static_cast<uint16_t>(depth >> 8);
  const uint32_t result = (static_cast<uint32_t>(static_cast<uint16_t>(base_size / divisor)) * scale) >> 8;
  const uint16_t low = static_cast<uint16_t>(result);
  return low > 1024 ? 1024 : low;
}

void Dos94_ROTSCALE_preparefastdraw(uint16_t angle, uint32_t mode) {
  Dos94RotScale* s = State();
  if (!s) return;
  const uint32_t m = mode < DOS94_ROT_BLOCKS ? mode : 0;
  s->current = static_cast<uint8_t>(m);
  s->prepared = 1;
  Dos94RotBlock& b = s->blocks[m];
  if (!b.valid || b.angle != angle) Prepare(&b, angle);
}

void Dos94_ROTSCALE_preparecolor(const uint8_t colours[16]) {
  Dos94RotScale* s = State();
  if (!s) return;
  if (colours)
    std::memcpy(s->colours, colours, sizeof s->colours);
  else
    for (uint8_t i = 0; i < 16; ++i) s->colours[i] = i;
}

void Dos94_ROTSCALE_setmirror(int16_t mirror) {
  if (Dos94RotScale* s = State()) s->mirror = mirror;
}

const Dos94RotBlock* Dos94_ROTSCALE_currentblock(void) {
  const Dos94RotScale* s = State();
  return s ? &s->blocks[s->current] : nullptr;
}

void Dos94_ROTSCALE_adjustedcorner(const Dos94RotBlock* block, uint16_t scale, int32_t dx, int32_t dy,
                                   int32_t* out_x, int32_t* out_y) {
  int32_t d = (Abs(dx) * scale + 128) >> 8;
  int32_t e = (scale * ((Abs(dy) * 282 + 128) >> 8) + 128) >> 8;
  if (dx < 0) d = -d;
  if (dy < 0) e = -e;
  const int64_t x = MulQ16(d, block->cosine) + MulQ16(e, block->sine);
  const int64_t v = MulQ16(d, block->sine) - MulQ16(e, block->cosine);
  *out_x = static_cast<int32_t>(x);
  const int64_t y = (Abs64(v) * 233 + 128) >> 8;
  *out_y = static_cast<int32_t>(v < 0 ? -y : y);
}

int Dos94_ROTSCALE_rotatescaleimage(int32_t x, int32_t y, uint16_t scale, const uint8_t* image, uint32_t size) {
  if (!Valid(image, size)) return 0;
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return 1;
  Dos94RotScale& s = w->rotscale;
  if (!s.prepared) Dos94_ROTSCALE_preparefastdraw(0, 0);
  const Dos94RotBlock& b = s.blocks[s.current];
  Decode(image, s.mirror < 0, &s_image);
  const Image& im = s_image;
  if (scale == 0 || im.width == 0 || im.height == 0) return 1;
  // The box of the four corners with a margin, clipped to the view.
  const int32_t margin = Is1993() ? 2 : 4;
  const int32_t cx[4] = {im.left, im.left + im.width, im.left + im.width, im.left};
  const int32_t cy[4] = {im.top, im.top, im.top + im.height, im.top + im.height};
  int32_t minX = 0x7FFFFFFF, maxX = -0x7FFFFFFF, minY = 0x7FFFFFFF, maxY = -0x7FFFFFFF;
  for (int i = 0; i < 4; ++i) {
    int32_t ox, oy;
    Dos94_ROTSCALE_adjustedcorner(&b, scale, cx[i], cy[i], &ox, &oy);
    minX = ox < minX ? ox : minX, maxX = ox > maxX ? ox : maxX;
    minY = oy < minY ? oy : minY, maxY = oy > maxY ? oy : maxY;
  }
  const int32_t width = g_flightVpWidth < w->evenWidth ? g_flightVpWidth : w->evenWidth;
  const int32_t height = g_flightVpHeight, top = g_flightVpMaxY;
  // Screen columns [x0, x1) and background rows [y0, y1) (row = top - mirrored y).
  int32_t x0 = x + minX - margin, x1 = x + maxX + margin + 1;
  int32_t y0 = top - (y + maxY + margin), y1 = top - (y + minY - margin) + 1;
  x0 = x0 < 0 ? 0 : x0, y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > width ? width : x1, y1 = y1 > height ? height : y1;
  if (x0 >= x1 || y0 >= y1 || static_cast<int64_t>(y1) * w->evenWidth > DOS94_BACKGROUND_BYTES) return 1;
  // Every pixel of the box takes the source pixel under its centre: the
  // screen offset in 1/256 pixel is turned back and unscaled. The anchor is
  // the top-left corner of its pixel, so that the walk's first line (the
  // anchor plus the top-left corner's offset) is the image's first row; the
  // centre of mirrored line L lies half a line below L.
  for (int32_t row = y0; row < y1; ++row) {
    const int64_t sy = (2 * static_cast<int64_t>(top - row - y) - 1) * 128;
    const int64_t v = Scale(sy, 256, 233);
    uint8_t* out = w->background + row * w->evenWidth;
    for (int32_t px = x0; px < x1; ++px) {
      const int64_t sx = (2 * static_cast<int64_t>(px - x) + 1) * 128;
      const int64_t d = MulQ16(sx, b.cosine) + MulQ16(v, b.sine);
      const int64_t e = MulQ16(sx, b.sine) - MulQ16(v, b.cosine);
      const int32_t col = Cell(Scale(d, 256, scale)) - im.left;
      const int32_t line = Cell(Scale(e, 65536, 282ll * scale)) - im.top;
      if (col < 0 || col >= im.columns || line < 0 || line >= im.rows) continue;
      const uint8_t c = im.cells[line * 256 + col];
      if (c != 0xFF) out[px] = c;
    }
  }
  EnterPainted(w, x0, x1, y0, y1);
  return 1;
}
