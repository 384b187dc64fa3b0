// Direct3D as the 1998 code calls it: the Direct3D object, one device per
// render surface, viewports, execute buffers and textures, with the
// published method tables, drawing into the DirectDraw emulation's render
// targets over the engine's GPU backend. The objects come from DirectDraw's
// QueryInterface; recording execute buffers into GPU draws and drawing them
// in scene segments is port/legacy/d3d_execute.h. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"
#include "port/legacy/ddraw.h"
#include "port/legacy/win_compat.h"

// The states a draw depends on. Depth compare: 0 always, 1 less, 2 less or
// equal, 3 equal, 4 greater, 5 greater or equal. Filters and the texture
// blend keep their Direct3D numbers; wrap is 1 for repeat, 0 for clamp.
struct D3DDrawState {
  uint32_t depth_compare;
  uint32_t depth_write;
  uint32_t alpha_test;
  uint32_t blending;
  uint32_t texture_blend;
  uint32_t min_filter;
  uint32_t mag_filter;
  uint32_t wrap;
};

struct D3DRenderState {
  D3DDrawState draw;
  uint32_t texture_handle;
};

// A vertex as the pipelines read it: position at 0, colour at 16 (bytes
// red, green, blue, alpha), texture coordinates at 24.
struct D3DGpuVertex {
  float x, y, z, rhw;
  uint8_t colour[4];
  uint8_t specular[4];  // carried, not read
  float u, v;
};
static_assert(sizeof(D3DGpuVertex) == 32);

struct D3DDrawRecord {
  D3DDrawState state;
  OstrelGraphicsPipeline* pipeline;
  OstrelSampler* sampler;
  OstrelTexture* texture;
  float vertex_uniforms[8];  // viewport x, y, width, height, then 1, 0, 0, 0
  uint32_t first_index, index_count;
  int32_t base_vertex;
};

// What the open scene segment will draw.
struct D3DBatch {
  OstrelBuffer* vertex_buffer;
  uint32_t vertex_buffer_capacity;  // bytes
  OstrelBuffer* index_buffer;
  uint32_t index_buffer_capacity;  // bytes
  D3DGpuVertex* vertices;
  uint32_t vertex_count, vertex_capacity;
  uint16_t* indices;
  uint32_t index_count, index_capacity;
  D3DDrawRecord* draws;
  uint32_t draw_count, draw_capacity;
};

struct D3D {
  const IDirect3DVtbl* lpVtbl;
  uint32_t ref_count;
  DDDevice* device;  // the DirectDraw device it came from (not read)
};

struct D3DDevice {
  const IDirect3DDeviceVtbl* lpVtbl;
  uint32_t ref_count;
  DDSurface* surface;     // role 2, owns the GPU targets; holds a reference
  D3DViewport* viewport;  // set by AddViewport (no reference)
  D3DBatch batch;
  uint32_t segment_open;
  int32_t segment_viewport[4];  // x, y, width, height
  uint32_t depth_clear_pending;
  float depth_clear_value;
  uint32_t in_scene;  // between BeginScene and EndScene
  OstrelTexture** textures;  // index = texture handle; entry 0 is never used
  uint32_t texture_count;
  D3DRenderState state;
  D3DTexture* bound_textures;  // the textures that took a handle here, linked through next_bound
  D3DDevice* next_live;        // the process's live devices
};

struct D3DViewport {
  const IDirect3DViewportVtbl* lpVtbl;
  uint32_t ref_count;
  uint32_t x, y, width, height;
  float min_z, max_z;
  D3DDevice* device;  // the device it is attached to (no reference)
};

struct D3DExecBuf {
  const IDirect3DExecuteBufferVtbl* lpVtbl;
  uint32_t ref_count;
  uint8_t* memory;  // owned; null for a buffer of 0 bytes
  uint32_t size;
  uint32_t vertex_offset, vertex_count;
  uint32_t instruction_offset, instruction_length;
};

struct D3DTexture {
  const IDirect3DTextureVtbl* lpVtbl;
  uint32_t ref_count;
  DDSurface* surface;  // holds a reference
  D3DDevice* device;   // set by GetHandle
  uint32_t handle;
  // Owned by the device once the texture took a handle there (the device's
  // table keeps drawing with it after the texture is released), else by the
  // texture.
  OstrelTexture* gpu;
  D3DTexture* next_bound;
};

extern const IDirect3DVtbl g_d3dVtbl;
extern const IDirect3DDeviceVtbl g_d3dDeviceVtbl;
extern const IDirect3DViewportVtbl g_d3dViewportVtbl;
extern const IDirect3DExecuteBufferVtbl g_d3dExecuteBufferVtbl;
extern const IDirect3DTextureVtbl g_d3dTextureVtbl;

// DirectDraw's QueryInterface for IID_IDirect3D.
HRESULT D3DCompat_CreateD3D(DDDevice* device, LPVOID* out);
// A surface's QueryInterface for the HAL or RGB device: creates the render,
// presented and depth targets when the surface has none, then a new device.
HRESULT D3DCompat_CreateDeviceForSurface(DDSurface* surface, LPVOID* out);
// A surface's QueryInterface for IID_IDirect3DTexture.
HRESULT D3DCompat_CreateTexture(DDSurface* surface, LPVOID* out);
// Destroys the cached pipelines and samplers, the shaders, the white texture
// and the scratch arrays; devices still alive drop their open segments.
void D3DCompat_Shutdown(void);

// Opens the device's scene segment: writes the surface's CPU pixels back,
// takes the viewport and a pending depth clear. 1 or 0.
int D3DCompat_OpenSceneSegment(D3DDevice* device);

// One pixel of a 16-bit texture level as bytes red, green, blue, alpha
// (red in the low byte): each colour through its mask, alpha 0 for the key
// when the key is on, else through the alpha mask (255 without one).
uint32_t D3DCompat_ConvertPixel16(uint16_t pixel, const DDPIXELFORMAT& format, int key_on, uint32_t key);
