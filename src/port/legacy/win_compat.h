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
// Fixed at 32 bits, as on Windows. The C++ type long is 64 bits wide on many other 64-bit hosts
// and would stretch every record that holds a LONG.
typedef int32_t LONG;
typedef uint32_t ULONG;
// An integer, not the C++ bool: it fills four bytes in the records below, and any value but zero
// counts as true. Test it against FALSE rather than for equality with TRUE.
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
// Signed on purpose of the tests below: the top bit marks a failure, so failures are negative and
// successes are zero or more.
typedef int32_t HRESULT;
// The handles share one type, void*, so the compiler does not notice a window passed where an
// event or a device context is meant.
typedef void* HANDLE;
typedef void* HWND;
typedef void* HDC;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;

#ifndef FALSE
// The guard sees macros only. If another header has defined FALSE as a macro, that one is used and
// this constant is left out; the same goes for TRUE.
constexpr BOOL FALSE = 0;
#endif
#ifndef TRUE
constexpr BOOL TRUE = 1;
#endif

// ---------------------------------------------------------------------------
// Results

constexpr HRESULT S_OK = 0;
// A success that is not zero. SUCCEEDED accepts it, while a comparison with S_OK does not, so the
// two tests part ways here.
constexpr HRESULT S_FALSE = 1;
// Written as unsigned and cast, because the literal does not fit a signed 32-bit integer.
// 0x80004001 becomes -2147467263, and the minus sign is what FAILED looks for.
constexpr HRESULT E_NOTIMPL = (HRESULT)0x80004001u;
constexpr HRESULT E_NOINTERFACE = (HRESULT)0x80004002u;
constexpr HRESULT E_POINTER = (HRESULT)0x80004003u;
constexpr HRESULT E_FAIL = (HRESULT)0x80004005u;
// Codes that begin with 0x8007 carry a Win32 error number in the low 16 bits: 0x000E is 14 here,
// and 0x0057 in the next line is 87.
constexpr HRESULT E_OUTOFMEMORY = (HRESULT)0x8007000Eu;
constexpr HRESULT E_INVALIDARG = (HRESULT)0x80070057u;

constexpr HRESULT DD_OK = S_OK;
// This and the next three are second names for the general codes, not values of their own. A
// switch cannot have a case for both DDERR_UNSUPPORTED and E_NOTIMPL, and a logged number does not
// tell which name was returned.
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
// DirectDraw's own codes share the upper half 0x8876 and keep their number in the lower half: 0xE1
// is 225, and the three below are 380, 450 and 540.
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = (HRESULT)0x887600E1u;
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = (HRESULT)0x8876017Cu;
constexpr HRESULT DDERR_SURFACELOST = (HRESULT)0x887601C2u;
// FAILED is true for this one as well, although in DirectDraw it means that the same call may
// succeed a moment later. A retry loop has to compare with this value before it treats the result
// as an error.
constexpr HRESULT DDERR_WASSTILLDRAWING = (HRESULT)0x8876021Cu;

// A function rather than a macro, so the argument is evaluated once even when it is a call.
// S_FALSE passes, being 1.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// The exact opposite of SUCCEEDED, so a result is one or the other. The plain -1 with which the
// sound objects report failure is caught too.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---------------------------------------------------------------------------
// Interface ids

struct GUID {
  // The widest member has four bytes, so a GUID needs an alignment of 4 and no padding. That lets
  // one sit at offset 4 in DIDEVICEINSTANCEA and in DIEFFECTINFOA.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
typedef GUID IID;
// IsEqualGUID below takes references, so a method that receives a REFIID has to dereference it for
// the comparison and must know by then that it is not null.
typedef const GUID* REFIID;  // the C form: interface ids are passed by address

// Compares by value, the three integers first. IID_IDirectDraw and IID_IDirectDrawSurface differ
// in Data1 alone, ending in 80 and 81, so the eight bytes of Data4 would not tell them apart.
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Being inline, each id is one object for the whole program, however many files include this
// header. Still compare ids with IsEqualGUID and not by address, since a caller may pass a copy.
inline constexpr GUID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirectDrawSurface = {0x6C14DB81, 0xA733, 0x11CE,
                                                {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirect3D = {0x3BBA0080, 0x2421, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirect3DTexture = {0x2CDCD9E0, 0x25A0, 0x11CF,
                                              {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
// This id and the next name kinds of Direct3D 5 device, software RGB and hardware, rather than two
// interfaces. Objects made for either are reached through the same IDirect3DDevice methods.
inline constexpr GUID IID_IDirect3DRGBDevice = {0xA4665C60, 0x2673, 0x11CF,
                                                {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirect3DHALDevice = {0x84E63DE0, 0x46AA, 0x11CF,
                                                {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};

// ---------------------------------------------------------------------------
// Records

struct RECT {
  // The width is right - left without adding one: left 0 and right 640 cover columns 0 to 639, and
  // equal edges enclose nothing. The members are signed, so a rectangle may start left of or above
  // the origin.
  LONG left, top, right, bottom;  // right and bottom exclusive
};
static_assert(sizeof(RECT) == 16 && offsetof(RECT, right) == 8);
typedef RECT* LPRECT;

struct PALETTEENTRY {
  // The order in memory is red first. Red 0x11, green 0x22, blue 0x33 and flags 0 read as a
  // little-endian DWORD give 0x00332211, whereas a D3DCOLOR holds the same colour as 0x112233
  // below its alpha. Copying one into the other swaps red and blue.
  BYTE peRed, peGreen, peBlue, peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);
typedef PALETTEENTRY* LPPALETTEENTRY;

struct DDCOLORKEY {
  // A range with both ends included; a key for a single colour has the same number twice. The
  // numbers are pixel values in the surface's own format, thus palette indices on a palettised
  // surface.
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};
static_assert(sizeof(DDCOLORKEY) == 8);
typedef DDCOLORKEY* LPDDCOLORKEY;

struct DDSCAPS {
  // Holds DDSCAPS_ bits. The record is a single DWORD, but the methods take its address, so a bare
  // flag value cannot be passed.
  DWORD dwCaps;
};
static_assert(sizeof(DDSCAPS) == 4);
typedef DDSCAPS* LPDDSCAPS;

struct DDPIXELFORMAT {
  // By DirectX custom the caller stores the record's size here, 32, before handing it over. Inside
  // a DDSURFACEDESC this inner size is set separately from the outer one.
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  // Two names for one word. dwFlags decides which applies: with DDPF_RGB it is the bits per pixel,
  // with DDPF_ZBUFFER the bits of depth.
  union {
    DWORD dwRGBBitCount;
    DWORD dwZBufferBitDepth;
  };
  // The masks show where a channel sits in a pixel value. A 16-bit 5-6-5 format has red 0xF800,
  // green 0x07E0 and blue 0x001F; shifting red down by 11 leaves a number from 0 to 31.
  union {
    DWORD dwRBitMask;
  };
  union {
    DWORD dwGBitMask;
  };
  union {
    DWORD dwBBitMask;
  };
  // Meaningful together with DDPF_ALPHAPIXELS. Without that flag the bits outside the colour masks
  // carry no alpha.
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
  // DDSD_ bits, naming the members that hold something. A member whose bit is clear has to be
  // treated as unset, whatever number it contains.
  DWORD dwFlags;
  // Height comes before width here, the reverse of D3DVIEWPORT and of SetDisplayMode's arguments.
  // Filling the record by position in the customary order would turn the picture on its side.
  DWORD dwHeight;
  DWORD dwWidth;
  union {
    // The distance in bytes from one row to the next. Row y starts at lpSurface + y * lPitch; a
    // 640-pixel row of 16-bit pixels has 1,280 bytes, but the pitch may be larger, so it cannot be
    // derived from the width.
    LONG lPitch;
    DWORD dwLinearSize;
  };
  DWORD dwBackBufferCount;
  // Three meanings for one word, told apart by DDSD_MIPMAPCOUNT, DDSD_ZBUFFERBITDEPTH and
  // DDSD_REFRESHRATE. A description can carry one of them at a time, since writing the second
  // overwrites the first.
  union {
    DWORD dwMipMapCount;
    DWORD dwZBufferBitDepth;
    DWORD dwRefreshRate;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  // The members before it end at 36, and the 8-byte pointer needs a multiple of 8, so four bytes
  // of padding move it to 40. In a 32-bit build it stands at 36, so offsets taken from 32-bit code
  // are wrong from here on.
  LPVOID lpSurface;
  // Four keys of eight bytes fill offsets 48 to 79. Each has its own DDSD_CK bit, so a surface can
  // have a source key and no destination key.
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  // Ends at 116. The pointer gives the record an alignment of 8, hence four unused bytes at the
  // end and a size of 120.
  DDSCAPS ddsCaps;
};
static_assert(sizeof(DDSURFACEDESC) == 120);
static_assert(offsetof(DDSURFACEDESC, dwSize) == 0 && offsetof(DDSURFACEDESC, dwFlags) == 4 &&
              offsetof(DDSURFACEDESC, dwHeight) == 8 && offsetof(DDSURFACEDESC, dwWidth) == 12 &&
              offsetof(DDSURFACEDESC, lPitch) == 16 && offsetof(DDSURFACEDESC, dwBackBufferCount) == 20 &&
              offsetof(DDSURFACEDESC, dwMipMapCount) == 24 && offsetof(DDSURFACEDESC, lpSurface) == 40 &&
              offsetof(DDSURFACEDESC, ddpfPixelFormat) == 80 && offsetof(DDSURFACEDESC, ddsCaps) == 112);
// The offsets of nested members are sums: the pixel format begins at 80 and its red mask lies 16
// bytes in, which makes 96. Moving a member in either record breaks these lines.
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
  // Looked at when the Blt flags include DDBLT_ROP; SRCCOPY, the plain copy, is the one raster
  // operation this header names.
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
  // The fill value is a finished pixel, not a colour to be converted: on a 5-6-5 surface full red
  // is 0xF800, on a palettised one it is an index. For a depth fill the same four bytes hold the
  // depth value.
  union {
    DWORD dwFillColor;
    DWORD dwFillDepth;
    DWORD dwFillPixel;
  };
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};
// Twenty DWORDs make 80 bytes, the fill value 4 and the two keys 16, together 100. Adding a
// pointer to the union would raise its alignment to 8 and change the size.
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
  // One bit for each group of members in DDSURFACEDESC. The enum converts to DWORD by itself, so
  // bits can be joined with | and stored without a cast: caps, height and width together are 0x7.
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

// Used for requests and for answers alike. A flipping primary surface in DirectDraw is asked for
// with DDSCAPS_PRIMARYSURFACE, DDSCAPS_FLIP and DDSCAPS_COMPLEX, which add up to 0x218.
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
  // The counterpart of DDSCAPS_VIDEOMEMORY. A DirectDraw surface lies in one place or the other,
  // so the two bits do not belong together in one request.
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

// DirectDraw describes an 8-bit palettised format with DDPF_PALETTEINDEXED8 and DDPF_RGB together,
// 0x60. Code that tells formats apart should therefore look for the palette bit before the RGB
// bit, or it takes indices for colours.
enum : DWORD {
  DDPF_ALPHAPIXELS = 0x1,
  DDPF_ALPHA = 0x2,
  DDPF_FOURCC = 0x4,
  DDPF_PALETTEINDEXED4 = 0x8,
  DDPF_PALETTEINDEXED8 = 0x20,
  DDPF_RGB = 0x40,
  DDPF_ZBUFFER = 0x400,
};

// Several of these bits say which part of DDBLTFX counts: DDBLT_COLORFILL uses dwFillColor,
// DDBLT_DEPTHFILL dwFillDepth and DDBLT_ROP dwROP. A fill takes its pixels from that record and
// needs no source surface.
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

// A numbering of its own for BltFast. Waiting is 0x10 here, 0x1000000 for Blt, and 0x1 for Lock
// and Flip, so a flag from one set means something else, or nothing, to another method.
enum : DWORD {
  // Zero, so it cannot be found with &. No colour key is what remains when neither of the two key
  // bits is set.
  DDBLTFAST_NOCOLORKEY = 0x0,
  DDBLTFAST_SRCCOLORKEY = 0x1,
  DDBLTFAST_DESTCOLORKEY = 0x2,
  DDBLTFAST_WAIT = 0x10,
};

// DDLOCK_SURFACEMEMORYPTR is zero and therefore in force in any combination; the other values
// modify the lock. DDLOCK_READONLY and DDLOCK_WRITEONLY are promises by the caller about how it
// will use the pointer.
enum : DWORD {
  DDLOCK_SURFACEMEMORYPTR = 0x0,
  DDLOCK_WAIT = 0x1,
  DDLOCK_EVENT = 0x2,
  DDLOCK_READONLY = 0x10,
  DDLOCK_WRITEONLY = 0x20,
  DDLOCK_NOSYSLOCK = 0x800,
};

enum : DWORD { DDFLIP_WAIT = 0x1 };

// In DirectDraw the full-screen game mode is DDSCL_EXCLUSIVE with DDSCL_FULLSCREEN, 0x11, while a
// windowed program passes DDSCL_NORMAL, 0x8, instead of these.
enum : DWORD {
  DDSCL_FULLSCREEN = 0x1,
  DDSCL_ALLOWREBOOT = 0x2,
  DDSCL_NOWINDOWCHANGES = 0x4,
  DDSCL_NORMAL = 0x8,
  DDSCL_EXCLUSIVE = 0x10,
  DDSCL_ALLOWMODEX = 0x40,
};

// The three sizes are separate bits, not a count of entries. An 8-bit palette has 256 entries;
// DDPCAPS_ALLOW256 says that all of them, including the first and the last, may be defined by the
// program.
enum : DWORD {
  DDPCAPS_4BIT = 0x1,
  DDPCAPS_8BITENTRIES = 0x2,
  DDPCAPS_8BIT = 0x4,
  DDPCAPS_INITIALIZE = 0x8,
  DDPCAPS_PRIMARYSURFACE = 0x10,
  DDPCAPS_ALLOW256 = 0x40,
};

// Chooses one of the four keys a surface can have, for SetColorKey and GetColorKey.
// DDCKEY_COLORSPACE adds that the key is a range and not a single colour.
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

// Both DirectDraw names lead to one record, and so to one table of 24 slots. Code that holds the
// first version's pointer already sees the second version's methods, among them the SetDisplayMode
// that takes five values.
typedef DDDevice* LPDIRECTDRAW;
typedef DDDevice* LPDIRECTDRAW2;
typedef DDSurface* LPDIRECTDRAWSURFACE;
typedef DDPalette* LPDIRECTDRAWPALETTE;
typedef DDClipper* LPDIRECTDRAWCLIPPER;
// Stands for the outer object of COM aggregation in the create calls. As a void* it accepts any
// pointer, and nothing can be called through it.
typedef void* LPUNKNOWN;

// The callback's answer steers the enumeration: DDENUMRET_OK is 1 and goes on, DDENUMRET_CANCEL is
// 0 and stops. Returning DD_OK, which is also 0, therefore ends the list after the first entry.
typedef HRESULT (*LPDDENUMMODESCALLBACK)(LPDDSURFACEDESC, LPVOID);
typedef HRESULT (*LPDDENUMSURFACESCALLBACK)(LPDIRECTDRAWSURFACE, LPDDSURFACEDESC, LPVOID);

// IDirectDraw2: 24 slots.
struct IDirectDraw2Vtbl {
  // In every method table of this header the first three slots are QueryInterface, AddRef and
  // Release, with the object passed explicitly as first argument. A table's address is stored at
  // the front of the object, which is how a call finds it.
  HRESULT (*QueryInterface)(DDDevice* self, REFIID iid, LPVOID* out);            // 0
  ULONG (*AddRef)(DDDevice* self);                                               // 1
  // Answers the remaining count and not a result code, hence ULONG. By COM custom the object may
  // be gone once this has returned 0, so the caller drops its pointer.
  ULONG (*Release)(DDDevice* self);                                              // 2
  HRESULT (*Compact)(DDDevice* self);                                            // 3
  // The slot has to stay although nothing fills it. Without it CreatePalette would move from 5 to
  // 4, and so would every later method by one place.
  HRESULT (*CreateClipper)(DDDevice* self, DWORD flags, LPDIRECTDRAWCLIPPER* out, LPUNKNOWN outer);  // 4
  HRESULT (*CreatePalette)(DDDevice* self, DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out,
                           LPUNKNOWN outer);  // 5
  HRESULT (*CreateSurface)(DDDevice* self, LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, LPUNKNOWN outer);  // 6
  HRESULT (*DuplicateSurface)(DDDevice* self, LPDIRECTDRAWSURFACE source, LPDIRECTDRAWSURFACE* out);         // 7
  // The context pointer is for the callback alone; it is how a plain function pointer gets at the
  // caller's data.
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
  // Two values more than the first published version had: refresh rate and flags. Zero for both
  // asks DirectDraw for the default rate and an ordinary mode.
  HRESULT (*SetDisplayMode)(DDDevice* self, DWORD width, DWORD height, DWORD bits_per_pixel, DWORD refresh_rate,
                            DWORD flags);  // 21
  HRESULT (*WaitForVerticalBlank)(DDDevice* self, DWORD flags, HANDLE event);  // 22
  HRESULT (*GetAvailableVidMem)(DDDevice* self, LPDDSCAPS caps, LPDWORD total, LPDWORD free_bytes);  // 23
};
// Checks the number of slots, while the next lines check the places of a few. Two other methods
// with the same signature could change places and still compile, so keep the numbers in the
// trailing comments true when editing.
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
  // In DirectDraw a null rectangle means the whole surface, and rectangles of different size ask
  // for stretching. For a fill the source is null and the colour comes from the effects record.
  HRESULT (*Blt)(DDSurface* self, LPRECT dest_rect, LPDIRECTDRAWSURFACE source, LPRECT source_rect, DWORD flags,
                 LPDDBLTFX effects);  // 5
  HRESULT (*BltBatch)(DDSurface* self, DDBLTBATCH* batch, DWORD count, DWORD flags);  // 6
  // Takes a corner instead of a destination rectangle, so the copy has the size of the source
  // rectangle and cannot stretch. Its flags are the DDBLTFAST_ ones.
  HRESULT (*BltFast)(DDSurface* self, DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT source_rect,
                     DWORD flags);  // 7
  HRESULT (*DeleteAttachedSurface)(DDSurface* self, DWORD flags, LPDIRECTDRAWSURFACE surface);  // 8
  HRESULT (*EnumAttachedSurfaces)(DDSurface* self, LPVOID context, LPDDENUMSURFACESCALLBACK callback);  // 9
  HRESULT (*EnumOverlayZOrders)(DDSurface* self, DWORD flags, LPVOID context,
                                LPDDENUMSURFACESCALLBACK callback);  // 10
  // A null target means the next back buffer of the chain. DirectDraw exchanges the memory behind
  // the surfaces, so the program goes on using the same surface pointer for the back buffer.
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
  // The result code itself is the answer: DD_OK for a usable surface, DDERR_SURFACELOST for one
  // that needs Restore. A negative value is thus an expected reply and not a broken call.
  HRESULT (*IsLost)(DDSurface* self);                                                   // 24
  // Fills the description, whose lpSurface and lPitch are then good until Unlock. A pointer kept
  // beyond that may no longer belong to the surface.
  HRESULT (*Lock)(DDSurface* self, LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event);  // 25
  HRESULT (*ReleaseDC)(DDSurface* self, HDC dc);                                        // 26
  HRESULT (*Restore)(DDSurface* self);                                                  // 27
  HRESULT (*SetClipper)(DDSurface* self, LPDIRECTDRAWCLIPPER clipper);                  // 28
  HRESULT (*SetColorKey)(DDSurface* self, DWORD flags, LPDDCOLORKEY key);               // 29
  HRESULT (*SetOverlayPosition)(DDSurface* self, LONG x, LONG y);                       // 30
  HRESULT (*SetPalette)(DDSurface* self, LPDIRECTDRAWPALETTE palette);                  // 31
  // In this first version of the interface the argument is the pointer that Lock gave out, not the
  // rectangle later versions take.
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
  // Reads count entries starting with number first, so the array needs room for count and not for
  // the whole palette. Entries 10 to 19 are first 10, count 10. SetEntries uses the same pair.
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
// Opaque red is 0xFFFF0000 and the same red at half strength of alpha 0x80FF0000. A value without
// the top byte, such as 0x00FF0000, is fully transparent wherever alpha is used.
typedef DWORD D3DCOLOR;  // 0xAARRGGBB
// A number and not a pointer, because it travels in the 32-bit argument of a D3DSTATE, where an
// 8-byte address would not fit. Zero selects no texture.
typedef DWORD D3DTEXTUREHANDLE;
// Points to writable characters, so a string literal does not convert to it in C++ and needs a
// buffer or a cast.
typedef char* LPSTR;

struct D3DRECT {
  // Four LONGs in the same order as in RECT, but a distinct type: passing one for the other takes
  // a cast or a copy.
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
  // The scale turns clip-space units into pixels and the maximum is the largest clip coordinate
  // shown. With a width of 640 and a scale of 320 the maximum is 640 / (2 * 320) = 1.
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
  // D3DDEB_ bits for the members that are set: dwBufferSize, dwCaps and lpData each have one. A
  // caller that wants a buffer of a given size has to raise D3DDEB_BUFSIZE too.
  DWORD dwFlags;
  DWORD dwCaps;
  DWORD dwBufferSize;
  // Four DWORDs end at 16, already a multiple of 8, so the pointer follows without padding and the
  // record is 24 bytes long instead of the 20 of a 32-bit build.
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
  // Vertices and instructions share one buffer, and both offsets count bytes from its start. With
  // 100 vertices of 32 bytes at offset 0, the instructions can begin at 3,200.
  DWORD dwVertexOffset;
  DWORD dwVertexCount;
  DWORD dwInstructionOffset;
  // In bytes, headers included, whereas dwVertexCount counts vertices.
  DWORD dwInstructionLength;
  DWORD dwHVertexOffset;
  D3DSTATUS dsStatus;
};
static_assert(sizeof(D3DEXECUTEDATA) == 48);
static_assert(offsetof(D3DEXECUTEDATA, dwVertexOffset) == 4 && offsetof(D3DEXECUTEDATA, dwVertexCount) == 8 &&
              offsetof(D3DEXECUTEDATA, dwInstructionOffset) == 12 &&
              offsetof(D3DEXECUTEDATA, dwInstructionLength) == 16);
typedef D3DEXECUTEDATA* LPD3DEXECUTEDATA;

// These belong in dwFlags of D3DEXECUTEBUFFERDESC; the two values on the next line are for the
// flags argument of Execute.
enum : DWORD { D3DDEB_BUFSIZE = 0x1, D3DDEB_CAPS = 0x2, D3DDEB_LPDATA = 0x4 };
enum : DWORD { D3DEXECUTE_CLIPPED = 0x1, D3DEXECUTE_UNCLIPPED = 0x2 };

// The instruction stream: a header, then wCount records of bSize bytes.
struct D3DINSTRUCTION {
  // The next header lies 4 + bSize * wCount bytes further on. Ten triangles have opcode 3, size 8
  // and count 10, so the reader moves on by 84 bytes; a wrong size puts it into the middle of a
  // record.
  BYTE bOpcode;
  BYTE bSize;
  WORD wCount;
};
static_assert(sizeof(D3DINSTRUCTION) == 4 && offsetof(D3DINSTRUCTION, bSize) == 1 &&
              offsetof(D3DINSTRUCTION, wCount) == 2);

struct D3DTRIANGLE {
  // Numbers of vertices, not byte offsets. With 16 bits they reach 65,535 at most, which limits
  // how many vertices one set of triangles can address.
  WORD wV1, wV2, wV3;
  WORD wFlags;
};
static_assert(sizeof(D3DTRIANGLE) == 8 && offsetof(D3DTRIANGLE, wV3) == 4 && offsetof(D3DTRIANGLE, wFlags) == 6);

// Edge flags of a triangle record: every edge of the triangle enabled.
enum : WORD {
  D3DTRIFLAG_EDGEENABLE1 = 0x100,
  D3DTRIFLAG_EDGEENABLE2 = 0x200,
  D3DTRIFLAG_EDGEENABLE3 = 0x400,
  // The three edge bits joined: 0x100 + 0x200 + 0x400.
  D3DTRIFLAG_EDGEENABLETRIANGLE = 0x700,
};

// The process-vertices record: what to do with wCount vertices from wStart,
// written from wDest on.
struct D3DPROCESSVERTICES {
  DWORD dwFlags;
  // Both positions count vertices and have 16 bits, although the count after them has 32. Start 0,
  // destination 0 and count 100 handle vertices 0 to 99 in place.
  WORD wStart;
  WORD wDest;
  DWORD dwCount;
  DWORD dwReserved;
};
static_assert(sizeof(D3DPROCESSVERTICES) == 16 && offsetof(D3DPROCESSVERTICES, wStart) == 4 &&
              offsetof(D3DPROCESSVERTICES, wDest) == 6 && offsetof(D3DPROCESSVERTICES, dwCount) == 8);
enum : DWORD {
  // Values to choose from and not independent bits; the first is zero, so it cannot be tested with
  // &. Vertices that are already D3DTLVERTEX records go with D3DPROCESSVERTICES_COPY, as there is
  // nothing left to transform.
  D3DPROCESSVERTICES_TRANSFORMLIGHT = 0x0,
  D3DPROCESSVERTICES_TRANSFORM = 0x1,
  D3DPROCESSVERTICES_COPY = 0x2,
};

struct D3DSTATE {
  DWORD drstRenderStateType;  // also the transform and light state types
  // One 32-bit word seen as an integer or a float. 1.0f stored through dvArg reads as 0x3F800000
  // through dwArg, so a state that expects a float, such as D3DRENDERSTATE_FOGTABLESTART, must not
  // be given the integer 1.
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
  // Divides out perspective when texture coordinates are interpolated. Flat screen art can use 1
  // in all its corners; different values there would bend the texture across the shape.
  D3DVALUE rhw;
  D3DCOLOR color;
  // Added to the textured colour when specular is enabled, so 0 leaves the colour unchanged. In
  // Direct3D its alpha byte can carry the fog factor of the vertex.
  D3DCOLOR specular;
  D3DVALUE tu, tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32);
static_assert(offsetof(D3DTLVERTEX, rhw) == 12 && offsetof(D3DTLVERTEX, color) == 16 &&
              offsetof(D3DTLVERTEX, specular) == 20 && offsetof(D3DTLVERTEX, tu) == 24 &&
              offsetof(D3DTLVERTEX, tv) == 28);

struct D3DTRANSFORMCAPS {
  // The nested capability records each have a size of their own, separate from the dwSize of the
  // D3DDEVICEDESC around them.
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
  // The capability words have separate bit sets, named in the enum further down. The value 0x4 is
  // D3DPCMPCAPS_EQUAL in this word but D3DPTEXTURECAPS_ALPHA in dwTextureCaps, so a bit is to be
  // tested against the right word.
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
  // Lines and triangles are described separately in records of the same type. Code that asks what
  // textured triangles can do has to read dpcTriCaps, 56 bytes further on.
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  // A mask of DDBD_ bits and not a number of bits: a device that renders in 16 and 32 bits has
  // 0x400 + 0x100 = 0x500 here. The depth-buffer member after it works alike.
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
  // The two WORDs fill the last four bytes, from 248 to 252, so the record ends without padding.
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
// A declaration without members allows pointers to the type, as the tables need, but neither
// sizeof nor access to a field.
struct D3DPICKRECORD;
struct D3DTRANSFORMDATA;
struct D3DLIGHTDATA;
struct D3DMATRIX;
struct D3DLIGHT;
typedef DWORD D3DMATRIXHANDLE;

// Execute-buffer opcodes.
enum : BYTE {
  // Stored in the one-byte bOpcode, hence the BYTE type. The opcode decides how the records after
  // the header are read: D3DTRIANGLE for 3, D3DSTATE for 6 to 8, D3DPROCESSVERTICES for 9.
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
  // Ends the stream. A reader meets it before the end of the buffer, so bytes after it are not
  // instructions.
  D3DOP_EXIT = 11,
  D3DOP_BRANCHFORWARD = 12,
  D3DOP_SPAN = 13,
  D3DOP_SETSTATUS = 14,
};

// Render-state tokens.
enum : DWORD {
  // The token goes in drstRenderStateType and its value in the word after it: 7 followed by 1
  // turns the depth test on. The values come from different enums below, for instance D3DCMP_ for
  // D3DRENDERSTATE_ZFUNC and D3DBLEND_ for D3DRENDERSTATE_SRCBLEND.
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
  // Separate from D3DRENDERSTATE_ZENABLE: with the test on and writing off, a translucent shape is
  // hidden by nearer ones yet does not hide what is drawn after it.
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
  // Numbers from 1, whereas the matching capabilities are bits. The bit for function f is 1 << (f
  // - 1): D3DCMP_LESSEQUAL is 4, and D3DPCMPCAPS_LESSEQUAL is 1 << 3, or 0x8.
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
  // The same step leads to the filter capabilities: D3DFILTER_LINEARMIPLINEAR is 6 and its bit 1
  // << 5, or 0x20. In the two-part names the first word is the filter within a level, the last the
  // choice between levels.
  D3DFILTER_NEAREST = 1,
  D3DFILTER_LINEAR = 2,
  D3DFILTER_MIPNEAREST = 3,
  D3DFILTER_MIPLINEAR = 4,
  D3DFILTER_LINEARMIPNEAREST = 5,
  D3DFILTER_LINEARMIPLINEAR = 6,
};

enum : DWORD {
  // The first three have capability bits in this header, 0x1, 0x2 and 0x4; D3DTADDRESS_BORDER has
  // none.
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
};

enum : DWORD {
  // How texture and vertex colour are joined. For D3DTBLEND_MODULATE they are multiplied: a texel
  // of 0.5 under a vertex colour of 0.5 gives 0.25, and a white vertex leaves the texel as it is.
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
  // The numbers jump from 2 to 5, so they cannot index a table of four entries.
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  // Used with D3DBLEND_INVSRCALPHA as the destination factor, this gives ordinary translucency:
  // alpha 0.25 with source 200 over 100 gives 50 + 75 = 125.
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
};

enum : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum : DWORD { D3DFILL_SOLID = 3 };
enum : DWORD { D3DCULL_NONE = 1 };
enum : DWORD { D3DFOG_LINEAR = 3 };

enum : DWORD {
  // Bits for the flags of Clear and Clear2. Colour and depth in one call are 0x3.
  D3DCLEAR_TARGET = 0x1,
  D3DCLEAR_ZBUFFER = 0x2,
};

enum : DWORD {
  D3DCOLOR_MONO = 1,
  D3DCOLOR_RGB = 2,
};

// Device capabilities.
enum : DWORD {
  // Bits for several words of D3DPRIMCAPS stand in this one enum, and their values repeat from
  // group to group. The prefix tells the word: PCMP the comparisons, PSHADE the shading, PTEXTURE,
  // PTFILTER, PTBLEND and PTADDRESS the texture words.
  D3DPCMPCAPS_NEVER = 0x1,
  D3DPCMPCAPS_LESS = 0x2,
  D3DPCMPCAPS_EQUAL = 0x4,
  D3DPCMPCAPS_LESSEQUAL = 0x8,
  D3DPCMPCAPS_GREATER = 0x10,
  D3DPCMPCAPS_NOTEQUAL = 0x20,
  D3DPCMPCAPS_GREATEREQUAL = 0x40,
  D3DPCMPCAPS_ALWAYS = 0x80,
  D3DPSHADECAPS_ALPHAFLATBLEND = 0x1000,
  D3DPSHADECAPS_ALPHAFLATSTIPPLED = 0x2000,
  D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000,
  D3DPTEXTURECAPS_PERSPECTIVE = 0x1,
  D3DPTEXTURECAPS_POW2 = 0x2,
  D3DPTEXTURECAPS_ALPHA = 0x4,
  D3DPTEXTURECAPS_TRANSPARENCY = 0x8,
  // A limit and not an ability: when it is set, textures have to be square. D3DPTEXTURECAPS_POW2
  // likewise restricts sizes to powers of two.
  D3DPTEXTURECAPS_SQUAREONLY = 0x20,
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
  // These run downwards, the largest value for one bit per pixel and the smallest for 32. A
  // numeric comparison of two masks therefore says nothing about which depth is greater.
  DDBD_1 = 0x4000,
  DDBD_2 = 0x2000,
  DDBD_4 = 0x1000,
  DDBD_8 = 0x800,
  DDBD_16 = 0x400,
  DDBD_24 = 0x200,
  DDBD_32 = 0x100,
};

enum : HRESULT {
  // Zero stops, unlike a result code, where zero means success.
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

// Gets two descriptions for each device, one for the hardware and one for software emulation, and
// has to look at both to learn which kind it was offered. Answer with a DDENUMRET_ value.
typedef HRESULT (*LPD3DENUMDEVICESCALLBACK)(GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware,
                                            LPD3DDEVICEDESC emulation, LPVOID context);
typedef HRESULT (*LPD3DENUMTEXTUREFORMATSCALLBACK)(LPDDSURFACEDESC desc, LPVOID context);

// IDirect3D: 9 slots.
struct IDirect3DVtbl {
  HRESULT (*QueryInterface)(D3D* self, REFIID iid, LPVOID* out);                          // 0
  ULONG (*AddRef)(D3D* self);                                                             // 1
  ULONG (*Release)(D3D* self);                                                            // 2
  // Takes an interface id, while the Initialize slots of the other tables take a device or other
  // objects.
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
  // Fills two descriptions, hardware first. Callers set dwSize of both beforehand, as with other
  // DirectX records.
  HRESULT (*GetCaps)(D3DDevice* self, LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC emulation);  // 4
  HRESULT (*SwapTextureHandles)(D3DDevice* self, LPDIRECT3DTEXTURE a, LPDIRECT3DTEXTURE b);  // 5
  HRESULT (*CreateExecuteBuffer)(D3DDevice* self, LPD3DEXECUTEBUFFERDESC desc, LPDIRECT3DEXECUTEBUFFER* out,
                                 LPUNKNOWN outer);                                                 // 6
  HRESULT (*GetStats)(D3DDevice* self, D3DSTATS* stats);                                           // 7
  // Runs the instructions that SetExecuteData has located in the buffer. The viewport has to be
  // one added to this device with AddViewport.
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
  // Opens a frame; Execute calls that draw belong between this and EndScene.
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
  // Slots 0 to 15 are the first version's, 16 and 17 came with the second, and 18 to 20 with the
  // third. Code written for the first version therefore finds its methods at their old places.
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
  // Clears count rectangles. It has no colour argument, since the colour comes from the background
  // material; Clear2 in the last slot takes colour, depth and stencil directly.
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
  // The order of use is Lock, write vertices and instructions, Unlock, SetExecuteData with the
  // offsets, and then the device's Execute.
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
  // The number obtained here is what D3DRENDERSTATE_TEXTUREHANDLE takes. It is asked for with a
  // device, since a handle belongs to one.
  HRESULT (*GetHandle)(D3DTexture* self, LPDIRECT3DDEVICE device, D3DTEXTUREHANDLE* out);        // 4
  HRESULT (*PaletteChanged)(D3DTexture* self, DWORD start, DWORD count);                         // 5
  // Copies from the source into this texture, so the destination is the object the method is
  // called on.
  HRESULT (*Load)(D3DTexture* self, LPDIRECT3DTEXTURE source);                                   // 6
  HRESULT (*Unload)(D3DTexture* self);                                                           // 7
};
static_assert(sizeof(IDirect3DTextureVtbl) == 8 * sizeof(void*));
static_assert(offsetof(IDirect3DTextureVtbl, GetHandle) == 4 * sizeof(void*) &&
              offsetof(IDirect3DTextureVtbl, Load) == 6 * sizeof(void*));

// ===========================================================================
// Sound, input and joystick: the DirectSound, DirectInput and winmm joystick
// records, ids, flags and method tables. The objects are the program's own
// records (port/legacy/dsound.h, port/input/dinput.h); each begins with its
// method table. 3D vectors are passed as three floats.

constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DI_OK = S_OK;
// Being 1 it counts as a success, so acquiring twice passes SUCCEEDED but fails a comparison with
// DI_OK.
constexpr HRESULT DI_NOEFFECT = S_FALSE;  // Acquire of a device that is already acquired
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_NOTACQUIRED = (HRESULT)0x8007001Eu;

// The four sound ids differ in the last digit of Data1 alone: 83 the device, 84 the listener, 85
// the buffer, 86 the 3D buffer. One wrong digit asks for another existing interface instead of
// failing.
inline constexpr GUID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE,
                                                {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE,
                                                    {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE,
                                                  {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Names the system mouse for CreateDevice, with no enumeration needed; the keyboard's id is one
// higher.
inline constexpr GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF,
                                          {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID IID_IDirectInputDevice2A = {0x5944E682, 0xC92E, 0x11CF,
                                                  {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The effect id also fixes the parameter record: a constant force goes with DICONSTANTFORCE, a
// sine with DIPERIODIC.
inline constexpr GUID GUID_ConstantForce = {0x13541C20, 0x8E33, 0x11D0,
                                            {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Sine = {0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Spring = {0x13541C27, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};

// ---------------------------------------------------------------------------
// Sound records

// Packed as published: 18 bytes, the rate at offset 4.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  // Follows from the other members: 22,050 samples a second in 16-bit stereo have a block of 4
  // bytes and 88,200 bytes a second.
  DWORD nAvgBytesPerSec;
  // The bytes of one sample for all channels together, nChannels * wBitsPerSample / 8. Positions
  // and lengths in a buffer should be multiples of it, or the channels change places.
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nChannels) == 2 && offsetof(WAVEFORMATEX, nSamplesPerSec) == 4 &&
              offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8 && offsetof(WAVEFORMATEX, nBlockAlign) == 12 &&
              offsetof(WAVEFORMATEX, wBitsPerSample) == 14 && offsetof(WAVEFORMATEX, cbSize) == 16);
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  // Counts bytes, not samples. For a primary buffer DirectSound expects 0 here and no format
  // pointer.
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
};
static_assert(sizeof(DSBUFFERDESC) == 24);
static_assert(offsetof(DSBUFFERDESC, dwFlags) == 4 && offsetof(DSBUFFERDESC, dwBufferBytes) == 8 &&
              offsetof(DSBUFFERDESC, lpwfxFormat) == 16);
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

// Records of methods that answer without reading them; only named.
struct DSCAPS;
struct DSBCAPS;
typedef DSCAPS* LPDSCAPS;
typedef DSBCAPS* LPDSBCAPS;

enum : WORD { WAVE_FORMAT_PCM = 1 };

enum : DWORD {
  // Creation flags, kept in the buffer's flags member. Frequency, pan and volume control together
  // are 0x20 + 0x40 + 0x80 = 0xE0.
  DSBCAPS_PRIMARYBUFFER = 0x1,
  DSBCAPS_STATIC = 0x2,
  DSBCAPS_LOCHARDWARE = 0x4,
  DSBCAPS_LOCSOFTWARE = 0x8,
  DSBCAPS_CTRL3D = 0x10,
  DSBCAPS_CTRLFREQUENCY = 0x20,
  DSBCAPS_CTRLPAN = 0x40,
  DSBCAPS_CTRLVOLUME = 0x80,
  DSBCAPS_CTRLPOSITIONNOTIFY = 0x100,
  DSBCAPS_STICKYFOCUS = 0x4000,
  DSBCAPS_GLOBALFOCUS = 0x8000,
  DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
};

enum : DWORD { DSBPLAY_LOOPING = 0x1 };
// DirectSound reports a looping buffer as 0x5, playing and looping at once. Test with & for the
// playing bit; equality would miss the loops.
enum : DWORD { DSBSTATUS_PLAYING = 0x1, DSBSTATUS_BUFFERLOST = 0x2, DSBSTATUS_LOOPING = 0x4 };
enum : DWORD { DSBLOCK_FROMWRITECURSOR = 0x1, DSBLOCK_ENTIREBUFFER = 0x2 };
// Levels in rising order and not bits: 3 is DSSCL_EXCLUSIVE, not normal and priority combined.
enum : DWORD { DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2, DSSCL_EXCLUSIVE = 3, DSSCL_WRITEPRIMARY = 4 };
enum : DWORD { DS3DMODE_NORMAL = 0, DS3DMODE_HEADRELATIVE = 1, DS3DMODE_DISABLE = 2 };
// For the apply argument of the 3D setters. DirectSound holds deferred changes back until
// CommitDeferredSettings, so that several of them take effect together.
enum : DWORD { DS3D_IMMEDIATE = 0, DS3D_DEFERRED = 1 };
enum : LONG {
  // Hundredths of a decibel, and the LONG type of the enum is there for the negative values. -600
  // is -6 dB, an amplitude of 10^(-6/20), or about 0.5; -10000 is -100 dB, in effect silence.
  DSBVOLUME_MIN = -10000,
  DSBVOLUME_MAX = 0,
  DSBPAN_LEFT = -10000,
  DSBPAN_CENTER = 0,
  DSBPAN_RIGHT = 10000,
};

// ---------------------------------------------------------------------------
// DirectSound objects and their method tables

struct DSoundDevice;
struct DSoundBuffer;
struct DSound3DBuffer;
struct DSoundListener;

typedef DSoundDevice* LPDIRECTSOUND;
typedef DSoundBuffer* LPDIRECTSOUNDBUFFER;
typedef DSound3DBuffer* LPDIRECTSOUND3DBUFFER;
typedef DSoundListener* LPDIRECTSOUND3DLISTENER;

// IDirectSound: 11 slots.
struct IDirectSoundVtbl {
  HRESULT (*QueryInterface)(DSoundDevice* self, REFIID iid, LPVOID* out);  // 0
  ULONG (*AddRef)(DSoundDevice* self);                                     // 1
  ULONG (*Release)(DSoundDevice* self);                                    // 2
  HRESULT (*CreateSoundBuffer)(DSoundDevice* self, LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out,
                               LPUNKNOWN outer);                                                         // 3
  HRESULT (*GetCaps)(DSoundDevice* self, LPDSCAPS caps);                                                 // 4
  // A duplicate shares the sample bytes of its source, so writing through one changes the sound of
  // both, while volume, pan and position are kept for each.
  HRESULT (*DuplicateSoundBuffer)(DSoundDevice* self, LPDIRECTSOUNDBUFFER source, LPDIRECTSOUNDBUFFER* out);  // 5
  HRESULT (*SetCooperativeLevel)(DSoundDevice* self, HWND window, DWORD level);                          // 6
  HRESULT (*Compact)(DSoundDevice* self);                                                                // 7
  HRESULT (*GetSpeakerConfig)(DSoundDevice* self, LPDWORD config);                                       // 8
  HRESULT (*SetSpeakerConfig)(DSoundDevice* self, DWORD config);                                         // 9
  HRESULT (*Initialize)(DSoundDevice* self, GUID* guid);                                                 // 10
};
static_assert(sizeof(IDirectSoundVtbl) == 11 * sizeof(void*));
static_assert(offsetof(IDirectSoundVtbl, CreateSoundBuffer) == 3 * sizeof(void*) &&
              offsetof(IDirectSoundVtbl, DuplicateSoundBuffer) == 5 * sizeof(void*) &&
              offsetof(IDirectSoundVtbl, Initialize) == 10 * sizeof(void*));

// IDirectSoundBuffer: 21 slots.
struct IDirectSoundBufferVtbl {
  HRESULT (*QueryInterface)(DSoundBuffer* self, REFIID iid, LPVOID* out);            // 0
  ULONG (*AddRef)(DSoundBuffer* self);                                               // 1
  ULONG (*Release)(DSoundBuffer* self);                                              // 2
  HRESULT (*GetCaps)(DSoundBuffer* self, LPDSBCAPS caps);                            // 3
  // Gives byte offsets for two cursors, the one being heard and the one from which new data may be
  // written.
  HRESULT (*GetCurrentPosition)(DSoundBuffer* self, LPDWORD play, LPDWORD write);    // 4
  HRESULT (*GetFormat)(DSoundBuffer* self, LPWAVEFORMATEX format, DWORD size, LPDWORD written);  // 5
  HRESULT (*GetVolume)(DSoundBuffer* self, LPLONG volume);                           // 6
  HRESULT (*GetPan)(DSoundBuffer* self, LPLONG pan);                                 // 7
  HRESULT (*GetFrequency)(DSoundBuffer* self, LPDWORD frequency);                    // 8
  HRESULT (*GetStatus)(DSoundBuffer* self, LPDWORD status);                          // 9
  HRESULT (*Initialize)(DSoundBuffer* self, LPDIRECTSOUND device, LPCDSBUFFERDESC desc);  // 10
  // Two parts, because the locked range may run past the end and continue at the start. In a
  // buffer of 1,000 bytes, 300 bytes from offset 900 are 100 at the end and 200 at offset 0.
  // Ignoring the second part loses those 200.
  HRESULT (*Lock)(DSoundBuffer* self, DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD length1, LPVOID* part2,
                  LPDWORD length2, DWORD flags);                                     // 11
  // The two DWORDs ahead of the flags have the same type, so DSBPLAY_LOOPING in the wrong place
  // compiles and plays the sound once.
  HRESULT (*Play)(DSoundBuffer* self, DWORD reserved, DWORD priority, DWORD flags);  // 12
  HRESULT (*SetCurrentPosition)(DSoundBuffer* self, DWORD position);                 // 13
  HRESULT (*SetFormat)(DSoundBuffer* self, LPCWAVEFORMATEX format);                  // 14
  HRESULT (*SetVolume)(DSoundBuffer* self, LONG volume);                             // 15
  HRESULT (*SetPan)(DSoundBuffer* self, LONG pan);                                   // 16
  // In samples a second. Zero returns to the rate of the buffer's format.
  HRESULT (*SetFrequency)(DSoundBuffer* self, DWORD frequency);                      // 17
  HRESULT (*Stop)(DSoundBuffer* self);                                               // 18
  // Takes both pointers and lengths back, the second part included when Lock gave one.
  HRESULT (*Unlock)(DSoundBuffer* self, LPVOID part1, DWORD length1, LPVOID part2, DWORD length2);  // 19
  HRESULT (*Restore)(DSoundBuffer* self);                                            // 20
};
static_assert(sizeof(IDirectSoundBufferVtbl) == 21 * sizeof(void*));
static_assert(offsetof(IDirectSoundBufferVtbl, GetCurrentPosition) == 4 * sizeof(void*) &&
              offsetof(IDirectSoundBufferVtbl, GetStatus) == 9 * sizeof(void*) &&
              offsetof(IDirectSoundBufferVtbl, Lock) == 11 * sizeof(void*) &&
              offsetof(IDirectSoundBufferVtbl, Play) == 12 * sizeof(void*) &&
              offsetof(IDirectSoundBufferVtbl, SetVolume) == 15 * sizeof(void*) &&
              offsetof(IDirectSoundBufferVtbl, Stop) == 18 * sizeof(void*) &&
              offsetof(IDirectSoundBufferVtbl, Unlock) == 19 * sizeof(void*));

// IDirectSound3DBuffer: 21 slots; only AddRef, Release and the setters from
// slot 16 on are filled.
struct IDirectSound3DBufferVtbl {
  HRESULT (*QueryInterface)(DSound3DBuffer* self, REFIID iid, LPVOID* out);  // 0
  ULONG (*AddRef)(DSound3DBuffer* self);                                     // 1
  ULONG (*Release)(DSound3DBuffer* self);                                    // 2
  // The record behind this pointer is not declared in this header, hence the void*;
  // SetAllParameters is the same.
  HRESULT (*GetAllParameters)(DSound3DBuffer* self, void* parameters);       // 3
  HRESULT (*GetConeAngles)(DSound3DBuffer* self, LPDWORD inside, LPDWORD outside);  // 4
  HRESULT (*GetConeOrientation)(DSound3DBuffer* self, float* orientation);  // 5
  HRESULT (*GetConeOutsideVolume)(DSound3DBuffer* self, LPLONG volume);     // 6
  HRESULT (*GetMaxDistance)(DSound3DBuffer* self, float* distance);         // 7
  HRESULT (*GetMinDistance)(DSound3DBuffer* self, float* distance);         // 8
  HRESULT (*GetMode)(DSound3DBuffer* self, LPDWORD mode);                   // 9
  HRESULT (*GetPosition)(DSound3DBuffer* self, float* position);            // 10
  HRESULT (*GetVelocity)(DSound3DBuffer* self, float* velocity);            // 11
  HRESULT (*SetAllParameters)(DSound3DBuffer* self, const void* parameters, DWORD apply);  // 12
  HRESULT (*SetConeAngles)(DSound3DBuffer* self, DWORD inside, DWORD outside, DWORD apply);  // 13
  HRESULT (*SetConeOrientation)(DSound3DBuffer* self, float x, float y, float z, DWORD apply);  // 14
  HRESULT (*SetConeOutsideVolume)(DSound3DBuffer* self, LONG volume, DWORD apply);  // 15
  HRESULT (*SetMaxDistance)(DSound3DBuffer* self, float distance, DWORD apply);     // 16
  HRESULT (*SetMinDistance)(DSound3DBuffer* self, float distance, DWORD apply);     // 17
  HRESULT (*SetMode)(DSound3DBuffer* self, DWORD mode, DWORD apply);                // 18
  // The vector arrives as three separate floats and not as a record, which affects how a caller
  // passes it. SetVelocity has the same form.
  HRESULT (*SetPosition)(DSound3DBuffer* self, float x, float y, float z, DWORD apply);  // 19
  HRESULT (*SetVelocity)(DSound3DBuffer* self, float x, float y, float z, DWORD apply);  // 20
};
static_assert(sizeof(IDirectSound3DBufferVtbl) == 21 * sizeof(void*));
static_assert(offsetof(IDirectSound3DBufferVtbl, SetMaxDistance) == 16 * sizeof(void*) &&
              offsetof(IDirectSound3DBufferVtbl, SetMode) == 18 * sizeof(void*) &&
              offsetof(IDirectSound3DBufferVtbl, SetVelocity) == 20 * sizeof(void*));

// IDirectSound3DListener: 18 slots; only AddRef, Release, the setters other
// than the rolloff and whole-record ones, and CommitDeferredSettings are filled.
struct IDirectSound3DListenerVtbl {
  HRESULT (*QueryInterface)(DSoundListener* self, REFIID iid, LPVOID* out);  // 0
  ULONG (*AddRef)(DSoundListener* self);                                     // 1
  ULONG (*Release)(DSoundListener* self);                                    // 2
  HRESULT (*GetAllParameters)(DSoundListener* self, void* parameters);       // 3
  HRESULT (*GetDistanceFactor)(DSoundListener* self, float* factor);         // 4
  HRESULT (*GetDopplerFactor)(DSoundListener* self, float* factor);          // 5
  HRESULT (*GetOrientation)(DSoundListener* self, float* front, float* top);  // 6
  HRESULT (*GetPosition)(DSoundListener* self, float* position);             // 7
  HRESULT (*GetRolloffFactor)(DSoundListener* self, float* factor);          // 8
  HRESULT (*GetVelocity)(DSoundListener* self, float* velocity);             // 9
  HRESULT (*SetAllParameters)(DSoundListener* self, const void* parameters, DWORD apply);  // 10
  HRESULT (*SetDistanceFactor)(DSoundListener* self, float factor, DWORD apply);          // 11
  HRESULT (*SetDopplerFactor)(DSoundListener* self, float factor, DWORD apply);           // 12
  // Six floats in a row, front first and top after it. Exchanging the two compiles and tips the
  // listener over; the vectors are meant to stand at right angles.
  HRESULT (*SetOrientation)(DSoundListener* self, float front_x, float front_y, float front_z, float top_x,
                            float top_y, float top_z, DWORD apply);                       // 13
  HRESULT (*SetPosition)(DSoundListener* self, float x, float y, float z, DWORD apply);  // 14
  HRESULT (*SetRolloffFactor)(DSoundListener* self, float factor, DWORD apply);         // 15
  HRESULT (*SetVelocity)(DSoundListener* self, float x, float y, float z, DWORD apply);  // 16
  HRESULT (*CommitDeferredSettings)(DSoundListener* self);                               // 17
};
static_assert(sizeof(IDirectSound3DListenerVtbl) == 18 * sizeof(void*));
static_assert(offsetof(IDirectSound3DListenerVtbl, SetDistanceFactor) == 11 * sizeof(void*) &&
              offsetof(IDirectSound3DListenerVtbl, SetOrientation) == 13 * sizeof(void*) &&
              offsetof(IDirectSound3DListenerVtbl, SetVelocity) == 16 * sizeof(void*) &&
              offsetof(IDirectSound3DListenerVtbl, CommitDeferredSettings) == 17 * sizeof(void*));

// ---------------------------------------------------------------------------
// Input records

typedef void* HINSTANCE;
typedef const GUID* REFGUID;

struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;   // the key code
  DWORD dwData;  // 0x80 press, 0 release
  DWORD dwTimeStamp;
  // Puts events of several devices in order. The counter can wrap, so compare through the signed
  // difference: 2 - 0xFFFFFFFF is 3 in 32 bits, which makes 2 the later one.
  DWORD dwSequence;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 16 && offsetof(DIDEVICEOBJECTDATA, dwSequence) == 12);
typedef DIDEVICEOBJECTDATA* LPDIDEVICEOBJECTDATA;

struct DIMOUSESTATE {
  // With DirectInput's usual relative axes these are movements since the last reading, negative
  // for left and up. Adding them gives a position; using them as one does not.
  LONG lX;
  LONG lY;
  LONG lZ;
  // A pressed button has the top bit of its byte set, so test with 0x80.
  BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16 && offsetof(DIMOUSESTATE, rgbButtons) == 12);

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  // The kind of device is in the low byte, with further details above it. Mask with 0xFF before
  // comparing with DIDEVTYPE_JOYSTICK.
  DWORD dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);
static_assert(offsetof(DIDEVICEINSTANCEA, guidProduct) == 20 && offsetof(DIDEVICEINSTANCEA, dwDevType) == 36 &&
              offsetof(DIDEVICEINSTANCEA, tszInstanceName) == 40 &&
              offsetof(DIDEVICEINSTANCEA, guidFFDriver) == 560 && offsetof(DIDEVICEINSTANCEA, wUsage) == 578);
typedef DIDEVICEINSTANCEA* LPDIDEVICEINSTANCEA;
typedef const DIDEVICEINSTANCEA* LPCDIDEVICEINSTANCEA;

struct DIPROPHEADER {
  // The size of the whole property record, 20 for a DIPROPDWORD, whereas dwHeaderSize is the 16 of
  // this header. The two are easily confused.
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
static_assert(sizeof(DIPROPHEADER) == 16);
typedef DIPROPHEADER* LPDIPROPHEADER;
typedef const DIPROPHEADER* LPCDIPROPHEADER;

struct DIPROPDWORD {
  // First in the record on purpose of the call: SetProperty and GetProperty take the header's
  // address, and the value is found right behind it.
  DIPROPHEADER diph;
  DWORD dwData;
};
static_assert(sizeof(DIPROPDWORD) == 20 && offsetof(DIPROPDWORD, dwData) == 16);

struct DIOBJECTDATAFORMAT {
  const GUID* pguid;
  // The place of this object's value in the data the program receives, in bytes.
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
};
static_assert(sizeof(DIOBJECTDATAFORMAT) == 24);

struct DIDATAFORMAT {
  DWORD dwSize;
  // The size of one DIOBJECTDATAFORMAT, 24 here because the pointer in it is followed by three
  // DWORDs and padding. A table copied from 32-bit code with 16 would be stepped through wrongly.
  DWORD dwObjSize;
  DWORD dwFlags;
  // The size of the state that GetDeviceState will deliver in this format, which is the number its
  // size argument has to match.
  DWORD dwDataSize;
  DWORD dwNumObjs;
  DIOBJECTDATAFORMAT* rgodf;
};
static_assert(sizeof(DIDATAFORMAT) == 32 && offsetof(DIDATAFORMAT, rgodf) == 24);
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

struct DIEFFECT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDuration;  // microseconds; 0xFFFFFFFF infinite
  DWORD dwSamplePeriod;
  // A share of full strength, with 10,000 for all of it: 5,000 halves the effect.
  DWORD dwGain;
  DWORD dwTriggerButton;
  DWORD dwTriggerRepeatInterval;
  // The length of both arrays that follow. An effect on two axes needs two entries in rgdwAxes and
  // two in rglDirection.
  DWORD cAxes;
  LPDWORD rgdwAxes;
  LPLONG rglDirection;
  void* lpEnvelope;
  // Has to fit the record behind the next pointer: 4 for DICONSTANTFORCE, 16 for DIPERIODIC. Four
  // bytes of padding separate it from that pointer.
  DWORD cbTypeSpecificParams;
  LPVOID lpvTypeSpecificParams;
};
static_assert(sizeof(DIEFFECT) == 72);
static_assert(offsetof(DIEFFECT, dwDuration) == 8 && offsetof(DIEFFECT, dwGain) == 16 &&
              offsetof(DIEFFECT, rgdwAxes) == 32 && offsetof(DIEFFECT, cbTypeSpecificParams) == 56 &&
              offsetof(DIEFFECT, lpvTypeSpecificParams) == 64);
typedef DIEFFECT* LPDIEFFECT;
typedef const DIEFFECT* LPCDIEFFECT;

struct DICONSTANTFORCE {
  // From -10,000 to 10,000; a negative magnitude pushes the opposite way.
  LONG lMagnitude;
};
static_assert(sizeof(DICONSTANTFORCE) == 4);

struct DIPERIODIC {
  DWORD dwMagnitude;
  LONG lOffset;
  // In hundredths of a degree, so 9,000 starts the wave a quarter of a period in. The period is in
  // microseconds: 100,000 gives ten waves a second.
  DWORD dwPhase;
  DWORD dwPeriod;
};
static_assert(sizeof(DIPERIODIC) == 16);

struct DIEFFECTINFOA {
  DWORD dwSize;
  GUID guid;
  DWORD dwEffType;
  DWORD dwStaticParams;
  DWORD dwDynamicParams;
  char tszName[260];
};
static_assert(sizeof(DIEFFECTINFOA) == 292);
static_assert(offsetof(DIEFFECTINFOA, dwEffType) == 20 && offsetof(DIEFFECTINFOA, dwStaticParams) == 24 &&
              offsetof(DIEFFECTINFOA, dwDynamicParams) == 28 && offsetof(DIEFFECTINFOA, tszName) == 32);
typedef DIEFFECTINFOA* LPDIEFFECTINFOA;

// Records of methods that answer without reading them; only named.
struct DIDEVCAPS;
struct DIDEVICEOBJECTINSTANCEA;
struct DIEFFESCAPE;
typedef DIDEVCAPS* LPDIDEVCAPS;
typedef DIDEVICEOBJECTINSTANCEA* LPDIDEVICEOBJECTINSTANCEA;
typedef DIEFFESCAPE* LPDIEFFESCAPE;

// The return value goes on or stops, with DIENUM_CONTINUE as 1 and DIENUM_STOP as 0. The instance
// record belongs to the caller, so copy what is needed beyond the call.
typedef BOOL (*LPDIENUMDEVICESCALLBACKA)(LPCDIDEVICEINSTANCEA instance, LPVOID reference);
typedef BOOL (*LPDIENUMDEVICEOBJECTSCALLBACKA)(const DIDEVICEOBJECTINSTANCEA* object, LPVOID reference);
typedef BOOL (*LPDIENUMEFFECTSCALLBACKA)(const DIEFFECTINFOA* info, LPVOID reference);

enum : DWORD { DIRECTINPUT_VERSION_5 = 0x500, DIRECTINPUT_VERSION_3 = 0x300 };
enum : DWORD { DIDEVTYPE_JOYSTICK = 4 };
// DIEDFL_ALLDEVICES is zero, the absence of a filter. The other two narrow the list and can be
// combined: attached devices with force feedback are 0x101.
enum : DWORD { DIEDFL_ALLDEVICES = 0, DIEDFL_ATTACHEDONLY = 0x1, DIEDFL_FORCEFEEDBACK = 0x100 };
// Reads buffered events without removing them, so the next GetDeviceData sees them again.
enum : DWORD { DIGDD_PEEK = 0x1 };
// DirectInput wants one choice from each pair: exclusive or not, foreground or background.
// Exclusive foreground access is 0x5, shared background access 0xA.
enum : DWORD { DISCL_EXCLUSIVE = 0x1, DISCL_NONEXCLUSIVE = 0x2, DISCL_FOREGROUND = 0x4, DISCL_BACKGROUND = 0x8 };
enum : DWORD { DIPH_DEVICE = 0 };
enum : DWORD { DIDF_ABSAXIS = 0x1, DIDF_RELAXIS = 0x2 };
enum : BOOL { DIENUM_STOP = 0, DIENUM_CONTINUE = 1 };
// Properties are named by small numbers passed in place of a GUID's address.
enum : uintptr_t { DIPROP_BUFFERSIZE = 1, DIPROP_FFGAIN = 7 };
// Names the members of DIEFFECT that SetParameters is to read. A new gain alone is 0x4, and the
// other members need not hold anything useful.
enum : DWORD {
  DIEP_DURATION = 0x1,
  DIEP_SAMPLEPERIOD = 0x2,
  DIEP_GAIN = 0x4,
  DIEP_TRIGGERBUTTON = 0x8,
  DIEP_DIRECTION = 0x40,
  DIEP_TYPESPECIFICPARAMS = 0x100,
  // Not a member but an order: the effect starts, or starts again, with the new parameters.
  DIEP_START = 0x20000000,
};
enum : DWORD {
  // Commands for SendForceFeedbackCommand, to be sent one at a time although their values look
  // like bits to be joined.
  DISFFC_RESET = 0x1,
  DISFFC_STOPALL = 0x2,
  DISFFC_PAUSE = 0x4,
  DISFFC_CONTINUE = 0x8,
  DISFFC_SETACTUATORSON = 0x10,
  DISFFC_SETACTUATORSOFF = 0x20,
};
// Scales for the effect records: 10,000 is full force or gain, and durations are in microseconds,
// so half a second is DI_SECONDS / 2, or 500,000. INFINITE_DURATION is the largest DWORD and must
// not be added to.
enum : DWORD { DI_FFNOMINALMAX = 10000, DI_SECONDS = 1000000, INFINITE_DURATION = 0xFFFFFFFF };

// DirectInput key codes of the modifier keys.
enum : uint8_t {
  // The right control and alt keys are the left ones plus 0x80: 0x1D gives 0x9D and 0x38 gives
  // 0xB8. Shift does not follow this, with 0x2A and 0x36, so a side cannot be worked out by that
  // bit.
  DIK_LCONTROL = 0x1D,
  DIK_LSHIFT = 0x2A,
  DIK_RSHIFT = 0x36,
  DIK_LMENU = 0x38,
  DIK_RCONTROL = 0x9D,
  DIK_RMENU = 0xB8,
};

// ---------------------------------------------------------------------------
// DirectInput objects and their method tables

struct DInput;
struct DInputDevice;
struct DInputEffect;

typedef DInput* LPDIRECTINPUTA;
// Both versions of the device pointer name one record. The type alone therefore does not show
// whether the force-feedback slots can be used.
typedef DInputDevice* LPDIRECTINPUTDEVICEA;
typedef DInputDevice* LPDIRECTINPUTDEVICE2A;
typedef DInputEffect* LPDIRECTINPUTEFFECT;

// IDirectInputA: 8 slots.
struct IDirectInputAVtbl {
  HRESULT (*QueryInterface)(DInput* self, REFIID iid, LPVOID* out);                                     // 0
  ULONG (*AddRef)(DInput* self);                                                                        // 1
  ULONG (*Release)(DInput* self);                                                                       // 2
  HRESULT (*CreateDevice)(DInput* self, REFGUID guid, LPDIRECTINPUTDEVICEA* out, LPUNKNOWN outer);      // 3
  HRESULT (*EnumDevices)(DInput* self, DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID reference,
                         DWORD flags);                                                                  // 4
  HRESULT (*GetDeviceStatus)(DInput* self, REFGUID guid);                                               // 5
  HRESULT (*RunControlPanel)(DInput* self, HWND owner, DWORD flags);                                    // 6
  HRESULT (*Initialize)(DInput* self, HINSTANCE instance, DWORD version);                               // 7
};
static_assert(sizeof(IDirectInputAVtbl) == 8 * sizeof(void*));
static_assert(offsetof(IDirectInputAVtbl, CreateDevice) == 3 * sizeof(void*) &&
              offsetof(IDirectInputAVtbl, EnumDevices) == 4 * sizeof(void*));

// IDirectInputDevice2A: 27 slots, of which the first 18 are IDirectInputDeviceA.
// Keyboards and mice carry a table with the last nine slots empty.
struct IDirectInputDevice2AVtbl {
  HRESULT (*QueryInterface)(DInputDevice* self, REFIID iid, LPVOID* out);  // 0
  ULONG (*AddRef)(DInputDevice* self);                                     // 1
  ULONG (*Release)(DInputDevice* self);                                    // 2
  HRESULT (*GetCapabilities)(DInputDevice* self, LPDIDEVCAPS caps);        // 3
  HRESULT (*EnumObjects)(DInputDevice* self, LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID reference,
                         DWORD flags);                                                     // 4
  // The property argument has a GUID's type but may be one of the small DIPROP_ numbers. Compare
  // its value as an integer; reading through it would access address 1 or 7.
  HRESULT (*GetProperty)(DInputDevice* self, REFGUID property, LPDIPROPHEADER header);     // 5
  HRESULT (*SetProperty)(DInputDevice* self, REFGUID property, LPCDIPROPHEADER header);    // 6
  // Set the data format before this, and acquire before reading: DirectInput refuses a change of
  // format while the device is acquired, and gives no data until it is.
  HRESULT (*Acquire)(DInputDevice* self);                                                  // 7
  HRESULT (*Unacquire)(DInputDevice* self);                                                // 8
  HRESULT (*GetDeviceState)(DInputDevice* self, DWORD size, LPVOID data);                  // 9
  // The count works both ways: room in the array on entry, events delivered on return. It must be
  // set again before each call, or the room shrinks to the last number of events.
  HRESULT (*GetDeviceData)(DInputDevice* self, DWORD object_size, LPDIDEVICEOBJECTDATA data, LPDWORD count,
                           DWORD flags);                                                   // 10
  HRESULT (*SetDataFormat)(DInputDevice* self, LPCDIDATAFORMAT format);                    // 11
  HRESULT (*SetEventNotification)(DInputDevice* self, HANDLE event);                      // 12
  HRESULT (*SetCooperativeLevel)(DInputDevice* self, HWND window, DWORD flags);           // 13
  HRESULT (*GetObjectInfo)(DInputDevice* self, LPDIDEVICEOBJECTINSTANCEA info, DWORD object, DWORD how);  // 14
  HRESULT (*GetDeviceInfo)(DInputDevice* self, LPDIDEVICEINSTANCEA info);                 // 15
  HRESULT (*RunControlPanel)(DInputDevice* self, HWND owner, DWORD flags);                // 16
  HRESULT (*Initialize)(DInputDevice* self, HINSTANCE instance, DWORD version, REFGUID guid);  // 17
  // The first slot beyond IDirectInputDeviceA. For a keyboard or mouse it is among the empty ones,
  // so know the kind of device before calling from here on.
  HRESULT (*CreateEffect)(DInputDevice* self, REFGUID guid, LPCDIEFFECT parameters, LPDIRECTINPUTEFFECT* out,
                          LPUNKNOWN outer);                                                // 18
  HRESULT (*EnumEffects)(DInputDevice* self, LPDIENUMEFFECTSCALLBACKA callback, LPVOID reference,
                         DWORD type);                                                      // 19
  HRESULT (*GetEffectInfo)(DInputDevice* self, LPDIEFFECTINFOA info, REFGUID guid);       // 20
  HRESULT (*GetForceFeedbackState)(DInputDevice* self, LPDWORD state);                    // 21
  HRESULT (*SendForceFeedbackCommand)(DInputDevice* self, DWORD command);                 // 22
  HRESULT (*EnumCreatedEffectObjects)(DInputDevice* self, void* callback, LPVOID reference, DWORD flags);  // 23
  HRESULT (*Escape)(DInputDevice* self, LPDIEFFESCAPE escape);                            // 24
  // Some devices deliver nothing new until they are polled, which is why this comes before
  // GetDeviceState in a joystick loop.
  HRESULT (*Poll)(DInputDevice* self);                                                    // 25
  HRESULT (*SendDeviceData)(DInputDevice* self, DWORD object_size, const DIDEVICEOBJECTDATA* data, LPDWORD count,
                            DWORD flags);                                                  // 26
};
static_assert(sizeof(IDirectInputDevice2AVtbl) == 27 * sizeof(void*));
static_assert(offsetof(IDirectInputDevice2AVtbl, Acquire) == 7 * sizeof(void*) &&
              offsetof(IDirectInputDevice2AVtbl, GetDeviceState) == 9 * sizeof(void*) &&
              offsetof(IDirectInputDevice2AVtbl, GetDeviceData) == 10 * sizeof(void*) &&
              offsetof(IDirectInputDevice2AVtbl, Initialize) == 17 * sizeof(void*) &&
              offsetof(IDirectInputDevice2AVtbl, CreateEffect) == 18 * sizeof(void*) &&
              offsetof(IDirectInputDevice2AVtbl, SendForceFeedbackCommand) == 22 * sizeof(void*) &&
              offsetof(IDirectInputDevice2AVtbl, Poll) == 25 * sizeof(void*));

// IDirectInputEffect: 13 slots.
struct IDirectInputEffectVtbl {
  HRESULT (*QueryInterface)(DInputEffect* self, REFIID iid, LPVOID* out);                    // 0
  ULONG (*AddRef)(DInputEffect* self);                                                       // 1
  ULONG (*Release)(DInputEffect* self);                                                      // 2
  HRESULT (*Initialize)(DInputEffect* self, HINSTANCE instance, DWORD version, REFGUID guid);  // 3
  HRESULT (*GetEffectGuid)(DInputEffect* self, GUID* guid);                                  // 4
  HRESULT (*GetParameters)(DInputEffect* self, LPDIEFFECT parameters, DWORD flags);          // 5
  // Reads the members named by the DIEP_ flags and leaves the others of the running effect as they
  // were.
  HRESULT (*SetParameters)(DInputEffect* self, LPCDIEFFECT parameters, DWORD flags);         // 6
  // The first number is how often the effect repeats, the second holds flags.
  HRESULT (*Start)(DInputEffect* self, DWORD iterations, DWORD flags);                       // 7
  HRESULT (*Stop)(DInputEffect* self);                                                       // 8
  HRESULT (*GetEffectStatus)(DInputEffect* self, LPDWORD status);                            // 9
  HRESULT (*Download)(DInputEffect* self);                                                   // 10
  HRESULT (*Unload)(DInputEffect* self);                                                     // 11
  HRESULT (*Escape)(DInputEffect* self, LPDIEFFESCAPE escape);                               // 12
};
static_assert(sizeof(IDirectInputEffectVtbl) == 13 * sizeof(void*));
static_assert(offsetof(IDirectInputEffectVtbl, SetParameters) == 6 * sizeof(void*) &&
              offsetof(IDirectInputEffectVtbl, Start) == 7 * sizeof(void*) &&
              offsetof(IDirectInputEffectVtbl, Escape) == 12 * sizeof(void*));

// ---------------------------------------------------------------------------
// winmm joystick records

typedef uint32_t UINT;
// Unsigned, with zero as the single success. FAILED is of no use for it: JOYERR_UNPLUGGED is 167,
// a positive number, which SUCCEEDED would accept. Compare with JOYERR_NOERROR.
typedef uint32_t MMRESULT;

struct JOYCAPSA {
  WORD wMid;
  WORD wPid;
  char szPname[32];
  // The range of the raw axis values, which differs between devices. A reading becomes a share of
  // the range by (x - wXmin) / (wXmax - wXmin), so equal limits have to be ruled out before
  // dividing.
  UINT wXmin, wXmax;
  UINT wYmin, wYmax;
  UINT wZmin, wZmax;
  UINT wNumButtons;
  UINT wPeriodMin, wPeriodMax;
  UINT wRmin, wRmax;
  UINT wUmin, wUmax;
  UINT wVmin, wVmax;
  // JOYCAPS_ bits for the axes beyond X and Y and for the hat. The limits of an axis whose bit is
  // missing have no meaning.
  UINT wCaps;
  UINT wMaxAxes;
  UINT wNumAxes;
  UINT wMaxButtons;
  char szRegKey[32];
  char szOEMVxD[260];
};
static_assert(sizeof(JOYCAPSA) == 404);
static_assert(offsetof(JOYCAPSA, szPname) == 4 && offsetof(JOYCAPSA, wXmin) == 36 &&
              offsetof(JOYCAPSA, wNumButtons) == 60 && offsetof(JOYCAPSA, wRmax) == 76 &&
              offsetof(JOYCAPSA, wCaps) == 96 && offsetof(JOYCAPSA, wMaxAxes) == 100 &&
              offsetof(JOYCAPSA, wNumAxes) == 104 && offsetof(JOYCAPSA, wMaxButtons) == 108 &&
              offsetof(JOYCAPSA, szRegKey) == 112 && offsetof(JOYCAPSA, szOEMVxD) == 144);
typedef JOYCAPSA* LPJOYCAPSA;

struct JOYINFOEX {
  DWORD dwSize;
  // Set by the caller before the call: JOY_RETURN bits for the values it wants. Members that were
  // not asked for need not be filled.
  DWORD dwFlags;
  DWORD dwXpos;
  DWORD dwYpos;
  DWORD dwZpos;
  DWORD dwRpos;
  DWORD dwUpos;
  DWORD dwVpos;
  // One bit for each button, the first in bit 0: buttons 1 and 3 held give 0x5. The next member is
  // a number and not a mask.
  DWORD dwButtons;
  DWORD dwButtonNumber;
  // Hundredths of a degree clockwise from forward, so 9,000 is right and 18,000 back. Zero is a
  // direction, not rest; check for JOY_POVCENTERED first.
  DWORD dwPOV;
  DWORD dwReserved1;
  DWORD dwReserved2;
};
static_assert(sizeof(JOYINFOEX) == 52);
static_assert(offsetof(JOYINFOEX, dwXpos) == 8 && offsetof(JOYINFOEX, dwButtons) == 32 &&
              offsetof(JOYINFOEX, dwButtonNumber) == 36 && offsetof(JOYINFOEX, dwPOV) == 40 &&
              offsetof(JOYINFOEX, dwReserved2) == 48);
typedef JOYINFOEX* LPJOYINFOEX;

enum : MMRESULT {
  JOYERR_NOERROR = 0,
  JOYERR_PARMS = 165,
  JOYERR_UNPLUGGED = 167,
};
enum : UINT { JOYSTICKID1 = 0, JOYSTICKID2 = 1 };
enum : UINT { JOYCAPS_HASZ = 0x1, JOYCAPS_HASR = 0x2, JOYCAPS_HASU = 0x4, JOYCAPS_HASV = 0x8, JOYCAPS_HASPOV = 0x10 };
enum : DWORD {
  // The eight bits from here to JOY_RETURNBUTTONS add up to 0xFF, a request for all axes, the hat
  // and the buttons.
  JOY_RETURNX = 0x1,
  JOY_RETURNY = 0x2,
  JOY_RETURNZ = 0x4,
  JOY_RETURNR = 0x8,
  JOY_RETURNU = 0x10,
  JOY_RETURNV = 0x20,
  JOY_RETURNPOV = 0x40,
  JOY_RETURNBUTTONS = 0x80,
  JOY_RETURNCENTERED = 0x400,
};
enum : DWORD { JOY_POVCENTERED = 0xFFFF, JOY_POVFORWARD = 0, JOY_POVRIGHT = 9000 };

// ===========================================================================
// Multimedia: the MCI command interface and the auxiliary-audio calls (the
// CD-audio device and its volume). Records as published, in their 64-bit
// layout: a callback word the size of a pointer leads every MCI block.

typedef uintptr_t DWORD_PTR;
// As wide as a pointer, which UINT is not in a 64-bit build. Putting an address through a UINT
// would cut off its upper half.
typedef uintptr_t UINT_PTR;
typedef UINT MCIDEVICEID;
// Unsigned like MMRESULT, so zero is success and the sign test of FAILED does not apply.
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
  // The flags say which members of the parameter block count. A play command with start and end
  // passes MCI_FROM and MCI_TO, 0xC; without them dwFrom and dwTo are not looked at.
  MCI_NOTIFY = 0x1,
  MCI_WAIT = 0x2,
  MCI_FROM = 0x4,
  MCI_TO = 0x8,
  // Narrows a status request to the track in dwTrack. Without it MCI_STATUS_LENGTH asks for the
  // length of the whole disc.
  MCI_TRACK = 0x10,
  MCI_STATUS_ITEM = 0x100,
  MCI_SET_TIME_FORMAT = 0x400,
  MCI_OPEN_TYPE = 0x2000,
};

// Status items and time formats.
enum : DWORD {
  // Values for dwItem and not flags; 0x1 and 0x3 are two different questions. The answer comes
  // back in dwReturn.
  MCI_STATUS_LENGTH = 0x1,
  MCI_STATUS_NUMBER_OF_TRACKS = 0x3,
  MCI_FORMAT_TMSF = 10,
};

// Results.
enum : DWORD {
  // The MCI codes start at 256, so they cannot be mistaken for the MMSYSERR_ ones below that.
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
  // Track 2 at 1 minute 30 seconds is 0x001E0102. Each part is cut to its byte and nothing is
  // carried: 90 seconds stay 90 and do not become a minute and 30.
  return (track & 0xFF) | ((minutes & 0xFF) << 8) | ((seconds & 0xFF) << 16) | ((frames & 0xFF) << 24);
}
// The track sits in the low byte, so comparing two packed positions as plain numbers orders them
// by frame first. Take them apart for comparisons.
constexpr BYTE MCI_TMSF_TRACK(DWORD tmsf) { return (BYTE)(tmsf & 0xFF); }
constexpr BYTE MCI_TMSF_MINUTE(DWORD tmsf) { return (BYTE)((tmsf >> 8) & 0xFF); }
constexpr BYTE MCI_TMSF_SECOND(DWORD tmsf) { return (BYTE)((tmsf >> 16) & 0xFF); }
constexpr BYTE MCI_TMSF_FRAME(DWORD tmsf) { return (BYTE)((tmsf >> 24) & 0xFF); }
// MSF has no track, and every part lies one byte lower than in TMSF. A length of 3:20 is 0x1403:
// these functions give 3 and 20, but MCI_TMSF_MINUTE would read the 20 as minutes.
constexpr BYTE MCI_MSF_MINUTE(DWORD msf) { return (BYTE)(msf & 0xFF); }
constexpr BYTE MCI_MSF_SECOND(DWORD msf) { return (BYTE)((msf >> 8) & 0xFF); }
constexpr BYTE MCI_MSF_FRAME(DWORD msf) { return (BYTE)((msf >> 16) & 0xFF); }

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};
static_assert(sizeof(MCI_GENERIC_PARMS) == 8);

struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  // Filled in by a successful open; later commands name the device by it. Four bytes of padding
  // follow, so the first string pointer is at 16.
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
  // Both positions are in the time format set before with MCI_SET. In TMSF they have to be packed
  // by MCI_MAKE_TMSF; a bare track number stands for the start of that track.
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
  // As wide as a pointer, so the block is 24 bytes long. Packed lengths such as MSF fit in its low
  // 32 bits.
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
  // AUXCAPS_VOLUME says the volume can be changed, AUXCAPS_LRVOLUME that left and right can be
  // changed separately; together they are 0x3.
  DWORD dwSupport;
};
static_assert(sizeof(AUXCAPSA) == 48);
static_assert(offsetof(AUXCAPSA, vDriverVersion) == 4 && offsetof(AUXCAPSA, szPname) == 8 &&
              offsetof(AUXCAPSA, wTechnology) == 40 && offsetof(AUXCAPSA, dwSupport) == 44);
typedef AUXCAPSA* LPAUXCAPSA;
