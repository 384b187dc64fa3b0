#include "port/legacy/d3d.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "port/legacy/d3d_execute.h"
#include "port/legacy/ddraw_present.h"

static void Fatal(const char* step) { Ostrel_RequestFatalRendererError(step); }

// Slots the 1998 code never calls answer E_NOTIMPL whatever their arguments.
template <class Self, class... Args>
static HRESULT NotImplemented(Self*, Args...) {
  return E_NOTIMPL;
}

// Every QueryInterface of these objects clears its out pointer and refuses.
template <class Self>
static HRESULT NoInterface(Self*, REFIID, LPVOID* out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

template <class Self>
static ULONG AddRef(Self* self) {
  return self ? ++self->ref_count : 0;
}

// Counts down; true when the count reached zero and the object must go.
template <class Self>
static bool DropReference(Self* self) {
  if (!self || self->ref_count == 0) return false;
  return --self->ref_count == 0;
}

// ---------------------------------------------------------------------------
// Direct3D object

static HRESULT D3DEnumDevices(D3D*, LPD3DENUMDEVICESCALLBACK callback, LPVOID context) {
  if (!callback) return E_INVALIDARG;
  D3DDEVICEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dcmColorModel = D3DCOLOR_RGB;
  desc.dpcTriCaps.dwSize = sizeof desc.dpcTriCaps;
  desc.dpcTriCaps.dwZCmpCaps = 0xFF;
  desc.dpcTriCaps.dwShadeCaps = D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  desc.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY;
  desc.dpcTriCaps.dwTextureFilterCaps =
      D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPNEAREST;
  desc.dpcTriCaps.dwTextureBlendCaps = D3DPTBLENDCAPS_MODULATEALPHA;
  desc.dpcTriCaps.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
  desc.dwDeviceRenderBitDepth = DDBD_16;
  desc.dwDeviceZBufferBitDepth = DDBD_16;
  desc.dwMaxBufferSize = 65536;
  desc.dwMaxVertexCount = 8192;
  D3DDEVICEDESC emulation = desc;
  GUID guid = IID_IDirect3DHALDevice;
  char description[] = "Ostrel Direct3D HAL device";
  char name[] = "Ostrel HAL";
  callback(&guid, description, name, &desc, &emulation, context);
  return S_OK;
}

static HRESULT D3DCreateViewport(D3D*, LPDIRECT3DVIEWPORT* out, LPUNKNOWN) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  D3DViewport* viewport = (D3DViewport*)std::calloc(1, sizeof(D3DViewport));
  if (!viewport) return E_FAIL;
  viewport->lpVtbl = &g_d3dViewportVtbl;
  viewport->ref_count = 1;
  *out = viewport;
  return S_OK;
}

static ULONG D3DRelease(D3D* self) {
  if (!DropReference(self)) return self ? self->ref_count : 0;
  std::free(self);
  return 0;
}

const IDirect3DVtbl g_d3dVtbl = {
    NoInterface<D3D>, AddRef<D3D>,       D3DRelease,     NotImplemented,     // 0 .. 3
    D3DEnumDevices,   NotImplemented,    NotImplemented, D3DCreateViewport,  // 4 .. 7
    NotImplemented,                                                          // 8
};

HRESULT D3DCompat_CreateD3D(DDDevice* device, LPVOID* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  D3D* d3d = (D3D*)std::calloc(1, sizeof(D3D));
  if (!d3d) return E_FAIL;
  d3d->lpVtbl = &g_d3dVtbl;
  d3d->ref_count = 1;
  d3d->device = device;
  *out = d3d;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Viewports

static void UnlinkViewport(D3DViewport* viewport) {
  if (viewport && viewport->device) {
    if (viewport->device->viewport == viewport) viewport->device->viewport = nullptr;
    viewport->device = nullptr;
  }
}

static ULONG ViewportRelease(D3DViewport* self) {
  if (!DropReference(self)) return self ? self->ref_count : 0;
  UnlinkViewport(self);
  std::free(self);
  return 0;
}

static HRESULT ViewportSetViewport(D3DViewport* self, LPD3DVIEWPORT viewport) {
  if (!viewport) return E_INVALIDARG;
  self->x = viewport->dwX;
  self->y = viewport->dwY;
  self->width = viewport->dwWidth;
  self->height = viewport->dwHeight;
  self->min_z = viewport->dvMinZ;
  self->max_z = viewport->dvMaxZ;
  return S_OK;
}

static HRESULT ViewportSetBackground(D3DViewport*, DWORD) { return S_OK; }

static HRESULT ViewportClear2(D3DViewport* self, DWORD, LPD3DRECT, DWORD flags, D3DCOLOR, D3DVALUE z, DWORD) {
  if ((flags & D3DCLEAR_ZBUFFER) && self->device && self->device->surface) {
    DDSurface* surface = self->device->surface;
    surface->depth_clear_pending = 1;
    surface->depth_clear_value = z;
  }
  return S_OK;
}

const IDirect3DViewportVtbl g_d3dViewportVtbl = {
    NoInterface<D3DViewport>, AddRef<D3DViewport>, ViewportRelease, NotImplemented,  // 0 .. 3
    NotImplemented,           ViewportSetViewport, NotImplemented,  NotImplemented,  // 4 .. 7
    ViewportSetBackground,    NotImplemented,      NotImplemented,  NotImplemented,  // 8 .. 11
    NotImplemented,           NotImplemented,      NotImplemented,  NotImplemented,  // 12 .. 15
    NotImplemented,           NotImplemented,      NotImplemented,  NotImplemented,  // 16 .. 19
    ViewportClear2,                                                                  // 20
};

// ---------------------------------------------------------------------------
// Execute buffers

static ULONG ExecBufRelease(D3DExecBuf* self) {
  if (!DropReference(self)) return self ? self->ref_count : 0;
  std::free(self->memory);
  std::free(self);
  return 0;
}

static HRESULT ExecBufLock(D3DExecBuf* self, LPD3DEXECUTEBUFFERDESC desc) {
  if (!desc) return E_INVALIDARG;
  desc->lpData = self->memory;
  desc->dwBufferSize = self->size;
  return S_OK;
}

static HRESULT ExecBufUnlock(D3DExecBuf*) { return S_OK; }

static HRESULT ExecBufSetExecuteData(D3DExecBuf* self, LPD3DEXECUTEDATA data) {
  if (!data) return E_INVALIDARG;
  self->vertex_offset = data->dwVertexOffset;
  self->vertex_count = data->dwVertexCount;
  self->instruction_offset = data->dwInstructionOffset;
  self->instruction_length = data->dwInstructionLength;
  return S_OK;
}

const IDirect3DExecuteBufferVtbl g_d3dExecuteBufferVtbl = {
    NoInterface<D3DExecBuf>, AddRef<D3DExecBuf>, ExecBufRelease,        NotImplemented,  // 0 .. 3
    ExecBufLock,             ExecBufUnlock,      ExecBufSetExecuteData, NotImplemented,  // 4 .. 7
    NotImplemented,          NotImplemented,                                             // 8, 9
};

// ---------------------------------------------------------------------------
// Devices

static D3DDevice* g_liveDevices;

static const D3DRenderState kInitialState = {
    {0, 0, 1, 0, D3DTBLEND_MODULATE, D3DFILTER_NEAREST, D3DFILTER_NEAREST, 1}, 0};

static bool TableHolds(const D3DDevice* device, const OstrelTexture* texture) {
  for (uint32_t i = 0; i < device->texture_count; ++i)
    if (device->textures[i] == texture) return true;
  return false;
}

// Clears the table entries that name a texture.
static void TableForget(D3DDevice* device, const OstrelTexture* texture) {
  for (uint32_t i = 0; i < device->texture_count; ++i)
    if (device->textures[i] == texture) device->textures[i] = nullptr;
}

static void Unbind(D3DTexture* texture) {
  D3DDevice* device = texture->device;
  if (!device) return;
  for (D3DTexture** link = &device->bound_textures; *link; link = &(*link)->next_bound)
    if (*link == texture) {
      *link = texture->next_bound;
      break;
    }
  texture->next_bound = nullptr;
  texture->device = nullptr;
}

// The device owns the GPU textures of its table, and those of the textures
// still bound to it: each is destroyed once, and the textures that outlive
// the device forget theirs.
static void DestroyDeviceTextures(D3DDevice* device) {
  for (D3DTexture* texture = device->bound_textures; texture;) {
    D3DTexture* next = texture->next_bound;
    if (texture->gpu && !TableHolds(device, texture->gpu)) Ostrel_DestroyTexture(texture->gpu);
    texture->gpu = nullptr;
    texture->device = nullptr;
    texture->next_bound = nullptr;
    texture = next;
  }
  device->bound_textures = nullptr;
  for (uint32_t i = 0; i < device->texture_count; ++i) {
    OstrelTexture* gpu = device->textures[i];
    if (!gpu) continue;
    TableForget(device, gpu);
    Ostrel_DestroyTexture(gpu);
  }
}

static ULONG DeviceRelease(D3DDevice* self) {
  if (!DropReference(self)) return self ? self->ref_count : 0;
  D3DCompat_FlushSceneSegment(self);
  for (D3DDevice** link = &g_liveDevices; *link; link = &(*link)->next_live)
    if (*link == self) {
      *link = self->next_live;
      break;
    }
  UnlinkViewport(self->viewport);
  DestroyDeviceTextures(self);
  D3DCompat_ReleaseBatch(&self->batch);
  std::free(self->textures);
  if (DDSurface* surface = self->surface) {
    if (surface->d3d_device == self) surface->d3d_device = nullptr;
    surface->lpVtbl->Release(surface);
  }
  std::free(self);
  return 0;
}

static HRESULT DeviceGetCaps(D3DDevice*, LPD3DDEVICEDESC, LPD3DDEVICEDESC) { return S_OK; }

static HRESULT DeviceCreateExecuteBuffer(D3DDevice*, LPD3DEXECUTEBUFFERDESC desc, LPDIRECT3DEXECUTEBUFFER* out,
                                         LPUNKNOWN) {
  if (!desc || !out) return E_INVALIDARG;
  *out = nullptr;
  D3DExecBuf* buffer = (D3DExecBuf*)std::calloc(1, sizeof(D3DExecBuf));
  if (!buffer) return E_FAIL;
  if (desc->dwBufferSize > 0) {
    buffer->memory = (uint8_t*)std::calloc(1, desc->dwBufferSize);
    if (!buffer->memory) {
      std::free(buffer);
      return E_FAIL;
    }
  }
  buffer->lpVtbl = &g_d3dExecuteBufferVtbl;
  buffer->ref_count = 1;
  buffer->size = desc->dwBufferSize;
  *out = buffer;
  return S_OK;
}

// The viewport and flags are not read: the device's viewport is used.
static HRESULT DeviceExecute(D3DDevice* self, LPDIRECT3DEXECUTEBUFFER buffer, LPDIRECT3DVIEWPORT, DWORD) {
  if (!buffer) return E_INVALIDARG;
  if (!D3DCompat_ExecuteBuffer(self, buffer)) {
    Fatal("Direct3D execute-buffer recording");
    return E_FAIL;
  }
  return S_OK;
}

static HRESULT DeviceAddViewport(D3DDevice* self, LPDIRECT3DVIEWPORT viewport) {
  if (!viewport) return E_INVALIDARG;
  if (self->viewport != viewport) UnlinkViewport(self->viewport);
  if (viewport->device != self) UnlinkViewport(viewport);
  self->viewport = viewport;
  viewport->device = self;
  return S_OK;
}

static HRESULT DeviceDeleteViewport(D3DDevice* self, LPDIRECT3DVIEWPORT viewport) {
  if (viewport && self->viewport == viewport) UnlinkViewport(viewport);
  return S_OK;
}

static HRESULT DeviceEnumTextureFormats(D3DDevice*, LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) {
  if (!callback) return E_INVALIDARG;
  struct Format {
    DWORD flags, bits, red, green, blue, alpha;
  };
  static const Format kFormats[] = {
      {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
      {DDPF_PALETTEINDEXED8 | DDPF_RGB, 8, 0, 0, 0, 0},
  };
  for (const Format& format : kFormats) {
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = 108;  // the size the published 32-bit record has, which is what the game compares with
    desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = format.flags;
    desc.ddpfPixelFormat.dwRGBBitCount = format.bits;
    desc.ddpfPixelFormat.dwRBitMask = format.red;
    desc.ddpfPixelFormat.dwGBitMask = format.green;
    desc.ddpfPixelFormat.dwBBitMask = format.blue;
    desc.ddpfPixelFormat.dwRGBAlphaBitMask = format.alpha;
    if (callback(&desc, context) == DDENUMRET_CANCEL) break;
  }
  return S_OK;
}

static HRESULT DeviceBeginScene(D3DDevice* self) {
  if (!self->surface || !self->surface->render_target || self->in_scene || self->segment_open) {
    Fatal("Direct3D scene begin");
    return E_FAIL;
  }
  self->in_scene = 1;
  if (OstrelDx5_IsClassicFlightRenderingSuppressed()) return S_OK;
  if (!self->surface->render_target || !D3DCompat_OpenSceneSegment(self)) {
    self->in_scene = 0;
    Fatal("Direct3D scene-segment start");
    return E_FAIL;
  }
  return S_OK;
}

static HRESULT DeviceEndScene(D3DDevice* self) {
  if (!self->in_scene) {
    Fatal("Direct3D scene end");
    return E_FAIL;
  }
  if (!D3DCompat_FlushSceneSegment(self)) return E_FAIL;
  self->in_scene = 0;
  return S_OK;
}

const IDirect3DDeviceVtbl g_d3dDeviceVtbl = {
    NoInterface<D3DDevice>,   AddRef<D3DDevice>,    DeviceRelease,        NotImplemented,  // 0 .. 3
    DeviceGetCaps,            NotImplemented,       DeviceCreateExecuteBuffer,             // 4 .. 6
    NotImplemented,           DeviceExecute,        DeviceAddViewport,    DeviceDeleteViewport,  // 7 .. 10
    NotImplemented,           NotImplemented,       NotImplemented,                        // 11 .. 13
    DeviceEnumTextureFormats, NotImplemented,       NotImplemented,       NotImplemented,  // 14 .. 17
    NotImplemented,           DeviceBeginScene,     DeviceEndScene,       NotImplemented,  // 18 .. 21
};

int D3DCompat_OpenSceneSegment(D3DDevice* device) {
  DDSurface* surface = device->surface;
  if (!surface || !DDShim_WritebackRenderTarget(surface)) return 0;
  if (const D3DViewport* viewport = device->viewport) {
    // Sizes past the signed range are taken as the largest signed values.
    auto clamp = [](uint32_t v) { return v > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)v; };
    device->segment_viewport[0] = clamp(viewport->x);
    device->segment_viewport[1] = clamp(viewport->y);
    device->segment_viewport[2] = clamp(viewport->width);
    device->segment_viewport[3] = clamp(viewport->height);
  } else {
    device->segment_viewport[0] = device->segment_viewport[1] = 0;
    device->segment_viewport[2] = surface->width;
    device->segment_viewport[3] = surface->height;
  }
  device->depth_clear_pending = 0;
  if (surface->depth_clear_pending && surface->depth_target) {
    device->depth_clear_pending = 1;
    device->depth_clear_value = surface->depth_clear_value;
    surface->depth_clear_pending = 0;
  }
  device->segment_open = 1;
  // The target is drawn into from now on: a CPU lock or blit before the
  // segment is flushed must end it and read the picture back, which it only
  // does when the GPU copy is marked newer.
  surface->gpu_newer = 1;
  return 1;
}

// The render target, the presented target and the depth target of a surface
// that Direct3D renders into; all or none.
static int CreateTargets(DDSurface* surface) {
  OstrelRenderTargetDesc desc = {};
  desc.width = surface->width;
  desc.height = surface->height;
  desc.format = OSTREL_TEXTURE_RGBA8;
  desc.sample_count = 1;
  desc.name = "DX5 Direct3D render target";
  OstrelRenderTarget* render = Ostrel_CreateRenderTarget(&desc);
  desc.name = "DX5 Direct3D presented target";
  OstrelRenderTarget* presented = render ? Ostrel_CreateRenderTarget(&desc) : nullptr;
  desc.format = OSTREL_TEXTURE_D16;
  desc.name = "DX5 Direct3D depth target";
  OstrelDepthTarget* depth = presented ? Ostrel_CreateDepthTarget(&desc) : nullptr;
  if (!depth) {
    Ostrel_DestroyRenderTarget(presented);
    Ostrel_DestroyRenderTarget(render);
    return 0;
  }
  surface->render_target = render;
  surface->presented_target = presented;
  surface->depth_target = depth;
  return 1;
}

HRESULT D3DCompat_CreateDeviceForSurface(DDSurface* surface, LPVOID* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!surface) return E_INVALIDARG;
  if (!surface->render_target && !CreateTargets(surface)) return E_FAIL;
  // A surface given a render target some other way still needs the depth
  // target every scene segment draws with.
  if (!surface->depth_target) {
    OstrelRenderTargetDesc desc = {surface->width, surface->height, OSTREL_TEXTURE_D16, 1, 0,
                                   "DX5 Direct3D depth target"};
    surface->depth_target = Ostrel_CreateDepthTarget(&desc);
    if (!surface->depth_target) return E_FAIL;
  }
  surface->role = DD_ROLE_RENDER_TARGET;
  D3DDevice* device = (D3DDevice*)std::calloc(1, sizeof(D3DDevice));
  if (!device) return E_FAIL;
  device->lpVtbl = &g_d3dDeviceVtbl;
  device->ref_count = 1;
  device->state = kInitialState;
  device->next_live = g_liveDevices;
  g_liveDevices = device;
  // The device draws into the surface's targets, so it keeps the surface.
  surface->lpVtbl->AddRef(surface);
  device->surface = surface;
  surface->d3d_device = device;
  *out = device;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Textures

static ULONG TextureRelease(D3DTexture* self) {
  if (!DropReference(self)) return self ? self->ref_count : 0;
  // The GPU texture goes with the texture, and its handles with it: kept in
  // the device's table it would outlive every texture-cache flush of the
  // game. The open segment may draw with it, so it is flushed first; a
  // failed flush (a fatal error) drops the segment's draws instead.
  if (D3DDevice* device = self->device) {
    if (self->gpu && TableHolds(device, self->gpu)) {
      if (!D3DCompat_FlushSceneSegment(device)) D3DCompat_DropSceneSegment(device);
      TableForget(device, self->gpu);
    }
  }
  Ostrel_DestroyTexture(self->gpu);
  self->gpu = nullptr;
  Unbind(self);
  if (self->surface) self->surface->lpVtbl->Release(self->surface);
  std::free(self);
  return 0;
}

static HRESULT TextureGetHandle(D3DTexture* self, LPDIRECT3DDEVICE device, D3DTEXTUREHANDLE* out) {
  if (!device || !out) return E_INVALIDARG;
  uint32_t handle = device->texture_count ? device->texture_count : 1;
  if (handle == UINT32_MAX) return E_FAIL;
  OstrelTexture** table = (OstrelTexture**)std::realloc(device->textures, sizeof(OstrelTexture*) * (handle + 1));
  if (!table) return E_FAIL;
  for (uint32_t i = device->texture_count; i <= handle; ++i) table[i] = nullptr;
  device->textures = table;
  device->texture_count = handle + 1;
  if (self->device != device) {
    // The texture moves to the new device: the old one must not draw with or
    // destroy a GPU texture that is no longer its own.
    if (self->device) {
      D3DCompat_FlushSceneSegment(self->device);
      TableForget(self->device, self->gpu);
      Unbind(self);
    }
    self->device = device;
    self->next_bound = device->bound_textures;
    device->bound_textures = self;
  }
  self->handle = handle;
  table[handle] = self->gpu;
  *out = handle;
  return S_OK;
}

uint32_t D3DCompat_ConvertPixel16(uint16_t pixel, const DDPIXELFORMAT& format, int key_on, uint32_t key) {
  auto channel = [pixel](uint32_t mask) -> uint32_t {
    if (mask == 0) return 255;
    uint32_t shift = (uint32_t)__builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return ((((uint32_t)pixel & mask) >> shift) * 255 + max / 2) / max;
  };
  uint32_t red = channel(format.dwRBitMask & 0xFFFF), green = channel(format.dwGBitMask & 0xFFFF),
           blue = channel(format.dwBBitMask & 0xFFFF);
  uint32_t alpha = key_on && pixel == key ? 0 : channel(format.dwRGBAlphaBitMask & 0xFFFF);
  return red | green << 8 | blue << 16 | alpha << 24;
}

// One level into red, green, blue, alpha bytes (tightly packed). The colour
// key and palette are the level's own, or the top level's when it has none.
static int ConvertLevel(const DDSurface* level, const DDSurface* top, uint8_t* out) {
  int32_t pitch = 0;
  const uint8_t* pixels = (const uint8_t*)OstrelSurface_Lock(level->cpu, &pitch);
  if (!pixels) return 0;
  const DDSurface* keyed = level->color_key_on ? level : top;
  int key_on = keyed->color_key_on != 0;
  uint32_t key = keyed->color_key;
  const DDPalette* palette = level->palette ? level->palette : top->palette;
  for (int32_t y = 0; y < level->height; ++y) {
    const uint8_t* row = pixels + (size_t)y * (size_t)pitch;
    uint8_t* dst = out + (size_t)y * (size_t)level->width * 4;
    for (int32_t x = 0; x < level->width; ++x, dst += 4) {
      uint32_t rgba;
      // The pixel size, not the flag, decides how many bytes a pixel has.
      if (level->bits_per_pixel == 8) {
        uint8_t index = row[x];
        uint32_t alpha = key_on && index == key ? 0 : 255;
        if (palette) {
          const uint8_t* entry = &palette->entries[4 * index];
          rgba = entry[0] | entry[1] << 8 | entry[2] << 16 | alpha << 24;
        } else {
          rgba = index | index << 8 | index << 16 | alpha << 24;
        }
      } else {
        uint16_t pixel = 0;
        std::memcpy(&pixel, row + 2 * x, 2);
        rgba = D3DCompat_ConvertPixel16(pixel, top->pixel_format, key_on, key);
      }
      dst[0] = (uint8_t)rgba;
      dst[1] = (uint8_t)(rgba >> 8);
      dst[2] = (uint8_t)(rgba >> 16);
      dst[3] = (uint8_t)(rgba >> 24);
    }
  }
  OstrelSurface_Unlock(level->cpu);
  return 1;
}

// Uploads every level of the source chain in one command buffer.
static HRESULT UploadLevels(OstrelTexture* texture, const DDSurface* top, int32_t levels) {
  size_t total = 0;
  for (const DDSurface* level = top; level; level = level->next) total += (size_t)level->width * level->height * 4;
  uint8_t* data = (uint8_t*)std::malloc(total);
  OstrelTextureUpload* uploads = (OstrelTextureUpload*)std::calloc((size_t)levels, sizeof(OstrelTextureUpload));
  if (!data || !uploads) {
    std::free(data);
    std::free(uploads);
    return E_FAIL;
  }
  size_t offset = 0;
  int32_t i = 0;
  for (const DDSurface* level = top; level; level = level->next, ++i) {
    if (!level->cpu || !ConvertLevel(level, top, data + offset)) {
      std::free(data);
      std::free(uploads);
      return E_FAIL;
    }
    OstrelTextureUpload& upload = uploads[i];
    upload.texture = texture;
    upload.mip_level = i;
    upload.width = level->width;
    upload.height = level->height;
    upload.pixels = data + offset;
    upload.pitch = level->width * 4;
    upload.format = OSTREL_PIXEL_ABGR8888;
    upload.cycle = i == 0;
    offset += (size_t)level->width * level->height * 4;
  }
  OstrelCommandBuffer* command_buffer = Ostrel_AcquireCommandBuffer();
  int ok = command_buffer != nullptr;
  if (ok && !Ostrel_UploadTextureBatchCmd(command_buffer, uploads, (uint32_t)levels)) {
    Ostrel_CancelCommandBuffer(command_buffer);
    ok = 0;
  }
  if (ok) ok = Ostrel_SubmitCommandBuffer(command_buffer);
  std::free(data);
  std::free(uploads);
  if (!ok) {
    Fatal("Direct3D compatibility texture upload");
    return E_FAIL;
  }
  return S_OK;
}

static HRESULT TextureLoad(D3DTexture* self, LPDIRECT3DTEXTURE source) {
  if (!source || !source->surface || !source->surface->has_explicit_format) return E_INVALIDARG;
  const DDSurface* top = source->surface;
  if (top->width < 1 || top->height < 1) return E_FAIL;
  // Every level must be the halving of the one above: that is the shape the
  // GPU texture's levels have.
  int32_t levels = 0;
  for (const DDSurface* level = top; level; level = level->next, ++levels) {
    int32_t w = top->width >> levels, h = top->height >> levels;
    if (levels >= 32 || level->width != (w > 1 ? w : 1) || level->height != (h > 1 ? h : 1)) return E_INVALIDARG;
  }
  if (self->device && !D3DCompat_FlushSceneSegment(self->device)) return E_FAIL;
  // A texture loaded from a source of another shape gets a new GPU texture;
  // the device's table follows it.
  if (self->gpu && (Ostrel_TextureGetWidth(self->gpu) != top->width ||
                    Ostrel_TextureGetHeight(self->gpu) != top->height ||
                    Ostrel_TextureGetMipCount(self->gpu) != levels)) {
    if (self->device) TableForget(self->device, self->gpu);
    Ostrel_DestroyTexture(self->gpu);
    self->gpu = nullptr;
  }
  if (!self->gpu) {
    OstrelTextureDesc desc = {};
    desc.width = top->width;
    desc.height = top->height;
    desc.mip_count = levels;
    desc.format = OSTREL_TEXTURE_RGBA8;
    desc.usage = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD;
    self->gpu = Ostrel_CreateTexture(&desc);
    if (!self->gpu) return E_FAIL;
  }
  HRESULT result = UploadLevels(self->gpu, top, levels);
  if (result != S_OK) return result;
  if (self->device && self->handle < self->device->texture_count) self->device->textures[self->handle] = self->gpu;
  return S_OK;
}

const IDirect3DTextureVtbl g_d3dTextureVtbl = {
    NoInterface<D3DTexture>, AddRef<D3DTexture>, TextureRelease, NotImplemented,  // 0 .. 3
    TextureGetHandle,        NotImplemented,     TextureLoad,    NotImplemented,  // 4 .. 7
};

HRESULT D3DCompat_CreateTexture(DDSurface* surface, LPVOID* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  D3DTexture* texture = (D3DTexture*)std::calloc(1, sizeof(D3DTexture));
  if (!texture) return E_FAIL;
  texture->lpVtbl = &g_d3dTextureVtbl;
  texture->ref_count = 1;
  if (surface) {
    surface->lpVtbl->AddRef(surface);
    texture->surface = surface;
  }
  *out = texture;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Process

// The draw records of an open segment name cached pipelines, samplers and
// the white texture, which are about to go: a device that outlives the
// shutdown drops them rather than drawing with freed objects later.
void D3DCompat_Shutdown(void) {
  for (D3DDevice* device = g_liveDevices; device; device = device->next_live) D3DCompat_DropSceneSegment(device);
  D3DCompat_ReleaseCaches();
}
