// The DOS shape catalogue: the loader of a DOS installation's species archive
// ("Kestra Data/RESOURCE/SPECIES.VRF") and of the expansion craft's own file
// ("Kestra Data/RESOURCE/DORVAN.CFT"), and the readers every user of DOS
// shapes goes through. All bytes live in the asset store; a decoded model is
// a table of offsets into its payload, and every reader re-checks its bounds
// against the payload at each access, so a malformed entry gives a failed
// read, never an access outside the payload. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dos94/flight/dos94_assets.h"

enum : uint32_t {
  DOS94_ENCODING_1994 = 0,  // 1994 polygon model
  DOS94_ENCODING_1993 = 1,  // 1993 polygon model
  DOS94_ENCODING_FLAT = 2,  // bitmap sets and the resident meshes
  DOS94_LOD_LAST = 0x7FFFFFFF,
  DOS94_PROJECTILE_PAYLOADS = 6,
  DOS94_HYPERSTAR_BYTES = 21,
};

// The decoded header of one mesh; offsets are payload positions, 0 where the
// part is absent.
struct Dos94Shape {
  Dos94AssetRef payload;
  uint32_t encoding;  // 0 or 1 for polygon meshes; 2 for line and point meshes
  uint16_t mesh;
  uint16_t vertices;
  uint16_t normals;    // 1994 polygon meshes only
  uint16_t faceTable;  // polygon meshes
  uint16_t faceData;   // first face vertex list, or first segment
  uint16_t extras;
  uint16_t end;  // polygon meshes
  uint8_t type;
  uint8_t byte1;
  uint8_t vertexCount;
  uint8_t edgeOrSegments;
  uint8_t faceCount;
  uint8_t pointByte3;
  int16_t bounds[8];  // min x, y, z, max x, y, z, then two zero words
};
static_assert(sizeof(Dos94Shape) == 64, "shape is 64 bytes");

struct Dos94LodRecord {
  int32_t distance;
  uint16_t position;  // of the LOD entry in the payload
  Dos94Shape shape;
};
static_assert(sizeof(Dos94LodRecord) == 72, "LOD record is 72 bytes");

struct Dos94LodSet {
  uint16_t first;
  uint16_t count;
};

struct Dos94DecodedModel {
  Dos94AssetRef entry;
  uint32_t encoding;
  uint16_t lodSets;
  uint8_t nodes;
  uint16_t bitmaps;
  uint16_t lodRecords;
  Dos94LodSet* lodSetIndex;
  Dos94LodRecord* records;
  uint16_t* bitmapOffsets;
};
static_assert(sizeof(Dos94DecodedModel) == 64, "decoded model header is 64 bytes");

struct Dos94ShapeFace {
  int16_t normal[3];
  uint8_t colour;
  uint8_t vertexCount;
  uint8_t flag7;
  uint8_t flag6;  // 1994 encoding only
  Dos94AssetRef list;  // the face's vertex list, 2n + 4 bytes
};

struct Dos94ComponentNode {
  int16_t normal[3];  // plane normal, Q15
  int16_t point[3];   // a point on the plane, model units
  int16_t front;      // child links, node numbers relative to this one x 16
  int16_t back;
};

// --- Readers (0 or null on failure; never outside the payload) ---------------
int Dos94Models_ReadWord(Dos94AssetRef ref, uint64_t offset, int16_t* out);
int Dos94Models_ReadDword(Dos94AssetRef ref, uint64_t offset, uint32_t* out);
int Dos94Models_DecodeMesh(Dos94AssetRef ref, uint64_t offset, uint32_t encoding, Dos94Shape* out);
int Dos94Models_DecodeLods(Dos94AssetRef ref, uint64_t start, uint32_t encoding, Dos94LodRecord** out_records,
                           uint16_t* out_count);
int Dos94Models_Decode(uint32_t slot);
const Dos94LodRecord* Dos94Models_ComponentLods(uint32_t slot, uint32_t component, uint16_t* out_count);
int Dos94Models_ComponentNode(uint32_t slot, uint32_t node, Dos94ComponentNode* out);
int Dos94Models_Bitmap(uint32_t slot, uint32_t frame, Dos94AssetRef* out);
int Dos94Models_Vertex(const Dos94Shape* shape, uint32_t index, int16_t out[3]);
int Dos94Models_Face(const Dos94Shape* shape, uint32_t index, Dos94ShapeFace* out);
const Dos94LodRecord* Dos94Models_ProjectileLods(uint32_t slot, uint16_t* out_count);
int Dos94Models_Hyperstar(Dos94Shape* out);

// --- Loader ----------------------------------------------------------------------
// Opens the archive and loads every model the mission needs: 1, or 0 with one
// message in the buffer (everything is then released).
int Dos94_fediskio_loadspecies(int surface_mission, int course_mission, char* message, size_t capacity);
// Decodes slot `slot` on demand while the archive is open.
int Dos94Models_Ensure(uint32_t slot, char* message, size_t capacity);
void Dos94Models_CloseCatalog(void);
int Dos94Models_CatalogOpen(void);

// The resident data built into the program (ours: see the source).
const uint8_t* Dos94Models_ResidentPayload(uint32_t index, uint32_t* out_size);  // 0..5
extern const uint8_t Dos94_hyperstarData[DOS94_HYPERSTAR_BYTES];
