// DirectDraw objects for the emulation's tests, made and called the way the
// 1998 code makes and calls them: through the method tables.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "port/legacy/ddraw.h"
#include "port/legacy/ddraw_present.h"

namespace ddraw_test {

// A device in a display mode of width x height at the given depth.
inline DDDevice* MakeDevice(DWORD width, DWORD height, DWORD bits) {
  DDDevice* device = nullptr;
  EXPECT_EQ(DirectDrawCreate_Compat(nullptr, &device), S_OK);
  if (device) {
    EXPECT_EQ(device->lpVtbl->SetDisplayMode(device, width, height, bits, 0, 0), S_OK);
  }
  return device;
}

inline DDSURFACEDESC Desc(DWORD flags, DWORD caps) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = flags | DDSD_CAPS;
  desc.ddsCaps.dwCaps = caps;
  return desc;
}

// An off-screen surface of width x height: in the device's format, or with
// an explicit format of `bits` per pixel when bits is not 0.
inline DDSurface* MakePlain(DDDevice* device, DWORD width, DWORD height, DWORD bits = 0,
                            DWORD caps = DDSCAPS_OFFSCREENPLAIN) {
  DDSURFACEDESC desc = Desc(DDSD_WIDTH | DDSD_HEIGHT, caps);
  desc.dwWidth = width;
  desc.dwHeight = height;
  if (bits) {
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = bits == 8 ? DDPF_PALETTEINDEXED8 | DDPF_RGB : DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = bits;
  }
  DDSurface* surface = nullptr;
  EXPECT_EQ(device->lpVtbl->CreateSurface(device, &desc, &surface, nullptr), S_OK);
  return surface;
}

inline DDSurface* MakePrimary(DDDevice* device, DWORD back_buffers) {
  DDSURFACEDESC desc = Desc(DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
  desc.dwBackBufferCount = back_buffers;
  DDSurface* primary = nullptr;
  EXPECT_EQ(device->lpVtbl->CreateSurface(device, &desc, &primary, nullptr), S_OK);
  return primary;
}

// A palette whose entry i is (i, 255 - i, seed).
inline DDPalette* MakePalette(DDDevice* device, uint8_t seed) {
  PALETTEENTRY entries[256];
  for (int i = 0; i < 256; ++i) entries[i] = {(BYTE)i, (BYTE)(255 - i), seed, 0};
  DDPalette* palette = nullptr;
  EXPECT_EQ(device->lpVtbl->CreatePalette(device, DDPCAPS_8BIT, entries, &palette, nullptr), S_OK);
  return palette;
}

// Locks, lets `write` fill the pixels (pixels, pitch), unlocks.
template <class Write>
inline void Draw(DDSurface* surface, Write write) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  ASSERT_EQ(surface->lpVtbl->Lock(surface, nullptr, &desc, DDLOCK_WAIT, nullptr), S_OK);
  write((uint8_t*)desc.lpSurface, desc.lPitch);
  ASSERT_EQ(surface->lpVtbl->Unlock(surface, desc.lpSurface), S_OK);
}

inline uint8_t Pixel8(DDSurface* surface, int x, int y) {
  OstrelPixelLayerDesc view = {};
  OstrelSurface_GetFrameView(surface->cpu, &view);
  return ((const uint8_t*)view.pixels)[y * view.pitch + x];
}

inline uint16_t Pixel16(const OstrelSurface* cpu, int x, int y) {
  OstrelPixelLayerDesc view = {};
  OstrelSurface_GetFrameView(cpu, &view);
  uint16_t value = 0;
  std::memcpy(&value, (const uint8_t*)view.pixels + y * view.pitch + x * 2, 2);
  return value;
}

}  // namespace ddraw_test
