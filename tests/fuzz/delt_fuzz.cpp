// Fuzzes the DELT image check and every DELT decoder: an image that passes
// the check is drawn plainly, in one colour, mirrored and scaled, at a
// position and under a clip taken from the input, into a small canvas; no
// decoder may write outside the clip (the canvas buffer is exactly its size,
// so the sanitizer sees writes past it; pixels outside the clip are checked).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "varnel/xbitmap.h"
#include "varnel/xcanvas.h"
#include "varnel/xcolor.h"
#include "varnel/xdelta.h"
#include "varnel/xflip.h"
#include "varnel/xscale.h"

namespace {

constexpr int kW = 64, kH = 48;

int16_t Word(const uint8_t* p) { return (int16_t)(p[0] | p[1] << 8); }

void CheckOutsideClip(const uint8_t* pixels, const VarnelRect& clip) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!xrect_Point_In_Rect(&clip, (int16_t)x, (int16_t)y)) FUZZ_CHECK(pixels[y * kW + x] == 0xEE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  int16_t x = (int16_t)(Word(data) % 200), y = (int16_t)(Word(data + 2) % 200);
  VarnelRect clip;
  xrect_Set_Rect(&clip, (int16_t)(data[4] % kW), (int16_t)(data[5] % kH), (int16_t)(data[6] % (kW + 1)),
                 (int16_t)(data[7] % (kH + 1)));
  int16_t scale_x = (int16_t)(Word(data + 8) % 1200), scale_y = (int16_t)(Word(data + 10) % 1200);
  std::vector<uint8_t> image(data + 12, data + size);  // exactly the image's bytes
  if (!xdelta_Check_Image(image.data(), (uint32_t)image.size(), nullptr, 0)) return 0;

  static bool started = xcanvas_Create_Canvas_Module() != 0;
  FUZZ_CHECK(started);
  VarnelBitmap canvas{};
  FUZZ_CHECK(xbitmap_Alloc_Bitmap(&canvas, kW, kH));
  FUZZ_CHECK(xcanvas_Push_Bitmap_Canvas(&canvas));
  const uint8_t* lines = image.data() + VARNEL_DELT_HEADER;
  VarnelDeltHeader h = xdelta_Get_Header(image.data());
  VarnelRect inner = clip;
  if (xrect_Empty_Rect(&inner)) inner = VarnelRect{};
  for (int pass = 0; pass < 5; ++pass) {
    std::memset(canvas.pixels, 0xEE, kW * kH);
    xcanvas_Set_Drawing_Canvas_Clip(&inner);
    VarnelRect rect, cut;
    xdelta_Get_Image_Rect(image.data(), x, y, &rect);
    cut = rect;
    bool visible = xrect_Clip_Rect(&cut, &inner);
    bool inside = visible && xrect_Equal_Rect(&cut, &rect);
    switch (pass) {
      case 0:
        if (inside) xdelta_Delta_Image(x, y, lines);
        else if (visible) xdelta_Delta_Clip(x, y, lines);
        break;
      case 1:
        if (inside) xcolor_Delta_Color_Image(lines, x, y, 9);
        else if (visible)
          xcolor_Delta_Color_Clip(lines, x, y, inner.left, inner.top, (int16_t)(inner.right - 1),
                                  (int16_t)(inner.bottom - 1), 9);
        break;
      case 2:
      case 3: {
        // Mirrored about the image's own bounds, one or both ways.
        int16_t axis_x = (int16_t)(h.left + h.right), axis_y = (int16_t)(h.top + h.bottom);
        int16_t mirror_y = pass == 3;
        if (inside) xflip_Delta_Flip(lines, x, y, axis_x, axis_y, 1, mirror_y);
        else if (visible)
          xflip_Delta_Clip_Flip(lines, x, y, axis_x, axis_y, 1, mirror_y, inner.left, inner.top,
                                (int16_t)(inner.right - 1), (int16_t)(inner.bottom - 1));
        break;
      }
      case 4:
        if (!xrect_Empty_Rect(&inner))
          xscale_Scale_Delta_Clip(lines, x, y, (int16_t)(h.right - h.left + 1), (int16_t)(h.bottom - h.top + 1),
                                  h.left, h.top, scale_x, scale_y, inner.left, inner.top, (int16_t)(inner.right - 1),
                                  (int16_t)(inner.bottom - 1));
        break;
    }
    CheckOutsideClip(canvas.pixels, inner);
  }
  FUZZ_CHECK(xcanvas_Pop_Bitmap_Canvas());
  xbitmap_Free_Bitmap(&canvas);
  return 0;
}
