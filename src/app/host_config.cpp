/*
 * Supplies the start-up values the engine takes from this program, the path of its resource folder
 * and a window icon drawn in memory. The icon is built on the first request into one static buffer
 * and handed out again after that, so callers share it and must not free it. The descriptor
 * receives the resource root as a bare pointer, so the string in the options must outlive its use.
 */
#include "app/host_config.h"

#include <cmath>
#include <cstring>

#include "app/launch_options.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/paths.h"

void KsHostConfig_InitOstrel(const KsLaunchOptions* options, OstrelInitDesc* out) {
  std::memset(out, 0, sizeof *out);
  out->organisation = "Fernhollow";
  out->application = "Vantis";
  out->asset_root = nullptr;
  out->resource_root = options ? options->resource_root : nullptr;
  out->resource_path = "resources";
  out->shader_path = "shaders";
  out->window_title = "Vantis";
  out->icon = KsHostConfig_WindowIcon();
  out->icon_size = KS_WINDOW_ICON_SIZE;
  out->window_width = 0;
  out->window_height = 0;
  out->logical_width = 640;
  out->logical_height = 480;
  out->presentation_mode = 1;
  out->has_clear_color = 1;
  out->clear_color[0] = 0.0f;
  out->clear_color[1] = 0.0f;
  out->clear_color[2] = 0.0f;
  out->clear_color[3] = 1.0f;
}

int KsHostConfig_ResolveResourceRoot(const KsLaunchOptions* options, char* buffer, size_t size) {
  if (options && options->resource_root && options->resource_root[0]) {
    size_t length = std::strlen(options->resource_root);
    // The terminator counts too: a path of 1,024 characters is refused for a 1,024-byte buffer,
    // not cut short.
    if (!buffer || length + 1 > size) return 0;
    std::memcpy(buffer, options->resource_root, length + 1);
    return 1;
  }
  return Ostrel_ApplicationPath("resources", buffer, size);
}

// The icon is drawn once into a BMP with a 108-byte info header and
// bit-field masks, so the alpha channel survives: a navy disc with a pale
// chevron pointing up.
namespace {

const int kIconSide = 64;
// The file header and the info header make 122 bytes. With 64 * 64 * 4 = 16,384 bytes of pixels
// the file is 16,506 bytes long, which is KS_WINDOW_ICON_SIZE; the side and that constant must
// change together.
const uint32_t kPixelOffset = 14 + 108;

uint8_t g_icon[KS_WINDOW_ICON_SIZE];
bool g_iconReady;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t IconPixel(int x, int y) {
  // y counts from the top here.
  double cx = x + 0.5 - kIconSide / 2.0, cy = y + 0.5 - kIconSide / 2.0;
  double r = std::sqrt(cx * cx + cy * cy);
  if (r > 31.0) return 0;
  // The rim fades over its last pixel: a radius of 30.5 gives an alpha of 127.
  uint32_t alpha = r > 30.0 ? (uint32_t)(255 * (31.0 - r)) : 255;
  // Chevron: two strokes meeting at the top centre.
  double d = std::fabs(std::fabs(cx) * 0.9 + (cy + 14.0) * 0.45 - 8.0);
  bool stroke = cy > -18.0 && cy < 18.0 && std::fabs(cx) < 22.0 && d < 3.2 && cy > -14.0 - std::fabs(cx);
  uint32_t red = stroke ? 0xe8 : 0x14, green = stroke ? 0xee : 0x22, blue = stroke ? 0xf4 : 0x3c;
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

void BuildIcon() {
  uint8_t* p = g_icon;
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, KS_WINDOW_ICON_SIZE);
  Put32(p + 10, kPixelOffset);
  uint8_t* info = p + 14;
  Put32(info + 0, 108);
  Put32(info + 4, kIconSide);
  Put32(info + 8, kIconSide);  // bottom-up rows
  Put16(info + 12, 1);
  Put16(info + 14, 32);
  Put32(info + 16, 3);  // bit fields
  Put32(info + 20, kIconSide * kIconSide * 4);
  Put32(info + 24, 2835);
  Put32(info + 28, 2835);
  Put32(info + 40, 0x00ff0000);
  Put32(info + 44, 0x0000ff00);
  Put32(info + 48, 0x000000ff);
  Put32(info + 52, 0xff000000);
  Put32(info + 56, 0x73524742);  // sRGB
  uint8_t* pixels = p + kPixelOffset;
  for (int row = 0; row < kIconSide; ++row) {
    for (int x = 0; x < kIconSide; ++x) {
      // The rows are stored from the bottom up, so row 0 takes the picture's y of 63.
      Put32(pixels + (row * kIconSide + x) * 4, IconPixel(x, kIconSide - 1 - row));
    }
  }
}

}  // namespace

const uint8_t* KsHostConfig_WindowIcon(void) {
  if (!g_iconReady) {
    BuildIcon();
    g_iconReady = true;
  }
  return g_icon;
}
