// The special world of a 1998 flight as scene meshes: each course gate as
// one mesh instance per shown component of its OPT model (the lamps show
// their checkpoint colour through the model's material variants, extra
// components appear by the course bits, lit lamps add point lights), then in
// surface mode the collected quads as 68 quad meshes built from the
// captured world layout and the placed models as OPT mesh instances, each
// visible, a shadow caster in reach of the shadow map, or nothing. Main
// thread only.
#pragma once
#include <cstdint>

#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/scene/scene.h"

struct OstrelSceneMesh;
struct KsCameraFrame;
struct KsRemasterMesh;
struct KsRenderResourceSet;
struct KsRenderSnapshot;
struct KsWorldBuild;

// Visible instances and shadow casters of this frame, course and world together.
struct KsWorldMeshesCounters {
  uint32_t visible, shadows;
};

// Once per frame that needs a new picture; still = 1 when the frame carries no
// motion history. False on inconsistent data or exhausted capacity.
bool KsWorldMeshes_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* snapshot,
                           const KsCameraFrame* view, int still);
// Releases the quad meshes and the build record.
void KsWorldMeshes_Shutdown(void);

// The course's gates.
bool KsWorldMeshes_Course(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* view,
                          const KsRenderResourceSet* set, int still, KsWorldMeshesCounters* counters);
// One gate (object index i of the snapshot) with its OPT mesh.
bool KsWorldMeshes_CourseGate(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* view,
                              uint32_t index, const KsRemasterMesh* mesh, int still, KsWorldMeshesCounters* counters);
// Hands one instance to the scene: visible, a shadow caster in reach of the
// shadow map, or nothing; false past 1,536 of either.
bool KsWorldMeshes_Submit(OstrelScene* scene, const KsCameraFrame* view, const OstrelSceneMeshInstance* instance,
                          float radius, KsWorldMeshesCounters* counters);
// The component table that shows component index alone; null above 49.
const OstrelSceneComponentTable* KsWorldMeshes_Component(uint32_t index);
// The quad meshes the build record needs, built on first use.
bool KsWorldMeshes_Upload(OstrelCommandBuffer* cb, const KsWorldBuild* build);
OstrelSceneMesh* KsWorldMeshes_Quad(uint32_t type);
// One quad mesh from the layout with the atlas's only frame; null on failure.
OstrelSceneMesh* KsWorldMeshes_Mesh(OstrelCommandBuffer* cb, const uint8_t* layout, uint32_t type,
                                    const OstrelRuntimeAtlas* atlas);
