// The Direct3D start-up over a recording fake of the published interfaces:
// device scoring, the device and its objects, the initial render states,
// the Z clear, the teardown and every fallback to the software mode.
#include "game98/render/std3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "direct3d_fake.h"
#include "game98/flight/storage_folders.h"
#include "game98/render/render_scene.h"
#include "game98/render/std3d_texture.h"
#include "game98/world/flight_display.h"
#include "port/present/display.h"
#include "port/session/startup.h"
#include "support/ostrel_fixture.h"

using vantis_test::Direct3DFake;

namespace {

void ResetLayer() { vantis_test::ResetDirect3DLayer(); }

// Each test starts with the layer reset, a 64 x 48 fake display and the Direct3D mode requested,
// but with no device open, so a test can alter the fake's device before it calls BringUp. TearDown
// runs before fake_ is destroyed, so the layer lets go of the fake's interfaces while they still
// exist.
class Std3DStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayer();
    fake_.MakeDisplay(64, 48);
    g_useHardware3D = 1;
    g_flightResolutionMode = KS_FLIGHT_MODE_DIRECT3D;
  }
  void TearDown() override { ResetLayer(); }

  // The bring-up; true when the hardware path is live.
  bool BringUp() {
    Renderer_InitD3DDevice();
    // The bring-up reports through globals: a fallback clears g_useHardware3D, so both flags must
    // be set for the hardware path to count as live.
    return g_useHardware3D && g_std3DDeviceOpen;
  }
  // A fallback is complete when the hardware flag is off, the mode has become the 640 x 480
  // software one, the device is marked closed and none of the five interface pointers is left set.
  // A pointer that stayed behind would let later code draw through a released object.
  bool FellBack() const {
    return g_useHardware3D == 0 && g_flightResolutionMode == KS_FLIGHT_MODE_640x480x16 && !g_std3DDeviceOpen &&
           !g_lpD3D && !g_d3dDevice && !g_d3dViewport && !g_d3dExecuteBuffer && !g_std3DZBufferSurface;
  }

  Direct3DFake fake_;
};

// Fields not named here stay zero. The colour models are Direct3D's mask: 1 is the mono (ramp)
// model, 2 is RGB, and 3 is both.
Std3DDevice Device(int hardware, int perspective, int z, int models) {
  Std3DDevice d = {};
  d.isHardware = hardware;
  d.perspective = perspective;
  d.hasZ = z;
  d.colourModels = models;
  return d;
}

}  // namespace

TEST(Std3DDevices, TheBestDeviceIsTheFirstExactMatchOrElseTheFirstOfTheHighestScore) {
  const Std3DDevice request = Device(1, 1, 1, 2);
  struct Case {
    const char* name;
    std::vector<Std3DDevice> devices;
    int32_t chosen;
  };
  // The rows fix the ranking: without Z a device scores 1, without RGB 2, and a software device
  // with the rest 3, so hardware alone does not win. Index 0 also comes back when nothing scores
  // and when the list is empty, so a result of 0 does not prove that a usable device exists; the
  // bring-up has to reject those cases itself.
  const Case cases[] = {
      {"an exact match", {Device(1, 1, 1, 3)}, 0},
      {"the exact match after a software device", {Device(0, 1, 1, 2), Device(1, 1, 1, 2)}, 1},
      {"only a software device: scores 3", {Device(0, 1, 1, 2)}, 0},
      {"no perspective: no score at all", {Device(1, 0, 1, 2)}, 0},
      {"no Z scores 1, no RGB scores 2", {Device(1, 1, 0, 2), Device(1, 1, 1, 1)}, 1},
      {"a software device beats one without RGB", {Device(1, 1, 1, 1), Device(0, 1, 1, 2)}, 1},
      {"equal scores: the first wins", {Device(1, 1, 0, 2), Device(1, 1, 0, 2)}, 0},
      {"no device", {}, 0},
  };
  for (const Case& c : cases) {
    // The table is filled by hand instead of by enumeration. Entries past the count keep the
    // devices of earlier rows, so the selection must stop at the count; the last row, with no
    // device, runs over such leftovers.
    g_std3DNumDevices = (int32_t)c.devices.size();
    for (size_t i = 0; i < c.devices.size(); ++i) g_std3DDevices[i] = c.devices[i];
    EXPECT_EQ(std3D_SelectBestDevice(&request), c.chosen) << c.name;
  }
  // The table is global, so its count goes back to zero for the tests that follow.
  g_std3DNumDevices = 0;
}

TEST(Std3DDevices, ColourFormatsAndResultNames) {
  struct Format {
    DDPIXELFORMAT pixel;
    Std3DColorInfo info;
  };
  auto pixel = [](DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
    DDPIXELFORMAT f = {};
    f.dwSize = sizeof f;
    f.dwFlags = flags;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r, f.dwGBitMask = g, f.dwBBitMask = b, f.dwRGBAlphaBitMask = a;
    return f;
  };
  // After the kind (0 palette, 1 RGB, 2 RGB with alpha) and the bit count come the widths of red,
  // green and blue, their shifts, and the bits each loses from 8; alpha's width, shift and loss
  // close the row. Red mask 0xF800 has 5 bits starting at bit 11 and loses 8 - 5 = 3; alpha mask
  // 0x8000 has 1 bit at 15 and loses 7. The palette row sets the RGB flag too, and the palette
  // wins.
  const Format formats[] = {
      {pixel(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0), {1, 16, 5, 6, 5, 11, 5, 0, 3, 2, 3, 0, 0, 0}},
      {pixel(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000), {2, 16, 5, 5, 5, 10, 5, 0, 3, 3, 3, 1, 15, 7}},
      {pixel(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000), {2, 16, 4, 4, 4, 8, 4, 0, 4, 4, 4, 4, 12, 4}},
      {pixel(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0), {1, 32, 8, 8, 8, 16, 8, 0, 0, 0, 0, 0, 0, 0}},
      {pixel(DDPF_PALETTEINDEXED8 | DDPF_RGB, 8, 0, 0, 0, 0), {0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Format& f : formats) {
    Std3DColorInfo info = std3D_ColorInfoFromPixelFormat(f.pixel);
    // The comparison covers the whole record byte for byte, so a field added to Std3DColorInfo
    // takes part at once, with zero expected in rows that do not name it.
    EXPECT_EQ(std::memcmp(&info, &f.info, sizeof info), 0) << std::hex << f.pixel.dwRBitMask;
  }

  // E_INVALIDARG and DDERR_INVALIDPARAMS are one value, hence the DirectDraw name for it. A code
  // outside the table must still give a printable string, not null.
  const std::pair<HRESULT, const char*> names[] = {
      {0, "D3D_OK"},
      {DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
      {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
      {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
      {E_INVALIDARG, "DDERR_INVALIDPARAMS"},
      {(HRESULT)0x887602FBu, "D3DERR_SCENE_END_FAILED"},
      {(HRESULT)0x8876024Eu, "DDERR_UNSUPPORTEDMODE"},
      {(HRESULT)0x88760001u, "Unknown Error"},
  };
  for (const auto& [code, name] : names) EXPECT_STREQ(std3D_ErrorName(code), name) << std::hex << code;
}

TEST_F(Std3DStartup, TheEmulatedDeviceOpensWithItsZBufferViewportBufferAndInitialStates) {
  ASSERT_TRUE(BringUp());
  EXPECT_EQ(g_std3DNumDevices, 1);
  EXPECT_EQ(g_std3DDevices[0].isHardware, 1);
  EXPECT_STREQ(g_std3DDevices[0].name, "fake");
  EXPECT_EQ(g_flightResolutionMode, KS_FLIGHT_MODE_DIRECT3D);

  // The Z buffer: 16 bits in video memory, attached to the back buffer and
  // found there again.
  ASSERT_NE(g_std3DZBufferSurface, nullptr);
  // The Z buffer has to hang on the back buffer, the surface the device renders to, or depth
  // testing has nothing to work on.
  EXPECT_EQ(fake_.State(fake_.back())->attached, g_std3DZBufferSurface);
  EXPECT_EQ(fake_.State(g_std3DZBufferSurface)->caps, (DWORD)(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY));
  EXPECT_EQ(fake_.State(g_std3DZBufferSurface)->zDepth, 16u);
  EXPECT_EQ(fake_.State(g_std3DZBufferSurface)->width, 64u);
  EXPECT_EQ(g_std3DZCmpMask, (uint32_t)D3DPCMPCAPS_GREATER);

  // The viewport over the whole target, Z range 0 .. 0.
  EXPECT_EQ(fake_.viewport.dwSize, 44u);
  EXPECT_EQ(fake_.viewport.dwWidth, 64u);
  EXPECT_EQ(fake_.viewport.dwHeight, 48u);
  // The scales are half the target's size, 64 / 2 and 48 / 2, so that with a maximum of 1 the
  // range -1 to 1 spans the whole width and height.
  EXPECT_EQ(fake_.viewport.dvScaleX, 32.0f);
  EXPECT_EQ(fake_.viewport.dvScaleY, 24.0f);
  EXPECT_EQ(fake_.viewport.dvMaxX, 1.0f);
  EXPECT_EQ(fake_.viewport.dvMaxY, 1.0f);
  EXPECT_EQ(fake_.viewport.dvMaxZ, 0.0f);

  // The execute buffer of the device's size, a batch of 512 vertices.
  EXPECT_EQ(fake_.Count("CreateExecuteBuffer 65536"), 1);
  EXPECT_EQ(g_std3DExecBufSize, 65536u);
  // At 32 bytes a vertex, 512 vertices take 16,384 of the 65,536 bytes, which leaves 49,152 for
  // the instruction stream behind them.
  EXPECT_EQ(g_std3DExecBufMaxVerts, 512);

  // The initial states: one 208-byte stream, in one scene, unclipped.
  ASSERT_EQ(fake_.executes.size(), 1u);
  const vantis_test::FakeExecute& initial = fake_.executes[0];
  // The initial states go through a small buffer of their own, not the 65,536-byte one that
  // carries the batches.
  EXPECT_EQ(initial.bufferSize, 4096u);
  EXPECT_EQ(initial.flags, (DWORD)D3DEXECUTE_UNCLIPPED);
  EXPECT_EQ(initial.data.dwSize, 48u);
  EXPECT_EQ(initial.data.dwVertexCount, 0u);
  EXPECT_EQ(initial.data.dwInstructionOffset, 0u);
  // A 4-byte instruction header, 25 state records of 8 bytes and the 4-byte exit: 4 + 200 + 4 =
  // 208. A state added to the start-up moves this length, the count of 25 and the table below
  // together.
  EXPECT_EQ(initial.data.dwInstructionLength, 208u);
  std::vector<vantis_test::DecodedInstruction> code = vantis_test::DecodeInstructions(initial.instructions);
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(code[0].opcode, D3DOP_STATERENDER);
  EXPECT_EQ(code[0].size, 8);
  ASSERT_EQ(code[0].count, 25);
  EXPECT_EQ(code[1].opcode, D3DOP_EXIT);
  // The comparison is by position, so the order of the states counts as well as their values. The
  // Z function must agree with the compare chosen from the device's capabilities, here GREATER.
  const std::pair<DWORD, DWORD> states[25] = {
      {D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1}, {D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR},
      {D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR}, {D3DRENDERSTATE_SUBPIXEL, 1},
      {D3DRENDERSTATE_SUBPIXELX, 1}, {D3DRENDERSTATE_WRAPU, 0},
      {D3DRENDERSTATE_WRAPV, 0}, {D3DRENDERSTATE_ALPHABLENDENABLE, 0},
      {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE}, {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
      {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}, {D3DRENDERSTATE_ALPHATESTENABLE, 1},
      {D3DRENDERSTATE_ALPHAFUNC, D3DCMP_NOTEQUAL}, {D3DRENDERSTATE_STIPPLEDALPHA, 0},
      {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRENDERSTATE_MONOENABLE, 1},
      {D3DRENDERSTATE_SPECULARENABLE, 0}, {D3DRENDERSTATE_FOGENABLE, 0},
      {D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID}, {D3DRENDERSTATE_DITHERENABLE, 1},
      {D3DRENDERSTATE_ANTIALIAS, 0}, {D3DRENDERSTATE_ZENABLE, 1},
      {D3DRENDERSTATE_ZWRITEENABLE, 1}, {D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER},
      {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
  };
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(code[0].State(i).drstRenderStateType, states[i].first) << i;
    EXPECT_EQ(code[0].State(i).dwArg[0], states[i].second) << "state " << states[i].first;
  }
  // The word must describe what the device was just sent, because later batches write states only
  // for bits that differ from it. A word out of step would leave a needed state unwritten.
  EXPECT_EQ(g_d3dStateFlags, (uint32_t)STD3D_DEFAULT_CAPS);
  EXPECT_EQ(fake_.Count("Release buffer"), 1) << "the initial-state buffer is released";

  // The formats: 5-6-5 opaque, 1-5-5-5 transparent.
  EXPECT_EQ(g_std3DNumTextureFormats, 4);
  EXPECT_EQ(g_pFmtRGB565, &g_std3DTextureFormats[0]);
  EXPECT_EQ(g_pFmtRGBA1555, &g_std3DTextureFormats[1]);

  // The scene renderer's description has to repeat what the bring-up settled on: the same capacity
  // and buffer size, a GREATER compare and the 5-6-5 opaque format.
  RenderSceneDevice scene = {};
  std3D_DescribeDevice(&scene);
  EXPECT_EQ(scene.deferred, 0);
  EXPECT_EQ(scene.maxVertices, 512);
  EXPECT_EQ(scene.executeBufferBytes, 65536u);
  EXPECT_EQ(scene.depthCompareLess, 0);
  EXPECT_EQ(scene.opaqueFormat555, 0);

  // A GREATER compare clears to 0.
  EXPECT_EQ(std3D_ClearZBuffer(), 1);
  EXPECT_EQ(fake_.State(g_std3DZBufferSurface)->depthFills, 1);
  EXPECT_EQ(fake_.State(g_std3DZBufferSurface)->depthFill, 0);

  // The teardown in the order the display uses leaves nothing behind.
  std3D_DetachAndReleaseZBufferSurface();
  std3D_Close();
  std3D_Shutdown();
  EXPECT_EQ(fake_.State(fake_.back())->attached, nullptr);
  EXPECT_EQ(fake_.LiveObjects(), 0);
  std3D_Close();  // a closed layer: nothing
  EXPECT_EQ(g_std3DDeviceOpen, 0);
}

TEST_F(Std3DStartup, TheBufferSizeAndVertexCapacityFollowTheDeviceWithinTheirLimits) {
  struct Case {
    DWORD max_buffer, max_vertices;
    uint32_t size;
    int32_t vertices;
  };
  // A zero from the device means no stated limit and gives the full 65,536 bytes and 512 vertices.
  // A smaller figure is taken as it is, down to a single vertex, while 9000 vertices are cut to
  // 512.
  const Case cases[] = {{0, 0, 65536, 512}, {32768, 9000, 32768, 512}, {65536, 300, 65536, 300}, {65536, 1, 65536, 1}};
  for (const Case& c : cases) {
    fake_.devices[0].hardware.dwMaxBufferSize = c.max_buffer;
    fake_.devices[0].hardware.dwMaxVertexCount = c.max_vertices;
    g_useHardware3D = 1;
    ASSERT_TRUE(BringUp()) << c.max_buffer;
    EXPECT_EQ(g_std3DExecBufSize, c.size);
    EXPECT_EQ(g_std3DExecBufMaxVerts, c.vertices);
    EXPECT_EQ(fake_.Count("CreateExecuteBuffer " + std::to_string(c.size)), 1);
    ResetLayer();
    // The call record outlives the reset. Three of the rows create a buffer of 65,536 bytes, so
    // without this the count of one would fail from the second of them on.
    fake_.calls.clear();
  }
}

TEST_F(Std3DStartup, ADeviceWithOnlyALessCompareClearsItsZBufferToTheFarEndAndRestoresALostOne) {
  fake_.devices[0].hardware.dpcTriCaps.dwZCmpCaps = D3DPCMPCAPS_LESS | D3DPCMPCAPS_LESSEQUAL;
  // Offered both depths, the layer takes 32 bits over 16.
  fake_.devices[0].hardware.dwDeviceZBufferBitDepth = DDBD_32 | DDBD_16;
  ASSERT_TRUE(BringUp());
  EXPECT_EQ(g_std3DZCmpMask, (uint32_t)D3DPCMPCAPS_LESS);
  EXPECT_EQ(fake_.State(g_std3DZBufferSurface)->zDepth, 32u);
  RenderSceneDevice scene = {};
  std3D_DescribeDevice(&scene);
  EXPECT_EQ(scene.depthCompareLess, 1);

  EXPECT_EQ(std3D_ClearZBuffer(), 1);
  // Under LESS a pixel passes when its depth is smaller than the stored one, so the clear must
  // leave a large value; the 0 used with GREATER would reject everything.
  EXPECT_EQ(fake_.State(g_std3DZBufferSurface)->depthFill, 0xFFFF);

  // The counts below run on from the clear above, which made the first Blt, and an armed failure
  // stays armed. Here the second Blt fails as lost, the surface is restored once, and the third
  // Blt fails again: the clear gives up after one retry instead of looping.
  fake_.Fail("Blt", DDERR_SURFACELOST);
  EXPECT_EQ(std3D_ClearZBuffer(), 0) << "lost again after the restore";
  EXPECT_EQ(fake_.Count("Restore"), 1);
  EXPECT_EQ(fake_.Count("Blt"), 3);
  fake_.Fail("Restore", DDERR_SURFACELOST);
  EXPECT_EQ(std3D_ClearZBuffer(), 0);
  EXPECT_EQ(fake_.Count("Blt"), 4) << "no blit after a failed restore";
  // An error other than a lost surface is not worth a restore, so the Restore count stays at the 2
  // reached by the previous clear.
  fake_.Fail("Blt", DDERR_GENERIC);
  EXPECT_EQ(std3D_ClearZBuffer(), 0);
  EXPECT_EQ(fake_.Count("Restore"), 2);
}

// Every step that can fail leaves the software frame in charge and no
// object of the layer alive. A failed device or execute-buffer creation is
// among them: taken as an open device, it would leave the flight drawing
// through objects that do not exist.
TEST_F(Std3DStartup, AnyFailedStepFallsBackToTheSoftwareModeAndLeavesNothingAlive) {
  // A row breaks one step, either by making the named call of the fake fail or by changing what
  // the fake offers beforehand. The rows that name a call cover the creation of each object, so
  // the cleanup is tried with different amounts already built.
  struct Case {
    const char* name;
    const char* call;  // the call made to fail, or null
    std::function<void(Direct3DFake&)> arrange;
  };
  const Case cases[] = {
      {"no DirectDraw object", nullptr, [](Direct3DFake&) { g_flightDirectDraw = nullptr; }},
      {"no Direct3D object", "QueryInterface Direct3D", nullptr},
      {"the enumeration fails", "EnumDevices", nullptr},
      {"no device", nullptr, [](Direct3DFake& f) { f.devices.clear(); }},
      {"a device without perspective",
       nullptr,
       [](Direct3DFake& f) { f.devices[0].hardware.dpcTriCaps.dwTextureCaps &= ~(DWORD)D3DPTEXTURECAPS_PERSPECTIVE; }},
      {"a device without a Z buffer", nullptr, [](Direct3DFake& f) { f.devices[0].hardware.dwDeviceZBufferBitDepth = 0; }},
      {"a Z depth of neither 8, 16 nor 32 bits",
       nullptr,
       [](Direct3DFake& f) { f.devices[0].hardware.dwDeviceZBufferBitDepth = DDBD_24; }},
      {"the software description of a device without a colour model",
       nullptr,
       [](Direct3DFake& f) {
         f.devices[0].hardware.dcmColorModel = 0;
       }},
      {"the Z buffer surface", "CreateSurface zbuffer", nullptr},
      {"the Z buffer attachment", "AddAttachedSurface", nullptr},
      {"the Z buffer description", "GetSurfaceDesc", nullptr},
      {"the device", "QueryInterface device", nullptr},
      {"the texture formats", "EnumTextureFormats", nullptr},
      {"no texture format", nullptr, [](Direct3DFake& f) { f.textureFormats.clear(); }},
      {"the viewport", "CreateViewport", nullptr},
      {"the viewport's attachment", "AddViewport", nullptr},
      {"the viewport's rectangle", "SetViewport", nullptr},
      {"the initial-state buffer", "CreateExecuteBuffer 4096", nullptr},
      {"the initial-state buffer's lock", "Lock buffer", nullptr},
      {"the execute buffer", "CreateExecuteBuffer 65536", nullptr},
      {"the attached Z buffer is not found", "GetAttachedSurface", nullptr},
  };
  for (const Case& c : cases) {
    Direct3DFake& f = fake_;
    // Earlier rows may have edited or emptied these lists, so both are rebuilt for each row. The
    // software description gets the RGB model so that the row without a hardware colour model has
    // a description to fall back on and is refused for being software.
    f.devices = {{IID_IDirect3DHALDevice, vantis_test::FakeHardwareDescription(), vantis_test::FakeHardwareDescription()}};
    f.devices[0].emulation.dcmColorModel = D3DCOLOR_RGB;
    f.textureFormats = {vantis_test::FakeTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0)};
    f.ClearFailures();
    if (c.call) f.Fail(c.call, DDERR_GENERIC);
    if (c.arrange) c.arrange(f);
    // The previous row's fallback left both of these at the values FellBack looks for. Without
    // setting them again, a bring-up that did nothing would pass.
    g_useHardware3D = 1;
    g_flightResolutionMode = KS_FLIGHT_MODE_DIRECT3D;
    Renderer_InitD3DDevice();
    // The device whose hardware description names no colour model is taken
    // by its software description, which is no hardware device.
    EXPECT_TRUE(FellBack()) << c.name;
    EXPECT_EQ(f.LiveObjects(), 0) << c.name;
    // The back buffer outlives the layer, so a Z buffer still attached to it would be left behind
    // even with the layer's own pointers cleared.
    EXPECT_EQ(f.State(f.back())->attached, nullptr) << c.name;
    // The first row nulled this pointer; without putting it back, the later rows would all fail
    // for want of DirectDraw and never reach the step they name.
    g_flightDirectDraw = f.ddraw();
    ResetLayer();
  }
}

TEST(Std3DSwitchFiles, ThePowerVrFileMarksADeferredDeviceUnlessOnlyTheOtherOneExists) {
  vantis_test::ResetOstrelState();
  struct Case {
    bool powervr, nopowervr;
    int32_t flag;
  };
  const Case cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 1}, {false, true, 0}};
  for (const Case& c : cases) {
    // Fresh folders for each row keep one row's switch files from being found by the next.
    vantis_test::StorageFolders folders;
    ASSERT_TRUE(folders.ok());
    ASSERT_TRUE(!c.powervr || folders.PutUser("powervr.txt", "x"));
    ASSERT_TRUE(!c.nopowervr || folders.PutUser("nopowervr.txt", "x"));
    Direct3DFake fake;
    fake.MakeDisplay(32, 32);
    // Neither 0 nor 1, so the check shows that the bring-up writes the flag in the rows that
    // expect 0 too, and does not merely leave it alone.
    g_isPowerVr = 7;
    g_useHardware3D = 1;
    Renderer_InitD3DDevice();
    EXPECT_EQ(g_isPowerVr, c.flag) << c.powervr << c.nopowervr;
    RenderSceneDevice scene = {};
    std3D_DescribeDevice(&scene);
    EXPECT_EQ(scene.deferred, c.flag);
    // The fake belongs to this pass of the loop, so the layer must drop its interfaces before the
    // fake is destroyed at the closing brace.
    ResetLayer();
  }
  vantis_test::ResetOstrelState();
}
