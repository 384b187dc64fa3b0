/*
 * Owns the memory and state that the stages of a picture share, from allocation to the last
 * submission. The model loader raises the capacities, RenderScene_AllocateBuffers turns them into
 * handles, and RenderScene_Initialize locks those and rewinds the cursors for a picture. In the
 * Direct3D path the span pool doubles as the batch, which gathers vertices and triangles until
 * RenderScene_SubmitBatch hands them over. RenderScene_FlushGeometry sends the remainder and
 * closes a deferred scene. RenderScene_UnlockBuffers then drops the pointers but keeps the handles
 * for the next picture.
 */
#include "game98/render/render_scene.h"

#include <algorithm>
#include <cstring>

#include "game98/maths/transfm2.h"
#include "game98/opt/opt_model.h"
#include "game98/render/flight_palette.h"
#include "game98/render/image_quantizer.h"
#include "game98/render/model_texture.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/render_flight.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/render/std3d_texture.h"
#include "game98/render/targeting_box.h"
#include "game98/world/fediskio.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"

int32_t g_vertexRemapCapacity = 0;
int32_t g_sceneEdgeFlagsCapacity = 0;
int32_t g_sceneSpanDataCapacity = 0;
int32_t g_sceneSpanPtrCapacity = 0;
int32_t g_sceneFaceMax = 0;
int32_t g_projVertMax = 0;
int32_t g_sceneEdgeMax = 0;
int32_t g_meshQueueMax = 0;

// A zero handle means the pool is not allocated. Handles outlive a picture, while the pointers
// below are set by locking and cleared by unlocking.
uint16_t g_sceneSpanDataHandle, g_sceneSpanPtrListHandle, g_visFaceListHandle, g_projVertListHandle;
uint16_t g_sceneEdgeListHandle, g_vertexRemapHandle, g_sceneEdgeFlagsHandle, g_sceneSclEdgeListHandle;
uint16_t g_scanlineSpanHeadsHandle, g_scenePhongDataHandle, g_meshQueueHandle;

SceneSpan* g_sceneSpanDataBase = nullptr;
SceneSpan** g_sceneSpanPtrList = nullptr;
VisibleFace* g_visFaceList = nullptr;
ProjectedVertex* g_projVertList = nullptr;
SceneEdge* g_sceneEdgeList = nullptr;
int32_t* g_vertexRemap = nullptr;
int32_t* g_sceneEdgeFlags = nullptr;
SceneEdge** g_sceneSclEdgeList = nullptr;
SceneSpan** g_scanlineSpanHeads = nullptr;
Sw3dLightSample* g_scenePhongData = nullptr;
SceneMesh* g_meshQueue = nullptr;

int32_t g_visFaceCount = 0;
int32_t g_visFacePassStart = 0;
int32_t g_meshQueueIndex = 0;
int32_t g_phongSlotIndex = 0;
int32_t g_phongSlotStride = 0;
SceneSpan* g_pSceneSpanDataCur = nullptr;
SceneSpan* g_pSceneSpanDataEnd = nullptr;
int32_t g_sceneSpanPtrAvail = 0;
int32_t g_projVertCount = 0;
int32_t g_sceneEdgeCursor = 0;
float g_invProjScale = 0.0f;
int32_t g_sw3dLightSampleCacheSceneStampBase = 0;

VisibleFace g_sw3dOcclusionSentinelFace = {};

int32_t g_curLayerId = 0;
int32_t g_projScaleInt = 512;
int32_t g_sceneFlushDrawTargetMarkers = 0;

int32_t g_viewportSpanMaskOffset = 0;

uint16_t g_flightVpWidth = 0, g_flightVpHeight = 0;
uint16_t g_flightVpMaxX = 0, g_flightVpMaxY = 0;
int32_t g_flightVpBaseOffset = 0;
int32_t g_flightVpX = 0, g_flightVpY = 0;

D3DTLVERTEX* g_flightVertexBuffer = nullptr;
Std3DTriangle* g_triBuffer = nullptr;
int32_t g_d3dVertexCount = 0;
int32_t g_d3dIndexCount = 0;
int32_t g_maxBatchVerts = 0, g_maxBatchTris = 0;
float g_flightVpOriginX = 0.0f, g_flightVpOriginY = 0.0f;
int32_t g_capVertexAlpha = 1;
// 1 while a deferred device's scene has yet to begin, 0 while one is open. It keeps the start and
// end calls paired across batches.
int32_t g_powerVrBeginScenePending = 1;

static RenderSceneDevice Device(void) {
  RenderSceneDevice device = {};
  std3D_DescribeDevice(&device);
  return device;
}

// ---------------------------------------------------------------------------
// Pools

void RenderScene_RaiseCapacities(int32_t edges, int32_t vertices) {
  // Must run before RenderScene_AllocateBuffers, which sizes the pools from these maxima; a later
  // rise does not enlarge a pool.
  g_sceneEdgeFlagsCapacity = std::max(g_sceneEdgeFlagsCapacity, edges);
  g_vertexRemapCapacity = std::max(g_vertexRemapCapacity, vertices);
}

// The palette entry is a function, so the loader gets the palette's address through a call like
// the other links.
OptModelRendererLinks RenderScene_ModelLoaderLinks(void) {
  return OptModelRendererLinks{
      .raise_capacities = RenderScene_RaiseCapacities,
      .software_palette = [] { return static_cast<const uint8_t*>(g_swPalette); },
      .build_16bpp_range = FlightPalette_Build16BppRange,
      .filter_hardware_palette = ModelTexture_FilterHardwarePalette,
      .classify_indexed_16bpp_image = ImageQuantizer_ClassifyIndexed16BppImage,
      .build_paletted_shade_table = ModelTexture_BuildPalettedShadeTable};
}

// Ties a pool's handle to its typed pointer, so that locking, unlocking and freeing can run over
// one table. A new pool needs an entry in kPools as well as its allocation.
struct Pool {
  uint16_t* handle;
  void** pointer;
};

// In the order of allocation.
static const Pool kPools[] = {
    {&g_sceneSpanDataHandle, (void**)&g_sceneSpanDataBase},
    {&g_sceneSpanPtrListHandle, (void**)&g_sceneSpanPtrList},
    {&g_visFaceListHandle, (void**)&g_visFaceList},
    {&g_projVertListHandle, (void**)&g_projVertList},
    {&g_sceneEdgeListHandle, (void**)&g_sceneEdgeList},
    {&g_vertexRemapHandle, (void**)&g_vertexRemap},
    {&g_sceneEdgeFlagsHandle, (void**)&g_sceneEdgeFlags},
    {&g_sceneSclEdgeListHandle, (void**)&g_sceneSclEdgeList},
    {&g_scanlineSpanHeadsHandle, (void**)&g_scanlineSpanHeads},
    {&g_scenePhongDataHandle, (void**)&g_scenePhongData},
    {&g_meshQueueHandle, (void**)&g_meshQueue},
};

// Allocates one pool; a failure ends the flight.
static bool Allocate(uint16_t* handle, size_t bytes) {
  *handle = Memory_AllocHandle(bytes);
  if (*handle) return true;
  // The false result makes the caller stop allocating should the error call return.
  fediskio_fatalerror(FEDISKIO_NOT_ENOUGH_MEMORY);
  return false;
}

// Stops at the first failure. RenderScene_FreeBuffers skips zero handles, so it can clean up after
// a partial run.
void RenderScene_AllocateBuffers(void) {
  g_sceneSpanDataCapacity = RENDER_SCENE_SPAN_RECORDS;
  if (!Allocate(&g_sceneSpanDataHandle, (size_t)g_sceneSpanDataCapacity * sizeof(SceneSpan))) return;
  g_sceneSpanPtrCapacity = RENDER_SCENE_SPAN_POINTERS;
  if (!Allocate(&g_sceneSpanPtrListHandle, (size_t)g_sceneSpanPtrCapacity * sizeof(SceneSpan*))) return;
  g_sceneFaceMax = RENDER_SCENE_FACES;
  if (!Allocate(&g_visFaceListHandle, (size_t)g_sceneFaceMax * sizeof(VisibleFace))) return;
  g_projVertMax = 4 * g_vertexRemapCapacity;
  if (!Allocate(&g_projVertListHandle, (size_t)g_projVertMax * sizeof(ProjectedVertex))) return;
  // The Direct3D path keeps one i32 per projected vertex of a mesh in the
  // edge pool, so the pool is never smaller than that table, whatever the
  // models' edge counts.
  g_sceneEdgeMax = 4 * g_sceneEdgeFlagsCapacity;
  // With 100 vertices and 10 edges, the table needs 400 x 4 = 1600 bytes but the edges just 40 x
  // 32 = 1280, so 1600 are allocated.
  size_t edgeBytes = std::max((size_t)g_sceneEdgeMax * sizeof(SceneEdge), (size_t)g_projVertMax * sizeof(int32_t));
  if (!Allocate(&g_sceneEdgeListHandle, edgeBytes)) return;
  if (!Allocate(&g_vertexRemapHandle, (size_t)g_vertexRemapCapacity * sizeof(int32_t))) return;
  if (!Allocate(&g_sceneEdgeFlagsHandle, (size_t)g_sceneEdgeFlagsCapacity * sizeof(int32_t))) return;
  if (!Allocate(&g_sceneSclEdgeListHandle, RENDER_SCENE_ROWS * sizeof(SceneEdge*))) return;
  if (!Allocate(&g_scanlineSpanHeadsHandle, RENDER_SCENE_ROWS * sizeof(SceneSpan*))) return;
  if (!Allocate(&g_scenePhongDataHandle, RENDER_SCENE_LIGHT_BYTES)) return;
  g_meshQueueMax = RENDER_SCENE_MESHES;
  Allocate(&g_meshQueueHandle, (size_t)g_meshQueueMax * sizeof(SceneMesh));
}

// Clearing handle and pointer makes a second call do nothing.
void RenderScene_FreeBuffers(void) {
  for (const Pool& pool : kPools) {
    if (*pool.handle) Memory_FreeHandle(*pool.handle);
    *pool.handle = 0;
    *pool.pointer = nullptr;
  }
}

// Pointers already null are skipped, so calling this without a locked picture is harmless. The
// handles stay valid for the next lock.
void RenderScene_UnlockBuffers(void) {
  for (const Pool& pool : kPools) {
    if (*pool.pointer) Memory_UnlockHandle(*pool.pointer);
    *pool.pointer = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Per-picture reset

int32_t RenderScene_NextMaskRun(const uint8_t** cursor) {
  // The bytes 40 give 40; 0, 45 give 300; and 0, 0, 88 give 599. The three forms cover 1 to 255,
  // 256 to 510 and 511 to 766, so a run is at least 1 and a loop adding runs up always advances.
  const uint8_t* p = *cursor;
  int32_t run;
  if (p[0] != 0) {
    run = p[0];
    p += 1;
  } else if (p[1] != 0) {
    run = p[1] + 255;
    p += 2;
  } else {
    run = p[2] + 511;
    p += 3;
  }
  *cursor = p;
  return run;
}

// Seeds each row with the cockpit's runs as spans of the sentinel face.
static void SeedSpanBuffer(void) {
  // The row heads pool holds RENDER_SCENE_ROWS pointers, so the height is bounded again here.
  int32_t width = g_flightVpWidth, height = std::min<int32_t>(g_flightVpHeight, RENDER_SCENE_ROWS);
  const uint8_t* mask = g_flightAuxBuffer ? g_flightAuxBuffer + g_viewportSpanMaskOffset : nullptr;
  for (int32_t row = 0; row < height; ++row) {
    g_scanlineSpanHeads[row] = nullptr;
    if (!mask) continue;
    // Points at the link to fill next, first the row's head and then the last span's next field.
    // Spans are therefore linked from left to right without a special case for the first.
    SceneSpan** tail = &g_scanlineSpanHeads[row];
    int8_t state = (int8_t)*mask++;
    for (int32_t x = 0; x < width;) {
      int32_t run = RenderScene_NextMaskRun(&mask);
      // A full span pool leaves the rest of the cockpit unseeded rather
      // than reusing a record that is already linked.
      if (state < 0 && g_pSceneSpanDataCur <= g_pSceneSpanDataEnd) {
        SceneSpan* span = g_pSceneSpanDataCur++;
        span->next = nullptr;
        span->first = x;
        // A run may pass the row's end: at column 600 of 640, a run of 100 is cut to end at 640.
        span->end = std::min(x + run, width);
        span->intensity = 0.0f;
        span->intensityStep = 0.0f;
        span->face = &g_sw3dOcclusionSentinelFace;
        *tail = span;
        tail = &span->next;
      }
      // The column advances for visible runs and unseeded ones too, which leaves the mask cursor
      // on the next row's state byte.
      x += run;
      state = (int8_t)-state;
    }
  }
}

void RenderScene_Initialize(int32_t newPicture) {
  (void)newPicture;
  // The sentinel's 1 / z plane has zero slopes and this constant, so its depth is the same huge
  // value at any pixel and scene faces fall behind it.
  const float kFarInFront = 1e32f;
  VisibleFace& sentinel = g_sw3dOcclusionSentinelFace;
  sentinel.planes[6] = 0.0f;
  sentinel.planes[7] = 0.0f;
  sentinel.planes[8] = kFarInFront;
  sentinel.nearestW = kFarInFront;
  sentinel.farthestW = kFarInFront;

  // Locking comes first, because the span cursors, the seeding and the batch pointers below are
  // derived from the locked addresses.
  for (const Pool& pool : kPools) *pool.pointer = Memory_LockHandle(*pool.handle);

  g_visFacePassStart = 0;
  g_visFaceCount = 0;
  g_sceneSpanPtrAvail = g_sceneSpanPtrCapacity;
  g_pSceneSpanDataCur = g_sceneSpanDataBase;
  // The address of the last record, not one past it, so users compare with <=.
  g_pSceneSpanDataEnd = g_sceneSpanDataBase ? g_sceneSpanDataBase + g_sceneSpanDataCapacity - 1 : nullptr;
  g_phongSlotIndex = 0;
  g_meshQueueIndex = 0;

  // Needs the span cursor rewound above, since the cockpit's spans take the first records of the
  // pool.
  if (g_scanlineSpanHeads && g_sceneSpanDataBase) SeedSpanBuffer();

  // Stamps are a row's 16-pixel block plus this base. A 480-row picture uses blocks 0 to 29, so
  // moving the base by 480 keeps the last picture's samples from matching this one's.
  g_sw3dLightSampleCacheSceneStampBase += g_flightVpHeight;
  // A width of 640 gives 40 samples and 650 gives 41, because a partial block needs its own.
  g_phongSlotStride = (g_flightVpWidth + 15) / 16;
  // The projection scale must not be zero; 512 gives 0.001953125.
  g_invProjScale = 1.0f / (float)g_projScaleInt;

  // Comes last because the batch is laid over the span pool. Vertices written there replace the
  // spans seeded above, which this path does not keep.
  if (g_useHardware3D) RenderScene_InitHardwareFrame();
}

// ---------------------------------------------------------------------------
// Direct3D batch

int32_t RenderScene_BatchVertexRoom(void) {
  // Half of 20000 records at 32 bytes holds 10000 vertices of 32 bytes. This is what the memory
  // can take; the batch's working limit is far lower.
  return g_sceneSpanDataBase ? (int32_t)((size_t)(g_sceneSpanDataCapacity / 2) * sizeof(SceneSpan) / sizeof(D3DTLVERTEX))
                             : 0;
}

int32_t RenderScene_BatchTriangleRoom(void) {
  if (!g_sceneSpanDataBase) return 0;
  // Taking the remainder rather than half gives an odd capacity's extra record to the triangles,
  // matching where g_triBuffer starts.
  size_t half = (size_t)(g_sceneSpanDataCapacity - g_sceneSpanDataCapacity / 2) * sizeof(SceneSpan);
  return (int32_t)(half / sizeof(Std3DTriangle));
}

void RenderScene_InitHardwareFrame(void) {
  RenderSceneDevice device = Device();
  // A deferred device has its scene opened here, once for the picture; other devices open one for
  // each batch in RenderScene_SubmitBatch.
  if (device.deferred && g_powerVrBeginScenePending) {
    std3D_StartScene();
    g_powerVrBeginScenePending = 0;
  }
  g_d3dIndexCount = 0;
  g_d3dVertexCount = 0;
  g_capVertexAlpha = 1;
  // Centres the surface in the display and adds the viewport's corner: an 800-pixel display with a
  // 640-pixel surface gives 80 plus g_flightVpX.
  g_flightVpOriginX = (float)((int64_t)((uint32_t)(g_flightDisplayWidth - g_surfaceWidth) >> 1) + g_flightVpX);
  g_flightVpOriginY = (float)((int64_t)((uint32_t)(g_flightDisplayHeight - g_surfaceHeight) >> 1) + g_flightVpY);
  g_maxBatchVerts = std::min({g_sceneSpanDataCapacity / 4, device.maxVertices, (int32_t)RENDER_SCENE_BATCH_LIMIT});
  // A negative device limit becomes zero, so the unsigned arithmetic below starts from a sensible
  // count.
  if (g_maxBatchVerts < 0) g_maxBatchVerts = 0;
  // An execute buffer holds the batch's vertices and, at 24 bytes each, its
  // triangles; one too small for 64 bytes a vertex takes no triangles
  // rather than a count that wrapped.
  uint64_t vertexBytes = 64ull * (uint32_t)g_maxBatchVerts;
  // With 256 vertices taking 16384 bytes, a buffer of 20000 leaves 3616, room for 150 triangles;
  // one of 32768 would allow 682, which the next line cuts to 256.
  uint64_t triangles = device.executeBufferBytes > vertexBytes ? (device.executeBufferBytes - vertexBytes) / 24 : 0;
  g_maxBatchTris = (int32_t)std::min<uint64_t>(RENDER_SCENE_BATCH_LIMIT, triangles);
  g_flightVertexBuffer = (D3DTLVERTEX*)g_sceneSpanDataBase;
  // The split must stay at half the capacity, as RenderScene_BatchVertexRoom and
  // RenderScene_BatchTriangleRoom assume.
  g_triBuffer = g_sceneSpanDataBase ? (Std3DTriangle*)(g_sceneSpanDataBase + g_sceneSpanDataCapacity / 2) : nullptr;
}

// The counts are neither tested nor cleared here. A caller that goes on filling the batch must
// zero them afterwards, as RenderQuad_DrawRotatedSprite does, or the same triangles would be sent
// again.
void RenderScene_SubmitBatch(void) {
  int deferred = Device().deferred;
  if (!deferred) std3D_StartScene();
  std3D_LockExecuteBuffer();
  std3D_AddVertices(g_flightVertexBuffer, g_d3dVertexCount);
  std3D_BeginInstructions();
  std3D_AddTriangles(g_triBuffer, g_d3dIndexCount);
  std3D_ExecuteBuffer();
  if (!deferred) std3D_EndScene();
}

void RenderScene_FlushGeometry(void) {
  // Bitmaps and the target box come before the counts are tested, so whatever they add to the
  // batch goes out with it. The queue is emptied after it has been drawn. With no flight
  // registered this call stops the program.
  KS_RENDER_FLIGHT(draw_bitmaps)();
  if (g_sceneFlushDrawTargetMarkers) Targeting_w_DrawObjectBox();
  KS_RENDER_FLIGHT(clear_bitmap_queue)();
  int deferred = Device().deferred;
  if (g_d3dVertexCount > 0 && g_d3dIndexCount > 0) {
    // Opens the scene just when it has not begun yet, as RenderScene_SubmitBatch leaves that to
    // its callers on a deferred device.
    if (deferred && g_powerVrBeginScenePending) {
      std3D_StartScene();
      g_powerVrBeginScenePending = 0;
    }
    RenderScene_SubmitBatch();
  }
  // A deferred device's scene ends here, once; a scene that never began is
  // not ended.
  if (deferred) {
    if (!g_powerVrBeginScenePending) std3D_EndScene();
    // Lets the next picture's RenderScene_InitHardwareFrame open a new scene.
    g_powerVrBeginScenePending = 1;
  }
}

void j_std3D_FlushTextureCache(void) { std3D_FlushTextureCache(); }

void RenderScene_ClearFrameBuffers(void) {
  // Without a back buffer the fill is skipped, but the Z buffer is still cleared.
  if (g_flightBackBuffer) {
    DDBLTFX effects;
    std::memset(&effects, 0, sizeof effects);
    // DirectDraw requires the structure's size to be set before the call.
    effects.dwSize = sizeof effects;
    effects.dwROP = 0xCC0020;
    effects.dwFillColor = g_flightTextPalette[g_flightBackgroundPaletteIndex];
    // Null rectangles and a null source fill the whole surface with dwFillColor. DDBLT_WAIT makes
    // the call wait for a busy blitter instead of returning at once.
    g_flightBackBuffer->lpVtbl->Blt(g_flightBackBuffer, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT,
                                    &effects);
  }
  std3D_ClearZBuffer();
}

// ---------------------------------------------------------------------------
// Viewport

void SetFlightViewport(uint16_t width, uint16_t height, int32_t unused, uint32_t byteOffset) {
  (void)unused;
  // The span heads (one a row) and a face's light samples (one every 16
  // columns) are sized for 640 x 480: a larger viewport would run the
  // picture past them, so it is cut to that size here, where it arrives.
  if (width > RENDER_SCENE_COLUMNS) width = RENDER_SCENE_COLUMNS;
  // Both sides are cut before the centre and the last column and row are derived, so those values
  // agree with the stored size.
  if (height > RENDER_SCENE_ROWS) height = RENDER_SCENE_ROWS;
  g_flightVpWidth = width;
  g_flightVpHeight = height;
  g_flightVpCenterX = (uint16_t)(width / 2);
  g_flightVpCenterY = (uint16_t)(height / 2);
  // The last valid column, 639 for a width of 640; a viewport needs at least one pixel each way
  // for this to hold.
  g_flightVpMaxX = (uint16_t)(width - 1);
  g_flightVpMaxY = (uint16_t)(height - 1);
  g_flightVpBaseOffset = (int32_t)byteOffset;
  // A pitch or pixel size not yet set counts as 1, which keeps the divisions below from dividing
  // by zero.
  int32_t pitch = g_surfacePitch > 0 ? g_surfacePitch : 1;
  int32_t bytes = g_flightBytesPerPixel > 0 ? g_flightBytesPerPixel : 1;
  // Splits the byte offset into row and column: with a pitch of 1280 and 2 bytes a pixel, offset
  // 12880 is row 10 with 80 bytes left, so column 40.
  g_flightVpY = (int32_t)(byteOffset / (uint32_t)pitch);
  g_flightVpX = (int32_t)(byteOffset % (uint32_t)pitch) / bytes;
}
