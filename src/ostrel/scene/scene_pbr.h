// The mesh pipelines: the pipeline kinds by cull mode, the per-instance
// uniform block, the identity component table and the opaque and
// transparent draw loops.
//
// Kinds: 0 opaque single pass, 1 opaque shading after a prepass, 2 depth and
// normal prepass, 3 the prepass with velocity, 4-7 the alpha-masked twins of
// 0-3, 8 and 9 transparent, 10 the velocity stamp of blended surfaces, 11 the
// prepass with velocity and the upscaler's depth, 12 its alpha-masked twin.
// Each kind has a pipeline per cull mode (0 none, 1 front, 2 back).
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

int OstrelScenePbr_Ensure(OstrelScene* scene);
OstrelGraphicsPipeline* OstrelScenePbr_Pipeline(OstrelScene* scene, int32_t kind, int32_t cull);
// The opaque loops of a kind. `prepass` marks a prepass kind (geometry and
// alpha only); `motion` asks for motion data (the velocity-writing block and,
// in a prepass, the stamp loop); `visibility` is the screen visibility
// texture of the ambient-occlusion stage, or null.
int OstrelScenePbr_DrawInstances(OstrelScene* scene, OstrelRenderPass* pass, int32_t kind, int32_t prepass,
                                 int32_t motion, OstrelTexture* visibility);
int OstrelScenePbr_DrawTransparentInstances(OstrelScene* scene, OstrelRenderPass* pass, int32_t variant);
void OstrelScenePbr_Release(OstrelScene* scene);
const OstrelSceneComponentTable* OstrelScenePbr_IdentityTable(void);
// The material-variant table offset of a variant (clamped to the mesh's last
// variant, 0 without variants) and the words per variant.
uint32_t OstrelScenePbr_VariantOffset(const OstrelSceneMesh* mesh, uint32_t variant, uint32_t* words_per_variant);
// Fills the instance block of queued instance `index`; `motion` asks for
// motion data, `screen_visibility` lets the sun's shadow come from the
// visibility texture.
void OstrelScenePbr_FillInstanceBlock(const OstrelScene* scene, int32_t index, int32_t motion,
                                      int32_t screen_visibility, OstrelSceneInstanceBlock* out);
