/*
 * Tracks the cursor's shape, hot spot, position and visibility, and draws a built-in software
 * cursor into a surface. Shapes come from a cursor actor and are measured when selected, while the
 * software cursor is a fixed bitmap that does not depend on the selected shape. Hiding nests: the
 * hide count and the display count move in opposite directions, and only the outermost hide and
 * its matching show reach the mouse routines. Changes raise a redraw flag, which
 * xcursor_Cursor_To_Screen clears when it records a position. A transition fade can add one hide
 * level of its own.
 */
#include "varnel/xcursor.h"

#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xdelta.h"
#include "varnel/xfade.h"
#include "varnel/xio.h"
#include "varnel/xmouse.h"

static int16_t cursor_module_gbl;
static int16_t cursor_enable_gbl = 1;  // 1 enabled, -1 disabled
static int16_t cursor_show_gbl;        // hide nesting count
static int16_t g_cursorDisplayCount;
static int16_t fade_cursor_gbl;
static int16_t cur_redraw_gbl;
static int16_t cursor_external_presentation_gbl;
static int16_t last_curs_x, last_curs_y;
static int16_t curs_hot_x, curs_hot_y;
static int16_t selected_cursor_frame;
static VarnelActor* default_cursor_actor;
static VarnelActor* selected_cursor_actor;
static int16_t cursor_actor_width, cursor_actor_height;

// A larger shape can still be selected, but its size is then recorded as 0 x 0.
enum : int16_t { MAX_SHAPE_SIZE = 32 };

// The palette indices drawn for the values 1 and 2 of the bitmap; pixels with value 0 are left as
// they are. xcursor_Select_Contrast_Colors replaces both to suit a palette.
static uint8_t g_softwareCursorDarkColorIndex = 0;
static uint8_t g_softwareCursorBrightColorIndex = 15;

static const uint8_t g_softwareCursorBitmap[16 * 16] = {
    1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 2, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 2, 2, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0,  //
    1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,  //
    1, 2, 2, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 2, 1, 0, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 0, 0, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 0, 0, 0, 0, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
};

// The image of shape n: the DELT actor's image, or frame n of an ANIM actor.
static VarnelHandle ShapeImage(const VarnelActor* actor, int16_t shape) {
  if (!actor) return 0;
  if (actor->type == VARNEL_ACTOR_DELT) return actor->data;
  if (actor->type != VARNEL_ACTOR_ANIM || shape < 0) return 0;
  // The array's size in bytes gives the number of handles it holds, so a shape number past the end
  // yields 0, meaning no image, instead of a read outside the array.
  uint32_t held = xmemhdl_Get_Handle_Size(actor->array) / sizeof(VarnelHandle);
  const VarnelHandle* frames = static_cast<const VarnelHandle*>(xmemhdl_Lock_Handle(actor->array));
  return frames && (uint32_t)shape < held ? frames[shape] : 0;
}

// Makes the shape current even when it has no usable image; its size then stays 0 x 0. The size
// recorded here also tells the next selection which area the old cursor covered.
static void SelectShape(VarnelActor* actor, int16_t shape, int16_t hot_x, int16_t hot_y) {
  if (xcanvas_Is_Screen_Diff_Used() && cursor_actor_width > 0) {
    // Keep the diff copy free of the old cursor.
    VarnelRect old, clip;
    // Uses the old position, hot spot and size, so it has to run before they are overwritten
    // below. A cursor at x = 100 with a hot spot of 10 starts at column 90.
    xrect_Set_Rect(&old, (int16_t)(last_curs_x - curs_hot_x), (int16_t)(last_curs_y - curs_hot_y),
                   (int16_t)(last_curs_x - curs_hot_x + cursor_actor_width),
                   (int16_t)(last_curs_y - curs_hot_y + cursor_actor_height));
    xcanvas_Get_Drawing_Canvas_Clip(&clip);
    if (xrect_Clip_Rect(&old, &clip))
      xcanvas_Copy_Screen_Portion_To_Diff(old.left, old.top, (int16_t)(old.right - old.left),
                                          (int16_t)(old.bottom - old.top));
  }
  selected_cursor_actor = actor;
  selected_cursor_frame = shape;
  curs_hot_x = hot_x;
  curs_hot_y = hot_y;
  cur_redraw_gbl = 1;
  cursor_actor_width = cursor_actor_height = 0;
  VarnelHandle image = ShapeImage(actor, shape);
  const uint8_t* bytes = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(image));
  if (bytes && xmemhdl_Get_Handle_Size(image) >= VARNEL_DELT_HEADER) {
    VarnelDeltHeader h = xdelta_Get_Header(bytes);
    // The header's edges are inclusive, so left 0 and right 15 make a width of 16.
    int32_t w = h.right - h.left + 1, ht = h.bottom - h.top + 1;
    if (w >= 0 && ht >= 0 && w <= MAX_SHAPE_SIZE && ht <= MAX_SHAPE_SIZE) {
      cursor_actor_width = (int16_t)w;
      cursor_actor_height = (int16_t)ht;
    }
  }
  last_curs_x = xio_Mouse_X();
  last_curs_y = xio_Mouse_Y();
}

static bool InUse(const VarnelActor* actor, int16_t shape) {
  return selected_cursor_actor == actor && selected_cursor_frame == shape;
}

void xcursor_Create_Cursor_Module(void) {
  cursor_show_gbl = 0;
  curs_hot_x = curs_hot_y = 0;
  cursor_enable_gbl = 1;
  g_cursorDisplayCount = 0;
  fade_cursor_gbl = 0;
  cur_redraw_gbl = 1;
  last_curs_x = xio_Mouse_X();
  last_curs_y = xio_Mouse_Y();
  // A default actor may have been set before the module was created; it is given shape 2 here.
  if (default_cursor_actor && !InUse(default_cursor_actor, 2)) SelectShape(default_cursor_actor, 2, 0, 0);
  cursor_module_gbl = 1;
}

void xcursor_Destroy_Cursor_Module(void) {
  default_cursor_actor = nullptr;
  selected_cursor_actor = nullptr;
  selected_cursor_frame = 0;
  cursor_actor_width = cursor_actor_height = 0;
  cursor_module_gbl = 0;
}

void xcursor_Set_Default_Cursor_Actor(VarnelActor* actor) {
  default_cursor_actor = actor;
  // While the cursor is disabled the actor is only remembered, and no shape is selected.
  if (actor && cursor_enable_gbl == 1 && !InUse(actor, 0)) SelectShape(actor, 0, 1, 1);
}

VarnelActor* xcursor_Get_Default_Cursor_Actor(void) { return default_cursor_actor; }

void xcursor_Set_Cursor(int16_t shape) {
  // Asking again for the current shape changes nothing, so a hot spot set in the meantime through
  // xcursor_Set_Cursor_HotSpot is kept.
  if (cursor_enable_gbl != 1 || !default_cursor_actor || InUse(default_cursor_actor, shape)) return;
  if (shape == 3) SelectShape(default_cursor_actor, shape, 10, 5);
  else SelectShape(default_cursor_actor, shape, 0, 0);
}

void xcursor_Get_Cursor_Size(int16_t* width, int16_t* height) {
  if (width) *width = cursor_actor_width;
  if (height) *height = cursor_actor_height;
}

int16_t xcursor_Get_Cursor(void) { return selected_cursor_frame; }

void xcursor_Set_Cursor_HotSpot(int16_t x, int16_t y) {
  if (x != curs_hot_x || y != curs_hot_y) cur_redraw_gbl = 1;
  curs_hot_x = x;
  curs_hot_y = y;
}

void xcursor_Get_Cursor_HotSpot(int16_t* x, int16_t* y) {
  if (x) *x = curs_hot_x;
  if (y) *y = curs_hot_y;
}

// Only the step from 0 to 1 hides the mouse; deeper calls just count. Two hides raise the hide
// count by 2 and lower the display count by 2, and it takes two shows to undo them.
static void HideOneLevel(void) {
  if (cursor_show_gbl == 0) {
    cur_redraw_gbl = 1;
    xmouse_MS_Hide_Mouse();
  }
  --g_cursorDisplayCount;
  ++cursor_show_gbl;
}

static void ShowOneLevel(void) {
  --cursor_show_gbl;
  if (cursor_show_gbl == 0) {
    cur_redraw_gbl = 1;
    xmouse_MS_Show_Mouse();
  }
  ++g_cursorDisplayCount;
}

// Takes back the hide level that xcursor_Disable_Cursor added, so the two calls belong together as
// a pair.
void xcursor_Enable_Cursor(void) {
  cursor_enable_gbl = 1;
  ShowOneLevel();
}

// Repeated calls add no further hide level. Show and hide requests are ignored until the cursor is
// enabled again, so the nesting is not disturbed meanwhile.
int16_t xcursor_Disable_Cursor(void) {
  if (cursor_enable_gbl == 1) {
    HideOneLevel();
    cursor_enable_gbl = -1;
  }
  return -1;
}

void xcursor_Show_Cursor(void) {
  if (cursor_enable_gbl == 1) ShowOneLevel();
}

void xcursor_Hide_Cursor(void) {
  if (cursor_enable_gbl == 1) HideOneLevel();
}

int16_t xcursor_Is_Cursor(void) { return cursor_enable_gbl == 1; }
int16_t xcursor_Is_Cursor_Visible(void) { return cursor_show_gbl == 0; }
int16_t xcursor_Get_Display_Count(void) { return g_cursorDisplayCount; }
int16_t xcursor_Get_Hide_Count(void) { return cursor_show_gbl; }
void xcursor_Refresh_Cursor(void) { cur_redraw_gbl = 1; }
int16_t xcursor_Is_Redraw_Requested(void) { return cur_redraw_gbl; }

// Draws nothing itself: it stores the position that xcursor_Draw_Software_Cursor_To_Surface uses
// and marks the redraw as done.
void xcursor_Cursor_To_Screen(int16_t x, int16_t y) {
  last_curs_x = x;
  last_curs_y = y;
  cur_redraw_gbl = 0;
}

void xcursor_Get_Cursor_Position(int16_t* x, int16_t* y) {
  if (x) *x = last_curs_x;
  if (y) *y = last_curs_y;
}

void xcursor_port_Set_External_Presentation(int16_t on) {
  cursor_external_presentation_gbl = on != 0;
  cur_redraw_gbl = 1;
}

int16_t xcursor_Is_External_Presentation(void) { return cursor_external_presentation_gbl; }

int16_t xcursor_Get_Software_Cursor(VarnelSoftwareCursor* out) {
  if (!out || !cursor_module_gbl || cursor_enable_gbl != 1 || cursor_show_gbl != 0 || g_cursorDisplayCount < 0)
    return 0;
  // The pixels are the module's static table and must not be freed. The colours are copied, so
  // they have to be asked for again after xcursor_Select_Contrast_Colors.
  out->pixels = g_softwareCursorBitmap;
  out->width = VARNEL_SOFTWARE_CURSOR_SIZE;
  out->height = VARNEL_SOFTWARE_CURSOR_SIZE;
  out->dark_colour = g_softwareCursorDarkColorIndex;
  out->bright_colour = g_softwareCursorBrightColorIndex;
  return 1;
}

// First surface column (row) and how many to draw along one axis.
static void ClampAxis(int32_t at, int32_t size, int32_t* start, int32_t* count) {
  // A position left of or above the surface is moved to 0, so the cursor is shifted and not cut
  // there. For a 16-pixel cursor on 640 columns, -5 gives start 0 and count 16, 630 gives 630 and
  // 10, and 700 gives 639 and 1.
  if (at < 0) at = 0;
  if (at < size) {
    *start = at;
    *count = size - at < VARNEL_SOFTWARE_CURSOR_SIZE ? size - at : VARNEL_SOFTWARE_CURSOR_SIZE;
  } else {
    *start = size - 1;
    *count = 1;
  }
}

void xcursor_Draw_Software_Cursor_At(uint8_t* surface, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (!surface || width <= 0 || height <= 0) return;
  int32_t x0, columns, y0, rows;
  ClampAxis(x, width, &x0, &columns);
  ClampAxis(y, height, &y0, &rows);
  for (int32_t r = 0; r < rows; ++r) {
    // The surface's width is also its pitch, so rows must be stored without padding.
    uint8_t* line = surface + (size_t)(y0 + r) * (size_t)width + x0;
    const uint8_t* source = g_softwareCursorBitmap + r * VARNEL_SOFTWARE_CURSOR_SIZE;
    for (int32_t c = 0; c < columns; ++c) {
      if (source[c] == 1) line[c] = g_softwareCursorDarkColorIndex;
      else if (source[c] == 2) line[c] = g_softwareCursorBrightColorIndex;
    }
  }
}

void xcursor_Draw_Software_Cursor_To_Surface(uint8_t* surface, int32_t width, int32_t height) {
  xcursor_Draw_Software_Cursor_At(surface, width, height, last_curs_x, last_curs_y);
}

void xcursor_Select_Contrast_Colors(const uint8_t* palette) {
  if (!palette) return;
  // The search assumes components from 0 to 63, so the sum of three runs from 0 to 189. The strict
  // comparisons keep the lowest index on a tie, and the loop ends early once both extremes are
  // found.
  int brightest = 0, darkest = 3 * 63;
  uint8_t bright = 0, dark = 0;
  for (int i = 0; i < 256; ++i) {
    int s = palette[3 * i] + palette[3 * i + 1] + palette[3 * i + 2];
    if (s > brightest) {
      brightest = s;
      bright = (uint8_t)i;
    }
    if (s < darkest) {
      darkest = s;
      dark = (uint8_t)i;
    }
    if (brightest == 3 * 63 && darkest == 0) break;
  }
  g_softwareCursorDarkColorIndex = dark;
  g_softwareCursorBrightColorIndex = bright;
}

void xcursor_Cursor_To_Back(void) {
  // Acts only during a transition fade, and the flag keeps repeated calls from adding more than
  // one hide level.
  if (!xfade_Trans_Fade_Active() || fade_cursor_gbl) return;
  fade_cursor_gbl = 1;
  if (cursor_enable_gbl == 1) HideOneLevel();
}

void xcursor_Cursor_To_Front(void) {
  // Does nothing while the fade is still running, so it has to be called again once the fade is
  // over. The flag makes sure that a show happens only after xcursor_Cursor_To_Back has set it.
  if (xfade_Trans_Fade_Active() || !fade_cursor_gbl) return;
  fade_cursor_gbl = 0;
  if (cursor_enable_gbl == 1) ShowOneLevel();
}

void xcursor_Cursor_From_Fade(void) { xcursor_Cursor_To_Front(); }
int16_t xcursor_Is_Fade_Hidden(void) { return fade_cursor_gbl; }
