// The mesh pipelines: the pipeline kinds by cull mode, the per-instance
// uniform block, the identity component table and the opaque and
// transparent draw loops.
//
// This renderer builds the kinds a frame without temporal upscaling, ambient
// occlusion or motion blur draws: 0 (opaque, single pass), 1 (opaque shading
// after a prepass), 2 (depth and normal prepass), their alpha-masked twins 4,
// 5 and 6, and 8 and 9 (transparent). The velocity and stamp kinds (3, 7,
// 10-12) come with the effects that write motion vectors; until then their
// pipelines are never made and the blend-prepass stamp loop draws nothing.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

int OstrelScenePbr_Ensure(OstrelScene* scene);
OstrelGraphicsPipeline* OstrelScenePbr_Pipeline(OstrelScene* scene, int32_t kind, int32_t cull);
int OstrelScenePbr_DrawInstances(OstrelScene* scene, OstrelRenderPass* pass, int32_t kind, int32_t prepass);
int OstrelScenePbr_DrawTransparentInstances(OstrelScene* scene, OstrelRenderPass* pass, int32_t variant);
void OstrelScenePbr_Release(OstrelScene* scene);
const OstrelSceneComponentTable* OstrelScenePbr_IdentityTable(void);
// The material-variant table offset of a variant (clamped to the mesh's last
// variant, 0 without variants) and the words per variant.
uint32_t OstrelScenePbr_VariantOffset(const OstrelSceneMesh* mesh, uint32_t variant, uint32_t* words_per_variant);
// Fills the instance block of queued instance `index`.
void OstrelScenePbr_FillInstanceBlock(const OstrelScene* scene, int32_t index, OstrelSceneInstanceBlock* out);
