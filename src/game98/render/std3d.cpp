/*
 * Runs the Direct3D device of the flight picture: it lists the devices, picks one, builds the Z
 * buffer, viewport and execute buffer on the back buffer, and tears them down again.
 * Renderer_InitD3DDevice drives the sequence: describe the target and set the surface, start up,
 * select, create. If a step fails, it releases what was made and switches the flight to the
 * software 16-bit mode. The state lives in globals, and g_std3DDeviceOpen marks a device that was
 * built completely. std3D_Close must come before std3D_Shutdown, since the device goes before the
 * Direct3D object.
 */
#include "game98/render/std3d.h"

#include <cstring>

#include "game98/maths/math_fpu.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_texture.h"
#include "game98/render/std3d_texture.h"
#include "game98/world/flight_display.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

Std3DDevice g_std3DDevices[STD3D_MAX_DEVICES];
int32_t g_std3DNumDevices = 0;
Std3DRenderTargetDesc g_std3DRenderTargetDesc = {};
// Taken over from the flight display without a reference of its own, so this layer does not
// release it.
DDDevice* g_std3DDirectDraw = nullptr;
D3D* g_lpD3D = nullptr;
// Also borrowed: the surface must outlive the device built on it and the Z buffer attached to it.
DDSurface* g_std3DRenderSurface = nullptr;
D3DDevice* g_d3dDevice = nullptr;
int32_t g_std3DCurDeviceIdx = 0;
// Points into g_std3DDevices, so a new start-up, which clears that table, also wipes the
// description it refers to.
Std3DDevice* g_pStd3DCurDevice = nullptr;
D3DViewport* g_d3dViewport = nullptr;
D3DExecBuf* g_d3dExecuteBuffer = nullptr;
int32_t g_std3DDeviceOpen = 0;
int32_t g_std3DZBufferEnabled = 1;
// Holds a D3DPCMPCAPS capability bit, not a D3DCMP value; std3D_CompareFunction converts it for
// the render state.
uint32_t g_std3DZCmpMask = 0;
uint32_t g_std3DCapFlags = 0;
// A second reference, obtained from the render surface once the device is up. The one from
// creation is kept in g_std3DZBufferVBuffer, and each is released separately.
DDSurface* g_std3DZBufferSurface = nullptr;
Std3DVBuffer g_std3DZBufferVBuffer = {};
int32_t g_isPowerVr = 0;
uint32_t g_std3DExecBufSize = 0;
int32_t g_std3DExecBufMaxVerts = 0;
uint32_t g_d3dStateFlags = 0;

namespace {

// The viewport rectangle the Z clear covers: x, y, width, height.
int32_t g_viewportRect[4] = {};
// The Z buffer this layer attached to the render surface and has not
// detached yet.
bool g_zBufferAttached = false;

// Nulls the pointer after the release, so a second call on the same global does nothing.
template <typename T>
void Release(T*& object) {
  if (!object) return;
  object->lpVtbl->Release(object);
  object = nullptr;
}

struct ErrorName {
  uint32_t code;
  const char* name;
};

// Searched from the top: the first row with the code names it.
const ErrorName kErrorNames[] = {
    {0x00000000, "D3D_OK"},
    {0x887602BC, "D3DERR_BADMAJORVERSION"},
    {0x887602BD, "D3DERR_BADMINORVERSION"},
    {0x887602C7, "D3DERR_EXECUTE_DESTROY_FAILED"},
    {0x887602C8, "D3DERR_EXECUTE_LOCK_FAILED"},
    {0x887602C9, "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {0x887602CA, "D3DERR_EXECUTE_LOCKED"},
    {0x887602CB, "D3DERR_EXECUTE_NOT_LOCKED"},
    {0x887602CD, "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {0x887602D1, "D3DERR_TEXTURE_CREATE_FAILED"},
    {0x887602D2, "D3DERR_TEXTURE_DESTROY_FAILED"},
    {0x887602D3, "D3DERR_TEXTURE_LOCK_FAILED"},
    {0x887602D4, "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {0x887602D5, "D3DERR_TEXTURE_LOAD_FAILED"},
    {0x887602D6, "D3DERR_TEXTURE_SWAP_FAILED"},
    {0x887602D7, "D3DERR_TEXTURE_LOCKED"},
    {0x887602D8, "D3DERR_TEXTURE_NOT_LOCKED"},
    {0x887602D9, "D3DERR_TEXTURE_GETSURF_FAILED"},
    {0x887602DB, "D3DERR_MATRIX_DESTROY_FAILED"},
    {0x887602DC, "D3DERR_MATRIX_SETDATA_FAILED"},
    {0x887602DD, "D3DERR_MATRIX_GETDATA_FAILED"},
    {0x887602DE, "D3DERR_SETVIEWPORTDATA_FAILED"},
    {0x887602E5, "D3DERR_MATERIAL_DESTROY_FAILED"},
    {0x887602E6, "D3DERR_MATERIAL_SETDATA_FAILED"},
    {0x887602E7, "D3DERR_MATERIAL_GETDATA_FAILED"},
    {0x887602F9, "D3DERR_SCENE_NOT_IN_SCENE"},
    {0x887602FA, "D3DERR_SCENE_BEGIN_FAILED"},
    {0x887602FB, "D3DERR_SCENE_END_FAILED"},
    {0x00000000, "DD_OK"},
    {0x88760005, "DDERR_ALREADYINITIALIZED"},
    {0x8876000A, "DDERR_CANNOTATTACHSURFACE"},
    {0x88760014, "DDERR_CANNOTDETACHSURFACE"},
    {0x88760028, "DDERR_CURRENTLYNOTAVAIL"},
    {0x88760037, "DDERR_EXCEPTION"},
    {0x80004005, "DDERR_GENERIC"},
    {0x8876005A, "DDERR_HEIGHTALIGN"},
    {0x8876005F, "DDERR_INCOMPATIBLEPRIMARY"},
    {0x88760064, "DDERR_INVALIDCAPS"},
    {0x8876006E, "DDERR_INVALIDCLIPLIST"},
    {0x88760078, "DDERR_INVALIDMODE"},
    {0x88760082, "DDERR_INVALIDOBJECT"},
    {0x80070057, "DDERR_INVALIDPARAMS"},
    {0x88760091, "DDERR_INVALIDPIXELFORMAT"},
    {0x88760096, "DDERR_INVALIDRECT"},
    {0x887600A0, "DDERR_LOCKEDSURFACES"},
    {0x887600AA, "DDERR_NO3D"},
    {0x887600B4, "DDERR_NOALPHAHW"},
    {0x887600CD, "DDERR_NOCLIPLIST"},
    {0x887600D2, "DDERR_NOCOLORCONVHW"},
    {0x887600D4, "DDERR_NOCOOPERATIVELEVELSET"},
    {0x887600D7, "DDERR_NOCOLORKEY"},
    {0x887600DC, "DDERR_NOCOLORKEYHW"},
    {0x887600DE, "DDERR_NODIRECTDRAWSUPPORT"},
    {0x887600E1, "DDERR_NOEXCLUSIVEMODE"},
    {0x887600E6, "DDERR_NOFLIPHW"},
    {0x887600F0, "DDERR_NOGDI"},
    {0x887600FA, "DDERR_NOMIRRORHW"},
    {0x887600FF, "DDERR_NOTFOUND"},
    {0x88760104, "DDERR_NOOVERLAYHW"},
    {0x88760118, "DDERR_NORASTEROPHW"},
    {0x88760122, "DDERR_NOROTATIONHW"},
    {0x88760136, "DDERR_NOSTRETCHHW"},
    {0x8876013C, "DDERR_NOT4BITCOLOR"},
    {0x8876013D, "DDERR_NOT4BITCOLORINDEX"},
    {0x88760140, "DDERR_NOT8BITCOLOR"},
    {0x8876014A, "DDERR_NOTEXTUREHW"},
    {0x8876014F, "DDERR_NOVSYNCHW"},
    {0x88760154, "DDERR_NOZBUFFERHW"},
    {0x8876015E, "DDERR_NOZOVERLAYHW"},
    {0x88760168, "DDERR_OUTOFCAPS"},
    {0x8007000E, "DDERR_OUTOFMEMORY"},
    {0x8876017C, "DDERR_OUTOFVIDEOMEMORY"},
    {0x8876017E, "DDERR_OVERLAYCANTCLIP"},
    {0x88760180, "DDERR_OVERLAYCOLORKEYONLYONEACTIVE"},
    {0x88760183, "DDERR_PALETTEBUSY"},
    {0x88760190, "DDERR_COLORKEYNOTSET"},
    {0x8876019A, "DDERR_SURFACEALREADYATTACHED"},
    {0x887601A4, "DDERR_SURFACEALREADYDEPENDENT"},
    {0x887601AE, "DDERR_SURFACEBUSY"},
    {0x887601B8, "DDERR_SURFACEISOBSCURED"},
    {0x887601C2, "DDERR_SURFACELOST"},
    {0x887601CC, "DDERR_SURFACENOTATTACHED"},
    {0x887601D6, "DDERR_TOOBIGHEIGHT"},
    {0x887601E0, "DDERR_TOOBIGSIZE"},
    {0x887601EA, "DDERR_TOOBIGWIDTH"},
    {0x80004001, "DDERR_UNSUPPORTED"},
    {0x887601FE, "DDERR_UNSUPPORTEDFORMAT"},
    {0x88760208, "DDERR_UNSUPPORTEDMASK"},
    {0x88760219, "DDERR_VERTICALBLANKINPROGRESS"},
    {0x8876021C, "DDERR_WASSTILLDRAWING"},
    {0x88760230, "DDERR_XALIGN"},
    {0x88760231, "DDERR_INVALIDDIRECTDRAWGUID"},
    {0x88760232, "DDERR_DIRECTDRAWALREADYCREATED"},
    {0x88760233, "DDERR_NODIRECTDRAWHW"},
    {0x88760234, "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {0x88760235, "DDERR_NOEMULATION"},
    {0x88760236, "DDERR_REGIONTOOSMALL"},
    {0x88760237, "DDERR_CLIPPERISUSINGHWND"},
    {0x88760238, "DDERR_NOCLIPPERATTACHED"},
    {0x88760239, "DDERR_NOHWND"},
    {0x8876023A, "DDERR_HWNDSUBCLASSED"},
    {0x8876023B, "DDERR_HWNDALREADYSET"},
    {0x8876023C, "DDERR_NOPALETTEATTACHED"},
    {0x8876023D, "DDERR_NOPALETTEHW"},
    {0x8876023E, "DDERR_BLTFASTCANTCLIP"},
    {0x8876023F, "DDERR_NOBLTHW"},
    {0x88760240, "DDERR_NODDROPSHW"},
    {0x88760241, "DDERR_OVERLAYNOTVISIBLE"},
    {0x88760242, "DDERR_NOOVERLAYDEST"},
    {0x88760243, "DDERR_INVALIDPOSITION"},
    {0x88760244, "DDERR_NOTAOVERLAYSURFACE"},
    {0x88760245, "DDERR_EXCLUSIVEMODEALREADYSET"},
    {0x88760246, "DDERR_NOTFLIPPABLE"},
    {0x88760247, "DDERR_CANTDUPLICATE"},
    {0x88760248, "DDERR_NOTLOCKED"},
    {0x88760249, "DDERR_CANTCREATEDC"},
    {0x8876024A, "DDERR_NODC"},
    {0x8876024B, "DDERR_WRONGMODE"},
    {0x8876024C, "DDERR_IMPLICITLYCREATED"},
    {0x8876024D, "DDERR_NOTPALETTIZED"},
    {0x8876024E, "DDERR_UNSUPPORTEDMODE"},
};
static_assert(sizeof kErrorNames / sizeof kErrorNames[0] == STD3D_ERROR_NAMES, "the error-name table has 121 rows");

// Length of the run of one-bits from bit `shift` up.
int32_t RunLength(uint32_t mask, int32_t shift) {
  // The bound is tested before the shift, because shifting a 32-bit value by 32 is undefined. For
  // mask 0x07E0 and shift 5 the run is 6.
  int32_t bits = 0;
  while (shift + bits < 32 && (mask >> (shift + bits)) & 1u) ++bits;
  return bits;
}

// The halvings that bring 255 / (2^bits - 1) down to 1: 8 - bits.
int32_t Loss(int32_t bits) {
  // A width of 0 would make the divisor below (1 << 0) - 1 = 0.
  if (bits <= 0) return 0;
  if (bits >= 8) return 0;
  // For 5 bits 255 / 31 is 8, halved three times to 1, so the loss is 3; for 6 bits 255 / 63 is 4
  // and the loss is 2.
  uint32_t q = 255u / ((1u << bits) - 1u);
  int32_t loss = 0;
  while (q > 1) {
    q >>= 1;
    ++loss;
  }
  return loss;
}

void Component(uint32_t mask, int32_t* bits, int32_t* shift, int32_t* loss) {
  // An absent component is all zeros. It must return here because __builtin_ctz is undefined for
  // 0.
  if (!mask) {
    *bits = *shift = *loss = 0;
    return;
  }
  *shift = __builtin_ctz(mask);
  *bits = RunLength(mask, *shift);
  *loss = Loss(*bits);
}

// Renumbers the DirectDraw depth flags so that bit i stands for the i-th depth in the table: 16
// and 24 bits together give bits 4 and 5, that is 0x30.
int32_t PackRenderDepths(uint32_t depths) {
  const uint32_t kFlags[7] = {DDBD_1, DDBD_2, DDBD_4, DDBD_8, DDBD_16, DDBD_24, DDBD_32};
  int32_t packed = 0;
  for (int i = 0; i < 7; ++i)
    if (depths & kFlags[i]) packed |= 1 << i;
  return packed;
}

// The output must have room for 128 bytes. Copying at most 127 after the clear keeps the final
// zero, and a null input gives an empty string.
void CopyName(char* out, const char* in) {
  std::memset(out, 0, 128);
  if (in) std::strncpy(out, in, 127);
}

// Everything the device creation made, released in reverse: the execute
// buffer, the viewport, the Z buffer (detached again when this layer
// attached it) and the device.
void ReleaseDeviceObjects(void) {
  // Each step tolerates an object that is not there, so this also serves a creation that stopped
  // half way.
  Release(g_d3dExecuteBuffer);
  Release(g_d3dViewport);
  if (DDSurface* z = g_std3DZBufferVBuffer.surface) {
    // Detached before its reference is dropped, and just when this layer's attachment still
    // stands; std3D_DetachAndReleaseZBufferSurface may have undone it earlier.
    if (g_zBufferAttached && g_std3DRenderSurface)
      g_std3DRenderSurface->lpVtbl->DeleteAttachedSurface(g_std3DRenderSurface, 0, z);
    z->lpVtbl->Release(z);
  }
  g_zBufferAttached = false;
  g_std3DZBufferVBuffer = {};
  // The device goes last because the viewport and execute buffer were made for it.
  Release(g_d3dDevice);
}

}  // namespace

// Falls back to a fixed text for a code not in the table, so the result is never null and can go
// straight to a %s.
const char* std3D_ErrorName(HRESULT result) {
  for (const ErrorName& row : kErrorNames)
    if (row.code == (uint32_t)result) return row.name;
  return "Unknown Error";
}

// The capability bits stand in the same order as the D3DCMP values, which start at 1: LESS is bit
// 1 and gives 2, GREATER is bit 4 and gives 5. No bit at all means the test always passes.
uint32_t std3D_CompareFunction(uint32_t capsBit) {
  return capsBit ? (uint32_t)__builtin_ctz(capsBit) + 1 : (uint32_t)D3DCMP_ALWAYS;
}

// Turns the channel masks into widths, shifts and losses. The mode stays 0 for palette formats,
// and becomes 1 for plain colour and 2 for colour with alpha.
Std3DColorInfo std3D_ColorInfoFromPixelFormat(const DDPIXELFORMAT& format) {
  Std3DColorInfo info = {};
  info.bitsPerPixel = (int32_t)format.dwRGBBitCount;
  // Palette formats have no channel masks to measure, so just the bit count is filled in.
  if (format.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) return info;
  info.mode = format.dwFlags & DDPF_ALPHAPIXELS ? 2 : 1;
  Component(format.dwRBitMask, &info.redBits, &info.redShift, &info.redLoss);
  Component(format.dwGBitMask, &info.greenBits, &info.greenShift, &info.greenLoss);
  Component(format.dwBBitMask, &info.blueBits, &info.blueShift, &info.blueLoss);
  if (info.mode == 2) Component(format.dwRGBAlphaBitMask, &info.alphaBits, &info.alphaShift, &info.alphaLoss);
  return info;
}

DDDevice* Renderer_GetDirectDraw(void) { return g_flightDirectDraw; }

// The probe always answers no, so g_isPowerVr can become 1 just through the powervr.txt file.
int32_t PowerVr_ProbeSupport(void) { return 0; }

// Must run before the device is created, which takes the size of its Z buffer and viewport from
// here.
void std3D_InitRenderTargetDesc(int32_t width, int32_t height, int32_t pitch) {
  Std3DRenderTargetDesc& d = g_std3DRenderTargetDesc;
  d.width = width;
  d.height = height;
  d.byteSize = pitch * height;
  d.bytePitch = pitch;
  // Assumes two bytes a pixel: a pitch of 1280 bytes is 640 pixels.
  d.pixelPitch = pitch / 2;
  // A fixed 5-6-5 layout in 16 bits: widths 5, 6, 5, shifts 11, 5, 0 and losses 3, 2, 3, with no
  // alpha.
  d.colour = {1, 16, 5, 6, 5, 11, 5, 0, 3, 2, 3, 0, 0, 0};
}

void std3D_SetRenderSurface(DDSurface* surface) { g_std3DRenderSurface = surface; }

// Called by Direct3D once per device. It appends one entry to g_std3DDevices and reduces the
// capabilities to the flags that the selection and creation test.
HRESULT std3D_EnumDevicesCallback(GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware,
                                  LPD3DDEVICEDESC emulation, LPVOID) {
  // A full table ends the enumeration; the devices found so far stay usable.
  if (g_std3DNumDevices >= STD3D_MAX_DEVICES) return DDENUMRET_CANCEL;
  // Direct3D passes both descriptions, and a hardware colour model of 0 means the device has no
  // hardware support, so the emulation's description is used.
  const bool isHardware = hardware && hardware->dcmColorModel != 0;
  const D3DDEVICEDESC* source = isHardware ? hardware : emulation;
  // A device offered without any description cannot be judged: skipped.
  if (!source) return DDENUMRET_OK;
  Std3DDevice& d = g_std3DDevices[g_std3DNumDevices];
  std::memset(&d, 0, sizeof d);
  if (guid) d.guid = *guid;
  CopyName(d.description, description);
  CopyName(d.name, name);
  d.isHardware = isHardware ? 1 : 0;
  d.desc = *source;
  const D3DPRIMCAPS& tri = d.desc.dpcTriCaps;
  d.perspective = tri.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE ? 1 : 0;
  d.hasZ = d.desc.dwDeviceZBufferBitDepth != 0 ? 1 : 0;
  d.transparency = tri.dwTextureCaps & D3DPTEXTURECAPS_TRANSPARENCY ? 1 : 0;
  d.alphaTextures = tri.dwTextureCaps & D3DPTEXTURECAPS_ALPHA ? 1 : 0;
  // Both shade bits are masked but only the stipple bit may remain: a device that offers true flat
  // blending as well does not count as stipple-only.
  d.stippledAlphaOnly = (tri.dwShadeCaps & (D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAFLATSTIPPLED)) ==
                                D3DPSHADECAPS_ALPHAFLATSTIPPLED
                            ? 1
                            : 0;
  // Stippling counts as blending here; otherwise the device needs both modulated texture alpha and
  // Gouraud-shaded alpha.
  d.alphaBlending = d.stippledAlphaOnly || ((tri.dwTextureBlendCaps & D3DPTBLENDCAPS_MODULATEALPHA) &&
                                            (tri.dwShadeCaps & D3DPSHADECAPS_ALPHAGOURAUDBLEND))
                        ? 1
                        : 0;
  d.squareOnly = tri.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY ? 1 : 0;
  // Keeps the two colour model bits, mono (1) and RGB (2), which the selection tests with a
  // bitwise and.
  d.colourModels = (int32_t)(d.desc.dcmColorModel & 3);
  d.renderDepths = PackRenderDepths(d.desc.dwDeviceRenderBitDepth);
  d.zCompareCaps = (int32_t)tri.dwZCmpCaps;
  // The texture size limits are fixed at 1 to 256 and are not read from the device's description.
  d.minTextureWidth = d.minTextureHeight = 1;
  d.maxTextureWidth = d.maxTextureHeight = 256;
  d.maxBufferSize = d.desc.dwMaxBufferSize;
  d.maxVertexCount = d.desc.dwMaxVertexCount;
  // Counted last, so a device skipped above leaves no gap in the table.
  ++g_std3DNumDevices;
  return DDENUMRET_OK;
}

// Returns 1 only when at least one device was listed. If it fails after the interface was made,
// that object stays in g_lpD3D until std3D_Shutdown or the next start-up releases it.
int std3D_Startup(void) {
  // A layer that was not shut down gives its Direct3D object up first, and
  // the devices of an earlier start-up are forgotten before anything can
  // fail: a failed start-up leaves no device to select.
  Release(g_lpD3D);
  g_std3DNumDevices = 0;
  std::memset(g_std3DDevices, 0, sizeof g_std3DDevices);
  g_std3DDirectDraw = Renderer_GetDirectDraw();
  if (!g_std3DDirectDraw) {
    DebugPrintf("DDraw device not created yet!\n");
    return 0;
  }
  g_std3DCapFlags = STD3D_DEFAULT_CAPS;
  g_std3DZBufferEnabled = 1;
  DebugPrintf("Creating D3D interface object.\n");
  // The query adds a reference to the Direct3D object, which this layer owns and must release.
  HRESULT result = g_std3DDirectDraw->lpVtbl->QueryInterface(g_std3DDirectDraw, &IID_IDirect3D, (LPVOID*)&g_lpD3D);
  if (result != DD_OK || !g_lpD3D) {
    g_lpD3D = nullptr;
    DebugPrintf("Error %s creating Direct3D interface object.\n", std3D_ErrorName(result));
    return 0;
  }
  DebugPrintf("Enumerating D3D devices.\n");
  g_std3DNumDevices = 0;
  result = g_lpD3D->lpVtbl->EnumDevices(g_lpD3D, std3D_EnumDevicesCallback, nullptr);
  if (FAILED(result)) {
    DebugPrintf("Error %s when enumerating D3D devices.\n", std3D_ErrorName(result));
    return 0;
  }
  if (g_std3DNumDevices == 0) return 0;
  DebugPrintf("%d D3D devices found.\n", g_std3DNumDevices);
  DebugPrintf("Startup Succeeded.\n");
  return 1;
}

// Scores each device by how far it gets through the tests: 1 lacks the Z buffer, 2 lacks the
// colour model, 3 is of the wrong kind, and a full match returns at once. Ties keep the earlier
// device, so scores 2, 3, 3 choose index 1. Index 0 is also the answer when nothing qualifies or
// the table is empty, so the caller must check the result.
int32_t std3D_SelectBestDevice(const Std3DDevice* request) {
  int32_t best = 0, bestScore = 0;
  for (int32_t i = 0; i < g_std3DNumDevices; ++i) {
    const Std3DDevice& d = g_std3DDevices[i];
    // Perspective is the one hard requirement: without it the device gets no score at all.
    if (request->perspective && d.perspective != request->perspective) continue;
    int32_t score;
    if (request->hasZ && request->hasZ != d.hasZ)
      score = 1;
    else if (!(request->colourModels & d.colourModels))
      score = 2;
    else if (d.isHardware == request->isHardware)
      return i;
    else
      score = 3;
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

// Needs the current device, the DirectDraw object and the render surface to be set. On failure it
// may leave a surface behind, which the caller clears away through ReleaseDeviceObjects.
int std3D_CreateZBuffer(int32_t width, int32_t height) {
  g_std3DZBufferVBuffer = {};
  g_std3DZBufferVBuffer.kind = 1;
  g_std3DZBufferVBuffer.format = g_std3DRenderTargetDesc;
  const Std3DDevice& device = *g_pStd3DCurDevice;
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_ZBUFFERBITDEPTH;
  desc.dwHeight = (DWORD)height;
  desc.dwWidth = (DWORD)width;
  // A hardware device needs its Z buffer in video memory, while an emulated one works from system
  // memory.
  desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (device.isHardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
  const DWORD depths = device.desc.dwDeviceZBufferBitDepth;
  // Takes the first depth offered in the order 32, 16, 8. A device with 16 and 24 gets 16, and one
  // with 24 alone fails.
  if (depths & DDBD_32)
    desc.dwZBufferBitDepth = 32;
  else if (depths & DDBD_16)
    desc.dwZBufferBitDepth = 16;
  else if (depths & DDBD_8)
    desc.dwZBufferBitDepth = 8;
  else
    return 0;
  DDSurface* surface = nullptr;
  if (g_std3DDirectDraw->lpVtbl->CreateSurface(g_std3DDirectDraw, &desc, &surface, nullptr) != DD_OK || !surface)
    return 0;
  // Stored before the attachment is tried, so that a failed attachment still leaves the surface
  // where the clean-up finds it.
  g_std3DZBufferVBuffer.surface = surface;
  if (g_std3DRenderSurface->lpVtbl->AddAttachedSurface(g_std3DRenderSurface, surface) != DD_OK) return 0;
  g_zBufferAttached = true;
  DDSURFACEDESC& own = g_std3DZBufferVBuffer.surfaceDesc;
  std::memset(&own, 0, sizeof own);
  // DirectDraw rejects a description whose size field is not set, so it is filled in again after
  // the clear.
  own.dwSize = sizeof own;
  return surface->lpVtbl->GetSurfaceDesc(surface, &own) == DD_OK ? 1 : 0;
}

// Needs the open Direct3D object and the new device. The viewport stays in its global on a later
// failure, for ReleaseDeviceObjects to release.
int std3D_CreateViewport(int32_t width, int32_t height) {
  if (g_lpD3D->lpVtbl->CreateViewport(g_lpD3D, &g_d3dViewport, nullptr) != DD_OK || !g_d3dViewport) {
    g_d3dViewport = nullptr;
    return 0;
  }
  // The viewport must belong to a device before SetViewport will accept its data.
  if (g_d3dDevice->lpVtbl->AddViewport(g_d3dDevice, g_d3dViewport) != DD_OK) return 0;
  D3DVIEWPORT viewport;
  std::memset(&viewport, 0, sizeof viewport);
  viewport.dwSize = sizeof viewport;
  viewport.dwWidth = (DWORD)width;
  viewport.dwHeight = (DWORD)height;
  // For 640 x 480 the scales are 320 and 240, and both maxima come out as 640 / 640 = 1 and 480 /
  // 480 = 1. The tests below avoid a division by 0 for an empty picture.
  viewport.dvScaleX = (float)width / 2.0f;
  viewport.dvScaleY = (float)height / 2.0f;
  viewport.dvMaxX = viewport.dvScaleX != 0.0f ? (float)width / (2.0f * viewport.dvScaleX) : 0.0f;
  viewport.dvMaxY = viewport.dvScaleY != 0.0f ? (float)height / (2.0f * viewport.dvScaleY) : 0.0f;
  viewport.dvMinZ = 0.0f;
  viewport.dvMaxZ = 0.0f;
  if (g_d3dViewport->lpVtbl->SetViewport(g_d3dViewport, &viewport) != DD_OK) return 0;
  // Recorded only once the viewport is accepted; std3D_ClearZBuffer clears exactly this rectangle.
  g_viewportRect[0] = 0;
  g_viewportRect[1] = 0;
  g_viewportRect[2] = width;
  g_viewportRect[3] = height;
  return 1;
}

// Translates the capability flags into 25 render states and runs them once through a temporary
// execute buffer. The viewport must already exist, because Execute is given it.
int std3D_SetInitialRenderState(void) {
  const uint32_t w = g_std3DCapFlags;
  const Std3DDevice& device = *g_pStd3DCurDevice;
  // Either 0x200 or 0x400 turns blending on, but just 0x400 lets the vertex alpha modulate the
  // texture's, in the texture blend state below.
  const bool blend = (w & 0x600) != 0;
  const uint32_t z = g_std3DZBufferEnabled ? 1u : 0u;
  const D3DSTATE states[25] = {
      {D3DRENDERSTATE_TEXTUREPERSPECTIVE, {{w & 0x1 ? 1u : 0u}}},
      {D3DRENDERSTATE_TEXTUREMAG, {{w & 0x80 ? (DWORD)D3DFILTER_LINEAR : (DWORD)D3DFILTER_NEAREST}}},
      {D3DRENDERSTATE_TEXTUREMIN, {{w & 0x100 ? (DWORD)D3DFILTER_LINEAR : (DWORD)D3DFILTER_NEAREST}}},
      {D3DRENDERSTATE_SUBPIXEL, {{w & 0x10 ? 1u : 0u}}},
      {D3DRENDERSTATE_SUBPIXELX, {{w & 0x20 ? 1u : 0u}}},
      {D3DRENDERSTATE_WRAPU, {{0}}},
      {D3DRENDERSTATE_WRAPV, {{0}}},
      {D3DRENDERSTATE_ALPHABLENDENABLE, {{blend ? 1u : 0u}}},
      {D3DRENDERSTATE_TEXTUREMAPBLEND, {{w & 0x400 ? (DWORD)D3DTBLEND_MODULATEALPHA : (DWORD)D3DTBLEND_MODULATE}}},
      {D3DRENDERSTATE_SRCBLEND, {{blend ? (DWORD)D3DBLEND_SRCALPHA : (DWORD)D3DBLEND_ONE}}},
      {D3DRENDERSTATE_DESTBLEND, {{blend ? (DWORD)D3DBLEND_INVSRCALPHA : (DWORD)D3DBLEND_ZERO}}},
      {D3DRENDERSTATE_ALPHATESTENABLE, {{1}}},
      {D3DRENDERSTATE_ALPHAFUNC, {{D3DCMP_NOTEQUAL}}},
      {D3DRENDERSTATE_STIPPLEDALPHA, {{device.stippledAlphaOnly ? 1u : 0u}}},
      {D3DRENDERSTATE_SHADEMODE, {{D3DSHADE_GOURAUD}}},
      {D3DRENDERSTATE_MONOENABLE, {{w & 0x8000 ? 0u : 1u}}},
      {D3DRENDERSTATE_SPECULARENABLE, {{w & 0x4 ? 1u : 0u}}},
      {D3DRENDERSTATE_FOGENABLE, {{w & 0x40 ? 1u : 0u}}},
      {D3DRENDERSTATE_FILLMODE, {{D3DFILL_SOLID}}},
      {D3DRENDERSTATE_DITHERENABLE, {{w & 0x2 ? 1u : 0u}}},
      {D3DRENDERSTATE_ANTIALIAS, {{w & 0x8 ? 1u : 0u}}},
      {D3DRENDERSTATE_ZENABLE, {{z}}},
      {D3DRENDERSTATE_ZWRITEENABLE, {{z}}},
      {D3DRENDERSTATE_ZFUNC, {{std3D_CompareFunction(g_std3DZCmpMask)}}},
      {D3DRENDERSTATE_CULLMODE, {{D3DCULL_NONE}}},
  };
  // The stream is a 4-byte header, 25 states of 8 bytes and a 4-byte exit: 4 + 200 + 4 = 208.
  // Adding a state means changing this, the array size and the count in the header together.
  const uint32_t kBytes = 4096, kStream = 208;
  D3DEXECUTEBUFFERDESC desc = {sizeof(D3DEXECUTEBUFFERDESC), D3DDEB_BUFSIZE, 0, kBytes, nullptr};
  D3DExecBuf* buffer = nullptr;
  // Without a buffer to write, the device would start without its states:
  // the creation fails instead.
  if (g_d3dDevice->lpVtbl->CreateExecuteBuffer(g_d3dDevice, &desc, &buffer, nullptr) != DD_OK || !buffer) return 0;
  D3DEXECUTEBUFFERDESC locked = {sizeof(D3DEXECUTEBUFFERDESC), 0, 0, 0, nullptr};
  // The lock reports the real size of the buffer, which must hold the whole stream before anything
  // is copied.
  if (buffer->lpVtbl->Lock(buffer, &locked) != DD_OK || !locked.lpData || locked.dwBufferSize < kStream) {
    buffer->lpVtbl->Release(buffer);
    return 0;
  }
  uint8_t* data = (uint8_t*)locked.lpData;
  // Clears no more than the smaller of the locked size and the size asked for.
  std::memset(data, 0, locked.dwBufferSize < kBytes ? locked.dwBufferSize : kBytes);
  const D3DINSTRUCTION header = {D3DOP_STATERENDER, sizeof(D3DSTATE), 25};
  const D3DINSTRUCTION exit = {D3DOP_EXIT, 0, 0};
  std::memcpy(data, &header, sizeof header);
  std::memcpy(data + sizeof header, states, sizeof states);
  std::memcpy(data + sizeof header + sizeof states, &exit, sizeof exit);
  // Direct3D refuses to execute a buffer that is still locked.
  buffer->lpVtbl->Unlock(buffer);
  D3DEXECUTEDATA run;
  std::memset(&run, 0, sizeof run);
  run.dwSize = sizeof run;
  run.dwInstructionOffset = 0;
  run.dwInstructionLength = kStream;
  buffer->lpVtbl->SetExecuteData(buffer, &run);
  // Direct3D expects execution inside a scene, so the states get a short scene of their own.
  g_d3dDevice->lpVtbl->BeginScene(g_d3dDevice);
  g_d3dDevice->lpVtbl->Execute(g_d3dDevice, buffer, g_d3dViewport, D3DEXECUTE_UNCLIPPED);
  g_d3dDevice->lpVtbl->EndScene(g_d3dDevice);
  // The states stay with the device, so the buffer that carried them is no longer needed.
  buffer->lpVtbl->Release(buffer);
  // Keeps the flags the device now runs with, as the starting point for later state changes.
  g_d3dStateFlags = w;
  return 1;
}

// Builds everything in dependency order: Z buffer, device, texture formats, viewport, states and
// execute buffer. The open flag is set only at the end.
int std3D_CreateDevice(int32_t index, int32_t zBufferWanted) {
  // An open device is refused without touching it, so it must be closed before another one is
  // created.
  if (g_std3DDeviceOpen || index < 0 || index >= g_std3DNumDevices) return 0;
  if (!g_std3DDirectDraw || !g_lpD3D || !g_std3DRenderSurface) return 0;
  g_std3DCurDeviceIdx = index;
  g_pStd3DCurDevice = &g_std3DDevices[index];
  const Std3DDevice& device = *g_pStd3DCurDevice;
  const int32_t width = g_std3DRenderTargetDesc.width, height = g_std3DRenderTargetDesc.height;
  // A step that fails leaves nothing of the device behind, so that the
  // flight can fall back to the software frame.
  auto fail = [] {
    ReleaseDeviceObjects();
    return 0;
  };

  // The Z buffer comes before the device, because a device made from a surface takes up the Z
  // buffer attached at that moment. Without a request, a Z-capable device or one of the flags in
  // 0x1800, the device runs without one.
  if (zBufferWanted && device.hasZ && (g_std3DCapFlags & 0x1800)) {
    g_std3DZBufferEnabled = 1;
    if (!std3D_CreateZBuffer(width, height)) return fail();
    // Prefers the greater test when the device has it and otherwise uses less; the value used to
    // clear the Z buffer follows this choice.
    g_std3DZCmpMask = device.zCompareCaps & D3DPCMPCAPS_GREATER ? D3DPCMPCAPS_GREATER : D3DPCMPCAPS_LESS;
  } else {
    g_std3DZBufferEnabled = 0;
  }
  DDSurface* surface = g_std3DRenderSurface;
  // In this generation of Direct3D a device is an interface of the render surface, so it is
  // created by querying the surface for the device's GUID.
  if (surface->lpVtbl->QueryInterface(surface, &device.guid, (LPVOID*)&g_d3dDevice) != DD_OK || !g_d3dDevice) {
    g_d3dDevice = nullptr;
    return fail();
  }
  // Reset first, or formats left from an earlier device would get past the test for none below.
  g_std3DNumTextureFormats = 0;
  if (FAILED(g_d3dDevice->lpVtbl->EnumTextureFormats(g_d3dDevice, std3D_EnumTextureFormats, nullptr)) ||
      g_std3DNumTextureFormats == 0)
    return fail();
  // The order matters: the second call executes through the viewport that the first one makes.
  if (!std3D_CreateViewport(width, height) || !std3D_SetInitialRenderState()) return fail();

  // A device that reports 0 states no limit, so 64 KB is used.
  g_std3DExecBufSize = device.maxBufferSize ? device.maxBufferSize : 65536;
  // A limit of 256 is kept, while 0 or 2000 becomes 512.
  g_std3DExecBufMaxVerts =
      device.maxVertexCount >= 1 && device.maxVertexCount <= 512 ? (int32_t)device.maxVertexCount : 512;
  D3DEXECUTEBUFFERDESC desc = {sizeof(D3DEXECUTEBUFFERDESC), D3DDEB_BUFSIZE, 0, g_std3DExecBufSize, nullptr};
  // A device without its execute buffer could draw nothing: the creation
  // fails and the flight falls back to the software frame.
  if (g_d3dDevice->lpVtbl->CreateExecuteBuffer(g_d3dDevice, &desc, &g_d3dExecuteBuffer, nullptr) != DD_OK ||
      !g_d3dExecuteBuffer) {
    g_d3dExecuteBuffer = nullptr;
    return fail();
  }
  // Runs after the formats were enumerated, since the choice is made among them.
  std3D_ResetTextureCache();
  std3D_ChooseTextureFormats();
  g_std3DDeviceOpen = 1;
  return 1;
}

// Returns 0 when there is no Z buffer or the fill fails, and 1 once the viewport's rectangle is
// cleared.
int std3D_ClearZBuffer(void) {
  DDSurface* z = g_std3DZBufferVBuffer.surface;
  if (!z) return 0;
  // The blit wants right and bottom edges, so width and height are added to the origin.
  RECT rect = {g_viewportRect[0], g_viewportRect[1], g_viewportRect[0] + g_viewportRect[2],
               g_viewportRect[1] + g_viewportRect[3]};
  DDBLTFX effects;
  std::memset(&effects, 0, sizeof effects);
  effects.dwSize = sizeof effects;
  // The fill has to lose against whatever is drawn next: 0 when greater values win, 0xFFFF when
  // smaller ones do.
  effects.dwFillDepth = g_std3DZCmpMask == D3DPCMPCAPS_GREATER ? 0u : 0xFFFFu;
  const DWORD flags = DDBLT_DEPTHFILL | DDBLT_WAIT;
  HRESULT result = z->lpVtbl->Blt(z, &rect, nullptr, nullptr, flags, &effects);
  if (result == DD_OK) return 1;
  // Only a lost surface is worth another attempt: its memory is restored and the fill repeated
  // once. The restored memory has no defined contents, so the second fill is needed.
  if (result != DDERR_SURFACELOST || z->lpVtbl->Restore(z) != DD_OK) return 0;
  return z->lpVtbl->Blt(z, &rect, nullptr, nullptr, flags, &effects) == DD_OK ? 1 : 0;
}

// Gives up the reference obtained through GetAttachedSurface. Without a render surface there is
// nothing to detach from, and just the reference is dropped.
void std3D_DetachAndReleaseZBufferSurface(void) {
  if (!g_std3DZBufferSurface) return;
  if (g_std3DRenderSurface) {
    g_std3DRenderSurface->lpVtbl->DeleteAttachedSurface(g_std3DRenderSurface, 0, g_std3DZBufferSurface);
    // Tells ReleaseDeviceObjects that the detaching is done; it will still release the reference
    // from creation.
    g_zBufferAttached = false;
  }
  Release(g_std3DZBufferSurface);
}

// Does nothing unless a device was opened completely, so it may follow a failed creation, which
// has already cleaned up after itself.
void std3D_Close(void) {
  if (!g_std3DDeviceOpen) return;
  Release(g_d3dExecuteBuffer);
  // The textures go while the device is still there; ReleaseDeviceObjects then ends it.
  std3D_FlushTextureCache();
  ReleaseDeviceObjects();
  g_std3DDeviceOpen = 0;
}

void std3D_Shutdown(void) {
  Release(g_lpD3D);
  // With a count of 0 std3D_CreateDevice refuses every index until the next start-up.
  g_std3DNumDevices = 0;
}

// Ends in one of two states: an open hardware device with its Z buffer held, or everything
// released and the flight set to the software 16-bit picture.
void Renderer_InitD3DDevice(void) {
  g_isPowerVr = 0;
  // Only the presence of the file counts; it is closed without being read.
  if (OstrelVfsFile* file = KsStorage_OpenText("powervr.txt", "r")) {
    KsFile_Close(file);
    g_isPowerVr = 1;
  }
  // This file suppresses the probe alone and does not undo a powervr.txt: with both present the
  // flag stays 1.
  if (OstrelVfsFile* file = KsStorage_OpenText("nopowervr.txt", "r"))
    KsFile_Close(file);
  else if (!g_isPowerVr)
    g_isPowerVr = PowerVr_ProbeSupport();
  RenderTexture_RequestReset();

  // The target's size and surface are set first, because the device's creation reads both.
  std3D_InitRenderTargetDesc(g_flightDisplayWidth, g_flightDisplayHeight, g_surfacePitch);
  std3D_SetRenderSurface(g_flightBackBuffer);
  // The result is not needed here: when no device was found the count is 0, and index 0 then fails
  // the range test below.
  std3D_Startup();

  Std3DDevice request;
  std::memset(&request, 0, sizeof request);
  request.isHardware = 1;
  request.perspective = 1;
  request.hasZ = 1;
  request.colourModels = D3DCOLOR_RGB;
  const int32_t index = std3D_SelectBestDevice(&request);
  const Std3DDevice& device = g_std3DDevices[index];
  // The selection returns the nearest match, which may lack the Z buffer or be an emulation, so
  // the requirements are tested again.
  const bool suitable = index < g_std3DNumDevices && device.hasZ && device.perspective && device.isHardware;
  // The device's creation is tested: a device that did not open has no
  // viewport or execute buffer to draw through.
  if (suitable && std3D_CreateDevice(index, 1)) {
    DDSCAPS caps = {DDSCAPS_ZBUFFER};
    DDSurface* back = g_std3DRenderSurface;
    // A success adds a reference to the Z buffer, which std3D_DetachAndReleaseZBufferSurface later
    // gives back.
    if (back->lpVtbl->GetAttachedSurface(back, &caps, &g_std3DZBufferSurface) == DD_OK && g_std3DZBufferSurface) {
      Math_SetFpuSinglePrecisionMode();
      return;
    }
    g_std3DZBufferSurface = nullptr;
  }
  // Matters when the device opened but its Z buffer could not be fetched; after a failed creation
  // it does nothing.
  if (suitable) std3D_Close();
  std3D_Shutdown();
  // These two settings send the flight to the software renderer at 640 x 480 in 16 bits.
  g_useHardware3D = 0;
  g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
  // Both outcomes set the FPU to single precision, so the flight's arithmetic does not depend on
  // which renderer was chosen.
  Math_SetFpuSinglePrecisionMode();
}

// Gives the scene code the limits of the open device. Without one the result stays all zeros, so
// maxVertices is 0 as well.
void std3D_DescribeDevice(RenderSceneDevice* out) {
  *out = {};
  if (!g_std3DDeviceOpen || !g_pStd3DCurDevice) return;
  out->deferred = g_isPowerVr;
  out->maxVertices = g_std3DExecBufMaxVerts;
  out->executeBufferBytes = g_std3DExecBufSize;
  out->squareTexturesOnly = g_pStd3DCurDevice->squareOnly;
  out->depthCompareLess = g_std3DZCmpMask == D3DPCMPCAPS_LESS ? 1 : 0;
  // The opaque format may really be 5-5-5 in spite of the pointer's name; five green bits instead
  // of six tell them apart.
  out->opaqueFormat555 = g_pFmtRGB565 && g_pFmtRGB565->colour.greenBits == 5 ? 1 : 0;
}
