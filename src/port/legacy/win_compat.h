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
// Multimedia: the MCI command interface and the auxiliary-audio calls (the
// CD-audio device and its volume). Records as published, in their 64-bit
// layout: a callback word the size of a pointer leads every MCI block.

typedef uint32_t UINT;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t UINT_PTR;
typedef UINT MMRESULT;
typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;
typedef UINT MMVERSION;
typedef char CHAR;
typedef const char* LPCSTR;

// Messages.
enum : UINT {
  MCI_OPEN = 0x803,
  MCI_CLOSE = 0x804,
  MCI_PLAY = 0x806,
  MCI_STOP = 0x808,
  MCI_SET = 0x80D,
  MCI_STATUS = 0x814,
};

// Flags.
enum : DWORD {
  MCI_NOTIFY = 0x1,
  MCI_WAIT = 0x2,
  MCI_FROM = 0x4,
  MCI_TO = 0x8,
  MCI_TRACK = 0x10,
  MCI_STATUS_ITEM = 0x100,
  MCI_SET_TIME_FORMAT = 0x400,
  MCI_OPEN_TYPE = 0x2000,
};

// Status items and time formats.
enum : DWORD {
  MCI_STATUS_LENGTH = 0x1,
  MCI_STATUS_NUMBER_OF_TRACKS = 0x3,
  MCI_FORMAT_TMSF = 10,
};

// Results.
enum : DWORD {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_BADDEVICEID = 2,
  MCIERR_BASE = 256,
  MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1,
  MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5,
  MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18,
  MCIERR_OUTOFRANGE = MCIERR_BASE + 26,
};
static_assert(MCIERR_INVALID_DEVICE_ID == 257 && MCIERR_UNRECOGNIZED_COMMAND == 261 &&
              MCIERR_UNSUPPORTED_FUNCTION == 274 && MCIERR_OUTOFRANGE == 282);

// Auxiliary-device capabilities.
enum : WORD { AUXCAPS_CDAUDIO = 1, AUXCAPS_AUXIN = 2 };
enum : DWORD { AUXCAPS_VOLUME = 0x1, AUXCAPS_LRVOLUME = 0x2 };

// Positions in the TMSF format: track in the low byte, then minutes,
// seconds and frames (75 per second). Lengths in MSF: minutes in the low byte.
constexpr DWORD MCI_MAKE_TMSF(DWORD track, DWORD minutes, DWORD seconds, DWORD frames) {
  return (track & 0xFF) | ((minutes & 0xFF) << 8) | ((seconds & 0xFF) << 16) | ((frames & 0xFF) << 24);
}
constexpr BYTE MCI_TMSF_TRACK(DWORD tmsf) { return (BYTE)(tmsf & 0xFF); }
constexpr BYTE MCI_TMSF_MINUTE(DWORD tmsf) { return (BYTE)((tmsf >> 8) & 0xFF); }
constexpr BYTE MCI_TMSF_SECOND(DWORD tmsf) { return (BYTE)((tmsf >> 16) & 0xFF); }
constexpr BYTE MCI_TMSF_FRAME(DWORD tmsf) { return (BYTE)((tmsf >> 24) & 0xFF); }
constexpr BYTE MCI_MSF_MINUTE(DWORD msf) { return (BYTE)(msf & 0xFF); }
constexpr BYTE MCI_MSF_SECOND(DWORD msf) { return (BYTE)((msf >> 8) & 0xFF); }
constexpr BYTE MCI_MSF_FRAME(DWORD msf) { return (BYTE)((msf >> 16) & 0xFF); }

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};
static_assert(sizeof(MCI_GENERIC_PARMS) == 8);

struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
};
static_assert(sizeof(MCI_OPEN_PARMSA) == 40);
static_assert(offsetof(MCI_OPEN_PARMSA, wDeviceID) == 8 && offsetof(MCI_OPEN_PARMSA, lpstrDeviceType) == 16 &&
              offsetof(MCI_OPEN_PARMSA, lpstrElementName) == 24 && offsetof(MCI_OPEN_PARMSA, lpstrAlias) == 32);

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};
static_assert(sizeof(MCI_PLAY_PARMS) == 16);
static_assert(offsetof(MCI_PLAY_PARMS, dwFrom) == 8 && offsetof(MCI_PLAY_PARMS, dwTo) == 12);

struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};
static_assert(sizeof(MCI_SET_PARMS) == 16);
static_assert(offsetof(MCI_SET_PARMS, dwTimeFormat) == 8 && offsetof(MCI_SET_PARMS, dwAudio) == 12);

struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
};
static_assert(sizeof(MCI_STATUS_PARMS) == 24);
static_assert(offsetof(MCI_STATUS_PARMS, dwReturn) == 8 && offsetof(MCI_STATUS_PARMS, dwItem) == 16 &&
              offsetof(MCI_STATUS_PARMS, dwTrack) == 20);

struct AUXCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  CHAR szPname[32];
  WORD wTechnology;
  WORD wReserved1;
  DWORD dwSupport;
};
static_assert(sizeof(AUXCAPSA) == 48);
static_assert(offsetof(AUXCAPSA, vDriverVersion) == 4 && offsetof(AUXCAPSA, szPname) == 8 &&
              offsetof(AUXCAPSA, wTechnology) == 40 && offsetof(AUXCAPSA, dwSupport) == 44);
typedef AUXCAPSA* LPAUXCAPSA;
