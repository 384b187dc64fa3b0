// The Windows and DirectX vocabulary the 1998 code is written in, declared
// here from the published sizes and layouts: integer types, result codes,
// interface ids, the DirectDraw records and flag values, and the DirectDraw
// method tables. The program implements every interface itself; nothing here
// reaches the operating system. Layouts are those of a 64-bit build, and
// every size and offset the ported code relies on is pinned below.
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Integer types and handles

typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int32_t HRESULT;
typedef void* HANDLE;
typedef void* HWND;
typedef void* HDC;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;

#ifndef FALSE
constexpr BOOL FALSE = 0;
#endif
#ifndef TRUE
constexpr BOOL TRUE = 1;
#endif

// ---------------------------------------------------------------------------
// Results

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = (HRESULT)0x80004001u;
constexpr HRESULT E_NOINTERFACE = (HRESULT)0x80004002u;
constexpr HRESULT E_POINTER = (HRESULT)0x80004003u;
constexpr HRESULT E_FAIL = (HRESULT)0x80004005u;
constexpr HRESULT E_OUTOFMEMORY = (HRESULT)0x8007000Eu;
constexpr HRESULT E_INVALIDARG = (HRESULT)0x80070057u;

constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_SURFACELOST = (HRESULT)0x887601C2u;
constexpr HRESULT DDERR_WASSTILLDRAWING = (HRESULT)0x8876021Cu;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---------------------------------------------------------------------------
// Interface ids

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
typedef GUID IID;
typedef const GUID* REFIID;  // the C form: interface ids are passed by address

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

inline constexpr GUID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirectDrawSurface = {0x6C14DB81, 0xA733, 0x11CE,
                                                {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirect3D = {0x3BBA0080, 0x2421, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirect3DTexture = {0x2CDCD9E0, 0x25A0, 0x11CF,
                                              {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirect3DRGBDevice = {0xA4665C60, 0x2673, 0x11CF,
                                                {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirect3DHALDevice = {0x84E63DE0, 0x46AA, 0x11CF,
                                                {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};

// ---------------------------------------------------------------------------
// Records

struct RECT {
  LONG left, top, right, bottom;  // right and bottom exclusive
};
static_assert(sizeof(RECT) == 16 && offsetof(RECT, right) == 8);
typedef RECT* LPRECT;

struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);
typedef PALETTEENTRY* LPPALETTEENTRY;

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};
static_assert(sizeof(DDCOLORKEY) == 8);
typedef DDCOLORKEY* LPDDCOLORKEY;

struct DDSCAPS {
  DWORD dwCaps;
};
static_assert(sizeof(DDSCAPS) == 4);
typedef DDSCAPS* LPDDSCAPS;

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  union {
    DWORD dwRGBBitCount;
    DWORD dwZBufferBitDepth;
  };
  union {
    DWORD dwRBitMask;
  };
  union {
    DWORD dwGBitMask;
  };
  union {
    DWORD dwBBitMask;
  };
  union {
    DWORD dwRGBAlphaBitMask;
  };
};
static_assert(sizeof(DDPIXELFORMAT) == 32);
static_assert(offsetof(DDPIXELFORMAT, dwRGBBitCount) == 12 && offsetof(DDPIXELFORMAT, dwRBitMask) == 16 &&
              offsetof(DDPIXELFORMAT, dwGBitMask) == 20 && offsetof(DDPIXELFORMAT, dwBBitMask) == 24 &&
              offsetof(DDPIXELFORMAT, dwRGBAlphaBitMask) == 28);
typedef DDPIXELFORMAT* LPDDPIXELFORMAT;

struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  union {
    LONG lPitch;
    DWORD dwLinearSize;
  };
  DWORD dwBackBufferCount;
  union {
    DWORD dwMipMapCount;
    DWORD dwZBufferBitDepth;
    DWORD dwRefreshRate;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};
static_assert(sizeof(DDSURFACEDESC) == 120);
static_assert(offsetof(DDSURFACEDESC, dwSize) == 0 && offsetof(DDSURFACEDESC, dwFlags) == 4 &&
              offsetof(DDSURFACEDESC, dwHeight) == 8 && offsetof(DDSURFACEDESC, dwWidth) == 12 &&
              offsetof(DDSURFACEDESC, lPitch) == 16 && offsetof(DDSURFACEDESC, dwBackBufferCount) == 20 &&
              offsetof(DDSURFACEDESC, dwMipMapCount) == 24 && offsetof(DDSURFACEDESC, lpSurface) == 40 &&
              offsetof(DDSURFACEDESC, ddpfPixelFormat) == 80 && offsetof(DDSURFACEDESC, ddsCaps) == 112);
static_assert(offsetof(DDSURFACEDESC, ddpfPixelFormat) + offsetof(DDPIXELFORMAT, dwRGBBitCount) == 92 &&
              offsetof(DDSURFACEDESC, ddpfPixelFormat) + offsetof(DDPIXELFORMAT, dwRBitMask) == 96 &&
              offsetof(DDSURFACEDESC, ddpfPixelFormat) + offsetof(DDPIXELFORMAT, dwGBitMask) == 100 &&
              offsetof(DDSURFACEDESC, ddpfPixelFormat) + offsetof(DDPIXELFORMAT, dwBBitMask) == 104 &&
              offsetof(DDSURFACEDESC, ddpfPixelFormat) + offsetof(DDPIXELFORMAT, dwRGBAlphaBitMask) == 108);
typedef DDSURFACEDESC* LPDDSURFACEDESC;

// The blit effects record as the ported code fills it: 100 bytes with the
// fill value at 80. The published unions also name surface pointers, which
// would widen the record on a 64-bit build; the ported code never uses them,
// so only the 32-bit members are declared.
struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwDDROP;
  DWORD dwRotationAngle;
  DWORD dwZBufferOpCode;
  DWORD dwZBufferLow;
  DWORD dwZBufferHigh;
  DWORD dwZBufferBaseDest;
  DWORD dwZDestConstBitDepth;
  DWORD dwZDestConst;
  DWORD dwZSrcConstBitDepth;
  DWORD dwZSrcConst;
  DWORD dwAlphaEdgeBlendBitDepth;
  DWORD dwAlphaEdgeBlend;
  DWORD dwReserved;
  DWORD dwAlphaDestConstBitDepth;
  DWORD dwAlphaDestConst;
  DWORD dwAlphaSrcConstBitDepth;
  DWORD dwAlphaSrcConst;
  union {
    DWORD dwFillColor;
    DWORD dwFillDepth;
    DWORD dwFillPixel;
  };
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};
static_assert(sizeof(DDBLTFX) == 100);
static_assert(offsetof(DDBLTFX, dwROP) == 8 && offsetof(DDBLTFX, dwFillColor) == 80 &&
              offsetof(DDBLTFX, dwFillDepth) == 80);
typedef DDBLTFX* LPDDBLTFX;

// Records of methods the ported code never calls; only named.
struct DDCAPS;
struct DDBLTBATCH;
struct DDOVERLAYFX;
typedef DDCAPS* LPDDCAPS;

// ---------------------------------------------------------------------------
// Flags

enum : DWORD {
  DDSD_CAPS = 0x1,
  DDSD_HEIGHT = 0x2,
  DDSD_WIDTH = 0x4,
  DDSD_PITCH = 0x8,
  DDSD_BACKBUFFERCOUNT = 0x20,
  DDSD_ZBUFFERBITDEPTH = 0x40,
  DDSD_ALPHABITDEPTH = 0x80,
  DDSD_LPSURFACE = 0x800,
  DDSD_PIXELFORMAT = 0x1000,
  DDSD_CKDESTOVERLAY = 0x2000,
  DDSD_CKDESTBLT = 0x4000,
  DDSD_CKSRCOVERLAY = 0x8000,
  DDSD_CKSRCBLT = 0x10000,
  DDSD_MIPMAPCOUNT = 0x20000,
  DDSD_REFRESHRATE = 0x40000,
  DDSD_LINEARSIZE = 0x80000,
};

enum : DWORD {
  DDSCAPS_ALPHA = 0x2,
  DDSCAPS_BACKBUFFER = 0x4,
  DDSCAPS_COMPLEX = 0x8,
  DDSCAPS_FLIP = 0x10,
  DDSCAPS_FRONTBUFFER = 0x20,
  DDSCAPS_OFFSCREENPLAIN = 0x40,
  DDSCAPS_OVERLAY = 0x80,
  DDSCAPS_PALETTE = 0x100,
  DDSCAPS_PRIMARYSURFACE = 0x200,
  DDSCAPS_SYSTEMMEMORY = 0x800,
  DDSCAPS_TEXTURE = 0x1000,
  DDSCAPS_3DDEVICE = 0x2000,
  DDSCAPS_VIDEOMEMORY = 0x4000,
  DDSCAPS_VISIBLE = 0x8000,
  DDSCAPS_WRITEONLY = 0x10000,
  DDSCAPS_ZBUFFER = 0x20000,
  DDSCAPS_OWNDC = 0x40000,
  DDSCAPS_MODEX = 0x200000,
  DDSCAPS_MIPMAP = 0x400000,
  DDSCAPS_ALLOCONLOAD = 0x4000000,
};

enum : DWORD {
  DDPF_ALPHAPIXELS = 0x1,
  DDPF_ALPHA = 0x2,
  DDPF_FOURCC = 0x4,
  DDPF_PALETTEINDEXED4 = 0x8,
  DDPF_PALETTEINDEXED8 = 0x20,
  DDPF_RGB = 0x40,
  DDPF_ZBUFFER = 0x400,
};

enum : DWORD {
  DDBLT_ASYNC = 0x200,
  DDBLT_COLORFILL = 0x400,
  DDBLT_DDFX = 0x800,
  DDBLT_KEYDEST = 0x2000,
  DDBLT_KEYSRC = 0x8000,
  DDBLT_ROP = 0x20000,
  DDBLT_WAIT = 0x1000000,
  DDBLT_DEPTHFILL = 0x2000000,
};

enum : DWORD {
  DDBLTFAST_NOCOLORKEY = 0x0,
  DDBLTFAST_SRCCOLORKEY = 0x1,
  DDBLTFAST_DESTCOLORKEY = 0x2,
  DDBLTFAST_WAIT = 0x10,
};

enum : DWORD {
  DDLOCK_SURFACEMEMORYPTR = 0x0,
  DDLOCK_WAIT = 0x1,
  DDLOCK_EVENT = 0x2,
  DDLOCK_READONLY = 0x10,
  DDLOCK_WRITEONLY = 0x20,
};

enum : DWORD { DDFLIP_WAIT = 0x1 };

enum : DWORD {
  DDSCL_FULLSCREEN = 0x1,
  DDSCL_ALLOWREBOOT = 0x2,
  DDSCL_NOWINDOWCHANGES = 0x4,
  DDSCL_NORMAL = 0x8,
  DDSCL_EXCLUSIVE = 0x10,
  DDSCL_ALLOWMODEX = 0x40,
};

enum : DWORD {
  DDPCAPS_4BIT = 0x1,
  DDPCAPS_8BITENTRIES = 0x2,
  DDPCAPS_8BIT = 0x4,
  DDPCAPS_INITIALIZE = 0x8,
  DDPCAPS_PRIMARYSURFACE = 0x10,
  DDPCAPS_ALLOW256 = 0x40,
};

enum : DWORD {
  DDCKEY_COLORSPACE = 0x1,
  DDCKEY_DESTBLT = 0x2,
  DDCKEY_DESTOVERLAY = 0x4,
  DDCKEY_SRCBLT = 0x8,
  DDCKEY_SRCOVERLAY = 0x10,
};

enum : DWORD { SRCCOPY = 0x00CC0020 };

// ---------------------------------------------------------------------------
// DirectDraw objects and their method tables. The objects are the program's
// own records (port/legacy/ddraw.h); each begins with its method table, so
// the ported code calls `object->lpVtbl->Method(object, ...)`.

struct DDDevice;
struct DDSurface;
struct DDPalette;
struct DDClipper;  // never created: CreateClipper is an empty slot

typedef DDDevice* LPDIRECTDRAW;
typedef DDDevice* LPDIRECTDRAW2;
typedef DDSurface* LPDIRECTDRAWSURFACE;
typedef DDPalette* LPDIRECTDRAWPALETTE;
typedef DDClipper* LPDIRECTDRAWCLIPPER;
typedef void* LPUNKNOWN;

typedef HRESULT (*LPDDENUMMODESCALLBACK)(LPDDSURFACEDESC, LPVOID);
typedef HRESULT (*LPDDENUMSURFACESCALLBACK)(LPDIRECTDRAWSURFACE, LPDDSURFACEDESC, LPVOID);

// IDirectDraw2: 24 slots.
struct IDirectDraw2Vtbl {
  HRESULT (*QueryInterface)(DDDevice* self, REFIID iid, LPVOID* out);            // 0
  ULONG (*AddRef)(DDDevice* self);                                               // 1
  ULONG (*Release)(DDDevice* self);                                              // 2
  HRESULT (*Compact)(DDDevice* self);                                            // 3
  HRESULT (*CreateClipper)(DDDevice* self, DWORD flags, LPDIRECTDRAWCLIPPER* out, LPUNKNOWN outer);  // 4
  HRESULT (*CreatePalette)(DDDevice* self, DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out,
                           LPUNKNOWN outer);  // 5
  HRESULT (*CreateSurface)(DDDevice* self, LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, LPUNKNOWN outer);  // 6
  HRESULT (*DuplicateSurface)(DDDevice* self, LPDIRECTDRAWSURFACE source, LPDIRECTDRAWSURFACE* out);         // 7
  HRESULT (*EnumDisplayModes)(DDDevice* self, DWORD flags, LPDDSURFACEDESC desc, LPVOID context,
                              LPDDENUMMODESCALLBACK callback);  // 8
  HRESULT (*EnumSurfaces)(DDDevice* self, DWORD flags, LPDDSURFACEDESC desc, LPVOID context,
                          LPDDENUMSURFACESCALLBACK callback);  // 9
  HRESULT (*FlipToGDISurface)(DDDevice* self);                    // 10
  HRESULT (*GetCaps)(DDDevice* self, LPDDCAPS driver, LPDDCAPS emulation);  // 11
  HRESULT (*GetDisplayMode)(DDDevice* self, LPDDSURFACEDESC desc);  // 12
  HRESULT (*GetFourCCCodes)(DDDevice* self, LPDWORD count, LPDWORD codes);  // 13
  HRESULT (*GetGDISurface)(DDDevice* self, LPDIRECTDRAWSURFACE* out);  // 14
  HRESULT (*GetMonitorFrequency)(DDDevice* self, LPDWORD frequency);  // 15
  HRESULT (*GetScanLine)(DDDevice* self, LPDWORD line);               // 16
  HRESULT (*GetVerticalBlankStatus)(DDDevice* self, LPBOOL in_blank);  // 17
  HRESULT (*Initialize)(DDDevice* self, GUID* guid);                  // 18
  HRESULT (*RestoreDisplayMode)(DDDevice* self);                      // 19
  HRESULT (*SetCooperativeLevel)(DDDevice* self, HWND window, DWORD flags);  // 20
  HRESULT (*SetDisplayMode)(DDDevice* self, DWORD width, DWORD height, DWORD bits_per_pixel, DWORD refresh_rate,
                            DWORD flags);  // 21
  HRESULT (*WaitForVerticalBlank)(DDDevice* self, DWORD flags, HANDLE event);  // 22
  HRESULT (*GetAvailableVidMem)(DDDevice* self, LPDDSCAPS caps, LPDWORD total, LPDWORD free_bytes);  // 23
};
static_assert(sizeof(IDirectDraw2Vtbl) == 24 * sizeof(void*));
static_assert(offsetof(IDirectDraw2Vtbl, CreateSurface) == 6 * sizeof(void*) &&
              offsetof(IDirectDraw2Vtbl, SetDisplayMode) == 21 * sizeof(void*) &&
              offsetof(IDirectDraw2Vtbl, GetAvailableVidMem) == 23 * sizeof(void*));

// IDirectDrawSurface: 36 slots.
struct IDirectDrawSurfaceVtbl {
  HRESULT (*QueryInterface)(DDSurface* self, REFIID iid, LPVOID* out);  // 0
  ULONG (*AddRef)(DDSurface* self);                                     // 1
  ULONG (*Release)(DDSurface* self);                                    // 2
  HRESULT (*AddAttachedSurface)(DDSurface* self, LPDIRECTDRAWSURFACE surface);  // 3
  HRESULT (*AddOverlayDirtyRect)(DDSurface* self, LPRECT rect);                 // 4
  HRESULT (*Blt)(DDSurface* self, LPRECT dest_rect, LPDIRECTDRAWSURFACE source, LPRECT source_rect, DWORD flags,
                 LPDDBLTFX effects);  // 5
  HRESULT (*BltBatch)(DDSurface* self, DDBLTBATCH* batch, DWORD count, DWORD flags);  // 6
  HRESULT (*BltFast)(DDSurface* self, DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT source_rect,
                     DWORD flags);  // 7
  HRESULT (*DeleteAttachedSurface)(DDSurface* self, DWORD flags, LPDIRECTDRAWSURFACE surface);  // 8
  HRESULT (*EnumAttachedSurfaces)(DDSurface* self, LPVOID context, LPDDENUMSURFACESCALLBACK callback);  // 9
  HRESULT (*EnumOverlayZOrders)(DDSurface* self, DWORD flags, LPVOID context,
                                LPDDENUMSURFACESCALLBACK callback);  // 10
  HRESULT (*Flip)(DDSurface* self, LPDIRECTDRAWSURFACE target, DWORD flags);            // 11
  HRESULT (*GetAttachedSurface)(DDSurface* self, LPDDSCAPS caps, LPDIRECTDRAWSURFACE* out);  // 12
  HRESULT (*GetBltStatus)(DDSurface* self, DWORD flags);                                // 13
  HRESULT (*GetCaps)(DDSurface* self, LPDDSCAPS caps);                                  // 14
  HRESULT (*GetClipper)(DDSurface* self, LPDIRECTDRAWCLIPPER* out);                     // 15
  HRESULT (*GetColorKey)(DDSurface* self, DWORD flags, LPDDCOLORKEY key);               // 16
  HRESULT (*GetDC)(DDSurface* self, HDC* out);                                          // 17
  HRESULT (*GetFlipStatus)(DDSurface* self, DWORD flags);                               // 18
  HRESULT (*GetOverlayPosition)(DDSurface* self, LPLONG x, LPLONG y);                   // 19
  HRESULT (*GetPalette)(DDSurface* self, LPDIRECTDRAWPALETTE* out);                     // 20
  HRESULT (*GetPixelFormat)(DDSurface* self, LPDDPIXELFORMAT format);                   // 21
  HRESULT (*GetSurfaceDesc)(DDSurface* self, LPDDSURFACEDESC desc);                     // 22
  HRESULT (*Initialize)(DDSurface* self, LPDIRECTDRAW device, LPDDSURFACEDESC desc);    // 23
  HRESULT (*IsLost)(DDSurface* self);                                                   // 24
  HRESULT (*Lock)(DDSurface* self, LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event);  // 25
  HRESULT (*ReleaseDC)(DDSurface* self, HDC dc);                                        // 26
  HRESULT (*Restore)(DDSurface* self);                                                  // 27
  HRESULT (*SetClipper)(DDSurface* self, LPDIRECTDRAWCLIPPER clipper);                  // 28
  HRESULT (*SetColorKey)(DDSurface* self, DWORD flags, LPDDCOLORKEY key);               // 29
  HRESULT (*SetOverlayPosition)(DDSurface* self, LONG x, LONG y);                       // 30
  HRESULT (*SetPalette)(DDSurface* self, LPDIRECTDRAWPALETTE palette);                  // 31
  HRESULT (*Unlock)(DDSurface* self, LPVOID pixels);                                    // 32
  HRESULT (*UpdateOverlay)(DDSurface* self, LPRECT source_rect, LPDIRECTDRAWSURFACE dest, LPRECT dest_rect,
                           DWORD flags, DDOVERLAYFX* effects);                          // 33
  HRESULT (*UpdateOverlayDisplay)(DDSurface* self, DWORD flags);                        // 34
  HRESULT (*UpdateOverlayZOrder)(DDSurface* self, DWORD flags, LPDIRECTDRAWSURFACE reference);  // 35
};
static_assert(sizeof(IDirectDrawSurfaceVtbl) == 36 * sizeof(void*));
static_assert(offsetof(IDirectDrawSurfaceVtbl, Blt) == 5 * sizeof(void*) &&
              offsetof(IDirectDrawSurfaceVtbl, BltFast) == 7 * sizeof(void*) &&
              offsetof(IDirectDrawSurfaceVtbl, Flip) == 11 * sizeof(void*) &&
              offsetof(IDirectDrawSurfaceVtbl, GetSurfaceDesc) == 22 * sizeof(void*) &&
              offsetof(IDirectDrawSurfaceVtbl, Lock) == 25 * sizeof(void*) &&
              offsetof(IDirectDrawSurfaceVtbl, SetPalette) == 31 * sizeof(void*) &&
              offsetof(IDirectDrawSurfaceVtbl, Unlock) == 32 * sizeof(void*));

// IDirectDrawPalette: 7 slots.
struct IDirectDrawPaletteVtbl {
  HRESULT (*QueryInterface)(DDPalette* self, REFIID iid, LPVOID* out);  // 0
  ULONG (*AddRef)(DDPalette* self);                                     // 1
  ULONG (*Release)(DDPalette* self);                                    // 2
  HRESULT (*GetCaps)(DDPalette* self, LPDWORD caps);                    // 3
  HRESULT (*GetEntries)(DDPalette* self, DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries);  // 4
  HRESULT (*Initialize)(DDPalette* self, LPDIRECTDRAW device, DWORD flags, LPPALETTEENTRY entries);     // 5
  HRESULT (*SetEntries)(DDPalette* self, DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries);  // 6
};
static_assert(sizeof(IDirectDrawPaletteVtbl) == 7 * sizeof(void*));
static_assert(offsetof(IDirectDrawPaletteVtbl, GetEntries) == 4 * sizeof(void*) &&
              offsetof(IDirectDrawPaletteVtbl, SetEntries) == 6 * sizeof(void*));

// ===========================================================================
// Direct3D 5: the records of execute buffers, viewports and device
// descriptions, the render-state tokens and opcodes the 1998 code writes,
// and the method tables of the Direct3D objects (port/legacy/d3d.h).

typedef float D3DVALUE;
typedef DWORD D3DCOLOR;  // 0xAARRGGBB
typedef DWORD D3DTEXTUREHANDLE;
typedef char* LPSTR;

struct D3DRECT {
  LONG x1, y1, x2, y2;
};
static_assert(sizeof(D3DRECT) == 16);
typedef D3DRECT* LPD3DRECT;

struct D3DVIEWPORT {
  DWORD dwSize;
  DWORD dwX;
  DWORD dwY;
  DWORD dwWidth;
  DWORD dwHeight;
  D3DVALUE dvScaleX;
  D3DVALUE dvScaleY;
  D3DVALUE dvMaxX;
  D3DVALUE dvMaxY;
  D3DVALUE dvMinZ;
  D3DVALUE dvMaxZ;
};
static_assert(sizeof(D3DVIEWPORT) == 44);
static_assert(offsetof(D3DVIEWPORT, dwX) == 4 && offsetof(D3DVIEWPORT, dwY) == 8 &&
              offsetof(D3DVIEWPORT, dwWidth) == 12 && offsetof(D3DVIEWPORT, dwHeight) == 16 &&
              offsetof(D3DVIEWPORT, dvMinZ) == 36 && offsetof(D3DVIEWPORT, dvMaxZ) == 40);
typedef D3DVIEWPORT* LPD3DVIEWPORT;

struct D3DEXECUTEBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwCaps;
  DWORD dwBufferSize;
  LPVOID lpData;
};
static_assert(sizeof(D3DEXECUTEBUFFERDESC) == 24);
static_assert(offsetof(D3DEXECUTEBUFFERDESC, dwBufferSize) == 12 && offsetof(D3DEXECUTEBUFFERDESC, lpData) == 16);
typedef D3DEXECUTEBUFFERDESC* LPD3DEXECUTEBUFFERDESC;

struct D3DSTATUS {
  DWORD dwFlags;
  DWORD dwStatus;
  D3DRECT drExtent;
};
static_assert(sizeof(D3DSTATUS) == 24);

struct D3DEXECUTEDATA {
  DWORD dwSize;
  DWORD dwVertexOffset;
  DWORD dwVertexCount;
  DWORD dwInstructionOffset;
  DWORD dwInstructionLength;
  DWORD dwHVertexOffset;
  D3DSTATUS dsStatus;
};
static_assert(sizeof(D3DEXECUTEDATA) == 48);
static_assert(offsetof(D3DEXECUTEDATA, dwVertexOffset) == 4 && offsetof(D3DEXECUTEDATA, dwVertexCount) == 8 &&
              offsetof(D3DEXECUTEDATA, dwInstructionOffset) == 12 &&
              offsetof(D3DEXECUTEDATA, dwInstructionLength) == 16);
typedef D3DEXECUTEDATA* LPD3DEXECUTEDATA;

// The instruction stream: a header, then wCount records of bSize bytes.
struct D3DINSTRUCTION {
  BYTE bOpcode;
  BYTE bSize;
  WORD wCount;
};
static_assert(sizeof(D3DINSTRUCTION) == 4 && offsetof(D3DINSTRUCTION, bSize) == 1 &&
              offsetof(D3DINSTRUCTION, wCount) == 2);

struct D3DTRIANGLE {
  WORD wV1, wV2, wV3;
  WORD wFlags;
};
static_assert(sizeof(D3DTRIANGLE) == 8 && offsetof(D3DTRIANGLE, wV3) == 4 && offsetof(D3DTRIANGLE, wFlags) == 6);

struct D3DSTATE {
  DWORD drstRenderStateType;  // also the transform and light state types
  union {
    DWORD dwArg[1];
    D3DVALUE dvArg[1];
  };
};
static_assert(sizeof(D3DSTATE) == 8 && offsetof(D3DSTATE, dwArg) == 4);

// A pre-transformed, lit vertex: screen position in pixels, depth,
// reciprocal of w, diffuse and specular colour, texture coordinates.
struct D3DTLVERTEX {
  D3DVALUE sx, sy, sz;
  D3DVALUE rhw;
  D3DCOLOR color;
  D3DCOLOR specular;
  D3DVALUE tu, tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32);
static_assert(offsetof(D3DTLVERTEX, rhw) == 12 && offsetof(D3DTLVERTEX, color) == 16 &&
              offsetof(D3DTLVERTEX, specular) == 20 && offsetof(D3DTLVERTEX, tu) == 24 &&
              offsetof(D3DTLVERTEX, tv) == 28);

struct D3DTRANSFORMCAPS {
  DWORD dwSize;
  DWORD dwCaps;
};
static_assert(sizeof(D3DTRANSFORMCAPS) == 8);

struct D3DLIGHTINGCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwLightingModel;
  DWORD dwNumLights;
};
static_assert(sizeof(D3DLIGHTINGCAPS) == 16);

struct D3DPRIMCAPS {
  DWORD dwSize;
  DWORD dwMiscCaps;
  DWORD dwRasterCaps;
  DWORD dwZCmpCaps;
  DWORD dwSrcBlendCaps;
  DWORD dwDestBlendCaps;
  DWORD dwAlphaCmpCaps;
  DWORD dwShadeCaps;
  DWORD dwTextureCaps;
  DWORD dwTextureFilterCaps;
  DWORD dwTextureBlendCaps;
  DWORD dwTextureAddressCaps;
  DWORD dwStippleWidth;
  DWORD dwStippleHeight;
};
static_assert(sizeof(D3DPRIMCAPS) == 56);
static_assert(offsetof(D3DPRIMCAPS, dwZCmpCaps) == 12 && offsetof(D3DPRIMCAPS, dwShadeCaps) == 28 &&
              offsetof(D3DPRIMCAPS, dwTextureCaps) == 32 && offsetof(D3DPRIMCAPS, dwTextureFilterCaps) == 36 &&
              offsetof(D3DPRIMCAPS, dwTextureBlendCaps) == 40 && offsetof(D3DPRIMCAPS, dwTextureAddressCaps) == 44);

// The device description in its full published length of 252 bytes: the
// 1998 code reads the fields up to dwMaxVertexCount; the rest are zero.
struct D3DDEVICEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dcmColorModel;
  DWORD dwDevCaps;
  D3DTRANSFORMCAPS dtcTransformCaps;
  BOOL bClipping;
  D3DLIGHTINGCAPS dlcLightingCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  DWORD dwDeviceRenderBitDepth;
  DWORD dwDeviceZBufferBitDepth;
  DWORD dwMaxBufferSize;
  DWORD dwMaxVertexCount;
  DWORD dwMinTextureWidth, dwMinTextureHeight;
  DWORD dwMaxTextureWidth, dwMaxTextureHeight;
  DWORD dwMinStippleWidth, dwMaxStippleWidth;
  DWORD dwMinStippleHeight, dwMaxStippleHeight;
  DWORD dwMaxTextureRepeat;
  DWORD dwMaxTextureAspectRatio;
  DWORD dwMaxAnisotropy;
  D3DVALUE dvGuardBandLeft, dvGuardBandTop, dvGuardBandRight, dvGuardBandBottom;
  D3DVALUE dvExtentsAdjust;
  DWORD dwStencilCaps;
  DWORD dwFVFCaps;
  DWORD dwTextureOpCaps;
  WORD wMaxTextureBlendStages;
  WORD wMaxSimultaneousTextures;
};
static_assert(sizeof(D3DDEVICEDESC) == 252);
static_assert(offsetof(D3DDEVICEDESC, dcmColorModel) == 8 && offsetof(D3DDEVICEDESC, dpcLineCaps) == 44 &&
              offsetof(D3DDEVICEDESC, dpcTriCaps) == 100 && offsetof(D3DDEVICEDESC, dwDeviceRenderBitDepth) == 156 &&
              offsetof(D3DDEVICEDESC, dwDeviceZBufferBitDepth) == 160 &&
              offsetof(D3DDEVICEDESC, dwMaxBufferSize) == 164 && offsetof(D3DDEVICEDESC, dwMaxVertexCount) == 168);
typedef D3DDEVICEDESC* LPD3DDEVICEDESC;

// Records of methods the 1998 code never calls; only named.
struct D3DSTATS;
struct D3DPICKRECORD;
struct D3DTRANSFORMDATA;
struct D3DLIGHTDATA;
struct D3DMATRIX;
struct D3DLIGHT;
typedef DWORD D3DMATRIXHANDLE;

// Execute-buffer opcodes.
enum : BYTE {
  D3DOP_POINT = 1,
  D3DOP_LINE = 2,
  D3DOP_TRIANGLE = 3,
  D3DOP_MATRIXLOAD = 4,
  D3DOP_MATRIXMULTIPLY = 5,
  D3DOP_STATETRANSFORM = 6,
  D3DOP_STATELIGHT = 7,
  D3DOP_STATERENDER = 8,
  D3DOP_PROCESSVERTICES = 9,
  D3DOP_TEXTURELOAD = 10,
  D3DOP_EXIT = 11,
  D3DOP_BRANCHFORWARD = 12,
  D3DOP_SPAN = 13,
  D3DOP_SETSTATUS = 14,
};

// Render-state tokens.
enum : DWORD {
  D3DRENDERSTATE_TEXTUREHANDLE = 1,
  D3DRENDERSTATE_ANTIALIAS = 2,
  D3DRENDERSTATE_TEXTUREADDRESS = 3,
  D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
  D3DRENDERSTATE_WRAPU = 5,
  D3DRENDERSTATE_WRAPV = 6,
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_FILLMODE = 8,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_LINEPATTERN = 10,
  D3DRENDERSTATE_MONOENABLE = 11,
  D3DRENDERSTATE_ROP2 = 12,
  D3DRENDERSTATE_PLANEMASK = 13,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_LASTPIXEL = 16,
  D3DRENDERSTATE_TEXTUREMAG = 17,
  D3DRENDERSTATE_TEXTUREMIN = 18,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_TEXTUREMAPBLEND = 21,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23,
  D3DRENDERSTATE_ALPHAREF = 24,
  D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_SPECULARENABLE = 29,
  D3DRENDERSTATE_ZVISIBLE = 30,
  D3DRENDERSTATE_SUBPIXEL = 31,
  D3DRENDERSTATE_SUBPIXELX = 32,
  D3DRENDERSTATE_STIPPLEDALPHA = 33,
  D3DRENDERSTATE_FOGCOLOR = 34,
  D3DRENDERSTATE_FOGTABLEMODE = 35,
  D3DRENDERSTATE_FOGTABLESTART = 36,
  D3DRENDERSTATE_FOGTABLEEND = 37,
};

enum : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};

enum : DWORD {
  D3DFILTER_NEAREST = 1,
  D3DFILTER_LINEAR = 2,
  D3DFILTER_MIPNEAREST = 3,
  D3DFILTER_MIPLINEAR = 4,
  D3DFILTER_LINEARMIPNEAREST = 5,
  D3DFILTER_LINEARMIPLINEAR = 6,
};

enum : DWORD {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
};

enum : DWORD {
  D3DTBLEND_DECAL = 1,
  D3DTBLEND_MODULATE = 2,
  D3DTBLEND_DECALALPHA = 3,
  D3DTBLEND_MODULATEALPHA = 4,
  D3DTBLEND_DECALMASK = 5,
  D3DTBLEND_MODULATEMASK = 6,
  D3DTBLEND_COPY = 7,
  D3DTBLEND_ADD = 8,
};

enum : DWORD {
  D3DCLEAR_TARGET = 0x1,
  D3DCLEAR_ZBUFFER = 0x2,
};

enum : DWORD {
  D3DCOLOR_MONO = 1,
  D3DCOLOR_RGB = 2,
};

// Device capabilities the emulation reports.
enum : DWORD {
  D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000,
  D3DPTEXTURECAPS_PERSPECTIVE = 0x1,
  D3DPTEXTURECAPS_POW2 = 0x2,
  D3DPTEXTURECAPS_ALPHA = 0x4,
  D3DPTEXTURECAPS_TRANSPARENCY = 0x8,
  D3DPTFILTERCAPS_NEAREST = 0x1,
  D3DPTFILTERCAPS_LINEAR = 0x2,
  D3DPTFILTERCAPS_MIPNEAREST = 0x4,
  D3DPTFILTERCAPS_MIPLINEAR = 0x8,
  D3DPTFILTERCAPS_LINEARMIPNEAREST = 0x10,
  D3DPTFILTERCAPS_LINEARMIPLINEAR = 0x20,
  D3DPTBLENDCAPS_MODULATEALPHA = 0x8,
  D3DPTADDRESSCAPS_WRAP = 0x1,
  D3DPTADDRESSCAPS_MIRROR = 0x2,
  D3DPTADDRESSCAPS_CLAMP = 0x4,
  DDBD_8 = 0x800,
  DDBD_16 = 0x400,
  DDBD_24 = 0x200,
  DDBD_32 = 0x100,
};

enum : HRESULT {
  DDENUMRET_CANCEL = 0,
  DDENUMRET_OK = 1,
};

struct D3D;
struct D3DDevice;
struct D3DViewport;
struct D3DExecBuf;
struct D3DTexture;
struct D3DLight;
struct D3DMaterial;

typedef D3D* LPDIRECT3D;
typedef D3DDevice* LPDIRECT3DDEVICE;
typedef D3DViewport* LPDIRECT3DVIEWPORT;
typedef D3DExecBuf* LPDIRECT3DEXECUTEBUFFER;
typedef D3DTexture* LPDIRECT3DTEXTURE;
typedef D3DLight* LPDIRECT3DLIGHT;
typedef D3DMaterial* LPDIRECT3DMATERIAL;

typedef HRESULT (*LPD3DENUMDEVICESCALLBACK)(GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware,
                                            LPD3DDEVICEDESC emulation, LPVOID context);
typedef HRESULT (*LPD3DENUMTEXTUREFORMATSCALLBACK)(LPDDSURFACEDESC desc, LPVOID context);

// IDirect3D: 9 slots.
struct IDirect3DVtbl {
  HRESULT (*QueryInterface)(D3D* self, REFIID iid, LPVOID* out);                          // 0
  ULONG (*AddRef)(D3D* self);                                                             // 1
  ULONG (*Release)(D3D* self);                                                            // 2
  HRESULT (*Initialize)(D3D* self, REFIID iid);                                           // 3
  HRESULT (*EnumDevices)(D3D* self, LPD3DENUMDEVICESCALLBACK callback, LPVOID context);  // 4
  HRESULT (*CreateLight)(D3D* self, LPDIRECT3DLIGHT* out, LPUNKNOWN outer);               // 5
  HRESULT (*CreateMaterial)(D3D* self, LPDIRECT3DMATERIAL* out, LPUNKNOWN outer);         // 6
  HRESULT (*CreateViewport)(D3D* self, LPDIRECT3DVIEWPORT* out, LPUNKNOWN outer);         // 7
  HRESULT (*FindDevice)(D3D* self, LPVOID search, LPVOID result);                         // 8
};
static_assert(sizeof(IDirect3DVtbl) == 9 * sizeof(void*));
static_assert(offsetof(IDirect3DVtbl, EnumDevices) == 4 * sizeof(void*) &&
              offsetof(IDirect3DVtbl, CreateViewport) == 7 * sizeof(void*));

// IDirect3DDevice: 22 slots.
struct IDirect3DDeviceVtbl {
  HRESULT (*QueryInterface)(D3DDevice* self, REFIID iid, LPVOID* out);                      // 0
  ULONG (*AddRef)(D3DDevice* self);                                                         // 1
  ULONG (*Release)(D3DDevice* self);                                                        // 2
  HRESULT (*Initialize)(D3DDevice* self, LPDIRECT3D d3d, GUID* guid, LPD3DDEVICEDESC desc);  // 3
  HRESULT (*GetCaps)(D3DDevice* self, LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC emulation);  // 4
  HRESULT (*SwapTextureHandles)(D3DDevice* self, LPDIRECT3DTEXTURE a, LPDIRECT3DTEXTURE b);  // 5
  HRESULT (*CreateExecuteBuffer)(D3DDevice* self, LPD3DEXECUTEBUFFERDESC desc, LPDIRECT3DEXECUTEBUFFER* out,
                                 LPUNKNOWN outer);                                                 // 6
  HRESULT (*GetStats)(D3DDevice* self, D3DSTATS* stats);                                           // 7
  HRESULT (*Execute)(D3DDevice* self, LPDIRECT3DEXECUTEBUFFER buffer, LPDIRECT3DVIEWPORT viewport,
                     DWORD flags);                                                                 // 8
  HRESULT (*AddViewport)(D3DDevice* self, LPDIRECT3DVIEWPORT viewport);                            // 9
  HRESULT (*DeleteViewport)(D3DDevice* self, LPDIRECT3DVIEWPORT viewport);                         // 10
  HRESULT (*NextViewport)(D3DDevice* self, LPDIRECT3DVIEWPORT viewport, LPDIRECT3DVIEWPORT* out,
                          DWORD flags);                                                            // 11
  HRESULT (*Pick)(D3DDevice* self, LPDIRECT3DEXECUTEBUFFER buffer, LPDIRECT3DVIEWPORT viewport, DWORD flags,
                  LPD3DRECT rect);                                                                 // 12
  HRESULT (*GetPickRecords)(D3DDevice* self, LPDWORD count, D3DPICKRECORD* records);               // 13
  HRESULT (*EnumTextureFormats)(D3DDevice* self, LPD3DENUMTEXTUREFORMATSCALLBACK callback,
                                LPVOID context);                                                   // 14
  HRESULT (*CreateMatrix)(D3DDevice* self, D3DMATRIXHANDLE* out);                                  // 15
  HRESULT (*SetMatrix)(D3DDevice* self, D3DMATRIXHANDLE matrix, const D3DMATRIX* value);           // 16
  HRESULT (*GetMatrix)(D3DDevice* self, D3DMATRIXHANDLE matrix, D3DMATRIX* value);                 // 17
  HRESULT (*DeleteMatrix)(D3DDevice* self, D3DMATRIXHANDLE matrix);                                // 18
  HRESULT (*BeginScene)(D3DDevice* self);                                                          // 19
  HRESULT (*EndScene)(D3DDevice* self);                                                            // 20
  HRESULT (*GetDirect3D)(D3DDevice* self, LPDIRECT3D* out);                                        // 21
};
static_assert(sizeof(IDirect3DDeviceVtbl) == 22 * sizeof(void*));
static_assert(offsetof(IDirect3DDeviceVtbl, GetCaps) == 4 * sizeof(void*) &&
              offsetof(IDirect3DDeviceVtbl, CreateExecuteBuffer) == 6 * sizeof(void*) &&
              offsetof(IDirect3DDeviceVtbl, Execute) == 8 * sizeof(void*) &&
              offsetof(IDirect3DDeviceVtbl, AddViewport) == 9 * sizeof(void*) &&
              offsetof(IDirect3DDeviceVtbl, DeleteViewport) == 10 * sizeof(void*) &&
              offsetof(IDirect3DDeviceVtbl, EnumTextureFormats) == 14 * sizeof(void*) &&
              offsetof(IDirect3DDeviceVtbl, BeginScene) == 19 * sizeof(void*) &&
              offsetof(IDirect3DDeviceVtbl, EndScene) == 20 * sizeof(void*));

// The viewport in the slot layout of its third version: 21 slots.
struct IDirect3DViewportVtbl {
  HRESULT (*QueryInterface)(D3DViewport* self, REFIID iid, LPVOID* out);                // 0
  ULONG (*AddRef)(D3DViewport* self);                                                   // 1
  ULONG (*Release)(D3DViewport* self);                                                  // 2
  HRESULT (*Initialize)(D3DViewport* self, LPDIRECT3D d3d);                             // 3
  HRESULT (*GetViewport)(D3DViewport* self, LPD3DVIEWPORT viewport);                    // 4
  HRESULT (*SetViewport)(D3DViewport* self, LPD3DVIEWPORT viewport);                    // 5
  HRESULT (*TransformVertices)(D3DViewport* self, DWORD count, D3DTRANSFORMDATA* data, DWORD flags,
                               LPDWORD offscreen);                                      // 6
  HRESULT (*LightElements)(D3DViewport* self, DWORD count, D3DLIGHTDATA* data);         // 7
  HRESULT (*SetBackground)(D3DViewport* self, DWORD material);                          // 8
  HRESULT (*GetBackground)(D3DViewport* self, LPDWORD material, LPBOOL valid);          // 9
  HRESULT (*SetBackgroundDepth)(D3DViewport* self, LPDIRECTDRAWSURFACE surface);        // 10
  HRESULT (*GetBackgroundDepth)(D3DViewport* self, LPDIRECTDRAWSURFACE* out, LPBOOL valid);  // 11
  HRESULT (*Clear)(D3DViewport* self, DWORD count, LPD3DRECT rects, DWORD flags);       // 12
  HRESULT (*AddLight)(D3DViewport* self, LPDIRECT3DLIGHT light);                        // 13
  HRESULT (*DeleteLight)(D3DViewport* self, LPDIRECT3DLIGHT light);                     // 14
  HRESULT (*NextLight)(D3DViewport* self, LPDIRECT3DLIGHT light, LPDIRECT3DLIGHT* out, DWORD flags);  // 15
  HRESULT (*GetViewport2)(D3DViewport* self, LPVOID viewport);                          // 16
  HRESULT (*SetViewport2)(D3DViewport* self, LPVOID viewport);                          // 17
  HRESULT (*SetBackgroundDepth2)(D3DViewport* self, LPDIRECTDRAWSURFACE surface);       // 18
  HRESULT (*GetBackgroundDepth2)(D3DViewport* self, LPDIRECTDRAWSURFACE* out, LPBOOL valid);  // 19
  HRESULT (*Clear2)(D3DViewport* self, DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR colour, D3DVALUE z,
                    DWORD stencil);                                                     // 20
};
static_assert(sizeof(IDirect3DViewportVtbl) == 21 * sizeof(void*));
static_assert(offsetof(IDirect3DViewportVtbl, SetViewport) == 5 * sizeof(void*) &&
              offsetof(IDirect3DViewportVtbl, SetBackground) == 8 * sizeof(void*) &&
              offsetof(IDirect3DViewportVtbl, Clear2) == 20 * sizeof(void*));

// IDirect3DExecuteBuffer: 10 slots.
struct IDirect3DExecuteBufferVtbl {
  HRESULT (*QueryInterface)(D3DExecBuf* self, REFIID iid, LPVOID* out);                           // 0
  ULONG (*AddRef)(D3DExecBuf* self);                                                              // 1
  ULONG (*Release)(D3DExecBuf* self);                                                             // 2
  HRESULT (*Initialize)(D3DExecBuf* self, LPDIRECT3DDEVICE device, LPD3DEXECUTEBUFFERDESC desc);  // 3
  HRESULT (*Lock)(D3DExecBuf* self, LPD3DEXECUTEBUFFERDESC desc);                                 // 4
  HRESULT (*Unlock)(D3DExecBuf* self);                                                            // 5
  HRESULT (*SetExecuteData)(D3DExecBuf* self, LPD3DEXECUTEDATA data);                             // 6
  HRESULT (*GetExecuteData)(D3DExecBuf* self, LPD3DEXECUTEDATA data);                             // 7
  HRESULT (*Validate)(D3DExecBuf* self, LPDWORD offset, LPVOID callback, LPVOID context, DWORD reserved);  // 8
  HRESULT (*Optimize)(D3DExecBuf* self, DWORD flags);                                             // 9
};
static_assert(sizeof(IDirect3DExecuteBufferVtbl) == 10 * sizeof(void*));
static_assert(offsetof(IDirect3DExecuteBufferVtbl, Lock) == 4 * sizeof(void*) &&
              offsetof(IDirect3DExecuteBufferVtbl, SetExecuteData) == 6 * sizeof(void*));

// IDirect3DTexture: 8 slots.
struct IDirect3DTextureVtbl {
  HRESULT (*QueryInterface)(D3DTexture* self, REFIID iid, LPVOID* out);                          // 0
  ULONG (*AddRef)(D3DTexture* self);                                                             // 1
  ULONG (*Release)(D3DTexture* self);                                                            // 2
  HRESULT (*Initialize)(D3DTexture* self, LPDIRECT3DDEVICE device, LPDIRECTDRAWSURFACE surface);  // 3
  HRESULT (*GetHandle)(D3DTexture* self, LPDIRECT3DDEVICE device, D3DTEXTUREHANDLE* out);        // 4
  HRESULT (*PaletteChanged)(D3DTexture* self, DWORD start, DWORD count);                         // 5
  HRESULT (*Load)(D3DTexture* self, LPDIRECT3DTEXTURE source);                                   // 6
  HRESULT (*Unload)(D3DTexture* self);                                                           // 7
};
static_assert(sizeof(IDirect3DTextureVtbl) == 8 * sizeof(void*));
static_assert(offsetof(IDirect3DTextureVtbl, GetHandle) == 4 * sizeof(void*) &&
              offsetof(IDirect3DTextureVtbl, Load) == 6 * sizeof(void*));
