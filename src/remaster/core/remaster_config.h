// Renderer settings: the modern renderer's own copy of the render settings
// block, taken from the settings record once per frame and corrected for what
// the GPU cannot do. Every part of the renderer reads this copy, never the
// live settings, and compares the generation with the one it built its
// resources for. The module also owns the sampler for model textures while
// anisotropic filtering is on. Main thread only.
#pragma once
#include <cstdint>

#include "port/config/render_settings.h"

struct OstrelSampler;

// 1 when the copy is current; 0 when no settings record exists or creating
// the mesh sampler failed (the old copy and sampler then stay).
int KsRemasterConfig_Sync(void);
// The effective copy, or null before the first successful sync.
const KsRenderSettings* KsRemasterConfig_Effective(void);
// Starts at 0, becomes 1 with the first copy and rises whenever any byte of
// the copy changes.
uint64_t KsRemasterConfig_Generation(void);
// Null: use the scene's built-in samplers.
OstrelSampler* KsRemasterConfig_MeshSampler(void);
// Destroys the sampler and zeroes the module; returns 0.
int KsRemasterConfig_Shutdown(void);
