/*
 * Draws an object's model by walking its node tree and handing each face list to the software or
 * the Direct3D path. An entry point sets the switch index, finds the model and starts a SceneMesh
 * holding the object's view transform. The walk then gathers vertices, normals, textures and
 * transforms into that mesh until a face list uses them. The view globals for the camera and the
 * object must be set beforehand, since the starting transform and the choice of detail level are
 * read from them. Switch index, current texture and layer number are globals shared by the whole
 * walk.
 */
#include "game98/render/render_scene_model.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#include "game98/maths/math3d.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/render_scene_project.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/session/startup.h"
#include "port/world/flight_world.h"

// Zero-based child that switch nodes pick. An index past the last child picks the last one, and -1
// walks all the children.
int32_t g_nodeSwitchIndex = 0;
// 0 chooses the level by depth. A value k forces the k-th child, counted from 1, and a grouping
// with fewer than k children draws nothing.
int32_t g_forcedLodLevel = 0;
// The texture set last. It outlives the mesh copies made during the walk, so a face list whose
// mesh has no texture falls back to it.
OptModelTexture* g_curTextureDesc = nullptr;
OptModelTexture* g_defaultWhiteTextureDescPtr = nullptr;
// -1 until a type 4 model is first drawn, then kept for later draws.
int32_t g_dorvanBridgeMeshIndex = -1;
uint16_t g_billboardObjectOrTypeIndex = 0;
uint8_t g_currentModelObjectGenus = 0;

enum : int32_t {
  kFlightObjectFlag = 0x40,  // in the type row's byte 28
  kOwnerTypeRecord = 89,
  kBridgeType = 4,
  // A walk deeper than this (a reference cycle among the model's nodes)
  // is cut off.
  kWalkDepthLimit = 2 * OPT_MAX_DEPTH + 2,
};

// Q15 to float: 0x8001 x 2^-30, that is 1 / 32,767.
static const float kQ15 = (float)(0x8001 * (1.0 / 1073741824.0));
// Radians per step of a pose byte: 64 is a quarter turn, and 256 steps make a full one.
static const float kPoseStep = (float)(2.0 * std::numbers::pi / 256.0);

// ---------------------------------------------------------------------------
// The default white texture

alignas(8) static uint8_t g_defaultWhiteTexture[sizeof(OptModelTexture) + 64 + OPT_PALETTE_BLOCK_BYTES];

// Built on first use and then shared. The palette count is non-zero so that SetTexture looks for
// the tables directly behind the 64 pixels and not through the palette pointer.
static OptModelTexture* DefaultTexture(void) {
  if (!g_defaultWhiteTextureDescPtr) {
    OptModelTexture* t = (OptModelTexture*)g_defaultWhiteTexture;
    *t = {};
    t->paletteCount = 16;
    t->dataSize = 64;
    t->width = t->height = 8;
    uint8_t white[64 * 3];
    std::memset(white, 0xFF, sizeof white);
    ModelTexture_BuildPalettedShadeTable(OptModelTexture_Pixels(t), white, 8, 8);
    g_defaultWhiteTextureDescPtr = t;
  }
  return g_defaultWhiteTextureDescPtr;
}

static void SetTexture(SceneMesh* mesh, OptModelTexture* t, char* name) {
  mesh->textureName = name;
  mesh->texture = t;
  g_curTextureDesc = t;
  mesh->texels = OptModelTexture_Pixels(t);
  // With a palette count the shade table follows the pixel data. If textureSize equals one full
  // level, dataSize covers the smaller levels too and is skipped whole: 64 x 64 with dataSize
  // 5,440 puts the table at byte 5,440. Otherwise just the one level of 4,096 bytes is skipped. A
  // count of zero means the tables are reached through the palette pointer.
  if (t->paletteCount != 0) {
    int32_t level = t->width * t->height;
    mesh->shadeTable = mesh->texels + (t->textureSize == level ? t->dataSize : level);
  } else {
    mesh->shadeTable = (uint8_t*)t->palette;
  }
  mesh->colourTable = (uint16_t*)(mesh->shadeTable + MODEL_TEXTURE_SHADE_BYTES);
}

// ---------------------------------------------------------------------------
// Records

static const KsModelTypeInfo* TypeRow(int32_t type) {
  const ModelMeshTypes* types = ModelMesh_Types();
  if (!types->modelTypes || type < 0 || type >= MODEL_MESH_TYPES) return nullptr;
  return &types->modelTypes[type];
}

static bool HasObjectFlag(int32_t type) {
  const KsModelTypeInfo* row = TypeRow(type);
  return row && (row->marks & kFlightObjectFlag);
}

// Decides how the position is read. Type 0 counts as a flight object even without the flag in its
// type row.
static bool IsFlightObject(const uint8_t* record) { return record[2] == 0 || HasObjectFlag(record[2]); }

// Flight objects keep three 32-bit coordinates from byte 4. Other records keep three 16-bit ones
// there in units of 256, so a stored 3 becomes 768. The bytes are copied because a record need not
// be aligned.
static void Position(const uint8_t* record, bool flightObject, int32_t out[3]) {
  if (flightObject) {
    std::memcpy(out, record + 4, 12);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    int16_t v;
    std::memcpy(&v, record + 4 + 2 * i, 2);
    out[i] = (int32_t)v * 256;
  }
}

// Null for a type outside the table or before the models are loaded. Callers must test the result.
static OptModelHandle* LockModel(int32_t type) {
  const ModelMeshTypes* types = ModelMesh_Types();
  if (!types->loadedModels || type < 0 || type >= MODEL_MESH_TYPES) return nullptr;
  return OptModel_Lock(types->loadedModels[type]);
}

// Mesh j's hiding state and pose byte from a flight object's craft record.
static uint8_t ComponentState(const KsFlightObject* object, int32_t j) {
  // An object without a craft record, or a mesh number past the component arrays, reads as 0,
  // which means shown and not turned.
  const KsCraftState* craft = (const KsCraftState*)object->state;
  return craft && j >= 0 && j < (int32_t)FLIGHTOBJ_COMPONENTS ? craft->componentState[j] : 0;
}
static uint8_t ComponentAngle(const KsFlightObject* object, int32_t j) {
  const KsCraftState* craft = (const KsCraftState*)object->state;
  return craft && j >= 0 && j < (int32_t)FLIGHTOBJ_COMPONENTS ? craft->componentAngle[j] : 0;
}

// ---------------------------------------------------------------------------
// Transforms

void RenderScene_BeginObjectMesh(SceneMesh* mesh, void* record, int32_t x, int32_t y, int32_t z) {
  *mesh = {};
  mesh->object = record;
  const int32_t* eye = KsFlightWorld_Get()->camera->eye;
  // The differences are taken in 64 bits, since two 32-bit coordinates far apart would overflow,
  // and become float only afterwards.
  float d[3] = {(float)((int64_t)x - eye[0]), (float)((int64_t)y - eye[1]), (float)((int64_t)z - eye[2])};
  // Listed by component rather than by row, which makes this the transpose of the stored camera
  // matrix.
  const float camera[9] = {
      g_camMatR0_X * kQ15, g_camMatR1_X * kQ15, g_camMatR2_X * kQ15,
      g_camMatR0_Y * kQ15, g_camMatR1_Y * kQ15, g_camMatR2_Y * kQ15,
      g_camMatR0_Z * kQ15, g_camMatR1_Z * kQ15, g_camMatR2_Z * kQ15,
  };
  Math3D_RotateVec3(d, camera);
  std::memcpy(mesh->translation, d, sizeof d);
  const float object[9] = {
      g_objViewMat_R0_X * kQ15, g_objViewMat_R0_Y * kQ15, g_objViewMat_R0_Z * kQ15,
      g_objViewMat_R1_X * kQ15, g_objViewMat_R1_Y * kQ15, g_objViewMat_R1_Z * kQ15,
      g_objViewMat_R2_X * kQ15, g_objViewMat_R2_Y * kQ15, g_objViewMat_R2_Z * kQ15,
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // A pure rotation's inverse is its transpose. Both are kept as separate matrices because a
      // scale node later changes them in different ways.
      mesh->rotation[r * 3 + c] = object[r * 3 + c];
      mesh->inverseRotation[c * 3 + r] = object[r * 3 + c];
    }
  // The eye in model coordinates: the negated translation turned back by the inverse. Every later
  // transform has to keep this agreement between translation, inverse rotation and camera
  // position.
  float p[3] = {-d[0], -d[1], -d[2]};
  Math3D_RotateVec3(p, mesh->inverseRotation);
  std::memcpy(mesh->cameraPosition, p, sizeof p);
  // Starts the object with white, so the last texture of the previously drawn model cannot carry
  // over.
  g_curTextureDesc = DefaultTexture();
}

// A rotation of the model frame: rotation x R, the camera position by R and
// R-transposed x inverse rotation.
static void RotateFrame(SceneMesh* mesh, const float r[9]) {
  Math3D_MulMatrix3x3(mesh->inverseRotation, r);
  Math3D_RotateVec3(mesh->cameraPosition, r);
  Math3D_MulMatrix3x3T(mesh->rotation, r);
}

static void RotatedBy(const float v[3], const float m[9], float out[3]) {
  out[0] = Math3D_RotateVec3X(v, m);
  out[1] = Math3D_RotateVec3Y(v, m);
  out[2] = Math3D_RotateVec3Z(v, m);
}

// ---------------------------------------------------------------------------
// The node walk

OptModelNode* RenderScene_ResolveNodeReference(OptModelHandle* model, OptModelNode* node) {
  // The mark tells a resolved reference from one whose name was empty.
  const uint32_t kResolved = 0x52534C56;
  // The first successful lookup rewrites the node: its name field becomes the target pointer, the
  // mark is set and the name string is emptied. Later calls return that pointer without searching.
  // The string is then gone, so the target must live as long as this node. A failed lookup changes
  // nothing and is tried again next time.
  char* name = (char*)node->payload;
  if (!name) return nullptr;
  if (name[0] == 0 && node->reserved == kResolved) return (OptModelNode*)node->name;
  OptModelNode* target = OptModel_ResolveNodeRef(model, name);
  if (!target) return nullptr;
  node->name = (char*)target;
  node->reserved = kResolved;
  name[0] = 0;
  return target;
}

// The level of detail at the object's depth; null for none.
static OptModelNode* ChooseLevel(const OptModelNode* node) {
  const int32_t n = node->children ? node->childCount : 0;
  if (n <= 0) return nullptr;
  if (g_forcedLodLevel != 0) {
    if (g_forcedLodLevel < 1 || n < g_forcedLodLevel) return nullptr;
    return node->children[g_forcedLodLevel - 1];
  }
  const float z = (float)g_objectViewZ;
  // Depths below 1, including those behind the eye, take the first level and keep the division
  // below in range.
  if (z < 1.0f) return node->children[0];
  const float limit = 1.0f / z;
  // Thresholds past the node's data count are never read.
  const int32_t count = std::min(n, node->dataCount);
  // The first threshold not above 1 / z wins. With thresholds 0.01 and 0.001, a depth of 500 gives
  // 0.002 and picks the second child, while a depth of 2,000 gives 0.0005 and the object is not
  // drawn.
  const float* thresholds = (const float*)node->payload;
  for (int32_t i = 0; i < count; ++i)
    if (thresholds[i] <= limit) return node->children[i];
  return nullptr;
}

static void FaceList(OptModelNode* node, SceneMesh* mesh) {
  // The payload is an edge count, then 16 integers, three normal floats and six texture axis
  // floats per face, each block complete before the next. For two faces the normals start at byte
  // 132, the axes at 156 and the computed vertex normals at 204.
  uint8_t* payload = (uint8_t*)node->payload;
  mesh->faceCount = node->dataCount;
  std::memcpy(&mesh->edgeCount, payload, 4);
  mesh->faces = (const int32_t*)(payload + 4);
  mesh->faceNormals = (const float*)(mesh->faces + (size_t)mesh->faceCount * 16);
  mesh->faceTextureAxes = mesh->faceNormals + (size_t)mesh->faceCount * 3;
  if (!mesh->texture) SetTexture(mesh, g_curTextureDesc ? g_curTextureDesc : DefaultTexture(), nullptr);
  // Without normals of its own the list uses the vertex normals the model
  // runtime computed behind it, for this list only.
  const bool computed = !mesh->vertexNormals;
  if (computed) {
    mesh->vertexNormals = mesh->faceTextureAxes + (size_t)mesh->faceCount * 6;
    mesh->vertexNormalCount = mesh->vertexCount;
  }
  RenderScene_DrawSceneMesh(mesh);
  // Cleared again because later siblings share this mesh and would otherwise take these normals
  // for their own.
  if (computed) {
    mesh->vertexNormals = nullptr;
    mesh->vertexNormalCount = 0;
  }
}

// The matrix acts on the eye side, after the current transform, so for a pure rotation the camera
// position in model space stays as it is. Only the translation moves it, and that shift must go
// through the inverse after the matrix has been applied to it.
static void Transform(const float* payload, SceneMesh* mesh, bool translate) {
  const float* t = payload;
  const float* m = translate ? payload + 3 : payload;
  Math3D_MulMatrix3x3(mesh->rotation, m);
  Math3D_RotateVec3(mesh->translation, m);
  Math3D_MulMatrix3x3T(mesh->inverseRotation, m);
  if (!translate) return;
  for (int i = 0; i < 3; ++i) mesh->translation[i] += t[i];
  float moved[3];
  RotatedBy(t, mesh->inverseRotation, moved);
  for (int i = 0; i < 3; ++i) mesh->cameraPosition[i] -= moved[i];
}

static void Translate(const float* t, SceneMesh* mesh) {
  float moved[3];
  RotatedBy(t, mesh->inverseRotation, moved);
  for (int i = 0; i < 3; ++i) {
    mesh->translation[i] += t[i];
    mesh->cameraPosition[i] -= moved[i];
  }
}

// Scales along the eye axes: columns of the rotation are multiplied and rows of the inverse
// divided, so their product stays the identity. The camera position needs no change. The factors
// must not be zero.
static void Scale(const float* s, SceneMesh* mesh) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      mesh->rotation[r * 3 + c] *= s[c];
      mesh->inverseRotation[r * 3 + c] /= s[r];
    }
  for (int i = 0; i < 3; ++i) mesh->translation[i] *= s[i];
}

// Turns the model around a pivot: move the origin to the pivot, rotate, move it back. The payload
// holds the pivot, then the axis in units of 1 / 32,768; the angle comes from the mesh's pose. The
// second pivot shift is computed again because the rotation has changed in between.
static void RotatingPart(const float* payload, SceneMesh* mesh) {
  const float* pivot = payload;
  const float kAxis = 1.0f / 32768.0f;
  Math3DAxisAngle turn = {payload[3] * kAxis, payload[4] * kAxis, payload[5] * kAxis, mesh->poseAngle};
  float moved[3];
  RotatedBy(pivot, mesh->rotation, moved);
  for (int i = 0; i < 3; ++i) {
    mesh->cameraPosition[i] -= pivot[i];
    mesh->translation[i] += moved[i];
  }
  float r[9];
  Math3D_BuildAxisAngleMatrix(r, &turn);
  RotateFrame(mesh, r);
  RotatedBy(pivot, mesh->rotation, moved);
  for (int i = 0; i < 3; ++i) {
    mesh->cameraPosition[i] += pivot[i];
    mesh->translation[i] -= moved[i];
  }
}

static void Walk(OptModelHandle* model, OptModelNode* node, SceneMesh* mesh, int32_t depth) {
  for (;;) {
    // Each hop through a reference, switch or detail level counts towards the limit as well as
    // each level of children, so a cycle made of references alone also ends.
    if (!node || ++depth > kWalkDepthLimit) return;
    if (node->kind == OPT_NODE_REFERENCE) {
      node = RenderScene_ResolveNodeReference(model, node);
      continue;
    }
    if (node->kind == OPT_NODE_SWITCH) {
      int32_t n = node->children ? node->childCount : 0;
      if (n <= 0) return;
      // Index 0 gives child 0, and index 5 of three children gives the last. Index -1 gives 0 here
      // and falls through to walk all the children, and anything lower draws nothing. The sum is
      // 64-bit so that the largest index cannot overflow.
      int64_t i = std::min<int64_t>(n, (int64_t)g_nodeSwitchIndex + 1);
      if (i < 0) return;
      if (i > 0) {
        node = node->children[i - 1];
        continue;
      }
    } else if (node->payload) {
      float* f = (float*)node->payload;
      switch (node->kind) {
        case OPT_NODE_FACE_DATA:
        case OPT_NODE_FACE_DATA_B:
        case OPT_NODE_FACE_DATA_C:
        case OPT_NODE_FACE_DATA_D:
          FaceList(node, mesh);
          break;
        case OPT_NODE_TRANSFORM: Transform(f, mesh, true); break;
        case OPT_NODE_MESH_VERTICES:
          mesh->vertexCount = node->dataCount;
          mesh->vertices = f;
          break;
        case OPT_NODE_TRANSLATION: Translate(f, mesh); break;
        case OPT_NODE_MATRIX: Transform(f, mesh, false); break;
        case OPT_NODE_SCALE: Scale(f, mesh); break;
        case OPT_NODE_VERTEX_NORMALS:
          mesh->vertexNormals = f;
          mesh->vertexNormalCount = node->dataCount;
          break;
        case OPT_NODE_TEXTURE_COORDINATES:
          mesh->texCoords = f;
          mesh->texCoordCount = node->dataCount;
          break;
        case OPT_NODE_TEXTURE: SetTexture(mesh, (OptModelTexture*)node->payload, node->name); break;
        // The chosen level replaces the grouping node, so its other children are not walked.
        case OPT_NODE_FACE_GROUPING:
          node = ChooseLevel(node);
          if (!node) return;
          continue;
        case OPT_NODE_ROTATION_SCALE:
          if (mesh->poseAngle != 0.0f) RotatingPart(f, mesh);
          break;
        default: break;
      }
    }
    if (!node->children || node->childCount <= 0) return;
    // All children share one copy. What a child sets directly, such as vertices, a texture or a
    // transform, stays in force for its later siblings but does not reach this node's own
    // siblings. The order of children therefore matters.
    SceneMesh local = *mesh;
    for (int32_t c = 0; c < node->childCount; ++c) {
      ++g_curLayerId;
      Walk(model, node->children[c], &local, depth);
    }
    return;
  }
}

void RenderScene_DrawModelNode(OptModelHandle* model, OptModelNode* node, SceneMesh* mesh) {
  Walk(model, node, mesh, 0);
}

// Gives each root a new layer number, as the walk does for each child.
static void WalkRoot(OptModelHandle* model, OptModelNode* node, SceneMesh* mesh) {
  ++g_curLayerId;
  Walk(model, node, mesh, 0);
}

// ---------------------------------------------------------------------------
// Queueing a face list

void RenderScene_DrawSceneMesh(SceneMesh* mesh) {
  g_projVertCount = 0;
  g_sceneEdgeCursor = 0;
  // A mesh that does not fit the queue, the face list or the per-mesh tables is dropped whole,
  // before anything is written to the queue.
  if (!g_meshQueue || !g_visFaceList || g_meshQueueIndex >= g_meshQueueMax) return;
  if (g_visFaceCount + mesh->faceCount > g_sceneFaceMax) return;
  if (mesh->vertexCount > g_projVertMax || mesh->edgeCount > g_sceneEdgeMax) return;
  // The per-vertex and per-edge tables hold one mesh at the largest counts
  // the models declared.
  if (mesh->vertexCount > g_vertexRemapCapacity || mesh->edgeCount > g_sceneEdgeFlagsCapacity) return;
  if (mesh->faceCount <= 0 || !mesh->vertices) return;

  // The slot is claimed only when the index advances. A mesh with no visible faces leaves it to
  // the next one.
  SceneMesh* queued = &g_meshQueue[g_meshQueueIndex];
  *queued = *mesh;
  const int32_t before = g_visFaceCount;
  int32_t visible = RenderScene_CullMeshFacesFromView(queued);
  if (visible == 0) return;

  // The software path keeps the slot and its visible faces. The Direct3D path has put its
  // triangles into the batch by the time it returns, so it reuses the slot and resets the face
  // count.
  if (!g_useHardware3D) {
    sw3d_ProjectMeshVertices(queued);
    sw3d_RasterizeMeshFaces(queued);
    ++g_meshQueueIndex;
    return;
  }
  // An early estimate of eight vertices and two triangles per visible face: 100 faces ask for 800
  // and 200. RenderScene_DrawMeshFaces still checks each face exactly.
  if (g_d3dVertexCount > 0 &&
      (g_d3dVertexCount + 8 * visible > g_maxBatchVerts || g_d3dIndexCount + 2 * visible > g_maxBatchTris)) {
    RenderScene_SubmitBatch();
    g_d3dVertexCount = 0;
    g_d3dIndexCount = 0;
  }
  RenderScene_ProjectMeshVertices(queued);
  RenderScene_DrawMeshFaces(queued);
  g_visFaceCount = before;
}

// ---------------------------------------------------------------------------
// Entry points

// Walks the model's roots: a root texture as it comes, every other root as
// mesh j (only mesh `only` when it is not negative), with its part hidden
// or turned for a flight object of a flagged type and, for type 4, the
// bridge's rotation around each mesh.
static void DrawRoots(uint8_t* record, OptModelHandle* model, SceneMesh* base, int32_t only) {
  const uint8_t genus = record[1], type = record[2];
  const bool flagged = HasObjectFlag(type);
  const KsFlightObject* object = (const KsFlightObject*)record;
  if (!model->roots) return;
  int32_t j = 0;
  for (int32_t r = 0; r < model->rootCount; ++r) {
    OptModelNode* root = model->roots[r];
    base->poseAngle = 0.0f;
    // Texture roots take no mesh number and write straight into the base mesh, so they apply to
    // the roots after them. They are walked even when a single mesh is wanted, because that mesh
    // may depend on them.
    if (root && root->kind == OPT_NODE_TEXTURE) {
      WalkRoot(model, root, base);
      continue;
    }
    const int32_t mesh = j++;
    if (only >= 0 && mesh != only) continue;
    // These two genera ignore hiding and pose, and take the first child of every switch whatever
    // the caller set.
    if (genus == 5 || genus == 6) {
      g_nodeSwitchIndex = 0;
      WalkRoot(model, root, base);
    } else {
      uint8_t pose = 0;
      bool hidden = false;
      if (flagged) {
        hidden = ComponentState(object, mesh) != 0;
        pose = ComponentAngle(object, mesh);
      }
      if (!hidden) {
        base->poseAngle = (float)pose * kPoseStep;
        uint8_t bridge = 0;
        if (type == kBridgeType) {
          if (g_dorvanBridgeMeshIndex < 0) g_dorvanBridgeMeshIndex = ModelMesh_FindBridgeIndex(model);
          if (g_dorvanBridgeMeshIndex >= 0 && flagged) bridge = ComponentAngle(object, g_dorvanBridgeMeshIndex);
        }
        if (bridge != 0) {
          // The turn is applied to the base that all roots share, so it is undone afterwards.
          // Without that, each further mesh would be turned once more.
          SceneMesh saved = *base;
          Math3DAxisAngle turn = {0.0f, -1.0f, 0.0f, (float)bridge * kPoseStep};
          float rotation[9];
          Math3D_BuildAxisAngleMatrix(rotation, &turn);
          RotateFrame(base, rotation);
          WalkRoot(model, root, base);
          *base = saved;
        } else {
          WalkRoot(model, root, base);
        }
      }
    }
    if (only >= 0) return;
  }
}

static void DrawRecord(void* record, OptModelHandle* model, int32_t only, bool flightObject) {
  uint8_t* bytes = (uint8_t*)record;
  int32_t position[3];
  Position(bytes, flightObject, position);
  SceneMesh mesh;
  RenderScene_BeginObjectMesh(&mesh, record, position[0], position[1], position[2]);
  DrawRoots(bytes, model, &mesh, only);
}

// The markings are read only for flagged types, as other records need not have the flight object
// layout.
static int32_t SwitchOf(const uint8_t* record) {
  return HasObjectFlag(record[2]) ? ((const KsFlightObject*)record)->markings : 0;
}

// The position is always read in the flight object layout here, whatever the type.
void RenderScene_DrawRecordWithModel(KsFlightObject* object, OptModelHandle* model) {
  if (!object || !model) return;
  g_nodeSwitchIndex = SwitchOf((const uint8_t*)object);
  DrawRecord(object, model, -1, true);
}

void RenderScene_DrawObjectModel(void* record) {
  if (!record) return;
  g_nodeSwitchIndex = SwitchOf((const uint8_t*)record);
  OptModelHandle* model = LockModel(((const uint8_t*)record)[2]);
  if (model) DrawRecord(record, model, -1, IsFlightObject((const uint8_t*)record));
}

// A negative mesh number draws all meshes. Otherwise numbering skips the texture roots.
void RenderScene_DrawObjectRootMeshWithSwitch(void* record, int32_t meshIndex, int32_t switchIndex) {
  if (!record) return;
  g_nodeSwitchIndex = switchIndex;
  OptModelHandle* model = LockModel(((const uint8_t*)record)[2]);
  if (model) DrawRecord(record, model, meshIndex < 0 ? -1 : meshIndex, IsFlightObject((const uint8_t*)record));
}

// Draws one mesh without hiding or pose, as the fresh mesh has a pose angle of 0. A record of the
// owner type uses its owner's model.
void RenderScene_DrawNoAssetSourceModel(void* record, int32_t meshIndex) {
  if (!record) return;
  const KsFlightObject* object = (const KsFlightObject*)record;
  int32_t type = object->type == kOwnerTypeRecord ? object->ownerType : object->type;
  g_nodeSwitchIndex = object->markings;
  OptModelHandle* model = LockModel(type);
  if (!model || !model->roots) return;
  SceneMesh mesh;
  RenderScene_BeginObjectMesh(&mesh, record, object->x, object->y, object->z);
  int32_t textures = 0;
  for (int32_t r = 0; r < model->rootCount; ++r) {
    OptModelNode* root = model->roots[r];
    if (root && root->kind == OPT_NODE_TEXTURE) {
      WalkRoot(model, root, &mesh);
      ++textures;
    } else if (r == meshIndex + textures) {
      WalkRoot(model, root, &mesh);
      return;
    }
  }
}

// Every mesh starts from a fresh transform and walks the texture roots before it again.
void RenderScene_DrawAllObjectRootMeshes(uint16_t slot) {
  if (slot >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject* object = &g_objectTable[slot];
  g_billboardObjectOrTypeIndex = slot;
  g_currentModelObjectGenus = object->genus;
  int32_t meshes = ModelMesh_GetCachedObjectTypeMeshCount(object->type);
  for (int32_t i = 0; i < meshes; ++i) RenderScene_DrawNoAssetSourceModel(object, i);
}

void RenderScene_DrawRollAlignedObjectModel(uint16_t slot) {
  if (slot >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject* object = &g_objectTable[slot];
  g_billboardObjectOrTypeIndex = slot;
  const int32_t* eye = KsFlightWorld_Get()->camera->eye;
  int64_t d[3] = {(int64_t)eye[0] - object->x, (int64_t)eye[1] - object->y, (int64_t)eye[2] - object->z};
  // The object-to-eye vector measured along a Q15 axis. The products are 64-bit and each is
  // shifted before the sum is narrowed.
  auto along = [&](int64_t ax, int64_t ay, int64_t az) {
    return (int32_t)(((ax * d[0]) >> 15) + ((ay * d[1]) >> 15) + ((az * d[2]) >> 15));
  };
  int32_t a = along(object->axis3X, object->axis3Y, object->axis3Z);
  int32_t b = along(object->axis2X, object->axis2Y, object->axis2Z);
  const uint16_t saved = object->roll;
  // The roll that turns the object towards the eye around its own length. An arctangent of 0x4000
  // leaves the saved roll unchanged, and the sum wraps at 16 bits.
  const uint16_t roll = (uint16_t)(trig2_arctan(a, b) + saved - 0x4000);
  object->roll = roll;
  // Marked stale so that the rotation is rebuilt with the temporary roll before drawing.
  object->orientStale = 1;
  fview_newcalcrotate(roll, object->pitch, object->heading, 0, object);
  RenderScene_DrawObjectModel(object);
  // The roll was changed for this drawing only. The stale mark makes the next user rebuild the
  // orientation from the restored value.
  object->roll = saved;
  object->orientStale = 1;
}
