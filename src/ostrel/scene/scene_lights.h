// Clustered point lights: the classification of the frame's lights into a
// few global ones and the clustered rest, the cluster grid with its adaptive
// depth range, the compute pass that fills the cluster lists, and the binding
// the shading uses.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

// Reorders the storage step's cluster-light entries (clustered ones first,
// each keeping its light's index) and picks up to four global lights.
void OstrelSceneClusteredLights_Classify(OstrelScene* scene);
int OstrelSceneClusteredLights_Ensure(OstrelScene* scene);
int OstrelSceneClusteredLights_Build(OstrelScene* scene, OstrelCommandBuffer* cb);
void OstrelSceneClusteredLights_Bind(OstrelScene* scene, OstrelRenderPass* pass);
void OstrelSceneClusteredLights_Release(OstrelScene* scene);

// The tile size in pixels for a viewport height (32 to 64).
uint32_t OstrelSceneClusteredLights_TileSize(int32_t viewport_height);
