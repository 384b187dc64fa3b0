// The mission's backdrop images (planets, nebulae, suns) as far-away
// quads, square to the view and turned on screen as the classic picture
// turns its bitmaps. Both flight scenes share the builder: the 1998 scene
// queues them as billboards, the DOS sky passes its own view and hands them
// to the DOS sprite queue. Main thread only.
#pragma once
#include <cstdint>

struct OstrelScene;
struct OstrelSceneBillboard;
struct OstrelRuntimeAtlasPage;
struct KsRenderAssetSource;
struct KsRenderSnapshot;
struct KsRenderView;

// The mission's backdrops as billboards (1998) or DOS sprites; false for
// inconsistent backdrop data.
bool KsBackdrops_Submit(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsRenderView* view);

// What the backdrops reach in the DOS sprite renderer. Empty: a DOS
// backdrop cannot be drawn and its frame fails.
// A link: the DOS sprites (dos) lie above shared.
struct KsBackdropLinks {
  // The prepared billboard of one backdrop, with its page, frame rectangle
  // (x, y, width, height in page pixels) and the type's DOS backdrop source.
  bool (*dos_backdrop)(const KsRenderView* view, const OstrelRuntimeAtlasPage* page, const float rect[4],
                       const KsRenderAssetSource* source, const OstrelSceneBillboard* billboard);
};
void KsBackdrops_SetLinks(const KsBackdropLinks* links);
const KsBackdropLinks* KsBackdrops_Links(void);

// The unit direction of backdrop j of bucket 0-5 with packed direction byte E.
void KsBackdrops_Direction(uint32_t bucket, uint8_t packed, float out[3]);
