// The sun's cascaded shadows: the fitting that turns the frame's shadow
// record, camera and instances into up to four light cascades in one depth
// atlas (plus an optional receiver-local map for a flagged group) with
// their caster lists and uniform blocks, and the GPU side: targets,
// samplers, caster pipelines, the shadow passes, binding to the shading
// passes and the atlas debug view.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

// Fitting of this frame; 1 when shadows are ready or off, 0 on a failure.
int OstrelSceneDirectionalShadow_Prepare(OstrelScene* scene);
// The shadow passes; 1 on success or when shadows are off this frame.
int OstrelSceneDirectionalShadow_Render(OstrelScene* scene, OstrelCommandBuffer* cb);
// Fragment uniform slot of the shadow block in the mesh passes.
enum : uint32_t { OSTREL_SHADOW_MESH_UNIFORM_SLOT = 1 };
void OstrelSceneDirectionalShadow_Bind(OstrelScene* scene, OstrelRenderPass* pass);
// As Bind, but an instance with flag bit 3 gets the receiver-local map when it is active.
void OstrelSceneDirectionalShadow_BindForInstance(OstrelScene* scene, OstrelRenderPass* pass, uint8_t flags);
// The screen-space evaluation's binding (block at fragment uniform slot 1,
// maps at samplers 2 and 3): zeros and the fallback map while the cascade
// tint view or the SSAO debug view is on.
void OstrelSceneDirectionalShadow_BindScreen(OstrelScene* scene, OstrelRenderPass* pass);
void OstrelSceneDirectionalShadow_BindDisabled(OstrelScene* scene, OstrelRenderPass* pass);
// The atlas drawn over the frame output; 1 when it drew.
int OstrelSceneDirectionalShadow_DebugVisualize(OstrelScene* scene, OstrelCommandBuffer* cb);
void OstrelSceneDirectionalShadow_Release(OstrelScene* scene);
// Bounding sphere of an instance or caster (false unless the radius is finite and above 0).
int OstrelSceneDirectionalShadow_InstanceBound(const OstrelSceneMeshInstance* instance, float centre[3],
                                               float* radius);
