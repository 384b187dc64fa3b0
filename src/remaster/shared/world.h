// The special world: the fixed scenery some missions add to open space. The
// battle station's surface with its trench (while the snapshot's surface
// flag is set) and the gates of the proving-ground course. Once per frame
// that needs a new picture each flight scene adds the course's gates, then
// lets the surface and trench collectors record the frame's scenery as flat
// quads and placed models into the build record here, and hands the record
// to its renderer: the 1998 scene as scene mesh instances or shadow casters
// (world98/world_meshes), the DOS scene as DOS draw items (dos/dos_world).
// Main thread only; one build record per process.
#pragma once
#include <cstdint>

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

struct KsWorldModel {
  int32_t x, y, z;
  uint16_t type;       // index into the resource set's types
  uint16_t component;  // KS_WORLD_WHOLE_MODEL, else one component
  uint16_t dos_tag;    // 0x7800, 0x2000 or 0x1000: the DOS draw item's object tag
};

struct KsWorldQuad {
  float matrix[16];  // rows: first edge, second edge, 0, origin (relative to the view origin) as columns
  uint32_t type;     // 1998: world mesh 0-67; DOS: component 0-16 of the DOS quad model
};

struct KsWorldBuild {
  const KsRenderSnapshot* snapshot;
  const KsRenderResourceSet* set;
  const uint8_t* layout;  // KS_WORLD_LAYOUT_SIZE bytes
  const KsCameraFrame* view;
  float shadow_distance;  // render.shadows.max_distance while shadows are on, else 0
  KsWorldModel* models;
  KsWorldQuad* quads;
  uint32_t model_count, quad_count;
  uint32_t model_capacity, quad_capacity;
};

// Records the frame's surface and trench scenery into the build record, which
// *out then names; *out stays null outside the surface mode or while the
// camera is above the surface looking up. False on inconsistent data or
// exhausted capacity. Each flight scene hands the record on in its own way.
bool KsWorld_Collect(const KsRenderSnapshot* snapshot, const KsCameraFrame* view, const KsRenderResourceSet* set,
                     const KsWorldBuild** out);
// Frees the build record's arrays.
void KsWorld_Shutdown(void);

// Operations shared by the collectors.
bool KsWorld_Model(KsWorldBuild* build, uint32_t type, uint16_t component, int32_t x, int32_t y, int32_t z,
                   uint16_t dos_tag);
bool KsWorld_Quad(KsWorldBuild* build, uint32_t type, const float origin[3], const float first[3],
                  const float second[3]);
bool KsWorld_Tile(KsWorldBuild* build, uint32_t type, int32_t x, int32_t y);
float KsWorld_Depth(const KsWorldBuild* build, const int32_t position[3]);
// The 14 state bytes of the damage record of a key, or null.
const uint8_t* KsWorld_Damage(const uint8_t (*table)[16], uint32_t start, uint16_t key);
// Layout object record 0-13: its entries (3 bytes each) and entry count; null
// for a record whose count is above 19 (the layout would be read past it).
const uint8_t* KsWorld_Record(const KsWorldBuild* build, uint32_t record, uint32_t* count);
float KsWorld_LayoutFloat(const KsWorldBuild* build, uint32_t offset);
// The size value of a resource-set type.
uint32_t KsWorld_TypeSize(const KsRenderResourceSet* set, uint32_t type);

// The build record of the last preparation, for tests.
const KsWorldBuild* KsWorld_Build(void);
