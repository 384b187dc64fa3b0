// DOS craft selection and articulation: for one captured object of a DOS
// flight, what the DOS engine would draw and in which order: the shape
// ranges of its parts with their matrices (folding and turning parts
// articulated), light, markings and colour flags as DOS draw items, and its
// bitmap frames as sprite requests. Single components of world objects are
// placed the same way. Pure apart from the caller's output.
#pragma once
#include <cstdint>

#include "remaster/dos/dos_draw.h"

struct KsRenderSnapshot;
struct KsRenderObject;
struct KsRenderResourceSet;
struct KsRenderView;

enum : uint32_t { KS_DOS_CRAFT_ITEMS = 256, KS_DOS_CRAFT_BITMAPS = 256 };

// One sprite request.
struct KsDosBitmapEntry {
  uint16_t word;       // the frame word: bits 8-14 the bitmap model slot, bits 0-7 the frame
  uint16_t parameter;  // the bitmap parameter
  uint16_t part;
  uint16_t tag;
  float view[3];       // relative to the camera along the view rows; z is the depth
  float angle;         // radians
};
static_assert(sizeof(KsDosBitmapEntry) == 24, "DOS bitmap entry is 24 bytes");

struct KsDosCraftList {
  uint32_t geometry_count;
  uint32_t bitmap_count;
  KsDosDrawItem items[KS_DOS_CRAFT_ITEMS];
  KsDosBitmapEntry bitmaps[KS_DOS_CRAFT_BITMAPS];
};
static_assert(sizeof(KsDosCraftList) == 32776, "DOS craft list is 32,776 bytes");

bool KsDosCraft_Eligible(const KsRenderSnapshot* snapshot, const KsRenderObject* object);
// 1 (also when nothing is drawn), or 0 on inconsistent data or a full list.
int KsDosCraft_Select(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set, const KsRenderObject* object,
                     const KsRenderView* view, const float* angles, KsDosCraftList* out);
// One component (model range) of a world object; 1 when out was filled.
int KsDosCraft_Component(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set,
                        const KsRenderObject* object, const KsRenderView* view, uint32_t range, uint16_t tag,
                        KsDosDrawItem* out);
// Turns a part's matrix (three rows of four) in place by x steps of 256 a turn.
void KsDosCraft_Articulate(float matrix[12], uint32_t slot, uint32_t part, float x, uint8_t edition_code);
