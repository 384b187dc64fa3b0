#include "game98/render/std3d_texture.h"

#include <cstring>

Std3DTextureFormat g_std3DTextureFormats[STD3D_MAX_TEXTURE_FORMATS];
int32_t g_std3DNumTextureFormats = 0;
Std3DTextureFormat* g_pFmtRGB565 = nullptr;
Std3DTextureFormat* g_pFmtRGBA1555 = nullptr;

HRESULT std3D_EnumTextureFormats(LPDDSURFACEDESC desc, LPVOID) {
  if (g_std3DNumTextureFormats >= STD3D_MAX_TEXTURE_FORMATS) return DDENUMRET_CANCEL;
  if (!desc) return DDENUMRET_OK;
  const DDPIXELFORMAT& format = desc->ddpfPixelFormat;
  // 4-bit palettes are never used for textures here.
  if (!(format.dwFlags & DDPF_PALETTEINDEXED8) && (format.dwFlags & DDPF_PALETTEINDEXED4)) return DDENUMRET_OK;
  Std3DTextureFormat& entry = g_std3DTextureFormats[g_std3DNumTextureFormats];
  entry.desc = *desc;
  if (format.dwFlags & DDPF_PALETTEINDEXED8) {
    entry.colour = {};
    entry.colour.bitsPerPixel = 8;
  } else {
    entry.colour = std3D_ColorInfoFromPixelFormat(format);
  }
  ++g_std3DNumTextureFormats;
  return DDENUMRET_OK;
}

int32_t std3D_FindClosestFormat(const Std3DColorInfo* info, const Std3DTextureFormat* formats, int32_t count) {
  int32_t best = 0, bestScore = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Std3DColorInfo& f = formats[i].colour;
    if (f.mode != info->mode) continue;
    int32_t score;
    if (f.bitsPerPixel != info->bitsPerPixel) {
      score = 1;
    } else if (f.mode == 1) {
      if (f.redBits == info->redBits && f.greenBits == info->greenBits && f.blueBits == info->blueBits) return i;
      score = 2;
    } else if (f.mode == 2) {
      if (f.redBits == info->redBits && f.greenBits == info->greenBits && f.blueBits == info->blueBits &&
          f.alphaBits == info->alphaBits)
        return i;
      score = 3;
    } else {
      return i;
    }
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

void std3D_ChooseTextureFormats(void) {
  const int32_t count = g_std3DNumTextureFormats;
  g_pFmtRGB565 =
      &g_std3DTextureFormats[std3D_FindClosestFormat(&g_std3DRenderTargetDesc.colour, g_std3DTextureFormats, count)];
  g_pFmtRGBA1555 = nullptr;
  if (!g_pStd3DCurDevice || !g_pStd3DCurDevice->alphaTextures) return;
  int32_t best = 0, bestScore = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Std3DColorInfo& f = g_std3DTextureFormats[i].colour;
    if (f.mode != 2) continue;
    if (f.bitsPerPixel == 16 && f.redBits == 5 && f.greenBits == 5 && f.blueBits == 5 && f.alphaBits == 1) {
      best = i;
      break;
    }
    int32_t score = f.bitsPerPixel == 16 ? 3 : 1;
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  g_pFmtRGBA1555 = &g_std3DTextureFormats[best];
}
