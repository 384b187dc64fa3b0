/*
 * Checks how execute buffers turn into draws: first the render states and sampler choices as plain
 * function calls, then recording and drawing on a device. The device tests write a buffer, record
 * it between BeginScene and EndScene, and look either at the device's batch before EndScene
 * empties it or at pixels read back afterwards. Executes in a scene append to one open segment. A
 * texture load or a CPU lock of the target ends that segment early, and the next Execute opens a
 * new one in the same scene.
 */
#include "port/legacy/d3d_execute.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using namespace d3d_test;
using vantis_test::Rgba;

namespace {

// ---------------------------------------------------------------------------
// Render states and samplers: pure functions.

TEST(Direct3DRenderStates, EachTokenSetsItsStateAndOnlyUnknownOnesWarn) {
  // One row: the tokens applied in order, the member of the resulting state to look at, its
  // expected value, and the number of warnings logged on the way. Rows that are about warnings
  // alone read the depth compare, which stays at its initial 0.
  struct Case {
    const char* name;
    std::vector<std::pair<DWORD, DWORD>> states;
    std::function<uint32_t(const D3DRenderState&)> field;
    uint32_t expected;
    int warnings;
  };
  // As the rows show, 1 to 5 stand for LESS, LESSEQUAL, EQUAL, GREATER and GREATEREQUAL, and 0 for
  // drawing without a depth test.
  auto compare = [](const D3DRenderState& s) { return s.draw.depth_compare; };
  auto write = [](const D3DRenderState& s) { return s.draw.depth_write; };
  auto min = [](const D3DRenderState& s) { return s.draw.min_filter; };
  auto wrap = [](const D3DRenderState& s) { return s.draw.wrap; };
  // A row whose expected value could also be the initial one first sets something else. NOTEQUAL
  // follows a LESS, which gives 1, so the 0 at the end must come from NOTEQUAL itself and not from
  // a token that was ignored. TEXTUREMIN 9 after 6 and MIRROR after CLAMP work the same way.
  const Case cases[] = {
      {"ZFUNC LESS", {{D3DRENDERSTATE_ZFUNC, D3DCMP_LESS}}, compare, 1, 0},
      {"ZFUNC LESSEQUAL", {{D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL}}, compare, 2, 0},
      {"ZFUNC EQUAL", {{D3DRENDERSTATE_ZFUNC, D3DCMP_EQUAL}}, compare, 3, 0},
      {"ZFUNC GREATER", {{D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER}}, compare, 4, 0},
      {"ZFUNC GREATEREQUAL", {{D3DRENDERSTATE_ZFUNC, D3DCMP_GREATEREQUAL}}, compare, 5, 0},
      {"ZFUNC NOTEQUAL draws always",
       {{D3DRENDERSTATE_ZFUNC, D3DCMP_LESS}, {D3DRENDERSTATE_ZFUNC, D3DCMP_NOTEQUAL}},
       compare,
       0,
       0},
      {"ZFUNC NEVER draws always",
       {{D3DRENDERSTATE_ZFUNC, D3DCMP_LESS}, {D3DRENDERSTATE_ZFUNC, D3DCMP_NEVER}},
       compare,
       0,
       0},
      {"ZFUNC 99 draws always", {{D3DRENDERSTATE_ZFUNC, D3DCMP_LESS}, {D3DRENDERSTATE_ZFUNC, 99}}, compare, 0, 0},
      {"ZWRITEENABLE 5 is on", {{D3DRENDERSTATE_ZWRITEENABLE, 5}}, write, 1, 0},
      {"ZWRITEENABLE 0 is off", {{D3DRENDERSTATE_ZWRITEENABLE, 5}, {D3DRENDERSTATE_ZWRITEENABLE, 0}}, write, 0, 0},
      {"TEXTUREMIN 9 is nearest", {{D3DRENDERSTATE_TEXTUREMIN, 6}, {D3DRENDERSTATE_TEXTUREMIN, 9}}, min, 1, 0},
      {"TEXTUREMIN 0 is nearest", {{D3DRENDERSTATE_TEXTUREMIN, 0}}, min, 1, 0},
      {"TEXTUREMIN LINEARMIPLINEAR", {{D3DRENDERSTATE_TEXTUREMIN, 6}}, min, 6, 0},
      {"TEXTUREMAG kept as given",
       {{D3DRENDERSTATE_TEXTUREMAG, 9}},
       [](const D3DRenderState& s) { return s.draw.mag_filter; },
       9,
       0},
      {"TEXTUREADDRESS CLAMP", {{D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP}}, wrap, 0, 0},
      {"TEXTUREADDRESS MIRROR wraps",
       {{D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP}, {D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_MIRROR}},
       wrap,
       1,
       0},
      {"ALPHATESTENABLE 0",
       {{D3DRENDERSTATE_ALPHATESTENABLE, 0}},
       [](const D3DRenderState& s) { return s.draw.alpha_test; },
       0,
       0},
      {"ALPHABLENDENABLE 7",
       {{D3DRENDERSTATE_ALPHABLENDENABLE, 7}},
       [](const D3DRenderState& s) { return s.draw.blending; },
       1,
       0},
      {"TEXTUREMAPBLEND",
       {{D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA}},
       [](const D3DRenderState& s) { return s.draw.texture_blend; },
       4,
       0},
      {"TEXTUREHANDLE",
       {{D3DRENDERSTATE_TEXTUREHANDLE, 12}},
       [](const D3DRenderState& s) { return s.texture_handle; },
       12,
       0},
      {"FOGENABLE 0 is silent", {{D3DRENDERSTATE_FOGENABLE, 0}}, compare, 0, 0},
      {"FOGENABLE 1 warns once per record",
       {{D3DRENDERSTATE_FOGENABLE, 1}, {D3DRENDERSTATE_FOGENABLE, 0}, {D3DRENDERSTATE_FOGENABLE, 1}},
       compare,
       0,
       2},
      {"ignored tokens are silent",
       {{D3DRENDERSTATE_MONOENABLE, 1},
        {D3DRENDERSTATE_SRCBLEND, 5},
        {D3DRENDERSTATE_DESTBLEND, 6},
        {D3DRENDERSTATE_ALPHAFUNC, 7},
        {D3DRENDERSTATE_FOGCOLOR, 1},
        {D3DRENDERSTATE_FOGTABLEMODE, 1},
        {D3DRENDERSTATE_FOGTABLESTART, 1},
        {D3DRENDERSTATE_FOGTABLEEND, 1}},
       compare,
       0,
       0},
      {"the flight renderer's initial states are silent",
       {{D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1},
        {D3DRENDERSTATE_WRAPU, 0},
        {D3DRENDERSTATE_WRAPV, 0},
        {D3DRENDERSTATE_ZENABLE, 1},
        {D3DRENDERSTATE_FILLMODE, 3},
        {D3DRENDERSTATE_SHADEMODE, 2},
        {D3DRENDERSTATE_CULLMODE, 1},
        {D3DRENDERSTATE_DITHERENABLE, 1},
        {D3DRENDERSTATE_SPECULARENABLE, 0},
        {D3DRENDERSTATE_SUBPIXEL, 1},
        {D3DRENDERSTATE_SUBPIXELX, 1},
        {D3DRENDERSTATE_STIPPLEDALPHA, 0},
        {D3DRENDERSTATE_ANTIALIAS, 0}},
       compare,
       0,
       0},
      {"an unknown token warns", {{D3DRENDERSTATE_LINEPATTERN, 1}}, compare, 0, 1},
      {"an unknown token warns once",
       {{D3DRENDERSTATE_LINEPATTERN, 1}, {D3DRENDERSTATE_LINEPATTERN, 2}, {D3DRENDERSTATE_LINEPATTERN, 1}},
       compare,
       0,
       1},
  };
  for (const Case& c : cases) {
    // Unknown tokens are reported once until the caches are released. Without this call the second
    // LINEPATTERN row would log nothing, because the row before it has already used up the
    // warning.
    D3DCompat_ReleaseCaches();  // forgets the tokens reported before
    vantis_test::LogCapture log;
    // Built anew for each row, so that no row inherits the states of the one before.
    D3DRenderState state = {{0, 0, 1, 0, 2, 1, 1, 1}, 0};
    for (const auto& [token, value] : c.states) D3DCompat_ApplyRenderState(&state, token, value);
    EXPECT_EQ(c.field(state), c.expected) << c.name;
    // The two messages are counted together, as a row expects either fog warnings or unknown-token
    // warnings. Fog is reported per record that turns it on, so 1, 0, 1 gives two; an unknown
    // token sent three times gives one.
    int warnings = log.Count("std3D fog is not implemented yet") + log.Count("Unexpected D3DRENDERSTATE token");
    EXPECT_EQ(warnings, c.warnings) << c.name;
    // Token 10 is D3DRENDERSTATE_LINEPATTERN. The test for exactly one warning picks out the two
    // LINEPATTERN rows, since the fog row expects two; a new row with a single fog warning would
    // need another condition here.
    EXPECT_EQ(log.Count("Unexpected D3DRENDERSTATE token 10 in execute buffer"), c.warnings == 1 ? 1 : 0) << c.name;
  }
}

TEST(Direct3DSamplers, FiltersAndWrapChooseTheSampler) {
  // The three filter and wrap inputs, then the sampler fields they must give: 1 for linear and 0
  // for nearest, the highest mip level allowed, and one address mode shared by all three axes.
  struct Case {
    uint32_t min, mag, wrap;
    int32_t min_linear, mag_linear, mip_linear;
    float max_lod;
    int32_t address;
  };
  // In the mip filters the last word is the filter within a level, and a LINEARMIP at the front
  // means blending between levels: LINEARMIPNEAREST gives min 0 and mip 1, MIPLINEAR gives min 1
  // and mip 0. The two filters without mips keep max_lod at 0, which holds sampling at the base
  // level. For magnification a mip filter has no meaning, and MIPLINEAR there falls back to
  // nearest.
  const Case cases[] = {
      {D3DFILTER_NEAREST, D3DFILTER_NEAREST, 1, 0, 0, 0, 0.0f, 1},
      {D3DFILTER_LINEAR, D3DFILTER_LINEAR, 0, 1, 1, 0, 0.0f, 0},
      {D3DFILTER_MIPNEAREST, D3DFILTER_NEAREST, 1, 0, 0, 0, 16.0f, 1},
      {D3DFILTER_MIPLINEAR, D3DFILTER_LINEAR, 1, 1, 1, 0, 16.0f, 1},
      {D3DFILTER_LINEARMIPNEAREST, D3DFILTER_NEAREST, 0, 0, 0, 1, 16.0f, 0},
      {D3DFILTER_LINEARMIPLINEAR, D3DFILTER_MIPLINEAR, 1, 1, 0, 1, 16.0f, 1},
  };
  for (const Case& c : cases) {
    OstrelSamplerDesc desc = D3DCompat_SamplerDesc(c.min, c.mag, c.wrap);
    // No two rows have the same min filter, so printing it is enough to tell which row failed.
    EXPECT_EQ(desc.min_filter, c.min_linear) << c.min;
    EXPECT_EQ(desc.mag_filter, c.mag_linear) << c.min;
    EXPECT_EQ(desc.mip_mode, c.mip_linear) << c.min;
    EXPECT_EQ(desc.max_lod, c.max_lod) << c.min;
    EXPECT_EQ(desc.address_u, c.address) << c.min;
    EXPECT_EQ(desc.address_v, c.address) << c.min;
    EXPECT_EQ(desc.address_w, c.address) << c.min;
  }
}

// ---------------------------------------------------------------------------
// Recording and scene segments on the GPU.

class Direct3DExecute : public vantis_test::OstrelRunning {
 protected:
  // The engine has to run before the scene can create its device. TearDown goes the opposite way:
  // the scene releases its objects first, then the DirectX layer shuts down, and the engine stops
  // last.
  void SetUp() override {
    OstrelRunning::SetUp();
    OstrelDx5_ResetPresentationState();
    scene_.Open(64, 64);
  }
  void TearDown() override {
    scene_.Close();
    OstrelDx5_Shutdown();
    OstrelRunning::TearDown();
  }
  // Looks for a renderer error box naming the given step. The dot after the step is part of the
  // search, so a step whose name merely begins with the same words does not match.
  bool RaisedRendererError(const char* step) const {
    for (const auto& box : boxes_.boxes())
      if (box.title == "Renderer Error" && box.text.find(std::string("during ") + step + ".") != std::string::npos)
        return true;
    return false;
  }
  D3DDevice* device() const { return scene_.device; }
  // The index count of each draw recorded so far, three per triangle. It has to be read before
  // EndScene, which empties the batch.
  std::vector<uint32_t> RunLengths() const {
    std::vector<uint32_t> runs;
    for (uint32_t i = 0; i < device()->batch.draw_count; ++i) runs.push_back(device()->batch.draws[i].index_count);
    return runs;
  }
  Scene scene_;
};

// Three vertices of a small triangle, 0 .. 2.
void Corners(ExecuteBufferWriter& w) {
  w.Vertex(1, 1, 0.5f, 0xFFFF0000);
  w.Vertex(9, 1, 0.5f, 0xFF00FF00);
  w.Vertex(1, 9, 0.5f, 0xFF0000FF);
}

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

TEST_F(Direct3DExecute, BuffersBecomeRunsOfEqualStateAndMalformedOnesFail) {
  // One buffer and what recording it must give. ok is the value D3DCompat_ExecuteBuffer returns, 1
  // for recorded and 0 for refused; a row without a warning text must log nothing that contains
  // "Unexpected".
  struct Case {
    const char* name;
    std::function<void(ExecuteBufferWriter&)> write;
    // Bytes of room after the written data. They let a row claim more vertices or records than it
    // wrote while staying inside the buffer, so that the end of the buffer is not what gets it
    // refused.
    uint32_t spare;
    int ok;
    std::vector<uint32_t> runs;  // index count of each draw record
    const char* warning = nullptr;
  };
  const Case cases[] = {
      {"a texture change between two triangles",
       [](ExecuteBufferWriter& w) {
         // Handle 1 differs from the initial 0, so the second triangle cannot join the first one's
         // run.
         Corners(w);
         w.Triangles({{0, 1, 2}});
         w.States({{D3DRENDERSTATE_TEXTUREHANDLE, 1}});
         w.Triangles({{2, 1, 0}});
         w.Exit();
       },
       0, 1, {3, 3}},
      {"two triangles of the same state, across a state record that changes nothing",
       [](ExecuteBufferWriter& w) {
         // What matters is whether the state differs, not whether a state record lies between the
         // triangles: both values written here are already set, so the run goes on to 6 indices.
         Corners(w);
         w.Triangles({{0, 1, 2}});
         w.States({{D3DRENDERSTATE_FOGENABLE, 0}, {D3DRENDERSTATE_TEXTUREHANDLE, 0}});
         w.Triangles({{2, 1, 0}});
         w.Exit();
       },
       0, 1, {6}},
      {"an index equal to the vertex count drops only that triangle",
       [](ExecuteBufferWriter& w) {
         // Three vertices allow the indices 0 to 2. The middle triangle uses 3 and is left out,
         // and its neighbours still form one run: 9 - 3 = 6 indices.
         Corners(w);
         w.Triangles({{0, 1, 2}, {0, 1, 3}, {2, 1, 0}});
         w.Exit();
       },
       0, 1, {6}},
      {"nothing after EXIT",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         w.Triangles({{0, 1, 2}});
         w.Exit();
         w.Triangles({{0, 1, 2}});
       },
       0, 1, {3}},
      {"a range that ends without EXIT",
       [](ExecuteBufferWriter& w) {
         // Reaching the end of the instructions is a normal end, not an error.
         Corners(w);
         w.Triangles({{0, 1, 2}});
       },
       0, 1, {3}},
      {"other opcodes and PROCESSVERTICES are skipped by their declared size",
       [](ExecuteBufferWriter& w) {
         // Both instructions carry 16 bytes, 1 x 16 and 2 x 8. If either were skipped by a wrong
         // length, the triangle after them would not be found. PROCESSVERTICES is passed over
         // silently; the one warning is for MATRIXLOAD, opcode 4.
         Corners(w);
         w.Instruction(D3DOP_PROCESSVERTICES, 16, 1, Zeros(16));
         w.Instruction(D3DOP_MATRIXLOAD, 8, 2, Zeros(16));
         w.Triangles({{0, 1, 2}});
         w.Exit();
       },
       0, 1, {3}, "Unexpected execute-buffer opcode 4"},
      {"triangle records longer than 8 bytes are read at their stride",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         // Two records of 12 bytes: three 16-bit indices, 16 bits of flags and four filler bytes
         // of 9. Read every 8 bytes instead, the second triangle would start in the filler with
         // index 0x0909 = 2313, be dropped as out of range, and leave 3 indices instead of 6.
         std::vector<uint8_t> records = {0, 0, 1, 0, 2, 0, 0, 0, 9, 9, 9, 9, 2, 0, 1, 0, 0, 0, 0, 0, 9, 9, 9, 9};
         w.Instruction(D3DOP_TRIANGLE, 12, 2, records);
         w.Exit();
       },
       0, 1, {6}},
      {"triangle records shorter than 8 bytes are skipped",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         // Six bytes hold the indices but not the flags of a full triangle record. The instruction
         // is passed over by its 1 x 6 bytes, so the triangle after it is still drawn.
         w.Instruction(D3DOP_TRIANGLE, 6, 1, {0, 0, 1, 0, 2, 0});
         w.Triangles({{0, 1, 2}});
         w.Exit();
       },
       0, 1, {3}, "Unexpected record size 6 for execute-buffer opcode 3"},
      {"states without triangles draw nothing",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         // The recording succeeds, but without a run not even the three vertices go into the
         // batch, as the vertex count check in the loop shows.
         w.States({{D3DRENDERSTATE_ZFUNC, D3DCMP_LESS}});
         w.Exit();
       },
       0, 1, {}},
      {"65,537 vertices",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         // One more than the 65,536 vertices that 16-bit indices can reach. The spare 65,537 x 32
         // = 2,097,184 bytes have room for them, so the refusal does not come from the end of the
         // buffer.
         w.ClaimVertices(65537);
         w.Triangles({{0, 1, 2}});
       },
       65537 * 32, 0, {}},
      // The vertices are read from the start of the buffer: a count whose
      // vertices pass its end, or run into the instructions, is refused.
      {"vertices past the end of the buffer",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         // 100 vertices of 32 bytes take 3,200 bytes, while the buffer holds three vertices and
         // one short instruction.
         w.ClaimVertices(100);
         w.Triangles({{0, 1, 2}});
       },
       0, 0, {}},
      {"vertices into the instructions",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         // Four vertices end at byte 128, but the three written ones end at 96. The 4,096 spare
         // bytes keep the claim inside the buffer, so what stops it is the overlap with the
         // instructions.
         w.ClaimVertices(4);
         w.Triangles({{0, 1, 2}});
       },
       4096, 0, {}},
      // An instruction whose records run past the range ends the recording
      // with an error, also when the buffer goes on beyond the range.
      {"a triangle count past the instructions",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         w.Triangles({{0, 1, 2}});
         // Five records of 8 bytes need 40, and 8 are there. The first triangle was fine, yet it
         // is not kept either: the row expects no runs.
         w.Instruction(D3DOP_TRIANGLE, 8, 5, Zeros(8));
       },
       256, 0, {}},
      {"a first instruction past the instructions",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         // The largest 16-bit count: 65,535 x 8 = 524,280 bytes of states claimed, with 8 present.
         w.Instruction(D3DOP_STATERENDER, 8, 0xFFFF, Zeros(8));
       },
       0, 0, {}},
      {"half an instruction header at the end",
       [](ExecuteBufferWriter& w) {
         Corners(w);
         w.Triangles({{0, 1, 2}});
         // An instruction header is four bytes, opcode, record size and a 16-bit count; here the
         // count is missing.
         w.Raw({D3DOP_TRIANGLE, 8});
       },
       0, 0, {}},
  };
  const D3DRenderState initial = device()->state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Render states stay on the device from one buffer to the next. Without this the first row
    // would leave texture handle 1 set, and the handle 0 in the second row would then split its
    // one run of 6 into 3 and 3.
    device()->state = initial;
    ExecuteBufferWriter writer;
    c.write(writer);
    D3DExecBuf* buffer = writer.Make(device(), c.spare);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
    // Taken right before recording, for the comparison a refused buffer has to pass further down.
    D3DRenderState before = device()->state;
    vantis_test::LogCapture log;
    EXPECT_EQ(D3DCompat_ExecuteBuffer(device(), buffer), c.ok);
    EXPECT_EQ(log.Count("Unexpected"), c.warning ? 1 : 0);
    if (c.warning) {
      EXPECT_TRUE(log.Contains(c.warning));
    }
    EXPECT_EQ(RunLengths(), c.runs);
    // The draws must cover the indices without gaps or overlaps, each starting where the previous
    // one ended. The base vertex is 0 because the batch holds a single buffer.
    uint32_t first = 0;
    for (uint32_t i = 0; i < device()->batch.draw_count; ++i) {
      EXPECT_EQ(device()->batch.draws[i].first_index, first);
      EXPECT_EQ(device()->batch.draws[i].base_vertex, 0);
      first += device()->batch.draws[i].index_count;
    }
    if (c.ok) {
      // The vertices are copied once, however many runs use them.
      EXPECT_EQ(device()->batch.vertex_count, c.runs.empty() ? 0u : 3u);
      EXPECT_EQ(device()->batch.index_count, first);
    } else {
      // A failed recording leaves the batch and the render state as they were.
      EXPECT_EQ(device()->batch.vertex_count, 0u);
      EXPECT_EQ(std::memcmp(&before, &device()->state, sizeof before), 0);
    }
    ASSERT_EQ(device()->lpVtbl->EndScene(device()), S_OK);
    // EndScene draws and empties the batch, so the next row starts counting from 0 again.
    EXPECT_EQ(device()->batch.draw_count, 0u);
    buffer->lpVtbl->Release(buffer);
  }
}

TEST_F(Direct3DExecute, A65537VertexBufferIsTheFatalRecordingError) {
  ExecuteBufferWriter writer;
  Corners(writer);
  writer.ClaimVertices(65537);
  writer.Triangles({{0, 1, 2}});
  D3DExecBuf* buffer = writer.Make(device(), 65537 * 32);
  ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
  // This goes through the device's Execute, where a refused recording becomes E_FAIL and an error
  // box; the rows above call the recording function directly and look at its return value.
  EXPECT_EQ(device()->lpVtbl->Execute(device(), buffer, scene_.viewport, 0), E_FAIL);
  EXPECT_TRUE(RaisedRendererError("Direct3D execute-buffer recording"));
  buffer->lpVtbl->Release(buffer);
  // Outside a scene a recording fails as well.
  ASSERT_EQ(device()->lpVtbl->EndScene(device()), S_OK);
  // A buffer of the kind that records well inside a scene, so the failure below comes from the
  // missing scene.
  ExecuteBufferWriter fine;
  Corners(fine);
  fine.Triangles({{0, 1, 2}});
  buffer = fine.Make(device());
  EXPECT_EQ(D3DCompat_ExecuteBuffer(device(), buffer), 0);
  buffer->lpVtbl->Release(buffer);
}

TEST_F(Direct3DExecute, RunsTakeTheirTextureStatesAndViewportAndExecutesShareTheSegment) {
  D3DTexture* texture = MakeTexture(scene_.ddraw, 2, 2, Format16(0xF800, 0x07E0, 0x001F, 0),
                                    [](DWORD, DWORD) { return 0xFFFF; });
  // This one gets a handle but is not loaded, so there is a table entry without a GPU texture
  // behind it.
  D3DTexture* unloaded = MakeTexture(scene_.ddraw, 2, 2, Format16(0xF800, 0x07E0, 0x001F, 0),
                                     [](DWORD, DWORD) { return 0; });
  D3DTEXTUREHANDLE loaded_handle = 0, empty_handle = 0;
  ASSERT_EQ(texture->lpVtbl->GetHandle(texture, device(), &loaded_handle), S_OK);
  ASSERT_EQ(unloaded->lpVtbl->GetHandle(unloaded, device(), &empty_handle), S_OK);
  ASSERT_EQ(texture->lpVtbl->Load(texture, texture), S_OK);

  // Four runs, one for each way a handle can resolve: none, loaded, not loaded, and a number for
  // which no texture was made. The states between them also vary depth, blending of writes and
  // filters for the pipeline and sampler checks.
  ExecuteBufferWriter first;
  Corners(first);
  first.Triangles({{0, 1, 2}});  // handle 0
  first.States({{D3DRENDERSTATE_TEXTUREHANDLE, loaded_handle}, {D3DRENDERSTATE_ZFUNC, D3DCMP_NOTEQUAL},
                {D3DRENDERSTATE_ZWRITEENABLE, 0}});
  first.Triangles({{0, 1, 2}});
  first.States({{D3DRENDERSTATE_TEXTUREHANDLE, empty_handle}, {D3DRENDERSTATE_ZFUNC, D3DCMP_LESS},
                {D3DRENDERSTATE_ZWRITEENABLE, 1}, {D3DRENDERSTATE_TEXTUREMIN, 9}});
  first.Triangles({{0, 1, 2}});
  first.States({{D3DRENDERSTATE_TEXTUREHANDLE, 77}});
  first.Triangles({{0, 1, 2}});
  first.Exit();
  ExecuteBufferWriter second;
  Corners(second);
  // A fourth vertex, index 3. It makes the second buffer reach past the three vertices of the
  // first, so a wrong base vertex would show.
  second.Vertex(5, 5, 0.5f, 0xFFFFFFFF);
  second.Triangles({{3, 1, 2}});
  second.Exit();

  D3DVIEWPORT rect = {};
  rect.dwSize = sizeof rect;
  rect.dwX = 2;
  rect.dwY = 3;
  rect.dwWidth = 40;
  rect.dwHeight = 30;
  ASSERT_EQ(scene_.viewport->lpVtbl->SetViewport(scene_.viewport, &rect), S_OK);
  ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
  ASSERT_EQ(scene_.Execute(first), S_OK);
  EXPECT_EQ(device()->batch.draw_count, 4u);
  ASSERT_EQ(scene_.Execute(second), S_OK);
  const D3DBatch& batch = device()->batch;
  // The second buffer sets no states, yet it gets a draw of its own instead of extending the last
  // one: its indices count from another base vertex.
  ASSERT_EQ(batch.draw_count, 5u);
  OstrelTexture* white = D3DCompat_WhiteTexture();
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(batch.draws[0].texture, white);         // handle 0
  EXPECT_EQ(batch.draws[1].texture, texture->gpu);  // a loaded texture
  EXPECT_EQ(batch.draws[2].texture, white);         // a handle whose texture was never loaded
  EXPECT_EQ(batch.draws[3].texture, white);         // a handle beyond the table
  // NOTEQUAL without depth writes does no depth test: another pipeline than
  // LESS with writes, the same as the initial state's.
  EXPECT_EQ(batch.draws[1].state.depth_compare, 0u);
  EXPECT_EQ(batch.draws[1].state.depth_write, 0u);
  EXPECT_EQ(batch.draws[1].pipeline, batch.draws[0].pipeline);
  EXPECT_NE(batch.draws[2].pipeline, batch.draws[1].pipeline);
  EXPECT_EQ(batch.draws[2].state.min_filter, 1u);
  // The filter value 9 is taken as nearest, and draws that sample the same way share one sampler
  // object.
  EXPECT_EQ(batch.draws[2].sampler, batch.draws[1].sampler);
  // The second buffer's vertices and indices follow the first's.
  EXPECT_EQ(batch.vertex_count, 7u);
  EXPECT_EQ(batch.draws[4].base_vertex, 3);
  // The first buffer's four runs use 4 x 3 = 12 indices, so this run starts at 12. Indices are
  // stored as the buffer gave them; base vertex 3 turns its index 3 into vertex 6 of the batch.
  EXPECT_EQ(batch.draws[4].first_index, 12u);
  EXPECT_EQ(batch.indices[12], 3);
  EXPECT_EQ(batch.vertices[3 + 3].x, 5.0f);  // its vertex 3 after the first buffer's three
  EXPECT_EQ(batch.vertices[0].colour[0], 255);  // 0xFFFF0000 is red
  EXPECT_EQ(batch.vertices[0].colour[2], 0);
  // The first four values are the viewport's x, y, width and height as set above.
  const float expected_uniforms[8] = {2, 3, 40, 30, 1, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(batch.draws[4].vertex_uniforms[i], expected_uniforms[i]) << i;

  // A texture load ends the segment first; the next Execute opens another.
  ASSERT_EQ(texture->lpVtbl->Load(texture, texture), S_OK);
  EXPECT_EQ(device()->segment_open, 0u);
  EXPECT_EQ(batch.draw_count, 0u);
  // Ending the segment has drawn the five recorded draws, so the target's GPU copy is now ahead of
  // the one the CPU reads.
  EXPECT_EQ(scene_.back->gpu_newer, 1u);
  ASSERT_EQ(scene_.Execute(second), S_OK);
  EXPECT_EQ(device()->segment_open, 1u);
  // The new segment starts with an empty batch, so the same buffer that sat at base vertex 3 now
  // sits at 0.
  EXPECT_EQ(batch.draws[0].base_vertex, 0);
  ASSERT_EQ(device()->lpVtbl->EndScene(device()), S_OK);
  texture->lpVtbl->Release(texture);
  unloaded->lpVtbl->Release(unloaded);
  EXPECT_TRUE(boxes_.boxes().empty());
}

// A scene drawn into a 64 x 64 target and read back: untextured triangles
// show their vertex colours, the nearer of two overlapping triangles wins
// whatever the order, textures show their texels (keyed ones left out), and a
// depth function that turns the test off draws over nearer pixels.
TEST_F(Direct3DExecute, ASceneIsDrawnIntoTheRenderTargetWithDepthTesting) {
  DDSurface* back = scene_.back;
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  // The zeroed fx also holds the fill colour, so the target starts black.
  ASSERT_EQ(back->lpVtbl->Blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);
  // Depth 1 is the farthest value, so the first rectangle at a spot passes LESSEQUAL.
  ASSERT_EQ(scene_.viewport->lpVtbl->Clear2(scene_.viewport, 0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);

  // Texels: red, green / blue, white.
  const uint16_t texels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  D3DTexture* texture = MakeTexture(scene_.ddraw, 2, 2, Format16(0xF800, 0x07E0, 0x001F, 0),
                                    [&](DWORD x, DWORD y) { return texels[y * 2 + x]; });
  D3DTEXTUREHANDLE handle = 0;
  ASSERT_EQ(texture->lpVtbl->GetHandle(texture, device(), &handle), S_OK);
  ASSERT_EQ(texture->lpVtbl->Load(texture, texture), S_OK);

  // An indexed texture with a colour key: index 1 yellow, index 2 the key.
  DDSurface* indexed_surface = nullptr;
  // Index 1 lies on the diagonal and the keyed index 2 beside it, so both a drawn and a left-out
  // texel can be probed in one row.
  D3DTexture* indexed = MakeTexture(scene_.ddraw, 2, 2, Format8(), [](DWORD x, DWORD y) { return x == y ? 1 : 2; },
                                    &indexed_surface);
  PALETTEENTRY entries[256] = {};
  entries[1] = {255, 255, 0, 0};
  // The keyed index is blue in the palette. If the key were ignored, the probe at 56, 4 would show
  // blue instead of the black background.
  entries[2] = {0, 0, 255, 0};
  DDPalette* palette = nullptr;
  ASSERT_EQ(scene_.ddraw->lpVtbl->CreatePalette(scene_.ddraw, DDPCAPS_8BIT, entries, &palette, nullptr), S_OK);
  ASSERT_EQ(indexed_surface->lpVtbl->SetPalette(indexed_surface, palette), S_OK);
  DDCOLORKEY key = {2, 2};
  ASSERT_EQ(indexed_surface->lpVtbl->SetColorKey(indexed_surface, DDCKEY_SRCBLT, &key), S_OK);
  D3DTEXTUREHANDLE indexed_handle = 0;
  ASSERT_EQ(indexed->lpVtbl->GetHandle(indexed, device(), &indexed_handle), S_OK);
  ASSERT_EQ(indexed->lpVtbl->Load(indexed, indexed), S_OK);

  ExecuteBufferWriter writer;
  writer.States({{D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRENDERSTATE_ZWRITEENABLE, 1}});
  writer.Rectangle(8, 8, 40, 40, 0.2f, 0xFFFF0000);    // near red first
  writer.Rectangle(24, 24, 56, 56, 0.6f, 0xFF00FF00);  // far green after: hidden where red is
  writer.Rectangle(30, 30, 60, 60, 0.8f, 0xFF0000FF);  // farther blue: hidden where either is
  writer.States({{D3DRENDERSTATE_TEXTUREHANDLE, handle}, {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL}});
  // The vertices are black, so the texels can show only because DECAL takes the texture's colour
  // alone; MODULATE would multiply them to black.
  writer.Rectangle(0, 48, 16, 64, 0.1f, 0xFF000000);
  // With the alpha test on (as it starts), keyed texels are not drawn.
  writer.States({{D3DRENDERSTATE_TEXTUREHANDLE, indexed_handle}});
  writer.Rectangle(44, 0, 60, 16, 0.1f, 0xFF000000);
  // At depth 0.9 the magenta square lies behind the red at 0.2 and would fail LESSEQUAL. It
  // appears because NOTEQUAL turns the test off. Handle 0 with MODULATE leaves the vertex colour
  // as it is.
  writer.States({{D3DRENDERSTATE_TEXTUREHANDLE, 0}, {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE},
                 {D3DRENDERSTATE_ZFUNC, D3DCMP_NOTEQUAL}, {D3DRENDERSTATE_ZWRITEENABLE, 0}});
  writer.Rectangle(10, 10, 14, 14, 0.9f, 0xFFFF00FF);  // far magenta over near red
  writer.Exit();
  ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
  ASSERT_EQ(scene_.Execute(writer), S_OK);
  ASSERT_EQ(device()->lpVtbl->EndScene(device()), S_OK);
  EXPECT_TRUE(boxes_.boxes().empty());

  vantis_test::TargetImage image = vantis_test::ReadTarget(back->render_target);
  struct Probe {
    int x, y;
    Rgba colour;
    const char* what;
  };
  // The textured rectangles are 16 x 16 pixels for 2 x 2 texels, so a texel covers 8 x 8 pixels
  // and the probes sit in the middle of them. At 35, 35 three rectangles overlap and the nearest,
  // red, must win; 58, 58 lies past the green one's edge at 56, where blue is alone.
  const Probe probes[] = {
      {2, 2, {0, 0, 0, 255}, "background"},
      {12, 12, {255, 0, 255, 255}, "far magenta without a depth test"},
      {16, 16, {255, 0, 0, 255}, "red"},
      {30, 30, {255, 0, 0, 255}, "near red before far green"},
      {50, 30, {0, 255, 0, 255}, "green"},
      {50, 50, {0, 255, 0, 255}, "green before the farther blue"},
      {35, 35, {255, 0, 0, 255}, "red before the farther blue"},
      {58, 58, {0, 0, 255, 255}, "blue"},
      {4, 52, {255, 0, 0, 255}, "texel 0, 0"},
      {12, 52, {0, 255, 0, 255}, "texel 1, 0"},
      {4, 60, {0, 0, 255, 255}, "texel 0, 1"},
      {12, 60, {255, 255, 255, 255}, "texel 1, 1"},
      {48, 4, {255, 255, 0, 255}, "palette entry of index 1"},
      {56, 4, {0, 0, 0, 255}, "keyed index 2 leaves the background"},
      {56, 12, {255, 255, 0, 255}, "palette entry of index 1 again"},
  };
  for (const Probe& p : probes) {
    Rgba seen = image.At(p.x, p.y);
    EXPECT_TRUE(vantis_test::Near(seen, p.colour))
        << p.what << " at " << p.x << ", " << p.y << ": " << (int)seen.r << " " << (int)seen.g << " " << (int)seen.b
        << " " << (int)seen.a;
  }
  // The CPU sees the picture once it locks the surface.
  EXPECT_EQ(back->gpu_newer, 1u);
  uint16_t pixel = 0;
  // Two bytes a pixel: this reads the pixel at 30, 30, which in this format is 0xF800 for full
  // red.
  ddraw_test::Draw(back, [&](uint8_t* p, LONG pitch) { std::memcpy(&pixel, p + 30 * pitch + 30 * 2, 2); });
  EXPECT_EQ(pixel, 0xF800);
  texture->lpVtbl->Release(texture);
  indexed->lpVtbl->Release(indexed);
  indexed_surface->lpVtbl->Release(indexed_surface);
  palette->lpVtbl->Release(palette);
}

// What the flight renderer does: the Z buffer attached to the back buffer
// is cleared to 0 for a GREATER test, its vertices carry 1 / w from the
// projection (not 1), and its textures are loaded from system-memory
// textures that are released before the scene is drawn.
TEST_F(Direct3DExecute, AGreaterTestAfterADepthClearOf0AndPerspectiveTexturesFromSystemMemory) {
  DDSurface* back = scene_.back;
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  ASSERT_EQ(back->lpVtbl->Blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);
  DDSURFACEDESC zdesc = ddraw_test::Desc(DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH,
                                         DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
  zdesc.dwWidth = 64;
  zdesc.dwHeight = 64;
  zdesc.dwZBufferBitDepth = 16;
  DDSurface* z = nullptr;
  ASSERT_EQ(scene_.ddraw->lpVtbl->CreateSurface(scene_.ddraw, &zdesc, &z, nullptr), S_OK);
  // The depth buffer has to be attached before the scene, which tests against the attached
  // surface.
  ASSERT_EQ(back->lpVtbl->AddAttachedSurface(back, z), S_OK);
  // With GREATER a larger depth is nearer, so 0 is the farthest value and the first draw at a spot
  // passes.
  fx.dwFillDepth = 0;
  ASSERT_EQ(z->lpVtbl->Blt(z, nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx), S_OK);

  // A 2 x 1 texture, red then green, in system memory; the device texture
  // is loaded from it, and the system one goes before the scene.
  D3DTexture* system = MakeTexture(scene_.ddraw, 2, 1, Format16(0xF800, 0x07E0, 0x001F, 0),
                                   [](DWORD x, DWORD) { return x ? 0x07E0 : 0xF800; });
  // ALLOCONLOAD leaves the surface without memory of its own until a texture is loaded into it, so
  // Load has to come before the drawing.
  DDSURFACEDESC vdesc = ddraw_test::Desc(DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT,
                                         DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD);
  vdesc.dwWidth = 2;
  vdesc.dwHeight = 1;
  vdesc.ddpfPixelFormat = Format16(0xF800, 0x07E0, 0x001F, 0);
  DDSurface* video = nullptr;
  ASSERT_EQ(scene_.ddraw->lpVtbl->CreateSurface(scene_.ddraw, &vdesc, &video, nullptr), S_OK);
  D3DTexture* texture = nullptr;
  ASSERT_EQ(video->lpVtbl->QueryInterface(video, &IID_IDirect3DTexture, (LPVOID*)&texture), S_OK);
  ASSERT_EQ(texture->lpVtbl->Load(texture, system), S_OK);
  D3DTEXTUREHANDLE handle = 0;
  ASSERT_EQ(texture->lpVtbl->GetHandle(texture, device(), &handle), S_OK);
  // From here on the scene can rely on nothing but the device texture's own copy.
  system->lpVtbl->Release(system);

  ExecuteBufferWriter writer;
  writer.States({{D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER}, {D3DRENDERSTATE_ZWRITEENABLE, 1}});
  writer.Rectangle(0, 0, 32, 32, 0.8f, 0xFFFF0000);   // near red first
  writer.Rectangle(16, 16, 48, 48, 0.2f, 0xFF0000FF);  // far blue after: hidden where red is
  // A quad across the lower half whose left edge is four times nearer than
  // its right: u = 0.5, the texels' border, lies at 80 % of its width, not
  // at the middle as without perspective.
  writer.States({{D3DRENDERSTATE_TEXTUREHANDLE, handle}, {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE}});
  // The last argument is 1 / w, 4 on the left edge and 1 on the right. At a fraction t of the
  // width u = t / (4 - 3t), which is 0.5 at t = 0.8, or x = 51.2. Without perspective the border
  // would be at x = 32, and the probes at 40 and 48 would be green instead of red.
  WORD a = writer.Vertex(0, 48, 0.9f, 0xFFFFFFFF, 0, 0, 4.0f), b = writer.Vertex(64, 48, 0.9f, 0xFFFFFFFF, 1, 0, 1.0f);
  WORD c = writer.Vertex(64, 64, 0.9f, 0xFFFFFFFF, 1, 1, 1.0f), d = writer.Vertex(0, 64, 0.9f, 0xFFFFFFFF, 0, 1, 4.0f);
  writer.Triangles({{a, b, c}, {a, c, d}});
  writer.Exit();
  ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
  ASSERT_EQ(scene_.Execute(writer), S_OK);
  ASSERT_EQ(device()->lpVtbl->EndScene(device()), S_OK);
  EXPECT_TRUE(boxes_.boxes().empty());

  vantis_test::TargetImage image = vantis_test::ReadTarget(back->render_target);
  struct Probe {
    int x, y;
    Rgba colour;
    const char* what;
  };
  const Probe probes[] = {
      {8, 8, {255, 0, 0, 255}, "near red"},
      {24, 24, {255, 0, 0, 255}, "near red before far blue"},
      {40, 40, {0, 0, 255, 255}, "far blue over the cleared depth"},
      {4, 2, {255, 0, 0, 255}, "red"},
      {40, 56, {255, 0, 0, 255}, "u below 0.5 at 62 % of the width"},
      {48, 56, {255, 0, 0, 255}, "u below 0.5 at 75 % of the width"},
      {56, 56, {0, 255, 0, 255}, "u above 0.5 at 87 % of the width"},
  };
  for (const Probe& p : probes) {
    Rgba seen = image.At(p.x, p.y);
    EXPECT_TRUE(vantis_test::Near(seen, p.colour))
        << p.what << " at " << p.x << ", " << p.y << ": " << (int)seen.r << " " << (int)seen.g << " " << (int)seen.b;
  }
  texture->lpVtbl->Release(texture);
  video->lpVtbl->Release(video);
  // The depth surface is detached before its last release, because the back buffer belongs to the
  // scene and lives on.
  ASSERT_EQ(back->lpVtbl->DeleteAttachedSurface(back, 0, z), S_OK);
  z->lpVtbl->Release(z);
}

TEST_F(Direct3DExecute, AShutdownInAnOpenSegmentLeavesNothingThatDrawsWithFreedObjects) {
  ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
  ExecuteBufferWriter writer;
  writer.Rectangle(0, 0, 16, 16, 0.5f, 0xFFFF0000);
  writer.Exit();
  ASSERT_EQ(scene_.Execute(writer), S_OK);
  ASSERT_EQ(device()->batch.draw_count, 1u);
  // The shutdown comes while a recorded draw still refers to a texture, a pipeline and a sampler
  // from the caches. The batch must be emptied with them, or the EndScene below would submit freed
  // objects.
  OstrelDx5_Shutdown();
  EXPECT_EQ(D3DCompat_WhiteTexture(), nullptr);
  EXPECT_EQ(device()->batch.draw_count, 0u);
  EXPECT_EQ(device()->segment_open, 0u);
  EXPECT_EQ(device()->lpVtbl->EndScene(device()), S_OK);
  // The caches come back on demand.
  ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
  ASSERT_EQ(scene_.Execute(writer), S_OK);
  ASSERT_EQ(device()->lpVtbl->EndScene(device()), S_OK);
  EXPECT_TRUE(vantis_test::Near(vantis_test::ReadTarget(scene_.back->render_target).At(8, 8), {255, 0, 0, 255}));
  EXPECT_TRUE(boxes_.boxes().empty());
}

// The game's texture cache releases its textures and loads new ones; a
// texture released in a scene still draws what the scene gave it, and its GPU
// copy goes with it.
TEST_F(Direct3DExecute, AReleasedTextureDrawsItsSceneAndLeavesNothingInTheDeviceTable) {
  ASSERT_EQ(scene_.viewport->lpVtbl->Clear2(scene_.viewport, 0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
  // Twenty rounds, each with a new texture, to see whether entries pile up in the device's table.
  for (int flush = 0; flush < 20; ++flush) {
    D3DTexture* texture = MakeTexture(scene_.ddraw, 2, 2, Format16(0xF800, 0x07E0, 0x001F, 0),
                                      [](DWORD, DWORD) { return 0x07E0; });
    D3DTEXTUREHANDLE handle = 0;
    ASSERT_EQ(texture->lpVtbl->GetHandle(texture, device(), &handle), S_OK);
    ASSERT_EQ(texture->lpVtbl->Load(texture, texture), S_OK);
    ExecuteBufferWriter writer;
    writer.States({{D3DRENDERSTATE_TEXTUREHANDLE, handle}, {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL}});
    writer.Rectangle(0, 0, 16, 16, 0.5f, 0xFF000000);
    writer.Exit();
    ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
    ASSERT_EQ(scene_.Execute(writer), S_OK);
    // Released after it was recorded but before EndScene has drawn it: the batch must keep the GPU
    // copy alive until then. The vertices are black with DECAL, so the green read back below can
    // come from the texture alone.
    texture->lpVtbl->Release(texture);
    ASSERT_EQ(device()->lpVtbl->EndScene(device()), S_OK);
  }
  EXPECT_TRUE(vantis_test::Near(vantis_test::ReadTarget(scene_.back->render_target).At(8, 8), {0, 255, 0, 255}));
  // Entry 0, which stands for no texture, plus one for each of the 20 handles: numbers are not
  // used again, but the entries no longer point to a texture.
  ASSERT_EQ(device()->texture_count, 21u);
  for (uint32_t i = 0; i < device()->texture_count; ++i) EXPECT_EQ(device()->textures[i], nullptr) << i;
  EXPECT_TRUE(boxes_.boxes().empty());
}

// A lock in the middle of a scene ends the segment so that the CPU sees what
// was drawn; what the CPU writes is put back under the next segment, which
// the next Execute opens.
TEST_F(Direct3DExecute, ACpuLockInASceneEndsTheSegmentAndTheNextExecuteReopensIt) {
  DDSurface* back = scene_.back;
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  ASSERT_EQ(back->lpVtbl->Blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);
  ASSERT_EQ(device()->lpVtbl->BeginScene(device()), S_OK);
  ExecuteBufferWriter red;
  red.Rectangle(0, 0, 16, 16, 0.5f, 0xFFFF0000);
  red.Exit();
  ASSERT_EQ(scene_.Execute(red), S_OK);
  EXPECT_EQ(device()->segment_open, 1u);

  uint16_t seen = 0;
  // The lock has to bring the red square down from the GPU before the callback runs. The callback
  // then reads a pixel of it and writes a blue 8 x 8 square from 40, 40.
  ddraw_test::Draw(back, [&](uint8_t* p, LONG pitch) {
    std::memcpy(&seen, p + 8 * pitch + 8 * 2, 2);
    const uint16_t blue = 0x001F;
    for (int y = 40; y < 48; ++y)
      for (int x = 40; x < 48; ++x) std::memcpy(p + y * pitch + x * 2, &blue, 2);
  });
  EXPECT_EQ(seen, 0xF800);
  EXPECT_EQ(device()->segment_open, 0u);
  EXPECT_EQ(back->cpu_newer, 1u);

  ExecuteBufferWriter green;
  green.Rectangle(20, 0, 36, 16, 0.5f, 0xFF00FF00);
  green.Exit();
  // No new BeginScene is needed; the scene is still open, just without a segment.
  ASSERT_EQ(scene_.Execute(green), S_OK);
  EXPECT_EQ(device()->segment_open, 1u);
  EXPECT_EQ(back->cpu_newer, 0u);  // written back when the segment opened
  ASSERT_EQ(device()->lpVtbl->EndScene(device()), S_OK);

  // Red comes from the first segment, blue from the CPU and green from the second segment. The
  // three together show that reopening keeps the target's contents instead of clearing them.
  vantis_test::TargetImage image = vantis_test::ReadTarget(back->render_target);
  EXPECT_TRUE(vantis_test::Near(image.At(8, 8), {255, 0, 0, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(28, 8), {0, 255, 0, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(44, 44), {0, 0, 255, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(60, 60), {0, 0, 0, 255}));
  EXPECT_TRUE(boxes_.boxes().empty());
}

}  // namespace
