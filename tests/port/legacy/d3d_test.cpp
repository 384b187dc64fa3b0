/*
 * Drives the Direct3D emulation through its objects' method tables and then checks both the
 * returned codes and the fields the calls leave behind. The fixture's scene supplies a 64 x 64
 * back surface, a device and a viewport; tests add textures, execute buffers or further devices of
 * their own. Data is followed from a DirectDraw surface through Load into a GPU texture, and from
 * a texture handle into the device's table. Scene tests follow BeginScene, Execute and EndScene
 * and the flags these share with the back surface. Failures that the renderer reports are read
 * from recorded message boxes, so a test can go on after an error.
 */
#include "port/legacy/d3d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "ostrel/gpu/gpu.h"
#include "support/ostrel_fixture.h"

using namespace d3d_test;

namespace {

// The Direct3D objects over a running engine library with a GPU.
class Direct3DObjects : public vantis_test::OstrelRunning {
 protected:
  // The engine has to run before the scene opens, because the scene's device gives its surface GPU
  // targets. The presentation state is reset in between, so that the scene does not start from a
  // picture or serial left by an earlier test.
  void SetUp() override {
    OstrelRunning::SetUp();
    OstrelDx5_ResetPresentationState();
    scene_.Open(64, 64);
  }
  // Takes things down in the reverse order: the scene's objects first, then the presentation
  // layer, and the engine that their GPU resources belong to last.
  void TearDown() override {
    scene_.Close();
    OstrelDx5_Shutdown();
    OstrelRunning::TearDown();
  }
  // The renderer errors raised so far (only the first of a run shows a box).
  std::vector<std::string> RendererErrors() const {
    // The boxes come from the recorder in the base fixture. They are filtered by title, so a box
    // raised for another reason does not count as a renderer error.
    std::vector<std::string> texts;
    for (const auto& box : boxes_.boxes())
      if (box.title == "Renderer Error") texts.push_back(box.text);
    return texts;
  }
  // Looks for the step between "during " and a full stop. The full stop keeps a name from matching
  // a longer one that merely starts with it: "Direct3D scene" would not match "during Direct3D
  // scene end.".
  bool RaisedRendererError(const char* step) const {
    for (const std::string& text : RendererErrors())
      if (text.find(std::string("during ") + step + ".") != std::string::npos) return true;
    return false;
  }
  Scene scene_;
};

// Obtaining a device by QueryInterface on a surface turns that surface into a render target with
// three GPU targets: one to draw into, one to show and one for depth. The surface also points back
// at its latest device.
TEST_F(Direct3DObjects, ADeviceOnASurfaceGivesItRenderAndDepthTargets) {
  DDSurface* back = scene_.back;
  EXPECT_EQ(back->role, DD_ROLE_RENDER_TARGET);
  ASSERT_NE(back->render_target, nullptr);
  ASSERT_NE(back->presented_target, nullptr);
  ASSERT_NE(back->depth_target, nullptr);
  EXPECT_EQ(Ostrel_TextureGetWidth(back->render_target), 64);
  EXPECT_EQ(Ostrel_TextureGetFormat(back->depth_target), OSTREL_TEXTURE_D16);
  EXPECT_EQ(back->d3d_device, scene_.device);
  // These are the draw states of a fresh device, before an execute buffer has changed one:
  // modulated texture, alpha test on, wrapping on.
  EXPECT_EQ(scene_.device->state.draw.texture_blend, (uint32_t)D3DTBLEND_MODULATE);
  EXPECT_EQ(scene_.device->state.draw.alpha_test, 1u);
  EXPECT_EQ(scene_.device->state.draw.wrap, 1u);

  // A second device on the same surface keeps the targets it has.
  OstrelRenderTarget* target = back->render_target;
  D3DDevice* second = nullptr;
  ASSERT_EQ(back->lpVtbl->QueryInterface(back, &IID_IDirect3DRGBDevice, (LPVOID*)&second), S_OK);
  EXPECT_NE(second, scene_.device);
  EXPECT_EQ(back->render_target, target);
  EXPECT_EQ(back->d3d_device, second);
  // Releasing the second device clears the surface's link. It does not go back to the first
  // device, although that one is still alive.
  second->lpVtbl->Release(second);
  EXPECT_EQ(back->d3d_device, nullptr);
  // Every QueryInterface of the objects refuses and clears its out pointer.
  void* out = &out;
  // The out pointer starts non-null, so a null afterwards proves that the refused call wrote to
  // it.
  EXPECT_EQ(scene_.device->lpVtbl->QueryInterface(scene_.device, &IID_IDirect3D, &out), E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
}

// A handle is an index into the device's texture table, and each GetHandle takes a new entry, even
// for a texture that already has one. Here a gets 1, b gets 2 and a again gets 3.
TEST_F(Direct3DObjects, TextureHandlesCountFromOneAndAreNeverReused) {
  D3DTexture* a = MakeTexture(scene_.ddraw, 2, 2, Format16(0xF800, 0x07E0, 0x001F, 0), [](DWORD, DWORD) { return 0; });
  D3DTexture* b = MakeTexture(scene_.ddraw, 2, 2, Format16(0xF800, 0x07E0, 0x001F, 0), [](DWORD, DWORD) { return 0; });
  D3DTEXTUREHANDLE first = 0, second = 0, again = 0;
  ASSERT_EQ(a->lpVtbl->GetHandle(a, scene_.device, &first), S_OK);
  ASSERT_EQ(b->lpVtbl->GetHandle(b, scene_.device, &second), S_OK);
  ASSERT_EQ(a->lpVtbl->GetHandle(a, scene_.device, &again), S_OK);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(again, 3u);
  // The count includes the reserved entry 0, so after three handles it is 4 and equals the next
  // handle to be given. Entry 0 stays null, which leaves handle 0 free to mean no texture.
  EXPECT_EQ(scene_.device->texture_count, 4u);
  EXPECT_EQ(scene_.device->textures[0], nullptr);
  // Before a load the entries are empty; a load fills the entry of the
  // texture's latest handle.
  EXPECT_EQ(scene_.device->textures[1], nullptr);
  // A texture may be its own source: the load uploads the pixels of its own surface. The result
  // goes to entry 3, the latest handle of a, and not to entry 1.
  ASSERT_EQ(a->lpVtbl->Load(a, a), S_OK);
  EXPECT_NE(scene_.device->textures[3], nullptr);
  EXPECT_EQ(scene_.device->textures[3], a->gpu);
  EXPECT_EQ(a->lpVtbl->GetHandle(a, nullptr, &again), E_INVALIDARG);
  EXPECT_EQ(a->lpVtbl->GetHandle(a, scene_.device, nullptr), E_INVALIDARG);
  a->lpVtbl->Release(a);
  b->lpVtbl->Release(b);
  // The released texture's GPU texture goes with it.
  EXPECT_EQ(scene_.device->textures[3], nullptr);
}

// The surface takes the display's format, so its description carries no pixel format for the load
// to convert from. The refusal is a plain E_INVALIDARG: no GPU texture is made and no renderer
// error is raised.
TEST_F(Direct3DObjects, LoadRefusesASourceWithoutAnExplicitPixelFormat) {
  DDSurface* plain = ddraw_test::MakePlain(scene_.ddraw, 4, 4);  // no DDSD_PIXELFORMAT
  D3DTexture* texture = nullptr;
  ASSERT_EQ(plain->lpVtbl->QueryInterface(plain, &IID_IDirect3DTexture, (LPVOID*)&texture), S_OK);
  EXPECT_EQ(texture->lpVtbl->Load(texture, texture), E_INVALIDARG);
  EXPECT_EQ(texture->lpVtbl->Load(texture, nullptr), E_INVALIDARG);
  EXPECT_EQ(texture->gpu, nullptr);
  texture->lpVtbl->Release(texture);
  plain->lpVtbl->Release(plain);
  EXPECT_TRUE(RendererErrors().empty());
}

// Loads a small texture twice, first from itself and then from a larger mip chain. The GPU texture
// must take the shape of the source, while the handle given out before either load stays valid.
TEST_F(Direct3DObjects, ALoadMakesOneGpuLevelPerSurfaceOfTheChainAndFollowsANewShape) {
  DDSURFACEDESC desc = ddraw_test::Desc(DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT,
                                        DDSCAPS_TEXTURE | DDSCAPS_MIPMAP);
  // Three levels starting at 8 x 4 are 8 x 4, 4 x 2 and 2 x 1. A single CreateSurface makes the
  // whole chain and returns its top level.
  desc.dwWidth = 8;
  desc.dwHeight = 4;
  desc.dwMipMapCount = 3;
  desc.ddpfPixelFormat = Format16(0xF800, 0x07E0, 0x001F, 0);
  DDSurface* chain = nullptr;
  ASSERT_EQ(scene_.ddraw->lpVtbl->CreateSurface(scene_.ddraw, &desc, &chain, nullptr), S_OK);
  D3DTexture* source = nullptr;
  ASSERT_EQ(chain->lpVtbl->QueryInterface(chain, &IID_IDirect3DTexture, (LPVOID*)&source), S_OK);
  D3DTexture* target =
      MakeTexture(scene_.ddraw, 2, 2, Format16(0xF800, 0x07E0, 0x001F, 0), [](DWORD, DWORD) { return 0; });
  D3DTEXTUREHANDLE handle = 0;
  ASSERT_EQ(target->lpVtbl->GetHandle(target, scene_.device, &handle), S_OK);
  ASSERT_EQ(target->lpVtbl->Load(target, target), S_OK);
  // Used just for the check before the second load. That load changes the shape from 2 x 2 with
  // one level to 8 x 4 with three, so later checks fetch the texture from target->gpu again.
  OstrelTexture* small = target->gpu;
  EXPECT_EQ(Ostrel_TextureGetMipCount(small), 1);
  ASSERT_EQ(target->lpVtbl->Load(target, source), S_OK);
  ASSERT_NE(target->gpu, nullptr);
  EXPECT_EQ(Ostrel_TextureGetWidth(target->gpu), 8);
  EXPECT_EQ(Ostrel_TextureGetHeight(target->gpu), 4);
  EXPECT_EQ(Ostrel_TextureGetMipCount(target->gpu), 3);
  // The table entry has to follow the new GPU texture. Execute buffers name textures by handle, so
  // a stale entry would make them draw with the old one.
  EXPECT_EQ(scene_.device->textures[handle], target->gpu);
  EXPECT_TRUE(RendererErrors().empty());
  source->lpVtbl->Release(source);
  target->lpVtbl->Release(target);
  chain->lpVtbl->Release(chain);
}

// Pixels of the three 16-bit texture formats the device offers.
TEST(Direct3DTexturePixels, SixteenBitPixelsConvertThroughTheirMasks) {
  // One conversion: the pixel and its format, the colour key and whether it applies, and the
  // expected result. The conversion needs no engine, so this is a plain test without the fixture.
  struct Case {
    const char* name;
    DDPIXELFORMAT format;
    uint16_t pixel;
    int key_on;
    uint32_t key;
    uint32_t rgba;  // red in the low byte
  };
  // The masks are given in the order red, green, blue, alpha. A zero alpha mask means that the
  // format has no alpha bits.
  const DDPIXELFORMAT k565 = Format16(0xF800, 0x07E0, 0x001F, 0);
  const DDPIXELFORMAT k1555 = Format16(0x7C00, 0x03E0, 0x001F, 0x8000);
  const DDPIXELFORMAT k4444 = Format16(0x0F00, 0x00F0, 0x000F, 0xF000);
  const DDPIXELFORMAT kNoMasks = Format16(0, 0, 0, 0);
  // A channel is scaled from its mask's range to 0..255 and rounded. Five-bit 16 gives 16 * 255 /
  // 31 = 131.6, so 132 or 0x84, where cutting off would give 0x83. Four-bit 8 gives 8 * 255 / 15 =
  // 136 or 0x88. An empty mask gives 255, which is also why 5-6-5 comes out opaque. The key is
  // compared with the whole 16-bit pixel, alpha bit included.
  const Case cases[] = {
      {"1-5-5-5 alpha bit alone is opaque black", k1555, 0x8000, 0, 0, 0xFF000000},
      {"the same pixel as the colour key is transparent", k1555, 0x8000, 1, 0x8000, 0x00000000},
      {"a key that differs leaves the alpha bit", k1555, 0x8000, 1, 0x0000, 0xFF000000},
      {"1-5-5-5 without the alpha bit is transparent", k1555, 0x7C00, 0, 0, 0x000000FF},
      {"5-6-5 red", k565, 0xF800, 0, 0, 0xFF0000FF},
      {"5-6-5 has no alpha mask: opaque", k565, 0x07E0, 0, 0, 0xFF00FF00},
      {"5-bit half rounds to nearest", k565, 16 << 11, 0, 0, 0xFF000084},
      {"4-4-4-4 channels: alpha 8, red F, green 0, blue F", k4444, 0x8F0F, 0, 0, 0x88FF00FF},
      {"a zero mask gives full intensity", kNoMasks, 0x1234, 0, 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(D3DCompat_ConvertPixel16(c.pixel, c.format, c.key_on, c.key), c.rgba) << c.name;
}

// The refused second begin leaves the first scene open, so a single EndScene still succeeds and
// closes it.
TEST_F(Direct3DObjects, BeginSceneTwiceIsAFatalRendererError) {
  D3DDevice* device = scene_.device;
  ASSERT_EQ(device->lpVtbl->BeginScene(device), S_OK);
  EXPECT_EQ(device->segment_open, 1u);
  EXPECT_EQ(device->lpVtbl->BeginScene(device), E_FAIL);
  EXPECT_TRUE(RaisedRendererError("Direct3D scene begin"));
  EXPECT_EQ(device->lpVtbl->EndScene(device), S_OK);
  EXPECT_EQ(device->in_scene, 0u);
}

// The fixture opens no scene by itself, so this EndScene has nothing to close. It must fail with a
// renderer error that names the step.
TEST_F(Direct3DObjects, EndSceneOutsideASceneIsAFatalRendererError) {
  EXPECT_EQ(scene_.device->lpVtbl->EndScene(scene_.device), E_FAIL);
  EXPECT_TRUE(RaisedRendererError("Direct3D scene end"));
}

// While rendering is suppressed a scene still counts as begun, but no GPU segment opens. Execute
// keeps applying the render states, since the device would otherwise hold stale ones when drawing
// resumes.
TEST_F(Direct3DObjects, WhileSuppressedASceneOnlyFollowsTheRenderStates) {
  D3DDevice* device = scene_.device;
  OstrelDx5_SetClassicFlightRenderingSuppressed(1);
  ASSERT_EQ(device->lpVtbl->BeginScene(device), S_OK);
  EXPECT_EQ(device->in_scene, 1u);
  EXPECT_EQ(device->segment_open, 0u);
  ExecuteBufferWriter writer;
  // Rectangles stand before and after the state changes, to show that both are skipped and that
  // skipping the first does not keep the states behind it from being read.
  writer.Rectangle(0, 0, 8, 8, 0.5f, 0xFFFF0000);
  writer.States({{D3DRENDERSTATE_TEXTUREHANDLE, 3}, {D3DRENDERSTATE_ALPHABLENDENABLE, 1}});
  writer.Rectangle(0, 0, 8, 8, 0.5f, 0xFFFF0000);
  writer.Exit();
  ASSERT_EQ(scene_.Execute(writer), S_OK);
  EXPECT_EQ(device->state.texture_handle, 3u);
  EXPECT_EQ(device->state.draw.blending, 1u);
  EXPECT_EQ(device->batch.draw_count, 0u);
  EXPECT_EQ(device->segment_open, 0u);
  ASSERT_EQ(device->lpVtbl->EndScene(device), S_OK);
  EXPECT_EQ(scene_.back->gpu_newer, 0u);  // nothing was drawn
  EXPECT_TRUE(RendererErrors().empty());
}

// Follows a depth clear along its path. Clear2 just notes it on the back surface, BeginScene moves
// it to the device, and EndScene leaves it used up. The segment's viewport is taken from the
// viewport object at BeginScene.
TEST_F(Direct3DObjects, AViewportDepthClearIsTakenByTheNextSceneSegment) {
  D3DDevice* device = scene_.device;
  D3DViewport* viewport = scene_.viewport;
  ASSERT_EQ(viewport->lpVtbl->Clear2(viewport, 0, nullptr, D3DCLEAR_TARGET, 0, 0.75f, 0), S_OK);
  EXPECT_EQ(scene_.back->depth_clear_pending, 0u);  // no Z flag
  ASSERT_EQ(viewport->lpVtbl->Clear2(viewport, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.75f, 0), S_OK);
  EXPECT_EQ(scene_.back->depth_clear_pending, 1u);
  EXPECT_EQ(scene_.back->depth_clear_value, 0.75f);
  // The four values differ from each other and from the surface's 64 x 64, so a swapped field or a
  // fallback to the full surface would show.
  D3DVIEWPORT rect = {};
  rect.dwSize = sizeof rect;
  rect.dwX = 4;
  rect.dwY = 6;
  rect.dwWidth = 20;
  rect.dwHeight = 10;
  ASSERT_EQ(viewport->lpVtbl->SetViewport(viewport, &rect), S_OK);
  ASSERT_EQ(device->lpVtbl->BeginScene(device), S_OK);
  EXPECT_EQ(device->depth_clear_pending, 1u);
  EXPECT_EQ(device->depth_clear_value, 0.75f);
  // The request is moved, not copied. If it stayed on the surface, a later scene would clear the
  // depth a second time.
  EXPECT_EQ(scene_.back->depth_clear_pending, 0u);
  EXPECT_EQ(device->segment_viewport[0], 4);
  EXPECT_EQ(device->segment_viewport[1], 6);
  EXPECT_EQ(device->segment_viewport[2], 20);
  EXPECT_EQ(device->segment_viewport[3], 10);
  ASSERT_EQ(device->lpVtbl->EndScene(device), S_OK);
  EXPECT_EQ(device->depth_clear_pending, 0u);
  // The scene held no rectangles, yet ending its segment marks the GPU copy as the newer one. A
  // suppressed scene leaves this flag at 0.
  EXPECT_EQ(scene_.back->gpu_newer, 1u);

  // Without a viewport the segment covers the surface.
  ASSERT_EQ(device->lpVtbl->DeleteViewport(device, viewport), S_OK);
  EXPECT_EQ(device->viewport, nullptr);
  EXPECT_EQ(viewport->device, nullptr);
  ASSERT_EQ(device->lpVtbl->BeginScene(device), S_OK);
  EXPECT_EQ(device->segment_viewport[2], 64);
  EXPECT_EQ(device->segment_viewport[3], 64);
  ASSERT_EQ(device->lpVtbl->EndScene(device), S_OK);
  EXPECT_TRUE(RendererErrors().empty());
}

TEST_F(Direct3DObjects, TheEnumerationsDescribeTheEmulatedDeviceAndStopWhenAsked) {
  // Collects what the callbacks receive. The callbacks are passed as plain function pointers and
  // cannot capture, so they reach this record through the context argument. The default of 99 is
  // more than the number of formats, so the first enumeration runs to its end.
  struct Seen {
    std::vector<D3DDEVICEDESC> devices;
    std::string name, description;
    std::vector<DDSURFACEDESC> formats;
    int stop_after = 99;
  } seen;
  // Cancels after its first call. That call stores two descriptions, hardware and emulation, so
  // exactly two entries mean that it ran once.
  auto on_device = [](GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC emulation,
                      LPVOID context) -> HRESULT {
    Seen* s = (Seen*)context;
    EXPECT_TRUE(IsEqualGUID(*guid, IID_IDirect3DHALDevice));
    s->description = description;
    s->name = name;
    s->devices.push_back(*hardware);
    s->devices.push_back(*emulation);
    return DDENUMRET_CANCEL;
  };
  ASSERT_EQ(scene_.d3d->lpVtbl->EnumDevices(scene_.d3d, on_device, &seen), S_OK);
  EXPECT_EQ(scene_.d3d->lpVtbl->EnumDevices(scene_.d3d, nullptr, &seen), E_INVALIDARG);
  ASSERT_EQ(seen.devices.size(), 2u);
  EXPECT_EQ(seen.name, "Ostrel HAL");
  EXPECT_EQ(seen.description, "Ostrel Direct3D HAL device");
  // Both descriptions have to pass the same checks. The sizes 252 and 56 are written as numbers to
  // pin the layout of the structures, which sizeof would not do.
  for (const D3DDEVICEDESC& d : seen.devices) {
    EXPECT_EQ(d.dwSize, 252u);
    EXPECT_EQ(d.dcmColorModel, 2u);
    EXPECT_EQ(d.dpcTriCaps.dwSize, 56u);
    EXPECT_EQ(d.dpcTriCaps.dwZCmpCaps, 0xFFu);
    EXPECT_EQ(d.dpcTriCaps.dwShadeCaps, 0x4000u);
    EXPECT_EQ(d.dpcTriCaps.dwTextureCaps, 0xDu);
    EXPECT_EQ(d.dpcTriCaps.dwTextureFilterCaps, 0x1Au);
    EXPECT_EQ(d.dpcTriCaps.dwTextureBlendCaps, 0x8u);
    EXPECT_EQ(d.dpcTriCaps.dwTextureAddressCaps, 0x5u);
    EXPECT_EQ(d.dpcLineCaps.dwSize, 0u);
    EXPECT_EQ(d.dwDeviceRenderBitDepth, 0x400u);
    EXPECT_EQ(d.dwDeviceZBufferBitDepth, 0x400u);
    EXPECT_EQ(d.dwMaxBufferSize, 65536u);
    EXPECT_EQ(d.dwMaxVertexCount, 8192u);
  }

  auto on_format = [](LPDDSURFACEDESC desc, LPVOID context) -> HRESULT {
    Seen* s = (Seen*)context;
    s->formats.push_back(*desc);
    // The size is tested after the new entry is stored. With stop_after = 2 the first call sees
    // size 1 and goes on, and the second sees size 2 and cancels, leaving two formats.
    return (int)s->formats.size() >= s->stop_after ? DDENUMRET_CANCEL : DDENUMRET_OK;
  };
  D3DDevice* device = scene_.device;
  ASSERT_EQ(device->lpVtbl->EnumTextureFormats(device, on_format, &seen), S_OK);
  ASSERT_EQ(seen.formats.size(), 4u);
  struct Expected {
    DWORD flags, bits, red, green, blue, alpha;
  };
  // The order matters, as a caller may take the first format that suits it. The two formats with
  // an alpha mask report flags 0x41, the one without 0x40; the 8-bit format has no masks.
  const Expected expected[] = {{0x40, 16, 0xF800, 0x07E0, 0x001F, 0},
                               {0x41, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
                               {0x41, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
                               {0x60, 8, 0, 0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    const DDSURFACEDESC& d = seen.formats[i];
    EXPECT_EQ(d.dwSize, 108u);
    EXPECT_EQ(d.dwFlags, 0x1001u);
    EXPECT_EQ(d.ddsCaps.dwCaps, 0x1000u);
    EXPECT_EQ(d.ddpfPixelFormat.dwSize, 32u);
    EXPECT_EQ(d.ddpfPixelFormat.dwFlags, expected[i].flags) << i;
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, expected[i].bits) << i;
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, expected[i].red) << i;
    EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, expected[i].green) << i;
    EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, expected[i].blue) << i;
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, expected[i].alpha) << i;
  }
  // The callback appends, so the four formats of the first run must go before the second run is
  // counted.
  seen.formats.clear();
  seen.stop_after = 2;
  ASSERT_EQ(device->lpVtbl->EnumTextureFormats(device, on_format, &seen), S_OK);
  EXPECT_EQ(seen.formats.size(), 2u);
  EXPECT_EQ(device->lpVtbl->EnumTextureFormats(device, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Direct3DObjects, CallsWithoutTheirRecordsAreRefused) {
  D3DDevice* device = scene_.device;
  D3DEXECUTEBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  D3DExecBuf* buffer = nullptr;
  D3DViewport* viewport = nullptr;
  struct Case {
    const char* name;
    HRESULT result;
  };
  // The calls run while this array is being filled, from top to bottom. The loop below merely
  // compares the stored results.
  const Case cases[] = {
      {"CreateViewport without out", scene_.d3d->lpVtbl->CreateViewport(scene_.d3d, nullptr, nullptr)},
      {"CreateExecuteBuffer without description",
       device->lpVtbl->CreateExecuteBuffer(device, nullptr, &buffer, nullptr)},
      {"CreateExecuteBuffer without out", device->lpVtbl->CreateExecuteBuffer(device, &desc, nullptr, nullptr)},
      {"Execute without buffer", device->lpVtbl->Execute(device, nullptr, nullptr, 0)},
      {"SetViewport without record", scene_.viewport->lpVtbl->SetViewport(scene_.viewport, nullptr)},
      {"D3D from DirectDraw without out", scene_.ddraw->lpVtbl->QueryInterface(scene_.ddraw, &IID_IDirect3D, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, E_INVALIDARG) << c.name;
  EXPECT_EQ(viewport, nullptr);
  // The call without a description did get a valid out pointer, and must have left it null.
  EXPECT_EQ(buffer, nullptr);

  // A buffer of 0 bytes has no memory; its execute data is copied as given.
  ASSERT_EQ(device->lpVtbl->CreateExecuteBuffer(device, &desc, &buffer, nullptr), S_OK);
  // lpData starts non-null, so the null seen after Lock was written by the call.
  D3DEXECUTEBUFFERDESC locked = {};
  locked.lpData = &locked;
  ASSERT_EQ(buffer->lpVtbl->Lock(buffer, &locked), S_OK);
  EXPECT_EQ(locked.lpData, nullptr);
  EXPECT_EQ(locked.dwBufferSize, 0u);
  EXPECT_EQ(buffer->lpVtbl->Lock(buffer, nullptr), E_INVALIDARG);
  EXPECT_EQ(buffer->lpVtbl->SetExecuteData(buffer, nullptr), E_INVALIDARG);
  D3DEXECUTEDATA data = {};
  // Four different values, so that two fields exchanged in the copy would be noticed.
  data.dwVertexOffset = 1;
  data.dwVertexCount = 2;
  data.dwInstructionOffset = 3;
  data.dwInstructionLength = 4;
  ASSERT_EQ(buffer->lpVtbl->SetExecuteData(buffer, &data), S_OK);
  EXPECT_EQ(buffer->vertex_offset, 1u);
  EXPECT_EQ(buffer->vertex_count, 2u);
  EXPECT_EQ(buffer->instruction_offset, 3u);
  EXPECT_EQ(buffer->instruction_length, 4u);
  buffer->lpVtbl->Release(buffer);
}

// Devices, viewports and textures end in any order without leaking their
// GPU textures or touching freed objects.
TEST_F(Direct3DObjects, ObjectsEndInEveryOrder) {
  // Bit 0: the device goes first; bit 1: a texture never handed to a device
  // goes first.
  for (int order = 0; order < 4; ++order) {
    // Each pass makes its own device on the shared back surface. The release orders are: 0 kept,
    // viewport, device, loose; 1 device, viewport, kept, loose; 2 loose, kept, viewport, device; 3
    // loose, device, viewport, kept.
    D3DDevice* device = nullptr;
    ASSERT_EQ(scene_.back->lpVtbl->QueryInterface(scene_.back, &IID_IDirect3DHALDevice, (LPVOID*)&device), S_OK);
    D3DViewport* viewport = nullptr;
    ASSERT_EQ(scene_.d3d->lpVtbl->CreateViewport(scene_.d3d, &viewport, nullptr), S_OK);
    ASSERT_EQ(device->lpVtbl->AddViewport(device, viewport), S_OK);
    D3DTexture* kept = MakeTexture(scene_.ddraw, 2, 2, Format8(), [](DWORD x, DWORD) { return x; });
    D3DTexture* loose = MakeTexture(scene_.ddraw, 2, 2, Format8(), [](DWORD x, DWORD) { return x; });
    D3DTEXTUREHANDLE handle = 0;
    ASSERT_EQ(kept->lpVtbl->GetHandle(kept, device, &handle), S_OK);
    ASSERT_EQ(kept->lpVtbl->Load(kept, kept), S_OK);
    // A load works without a handle, so this texture owns a GPU copy that no device table knows
    // of.
    ASSERT_EQ(loose->lpVtbl->Load(loose, loose), S_OK);
    if (order & 2) loose->lpVtbl->Release(loose);
    if (order & 1) {
      // A device that goes first must detach what refers to it. It clears the links in the
      // viewport and the texture and takes the texture's GPU copy along, so their own releases
      // later find nothing to follow back.
      device->lpVtbl->Release(device);
      EXPECT_EQ(viewport->device, nullptr);
      EXPECT_EQ(kept->device, nullptr);
      EXPECT_EQ(kept->gpu, nullptr);
      viewport->lpVtbl->Release(viewport);
      kept->lpVtbl->Release(kept);
    } else {
      // In the other direction, the texture and the viewport clear their places in the device,
      // which is still alive.
      kept->lpVtbl->Release(kept);
      viewport->lpVtbl->Release(viewport);
      EXPECT_EQ(device->viewport, nullptr);
      EXPECT_EQ(device->textures[handle], nullptr) << "the texture took its GPU copy";
      device->lpVtbl->Release(device);
    }
    if (!(order & 2)) loose->lpVtbl->Release(loose);
  }
  // A texture that moves to another device is dropped from the first one's table.
  D3DDevice* other = nullptr;
  ASSERT_EQ(scene_.back->lpVtbl->QueryInterface(scene_.back, &IID_IDirect3DHALDevice, (LPVOID*)&other), S_OK);
  D3DTexture* moving = MakeTexture(scene_.ddraw, 2, 2, Format8(), [](DWORD x, DWORD) { return x; });
  D3DTEXTUREHANDLE first = 0, second = 0;
  ASSERT_EQ(moving->lpVtbl->GetHandle(moving, scene_.device, &first), S_OK);
  ASSERT_EQ(moving->lpVtbl->Load(moving, moving), S_OK);
  // Asking another device for a handle moves the texture without a new load: the same GPU texture
  // leaves the first table and appears in the second.
  ASSERT_EQ(moving->lpVtbl->GetHandle(moving, other, &second), S_OK);
  EXPECT_EQ(scene_.device->textures[first], nullptr);
  EXPECT_EQ(other->textures[second], moving->gpu);
  // The texture now belongs to this device, so its GPU copy ends here and not with the scene's
  // device.
  other->lpVtbl->Release(other);
  EXPECT_EQ(moving->gpu, nullptr);
  moving->lpVtbl->Release(moving);
  EXPECT_TRUE(RendererErrors().empty());
}

}  // namespace
