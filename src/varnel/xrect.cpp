/*
 * Does integer arithmetic on rectangles and four-corner polygons held in the caller's structures,
 * keeping no state between calls. xrect_Empty_Rect sets the rule that others build on: a rectangle
 * whose left reaches its right, or whose top reaches its bottom, covers nothing. The overlap,
 * clipping and enclosing routines call it to decide whether an input or a result counts. A null
 * rectangle makes a call do nothing or return a fixed answer.
 */
#include "varnel/xrect.h"

void xrect_Clear_Rect(VarnelRect* rect) {
  if (rect) *rect = VarnelRect{};
}

void xrect_Set_Rect(VarnelRect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!rect) return;
  rect->top = top;
  rect->left = left;
  rect->bottom = bottom;
  rect->right = right;
}

// Each edge fits int16_t but the width, 65,534, does not, so size arithmetic on this rectangle
// needs a wider type.
void xrect_Max_Rect(VarnelRect* rect) { xrect_Set_Rect(rect, -32767, -32767, 32767, 32767); }

void xrect_Copy_Rect(VarnelRect* destination, const VarnelRect* source) {
  if (destination && source) *destination = *source;
}

int16_t xrect_Equal_Rect(const VarnelRect* a, const VarnelRect* b) {
  if (!a || !b) return 0;
  return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

void xrect_Offset_Rect(VarnelRect* rect, int16_t dx, int16_t dy) {
  if (!rect) return;
  rect->left = (int16_t)(rect->left + dx);
  rect->right = (int16_t)(rect->right + dx);
  rect->top = (int16_t)(rect->top + dy);
  rect->bottom = (int16_t)(rect->bottom + dy);
}

void xrect_Origin_Rect(VarnelRect* rect) {
  if (rect) xrect_Offset_Rect(rect, (int16_t)-rect->left, (int16_t)-rect->top);
}

// Negative amounts grow the rectangle. Insetting by more than half the size crosses the edges,
// which xrect_Empty_Rect reports as empty: 0 to 10 inset by 6 gives 6 to 4.
void xrect_Inset_Rect(VarnelRect* rect, int16_t dx, int16_t dy) {
  if (!rect) return;
  rect->left = (int16_t)(rect->left + dx);
  rect->right = (int16_t)(rect->right - dx);
  rect->top = (int16_t)(rect->top + dy);
  rect->bottom = (int16_t)(rect->bottom - dy);
}

// Scales about the point 0, 0, so the position changes along with the size: 10 to 20 times 3
// becomes 30 to 60.
void xrect_Scale_Rect(VarnelRect* rect, int16_t sx, int16_t sy) {
  if (!rect) return;
  rect->left = (int16_t)(rect->left * sx);
  rect->right = (int16_t)(rect->right * sx);
  rect->top = (int16_t)(rect->top * sy);
  rect->bottom = (int16_t)(rect->bottom * sy);
}

int16_t xrect_Empty_Rect(const VarnelRect* rect) {
  if (!rect) return 1;
  return rect->left >= rect->right || rect->top >= rect->bottom;
}

int16_t xrect_Point_In_Rect(const VarnelRect* rect, int16_t x, int16_t y) {
  if (!rect) return 0;
  return rect->left <= x && x < rect->right && rect->top <= y && y < rect->bottom;
}

void xrect_Clip_Point_To_Rect(const VarnelRect* rect, int16_t* x, int16_t* y) {
  if (!rect) return;
  if (x) {
    if (*x < rect->left) *x = rect->left;
    // A point clamped here still fails xrect_Point_In_Rect, which excludes right: with 0 to 320,
    // 400 becomes 320.
    if (*x > rect->right) *x = rect->right;
  }
  if (y) {
    if (*y < rect->top) *y = rect->top;
    if (*y > rect->bottom) *y = rect->bottom;
  }
}

int16_t xrect_Sect_Rect(const VarnelRect* a, const VarnelRect* b) {
  // An empty rectangle lying inside the other would pass the overlap test below (5 to 5 against 0
  // to 10), so it is ruled out first.
  if (!a || !b || xrect_Empty_Rect(a) || xrect_Empty_Rect(b)) return 0;
  return a->left < b->right && b->left < a->right && a->top < b->bottom && b->top < a->bottom;
}

int16_t xrect_Clip_Rect(VarnelRect* rect, const VarnelRect* clip) {
  if (!rect || !clip) return 0;
  if (rect->left < clip->left) rect->left = clip->left;
  if (rect->top < clip->top) rect->top = clip->top;
  if (rect->right > clip->right) rect->right = clip->right;
  if (rect->bottom > clip->bottom) rect->bottom = clip->bottom;
  // Disjoint inputs leave the edges crossed: 0 to 10 clipped to 20 to 30 gives 20 to 10, which
  // becomes 20 to 20 here.
  if (rect->right < rect->left) rect->right = rect->left;
  if (rect->bottom < rect->top) rect->bottom = rect->top;
  return !xrect_Empty_Rect(rect);
}

void xrect_Enclose_Rect(VarnelRect* rect, const VarnelRect* other) {
  if (!rect || !other || xrect_Empty_Rect(other)) return;
  // The coordinates of an empty rectangle must not stretch the union, so a cleared one takes the
  // first non-empty rectangle whole.
  if (xrect_Empty_Rect(rect)) {
    *rect = *other;
    return;
  }
  if (other->left < rect->left) rect->left = other->left;
  if (other->top < rect->top) rect->top = other->top;
  if (other->right > rect->right) rect->right = other->right;
  if (other->bottom > rect->bottom) rect->bottom = other->bottom;
}

void xrect_Flip_Rect(VarnelRect* rect, const VarnelRect* frame, int16_t horizontal, int16_t vertical) {
  if (!rect || !frame) return;
  if (horizontal) {
    int16_t sum = (int16_t)(frame->left + frame->right);
    // Mirroring swaps the roles of the edges: in a frame from 0 to 100, 10 to 30 becomes 70 to 90.
    // The new left waits in a local because the new right still needs the old left.
    int16_t left = (int16_t)(sum - rect->right);
    rect->right = (int16_t)(sum - rect->left);
    rect->left = left;
  }
  if (vertical) {
    int16_t sum = (int16_t)(frame->top + frame->bottom);
    int16_t top = (int16_t)(sum - rect->bottom);
    rect->bottom = (int16_t)(sum - rect->top);
    rect->top = top;
  }
}

// Places the span [*low, *high) in the frame span [frame_low, frame_high).
static void AlignSpan(int16_t* low, int16_t* high, int16_t frame_low, int16_t frame_high, int16_t type) {
  int32_t shift;
  switch (type) {
    case 0:
      // The shift is added to the span's own position: 5 to 15 in a frame starting at 100 lands at
      // 105 to 115.
      shift = frame_low;
      break;
    case 1: {
      // The result is centred when the span starts at 0, since the shift is added to low: 0 to 10
      // in 100 to 131 has room 21 and half 10, giving 110 to 120. A span 5 larger than its frame
      // gets half -3, where plain division would give -2.
      int32_t room = (int32_t)(frame_high - frame_low) - (int32_t)(*high - *low);
      int32_t half = room >= 0 ? room / 2 : -((-room + 1) / 2);  // toward minus infinity
      shift = frame_low + half;
      break;
    }
    case 2: {
      // The old low becomes the gap to the far edge: 5 to 15 with frame_high 100 becomes 85 to 95.
      int16_t old_low = *low;
      *low = (int16_t)(frame_high - *high);
      *high = (int16_t)(frame_high - old_low);
      return;
    }
    default:
      return;
  }
  *low = (int16_t)(*low + shift);
  *high = (int16_t)(*high + shift);
}

void xrect_Allign_Rect(VarnelRect* rect, const VarnelRect* frame, int16_t horizontal_type, int16_t vertical_type) {
  if (!rect || !frame) return;
  AlignSpan(&rect->left, &rect->right, frame->left, frame->right, horizontal_type);
  AlignSpan(&rect->top, &rect->bottom, frame->top, frame->bottom, vertical_type);
}

// Corners arrive as x, y pairs, but corner k is stored split between v[k] and v[k + 4].
void xrect_Set_Poly(VarnelPoly* poly, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                    int16_t x3, int16_t y3) {
  if (!poly) return;
  poly->v[0] = x0;
  poly->v[1] = x1;
  poly->v[2] = x2;
  poly->v[3] = x3;
  poly->v[4] = y0;
  poly->v[5] = y1;
  poly->v[6] = y2;
  poly->v[7] = y3;
}

void xrect_Copy_Poly(VarnelPoly* destination, const VarnelPoly* source) {
  if (destination && source) *destination = *source;
}
