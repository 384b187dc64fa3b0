/*
 * Answers questions about the meshes of an object type's model: how many there are, their
 * descriptors and vertices, and the size of the whole model. A live query goes from the type
 * number through the bound tables to a locked image, picks one root and searches below it depth
 * first, so ModelMesh_BindTypes has to come first. The cached getters instead read what
 * ModelMesh_BuildObjectTypeMeshCache stored, and go live only for types outside that table.
 * Whole-model bounds are kept apart from it and measured on demand. Bad types and missing nodes
 * give 0 or null, and mesh numbers past the end give the last mesh.
 */
#include "game98/opt/model_mesh.h"

#include <cstring>

#include "game98/opt/opt_model.h"
#include "port/services/legacy_services.h"

ModelMeshTypeCache g_objectTypeMeshCache[MODEL_MESH_CACHED_TYPES];
float g_modelBoundsMin[MODEL_MESH_TYPES][3];
float g_modelBoundsMax[MODEL_MESH_TYPES][3];
int32_t g_modelBoundsCached[MODEL_MESH_TYPES];

static ModelMeshTypes g_types = {};

// The struct is copied, so later changes to the caller's struct go unseen until it is bound again.
// Null binds an empty set, under which no type has a model. The caches are left as they are.
void ModelMesh_BindTypes(const ModelMeshTypes* types) { g_types = types ? *types : ModelMeshTypes{}; }
const ModelMeshTypes* ModelMesh_Types(void) { return &g_types; }

// Only the flags of the bounds are reset, not the stored corners. Until the mesh cache is rebuilt,
// its types report no meshes.
void ModelMesh_ClearCaches(void) {
  std::memset(g_objectTypeMeshCache, 0, sizeof g_objectTypeMeshCache);
  std::memset(g_modelBoundsCached, 0, sizeof g_modelBoundsCached);
}

// A float truncated toward zero, saturated to 32 bits (a NaN gives 0).
static int32_t Truncate(float value) {
  if (!(value == value)) return 0;
  // 2^31 is exact as a float while INT32_MAX is not, hence the >= test. Casting a value outside
  // the 32-bit range would be undefined.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return (int32_t)value;
}

static int HasModel(int32_t type) {
  return type >= 0 && type < MODEL_MESH_TYPES && g_types.modelTypes && (g_types.modelTypes[type].flags & 1);
}

// The type's model, locked and at home; null without a model or handle.
static OptModelHandle* Model(int32_t type) {
  if (!HasModel(type) || !g_types.loadedModels || !g_types.loadedModels[type]) return nullptr;
  return OptModel_Lock(g_types.loadedModels[type]);
}

// The result, 0 or 1, is also used as a number: the count of roots to skip before mesh 0.
static int FirstRootIsTexture(const OptModelHandle* model) {
  return model->roots && model->rootCount > 0 && model->roots[0] && model->roots[0]->kind == OPT_NODE_TEXTURE;
}

static int32_t MeshCount(const OptModelHandle* model) {
  if (!model->roots || model->rootCount <= 0) return 0;
  int32_t count = model->rootCount - FirstRootIsTexture(model);
  // The cap also bounds the index with which the cache builder writes into its per-mesh arrays.
  // Five roots with a texture first give 4 meshes.
  return count < MODEL_MESH_MAX_MESHES ? count : MODEL_MESH_MAX_MESHES;
}

static const OptModelNode* MeshRoot(const OptModelHandle* model, int32_t n) {
  if (!model || n < 0 || !model->roots || model->rootCount <= 0) return nullptr;
  // Summed in 64 bits so that the largest n plus 1 cannot overflow.
  int64_t index = (int64_t)n + FirstRootIsTexture(model);
  // Past the end, the last root is used: with five roots and a texture first, n = 9 becomes 10 and
  // then 4. A lone texture root is therefore returned itself for n = 0.
  if (index >= model->rootCount) index = model->rootCount - 1;
  return model->roots[index];
}

// Preorder search in which the first descriptor with a payload wins. A descriptor node ends its
// branch, since its children are not visited. The depth limit bounds the recursion.
static const ModelMeshDescriptor* FindDescriptor(const OptModelNode* node, uint32_t depth) {
  if (!node || depth > OPT_MAX_DEPTH) return nullptr;
  if (node->kind == OPT_NODE_MESH_DESCRIPTOR) return (const ModelMeshDescriptor*)node->payload;
  if (!node->children) return nullptr;
  for (int32_t i = 0; i < node->childCount; ++i) {
    const OptModelNode* child = node->children[i];
    if (child && child->kind == OPT_NODE_MESH_DESCRIPTOR && !child->payload) continue;
    if (const ModelMeshDescriptor* found = FindDescriptor(child, depth + 1)) return found;
  }
  return nullptr;
}

const ModelMeshDescriptor* ModelMesh_FindDescriptorNodeRecursive(const OptModelNode* node) {
  return FindDescriptor(node, 0);
}

// A vertex array without a payload is no vertex array: nothing could be
// read from it.
static const OptModelNode* FindVertices(const OptModelNode* node, uint32_t depth) {
  if (!node || depth > OPT_MAX_DEPTH) return nullptr;
  // A vertex node without a payload falls through, so its children are still searched.
  if (node->kind == OPT_NODE_MESH_VERTICES && node->payload) return node;
  if (!node->children) return nullptr;
  for (int32_t i = 0; i < node->childCount; ++i)
    if (const OptModelNode* found = FindVertices(node->children[i], depth + 1)) return found;
  return nullptr;
}

const OptModelNode* ModelMesh_FindFirstMeshVertsNode(const OptModelNode* node) { return FindVertices(node, 0); }

int32_t ModelMesh_GetObjectTypeMeshCount(int32_t type) {
  OptModelHandle* model = Model(type);
  return model ? MeshCount(model) : 0;
}

static int Cached(int32_t type) { return type >= 0 && type < MODEL_MESH_CACHED_TYPES; }

int32_t ModelMesh_GetCachedObjectTypeMeshCount(int32_t type) {
  // A type inside the table never falls back to the live count, so it reads 0 until the cache is
  // built.
  return Cached(type) ? g_objectTypeMeshCache[type].meshCount : ModelMesh_GetObjectTypeMeshCount(type);
}

const ModelMeshDescriptor* ModelMesh_GetDescriptor(int32_t type, int32_t n) {
  if (n < 0) return nullptr;
  return FindDescriptor(MeshRoot(Model(type), n), 0);
}

const ModelMeshDescriptor* ModelMesh_GetCachedDescriptor(int32_t type, int32_t n) {
  if (!Cached(type)) return ModelMesh_GetDescriptor(type, n);
  const ModelMeshTypeCache* cache = &g_objectTypeMeshCache[type];
  if (n < 0 || cache->meshCount <= 0) return nullptr;
  // Clamped as in MeshRoot: with 4 meshes, n = 7 reads entry 3.
  return cache->descriptors[n < cache->meshCount ? n : cache->meshCount - 1];
}

int32_t ModelMesh_GetObjectTypeMeshType(int32_t type, int32_t n) {
  const ModelMeshDescriptor* d = ModelMesh_GetDescriptor(type, n);
  return d ? d->meshType : 0;
}

int32_t ModelMesh_GetCachedObjectTypeMeshType(int32_t type, int32_t n) {
  if (!Cached(type)) return ModelMesh_GetObjectTypeMeshType(type, n);
  const ModelMeshTypeCache* cache = &g_objectTypeMeshCache[type];
  if (n < 0 || cache->meshCount <= 0) return 0;
  return cache->meshTypes[n < cache->meshCount ? n : cache->meshCount - 1];
}

// Shared by the centre and bounds getters; `offset` is the byte offset of a float field in the
// descriptor. A missing descriptor gives 0, which a caller cannot tell from a real 0.
static int32_t DescriptorValue(int32_t type, int32_t n, size_t offset) {
  const ModelMeshDescriptor* d = ModelMesh_GetDescriptor(type, n);
  if (!d) return 0;
  float value;
  std::memcpy(&value, (const uint8_t*)d + offset, sizeof value);
  return Truncate(value);
}

int32_t ModelMesh_GetCenterX(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, centreX)); }
int32_t ModelMesh_GetCenterY(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, centreY)); }
int32_t ModelMesh_GetCenterZ(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, centreZ)); }
int32_t ModelMesh_GetBoundsMinX(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, minX)); }
int32_t ModelMesh_GetBoundsMinY(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, minY)); }
int32_t ModelMesh_GetBoundsMinZ(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, minZ)); }
int32_t ModelMesh_GetBoundsMaxX(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, maxX)); }
int32_t ModelMesh_GetBoundsMaxY(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, maxY)); }
int32_t ModelMesh_GetBoundsMaxZ(int32_t type, int32_t n) { return DescriptorValue(type, n, offsetof(ModelMeshDescriptor, maxZ)); }

int32_t ModelMesh_GetComponentMaxExtent(int32_t type, int32_t n) {
  const ModelMeshDescriptor* d = ModelMesh_GetDescriptor(type, n);
  if (!d) return 0;
  // Uses the sizes stored in the descriptor, not max minus min. Sizes 10.9, 12.2 and 3.0 give 12.
  int32_t x = Truncate(d->sizeX), y = Truncate(d->sizeY), z = Truncate(d->sizeZ);
  int32_t largest = x > y ? x : y;
  return largest > z ? largest : z;
}

static const OptModelNode* MeshVertices(int32_t type, int32_t n) {
  if (n < 0) return nullptr;
  return FindVertices(MeshRoot(Model(type), n), 0);
}

// Counts the entries of the mesh's first vertex array, not hardpoint nodes. The two closing
// entries that the bounds code reads as box corners are included.
int32_t ModelMesh_CountHardpoints(int32_t type, int32_t n) {
  const OptModelNode* vertices = MeshVertices(type, n);
  return vertices && vertices->dataCount > 0 ? vertices->dataCount : 0;
}

static int32_t VertexValue(int32_t type, int32_t n, int32_t k, int axis) {
  const OptModelNode* vertices = MeshVertices(type, n);
  if (!vertices || k < 0 || vertices->dataCount <= 0) return 0;
  int32_t entry = k < vertices->dataCount ? k : vertices->dataCount - 1;
  // Entries are three packed floats, so entry 2 on axis 1 is float 7. A k past the end reads the
  // last entry.
  return Truncate(((const float*)vertices->payload)[(size_t)entry * 3 + axis]);
}

int32_t ModelMesh_GetVertexX(int32_t type, int32_t n, int32_t k) { return VertexValue(type, n, k, 0); }
int32_t ModelMesh_GetVertexY(int32_t type, int32_t n, int32_t k) { return VertexValue(type, n, k, 1); }
int32_t ModelMesh_GetVertexZ(int32_t type, int32_t n, int32_t k) { return VertexValue(type, n, k, 2); }

// Type 0 is measured on every query; the others once, until the caches are
// cleared. A type without a model is not measured and keeps its stored
// values (0 unless it once had a model).
void ModelMesh_EnsureModelBoundsCached(int32_t type) {
  if (type < 0 || type >= MODEL_MESH_TYPES || (g_modelBoundsCached[type] && type != 0)) return;
  OptModelHandle* model = Model(type);
  if (!model) return;
  const float far = 1073741824.0f;  // 2^30
  float low[3] = {far, far, far}, high[3] = {-far, -far, -far};
  for (int32_t i = 0; model->roots && i < model->rootCount; ++i) {
    const OptModelNode* root = model->roots[i];
    if (!root || root->kind == OPT_NODE_TEXTURE) continue;
    const OptModelNode* vertices = FindVertices(root, 0);
    if (!vertices || vertices->dataCount <= 1) continue;
    // The last two entries are taken as the low and high corners of the mesh's box, so the other
    // vertices are not scanned. With 10 entries the box starts at float 24: 24 to 26 are the low
    // corner, 27 to 29 the high one.
    const float* box = (const float*)vertices->payload + (size_t)(vertices->dataCount - 2) * 3;
    for (int axis = 0; axis < 3; ++axis) {
      if (box[axis] < low[axis]) low[axis] = box[axis];
      if (box[3 + axis] > high[axis]) high[axis] = box[3 + axis];
    }
  }
  // If no root had a usable vertex array, the starting values are stored, and each size then comes
  // out as -2^31.
  std::memcpy(g_modelBoundsMin[type], low, sizeof low);
  std::memcpy(g_modelBoundsMax[type], high, sizeof high);
  g_modelBoundsCached[type] = 1;
}

static int32_t ModelSize(int32_t type, int axis) {
  if (type < 0 || type >= MODEL_MESH_TYPES) return 0;
  ModelMesh_EnsureModelBoundsCached(type);
  // Subtracted before truncating: from -10.25 to 40.5 is 50.75, which gives 50.
  return Truncate(g_modelBoundsMax[type][axis] - g_modelBoundsMin[type][axis]);
}

int32_t ModelMesh_GetModelSizeX(int32_t type) { return ModelSize(type, 0); }
int32_t ModelMesh_GetModelSizeY(int32_t type) { return ModelSize(type, 1); }
int32_t ModelMesh_GetModelSizeZ(int32_t type) { return ModelSize(type, 2); }

int32_t ModelMesh_GetModelMaxExtent(int32_t type) {
  int32_t x = ModelSize(type, 0), y = ModelSize(type, 1), z = ModelSize(type, 2);
  int32_t largest = x > y ? x : y;
  return largest > z ? largest : z;
}

// Returns a mesh number, not a root index: for a texture, a plain mesh and a bridge it gives 1.
// The caller supplies the image, and nothing is locked here. -1 means no bridge was found.
int32_t ModelMesh_FindBridgeIndex(OptModelHandle* model) {
  if (!model || !model->roots) return -1;
  int32_t mesh = 0;
  for (int32_t i = 0; i < model->rootCount; ++i) {
    const OptModelNode* root = model->roots[i];
    if (root && root->kind == OPT_NODE_TEXTURE) continue;
    const ModelMeshDescriptor* descriptor = nullptr;
    if (root && root->kind == OPT_NODE_MESH_DESCRIPTOR) {
      descriptor = (const ModelMeshDescriptor*)root->payload;
    } else if (root && root->children) {
      // Starts at depth 1 because the root itself counts as depth 0.
      for (int32_t c = 0; c < root->childCount && !descriptor; ++c) descriptor = FindDescriptor(root->children[c], 1);
    }
    if (descriptor && descriptor->meshType == MODEL_MESH_BRIDGE) return mesh;
    // A null root takes a number too, which keeps later meshes in step with their root positions.
    ++mesh;
  }
  return -1;
}

// Run this after the types are bound and their models loaded. The stored descriptors point into
// the model images, so the cache must be rebuilt once an image is replaced or moved.
void ModelMesh_BuildObjectTypeMeshCache(void) {
  for (int32_t type = 0; type < MODEL_MESH_CACHED_TYPES; ++type) {
    ModelMeshTypeCache* cache = &g_objectTypeMeshCache[type];
    // Cleared before the model test, so a type that has lost its model keeps no old pointers.
    std::memset(cache, 0, sizeof *cache);
    if (!Model(type)) continue;
    cache->meshCount = ModelMesh_GetObjectTypeMeshCount(type);
    for (int32_t n = 0; n < cache->meshCount; ++n) {
      cache->meshTypes[n] = ModelMesh_GetObjectTypeMeshType(type, n);
      cache->descriptors[n] = ModelMesh_GetDescriptor(type, n);
      ModelMesh_DescriptorNoOp(type, n);
    }
  }
}
