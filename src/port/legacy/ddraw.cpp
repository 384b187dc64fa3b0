/*
 * Implements the DirectDraw device, surface and palette as reference-counted structs called
 * through tables of static functions. DirectDrawCreate_Compat makes the device, which makes
 * palettes and surfaces; an object is freed with its last reference, the device once its surfaces
 * are gone too. Copies and fills are routed by a surface's role: the primary presents, a render
 * target works on the GPU, and others use CPU pixels. For a render target, recorded draws are
 * flushed before a copy, the GPU image is read back before a lock, and an unlock marks the CPU
 * pixels as newer.
 */
#include "port/legacy/ddraw.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/platform/core.h"
#include "port/legacy/d3d.h"
#include "port/legacy/d3d_execute.h"
#include "port/legacy/ddraw_present.h"

// One counter for all palettes, raised before use, so a revision is not handed out twice and 0
// means a palette that has not received any colours.
uint64_t g_ddPaletteRevision;

// Slots the 1998 code never calls answer E_NOTIMPL whatever their arguments.
template <class Self, class... Args>
static HRESULT NotImplemented(Self*, Args...) {
  // The argument types are deduced from the table slot the function is put in, so one template
  // fits every signature.
  return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// Palettes

static ULONG PaletteAddRef(DDPalette* self) { return self ? ++self->ref_count : 0; }

// Surfaces hold references of their own, so a palette the caller has released lives on while it is
// set on a surface. Releasing at count 0 does nothing.
static ULONG PaletteRelease(DDPalette* self) {
  if (!self || self->ref_count == 0) return 0;
  if (--self->ref_count > 0) return self->ref_count;
  std::free(self);
  return 0;
}

static HRESULT PaletteQueryInterface(DDPalette*, REFIID, LPVOID* out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

// The range first .. min(first + count, 256) - 1; false when it is empty.
static bool PaletteRange(DWORD first, DWORD count, DWORD* end) {
  // The tests keep 256 - first at 1 or more and avoid adding a huge count to first: with first 250
  // and count 10, 10 exceeds 6 and the end is 256.
  if (count == 0 || first > 255) return false;
  *end = count > 256 - first ? 256 : first + count;
  return true;
}

// The caller's array is filled from its index 0, whatever the first palette entry is. An empty
// range succeeds and writes nothing.
static HRESULT PaletteGetEntries(DDPalette* self, DWORD, DWORD first, DWORD count, LPPALETTEENTRY entries) {
  if (!entries) return E_INVALIDARG;
  DWORD end = 0;
  if (!PaletteRange(first, count, &end)) return S_OK;
  for (DWORD i = first; i < end; ++i)
    entries[i - first] = {self->entries[4 * i], self->entries[4 * i + 1], self->entries[4 * i + 2], 0};
  return S_OK;
}

// Stores (red, green, blue, 255) at index i; true when the entry changed.
static bool PaletteStore(DDPalette* palette, DWORD i, const PALETTEENTRY& entry) {
  uint8_t* at = &palette->entries[4 * i];
  // The fourth byte takes part, so writing black to a fresh, zeroed entry counts as a change
  // although its colour bytes already match.
  if (at[0] == entry.peRed && at[1] == entry.peGreen && at[2] == entry.peBlue && at[3] == 255) return false;
  at[0] = entry.peRed;
  at[1] = entry.peGreen;
  at[2] = entry.peBlue;
  at[3] = 255;
  return true;
}

// A call that changes nothing keeps the revision, so setting the same colours over and over does
// not make surfaces take the palette again.
static HRESULT PaletteSetEntries(DDPalette* self, DWORD, DWORD first, DWORD count, LPPALETTEENTRY entries) {
  if (!entries) return E_INVALIDARG;
  DWORD end = 0;
  if (!PaletteRange(first, count, &end)) return S_OK;
  bool changed = false;
  // The |= does not short-circuit: entries after the first changed one are stored too.
  for (DWORD i = first; i < end; ++i) changed |= PaletteStore(self, i, entries[i - first]);
  if (changed) self->revision = ++g_ddPaletteRevision;
  return S_OK;
}

// Callers reach these functions by position, so the order must stay that of the DirectDraw palette
// interface.
const IDirectDrawPaletteVtbl g_ddPaletteVtbl = {
    PaletteQueryInterface, PaletteAddRef,     PaletteRelease,   NotImplemented,
    PaletteGetEntries,     NotImplemented,    PaletteSetEntries,
};

// Brings a palettised surface's CPU pixels up to date with a palette. Having nothing to do counts
// as success; 0 means that setting the colours failed.
int DDraw_RefreshPalette(DDSurface* surface, const DDPalette* palette) {
  if (!surface || !palette || !surface->cpu || surface->format != OSTREL_PIXEL_INDEX8) return 1;
  // A surface that took revision 7 of this palette is skipped until the palette reaches 8 or
  // another palette is passed.
  if (palette == surface->applied_palette && palette->revision <= surface->applied_revision) return 1;
  if (!OstrelSurface_SetPalette(surface->cpu, palette->entries, 256)) return 0;
  // Noted after success, so a failed attempt is repeated on the next call.
  surface->applied_palette = palette;
  surface->applied_revision = palette->revision;
  return 1;
}

// ---------------------------------------------------------------------------
// Surfaces

static ULONG SurfaceAddRef(DDSurface* self) { return self ? ++self->ref_count : 0; }

static void DeviceDropSurface(DDDevice* device, const DDSurface* surface);

// The last release takes down what the surface owns: the rest of its chain through next, the
// attached surface's reference, the palette's reference, and the GPU and CPU images.
static ULONG SurfaceRelease(DDSurface* self) {
  if (!self || self->ref_count == 0) return 0;
  if (--self->ref_count > 0) return self->ref_count;
  DDShim_ForgetSurface(self);
  // Chained surfaces are created with one reference, which belongs to their predecessor, so
  // releasing the head frees a whole mip chain unless someone else holds a level.
  if (self->next) SurfaceRelease(self->next);
  if (DDSurface* attached = self->attached) {
    // The attached surface may since have been attached elsewhere, in which case its back pointer
    // is not this surface's to clear.
    if (attached->attached_to == self) attached->attached_to = nullptr;
    SurfaceRelease(attached);
  }
  if (self->palette) PaletteRelease(self->palette);
  Ostrel_DestroyRenderTarget(self->render_target);
  Ostrel_DestroyRenderTarget(self->presented_target);
  Ostrel_DestroyDepthTarget(self->depth_target);
  OstrelSurface_Destroy(self->cpu);
  // Comes after everything else that is released, because it may free the device when this was its
  // last surface.
  DeviceDropSurface(self->device, self);
  std::free(self);
  return 0;
}

// Gives out a Direct3D device or texture built on this surface. The surface itself is not returned
// for any interface id.
static HRESULT SurfaceQueryInterface(DDSurface* self, REFIID iid, LPVOID* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The id is a pointer here and is dereferenced below, so null must be turned away first.
  if (!iid) return E_NOTIMPL;
  if (IsEqualGUID(*iid, IID_IDirect3DHALDevice) || IsEqualGUID(*iid, IID_IDirect3DRGBDevice))
    return D3DCompat_CreateDeviceForSurface(self, out);
  if (IsEqualGUID(*iid, IID_IDirect3DTexture))
    return D3DCompat_CreateTexture(self, out);
  return E_NOTIMPL;
}

static HRESULT SurfaceAddAttachedSurface(DDSurface* self, LPDIRECTDRAWSURFACE surface) {
  // Attaching a surface to itself would keep it alive for ever.
  if (!surface || surface == self) return E_INVALIDARG;
  // The attached pointer owns this reference, while attached_to is a plain back pointer; were both
  // counted, the pair would keep each other alive.
  SurfaceAddRef(surface);
  DDSurface* previous = self->attached;
  self->attached = surface;
  surface->attached_to = self;
  if (previous) {
    if (previous->attached_to == self) previous->attached_to = nullptr;
    SurfaceRelease(previous);
  }
  return S_OK;
}

static HRESULT SurfaceDeleteAttachedSurface(DDSurface* self, DWORD, LPDIRECTDRAWSURFACE surface) {
  if (!surface) return E_INVALIDARG;
  // Only the surface this one holds can be let go: releasing any other would
  // drop a reference that was never taken.
  if (self->attached != surface) return E_INVALIDARG;
  // Both links are cleared before the release, which may free the surface.
  self->attached = nullptr;
  if (surface->attached_to == self) surface->attached_to = nullptr;
  SurfaceRelease(surface);
  return S_OK;
}

static HRESULT SurfaceGetAttachedSurface(DDSurface* self, LPDDSCAPS caps, LPDIRECTDRAWSURFACE* out) {
  if (!caps || !out) return E_INVALIDARG;
  *out = nullptr;
  DWORD want = caps->dwCaps;
  DDSurface* found = nullptr;
  // All wanted bits must be present. The chain comes before the attachment, so asking a flipping
  // primary for DDSCAPS_BACKBUFFER finds its back buffer in next.
  if (self->next && (self->next->caps & want) == want) found = self->next;
  else if (self->attached && (self->attached->caps & want) == want) found = self->attached;
  if (!found) return E_FAIL;
  // The caller receives a reference of its own and must release it.
  SurfaceAddRef(found);
  *out = found;
  return S_OK;
}

// One colour is stored rather than a range, so both ends report the same value.
static HRESULT SurfaceGetColorKey(DDSurface* self, DWORD, LPDDCOLORKEY key) {
  if (!key) return E_INVALIDARG;
  key->dwColorSpaceLowValue = key->dwColorSpaceHighValue = self->color_key;
  return S_OK;
}

// The low value becomes the key and the high one is not used. It is kept in the struct as well,
// since a surface may have no CPU pixels to set it on.
static HRESULT SurfaceSetColorKey(DDSurface* self, DWORD, LPDDCOLORKEY key) {
  if (!key) return E_INVALIDARG;
  self->color_key_on = 1;
  self->color_key = key->dwColorSpaceLowValue;
  if (self->cpu) OstrelSurface_SetColorKey(self->cpu, 1, self->color_key);
  return S_OK;
}

static HRESULT Succeed(DDSurface*) { return S_OK; }
static HRESULT SurfaceGetFlipStatus(DDSurface*, DWORD) { return S_OK; }

static void FillDesc(const DDSurface* surface, DDSURFACEDESC* desc) {
  // Without CPU pixels the pitch is worked out from the width: 640 pixels of 16 bits give 1,280
  // bytes.
  desc->lPitch = surface->cpu ? OstrelSurface_GetPitch(surface->cpu) : surface->width * surface->bits_per_pixel / 8;
  desc->dwWidth = (DWORD)surface->width;
  desc->dwHeight = (DWORD)surface->height;
  // Added to the flags the caller passed in, not written over them.
  desc->dwFlags |= DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->ddsCaps.dwCaps = surface->caps;
  // A format named at creation is reported back exactly as it was given, even though the pixels
  // are stored in one of just two formats.
  if (surface->has_explicit_format) {
    desc->ddpfPixelFormat = surface->pixel_format;
    return;
  }
  DDPIXELFORMAT pf = {};
  pf.dwSize = sizeof pf;
  if (surface->format == OSTREL_PIXEL_INDEX8) {
    pf.dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
    pf.dwRGBBitCount = 8;
  } else {
    // Five bits of red, six of green and five of blue, from the top bit down.
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = 16;
    pf.dwRBitMask = 0xF800;
    pf.dwGBitMask = 0x07E0;
    pf.dwBBitMask = 0x001F;
  }
  desc->ddpfPixelFormat = pf;
}

static HRESULT SurfaceGetSurfaceDesc(DDSurface* self, LPDDSURFACEDESC desc) {
  if (!desc) return E_INVALIDARG;
  FillDesc(self, desc);
  return S_OK;
}

// A rectangle that lies wholly inside a width x height surface and is not
// empty.
static bool RectInside(const RECT& r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

// The pointer handed out is the first pixel of the surface, also when a rectangle was named.
static HRESULT SurfaceLock(DDSurface* self, LPRECT rect, LPDDSURFACEDESC desc, DWORD, HANDLE) {
  if (!desc) return E_FAIL;
  // The whole surface is always locked, but a rectangle the caller names must
  // lie inside it: writing through it would otherwise run past the pixels.
  if (rect && !RectInside(*rect, self->width, self->height)) return E_INVALIDARG;
  // The GPU may hold newer pixels than the CPU copy, so they are fetched before the caller gets to
  // see or change any.
  if (self->role == DD_ROLE_RENDER_TARGET && !DDShim_ReadbackRenderTarget(self)) return E_FAIL;
  if (!self->cpu) return E_FAIL;
  int32_t pitch = 0;
  void* pixels = OstrelSurface_Lock(self->cpu, &pitch);
  if (!pixels) return E_FAIL;
  FillDesc(self, desc);
  desc->lpSurface = pixels;
  // The pitch of the actual lock replaces the one FillDesc put there.
  desc->lPitch = pitch;
  return S_OK;
}

static HRESULT SurfaceUnlock(DDSurface* self, LPVOID) {
  if (self->cpu) OstrelSurface_Unlock(self->cpu);
  // The lock's flags are not looked at, so a lock that merely read is treated like one that wrote.
  if (self->role == DD_ROLE_RENDER_TARGET) self->cpu_newer = 1;
  return S_OK;
}

// Null takes the palette off but leaves the colours already applied to the CPU pixels.
static HRESULT SurfaceSetPalette(DDSurface* self, LPDIRECTDRAWPALETTE palette) {
  if (!palette) {
    if (self->palette) PaletteRelease(self->palette);
    self->palette = nullptr;
    return S_OK;
  }
  // Taken before the old one is released: setting the same palette again when the surface has the
  // sole reference goes 1, 2, 1 instead of through 0.
  PaletteAddRef(palette);
  if (self->palette) PaletteRelease(self->palette);
  self->palette = palette;
  // A failure here still returns S_OK; the applied fields stay as they were, so
  // DDraw_RefreshPalette tries again before the next copy.
  if (self->cpu && self->format == OSTREL_PIXEL_INDEX8 && OstrelSurface_SetPalette(self->cpu, palette->entries, 256)) {
    self->applied_palette = palette;
    self->applied_revision = palette->revision;
  }
  return S_OK;
}

// The copy of Blt and BltFast: `source_rect` null for the whole source.
static HRESULT CopyFrom(DDSurface* self, int32_t x, int32_t y, DDSurface* source, const RECT* source_rect, bool keyed) {
  if (!source) return E_INVALIDARG;
  // A copy to the primary presents the whole source; position, rectangle and colour key play no
  // part.
  if (self->role == DD_ROLE_PRIMARY) {
    DDShim_Present(source, DD_PRESENT_BLIT);
    return S_OK;
  }
  // Rectangles from the caller must describe pixels that exist: the source
  // rectangle inside the source, the position inside the destination (the
  // copy itself is clipped at the destination's edges).
  if (source_rect && !RectInside(*source_rect, source->width, source->height)) return E_INVALIDARG;
  if (x < 0 || y < 0 || x >= self->width || y >= self->height) return E_INVALIDARG;
  // Indexed pixels take their colours from the palette, so both surfaces must be current before
  // the copy.
  DDraw_RefreshPalette(source, source->palette);
  DDraw_RefreshPalette(self, self->palette);
  // Triangles recorded so far must reach the target first, or they would land on top of an image
  // that was copied after them.
  if (self->role == DD_ROLE_RENDER_TARGET && !D3DCompat_FlushRenderTargetPass(self)) return E_FAIL;
  // A RECT has exclusive right and bottom edges, an SDL_Rect has sizes: 10, 20, 110, 70 becomes x
  // 10, y 20, 100 wide, 50 high.
  SDL_Rect rect = {};
  if (source_rect)
    rect = {source_rect->left, source_rect->top, source_rect->right - source_rect->left,
            source_rect->bottom - source_rect->top};
  const SDL_Rect* rect_or_all = source_rect ? &rect : nullptr;
  // The GPU path is tried first; when it does not take the copy, the CPU path below does.
  if (self->render_target && DDShim_ComposeOntoRenderTarget(self, source, x, y, rect_or_all, keyed ? 1 : 0))
    return S_OK;
  // Composing may have failed with a fatal error, and then the CPU path must not hide it.
  // Otherwise the source's CPU pixels are brought up to date before they are read.
  if (Ostrel_FatalErrorRequested() || !DDShim_ReadbackRenderTarget(source)) return E_FAIL;
  if (self->cpu && source->cpu && !OstrelSurface_Blit(self->cpu, x, y, source->cpu, rect_or_all, keyed ? 1 : 0))
    return E_FAIL;
  return S_OK;
}

static HRESULT ColorFill(DDSurface* self, LPRECT dest_rect, DWORD colour) {
  if (self->role == DD_ROLE_PRIMARY) {
    // On the primary, a fill of part of the screen is accepted without effect.
    if (dest_rect) return S_OK;
    DDSurface* back = self->next;
    // The primary has no images of its own, so a full fill clears the presented image kept with
    // its back buffer.
    if (back && back->render_target && back->presented_target &&
        !DDShim_ClearGpuTargetColor(back, back->presented_target, (uint16_t)colour))
      return E_FAIL;
    return S_OK;
  }
  if (self->role == DD_ROLE_RENDER_TARGET && self->render_target) return DDShim_FillRenderTarget(self, colour);
  if (!self->cpu) return S_OK;
  if (dest_rect) {
    // Checked before the conversion, so the sizes below are positive and the rectangle stays
    // within the pixels.
    if (!RectInside(*dest_rect, self->width, self->height)) return E_INVALIDARG;
    SDL_Rect rect = {dest_rect->left, dest_rect->top, dest_rect->right - dest_rect->left,
                     dest_rect->bottom - dest_rect->top};
    return OstrelSurface_ClearRect(self->cpu, &rect, colour) ? S_OK : E_FAIL;
  }
  return OstrelSurface_Clear(self->cpu, colour) ? S_OK : E_FAIL;
}

// The order of the cases matters: an unsupported raster operation is refused first, then a pure
// depth fill is handled, then a colour fill, and what remains is a copy.
static HRESULT SurfaceBlt(DDSurface* self, LPRECT dest_rect, LPDIRECTDRAWSURFACE source, LPRECT source_rect,
                          DWORD flags, LPDDBLTFX effects) {
  bool fill = (flags & DDBLT_COLORFILL) != 0;
  if ((flags & DDBLT_ROP) && (!effects || effects->dwROP != SRCCOPY)) return E_FAIL;
  if ((flags & DDBLT_DEPTHFILL) && !(flags & (DDBLT_COLORFILL | DDBLT_ROP))) {
    // A depth fill may be aimed at the depth surface or at the render target. The depth surface
    // leads to its owner through attached_to; a surface that is neither has nothing to clear.
    DDSurface* target = self->attached_to ? self->attached_to : self->role == DD_ROLE_RENDER_TARGET ? self : nullptr;
    if (target) {
      // No depth is written here: the clear is noted on the target.
      target->depth_clear_pending = 1;
      // The fill depth is reduced to the two ends of the range: 0xFFFF gives 1.0, while 0 or
      // missing effects give 0.0.
      target->depth_clear_value = effects && effects->dwFillDepth ? 1.0f : 0.0f;
    }
    return S_OK;
  }
  if (fill) return ColorFill(self, dest_rect, effects ? effects->dwFillColor : 0);
  // Just the top left corner of the destination counts; the size copied is the source's, so
  // nothing is stretched.
  int32_t x = dest_rect ? dest_rect->left : 0, y = dest_rect ? dest_rect->top : 0;
  return CopyFrom(self, x, y, source, source_rect, (flags & DDBLT_KEYSRC) != 0);
}

static HRESULT SurfaceBltFast(DDSurface* self, DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT source_rect,
                              DWORD flags) {
  // Positions beyond the signed range are outside every surface.
  if (x > (DWORD)INT32_MAX || y > (DWORD)INT32_MAX) return E_INVALIDARG;
  return CopyFrom(self, (int32_t)x, (int32_t)y, source, source_rect, (flags & DDBLTFAST_SRCCOLORKEY) != 0);
}

// The slot numbers are the positions callers use, so an entry may be replaced but not moved, added
// in between or removed.
const IDirectDrawSurfaceVtbl g_ddSurfaceVtbl = {
    SurfaceQueryInterface,                                                    // 0
    SurfaceAddRef,          SurfaceRelease,                                   // 1, 2
    SurfaceAddAttachedSurface, NotImplemented, SurfaceBlt, NotImplemented,    // 3 .. 6
    SurfaceBltFast,         SurfaceDeleteAttachedSurface,                     // 7, 8
    NotImplemented,         NotImplemented,                                   // 9, 10
    DDShim_Flip,            SurfaceGetAttachedSurface,                        // 11, 12
    NotImplemented,         NotImplemented, NotImplemented,                   // 13 .. 15
    SurfaceGetColorKey,     NotImplemented, SurfaceGetFlipStatus,             // 16 .. 18
    NotImplemented,         NotImplemented, NotImplemented,                   // 19 .. 21
    SurfaceGetSurfaceDesc,  NotImplemented,                                   // 22, 23
    Succeed,                SurfaceLock,    NotImplemented, Succeed,          // 24 IsLost .. 27 Restore
    NotImplemented,         SurfaceSetColorKey, NotImplemented,               // 28 .. 30
    SurfaceSetPalette,      SurfaceUnlock,                                    // 31, 32
    NotImplemented,         NotImplemented, NotImplemented,                   // 33 .. 35
};

// ---------------------------------------------------------------------------
// Device

// A released device lives on until its last surface is gone, so that no
// surface ever points at freed memory.
static void FreeDeviceIfDone(DDDevice* device) {
  // Called both when the device is released and when a surface goes, so whichever happens last
  // frees it.
  if (device->ref_count == 0 && device->surface_count == 0) std::free(device);
}

static void DeviceDropSurface(DDDevice* device, const DDSurface* surface) {
  if (!device) return;
  // The device's pointer to the primary is not counted, so it must be cleared before that
  // surface's memory is freed.
  if (device->primary == surface) device->primary = nullptr;
  --device->surface_count;
  FreeDeviceIfDone(device);
}

static ULONG DeviceAddRef(DDDevice* self) { return self ? ++self->ref_count : 0; }

static ULONG DeviceRelease(DDDevice* self) {
  if (!self || self->ref_count == 0) return 0;
  if (--self->ref_count > 0) return self->ref_count;
  FreeDeviceIfDone(self);
  return 0;
}

// An id other than IID_IDirect3D, null included, is answered with the device itself and one more
// reference.
static HRESULT DeviceQueryInterface(DDDevice* self, REFIID iid, LPVOID* out) {
  if (!out) return E_INVALIDARG;
  if (iid && IsEqualGUID(*iid, IID_IDirect3D)) {
    *out = nullptr;
    return D3DCompat_CreateD3D(self, out);
  }
  DeviceAddRef(self);
  *out = self;
  return S_OK;
}

// Without entries the palette keeps its zeros and revision 0.
static HRESULT DeviceCreatePalette(DDDevice*, DWORD, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out, LPUNKNOWN) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  DDPalette* palette = (DDPalette*)std::calloc(1, sizeof(DDPalette));
  if (!palette) return E_FAIL;
  palette->lpVtbl = &g_ddPaletteVtbl;
  palette->ref_count = 1;
  if (entries) {
    // A fresh palette holds zeros, so every entry counts as changed.
    for (DWORD i = 0; i < 256; ++i) PaletteStore(palette, i, entries[i]);
    palette->revision = ++g_ddPaletteRevision;
  }
  *out = palette;
  return S_OK;
}

// Returns a surface with one reference, owned by the caller, or null. The primary is the one kind
// made without pixels.
static DDSurface* NewSurface(DDDevice* device, uint32_t role, int32_t width, int32_t height, OstrelPixelFormat format,
                             uint32_t caps, const DDPIXELFORMAT* explicit_format, bool with_pixels) {
  DDSurface* surface = (DDSurface*)std::calloc(1, sizeof(DDSurface));
  if (!surface) return nullptr;
  surface->lpVtbl = &g_ddSurfaceVtbl;
  surface->ref_count = 1;
  surface->role = role;
  surface->width = width;
  surface->height = height;
  surface->format = format;
  surface->bits_per_pixel = format == OSTREL_PIXEL_INDEX8 ? 8 : 16;
  surface->caps = caps;
  if (explicit_format) {
    surface->has_explicit_format = 1;
    surface->pixel_format = *explicit_format;
  }
  // Done before the device counts the surface, so the failure path has nothing to undo but the
  // allocation.
  if (with_pixels && !OstrelSurface_Create(width, height, format, OSTREL_SURFACE_LOCKABLE, &surface->cpu)) {
    std::free(surface);
    return nullptr;
  }
  surface->device = device;
  ++device->surface_count;
  return surface;
}

// Takes its size and format from the display mode, not from the description.
static HRESULT CreatePrimary(DDDevice* self, const DDSURFACEDESC* desc, DDSurface** out) {
  OstrelPixelFormat format = self->default_format;
  DDSurface* primary = NewSurface(self, DD_ROLE_PRIMARY, (int32_t)self->display_width, (int32_t)self->display_height,
                                  format, desc->ddsCaps.dwCaps, nullptr, false);
  if (!primary) return E_FAIL;
  // However many back buffers are asked for, one is made: a flip only ever
  // shows the back buffer.
  if ((desc->ddsCaps.dwCaps & DDSCAPS_FLIP) || (desc->dwFlags & DDSD_BACKBUFFERCOUNT)) {
    primary->next = NewSurface(self, DD_ROLE_PLAIN, primary->width, primary->height, format,
                               DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP, nullptr, true);
    if (!primary->next) {
      // The ordinary release also takes the primary off the device's surface count.
      SurfaceRelease(primary);
      return E_FAIL;
    }
  }
  // Set once the whole chain exists; the device does not hold a reference on it.
  self->primary = primary;
  *out = primary;
  return S_OK;
}

// Levels a chain of width x height can have down to 1 x 1.
static DWORD MipLevels(int32_t width, int32_t height) {
  // For 256 x 64 the loop halves eight times, the last two through 4 x 1 and 2 x 1 to 1 x 1, and
  // gives 9 levels.
  DWORD levels = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

static HRESULT DeviceCreateSurface(DDDevice* self, LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, LPUNKNOWN) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!desc) return E_INVALIDARG;
  if (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) return CreatePrimary(self, desc, out);
  DWORD width = desc->dwFlags & DDSD_WIDTH ? desc->dwWidth : self->display_width;
  DWORD height = desc->dwFlags & DDSD_HEIGHT ? desc->dwHeight : self->display_height;
  // Sizes beyond the signed range describe no surface that can exist.
  if (width > (DWORD)INT32_MAX || height > (DWORD)INT32_MAX) return E_INVALIDARG;
  OstrelPixelFormat format = self->default_format;
  const DDPIXELFORMAT* explicit_format = nullptr;
  if (desc->dwFlags & DDSD_PIXELFORMAT) {
    // The CPU pixels are either 8-bit indexed or RGB565: a bit count other than 8 is stored as
    // 565, while the caller's own format is kept for descriptions.
    format = desc->ddpfPixelFormat.dwRGBBitCount == 8 ? OSTREL_PIXEL_INDEX8 : OSTREL_PIXEL_RGB565;
    explicit_format = &desc->ddpfPixelFormat;
  }
  // A count of 0 or 1 means a single surface, the same as no count at all.
  DWORD levels = desc->dwFlags & DDSD_MIPMAPCOUNT && desc->dwMipMapCount >= 2 ? desc->dwMipMapCount : 1;
  // A chain longer than the halvings down to 1 x 1 asks for levels that do
  // not exist.
  if (levels > 1 && width > 0 && height > 0 && levels > MipLevels((int32_t)width, (int32_t)height))
    return E_INVALIDARG;
  DDSurface* first = NewSurface(self, DD_ROLE_PLAIN, (int32_t)width, (int32_t)height, format, desc->ddsCaps.dwCaps,
                                explicit_format, true);
  if (!first) return E_FAIL;
  DDSurface* last = first;
  for (DWORD level = 1; level < levels; ++level) {
    // A side that has reached 1 stays there while the other goes on halving: 8 x 2 is followed by
    // 4 x 1 and 2 x 1.
    int32_t w = last->width > 1 ? last->width / 2 : 1, h = last->height > 1 ? last->height / 2 : 1;
    last->next = NewSurface(self, DD_ROLE_PLAIN, w, h, format, desc->ddsCaps.dwCaps, explicit_format, true);
    if (!last->next) {
      // Releasing the head also frees the levels made so far, since each is owned by the one
      // before.
      SurfaceRelease(first);
      return E_FAIL;
    }
    last = last->next;
  }
  *out = first;
  return S_OK;
}

static HRESULT DeviceDuplicateSurface(DDDevice*, LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE* out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

static HRESULT DeviceSucceed(DDDevice*) { return S_OK; }
static HRESULT DeviceGetCaps(DDDevice*, LPDDCAPS, LPDDCAPS) { return S_OK; }

static HRESULT DeviceGetMonitorFrequency(DDDevice*, LPDWORD frequency) {
  if (frequency) *frequency = 60;
  return S_OK;
}

static HRESULT DeviceGetScanLine(DDDevice*, LPDWORD line) {
  if (line) *line = 0;
  return S_OK;
}

// Fails, yet still writes FALSE, so a caller that ignores the result reads a defined value.
static HRESULT DeviceGetVerticalBlankStatus(DDDevice*, LPBOOL in_blank) {
  if (in_blank) *in_blank = FALSE;
  return E_FAIL;
}

static HRESULT DeviceSetCooperativeLevel(DDDevice*, HWND, DWORD) { return S_OK; }

// Just records the mode. It decides the size and format of surfaces created later without their
// own; existing surfaces keep theirs.
static HRESULT DeviceSetDisplayMode(DDDevice* self, DWORD width, DWORD height, DWORD bits_per_pixel, DWORD, DWORD) {
  self->display_width = width;
  self->display_height = height;
  self->display_bpp = bits_per_pixel;
  self->default_format = bits_per_pixel == 8 ? OSTREL_PIXEL_INDEX8 : OSTREL_PIXEL_RGB565;
  return S_OK;
}

static HRESULT DeviceGetAvailableVidMem(DDDevice*, LPDDSCAPS, LPDWORD total, LPDWORD free_bytes) {
  if (total) *total = 0;
  if (free_bytes) *free_bytes = 0;
  return S_OK;
}

// As with the surface table, the position of an entry is what callers depend on.
const IDirectDraw2Vtbl g_ddDeviceVtbl = {
    DeviceQueryInterface,     DeviceAddRef,        DeviceRelease,                 // 0 .. 2
    NotImplemented,           NotImplemented,                                     // 3, 4
    DeviceCreatePalette,      DeviceCreateSurface, DeviceDuplicateSurface,        // 5 .. 7
    NotImplemented,           NotImplemented,                                     // 8, 9
    DeviceSucceed,            DeviceGetCaps,                                      // 10 FlipToGDISurface, 11
    NotImplemented,           NotImplemented,      NotImplemented,                // 12 .. 14
    DeviceGetMonitorFrequency, DeviceGetScanLine,  DeviceGetVerticalBlankStatus,  // 15 .. 17
    NotImplemented,           DeviceSucceed,                                      // 18, 19 RestoreDisplayMode
    DeviceSetCooperativeLevel, DeviceSetDisplayMode, NotImplemented,              // 20 .. 22
    DeviceGetAvailableVidMem,                                                     // 23
};

// The display size stays 0 until DeviceSetDisplayMode is called, so the mode should be set before
// creating a primary or a surface without its own size.
HRESULT DirectDrawCreate_Compat(GUID*, LPDIRECTDRAW* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  DDDevice* device = (DDDevice*)std::calloc(1, sizeof(DDDevice));
  if (!device) return E_FAIL;
  device->lpVtbl = &g_ddDeviceVtbl;
  device->ref_count = 1;
  // No mode set yet: the bits per pixel are 0, which is not 8.
  device->default_format = OSTREL_PIXEL_RGB565;
  *out = device;
  return S_OK;
}
