// The Direct3D path's faces on the emulated Direct3D device: a stand-in
// for the execute-buffer layer writes each batch through the published
// interface (BeginScene, the execute buffer's Lock, Unlock and
// SetExecuteData, Execute, EndScene) and the picture is read back from the
// render target.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "port/legacy/d3d_fixture.h"
#include "port/session/startup.h"
#include "scene_fixture.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

namespace {

// The stand-in: one 65,536-byte execute buffer, vertices first, then
// process-vertices, one texture-handle state, the triangles and exit.
struct BatchWriter {
  static d3d_test::Scene* scene;
  static D3DExecBuf* buffer;
  static uint8_t* data;
  static size_t at, code;
  static uint32_t vertices;
  static int executes;

  template <class T>
  static void Put(const T& value) {
    std::memcpy(data + at, &value, sizeof value);
    at += sizeof value;
  }
  static void Instruction(uint8_t opcode, uint8_t size, uint16_t count) { Put(D3DINSTRUCTION{opcode, size, count}); }

  static RenderSceneDirect3DLinks Links() {
    RenderSceneDirect3DLinks l = {};
    l.device = [](RenderSceneDevice* out) { *out = vantis_test::EmulatedDevice(); };
    l.start_scene = [] { scene->device->lpVtbl->BeginScene(scene->device); };
    l.end_scene = [] { scene->device->lpVtbl->EndScene(scene->device); };
    l.lock_execute_buffer = [] {
      if (!buffer) {
        D3DEXECUTEBUFFERDESC desc = {};
        desc.dwSize = sizeof desc;
        desc.dwBufferSize = 65536;
        if (scene->device->lpVtbl->CreateExecuteBuffer(scene->device, &desc, &buffer, nullptr) != S_OK) return 0;
      }
      D3DEXECUTEBUFFERDESC locked = {};
      locked.dwSize = sizeof locked;
      if (buffer->lpVtbl->Lock(buffer, &locked) != S_OK) return 0;
      data = (uint8_t*)locked.lpData;
      at = 0;
      return 1;
    };
    l.add_vertices = [](const D3DTLVERTEX* v, int32_t count) {
      std::memcpy(data, v, (size_t)count * sizeof *v);
      at = (size_t)count * sizeof *v;
      vertices = (uint32_t)count;
      return 1;
    };
    l.begin_instructions = [] {
      code = at;
      Instruction(D3DOP_PROCESSVERTICES, 16, 1);
      const uint32_t process[4] = {2, 0, vertices, 0};  // copy, start and destination 0
      Put(process);
      return 1;
    };
    l.add_triangles = [](const Std3DTriangle* t, int32_t count) {
      Instruction(D3DOP_STATERENDER, sizeof(D3DSTATE), 1);
      D3DSTATE state = {};
      state.drstRenderStateType = D3DRENDERSTATE_TEXTUREHANDLE;
      Put(state);
      Instruction(D3DOP_TRIANGLE, sizeof(D3DTRIANGLE), (uint16_t)count);
      for (int32_t i = 0; i < count; ++i) Put(D3DTRIANGLE{(WORD)t[i].v0, (WORD)t[i].v1, (WORD)t[i].v2, 0x700});
      return 1;
    };
    l.execute_buffer = [] {
      Instruction(D3DOP_EXIT, 0, 0);
      if (buffer->lpVtbl->Unlock(buffer) != S_OK) return 0;
      D3DEXECUTEDATA run = {};
      run.dwSize = sizeof run;
      run.dwVertexCount = vertices;
      run.dwInstructionOffset = (DWORD)code;
      run.dwInstructionLength = (DWORD)(at - code);
      buffer->lpVtbl->SetExecuteData(buffer, &run);
      ++executes;
      return scene->device->lpVtbl->Execute(scene->device, buffer, scene->viewport, 2) == S_OK ? 1 : 0;
    };
    return l;
  }
};
d3d_test::Scene* BatchWriter::scene = nullptr;
D3DExecBuf* BatchWriter::buffer = nullptr;
uint8_t* BatchWriter::data = nullptr;
size_t BatchWriter::at = 0, BatchWriter::code = 0;
uint32_t BatchWriter::vertices = 0;
int BatchWriter::executes = 0;

class Direct3DPicture : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    OstrelDx5_ResetPresentationState();
    scene_.Open(64, 64);
    BatchWriter::scene = &scene_;
    BatchWriter::buffer = nullptr;
    BatchWriter::executes = 0;
    RenderSceneDirect3DLinks links = BatchWriter::Links();
    RenderScene_BindDirect3D(&links);
    vantis_test::AllocateScene(64, 64, 64, 64);
    g_useHardware3D = 1;
  }
  void TearDown() override {
    vantis_test::ResetScene();
    if (BatchWriter::buffer) BatchWriter::buffer->lpVtbl->Release(BatchWriter::buffer);
    BatchWriter::buffer = nullptr;
    scene_.Close();
    OstrelDx5_Shutdown();
    DDraw_SetDirect3DHooks(nullptr);
    OstrelRunning::TearDown();
  }
  d3d_test::Scene scene_;
};

TEST_F(Direct3DPicture, ABoxAheadIsDrawnIntoTheRenderTargetThroughTheExecuteBuffer) {
  DDSurface* back = scene_.back;
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  ASSERT_EQ(back->lpVtbl->Blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);

  // A cube of side 2 whose near face fills pixels 24 to 40 at depth 60.
  vantis_test::TestMesh m;
  int c[8];
  for (int i = 0; i < 8; ++i) c[i] = m.Vertex(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
  m.Face(c[0], c[1], c[3], c[2], 0, 0, -1);
  m.Face(c[4], c[6], c[7], c[5], 0, 0, 1);
  m.Face(c[0], c[2], c[6], c[4], -1, 0, 0);
  m.Face(c[1], c[5], c[7], c[3], 1, 0, 0);
  uint8_t object[88] = {};
  SceneMesh mesh;
  RenderScene_BeginObjectMesh(&mesh, object, 0, 0, 0);
  SceneMesh* box = m.Mesh(0, 0, 61);
  box->texture = g_curTextureDesc;
  box->texels = OptModelTexture_Pixels(g_curTextureDesc);
  box->colourTable = (uint16_t*)(box->texels + 64 + 4096);

  RenderScene_Initialize(1);
  RenderScene_DrawSceneMesh(box);
  RenderScene_FlushGeometry();
  RenderScene_UnlockBuffers();

  EXPECT_EQ(BatchWriter::executes, 1);
  EXPECT_TRUE(boxes_.boxes().empty());
  vantis_test::TargetImage image = vantis_test::ReadTarget(back->render_target);
  // Unlit faces are grey 48; the white texture is drawn modulated by it.
  const vantis_test::Rgba grey = {48, 48, 48, 255};
  const vantis_test::Rgba black = {0, 0, 0, 255};
  EXPECT_TRUE(vantis_test::Near(image.At(32, 32), grey));
  EXPECT_TRUE(vantis_test::Near(image.At(26, 38), grey));
  EXPECT_TRUE(vantis_test::Near(image.At(2, 2), black));
  EXPECT_TRUE(vantis_test::Near(image.At(60, 32), black));
}

}  // namespace
