// The flight scene's frame: the records every stage of the scene renderer
// shares (queued meshes, projected vertices, visible faces, edges, spans,
// light samples, the Direct3D batch's triangles), the eleven work pools that
// hold them, allocated once per mission and locked for each picture, the
// per-picture reset that seeds the span buffer from the cockpit's view mask,
// the Direct3D batch with its limits and its submission, the clearing of the
// hardware frame, and the flight viewport.
//
// The pools' pointers are valid only between RenderScene_Initialize and
// RenderScene_UnlockBuffers. Every append to a pool is checked: a record
// that does not fit is skipped (the mesh, face or span is not drawn).
//
// The scene calls the software rasteriser and the Direct3D layer directly;
// what it asks of the picture step above it (its bitmap queue and the
// objects' lights) comes through one table the application fills. Main
// thread only.
#pragma once
#include <cstdint>

#include "port/legacy/win_compat.h"

struct OptModelRendererLinks;
struct OptModelTexture;
struct SceneEdge;
struct SceneSpan;

// One face list queued for drawing, with the transforms and arrays the walk
// over the model's nodes accumulated for it.
struct SceneMesh {
  void* object;        // the object record (its genus is byte 1)
  float poseAngle;     // radians for rotating parts; 0: none
  float translation[3];      // model origin in eye space
  float rotation[9];         // model to eye: row i is model axis i in eye space
  float cameraPosition[3];   // the camera in model space
  float inverseRotation[9];  // eye to model
  int32_t vertexCount;
  float* vertices;             // three floats a vertex, model space
  const float* texCoords;      // two floats an entry
  const float* vertexNormals;  // three floats a vertex, or null
  int32_t faceCount;
  int32_t edgeCount;
  const float* faceNormals;      // three floats a face
  const float* faceTextureAxes;  // two axes of three floats a face
  const int32_t* faces;          // sixteen indices a face
  char* textureName;  // null for the default texture; a leading '_' marks "no key variant"
  OptModelTexture* texture;
  uint8_t* texels;
  uint8_t* shadeTable;    // 16 levels of 256 palette indices
  uint16_t* colourTable;  // 16 levels of 256 16-bit colours (shadeTable + 4,096 bytes)
  int32_t firstVisibleFace;
  int32_t firstProjectedVertex;
  int32_t firstSceneEdge;
  int32_t visibleFaceCount;
  int32_t projectedVertexCount;
  int32_t sceneEdgeCount;
  // The entries of the texture-coordinate and vertex-normal arrays in
  // effect: a face whose indices leave its arrays is never drawn.
  int32_t texCoordCount;
  int32_t vertexNormalCount;
};

// A vertex of a mesh on the screen. In front of the near plane: screen x,
// y and the inverse depth w = projection scale / z; behind it (z < 1): the
// camera-space x and y and w = z - 1, which is negative.
struct ProjectedVertex {
  float x, y, w;
  float intensity;  // 0 to 1
  float u, v;       // texture coordinates (Direct3D path)
};
static_assert(sizeof(ProjectedVertex) == 24, "a projected vertex is six words");

// One cached light sample of a face's 16-pixel block column.
struct Sw3dLightSample {
  int32_t stamp;  // (row >> 4) + the picture's stamp base
  float top;
  float difference;
};
static_assert(sizeof(Sw3dLightSample) == 12, "a light sample is three words");

// The records of the rasteriser's set-up and span buffer, which this
// frame's pools hold and whose first fields the cull fills.

// A point of a row's light: the column and the vertex intensity there.
struct Sw3dIntensityPoint {
  float x;
  float intensity;
};

// A front-facing face of a queued mesh.
struct VisibleFace {
  int32_t faceNumber;  // within its mesh
  SceneMesh* mesh;
  int32_t sortKey;   // layer x 65,536 + face index
  int32_t nearFlag;  // -1 when a vertex lies behind the near plane
  float planes[9];   // first texture coordinate / z, second / z, 1 / z: (a, b, c) each
  float intensityGradient;
  const Sw3dIntensityPoint* intensityOrigin;
  Sw3dLightSample* lightSampleCache;
  int32_t topRow, bottomRow;
  float nearestW, farthestW;  // depth range in the vertices' units
  SceneEdge* edges[5];
  int32_t edgeCount;
  SceneSpan** rowSpans;
  int32_t minification;  // texels per screen pixel, scaled
};

struct SceneEdge {
  int32_t endRow;  // exclusive
  int32_t startRow;
  Sw3dIntensityPoint at;  // x and intensity at the current row
  float xStep, intensityStep;
  ProjectedVertex* clipVertex;  // made on the near plane while the edge was set up
};

// A run of a row's columns owned by one face.
struct SceneSpan {
  SceneSpan* next;
  int32_t first, end;  // end exclusive
  float intensity, intensityStep;
  VisibleFace* face;
};

// The texture cache's record of a device texture.
struct Std3DTextureCacheEntry;

// One triangle of the Direct3D batch.
struct Std3DTriangle {
  uint32_t v0, v1, v2;  // batch vertex indices
  uint32_t flags;       // render-state word
  Std3DTextureCacheEntry* texture;  // null: untextured
};
static_assert(sizeof(Std3DTriangle) == 24, "batch triangle is 24 bytes");

enum : int32_t {
  RENDER_SCENE_ROWS = 480,     // the viewport is at most 480 rows high
  RENDER_SCENE_COLUMNS = 640,  // and 640 columns wide
  RENDER_SCENE_SPAN_RECORDS = 20000,
  RENDER_SCENE_SPAN_POINTERS = 20000,
  RENDER_SCENE_FACES = 5000,
  RENDER_SCENE_MESHES = 5000,
  RENDER_SCENE_LIGHT_SLOTS = 200,
  RENDER_SCENE_LIGHT_SLOT_SAMPLES = 41,  // a viewport at most 640 pixels wide
  RENDER_SCENE_LIGHT_BYTES = 98412,      // 200 slots of 41 samples, and one sample
  RENDER_SCENE_BATCH_LIMIT = 256,        // vertices and triangles of one batch
};

// ---------------------------------------------------------------------------
// Pools. The capacities of the vertex and edge pools follow the largest
// vertex array and face-list edge count of the mission's models; the model
// loader raises them while the models load (RenderScene_RaiseCapacities) and
// the flight loader zeroes them before.

extern int32_t g_vertexRemapCapacity;
extern int32_t g_sceneEdgeFlagsCapacity;
extern int32_t g_sceneSpanDataCapacity;
extern int32_t g_sceneSpanPtrCapacity;
extern int32_t g_sceneFaceMax;
extern int32_t g_projVertMax;   // 4 x g_vertexRemapCapacity
extern int32_t g_sceneEdgeMax;  // 4 x g_sceneEdgeFlagsCapacity
extern int32_t g_meshQueueMax;

extern uint16_t g_sceneSpanDataHandle, g_sceneSpanPtrListHandle, g_visFaceListHandle, g_projVertListHandle;
extern uint16_t g_sceneEdgeListHandle, g_vertexRemapHandle, g_sceneEdgeFlagsHandle, g_sceneSclEdgeListHandle;
extern uint16_t g_scanlineSpanHeadsHandle, g_scenePhongDataHandle, g_meshQueueHandle;

extern SceneSpan* g_sceneSpanDataBase;
extern SceneSpan** g_sceneSpanPtrList;
extern VisibleFace* g_visFaceList;
extern ProjectedVertex* g_projVertList;
extern SceneEdge* g_sceneEdgeList;  // the Direct3D path reuses it as a table of i32
extern int32_t* g_vertexRemap;
extern int32_t* g_sceneEdgeFlags;
extern SceneEdge** g_sceneSclEdgeList;
extern SceneSpan** g_scanlineSpanHeads;
extern Sw3dLightSample* g_scenePhongData;
extern SceneMesh* g_meshQueue;

// Per-picture counters and cursors.
extern int32_t g_visFaceCount;
extern int32_t g_visFacePassStart;
extern int32_t g_meshQueueIndex;
extern int32_t g_phongSlotIndex;
extern int32_t g_phongSlotStride;  // light samples a row: viewport width / 16, rounded up
extern SceneSpan* g_pSceneSpanDataCur;
extern SceneSpan* g_pSceneSpanDataEnd;  // the last record
extern int32_t g_sceneSpanPtrAvail;
extern int32_t g_projVertCount;    // projected vertices of the current mesh
extern int32_t g_sceneEdgeCursor;  // edges of the current mesh
extern float g_invProjScale;
extern int32_t g_sw3dLightSampleCacheSceneStampBase;

// The face that owns the cockpit's spans: in front of everything.
extern VisibleFace g_sw3dOcclusionSentinelFace;

// The model walk's running layer number, which culling puts into the sort
// key of each visible face.
extern int32_t g_curLayerId;

// Set by the picture step: the projection scale (512 at 640 x 480) and,
// around the software face pass, whether the picture's end draws the target
// box.
extern int32_t g_projScaleInt;
extern int32_t g_sceneFlushDrawTargetMarkers;

// The cockpit's view mask: one run-length row per viewport row at
// g_flightAuxBuffer + g_viewportSpanMaskOffset, a signed state byte then
// runs (n: n pixels; 0, m: m + 255; 0, 0, k: k + 511) until the width is
// covered, the state negated after each run; runs in negative state are
// cockpit. The cockpit panel fills it; with no buffer nothing is masked.
extern uint8_t* g_flightAuxBuffer;
extern int32_t g_viewportSpanMaskOffset;
// The length of the mask run at *cursor, which moves past it.
int32_t RenderScene_NextMaskRun(const uint8_t** cursor);

// ---------------------------------------------------------------------------
// The flight viewport.

extern uint16_t g_flightVpWidth, g_flightVpHeight;
extern uint16_t g_flightVpMaxX, g_flightVpMaxY;
extern int32_t g_flightVpBaseOffset;  // byte offset of the top-left pixel in the frame
extern int32_t g_flightVpX, g_flightVpY;

// ---------------------------------------------------------------------------
// The Direct3D batch: vertices in the first half of the span pool, triangles
// in the second.

extern D3DTLVERTEX* g_flightVertexBuffer;
extern Std3DTriangle* g_triBuffer;
extern int32_t g_d3dVertexCount;
extern int32_t g_d3dIndexCount;  // triangles
extern int32_t g_maxBatchVerts, g_maxBatchTris;
extern float g_flightVpOriginX, g_flightVpOriginY;
extern int32_t g_capVertexAlpha;  // until the picture's first opaque triangle
extern int32_t g_powerVrBeginScenePending;

// Room of the batch's memory, whatever the limits.
int32_t RenderScene_BatchVertexRoom(void);
int32_t RenderScene_BatchTriangleRoom(void);

// ---------------------------------------------------------------------------
// Neighbours.

// What the scene reads of the device it draws on (std3D_DescribeDevice).
struct RenderSceneDevice {
  int32_t deferred;             // one scene spans the picture
  int32_t maxVertices;          // the device's vertex limit
  uint32_t executeBufferBytes;  // the execute buffer's size
  int32_t squareTexturesOnly;
  int32_t depthCompareLess;  // the device compares LESS, not GREATER
  int32_t opaqueFormat555;   // opaque textures have 5 green bits, not 6
};

// ---------------------------------------------------------------------------
// Operations.

// Raises the two model-dependent capacities (they only grow).
void RenderScene_RaiseCapacities(int32_t edges, int32_t vertices);
// What the model loader asks of the renderer: these capacities, the flight
// palette and its 16-bit colours, the hardware filter, the mission palette's
// classification and the paletted shade table.
OptModelRendererLinks RenderScene_ModelLoaderLinks(void);
// Allocates the eleven pools; a failed allocation is the flight's fatal
// "not enough memory" error.
void RenderScene_AllocateBuffers(void);
void RenderScene_FreeBuffers(void);
// Locks and resets the pools for a picture and seeds the span buffer; in
// the Direct3D path also sets up the batch.
void RenderScene_Initialize(int32_t newPicture);
void RenderScene_InitHardwareFrame(void);
// Submits the batch (start scene, lock, vertices, instructions, triangles,
// execute, end scene) when it holds a vertex and a triangle.
void RenderScene_SubmitBatch(void);
// Ends a Direct3D picture: bitmaps, target box, the last batch.
void RenderScene_FlushGeometry(void);
void RenderScene_UnlockBuffers(void);
// Fills the back buffer with the background colour and clears the Z buffer.
void RenderScene_ClearFrameBuffers(void);
// The viewport: width x height pixels whose top-left pixel lies `byteOffset`
// bytes into the frame surface. A side past the pools' 640 x 480 is cut
// there.
void SetFlightViewport(uint16_t width, uint16_t height, int32_t unused, uint32_t byteOffset);
void j_std3D_FlushTextureCache(void);
