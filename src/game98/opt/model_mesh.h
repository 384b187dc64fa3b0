// Mesh queries on the object types' OPT models. Mesh n of a type's model is
// root node n, or n + 1 when the first root is a texture; an index past the
// last root selects the last. A mesh's descriptor is its root's kind-25
// payload, or the first one below it; its vertex array the root when it is
// one, or the first below it (its last two entries are the mesh's box).
// Float results are truncated toward zero. The mesh types and descriptors of
// types 0..68, asked for every frame, are cached once the mission's models
// are loaded; the model bounds are kept per type.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/opt/ks_opt.h"
#include "port/edition/flight_types.h"

enum : int32_t {
  MODEL_MESH_TYPES = 211,
  MODEL_MESH_CACHED_TYPES = 69,
  MODEL_MESH_MAX_MESHES = 50,
  MODEL_MESH_BRIDGE = 7,  // the mesh type of the bridge
};

// The 72-byte payload of a kind-25 node.
struct ModelMeshDescriptor {
  int32_t meshType;
  int32_t reserved;
  float sizeX, sizeY, sizeZ;
  float centreX, centreY, centreZ;
  float minX, minY, minZ;
  float maxX, maxY, maxZ;
  int32_t tail[4];
};
static_assert(sizeof(ModelMeshDescriptor) == 72, "mesh descriptor is 72 bytes");
static_assert(offsetof(ModelMeshDescriptor, centreX) == 20, "mesh descriptor layout");
static_assert(offsetof(ModelMeshDescriptor, minX) == 32, "mesh descriptor layout");

struct ModelMeshTypeCache {
  int32_t meshCount;
  int32_t meshTypes[MODEL_MESH_MAX_MESHES];
  const ModelMeshDescriptor* descriptors[MODEL_MESH_MAX_MESHES];
};

extern ModelMeshTypeCache g_objectTypeMeshCache[MODEL_MESH_CACHED_TYPES];
extern float g_modelBoundsMin[MODEL_MESH_TYPES][3];
extern float g_modelBoundsMax[MODEL_MESH_TYPES][3];
extern int32_t g_modelBoundsCached[MODEL_MESH_TYPES];

// Where the types' models are: the craft-species loader's 211 model handles
// and 211 type rows (byte 1 bit 0: the type has an OPT model). Null: no
// type has a model.
struct ModelMeshTypes {
  const uint16_t* loadedModels;
  const KsModelTypeInfo* modelTypes;
};
void ModelMesh_BindTypes(const ModelMeshTypes* types);
const ModelMeshTypes* ModelMesh_Types(void);

int32_t ModelMesh_GetObjectTypeMeshCount(int32_t type);
int32_t ModelMesh_GetCachedObjectTypeMeshCount(int32_t type);
const ModelMeshDescriptor* ModelMesh_GetDescriptor(int32_t type, int32_t n);
const ModelMeshDescriptor* ModelMesh_GetCachedDescriptor(int32_t type, int32_t n);
int32_t ModelMesh_GetObjectTypeMeshType(int32_t type, int32_t n);
int32_t ModelMesh_GetCachedObjectTypeMeshType(int32_t type, int32_t n);
int32_t ModelMesh_GetCenterX(int32_t type, int32_t n);
int32_t ModelMesh_GetCenterY(int32_t type, int32_t n);
int32_t ModelMesh_GetCenterZ(int32_t type, int32_t n);
int32_t ModelMesh_GetBoundsMinX(int32_t type, int32_t n);
int32_t ModelMesh_GetBoundsMinY(int32_t type, int32_t n);
int32_t ModelMesh_GetBoundsMinZ(int32_t type, int32_t n);
int32_t ModelMesh_GetBoundsMaxX(int32_t type, int32_t n);
int32_t ModelMesh_GetBoundsMaxY(int32_t type, int32_t n);
int32_t ModelMesh_GetBoundsMaxZ(int32_t type, int32_t n);
int32_t ModelMesh_GetComponentMaxExtent(int32_t type, int32_t n);
// Entries of the mesh's vertex array, the box included; 0 for a negative n
// or a mesh without one.
int32_t ModelMesh_CountHardpoints(int32_t type, int32_t n);
// Entry min(k, count - 1); 0 for a negative n or k or a mesh without one.
int32_t ModelMesh_GetVertexX(int32_t type, int32_t n, int32_t k);
int32_t ModelMesh_GetVertexY(int32_t type, int32_t n, int32_t k);
int32_t ModelMesh_GetVertexZ(int32_t type, int32_t n, int32_t k);
int32_t ModelMesh_GetModelSizeX(int32_t type);
int32_t ModelMesh_GetModelSizeY(int32_t type);
int32_t ModelMesh_GetModelSizeZ(int32_t type);
int32_t ModelMesh_GetModelMaxExtent(int32_t type);
int32_t ModelMesh_FindBridgeIndex(OptModelHandle* model);
void ModelMesh_BuildObjectTypeMeshCache(void);
// Forgets the mesh cache and the model bounds (when the flight's type
// numbering is selected).
void ModelMesh_ClearCaches(void);

const ModelMeshDescriptor* ModelMesh_FindDescriptorNodeRecursive(const OptModelNode* node);
const OptModelNode* ModelMesh_FindFirstMeshVertsNode(const OptModelNode* node);
void ModelMesh_EnsureModelBoundsCached(int32_t type);
