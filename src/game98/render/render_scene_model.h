// Model drawing: an object of the flight becomes queued meshes. The entry
// points take an object record, lock its type's OPT model, build the
// transforms from the camera to the model, and walk the model's nodes,
// gathering transforms, arrays, normals and the current texture in a mesh
// record, choosing levels of detail and switch children and turning the
// rotating parts; every face list reached is queued, culled and drawn in
// software (through the rasteriser) or into the Direct3D batch.
//
// A record is a flight object (i32 position at byte 4) when its type is 0
// or its type's row has flag 0x40 in byte 28, else a mission object (i16
// position at byte 4, times 256); both keep the genus in byte 1 and the
// type in byte 2. Main thread only; the walk writes into the model images
// (resolved references, the names of textures without a key variant).
#pragma once
#include <cstdint>

#include "game98/maths/transfm2.h"  // the drawn object's eye depth chooses the levels of detail
#include "game98/opt/ks_opt.h"
#include "game98/render/render_scene.h"
#include "game98/world/flightobj.h"

// The child a NodeSwitch draws; set by each entry point.
extern int32_t g_nodeSwitchIndex;
// Non-zero: the level of detail every FaceGrouping uses (1 most detailed).
extern int32_t g_forcedLodLevel;
// The texture of face lists without one of their own.
extern OptModelTexture* g_curTextureDesc;
// The 8 x 8 white texture of models without textures, built on first use.
extern OptModelTexture* g_defaultWhiteTextureDescPtr;
// The bridge mesh of object type 4, -1 until found.
extern int32_t g_dorvanBridgeMeshIndex;
// The object the sprites and bitmaps drawn or queued next belong to.
extern uint16_t g_billboardObjectOrTypeIndex;
// The genus of the object whose meshes are drawn one by one.
extern uint8_t g_currentModelObjectGenus;

// Every mesh of the record's model, with the current object rotation.
void RenderScene_DrawObjectModel(void* record);
// A projectile of the object table rolled about its axis to face the camera.
void RenderScene_DrawRollAlignedObjectModel(uint16_t slot);
// Mesh `meshIndex` of a flight object's model, no part hidden or turned
// (type 89 draws its owner's type).
void RenderScene_DrawNoAssetSourceModel(void* record, int32_t meshIndex);
// Every mesh of a flight object, one by one.
void RenderScene_DrawAllObjectRootMeshes(uint16_t slot);
// As RenderScene_DrawObjectModel with the switch child given, only mesh
// `meshIndex` (every mesh when it is negative).
void RenderScene_DrawObjectRootMeshWithSwitch(void* record, int32_t meshIndex, int32_t switchIndex);
// The walk from `node` with the mesh record (changed in place; children
// work on copies).
void RenderScene_DrawModelNode(OptModelHandle* model, OptModelNode* node, SceneMesh* mesh);
// The target of a NodeReference: found by name on first use and kept in the
// node (its name slot, with a NUL over the first character of the name it
// refers to and a mark in its reserved word); null when nothing has the name.
OptModelNode* RenderScene_ResolveNodeReference(OptModelHandle* model, OptModelNode* reference);
// Queues, culls and draws one face list. A mesh that the queue, the faces,
// the vertex or the edge pools cannot take is not drawn.
void RenderScene_DrawSceneMesh(SceneMesh* mesh);

// The transform of a record at (x, y, z) with the current object rotation,
// into a cleared mesh record; the default texture becomes current.
void RenderScene_BeginObjectMesh(SceneMesh* mesh, void* record, int32_t x, int32_t y, int32_t z);
// Draws a flight object with the model given, as RenderScene_DrawObjectModel
// would with its type's model.
void RenderScene_DrawRecordWithModel(KsFlightObject* object, OptModelHandle* model);
