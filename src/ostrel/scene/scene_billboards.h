// Billboards: textured quads given by four world corners, drawn behind the
// scene (sky), among the meshes (overlay) and over the finished image (lens).
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

enum : uint32_t { OSTREL_SCENE_BILLBOARD_VERTEX_BYTES = 52, OSTREL_SCENE_BILLBOARD_BYTES = 624 };

void OstrelScene_AddBillboard(OstrelScene* scene, const OstrelSceneBillboard* billboard);
int OstrelSceneBb3d_Ensure(OstrelScene* scene);
int OstrelSceneBb3d_Prepare(OstrelScene* scene, OstrelCommandBuffer* cb);
void OstrelSceneBb3d_DrawStage(OstrelScene* scene, OstrelRenderPass* pass, int32_t stage);
// Motion vectors of the overlay billboards with previous corners, in the prepass.
void OstrelSceneBb3d_DrawVelocity(OstrelScene* scene, OstrelRenderPass* prepass);
void OstrelSceneBb3d_DrawLens(OstrelScene* scene, OstrelRenderPass* pass);
void OstrelSceneBb3d_Release(OstrelScene* scene);
