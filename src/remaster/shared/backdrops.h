// The mission's backdrop images (planets, nebulae, suns) as far-away
// quads, square to the view and turned on screen as the classic picture
// turns its bitmaps. Both flight scenes share the builder: the 1998 sky
// queues them as billboards, the DOS sky passes its own view and hands them
// to the DOS sprite queue. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene_billboards.h"

struct OstrelRuntimeAtlasPage;
struct KsRenderSnapshot;
struct KsRenderView;

// One backdrop of the frame: its prepared billboard, its atlas page, its
// frame rectangle on the page (x, y, width, height in page pixels) and its
// object type.
struct KsBackdrop {
  OstrelSceneBillboard billboard;
  const OstrelRuntimeAtlasPage* page;
  float rect[4];
  uint8_t type;
};

// The frame's backdrops in front of the eye (at most 64, held until the
// next call); false for inconsistent backdrop data.
bool KsBackdrops_Build(const KsRenderSnapshot* snapshot, const KsRenderView* view, const KsBackdrop** list,
                       uint32_t* count);

// The unit direction of backdrop j of bucket 0-5 with packed direction byte E.
void KsBackdrops_Direction(uint32_t bucket, uint8_t packed, float out[3]);
