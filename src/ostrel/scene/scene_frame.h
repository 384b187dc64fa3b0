// One frame of a scene recorded into a command buffer: the storage step that
// turns the frame's queues into GPU buffers, the sky cube, the passes in
// their fixed order with the six pass hooks, and resource preparation ahead
// of the first frame.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

int OstrelScene_PrepareResources(OstrelScene* scene, int32_t cull_mode);
int OstrelScene_Render(OstrelScene* scene, OstrelCommandBuffer* cb);

int OstrelSceneStorage_Prepare(OstrelScene* scene, OstrelCommandBuffer* cb);
// The table index of a queued instance (below 2,048) or shadow-only caster
// (2,048 and above); 0 when storage is not prepared or the index is past the queue.
uint32_t OstrelSceneStorage_ShadowTableIndex(const OstrelScene* scene, uint32_t index);
// Registers a component table for this frame (null: the identity table);
// its index, or -1 when the frame holds no more tables.
int64_t OstrelSceneStorage_RegisterTable(OstrelScene* scene, const OstrelSceneComponentTable* table);
// The hash slot of a table address in the 4,096-slot map.
uint32_t OstrelSceneStorage_Slot(const void* address);
void OstrelSceneStorage_Release(OstrelScene* scene);

int OstrelSceneSky_Draw(OstrelScene* scene, OstrelRenderPass* pass);
void OstrelSceneSky_Release(OstrelScene* scene);
