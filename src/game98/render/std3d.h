// The Direct3D layer of the flight renderer, display mode 511: the start-up
// that enumerates the Direct3D devices and opens the best one on the flight
// back buffer with a Z buffer, a viewport, an execute buffer and its initial
// render states, the Z clear after each flip, and the teardown. It reaches
// DirectDraw and Direct3D only through their published interface methods.
// When any required step fails the flight falls back to the 16-bit software
// mode 273 and the layer is not used. Execute buffers are std3d_execute.h;
// texture formats and the texture cache std3d_texture.h. Main thread only.
#pragma once
#include <cstdint>

#include "port/legacy/d3d.h"
#include "port/legacy/ddraw.h"
#include "port/legacy/win_compat.h"

struct RenderSceneDevice;

// A colour format. A shift is the position of the component's lowest mask
// bit, bits the length of its run of ones, loss 8 minus bits.
struct Std3DColorInfo {
  int32_t mode;  // 0 palettised, 1 RGB, 2 RGB with alpha
  int32_t bitsPerPixel;
  int32_t redBits, greenBits, blueBits;
  int32_t redShift, greenShift, blueShift;
  int32_t redLoss, greenLoss, blueLoss;
  int32_t alphaBits, alphaShift, alphaLoss;
};
static_assert(sizeof(Std3DColorInfo) == 56, "a colour format is 14 words");

// The render target: always RGB 5-6-5.
struct Std3DRenderTargetDesc {
  int32_t width, height;
  int32_t byteSize;    // pitch x height
  int32_t bytePitch;
  int32_t pixelPitch;  // byte pitch / 2
  Std3DColorInfo colour;
};

// One enumerated device: its flags derived from the description it was
// enumerated with (the hardware one when that names a colour model).
struct Std3DDevice {
  int32_t isHardware;
  int32_t perspective;        // texture caps PERSPECTIVE
  int32_t hasZ;               // a Z-buffer depth is given
  int32_t transparency;       // texture caps TRANSPARENCY
  int32_t alphaTextures;      // texture caps ALPHA
  int32_t stippledAlphaOnly;  // of the two flat alpha shade caps only the stippled one
  int32_t alphaBlending;      // stippled alpha, or modulated texture alpha with Gouraud alpha blending
  int32_t squareOnly;         // texture caps SQUAREONLY
  int32_t colourModels;       // 1 mono, 2 RGB, 3 both
  int32_t renderDepths;       // bits 0..6: 1, 2, 4, 8, 16, 24 and 32 bits per pixel
  int32_t zCompareCaps;
  int32_t minTextureWidth, minTextureHeight, maxTextureWidth, maxTextureHeight;
  uint32_t maxBufferSize;
  uint32_t maxVertexCount;
  char name[128];
  char description[128];
  D3DDEVICEDESC desc;
  GUID guid;
};

// A surface or a memory image with the render-target description it was
// made for: kind 0 memory (8-bit pixels at `pixels`), 1 surface.
struct Std3DVBuffer {
  int32_t kind;
  int32_t lockDepth;
  Std3DRenderTargetDesc format;
  const uint8_t* pixels;
  DDSurface* surface;
  DDSURFACEDESC surfaceDesc;
};

enum : int32_t {
  STD3D_MAX_DEVICES = 4,
  STD3D_DEFAULT_CAPS = 0x19B3,  // perspective, dither, subpixel (x too), linear filters, Z test and write
  STD3D_ERROR_NAMES = 121,
};

extern Std3DDevice g_std3DDevices[STD3D_MAX_DEVICES];
extern int32_t g_std3DNumDevices;
extern Std3DRenderTargetDesc g_std3DRenderTargetDesc;
extern DDDevice* g_std3DDirectDraw;
extern D3D* g_lpD3D;
extern DDSurface* g_std3DRenderSurface;
extern D3DDevice* g_d3dDevice;
extern int32_t g_std3DCurDeviceIdx;
extern Std3DDevice* g_pStd3DCurDevice;
extern D3DViewport* g_d3dViewport;
extern D3DExecBuf* g_d3dExecuteBuffer;
extern int32_t g_std3DDeviceOpen;
extern int32_t g_std3DZBufferEnabled;  // 1 at program start
extern uint32_t g_std3DZCmpMask;       // D3DPCMPCAPS_GREATER or D3DPCMPCAPS_LESS
extern uint32_t g_std3DCapFlags;       // the default render-state word
extern DDSurface* g_std3DZBufferSurface;  // the Z buffer as found attached to the back buffer
extern Std3DVBuffer g_std3DZBufferVBuffer;
extern int32_t g_isPowerVr;  // one Direct3D scene spans the whole picture
// The open device's execute buffer: its size in bytes and how many vertices
// a batch of it may hold (the device's vertex limit within 1 .. 512).
extern uint32_t g_std3DExecBufSize;
extern int32_t g_std3DExecBufMaxVerts;
// The render-state word the device was last sent (Std3DRenderFlags).
extern uint32_t g_d3dStateFlags;

// The whole bring-up for display mode 511: on return either g_useHardware3D
// stays set with an open device, or it is 0 and the flight display mode is
// 273.
void Renderer_InitD3DDevice(void);
// The flight display's DirectDraw object.
DDDevice* Renderer_GetDirectDraw(void);
// Whether the deferred-rendering hardware is present: never.
int32_t PowerVr_ProbeSupport(void);

void std3D_InitRenderTargetDesc(int32_t width, int32_t height, int32_t pitch);
void std3D_SetRenderSurface(DDSurface* surface);
// 1 when the Direct3D object exists and at least one device was enumerated.
int std3D_Startup(void);
// The index of the device that best matches the request's is-hardware,
// perspective, has-Z and colour-model fields; 0 when none scores.
int32_t std3D_SelectBestDevice(const Std3DDevice* request);
// 1 when the device is open with its viewport, execute buffer, initial
// states and texture formats; 0 otherwise, with nothing of it left behind.
int std3D_CreateDevice(int32_t index, int32_t zBufferWanted);
int std3D_CreateZBuffer(int32_t width, int32_t height);
int std3D_CreateViewport(int32_t width, int32_t height);
int std3D_SetInitialRenderState(void);
// Clears the Z buffer over the viewport to the far value of the compare
// function; 1 when it was cleared.
int std3D_ClearZBuffer(void);
void std3D_DetachAndReleaseZBufferSurface(void);
void std3D_Close(void);
void std3D_Shutdown(void);
HRESULT std3D_EnumDevicesCallback(GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware,
                                  LPD3DDEVICEDESC emulation, LPVOID context);

// The colour format of a DirectDraw pixel format (mode 2 with an alpha
// mask, 1 without, 0 palettised).
Std3DColorInfo std3D_ColorInfoFromPixelFormat(const DDPIXELFORMAT& format);
// The render-state compare function of a single compare-caps bit (bit n
// gives function n + 1); ALWAYS without one.
uint32_t std3D_CompareFunction(uint32_t capsBit);
// The name of a DirectDraw or Direct3D result, "Unknown Error" for others.
const char* std3D_ErrorName(HRESULT result);
// What the scene drawing reads of the open device (all zero when none is).
void std3D_DescribeDevice(RenderSceneDevice* out);
