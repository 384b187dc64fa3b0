// Fuzzes clipped text drawing: a FONT resource from the input is loaded from
// a library, given a spacing and a shadow from the input, and a string (a
// pattern repeated up to 255 times) is printed at a position, under a clip
// and through a print call chosen by the input, into a small canvas. No
// pixel outside the clip may change (the canvas buffer is exactly its size,
// so the sanitizer sees writes past it, and the temporary bitmap is as big
// as its pixels), a print that reports nothing drawn changes no pixel, and
// every handle block is back after the font module is destroyed.
//
// Input: spacing x (2 bytes), x (2), y (2), clip left, top, right, bottom (1
// each), flags (bit 0 shadow, bits 1-2 the print call, bit 3 positions
// taken whole rather than near the canvas), width for the width-taking call
// (2), repeat count (1), pattern length n (1), n pattern bytes, then the
// FONT resource.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "support/varnel_host_fake.h"
#include "support/vrf_writer.h"
#include "varnel/host.h"
#include "varnel/xbitmap.h"
#include "varnel/xcanvas.h"
#include "varnel/xfont.h"
#include "varnel/xmemhdl.h"
#include "varnel/xres.h"

namespace {

constexpr int kW = 64, kH = 48, kHeader = 14;
constexpr uint8_t kBackground = 0xEE;

int16_t Word(const uint8_t* p) { return (int16_t)(p[0] | p[1] << 8); }

vantis_test::VarnelHostFake* Start() {
  static vantis_test::VarnelHostFake host;
  FUZZ_CHECK(varnel_set_host(host.Table()) == 1);
  xres_SetResourcePath("", 1);
  xbitmap_Reset_Logical_Screen();
  FUZZ_CHECK(xcanvas_Create_Canvas_Module() == 1);
  return &host;
}

int ChangedOutside(const uint8_t* pixels, const VarnelRect& clip) {
  int changed = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!xrect_Point_In_Rect(&clip, (int16_t)x, (int16_t)y)) changed += pixels[y * kW + x] != kBackground;
  return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const size_t pattern_size = data[13];
  if (size < kHeader + pattern_size + 12) return 0;  // a FONT header at least
  static vantis_test::VarnelHostFake* host = Start();
  host->log_lines.clear();
  host->log_levels.clear();

  const int16_t spacing = Word(data);
  const uint8_t flags = data[10];
  int16_t x = Word(data + 2), y = Word(data + 4);
  if (!(flags & 8)) {
    // Mostly near the canvas, where the clipping decisions are made.
    x = (int16_t)(x % 160 - 48);
    y = (int16_t)(y % 120 - 36);
  }
  VarnelRect clip;
  xrect_Set_Rect(&clip, (int16_t)(data[6] % kW), (int16_t)(data[7] % kH), (int16_t)(data[8] % (kW + 1)),
                 (int16_t)(data[9] % (kH + 1)));
  if (xrect_Empty_Rect(&clip)) clip = VarnelRect{};
  const int16_t width = Word(data + 11);
  std::string text;
  const char* pattern = reinterpret_cast<const char*>(data + kHeader);
  for (int r = 0; r <= data[12]; ++r) text.append(pattern, pattern_size);
  vantis_test::VrfWriter library;
  library.Add("FONT", "f", data + kHeader + pattern_size, size - kHeader - pattern_size);
  host->PutFile(0, "F.VRF", library.Build());

  const int32_t handles = xmemhdl_Count_Handles();
  xfont_Create_Font_Module();
  VarnelResFile* file = xres_Open_Resource("F.VRF");
  FUZZ_CHECK(file != nullptr);
  if (xfont_Res_Font(file, "f")) {
    xfont_Set_FontID_Spacing(0, spacing, 1);
    if (flags & 1) xfont_Enable_FontID_Shadow(0);
    xfont_Set_FontID_Shadow_Color(0, 0x21);
    xfont_Set_FontID_Bold_Color(0, 0x22);
    VarnelBitmap canvas{};
    FUZZ_CHECK(xbitmap_Alloc_Bitmap(&canvas, kW, kH));
    FUZZ_CHECK(xcanvas_Push_Bitmap_Canvas(&canvas));
    std::memset(canvas.pixels, kBackground, kW * kH);
    xcanvas_Set_Drawing_Canvas_Clip(&clip);
    int16_t drawn = 0;
    switch ((flags >> 1) & 3) {
      case 0:
        drawn = xfont_Print_Clipped_Text(text.c_str(), x, y, 0, 0x20);
        break;
      case 1: {
        VarnelRect around;
        xrect_Set_Rect(&around, x, y, (int16_t)(x + (int16_t)(data[6] % 80)), (int16_t)(y + (int16_t)(data[7] % 60)));
        drawn = xfont_Print_Centered_Text(text.c_str(), &around, 0, 0x20);
        break;
      }
      default:
        drawn = xfont_Draw_Clipped_Text(text.c_str(), x, y, width, xfont_Resolve_FontID(0), 0, 0x20);
        break;
    }
    FUZZ_CHECK(ChangedOutside(canvas.pixels, clip) == 0);
    if (!drawn) FUZZ_CHECK(ChangedOutside(canvas.pixels, VarnelRect{}) == 0);
    FUZZ_CHECK(xcanvas_Pop_Bitmap_Canvas());
    xbitmap_Free_Bitmap(&canvas);
  }
  xres_Close_Resource(file);
  xfont_Destroy_Font_Module();
  FUZZ_CHECK(xmemhdl_Count_Handles() == handles);
  return 0;
}
