// DirectDraw as the 1998 code calls it: a device, surfaces and palettes with
// the published method tables, over the engine's CPU pixel surfaces and, for
// surfaces that Direct3D renders into, GPU render targets. There is no mode
// change, no video memory and no exclusive mode: a display mode is only the
// size and format new surfaces default to, and what reaches the window is
// decided by the presentation (port/legacy/ddraw_present.h). Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/pixel_format.h"
#include "ostrel/gpu/surface.h"
#include "port/legacy/win_compat.h"

struct D3DDevice;

struct DDDevice {
  const IDirectDraw2Vtbl* lpVtbl;
  uint32_t ref_count;
  uint32_t display_width, display_height, display_bpp;  // 0 until SetDisplayMode
  OstrelPixelFormat default_format;  // OSTREL_PIXEL_INDEX8 at 8 bits, else OSTREL_PIXEL_RGB565
  DDSurface* primary;                // the primary created last (not a reference)
  uint32_t surface_count;            // live surfaces; a released device is freed with the last
};

enum : uint32_t {
  DD_ROLE_PLAIN = 0,          // back buffer, off-screen surface, texture, mip level
  DD_ROLE_PRIMARY = 1,        // no pixels of its own; presenting to it shows the source
  DD_ROLE_RENDER_TARGET = 2,  // Direct3D renders into it through GPU targets
};

struct DDSurface {
  const IDirectDrawSurfaceVtbl* lpVtbl;
  uint32_t ref_count;
  uint32_t role;
  DDDevice* device;
  int32_t width, height;
  int32_t bits_per_pixel;  // 8 or 16
  OstrelPixelFormat format;
  uint32_t caps;  // the DDSCAPS value asked for (0x1C for an implicit back buffer)
  uint32_t has_explicit_format;
  DDPIXELFORMAT pixel_format;  // as the creation request named it
  OstrelSurface* cpu;          // none for the primary
  DDSurface* next;             // back buffer of a primary, or the next smaller mip level; owned
  DDSurface* attached;         // from AddAttachedSurface; holds a reference
  OstrelRenderTarget* render_target;     // what Direct3D renders into
  OstrelRenderTarget* presented_target;  // second target of the same size: the picture shown
  OstrelDepthTarget* depth_target;
  uint32_t cpu_newer;  // the CPU surface holds pixels the render target lacks
  uint32_t gpu_newer;  // the render target holds pixels the CPU surface lacks
  uint32_t depth_clear_pending;
  float depth_clear_value;
  DDSurface* attached_to;  // the surface this one is attached to (not a reference)
  D3DDevice* d3d_device;   // the device created on this surface
  uint32_t color_key_on, color_key;
  DDPalette* palette;  // holds a reference
  const DDPalette* applied_palette;  // what was last copied into the CPU surface (identity only)
  uint64_t applied_revision;
};

struct DDPalette {
  const IDirectDrawPaletteVtbl* lpVtbl;
  uint32_t ref_count;
  uint8_t entries[256 * 4];  // red, green, blue, flags (255 once written)
  uint64_t revision;
};

extern const IDirectDraw2Vtbl g_ddDeviceVtbl;
extern const IDirectDrawSurfaceVtbl g_ddSurfaceVtbl;
extern const IDirectDrawPaletteVtbl g_ddPaletteVtbl;

// The last revision handed out: every change of any palette takes the next.
extern uint64_t g_ddPaletteRevision;

// The entry point of the 1998 code. The GUID is not read. E_INVALIDARG
// without an out pointer, E_FAIL when memory runs out.
HRESULT DirectDrawCreate_Compat(GUID* guid, LPDIRECTDRAW* out);

// Copies the palette into an indexed CPU surface when it is not the one last
// applied or its revision rose since; 1 when the surface is up to date
// (nothing to do included), 0 when the copy failed.
int DDraw_RefreshPalette(DDSurface* surface, const DDPalette* palette);

