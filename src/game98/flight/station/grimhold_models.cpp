#include "game98/flight/station/grimhold_models.h"

#include <cstring>
#include <vector>

#include "game98/flight/station/grimhold_draw.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/opt/opt_model_normals.h"
#include "game98/opt/opt_model_texture.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/fediskio.h"
#include "port/present/display.h"

const float g_grimholdSurfaceUvPerWorldUnit = 1.0f / 65536.0f;
uint8_t g_grimholdSurfaceTextureInitialized = 0, g_grimholdTrenchTextureInitialized = 0;

namespace {

enum : int32_t {
  kMaxFaces = 3,
  kMaxVertices = 12,
  kFaceRecordInts = 16,
  kShadeColours = 4096,  // 16 levels of 256 colours
  kHalfLength = GRIMHOLD_TILE_EDGE,
  kHalfWidth = GRIMHOLD_TRENCH_HALF_WIDTH,
  kDepth = GRIMHOLD_TRENCH_DEPTH,
};

// Texture coordinates along the tile: from -1/128 to 32 + 1/128, one
// texture per cell over the tile and its overlap.
constexpr float kOverlapUv = 1.0f / 128.0f;
constexpr float kFirstUv = -kOverlapUv, kLastUv = 32.0f + kOverlapUv;

// A built-in model: its node tree and the arrays its nodes point at. The
// face list holds the records, the face normals, the tangent pairs and the
// vertex normals computed behind them, which the vertex-normal node uses.
struct BuiltInModel {
  OptModelHandle header;
  OptModelNode* roots[1];
  OptModelNode root;
  OptModelNode* children[5];
  OptModelNode texture, vertices, coordinates, normals, faces;
  float vertex[kMaxVertices * 3];
  float coordinate[kMaxVertices * 2];
  alignas(8) uint8_t faceList[4 + 100 * kMaxFaces + 12 * kMaxVertices];
  int32_t faceCount, vertexCount;
  std::vector<uint64_t> textureRecord;  // 8-byte aligned
  char textureName[20];
};

BuiltInModel s_surface, s_trench;

// One quad: its corners and their texture coordinates, in the order that
// turns its face normal toward the side it is seen from.
struct Corner {
  float x, y, z, u, v;
};

void AddQuad(BuiltInModel* m, const Corner (&corners)[4]) {
  const int32_t face = m->faceCount++, first = m->vertexCount;
  int32_t record[kFaceRecordInts];
  for (int k = 0; k < 4; ++k) {
    const Corner& c = corners[k];
    float* v = m->vertex + (first + k) * 3;
    v[0] = c.x, v[1] = c.y, v[2] = c.z;
    m->coordinate[(first + k) * 2] = c.u;
    m->coordinate[(first + k) * 2 + 1] = c.v;
    record[k] = record[8 + k] = record[12 + k] = first + k;  // vertex, texture coordinate and normal
    record[4 + k] = face * 4 + k;                             // each face its own four edges
  }
  m->vertexCount += 4;
  std::memcpy(m->faceList + 4 + face * sizeof record, record, sizeof record);
  const int32_t edges = m->faceCount * 4;
  std::memcpy(m->faceList, &edges, 4);
}

void Node(OptModelNode* node, int32_t kind, int32_t count, void* payload) {
  *node = {};
  node->kind = kind;
  node->dataCount = count;
  node->payload = payload;
}

// The tree over the arrays, once the faces are laid out.
void Link(BuiltInModel* m, const char* texture_name) {
  std::strncpy(m->textureName, texture_name, sizeof m->textureName - 1);
  Node(&m->texture, OPT_NODE_TEXTURE, 0, nullptr);
  m->texture.name = m->textureName;
  Node(&m->vertices, OPT_NODE_MESH_VERTICES, m->vertexCount, m->vertex);
  Node(&m->coordinates, OPT_NODE_TEXTURE_COORDINATES, m->vertexCount, m->coordinate);
  Node(&m->normals, OPT_NODE_VERTEX_NORMALS, m->vertexCount, m->faceList + 4 + 100 * m->faceCount);
  Node(&m->faces, OPT_NODE_FACE_DATA, m->faceCount, m->faceList);
  m->children[0] = &m->texture;
  m->children[1] = &m->vertices;
  m->children[2] = &m->coordinates;
  m->children[3] = &m->normals;
  m->children[4] = &m->faces;
  Node(&m->root, OPT_NODE_GROUP, 0, nullptr);
  m->root.childCount = 5;
  m->root.children = m->children;
  m->roots[0] = &m->root;
  m->header = {&m->header, 0, 1, m->roots};
}

void LayOutSurface(BuiltInModel* m) {
  const float e = (float)kHalfLength;
  m->faceCount = m->vertexCount = 0;
  AddQuad(m, {{-e, -e, 0, kFirstUv, kFirstUv},
              {-e, e, 0, kFirstUv, kLastUv},
              {e, e, 0, kLastUv, kLastUv},
              {e, -e, 0, kLastUv, kFirstUv}});
}

// The walls and the floor unfold across the texture in thirds: the wall at
// -x from its top down, the floor from -x to +x, the wall at +x from its
// foot up.
void LayOutTrench(BuiltInModel* m) {
  const float l = (float)kHalfLength, w = (float)kHalfWidth, d = -(float)kDepth;
  const float third = 1.0f / 3.0f, two_thirds = 2.0f / 3.0f;
  m->faceCount = m->vertexCount = 0;
  AddQuad(m, {{-w, -l, 0, 0, kFirstUv}, {-w, l, 0, 0, kLastUv}, {-w, l, d, third, kLastUv}, {-w, -l, d, third, kFirstUv}});
  AddQuad(m, {{w, l, 0, 1, kLastUv}, {w, -l, 0, 1, kFirstUv}, {w, -l, d, two_thirds, kFirstUv}, {w, l, d, two_thirds, kLastUv}});
  AddQuad(m, {{-w, -l, d, third, kFirstUv},
              {-w, l, d, third, kLastUv},
              {w, l, d, two_thirds, kLastUv},
              {w, -l, d, two_thirds, kFirstUv}});
}

// Face normals, tangent pairs and vertex normals from the model's arrays.
void BuildNormals(BuiltInModel* m) {
  const float* saved_vertices = g_optSourceVertices;
  const float* saved_coordinates = g_optSourceTexCoords;
  const int32_t saved_coordinate_count = g_optSourceTexCoordCount, saved_count = g_optCurrentVertexCount;
  OptModel_SetSourceVertices(m->vertex, m->vertexCount);
  OptModel_SetSourceTexCoords(m->coordinate, m->vertexCount);
  const OptModelWalkScope scope = {nullptr};
  OptModel_BuildFaceNormalTangentData((float*)(m->faceList + 4 + 64 * m->faceCount), m->faceList, m->faceCount,
                                      &scope);
  g_optSourceVertices = saved_vertices;
  g_optSourceTexCoords = saved_coordinates;
  g_optSourceTexCoordCount = saved_coordinate_count;
  g_optCurrentVertexCount = saved_count;
}

// Reads the texture file into the model's texture node and keeps its
// colours in the display's form: at 16 bits the 5-6-5 colours converted for
// the display, at 8 bits each 5-6-5 colour's palette index in the shade
// maps, at any other depth as read.
void LoadTexture(BuiltInModel* m, const char* file) {
  const size_t bytes = OptModel_GetExternalTextureSerializedSize(file) + 8;
  m->textureRecord.assign((bytes + 7) / 8, 0);
  g_loadingModel = 1;
  const size_t written = KsPort_LoadNativeOptTexture(m->textureRecord.data(), bytes, file);
  g_loadingModel = 0;
  if (!written) {
    // Without a record the face lists take the renderer's white texture.
    m->textureRecord.clear();
    m->texture.payload = nullptr;
    return;
  }
  OptModelTexture* t = (OptModelTexture*)m->textureRecord.data();
  m->texture.payload = t;
  uint8_t* maps = OptModelTexture_Pixels(t) + OptModelTexture_PixelBytes(t);
  uint16_t colours[kShadeColours];
  std::memcpy(colours, maps + OPT_PALETTE_COLOURS_OFFSET, sizeof colours);
  if (g_flightBytesPerPixel == 2) {
    OptModel_PrepareTexturePalette(colours, kShadeColours);
    std::memcpy(maps + OPT_PALETTE_COLOURS_OFFSET, colours, sizeof colours);
  } else if (g_flightBytesPerPixel == 1) {
    const uint8_t* table = g_rgb565ToPaletteIndexLut;
    if (table)
      for (int32_t i = 0; i < kShadeColours; ++i) maps[i] = table[colours[i]];
  }
}

void Prepare(BuiltInModel* m, uint8_t* initialized, void (*lay_out)(BuiltInModel*), const char* name,
             const char* file) {
  if (*initialized) return;
  lay_out(m);
  Link(m, name);
  BuildNormals(m);
  LoadTexture(m, file);
  *initialized = 1;
}

BuiltInModel* Model(int which) {
  if (which == GRIMHOLD_SURFACE_TILE) {
    Grimhold_InitSurfaceTexture();
    return &s_surface;
  }
  if (which == GRIMHOLD_TRENCH_SEGMENT) {
    Grimhold_InitTrenchTexture();
    return &s_trench;
  }
  return nullptr;
}

// Cuts the model to [min_x, max_x]: the vertices at its -x edge move to
// min_x and those at its +x edge to max_x, their texture coordinates with
// them. The uncut arrays are kept in `vertex` and `coordinate`.
void Cut(BuiltInModel* m, int32_t min_x, int32_t max_x, float* vertex, float* coordinate) {
  std::memcpy(vertex, m->vertex, sizeof m->vertex);
  std::memcpy(coordinate, m->coordinate, sizeof m->coordinate);
  const float edge = (float)kHalfLength;
  for (int32_t i = 0; i < m->vertexCount; ++i) {
    const float x = vertex[i * 3];
    const float to = x == -edge ? (float)min_x : x == edge ? (float)max_x : x;
    m->vertex[i * 3] = to;
    m->coordinate[i * 2] = coordinate[i * 2] + (to - x) * g_grimholdSurfaceUvPerWorldUnit;
  }
}

// The model slot of type 143, or null when no model of that type is loaded.
OptModelHandle* Slot() {
  const ModelMeshTypes* types = ModelMesh_Types();
  if (!types->loadedModels || !types->loadedModels[GRIMHOLD_SLOT_TYPE]) return nullptr;
  return OptModel_Lock(types->loadedModels[GRIMHOLD_SLOT_TYPE]);
}

}  // namespace

void Grimhold_InitSurfaceTexture(void) {
  Prepare(&s_surface, &g_grimholdSurfaceTextureInitialized, LayOutSurface, "GrimholdTexture", "GrimholdTexture.rgb");
}

void Grimhold_InitTrenchTexture(void) {
  Prepare(&s_trench, &g_grimholdTrenchTextureInitialized, LayOutTrench, "TrenchTexture", "TrenchTexture.rgb");
}

OptModelHandle* Grimhold_BuiltInModel(int which) {
  BuiltInModel* m = Model(which);
  return m ? &m->header : nullptr;
}

void Grimhold_DrawBuiltInModel(int which, const int32_t centre[3], int32_t min_x, int32_t max_x) {
  BuiltInModel* m = Model(which);
  if (!m || !centre) return;
  const bool cut = min_x <= max_x;
  float vertex[kMaxVertices * 3], coordinate[kMaxVertices * 2];
  if (cut) Cut(m, min_x, max_x, vertex, coordinate);
  KsFlightObject* object = Grimhold_PlaceRenderObject(GRIMHOLD_SLOT_TYPE, centre[0], centre[1], centre[2]);
  // The slot keeps its own address as the header's self address, so that
  // locking it while it is borrowed does not take it for a moved model.
  // The object is drawn as a flight object whatever the slot type's flags
  // say, its position being a flight object's.
  if (OptModelHandle* slot = Slot()) {
    OptModelHandle saved;
    std::memcpy(&saved, slot, sizeof saved);
    OptModelHandle borrowed = m->header;
    borrowed.self = slot;
    std::memcpy(slot, &borrowed, sizeof borrowed);
    RenderScene_DrawRecordWithModel(object, slot);
    std::memcpy(slot, &saved, sizeof saved);
  } else {
    RenderScene_DrawRecordWithModel(object, &m->header);
  }
  if (cut) {
    std::memcpy(m->vertex, vertex, sizeof vertex);
    std::memcpy(m->coordinate, coordinate, sizeof coordinate);
  }
}

void Grimhold_ReleaseBuiltInModels(void) {
  for (BuiltInModel* m : {&s_surface, &s_trench}) {
    m->textureRecord.clear();
    m->textureRecord.shrink_to_fit();
    m->texture.payload = nullptr;
  }
  g_grimholdSurfaceTextureInitialized = g_grimholdTrenchTextureInitialized = 0;
}
