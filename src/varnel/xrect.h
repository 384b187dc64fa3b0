// Rectangles and polygons: the framework's common currency for frames,
// clip regions, dirty regions, input areas and mouse limits.
#pragma once
#include <cstddef>
#include <cstdint>

// Stored top, left, bottom, right; right and bottom are exclusive.
struct VarnelRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};
static_assert(sizeof(VarnelRect) == 8);
static_assert(offsetof(VarnelRect, top) == 0 && offsetof(VarnelRect, left) == 2);
static_assert(offsetof(VarnelRect, bottom) == 4 && offsetof(VarnelRect, right) == 6);

// Eight values: the four x coordinates, then the four y coordinates.
struct VarnelPoly {
  int16_t v[8];
};

// Setters take left, top, right, bottom (unlike the storage order).
void xrect_Clear_Rect(VarnelRect* rect);
void xrect_Set_Rect(VarnelRect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom);
void xrect_Max_Rect(VarnelRect* rect);
void xrect_Copy_Rect(VarnelRect* destination, const VarnelRect* source);
int16_t xrect_Equal_Rect(const VarnelRect* a, const VarnelRect* b);
void xrect_Offset_Rect(VarnelRect* rect, int16_t dx, int16_t dy);
void xrect_Origin_Rect(VarnelRect* rect);
void xrect_Inset_Rect(VarnelRect* rect, int16_t dx, int16_t dy);
void xrect_Scale_Rect(VarnelRect* rect, int16_t sx, int16_t sy);
int16_t xrect_Empty_Rect(const VarnelRect* rect);
int16_t xrect_Point_In_Rect(const VarnelRect* rect, int16_t x, int16_t y);
// Clamps to left..right and top..bottom, both ends inclusive.
void xrect_Clip_Point_To_Rect(const VarnelRect* rect, int16_t* x, int16_t* y);
int16_t xrect_Sect_Rect(const VarnelRect* a, const VarnelRect* b);
// Intersects in place; 1 when the result is not empty. An empty result keeps
// a size of zero (never negative).
int16_t xrect_Clip_Rect(VarnelRect* rect, const VarnelRect* clip);
void xrect_Enclose_Rect(VarnelRect* rect, const VarnelRect* other);
void xrect_Flip_Rect(VarnelRect* rect, const VarnelRect* frame, int16_t horizontal, int16_t vertical);
// Horizontal and vertical types: 0 offset by the frame's origin, 1 centre,
// 2 against the far edge; any other type leaves that axis.
void xrect_Allign_Rect(VarnelRect* rect, const VarnelRect* frame, int16_t horizontal_type, int16_t vertical_type);
void xrect_Set_Poly(VarnelPoly* poly, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                    int16_t x3, int16_t y3);
void xrect_Copy_Poly(VarnelPoly* destination, const VarnelPoly* source);
