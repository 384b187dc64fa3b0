// DOS model assets: each model the DOS engine decodes is copied once into a
// self-contained normalised record (KsDosModel) in the render asset
// registry, and the object type's binding records its geometry or bitmap
// model, components, colour remap and alternate art. The engine's resident
// projectile meshes, its hyperspace star and its material table are
// registered the same way.
//
// The DOS engine keeps its models in buffers it frees and reuses; it hands
// this module read access through KsRenderDosAssets_Bind, and every count and
// index read from its data is checked before use. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  KS_DOS_MODEL_SLOTS = 120,
  KS_DOS_MAX_LODS = 4096,
  KS_DOS_LOD_VERTICES = 255,
  KS_DOS_FACE_INDICES = 127,
  KS_DOS_COMPONENT_STATES = 256,
  KS_DOS_COMPONENTS_HEADER = 5128,  // the components blob before its words
  KS_DOS_MATERIAL_BYTES = 780,
};

// --- The engine's data as this module reads it -------------------------------

// One LOD: its switch distance and the engine's decoded mesh.
struct KsDosLodEntry {
  int32_t distance;
  const void* shape;
};

struct KsDosComponentStateView {
  const uint16_t* words;
  uint32_t count;
  int16_t value0;  // sprite scale
  float value1;    // the bytes of the sprite offsets x and y
  int16_t value2;  // sprite offset z
  int16_t value3;  // first chained part (low byte), chain length (high byte)
};

struct KsDosModelView {
  uint8_t has_header;
  const uint8_t* raw;  // the catalogue data, null when its reference does not resolve
  uint64_t raw_size;
  uint32_t lod_count;
  const KsDosLodEntry* lods;
  uint32_t mode;                  // the header's 32-bit mode value
  uint32_t state_count;           // state ranges: pairs of 16-bit first LOD, LOD count
  const uint16_t* state_pairs;
  uint32_t extra_count;
  const uint16_t* extra_words;
  uint32_t component_count;
  uint32_t component_states;      // rows of the component state table
  uint8_t explodable;
  const KsDosComponentStateView* states;
  const uint8_t* remap;           // 16 bytes or null
  const uint8_t* alternate;
  uint64_t alternate_size;
};

struct KsDosShapeView {
  uint8_t type;  // 0xFF: line mesh
  uint8_t byte_after_type;
  uint8_t byte_after_face_count;
  uint8_t vertex_count;
  uint8_t face_count;
  uint8_t byte_after_vertex_count;
  uint8_t mesh_byte_present;  // the byte 4 past the mesh offset lies inside the data
  uint8_t mesh_byte;
  uint16_t end_offset, face_data_offset, face_extras_offset;
  uint8_t has_normals;
  int16_t bounds[8];
};

struct KsDosFaceView {
  uint16_t words[3];
  uint8_t colour;
  uint8_t flag7, flag6;
  const uint8_t* list;  // the face's vertex list, null when it does not resolve
  uint32_t list_size;
  uint16_t list_offset;  // from the start of the shape data
};

struct KsRenderDosSource {
  int (*model)(uint32_t slot, KsDosModelView* out);  // 0 for no such slot
  int (*shape)(const void* shape, KsDosShapeView* out);
  int (*vertex)(const void* shape, uint32_t index, int16_t out[3]);
  int (*normal)(const void* shape, uint32_t index, int16_t out[3]);
  int (*face)(const void* shape, uint32_t index, KsDosFaceView* out);
  int (*component_node)(uint32_t slot, uint32_t index, uint8_t out[16]);
  int (*projectile)(uint32_t slot, KsDosModelView* out);  // resident LODs of slots 18..25, no header
  int (*hyperstar)(KsDosModelView* out);                  // one LOD over the hyperspace line mesh
  int (*asset_edition)(void);                             // 0 the 1994 assets, 2 the 1993 ones
};

// --- The normalised record ------------------------------------------------------

struct KsDosFace {
  uint16_t words[3];
  uint8_t colour;
  uint8_t vertex_count;  // below 128
  uint8_t indices[KS_DOS_FACE_INDICES];
  uint8_t flag7, flag6;
  uint8_t spare;
  uint16_t list_offset;
  uint16_t line_word;  // two-vertex faces: the word at byte 1 of the vertex list
};

struct KsDosLod {
  int32_t distance;
  int16_t bounds[6];
  uint8_t type, byte_after_type, byte_after_face_count, vertex_count;
  uint8_t face_count, byte_after_vertex_count, mesh_byte, spare0;
  uint16_t end_offset, face_data_offset, face_extras_offset;
  uint8_t has_normals, spare1;
  int16_t vertices[KS_DOS_LOD_VERTICES][3];
  int16_t normals[KS_DOS_LOD_VERTICES][3];
  KsDosFace* faces;
};

struct KsDosStateRange {
  int32_t first_lod, lod_count;
};

struct KsDosModel {
  uint16_t state_count, lod_count, extra_count, component_count;
  uint8_t mode;  // 1 when the header's mode value is 1
  KsDosStateRange* ranges;
  KsDosLod* lods;
  uint8_t (*components)[16];
  uint16_t* extra_words;
  uint8_t* raw;
  uint64_t raw_size;
};
static_assert(sizeof(KsDosModel) == 64, "normalised DOS model is 64 bytes");

void KsRenderDosAssets_Bind(const KsRenderDosSource* source);  // null: none
const KsRenderDosSource* KsRenderDosAssets_Source(void);     // every entry empty when none is bound
void KsRenderDosAssets_Register(uint32_t slot, const char* context, uint8_t edition_code);
void KsRenderDosAssets_Alias(uint32_t slot_a, uint32_t slot_b);
void KsRenderDosAssets_Resident(void);
void KsRenderDosAssets_Materials(const uint8_t* table);
void KsRenderDosAssets_Reset(void);
// The normalised model handle of a slot (geometry, or the bitmap model).
uint64_t KsRenderDosAssets_Geometry(uint32_t slot);
uint64_t KsRenderDosAssets_Bitmaps(uint32_t slot);
