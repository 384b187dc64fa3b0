// What lies behind everything in a 1998 flight: a cube-map skybox from the
// asset folder or the game's own star field, and in front of it the
// mission's backdrop images (planets, nebulae, suns) as far-away billboards.
// During a hyperspace jump the jump owns the background and neither is
// drawn. The backdrop builder is shared with the DOS flight scene's sky,
// which passes its own view. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"

struct OstrelScene;
struct OstrelSceneBillboard;
struct OstrelRuntimeAtlasPage;
struct KsRenderAssetSource;
struct KsRenderSnapshot;
struct KsRenderView;

enum : uint32_t { KS_SKY_CUBE_MAX_BYTES = 268435456 };

// Before the scene queues its meshes; false fails the frame.
bool KsSky_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* snapshot,
                   const KsRenderView* view);
// Releases the star field, the cube and the hyperspace resources.
void KsSky_Shutdown(void);

// The mission's backdrops as billboards (1998) or DOS sprites; false for
// inconsistent backdrop data.
bool KsBackdrops_Submit(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsRenderView* view);

// What the backdrops reach in the DOS sprite renderer. Empty: a DOS
// backdrop cannot be drawn and its frame fails.
// A link: the DOS sprites (dos) lie above world98.
struct KsSkyLinks {
  // The prepared billboard of one backdrop, with its page, frame rectangle
  // (x, y, width, height in page pixels) and the type's DOS backdrop source.
  bool (*dos_backdrop)(const KsRenderView* view, const OstrelRuntimeAtlasPage* page, const float rect[4],
                       const KsRenderAssetSource* source, const OstrelSceneBillboard* billboard);
};
void KsSky_SetLinks(const KsSkyLinks* links);
const KsSkyLinks* KsSky_Links(void);

// The unit direction of backdrop j of bucket 0-5 with packed direction byte E.
void KsBackdrops_Direction(uint32_t bucket, uint8_t packed, float out[3]);
