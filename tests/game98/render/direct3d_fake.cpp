/*
 * Emulates DirectDraw and Direct3D execute-buffer objects in plain memory, so that the renderer
 * can run without a graphics device and a test can inspect what it submitted. Hand-filled vtables
 * route the interface calls to small functions, which reach the one live Direct3DFake through its
 * static pointer, log the call and ask Answer whether it should fail. Surfaces, textures and
 * buffers keep their contents in maps keyed by object address, and Execute copies a buffer's
 * vertices and instructions for later decoding. The fake has to outlive the calls made on its
 * objects, so the layer is reset while it still exists.
 */
#include "direct3d_fake.h"

#include <cstring>

#include "game98/render/render_texture.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/world/flight_display.h"
#include "port/present/display.h"
#include "port/session/startup.h"

namespace vantis_test {

// COM functions receive only the object they are called on, so this pointer is how they find the
// fake. A newly constructed fake takes it over, and the destructor nulls it.
Direct3DFake* Direct3DFake::current = nullptr;

namespace {

// Requires a live fake: the pointer is not checked.
Direct3DFake& F() { return *Direct3DFake::current; }

// Fills the vtable slots without an emulation of their own. The compiler deduces the arguments
// from the slot's type, so one template fits them all, and a stray call shows in the log as
// "unexpected" instead of crashing.
template <class Self, class... Args>
HRESULT Unexpected(Self*, Args...) {
  F().calls.push_back("unexpected");
  return E_NOTIMPL;
}

template <class Self>
ULONG AddRef(Self* self) {
  return ++self->ref_count;
}

void Forget(void* object) { F().objects_.erase(object); }

// Tracked objects are what LiveObjects counts and what the destructor deletes if they are left
// over; the kind tells it which type to delete.
template <class Self>
void* Track(Self* object, const char* kind) {
  F().objects_[object] = kind;
  return object;
}

// The object starts with one reference, which belongs to the caller.
template <class Self>
Self* New(decltype(Self::lpVtbl) vtable, const char* kind) {
  Self* object = new Self();
  object->lpVtbl = vtable;
  object->ref_count = 1;
  Track(object, kind);
  return object;
}

// ---------------------------------------------------------------------------
// Surfaces

ULONG SurfaceRelease(DDSurface* self);

HRESULT SurfaceQueryInterface(DDSurface* self, REFIID iid, LPVOID* out);

// The attachment holds its own reference, dropped by DeleteAttachedSurface or when the owning
// surface dies. There is room for one attached surface.
HRESULT SurfaceAddAttached(DDSurface* self, LPDIRECTDRAWSURFACE surface) {
  HRESULT r = F().Answer("AddAttachedSurface", S_OK);
  if (r != S_OK) return r;
  AddRef(surface);
  F().State(self)->attached = surface;
  return S_OK;
}

// Only the surface that is attached can be detached. The link is cleared before its reference is
// dropped, since that may delete the surface.
HRESULT SurfaceDeleteAttached(DDSurface* self, DWORD, LPDIRECTDRAWSURFACE surface) {
  HRESULT r = F().Answer("DeleteAttachedSurface", S_OK);
  if (r != S_OK) return r;
  FakeSurfaceState* state = F().State(self);
  if (!state || state->attached != surface) return E_INVALIDARG;
  state->attached = nullptr;
  SurfaceRelease(surface);
  return S_OK;
}

HRESULT SurfaceGetAttached(DDSurface* self, LPDDSCAPS caps, LPDIRECTDRAWSURFACE* out) {
  *out = nullptr;
  HRESULT r = F().Answer("GetAttachedSurface", S_OK);
  if (r != S_OK) return r;
  DDSurface* attached = F().State(self)->attached;
  // The attached surface must have all the capability bits asked for; having some of them is not
  // enough. On failure the output stays null and no reference is taken.
  if (!attached || (F().State(attached)->caps & caps->dwCaps) != caps->dwCaps) return (HRESULT)0x887600FFu;
  AddRef(attached);
  *out = attached;
  return S_OK;
}

// No pixels move. Only depth fills leave a trace: the last 16-bit fill value and how many there
// were.
HRESULT SurfaceBlt(DDSurface* self, LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD flags, LPDDBLTFX effects) {
  HRESULT r = F().Answer("Blt", S_OK);
  if (r != S_OK) return r;
  if ((flags & DDBLT_DEPTHFILL) && effects) {
    F().State(self)->depthFill = (uint16_t)effects->dwFillDepth;
    ++F().State(self)->depthFills;
  }
  return S_OK;
}

HRESULT SurfaceGetSurfaceDesc(DDSurface* self, LPDDSURFACEDESC desc) {
  HRESULT r = F().Answer("GetSurfaceDesc", S_OK);
  if (r != S_OK) return r;
  const FakeSurfaceState& s = *F().State(self);
  desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = s.width;
  desc->dwHeight = s.height;
  // Two bytes per pixel whatever the format, matching the 16-bit elements that NewSurface
  // allocates.
  desc->lPitch = (LONG)s.width * 2;
  desc->ddsCaps.dwCaps = s.caps;
  desc->ddpfPixelFormat = s.format;
  return S_OK;
}

// Hands out the surface's own storage, so what the caller writes is there for a later Load to
// copy.
HRESULT SurfaceLock(DDSurface* self, LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE) {
  HRESULT r = F().Answer("Lock surface", S_OK);
  if (r != S_OK) return r;
  FakeSurfaceState& s = *F().State(self);
  desc->dwWidth = s.width;
  desc->dwHeight = s.height;
  desc->lPitch = (LONG)s.width * 2;
  desc->lpSurface = s.pixels.data();
  return S_OK;
}

HRESULT SurfaceUnlock(DDSurface*, LPVOID) { return F().Answer("Unlock surface", S_OK); }
HRESULT SurfaceRestore(DDSurface*) { return F().Answer("Restore", S_OK); }

HRESULT SurfaceSetColorKey(DDSurface* self, DWORD, LPDDCOLORKEY key) {
  HRESULT r = F().Answer("SetColorKey", S_OK);
  if (r != S_OK) return r;
  F().State(self)->keyed = 1;
  F().State(self)->key = key->dwColorSpaceLowValue;
  return S_OK;
}

// Position decides which method a slot serves, so entries must keep the interface's order.
// SurfaceQueryInterface is only declared above, because it needs the texture and device tables
// defined further down.
const IDirectDrawSurfaceVtbl kSurface = {
    SurfaceQueryInterface, AddRef<DDSurface>,    SurfaceRelease,        SurfaceAddAttached,    Unexpected,
    SurfaceBlt,            Unexpected,           Unexpected,            SurfaceDeleteAttached, Unexpected,
    Unexpected,            Unexpected,           SurfaceGetAttached,    Unexpected,            Unexpected,
    Unexpected,            Unexpected,           Unexpected,            Unexpected,            Unexpected,
    Unexpected,            Unexpected,           SurfaceGetSurfaceDesc, Unexpected,            Unexpected,
    SurfaceLock,           Unexpected,           SurfaceRestore,        Unexpected,            SurfaceSetColorKey,
    Unexpected,            Unexpected,           SurfaceUnlock,         Unexpected,            Unexpected,
    Unexpected,
};

// Pixels start at zero, one 16-bit element each, even for 8-bit formats.
DDSurface* NewSurface(const FakeSurfaceState& state) {
  DDSurface* surface = New<DDSurface>(&kSurface, "surface");
  FakeSurfaceState& s = F().surfaces_[surface] = state;
  s.pixels.assign((size_t)s.width * s.height, 0);
  return surface;
}

ULONG SurfaceRelease(DDSurface* self) {
  if (--self->ref_count) return self->ref_count;
  // Copied because the map entry goes before the video memory count and the attached surface have
  // been dealt with.
  FakeSurfaceState state = *F().State(self);
  F().surfaces_.erase(self);
  F().videoUsed -= state.videoPixels;
  Forget(self);
  delete self;
  // Drops the reference taken by AddAttachedSurface, which may delete that surface in turn.
  if (state.attached) SurfaceRelease(state.attached);
  return 0;
}

// ---------------------------------------------------------------------------
// Viewports, execute buffers, textures

ULONG ViewportRelease(D3DViewport* self) {
  if (--self->ref_count) return self->ref_count;
  Forget(self);
  delete self;
  return 0;
}

HRESULT ViewportSet(D3DViewport*, LPD3DVIEWPORT viewport) {
  HRESULT r = F().Answer("SetViewport", S_OK);
  if (r == S_OK) F().viewport = *viewport;
  return r;
}

const IDirect3DViewportVtbl kViewport = {
    Unexpected, AddRef<D3DViewport>, ViewportRelease, Unexpected, Unexpected, ViewportSet, Unexpected,
    Unexpected, Unexpected,          Unexpected,      Unexpected, Unexpected, Unexpected,  Unexpected,
    Unexpected, Unexpected,          Unexpected,      Unexpected, Unexpected, Unexpected,  Unexpected,
};

// The last SetExecuteData of each buffer. The map outlives a single fake, so constructor and
// destructor clear it; otherwise a new buffer at a reused address could inherit old data.
std::map<D3DExecBuf*, D3DEXECUTEDATA> g_executeData;

// Each release is logged, not just the last, and it bypasses Answer, so a test cannot make it
// fail.
ULONG BufferRelease(D3DExecBuf* self) {
  F().calls.push_back("Release buffer");
  if (--self->ref_count) return self->ref_count;
  F().buffers_.erase(self);
  g_executeData.erase(self);
  Forget(self);
  delete self;
  return 0;
}

// The caller writes straight into the buffer's vector, which is what Execute later reads.
HRESULT BufferLock(D3DExecBuf* self, LPD3DEXECUTEBUFFERDESC desc) {
  HRESULT r = F().Answer("Lock buffer", S_OK);
  if (r != S_OK) return r;
  std::vector<uint8_t>& memory = F().buffers_[self];
  desc->lpData = memory.data();
  desc->dwBufferSize = (DWORD)memory.size();
  return S_OK;
}

HRESULT BufferUnlock(D3DExecBuf*) { return F().Answer("Unlock buffer", S_OK); }

HRESULT BufferSetData(D3DExecBuf* self, LPD3DEXECUTEDATA data) {
  HRESULT r = F().Answer("SetExecuteData", S_OK);
  if (r == S_OK) g_executeData[self] = *data;
  return r;
}

const IDirect3DExecuteBufferVtbl kBuffer = {
    Unexpected, AddRef<D3DExecBuf>, BufferRelease, Unexpected, BufferLock,
    BufferUnlock, BufferSetData, Unexpected, Unexpected, Unexpected,
};

// What each destination texture received in its last Load, kept until the texture dies.
std::map<D3DTexture*, FakeSurfaceState> g_textureLoads;

// The texture owns a reference to its surface, taken in SurfaceQueryInterface, and gives it back
// here after its own entries are gone.
ULONG TextureRelease(D3DTexture* self) {
  if (--self->ref_count) return self->ref_count;
  DDSurface* surface = F().textures_[self];
  F().textures_.erase(self);
  g_textureLoads.erase(self);
  Forget(self);
  delete self;
  if (surface) SurfaceRelease(surface);
  return 0;
}

// Each successful call issues a new number, even for the same texture. The loaded picture is filed
// under that number, so Load has to come before GetHandle for a test to find it.
HRESULT TextureGetHandle(D3DTexture* self, LPDIRECT3DDEVICE, D3DTEXTUREHANDLE* out) {
  HRESULT r = F().Answer("GetHandle", S_OK);
  if (r != S_OK) return r;
  *out = F().nextHandle_++;
  auto load = g_textureLoads.find(self);
  if (load != g_textureLoads.end()) F().loaded[*out] = load->second;
  return S_OK;
}

HRESULT TextureLoad(D3DTexture* self, LPDIRECT3DTEXTURE source) {
  HRESULT r = F().Answer("Load", S_OK);
  if (r != S_OK) return r;
  // A full copy, pixels included, so the source surface may be changed or released afterwards
  // without altering what was loaded.
  g_textureLoads[self] = *F().State(F().textures_[source]);
  return S_OK;
}

const IDirect3DTextureVtbl kTexture = {
    Unexpected, AddRef<D3DTexture>, TextureRelease, Unexpected, TextureGetHandle, Unexpected, TextureLoad, Unexpected,
};

// ---------------------------------------------------------------------------
// Devices

ULONG DeviceRelease(D3DDevice* self) {
  if (--self->ref_count) return self->ref_count;
  Forget(self);
  delete self;
  return 0;
}

HRESULT DeviceCreateBuffer(D3DDevice*, LPD3DEXECUTEBUFFERDESC desc, LPDIRECT3DEXECUTEBUFFER* out, LPUNKNOWN) {
  // The size is part of the logged call, so a test can count or fail buffers of one size.
  HRESULT r = F().Answer("CreateExecuteBuffer " + std::to_string(desc->dwBufferSize), S_OK);
  if (r != S_OK) return r;
  D3DExecBuf* buffer = New<D3DExecBuf>(&kBuffer, "buffer");
  // Filled with a nonzero pattern so that bytes the renderer forgets to write do not pass for
  // zeros.
  F().buffers_[buffer].assign(desc->dwBufferSize, 0xCD);
  *out = buffer;
  return S_OK;
}

// Takes a snapshot, because the renderer may refill the buffer for its next batch. The ranges are
// checked first, and one that overruns the buffer leaves its part of the record empty: at 32 bytes
// a vertex, 65536 bytes hold 2048, so a count of 2049 records no vertices. The sums are done in 64
// bits so that large values cannot wrap past the check.
HRESULT DeviceExecute(D3DDevice*, LPDIRECT3DEXECUTEBUFFER buffer, LPDIRECT3DVIEWPORT, DWORD flags) {
  HRESULT r = F().Answer("Execute", S_OK);
  if (r != S_OK) return r;
  const std::vector<uint8_t>& memory = F().buffers_[buffer];
  const D3DEXECUTEDATA& data = g_executeData[buffer];
  FakeExecute e = {};
  e.data = data;
  e.flags = flags;
  e.bufferSize = (uint32_t)memory.size();
  // Vertices are taken from the start of the buffer.
  if ((uint64_t)data.dwVertexCount * sizeof(D3DTLVERTEX) <= memory.size()) {
    e.vertices.resize(data.dwVertexCount);
    if (data.dwVertexCount) std::memcpy(e.vertices.data(), memory.data(), data.dwVertexCount * sizeof(D3DTLVERTEX));
  }
  if ((uint64_t)data.dwInstructionOffset + data.dwInstructionLength <= memory.size())
    e.instructions.assign(memory.begin() + data.dwInstructionOffset,
                          memory.begin() + data.dwInstructionOffset + data.dwInstructionLength);
  F().executes.push_back(e);
  return S_OK;
}

HRESULT DeviceAddViewport(D3DDevice*, LPDIRECT3DVIEWPORT) { return F().Answer("AddViewport", S_OK); }

HRESULT DeviceEnumTextureFormats(D3DDevice*, LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) {
  HRESULT r = F().Answer("EnumTextureFormats", S_OK);
  if (r != S_OK) return r;
  // The callback gets a copy of each format, so it cannot alter the fake's list. Returning
  // DDENUMRET_CANCEL ends the enumeration, as in D3DEnumDevices.
  for (DDSURFACEDESC desc : F().textureFormats)
    if (callback(&desc, context) == DDENUMRET_CANCEL) break;
  return S_OK;
}

HRESULT DeviceBeginScene(D3DDevice*) { return F().Answer("BeginScene", S_OK); }
HRESULT DeviceEndScene(D3DDevice*) { return F().Answer("EndScene", S_OK); }

const IDirect3DDeviceVtbl kDevice = {
    Unexpected,       AddRef<D3DDevice>, DeviceRelease,    Unexpected,       Unexpected,
    Unexpected,       DeviceCreateBuffer, Unexpected,      DeviceExecute,    DeviceAddViewport,
    Unexpected,       Unexpected,        Unexpected,       Unexpected,       DeviceEnumTextureFormats,
    Unexpected,       Unexpected,        Unexpected,       Unexpected,       DeviceBeginScene,
    DeviceEndScene,   Unexpected,
};

// A surface answers for two kinds of object, as in the Direct3D of execute buffers: its texture,
// and a device named by one of the listed GUIDs.
HRESULT SurfaceQueryInterface(DDSurface* self, REFIID iid, LPVOID* out) {
  *out = nullptr;
  if (IsEqualGUID(*iid, IID_IDirect3DTexture)) {
    HRESULT r = F().Answer("QueryInterface texture", S_OK);
    if (r != S_OK) return r;
    D3DTexture* texture = New<D3DTexture>(&kTexture, "texture");
    // Keeps the surface alive for as long as the texture is, even if the caller releases the
    // surface first.
    AddRef(self);
    F().textures_[texture] = self;
    *out = texture;
    return S_OK;
  }
  for (const FakeDirect3DDevice& d : F().devices)
    if (IsEqualGUID(*iid, d.guid)) {
      HRESULT r = F().Answer("QueryInterface device", S_OK);
      if (r != S_OK) return r;
      *out = New<D3DDevice>(&kDevice, "device");
      return S_OK;
    }
  // Unknown interfaces are logged under their own name, so a test can tell them from a scripted
  // failure.
  F().calls.push_back("QueryInterface unknown");
  return E_NOINTERFACE;
}

// ---------------------------------------------------------------------------
// Direct3D and DirectDraw

ULONG D3DRelease(D3D* self) {
  F().calls.push_back("Release Direct3D");
  if (--self->ref_count) return self->ref_count;
  Forget(self);
  delete self;
  return 0;
}

HRESULT D3DEnumDevices(D3D*, LPD3DENUMDEVICESCALLBACK callback, LPVOID context) {
  HRESULT r = F().Answer("EnumDevices", S_OK);
  if (r != S_OK) return r;
  for (FakeDirect3DDevice d : F().devices) {
    // The strings are writable arrays because the callback takes non-const pointers; they last
    // only for the duration of the call.
    char description[] = "fake device", name[] = "fake";
    if (callback(&d.guid, description, name, &d.hardware, &d.emulation, context) == DDENUMRET_CANCEL) break;
  }
  return S_OK;
}

HRESULT D3DCreateViewport(D3D*, LPDIRECT3DVIEWPORT* out, LPUNKNOWN) {
  HRESULT r = F().Answer("CreateViewport", S_OK);
  if (r != S_OK) return r;
  *out = New<D3DViewport>(&kViewport, "viewport");
  return S_OK;
}

const IDirect3DVtbl kD3D = {
    Unexpected, AddRef<D3D>, D3DRelease, Unexpected, D3DEnumDevices, Unexpected, Unexpected, D3DCreateViewport,
    Unexpected,
};

HRESULT DrawQueryInterface(DDDevice*, REFIID iid, LPVOID* out) {
  *out = nullptr;
  // An interface other than Direct3D is refused before Answer, so it leaves no entry in the log.
  if (!IsEqualGUID(*iid, IID_IDirect3D)) return E_NOINTERFACE;
  HRESULT r = F().Answer("QueryInterface Direct3D", S_OK);
  if (r != S_OK) return r;
  *out = New<D3D>(&kD3D, "direct3d");
  return S_OK;
}

// Only counts. The object belongs to the fake, whose destructor deletes it, so reaching zero here
// is harmless.
ULONG DrawRelease(DDDevice* self) { return --self->ref_count; }

HRESULT DrawCreateSurface(DDDevice*, LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, LPUNKNOWN) {
  *out = nullptr;
  FakeSurfaceState state;
  state.caps = desc->ddsCaps.dwCaps;
  state.width = desc->dwWidth;
  state.height = desc->dwHeight;
  if (desc->dwFlags & DDSD_PIXELFORMAT) state.format = desc->ddpfPixelFormat;
  if (desc->dwFlags & DDSD_ZBUFFERBITDEPTH) state.zDepth = desc->dwZBufferBitDepth;
  // The kind of surface becomes part of the call's name, so a test can fail video textures alone
  // while system textures and z-buffers still succeed.
  std::string call = "CreateSurface";
  if (state.caps & DDSCAPS_ZBUFFER) call += " zbuffer";
  if (state.caps & DDSCAPS_TEXTURE) call += state.caps & DDSCAPS_VIDEOMEMORY ? " texture video" : " texture system";
  HRESULT r = F().Answer(call, S_OK);
  if (r != S_OK) return r;
  // Only video textures count against the budget, which is in pixels; a budget of zero means no
  // limit. With 65536, one 256 x 256 texture just fits and another is refused until the first is
  // released. The refusal comes after the call is logged.
  if ((state.caps & DDSCAPS_TEXTURE) && (state.caps & DDSCAPS_VIDEOMEMORY)) {
    state.videoPixels = state.width * state.height;
    if (F().videoBudget && F().videoUsed + state.videoPixels > F().videoBudget) return DDERR_OUTOFVIDEOMEMORY;
    F().videoUsed += state.videoPixels;
  }
  *out = NewSurface(state);
  return S_OK;
}

const IDirectDraw2Vtbl kDraw = {
    DrawQueryInterface, AddRef<DDDevice>, DrawRelease, Unexpected, Unexpected, Unexpected,
    DrawCreateSurface,  Unexpected,       Unexpected,  Unexpected, Unexpected, Unexpected,
    Unexpected,         Unexpected,       Unexpected,  Unexpected, Unexpected, Unexpected,
    Unexpected,         Unexpected,       Unexpected,  Unexpected, Unexpected, Unexpected,
};

}  // namespace

// The layer shuts itself down first, while its pointers are still set, and only then are the
// globals put back to fixed values. If it still holds objects of a fake, that fake must be alive,
// since their Release functions go through it. Hardware rendering is left off, so a test turns it
// on afterwards.
void ResetDirect3DLayer() {
  std3D_DetachAndReleaseZBufferSurface();
  std3D_Close();
  std3D_Shutdown();
  g_isPowerVr = 0;
  g_std3DZCmpMask = 0;
  g_std3DCapFlags = 0;
  g_std3DZBufferEnabled = 1;
  g_d3dStateFlags = 0;
  g_std3DRenderSurface = nullptr;
  g_std3DDirectDraw = nullptr;
  g_pStd3DCurDevice = nullptr;
  g_std3DExecBufSize = 0;
  g_std3DExecBufMaxVerts = 0;
  g_useHardware3D = 0;
  g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
}

// Capabilities not set here stay zero, so a test starts from this description and changes the
// fields it cares about.
D3DDEVICEDESC FakeHardwareDescription() {
  D3DDEVICEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dcmColorModel = D3DCOLOR_RGB;
  desc.dpcTriCaps.dwSize = sizeof desc.dpcTriCaps;
  desc.dpcTriCaps.dwZCmpCaps = 0xFF;
  desc.dpcTriCaps.dwShadeCaps = D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  desc.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY;
  desc.dpcTriCaps.dwTextureBlendCaps = D3DPTBLENDCAPS_MODULATEALPHA;
  desc.dwDeviceRenderBitDepth = DDBD_16;
  desc.dwDeviceZBufferBitDepth = DDBD_16;
  desc.dwMaxBufferSize = 65536;
  desc.dwMaxVertexCount = 8192;
  return desc;
}

DDSURFACEDESC FakeTextureFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  DDPIXELFORMAT& f = desc.ddpfPixelFormat;
  f.dwSize = sizeof f;
  f.dwRGBBitCount = bits;
  // Eight bits without a red mask mean a palette format, which keeps all its masks at zero.
  if (bits == 8 && red == 0) {
    f.dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
    return desc;
  }
  f.dwFlags = DDPF_RGB | (alpha ? (DWORD)DDPF_ALPHAPIXELS : 0u);
  f.dwRBitMask = red;
  f.dwGBitMask = green;
  f.dwBBitMask = blue;
  f.dwRGBAlphaBitMask = alpha;
  return desc;
}

// Gives a zeroed state when the index is past the end or the records are smaller than the
// structure. With three 8-byte records, State(2) reads bytes 16 to 23 and State(3) gives zeros.
D3DSTATE DecodedInstruction::State(size_t i) const {
  D3DSTATE state = {};
  if ((i + 1) * size <= records.size() && size >= sizeof state) std::memcpy(&state, &records[i * size], sizeof state);
  return state;
}

// The same bounds rule as State. Both step by the instruction's own record size, so records longer
// than the structure are read correctly, extra bytes ignored.
D3DTRIANGLE DecodedInstruction::Triangle(size_t i) const {
  D3DTRIANGLE triangle = {};
  if ((i + 1) * size <= records.size() && size >= sizeof triangle)
    std::memcpy(&triangle, &records[i * size], sizeof triangle);
  return triangle;
}

// Walks the stream one header at a time, each followed by bSize x wCount bytes of records: three
// records of 8 bytes make 24 after the 4-byte header. A header or body cut off by the end of the
// stream stops the walk, keeping the instructions already read.
std::vector<DecodedInstruction> DecodeInstructions(const std::vector<uint8_t>& stream) {
  std::vector<DecodedInstruction> out;
  size_t at = 0;
  while (at + sizeof(D3DINSTRUCTION) <= stream.size()) {
    D3DINSTRUCTION header;
    std::memcpy(&header, &stream[at], sizeof header);
    at += sizeof header;
    size_t bytes = (size_t)header.bSize * header.wCount;
    if (at + bytes > stream.size()) break;
    out.push_back({header.bOpcode, header.bSize, header.wCount,
                   std::vector<uint8_t>(stream.begin() + at, stream.begin() + at + bytes)});
    at += bytes;
    // The exit instruction is included in the result; whatever follows it is ignored.
    if (header.bOpcode == D3DOP_EXIT) break;
  }
  return out;
}

// Starts with one HAL device, whose description serves for both hardware and emulation, and four
// texture formats: 565, 1555 and 4444 in 16 bits, and an 8-bit palette. Tests may edit both lists
// before the renderer enumerates them.
Direct3DFake::Direct3DFake() {
  current = this;
  g_executeData.clear();
  g_textureLoads.clear();
  devices.push_back({IID_IDirect3DHALDevice, FakeHardwareDescription(), FakeHardwareDescription()});
  textureFormats = {FakeTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0), FakeTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
                    FakeTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000), FakeTextureFormat(8, 0, 0, 0, 0)};
}

// Builds the DirectDraw object and back buffer that a running flight would have, and publishes
// them through the flight's globals.
void Direct3DFake::MakeDisplay(DWORD width, DWORD height) {
  ddraw_ = new DDDevice();
  ddraw_->lpVtbl = &kDraw;
  ddraw_->ref_count = 1;
  FakeSurfaceState back;
  back.caps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  back.width = width;
  back.height = height;
  back_ = NewSurface(back);
  // The display is not something the code under test made, so it is left out of LiveObjects; a
  // test can then expect zero once everything is released.
  objects_.erase(back_);
  g_flightDirectDraw = ddraw_;
  g_flightBackBuffer = back_;
  // The old sizes must be read before the lines below overwrite them; the destructor puts them
  // back.
  savedDisplay_[0] = g_flightDisplayWidth;
  savedDisplay_[1] = g_flightDisplayHeight;
  savedDisplay_[2] = g_surfacePitch;
  g_flightDisplayWidth = (int32_t)width;
  g_flightDisplayHeight = (int32_t)height;
  g_surfacePitch = (int32_t)width * 2;
}

Direct3DFake::~Direct3DFake() {
  // The globals are cleared only if they still point at this fake's objects; a display set up by
  // someone else is left alone.
  if (g_flightBackBuffer == back_) g_flightBackBuffer = nullptr;
  if (g_flightDirectDraw == ddraw_) g_flightDirectDraw = nullptr;
  if (back_) {
    g_flightDisplayWidth = savedDisplay_[0];
    g_flightDisplayHeight = savedDisplay_[1];
    g_surfacePitch = savedDisplay_[2];
    objects_[back_] = "surface";
    // Releases repeatedly, because the code under test may still hold references; the last release
    // also lets go of an attached z-buffer.
    while (surfaces_.count(back_) && SurfaceRelease(back_)) {
    }
  }
  // Whatever the code under test left alive goes now.
  while (!objects_.empty()) {
    // Leftovers are deleted directly by kind, without going through Release, so references between
    // them do not matter and each is deleted once.
    auto [object, kind] = *objects_.begin();
    objects_.erase(objects_.begin());
    if (kind == "surface") delete (DDSurface*)object;
    else if (kind == "direct3d") delete (D3D*)object;
    else if (kind == "device") delete (D3DDevice*)object;
    else if (kind == "viewport") delete (D3DViewport*)object;
    else if (kind == "buffer") delete (D3DExecBuf*)object;
    else if (kind == "texture") delete (D3DTexture*)object;
  }
  delete ddraw_;
  g_executeData.clear();
  g_textureLoads.clear();
  current = nullptr;
}

// The call is logged even when it is made to fail. Failures match by prefix, the first match
// winning: "CreateSurface texture" fails both video and system textures but not "CreateSurface
// zbuffer".
HRESULT Direct3DFake::Answer(const std::string& call, HRESULT otherwise) {
  calls.push_back(call);
  for (const auto& [prefix, result] : failures_)
    if (call.compare(0, prefix.size(), prefix) == 0) return result;
  return otherwise;
}

// Needs the full text, unlike the prefixes in Answer: "CreateExecuteBuffer" alone counts nothing,
// because the logged call ends in the size.
int Direct3DFake::Count(const std::string& call) const {
  int n = 0;
  for (const std::string& c : calls) n += c == call;
  return n;
}

int Direct3DFake::LiveObjects() const { return (int)objects_.size(); }

// Null for a surface that is unknown or already deleted.
FakeSurfaceState* Direct3DFake::State(DDSurface* surface) {
  auto found = surfaces_.find(surface);
  return found != surfaces_.end() ? &found->second : nullptr;
}

}  // namespace vantis_test
