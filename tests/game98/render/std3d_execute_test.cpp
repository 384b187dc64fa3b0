// Execute buffers over the recording fake: the stream a batch leaves in the
// buffer, decoded and compared with the triangles that went in; the render
// states written for changes of the word; the capacity; and the batches that
// are skipped because their lock failed or their stream would not fit.
#include "game98/render/std3d_execute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "direct3d_fake.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_texture.h"
#include "port/session/startup.h"

using vantis_test::DecodedInstruction;
using vantis_test::DecodeInstructions;
using vantis_test::Direct3DFake;

namespace {

class Std3DBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetDirect3DLayer();
    fake_.MakeDisplay(64, 48);
  }
  void TearDown() override { vantis_test::ResetDirect3DLayer(); }

  // Opens the fake device; the executes of the start-up are forgotten.
  void Open() {
    g_useHardware3D = 1;
    Renderer_InitD3DDevice();
    ASSERT_EQ(g_std3DDeviceOpen, 1);
    fake_.executes.clear();
    fake_.calls.clear();
  }
  // One whole batch in the calling order of every flush.
  int Submit(const std::vector<D3DTLVERTEX>& vertices, const std::vector<Std3DTriangle>& triangles) {
    std3D_StartScene();
    std3D_LockExecuteBuffer();
    std3D_AddVertices(vertices.data(), (int32_t)vertices.size());
    std3D_BeginInstructions();
    std3D_AddTriangles(triangles.data(), (int32_t)triangles.size());
    int executed = std3D_ExecuteBuffer();
    std3D_EndScene();
    return executed;
  }
  // The instructions of the last execute after its process-vertices.
  std::vector<DecodedInstruction> Code() const {
    std::vector<DecodedInstruction> code = DecodeInstructions(fake_.executes.back().instructions);
    EXPECT_FALSE(code.empty());
    if (!code.empty()) {
      EXPECT_EQ(code.front().opcode, D3DOP_PROCESSVERTICES);
      code.erase(code.begin());
    }
    EXPECT_FALSE(code.empty());
    if (!code.empty()) {
      EXPECT_EQ(code.back().opcode, D3DOP_EXIT);
      code.pop_back();
    }
    return code;
  }

  Direct3DFake fake_;
};

std::vector<D3DTLVERTEX> Vertices(int n) {
  std::vector<D3DTLVERTEX> v;
  for (int i = 0; i < n; ++i)
    v.push_back({(float)i, (float)(2 * i), 0.5f, 0.25f, 0xFF000000u | (uint32_t)i, 0, 0.125f * i, 0.5f});
  return v;
}

std::string Describe(const std::vector<DecodedInstruction>& code) {
  std::string out;
  for (const DecodedInstruction& i : code) {
    if (!out.empty()) out += " ";
    if (i.opcode == D3DOP_TRIANGLE) {
      out += "tri" + std::to_string(i.count);
    } else if (i.opcode == D3DOP_STATERENDER) {
      out += "[";
      for (uint16_t k = 0; k < i.count; ++k)
        out += (k ? " " : "") + std::to_string(i.State(k).drstRenderStateType) + "=" +
               std::to_string(i.State(k).dwArg[0]);
      out += "]";
    } else {
      out += "op" + std::to_string(i.opcode);
    }
  }
  return out;
}

}  // namespace

TEST_F(Std3DBatch, TheStreamHoldsTheVerticesAndTheTrianglesInRunsOfEqualTextureAndWord) {
  Open();
  Std3DTextureCacheEntry a = {}, b = {};
  a.handle = 7;
  b.handle = 9;
  const uint32_t word = g_d3dStateFlags;  // no state change for the first runs
  const std::vector<D3DTLVERTEX> vertices = Vertices(6);
  const std::vector<Std3DTriangle> triangles = {
      {0, 1, 2, word, &a}, {2, 3, 4, word, &a}, {3, 4, 5, word, &b}, {0, 2, 4, word, nullptr}, {1, 3, 5, word, nullptr}};
  ASSERT_EQ(Submit(vertices, triangles), 1);
  ASSERT_EQ(fake_.executes.size(), 1u);
  const vantis_test::FakeExecute& e = fake_.executes[0];
  EXPECT_EQ(fake_.calls.front(), "BeginScene");
  EXPECT_EQ(fake_.calls.back(), "EndScene");
  EXPECT_EQ(e.flags, (DWORD)D3DEXECUTE_UNCLIPPED);
  EXPECT_EQ(e.data.dwSize, 48u);
  EXPECT_EQ(e.data.dwVertexOffset, 0u);
  EXPECT_EQ(e.data.dwVertexCount, 6u);
  EXPECT_EQ(e.data.dwInstructionOffset, 6u * 32u) << "the instructions follow the vertices";
  ASSERT_EQ(e.vertices.size(), 6u);
  EXPECT_EQ(std::memcmp(e.vertices.data(), vertices.data(), 6 * sizeof(D3DTLVERTEX)), 0);

  std::vector<DecodedInstruction> all = DecodeInstructions(e.instructions);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].size, 16);
  EXPECT_EQ(all[0].count, 1);
  D3DPROCESSVERTICES process;
  std::memcpy(&process, all[0].records.data(), sizeof process);
  EXPECT_EQ(process.dwFlags, (DWORD)D3DPROCESSVERTICES_COPY);
  EXPECT_EQ(process.wStart, 0);
  EXPECT_EQ(process.wDest, 0);
  EXPECT_EQ(process.dwCount, 6u);
  EXPECT_EQ(all.back().opcode, D3DOP_EXIT);
  size_t bytes = 0;
  for (const DecodedInstruction& i : all) bytes += 4 + i.records.size();
  EXPECT_EQ(bytes, e.data.dwInstructionLength) << "the stream ends with its exit";

  std::vector<DecodedInstruction> code = Code();
  EXPECT_EQ(Describe(code), "[1=7] tri2 [1=9] tri1 [1=0] tri2");
  // The triangles as they went in, every edge enabled.
  std::vector<Std3DTriangle> seen;
  for (const DecodedInstruction& i : code)
    if (i.opcode == D3DOP_TRIANGLE)
      for (uint16_t k = 0; k < i.count; ++k) {
        D3DTRIANGLE t = i.Triangle(k);
        EXPECT_EQ(t.wFlags, D3DTRIFLAG_EDGEENABLETRIANGLE);
        seen.push_back({t.wV1, t.wV2, t.wV3, 0, nullptr});
      }
  ASSERT_EQ(seen.size(), triangles.size());
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].v0, triangles[k].v0) << k;
    EXPECT_EQ(seen[k].v1, triangles[k].v1) << k;
    EXPECT_EQ(seen[k].v2, triangles[k].v2) << k;
  }

  // The next batch sends its first texture again, though the device has it.
  ASSERT_EQ(Submit(vertices, {{0, 1, 2, word, nullptr}}), 1);
  EXPECT_EQ(Describe(Code()), "[1=0] tri1");
  // Alternating textures: a handle and a one-triangle list each.
  ASSERT_EQ(Submit(vertices, {{0, 1, 2, word, &a}, {0, 1, 2, word, &b}, {0, 1, 2, word, &a}}), 1);
  EXPECT_EQ(Describe(Code()), "[1=7] tri1 [1=9] tri1 [1=7] tri1");
}

TEST_F(Std3DBatch, OnlyTheStatesOfTheBitsThatChangedAreWritten) {
  Open();
  struct Case {
    const char* name;
    uint32_t from, to;
    const char* states;  // what the batch writes before its triangles
  };
  const Case cases[] = {
      {"the same word", 0x9993, 0x9993, ""},
      {"perspective only", 0x9993, 0x9992, ""},
      {"dither and subpixel only", 0x9993, 0x9981, ""},
      {"RGB on", 0x1993, 0x9993, "[11=0] "},
      {"RGB off", 0x9993, 0x1993, "[11=1] "},
      {"alpha blending on", 0x9993, 0x9B93, "[19=5 20=6 21=2 27=1] "},
      {"texture alpha on", 0x9993, 0x9D93, "[19=5 20=6 21=4 27=1] "},
      {"alpha blending off", 0x9B93, 0x9993, "[19=2 20=1 21=2 27=0] "},
      {"Z write off", 0x9993, 0x8993, "[23=5 14=0] "},
      {"Z test off", 0x9993, 0x9193, "[23=8 14=1] "},
      {"point filters", 0x9993, 0x9813, "[17=1 18=1] "},
      {"linear magnification only", 0x9813, 0x9893, "[17=2 18=1] "},
      {"fog on", 0x9993, 0x99D3, "[28=1 34=0 35=3 36=0 37=0] "},
      {"fog off", 0x99D3, 0x9993, "[28=0] "},
      {"everything", 0x0000, 0x9FC0, "[11=0] [19=5 20=6 21=4 27=1] [23=5 14=1] [17=2 18=2] [28=1 34=0 35=3 36=0 37=0] "},
  };
  const std::vector<D3DTLVERTEX> vertices = Vertices(3);
  for (const Case& c : cases) {
    g_d3dStateFlags = c.from;
    ASSERT_EQ(Submit(vertices, {{0, 1, 2, c.to, nullptr}}), 1) << c.name;
    EXPECT_EQ(Describe(Code()), std::string(c.states) + "[1=0] tri1") << c.name;
    EXPECT_EQ(g_d3dStateFlags, c.to) << c.name;
  }
  // With a LESS compare the Z test turns LESS on.
  g_std3DZCmpMask = D3DPCMPCAPS_LESS;
  g_d3dStateFlags = 0x9193;
  ASSERT_EQ(Submit(vertices, {{0, 1, 2, 0x9993, nullptr}}), 1);
  EXPECT_EQ(Describe(Code()), "[23=2 14=1] [1=0] tri1");
  // The fog colour and range, as their bit patterns.
  g_std3DFogRed = 1, g_std3DFogGreen = 2, g_std3DFogBlue = 3;
  g_std3DFogStart = 1.0f, g_std3DFogEnd = 2.0f;
  g_d3dStateFlags = 0x9993;
  ASSERT_EQ(Submit(vertices, {{0, 1, 2, 0x99D3, nullptr}}), 1);
  EXPECT_EQ(Describe(Code()), "[28=1 34=66051 35=3 36=1065353216 37=1073741824] [1=0] tri1");
  g_std3DFogRed = g_std3DFogGreen = g_std3DFogBlue = 0;
  g_std3DFogStart = g_std3DFogEnd = 0.0f;
}

TEST_F(Std3DBatch, ABatchTakesUpToItsCapacityOfVerticesAndRefusesMoreWhole) {
  fake_.devices[0].hardware.dwMaxVertexCount = 8;
  Open();
  ASSERT_EQ(g_std3DExecBufMaxVerts, 8);
  const std::vector<D3DTLVERTEX> vertices = Vertices(9);
  ASSERT_EQ(std3D_LockExecuteBuffer(), 1);
  EXPECT_EQ(std3D_AddVertices(vertices.data(), 5), 1);
  EXPECT_EQ(std3D_AddVertices(vertices.data() + 5, 4), 0) << "one too many";
  EXPECT_EQ(std3D_AddVertices(vertices.data() + 5, 3), 1) << "exactly the capacity";
  std3D_BeginInstructions();
  std3D_AddTriangles(nullptr, 0);
  EXPECT_EQ(std3D_ExecuteBuffer(), 1);
  ASSERT_EQ(fake_.executes.size(), 1u);
  EXPECT_EQ(fake_.executes[0].data.dwVertexCount, 8u);
  EXPECT_EQ(fake_.executes[0].data.dwInstructionOffset, 8u * 32u);
  EXPECT_EQ(std::memcmp(fake_.executes[0].vertices.data(), vertices.data(), 8 * sizeof(D3DTLVERTEX)), 0);
}

// A batch whose lock failed must not write on through the last batch's
// pointers, nor a stream be written however long it grows: both batches
// are skipped whole, and the device keeps the states it last executed.
TEST_F(Std3DBatch, ABatchWhoseLockFailedOrWhoseStreamDoesNotFitIsSkipped) {
  fake_.devices[0].hardware.dwMaxBufferSize = 320;  // ten vertices, or fewer vertices and a short stream
  Open();
  ASSERT_EQ(g_std3DExecBufSize, 320u);
  const uint32_t word = g_d3dStateFlags;
  const std::vector<D3DTLVERTEX> vertices = Vertices(6);

  fake_.Fail("Lock buffer", DDERR_GENERIC);
  EXPECT_EQ(Submit(vertices, {{0, 1, 2, 0x9B93, nullptr}}), 0);
  EXPECT_TRUE(fake_.executes.empty());
  EXPECT_EQ(fake_.Count("SetExecuteData"), 0);
  EXPECT_EQ(g_d3dStateFlags, word);
  fake_.ClearFailures();

  // 6 vertices (192 bytes) and a stream of more than 128 bytes.
  std::vector<Std3DTriangle> many;
  for (int i = 0; i < 20; ++i) many.push_back({0, 1, 2, 0x9B93, nullptr});
  EXPECT_EQ(Submit(vertices, many), 0);
  EXPECT_TRUE(fake_.executes.empty());
  EXPECT_EQ(fake_.Count("Unlock buffer"), 1) << "the buffer is unlocked all the same";
  EXPECT_EQ(g_d3dStateFlags, word) << "the states of a skipped batch never reached the device";

  // The next batch that fits is executed, with the states it needs.
  ASSERT_EQ(Submit(vertices, {{0, 1, 2, 0x9B93, nullptr}}), 1);
  EXPECT_EQ(Describe(Code()), "[11=0] [19=5 20=6 21=2 27=1] [1=0] tri1");
}
