// What lies behind everything in a 1998 flight: a cube-map skybox from the
// asset folder or the game's own star field, and in front of it the
// mission's backdrop images (planets, nebulae, suns) as far-away billboards.
// During a hyperspace jump the jump owns the background and neither is
// drawn. The backdrops come from the builder both flight scenes share
// (shared/backdrops). Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"

struct OstrelScene;
struct KsRenderSnapshot;
struct KsRenderView;

enum : uint32_t { KS_SKY_CUBE_MAX_BYTES = 268435456 };

// Before the scene queues its meshes; false fails the frame.
bool KsSky_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* snapshot,
                   const KsRenderView* view);
// Releases the star field, the cube and the hyperspace resources.
void KsSky_Shutdown(void);
