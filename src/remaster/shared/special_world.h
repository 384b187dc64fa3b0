// The special world: the fixed scenery some missions add to open space. The
// battle station's surface with its trench (while the snapshot's surface
// flag is set) and the gates of the proving-ground course. Once per frame
// that needs a new picture the flight scene calls KsSpecialWorld_Prepare: the
// course adds its gates, then in surface mode the surface and trench
// collectors record the frame's scenery as flat quads and placed models into
// the build record, and everything goes to the renderer: in the 1998 edition
// as scene mesh instances or shadow casters (68 quad meshes built from the
// captured world layout), in the DOS editions as DOS draw items. Main thread
// only; one build record per process.
#pragma once
#include <cstdint>

#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/scene/scene.h"

struct OstrelSceneMesh;
struct KsDosMesh;
struct KsCameraFrame;
struct KsRenderObject;
struct KsRenderResourceSet;
struct KsRenderSnapshot;

enum : uint32_t {
  KS_WORLD_LAYOUT_SIZE = 1252,
  KS_WORLD_RECORD_BYTES = 58,
  KS_WORLD_RECORD_ENTRIES = 19,
  KS_WORLD_BASE_QUAD = 812,
  KS_WORLD_TRENCH_QUADS = 904,
  KS_WORLD_DETAIL_SCALES = 1180,
  KS_WORLD_MIN_SIZE = 1196,
  KS_WORLD_MIN_SIZE_SPECIAL = 1200,
  KS_WORLD_DOS_SURFACE_TYPES = 1204,
  KS_WORLD_DOS_TRENCH_TYPES = 1232,
  KS_WORLD_MAX_MODELS = 131072,
  KS_WORLD_MAX_QUADS = 4096,
  KS_WORLD_MAX_INSTANCES = 1536,  // visible instances, and shadow casters, a frame
  KS_WORLD_QUAD_TYPES = 68,
  KS_WORLD_TRENCH_TILE = 67,
  KS_WORLD_DOS_QUAD_COMPONENTS = 17,
  KS_WORLD_WHOLE_MODEL = 0xFFFF,
};

struct KsSpecialWorldModel {
  int32_t x, y, z;
  uint16_t type;       // index into the resource set's types
  uint16_t component;  // KS_WORLD_WHOLE_MODEL, else one component
  uint16_t dos_tag;    // 0x7800, 0x2000 or 0x1000: the DOS draw item's object tag
};

struct KsSpecialWorldQuad {
  float matrix[16];  // rows: first edge, second edge, 0, origin (relative to the view origin) as columns
  uint32_t type;     // 1998: world mesh 0-67; DOS: component 0-16 of the DOS quad model
};

struct KsSpecialWorldBuild {
  const KsRenderSnapshot* snapshot;
  const KsRenderResourceSet* set;
  const uint8_t* layout;  // KS_WORLD_LAYOUT_SIZE bytes
  const KsCameraFrame* view;
  float shadow_distance;  // render.shadows.max_distance while shadows are on, else 0
  KsSpecialWorldModel* models;
  KsSpecialWorldQuad* quads;
  uint32_t model_count, quad_count;
  uint32_t model_capacity, quad_capacity;
};

// Visible instances and shadow casters of this frame, course and world together.
struct KsSpecialWorldCounters {
  uint32_t visible, shadows;
};

// What the special world reaches in the DOS picture. Empty entries: the DOS
// editions draw no special world (their frame fails).
// A link: the DOS meshes and draws (dos) lie above world98.
struct KsSpecialWorldLinks {
  // The synthetic DOS quad model's mesh (17 unit shapes) and its release.
  KsDosMesh* (*dos_quad_mesh)(OstrelCommandBuffer* cb);
  void (*dos_destroy_mesh)(KsDosMesh* mesh);
  // Queues one component of a DOS mesh at a matrix with an object tag.
  bool (*dos_add_mesh)(KsDosMesh* mesh, uint32_t component, uint16_t tag, const float matrix[16]);
  // Makes and queues the DOS draw item of one component of an object
  // (gate colour 0-3, or -1 for none).
  bool (*dos_add_component)(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set,
                            const KsRenderObject* object, const KsCameraFrame* view, uint32_t component,
                            uint16_t tag, int32_t gate_colour);
};
void KsSpecialWorld_SetLinks(const KsSpecialWorldLinks* links);
const KsSpecialWorldLinks* KsSpecialWorld_Links(void);

// Once per frame that needs a new picture; still = 1 when the frame carries no
// motion history. False on inconsistent data or exhausted capacity.
bool KsSpecialWorld_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* snapshot,
                            const KsCameraFrame* view, int still);
void KsSpecialWorld_Shutdown(void);

// Operations shared by the collectors.
bool KsSpecialWorld_Model(KsSpecialWorldBuild* build, uint32_t type, uint16_t component, int32_t x, int32_t y,
                          int32_t z, uint16_t dos_tag);
bool KsSpecialWorld_Quad(KsSpecialWorldBuild* build, uint32_t type, const float origin[3], const float first[3],
                  const float second[3]);
bool KsSpecialWorld_Tile(KsSpecialWorldBuild* build, uint32_t type, int32_t x, int32_t y);
float KsSpecialWorld_Depth(const KsSpecialWorldBuild* build, const int32_t position[3]);
// The 14 state bytes of the damage record of a key, or null.
const uint8_t* KsSpecialWorld_Damage(const uint8_t (*table)[16], uint32_t start, uint16_t key);
// Layout object record 0-13: its entries (3 bytes each) and entry count; null
// for a record whose count is above 19 (the layout would be read past it).
const uint8_t* KsSpecialWorld_Record(const KsSpecialWorldBuild* build, uint32_t record, uint32_t* count);
float KsSpecialWorld_LayoutFloat(const KsSpecialWorldBuild* build, uint32_t offset);
// The size value of a resource-set type.
uint32_t KsSpecialWorld_TypeSize(const KsRenderResourceSet* set, uint32_t type);

// Hands one instance to the scene: visible, a shadow caster in reach of the
// shadow map, or nothing; false past 1,536 of either.
bool KsSpecialWorld_Submit(OstrelScene* scene, const KsCameraFrame* view, const OstrelSceneMeshInstance* instance,
                    float radius, KsSpecialWorldCounters* counters);
// The component table that shows component index alone; null above 49.
const OstrelSceneComponentTable* KsSpecialWorld_Component(uint32_t index);

// The world meshes.
bool KsSpecialWorld_WindowsMeshes(OstrelCommandBuffer* cb, const KsSpecialWorldBuild* build);
OstrelSceneMesh* KsSpecialWorld_WindowsQuad(uint32_t type);
// One 1998 quad mesh from the layout with the atlas's only frame; null on failure.
OstrelSceneMesh* KsSpecialWorld_WindowsMesh(OstrelCommandBuffer* cb, const uint8_t* layout, uint32_t type,
                                     const OstrelRuntimeAtlas* atlas);
bool KsSpecialWorld_DosMeshes(OstrelCommandBuffer* cb);
KsDosMesh* KsSpecialWorld_DosQuad(void);
void KsSpecialWorld_MeshesShutdown(void);

// The build record of the last preparation, for tests.
const KsSpecialWorldBuild* KsSpecialWorld_Build(void);
