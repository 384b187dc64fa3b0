/*
 * Builds a model texture's index pixels and shade tables from 24-bit pixels, and turns a 16-bit
 * shade table into a colour-key palette. The builder first gathers up to 256 colours while it
 * writes the indices, then shades each of them at 16 levels. It searches the software palette,
 * which therefore has to be filled beforehand. The filter rewrites row 0 and the marker entries of
 * its table in place.
 */
#include "game98/render/model_texture.h"

#include <cstring>
#include <vector>

#include "game98/opt/opt_model_texture.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/std3d.h"

// Both branches work in 256ths and meet at k = 8, which returns x itself. Component 31 at level 0
// gives 3968 >> 8 = 15; component 10 at level 12 gives (2560 + 2688) >> 8 = 20.
int32_t ModelTexture_ShadeComponent(int32_t x, int32_t k) {
  if (k < 8) return (128 * x + 16 * x * k) >> 8;
  return (256 * x + (31 - x) * (k - 8) * 32) >> 8;
}

// The entry of palette[start, end) (triplets) nearest the colour by squared
// distance, the lowest index among equals; the same rule as the software
// frame's search.
static int32_t Nearest(const uint8_t* palette, int32_t start, int32_t end, int32_t r, int32_t g, int32_t b) {
  int32_t best = start, bestDistance = INT32_MAX;
  for (int32_t i = start; i < end; ++i) {
    int32_t dr = palette[i * 3] - r, dg = palette[i * 3 + 1] - g, db = palette[i * 3 + 2] - b;
    int32_t distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

void ModelTexture_BuildPalettedShadeTable(uint8_t* out, const uint8_t* rgb24, uint32_t width, uint32_t height) {
  const size_t pixels = (size_t)width * height;
  uint8_t palette[256 * 3] = {};
  int32_t entries = 0;
  // Each 5-bit colour met so far: its entry + 1 (0 not met yet). An exact
  // match is the nearest entry; a colour met while the palette was full
  // keeps the nearest entry found then, as the palette no longer changes.
  std::vector<uint16_t> known(32768, 0);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb24 + i * 3;
    int32_t r = p[2] >> 3, g = p[1] >> 3, b = p[0] >> 3;
    uint16_t& slot = known[(size_t)(r << 10 | g << 5 | b)];
    if (!slot) {
      if (entries < 256) {
        palette[entries * 3] = (uint8_t)r, palette[entries * 3 + 1] = (uint8_t)g, palette[entries * 3 + 2] = (uint8_t)b;
        // Slots are 16 bits wide because the last entry, 255, is stored as 256.
        slot = (uint16_t)(++entries);
      } else {
        slot = (uint16_t)(Nearest(palette, 0, 256, r, g, b) + 1);
      }
    }
    out[i] = (uint8_t)(slot - 1);
  }

  // The tables follow the pixels directly, so `out` needs width x height + 12288 bytes.
  uint8_t* shades = out + pixels;
  uint8_t* colours = shades + MODEL_TEXTURE_SHADE_BYTES;
  for (int32_t k = 0; k < 16; ++k) {
    for (int32_t j = 0; j < 256; ++j) {
      int32_t r = ModelTexture_ShadeComponent(palette[j * 3], k);
      int32_t g = ModelTexture_ShadeComponent(palette[j * 3 + 1], k);
      int32_t b = ModelTexture_ShadeComponent(palette[j * 3 + 2], k);
      // Doubling brings a 5-bit component to the palette's 6-bit scale, so 31 searches for 62.
      shades[k * 256 + j] = (uint8_t)Nearest(g_swPalette, 64, 256, r * 2, g * 2, b * 2);
      // Green's five bits fill the top of its six-bit field, whose lowest bit stays 0.
      uint16_t colour = (uint16_t)(r << 11 | g << 6 | b);
      // Copied bytewise because an odd pixel count puts this table at an odd offset.
      std::memcpy(colours + (size_t)(k * 256 + j) * 2, &colour, 2);
    }
  }
}

// Each colour's test reads only its own entry of row 0 and rows 1 to 6, so the entries already
// replaced do not disturb it. A second run on the same table would compare against the replaced
// row.
void ModelTexture_FilterHardwarePalette(uint16_t* t) {
  if (g_modelTextureQuality != 2) {
    t[MODEL_TEXTURE_KEY_COUNT] = 0;
    return;
  }
  auto split = [](uint16_t c, int32_t* r, int32_t* g, int32_t* b) {
    *r = c >> 11;
    *g = (c >> 6) & 31;
    *b = c & 31;
  };
  int32_t first = 0xffff, count = 0;
  for (int32_t j = 0; j < 256; ++j) {
    int32_t r, g, b;
    split(t[j], &r, &g, &b);
    // Near black: (3, 3, 3) gives 27 and is transparent, (4, 4, 0) gives 32 and is not.
    bool transparent = r * r + g * g + b * b < 32;
    for (int32_t level = 1; level <= 6 && !transparent; ++level) {
      int32_t lr, lg, lb;
      split(t[256 * level + j], &lr, &lg, &lb);
      int32_t dr = lr - r, dg = lg - g, db = lb - b;
      // A shift of 4 in one channel gives 16 and still passes; a shift of 5 gives 25 and makes the
      // entry transparent.
      transparent = dr * dr + dg * dg + db * db > 16;
    }
    if (transparent) {
      t[j] = 0;
      if (first == 0xffff) first = j;
      ++count;
    } else {
      t[j] = t[2560 + j];
    }
  }
  // Written after the loop because this marker lies in row 1, at the entry that colour 0 reads as
  // its level 1.
  t[MODEL_TEXTURE_KEY_FIRST] = (uint16_t)first;
  t[MODEL_TEXTURE_KEY_COUNT] = (uint16_t)(count == 256 ? 0 : count);
}

int32_t ModelTexture_IsHardwareFormat555(void) {
  RenderSceneDevice device = {};
  std3D_DescribeDevice(&device);
  return device.opaqueFormat555 ? 1 : 0;
}
