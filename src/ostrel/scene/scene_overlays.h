// Mesh overlays: small textured triangle meshes drawn after the opaque
// meshes, depth-tested without writing depth, following a component table.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

enum : uint32_t { OSTREL_SCENE_OVERLAY_VERTEX_BYTES = 24 };

void OstrelScene_AddMeshOverlay(OstrelScene* scene, const OstrelSceneMeshOverlay* overlay);
int OstrelSceneMeshOverlay_Prepare(OstrelScene* scene, OstrelCommandBuffer* cb);
void OstrelSceneMeshOverlay_Draw(OstrelScene* scene, OstrelRenderPass* pass);
void OstrelSceneMeshOverlay_Release(OstrelScene* scene);
