/*
 * Checks how the renderer sets up and ends a picture: decoding the cockpit mask into span lists,
 * viewport and batch limits, the final flush, the clear and a failed pool allocation. Tests that
 * start a picture allocate the pools first, then call RenderScene_Initialize and read the outcome
 * straight from the renderer's globals. The hardware tests open a fake Direct3D device and compare
 * the calls and batches it recorded. Because the globals outlive a test, several tests save the
 * values they replace and write them back at the end, so a new override needs the same care.
 */
#include "game98/render/render_scene.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game98/maths/transfm2.h"
#include "game98/render/render_flight.h"
#include "game98/render/std3d.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/targeting_box.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/core.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "scene_fixture.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// One mask row: the state byte, then each run in the shortest encoding.
void AppendMaskRow(std::vector<uint8_t>& mask, int8_t state, const std::vector<int>& runs) {
  // The sign sets what the first run is: negative starts with cockpit, positive with view. The
  // runs then alternate, so only this one state is stored per row.
  mask.push_back((uint8_t)state);
  for (int run : runs) {
    // A run of 1 to 255 is its own byte. Zero is never a length here because a leading zero
    // announces a longer form, so callers must pass runs of at least 1.
    if (run <= 255) {
      mask.push_back((uint8_t)run);
    } else if (run <= 510) {
      // One zero adds 255 to the next byte, which must not be zero itself: 256 becomes 0, 1 and
      // 510 becomes 0, 255.
      mask.insert(mask.end(), {0, (uint8_t)(run - 255)});
    } else {
      // Two zeros add 511, and the third byte may be zero: 511 becomes 0, 0, 0 and 640 becomes 0,
      // 0, 129. The form ends at 766, beyond which the cast would drop high bits.
      mask.insert(mask.end(), {0, 0, (uint8_t)(run - 511)});
    }
  }
}

// Half-open range of columns: x0 is covered, x1 is the first column after it.
struct SeededSpan {
  int32_t x0, x1;
};

// Copies a row's linked spans in list order, so a comparison also checks that they run from left
// to right. Every span met must belong to the sentinel face.
std::vector<SeededSpan> RowSpans(int row) {
  std::vector<SeededSpan> runs;
  for (SceneSpan* s = g_scanlineSpanHeads[row]; s; s = s->next) {
    EXPECT_EQ(s->face, &g_sw3dOcclusionSentinelFace);
    runs.push_back({s->first, s->end});
  }
  return runs;
}

class SceneFrame : public ScenePools {};

TEST_F(SceneFrame, MaskRunsDecodeInTheirThreeEncodings) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t run;
    size_t consumed;
  } const cases[] = {
      {{1}, 1, 1},          {{255}, 255, 1},     {{0, 1}, 256, 2},     {{0, 255}, 510, 2},
      {{0, 0, 0}, 511, 3},  {{0, 0, 1}, 512, 3}, {{0, 0, 255}, 766, 3},
  };
  // Both the length and the cursor are checked: a decoder that returned the right run but stopped
  // a byte early or late would misread the rest of the mask.
  for (const Case& c : cases) {
    const uint8_t* cursor = c.bytes.data();
    EXPECT_EQ(RenderScene_NextMaskRun(&cursor), c.run);
    EXPECT_EQ((size_t)(cursor - c.bytes.data()), c.consumed);
  }
}

TEST_F(SceneFrame, EachRowIsSeededWithItsCockpitRunsOwnedByTheSentinelFace) {
  Allocate();
  // The filler must match g_viewportSpanMaskOffset below. If the offset were ignored, 0xEE would
  // be read as the first row's state and shift every later row.
  std::vector<uint8_t> mask(7, 0xEE);  // bytes ahead of the mask
  AppendMaskRow(mask, 1, {640});                // all view
  AppendMaskRow(mask, -1, {640});               // all cockpit
  AppendMaskRow(mask, -1, {100, 440, 100});     // cockpit at both sides
  AppendMaskRow(mask, 1, {511, 129});           // cockpit from 511
  AppendMaskRow(mask, -128, {256, 384});        // state -128 negates to itself
  // Each row needs its own mask entry, since rows have no fixed size and are found only by
  // decoding the ones before them.
  for (int row = 5; row < 480; ++row) AppendMaskRow(mask, 1, {640});
  g_flightAuxBuffer = mask.data();
  g_viewportSpanMaskOffset = 7;

  RenderScene_Initialize(1);

  EXPECT_TRUE(RowSpans(0).empty());
  auto expect = [](int row, std::vector<SeededSpan> want) {
    std::vector<SeededSpan> got = RowSpans(row);
    ASSERT_EQ(got.size(), want.size()) << "row " << row;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].x0, want[i].x0) << "row " << row;
      EXPECT_EQ(got[i].x1, want[i].x1) << "row " << row;
    }
  };
  expect(1, {{0, 640}});
  expect(2, {{0, 100}, {540, 640}});
  expect(3, {{511, 640}});
  // The two runs touch at 256 but stay separate spans. Negating -128 in eight bits gives -128
  // again, so the state remains negative and the second run counts as cockpit too.
  expect(4, {{0, 256}, {256, 640}});
  for (int row = 5; row < 480; ++row) EXPECT_TRUE(RowSpans(row).empty()) << row;
  // One record for row 1, two for row 2, one for row 3 and two for row 4 make six; view runs take
  // none.
  EXPECT_EQ(g_pSceneSpanDataCur - g_sceneSpanDataBase, 6);

  const VisibleFace& sentinel = g_sw3dOcclusionSentinelFace;
  EXPECT_EQ(sentinel.planes[6], 0.0f);
  EXPECT_EQ(sentinel.planes[7], 0.0f);
  // Compared as bits, so the stored constant must match exactly and not merely within a tolerance.
  EXPECT_EQ(std::bit_cast<uint32_t>(sentinel.planes[8]), 0x749dc5aeu);
  EXPECT_EQ(sentinel.nearestW, 1e32f);
  EXPECT_EQ(sentinel.farthestW, 1e32f);
}

// A cockpit of single-pixel runs needs far more spans than the pool holds:
// the pool is used up to its last record and no record is linked twice.
TEST_F(SceneFrame, ACockpitLargerThanTheSpanPoolFillsItWithoutReusingARecord) {
  Allocate();
  std::vector<uint8_t> mask;
  // Starting with cockpit, 640 alternating runs give 320 cockpit pixels a row, or 153,600 spans
  // over 480 rows.
  std::vector<int> ones(640, 1);
  for (int row = 0; row < 480; ++row) AppendMaskRow(mask, -1, ones);
  g_flightAuxBuffer = mask.data();

  RenderScene_Initialize(1);

  std::set<const SceneSpan*> seen;
  size_t total = 0;
  for (int row = 0; row < 480; ++row) {
    int32_t previous_end = 0;
    for (SceneSpan* s = g_scanlineSpanHeads[row]; s; s = s->next) {
      // A repeated record could close the list into a ring, so this is an assertion that leaves
      // the loop instead of walking it forever.
      ASSERT_TRUE(seen.insert(s).second) << "a record is linked twice";
      ASSERT_GE(s, g_sceneSpanDataBase);
      // g_pSceneSpanDataEnd points at the last usable record, not past it, hence the inclusive
      // comparison.
      ASSERT_LE(s, g_pSceneSpanDataEnd);
      EXPECT_GE(s->first, previous_end);
      EXPECT_EQ(s->end, s->first + 1);
      previous_end = s->end;
      ++total;
    }
  }
  EXPECT_EQ(total, (size_t)RENDER_SCENE_SPAN_RECORDS);
  // A full pool leaves the cursor one record beyond the inclusive end.
  EXPECT_EQ(g_pSceneSpanDataCur, g_pSceneSpanDataEnd + 1);
}

TEST_F(SceneFrame, APictureResetsItsCountersAndDerivesItsRowConstants) {
  Allocate(64, 64, 630, 400);
  g_projScaleInt = 256;
  // The counters start at nonzero values so that the zeros expected below can only come from the
  // reset.
  g_visFaceCount = 7;
  g_meshQueueIndex = 3;
  g_phongSlotIndex = 12;
  int32_t stamp = g_sw3dLightSampleCacheSceneStampBase;

  RenderScene_Initialize(1);

  EXPECT_EQ(g_visFaceCount, 0);
  EXPECT_EQ(g_visFacePassStart, 0);
  EXPECT_EQ(g_meshQueueIndex, 0);
  EXPECT_EQ(g_phongSlotIndex, 0);
  EXPECT_EQ(g_sceneSpanPtrAvail, RENDER_SCENE_SPAN_POINTERS);
  EXPECT_EQ(g_pSceneSpanDataCur, g_sceneSpanDataBase);
  EXPECT_EQ(g_pSceneSpanDataEnd, g_sceneSpanDataBase + RENDER_SCENE_SPAN_RECORDS - 1);
  EXPECT_EQ(g_phongSlotStride, 40);  // 630 / 16 rounded up
  // The stamp base moves on by the picture's 400 rows, which is why its old value is read before
  // the call.
  EXPECT_EQ(g_sw3dLightSampleCacheSceneStampBase, stamp + 400);
  EXPECT_EQ(g_invProjScale, 1.0f / 256.0f);
  EXPECT_EQ(g_projVertMax, 256);
  EXPECT_EQ(g_sceneEdgeMax, 256);
  for (int row = 0; row < 400; ++row) EXPECT_EQ(g_scanlineSpanHeads[row], nullptr);

  // Unlocking clears the pool pointers, so anything that reads the pools must come before it.
  RenderScene_UnlockBuffers();
  EXPECT_EQ(g_sceneSpanDataBase, nullptr);
  EXPECT_EQ(g_meshQueue, nullptr);
  EXPECT_EQ(g_visFaceList, nullptr);
}

// The offset is taken apart as row times pitch plus column times bytes per pixel. With pitch 1,280
// and two bytes, 12,832 gives row 10 and a remainder of 32, which is column 16.
TEST_F(SceneFrame, TheViewportTakesItsCornerFromTheByteOffset) {
  struct Case {
    uint16_t width, height;
    int32_t pitch, bytes;
    uint32_t offset;
    int32_t x, y;
    uint16_t columns, rows;  // what the viewport takes
  } const cases[] = {
      {640, 480, 640, 1, 0, 0, 0, 640, 480},
      {320, 200, 1280, 2, 1280 * 10 + 2 * 16, 16, 10, 320, 200},
      {600, 300, 640, 1, 640 * 90 + 20, 20, 90, 600, 300},
      // The pools hold 640 x 480: a larger viewport is cut to it.
      {1280, 1024, 2560, 2, 0, 0, 0, 640, 480},
      {641, 200, 1282, 1, 1282 * 3, 0, 3, 640, 200},
  };
  int32_t saved_pitch = g_surfacePitch, saved_bytes = g_flightBytesPerPixel;
  for (const Case& c : cases) {
    g_surfacePitch = c.pitch;
    g_flightBytesPerPixel = c.bytes;
    SetFlightViewport(c.width, c.height, 12345, c.offset);
    EXPECT_EQ(g_flightVpWidth, c.columns);
    EXPECT_EQ(g_flightVpHeight, c.rows);
    EXPECT_EQ(g_flightVpCenterX, c.columns / 2);
    EXPECT_EQ(g_flightVpCenterY, c.rows / 2);
    EXPECT_EQ(g_flightVpMaxX, c.columns - 1);
    EXPECT_EQ(g_flightVpMaxY, c.rows - 1);
    EXPECT_EQ(g_flightVpBaseOffset, (int32_t)c.offset);
    EXPECT_EQ(g_flightVpX, c.x);
    EXPECT_EQ(g_flightVpY, c.y);
  }
  g_surfacePitch = saved_pitch;
  g_flightBytesPerPixel = saved_bytes;
}

// The triangle limit is what remains of the buffer after 256 vertices of 64 bytes, divided by 24
// and capped at 256. In the third case 263 bytes remain, so 10 triangles fit and 23 bytes are left
// over. In the last, 16,000 is below 16,384 and the limit must be zero, not a huge unsigned
// difference.
TEST_F(SceneFrame, BatchLimitsFollowTheDeviceAndItsExecuteBuffer) {
  Allocate();
  OpenDirect3D();
  struct Case {
    int32_t maxVertices;
    uint32_t bufferBytes;
    int32_t verts, tris;
  } const cases[] = {
      {65536, 65536, 256, 256},          // (65,536 - 16,384) / 24 = 2,048, capped
      {100, 65536, 100, 256},
      {256, 16384 + 24 * 10 + 23, 256, 10},
      {256, 16000, 256, 0},              // smaller than 64 bytes a vertex: no wrap
  };
  int32_t sw = g_surfaceWidth, sh = g_surfaceHeight, dw = g_flightDisplayWidth, dh = g_flightDisplayHeight;
  // A 640 by 480 surface centred on an 800 by 600 display has margins of 80 and 60. Added to the
  // viewport corner 16, 10 they give the origin 96, 70 checked below.
  g_surfaceWidth = 640, g_surfaceHeight = 480, g_flightDisplayWidth = 800, g_flightDisplayHeight = 600;
  g_flightVpX = 16, g_flightVpY = 10;
  // The hardware buffers lie inside the span pool, so the picture is started before
  // RenderScene_InitHardwareFrame is called on its own.
  RenderScene_Initialize(1);
  for (const Case& c : cases) {
    // The open device's vertex limit and execute buffer.
    g_std3DExecBufMaxVerts = c.maxVertices;
    g_std3DExecBufSize = c.bufferBytes;
    g_d3dVertexCount = g_d3dIndexCount = 9;
    g_capVertexAlpha = 0;
    RenderScene_InitHardwareFrame();
    EXPECT_EQ(g_maxBatchVerts, c.verts) << c.bufferBytes;
    EXPECT_EQ(g_maxBatchTris, c.tris) << c.bufferBytes;
    EXPECT_EQ(g_d3dVertexCount, 0);
    EXPECT_EQ(g_d3dIndexCount, 0);
    EXPECT_EQ(g_capVertexAlpha, 1);
  }
  EXPECT_EQ(g_flightVpOriginX, 96.0f);
  EXPECT_EQ(g_flightVpOriginY, 70.0f);
  // Vertices and triangles share the span pool's memory: vertices from its start, triangles from
  // its middle. Spans and a hardware batch therefore cannot be in use together.
  EXPECT_EQ((void*)g_flightVertexBuffer, (void*)g_sceneSpanDataBase);
  EXPECT_EQ((void*)g_triBuffer, (void*)(g_sceneSpanDataBase + RENDER_SCENE_SPAN_RECORDS / 2));
  // Each half must hold a full batch at the 256 cap, or the batch would run into the other half or
  // past the pool.
  EXPECT_GE(RenderScene_BatchVertexRoom(), 256);
  EXPECT_GE(RenderScene_BatchTriangleRoom(), 256);
  g_surfaceWidth = sw, g_surfaceHeight = sh, g_flightDisplayWidth = dw, g_flightDisplayHeight = dh;
}

// The picture's end on a device that brackets every batch and on one whose
// scene spans the whole picture: the queued bitmaps first, then with the
// target markers on the player's target box (eight one-pixel bars at the end
// of the batch), then the last batch reaches the device, inside a scene.
TEST_F(SceneFrame, APictureEndsWithItsBitmapsTheTargetBoxAndItsLastBatch) {
  Allocate();
  OpenDirect3D();
  // The callbacks are plain function pointers, so their lambdas cannot capture; a static pointer
  // lets them write into the fake's log, where bitmap and device calls then share one order.
  static Direct3DFake* log = nullptr;
  log = fake_.get();
  KsRenderFlight picture = {};
  picture.draw_bitmaps = [] { log->calls.push_back("bitmaps"); };
  picture.clear_bitmap_queue = [] { log->calls.push_back("clear queue"); };
  picture.make_local_lights = [](void*) { return 0; };
  picture.add_bitmap_draw = [](int16_t, uint16_t, uint16_t, int16_t, int16_t, int32_t, uint16_t) {};
  // The player's target 1,000 units straight ahead of a camera at the origin
  // looking along +z; the box's colour (59) is pure red.
  picture.ui_event_consumed = [] { return 0; };
  picture.world_position = [](uint16_t, int32_t p[3]) { p[0] = 0, p[1] = 0, p[2] = 1000; };
  // The registered table is a local variable, so it has to be unregistered before the test
  // returns.
  KsRenderFlight_Register(&picture);
  const KsFlightObject saved_object = g_objectTable[2];
  const uint16_t saved_target = g_playerFlightState.target, saved_replay = g_replayviewmode;
  const int32_t saved_eye[3] = {g_flightCamera.eye[0], g_flightCamera.eye[1], g_flightCamera.eye[2]};
  int32_t* const matrix[9] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y,
                              &g_camMatR1_Z, &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z};
  int32_t saved_matrix[9];
  // Indices 0, 4 and 8 are the diagonal, so the camera gets an unrotated matrix. Each old value is
  // saved before it is overwritten.
  for (int i = 0; i < 9; ++i) saved_matrix[i] = *matrix[i], *matrix[i] = i % 4 == 0 ? 32767 : 0;
  uint8_t saved_colour[3];
  std::memcpy(saved_colour, g_swPalette + 3 * TARGETING_BOX_COLOUR, 3);
  const uint8_t red[3] = {63, 0, 0};
  std::memcpy(g_swPalette + 3 * TARGETING_BOX_COLOUR, red, 3);
  g_objectTable[2] = {};
  g_playerFlightState.target = 2;
  g_replayviewmode = 0;
  g_flightCamera.eye[0] = g_flightCamera.eye[1] = g_flightCamera.eye[2] = 0;
  // The palette's red of 63 shifted up two bits is 252, or 0xFC, under a full alpha byte.
  const uint32_t kBoxColour = 0xFFFC0000u;

  struct Case {
    // Selects the device kind through g_isPowerVr: 0 brackets each batch with its own scene, 1
    // opens the scene at the picture's start. With nothing to draw, the first kind opens no scene,
    // while the second still has one to close.
    int deferred;
    int markers;
    int vertices, triangles;
    std::vector<std::string> calls;
  } const cases[] = {
      {0, 1, 3, 1, {"bitmaps", "clear queue", "BeginScene", "Execute", "EndScene"}},
      {0, 0, 3, 1, {"bitmaps", "clear queue", "BeginScene", "Execute", "EndScene"}},
      {0, 0, 3, 0, {"bitmaps", "clear queue"}},
      {1, 0, 4, 2, {"BeginScene", "bitmaps", "clear queue", "Execute", "EndScene"}},
      {1, 1, 0, 0, {"BeginScene", "bitmaps", "clear queue", "Execute", "EndScene"}},
      {1, 0, 0, 0, {"BeginScene", "bitmaps", "clear queue", "EndScene"}},
  };
  for (const Case& c : cases) {
    g_isPowerVr = c.deferred;
    fake_->calls.clear();
    fake_->executes.clear();
    g_powerVrBeginScenePending = 1;
    // Each round starts a picture anew because the unlock at its end drops the pools. The batch is
    // filled afterwards, once the buffers exist.
    RenderScene_Initialize(1);
    g_sceneFlushDrawTargetMarkers = c.markers;
    g_d3dVertexCount = c.vertices;
    g_d3dIndexCount = c.triangles;
    // White vertices cannot be mistaken for the box's colour, which the check below uses to tell
    // the two apart.
    for (int32_t i = 0; i < c.vertices; ++i) g_flightVertexBuffer[i] = {(float)i, 1, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0};
    for (int32_t i = 0; i < c.triangles; ++i) g_triBuffer[i] = {0, 1, 2, 0, nullptr};
    RenderScene_FlushGeometry();
    std::vector<std::string> calls;
    // Other device calls are left out, so only the order of these five matters.
    for (const std::string& call : fake_->calls)
      if (call == "BeginScene" || call == "EndScene" || call == "Execute" || call == "bitmaps" || call == "clear queue")
        calls.push_back(call);
    const std::string label = "deferred " + std::to_string(c.deferred) + " markers " + std::to_string(c.markers);
    EXPECT_EQ(calls, c.calls) << label;
    // The batch the device executed: its vertices, the box's bars after
    // them, and its triangles.
    const int bars = c.markers ? 8 : 0;
    // Each bar is four vertices and two triangles. The first case thus expects 3 + 32 = 35
    // vertices and 1 + 16 = 17 triangles in a single Execute.
    if (c.triangles || bars) {
      ASSERT_EQ(fake_->executes.size(), 1u) << label;
      const FakeExecute& execute = fake_->executes[0];
      ASSERT_EQ(execute.data.dwVertexCount, (DWORD)(c.vertices + 4 * bars)) << label;
      ASSERT_GE(execute.vertices.size(), (size_t)(c.vertices + 4 * bars)) << label;
      // Comparing the two truth values checks both directions: bar vertices have the box's colour,
      // and queued ones do not.
      for (int i = 0; i < c.vertices + 4 * bars; ++i)
        EXPECT_EQ(execute.vertices[i].color == kBoxColour, i >= c.vertices) << label << " vertex " << i;
      int triangles = 0;
      // One instruction can carry several triangles, so the counts are added up instead of the
      // instructions.
      for (const DecodedInstruction& i : DecodeInstructions(execute.instructions))
        if (i.opcode == D3DOP_TRIANGLE) triangles += i.count;
      EXPECT_EQ(triangles, c.triangles + 2 * bars) << label;
    } else {
      EXPECT_TRUE(fake_->executes.empty()) << label;
    }
    EXPECT_EQ(g_powerVrBeginScenePending, 1);
    RenderScene_UnlockBuffers();
  }
  g_isPowerVr = 0;
  KsRenderFlight_Register(nullptr);
  g_objectTable[2] = saved_object;
  g_playerFlightState.target = saved_target, g_replayviewmode = saved_replay;
  for (int i = 0; i < 3; ++i) g_flightCamera.eye[i] = saved_eye[i];
  for (int i = 0; i < 9; ++i) *matrix[i] = saved_matrix[i];
  std::memcpy(g_swPalette + 3 * TARGETING_BOX_COLOUR, saved_colour, 3);
}

// A fake back buffer whose Blt records what it was asked.
struct BltRecord {
  int calls = 0;
  uint32_t flags = 0;
  DDBLTFX effects = {};
  // Set when a destination, source or source rectangle is passed; a fill of the whole surface
  // passes none.
  bool rectangles = false;
} g_blt;

HRESULT RecordBlt(DDSurface*, RECT* destination, DDSurface* source, RECT* source_rect, DWORD flags,
                  DDBLTFX* effects) {
  ++g_blt.calls;
  g_blt.flags = flags;
  // The effects are read without a null check, so a blit sent here has to supply them.
  g_blt.effects = *effects;
  g_blt.rectangles = destination || source || source_rect;
  return DDERR_SURFACELOST;  // ignored
}

TEST_F(SceneFrame, ClearingFillsTheBackBufferWithTheBackgroundColourAndClearsDepth) {
  IDirectDrawSurfaceVtbl table = {};
  // Blt is the only entry filled in; a call to any other surface method would go through a null
  // pointer.
  table.Blt = RecordBlt;
  DDSurface surface = {};
  surface.lpVtbl = &table;
  DDSurface* saved = g_flightBackBuffer;
  OpenDirect3D();
  DDSurface* zbuffer = g_std3DZBufferVBuffer.surface;
  ASSERT_NE(zbuffer, nullptr);
  // Swapped in after the device is open, so opening it does not touch this bare surface.
  g_flightBackBuffer = &surface;
  const uint16_t saved_background = g_flightTextPalette[g_flightBackgroundPaletteIndex];
  g_flightTextPalette[g_flightBackgroundPaletteIndex] = 0x1234;  // the flight's background colour
  g_blt = {};

  RenderScene_ClearFrameBuffers();
  g_flightTextPalette[g_flightBackgroundPaletteIndex] = saved_background;

  g_flightBackBuffer = saved;
  EXPECT_EQ(g_blt.calls, 1);
  EXPECT_EQ(g_blt.flags, 0x1000400u);
  EXPECT_FALSE(g_blt.rectangles);
  EXPECT_EQ(g_blt.effects.dwSize, 100u);
  EXPECT_EQ(g_blt.effects.dwROP, 0xCC0020u);
  EXPECT_EQ(g_blt.effects.dwFillColor, 0x1234u);
  EXPECT_EQ(fake_->State(zbuffer)->depthFills, 1) << "the Z buffer cleared once";
}

// Shared by both allocating functions. Set to 4, it lets four requests through; the fifth sees 0
// and fails, and later ones fail too as it goes on falling.
int g_allocations_left = 0;
void* FailingAllocate(size_t size) { return g_allocations_left-- > 0 ? std::malloc(size) : nullptr; }
void* FailingAllocateZeroed(size_t size) { return g_allocations_left-- > 0 ? std::calloc(1, size) : nullptr; }

TEST_F(SceneFrame, APoolThatCannotBeAllocatedIsTheFlightsMemoryError) {
  MessageBoxRecorder boxes;
  const KsLegacyAllocator failing = {FailingAllocate, FailingAllocateZeroed, std::free};
  KsLegacyServices_SetAllocator(&failing);
  g_allocations_left = 4;  // the fifth pool fails
  RenderScene_RaiseCapacities(8, 8);
  RenderScene_AllocateBuffers();
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  ASSERT_FALSE(boxes.boxes().empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message free.
  EXPECT_EQ(boxes.boxes().back().text.rfind("Error! Not Enough Memory!", 0), 0u);
  // A nonzero handle marks a pool obtained before the failure, a zero one a pool that was not.
  EXPECT_NE(g_projVertListHandle, 0);
  EXPECT_EQ(g_sceneEdgeListHandle, 0);
  // The pools go back while the allocator that supplied them is still installed; only then is it
  // removed.
  RenderScene_FreeBuffers();
  KsLegacyServices_SetAllocator(nullptr);
}

}  // namespace
