/*
 * Holds a pointer to the current view, a record of four frames with their rects, z ranges, scroll
 * positions, speeds and erase and copy flags, and gives checked access to it. Calls that take a
 * frame index go through xview_Frame_View, so with no view or a bad index setters do nothing and
 * getters give zeros or a cleared rect. Creating the module allocates a default view and makes it
 * current; callers may then put another in its place. Freeing a view also tears down the film,
 * actor, palette, input and sound lists, in an order that matters for sounds.
 */
#include "varnel/xview.h"

#include <cstring>

#include "varnel/host.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xfilm.h"
#include "varnel/xinput.h"
#include "varnel/xmemptr.h"
#include "varnel/xpal.h"
#include "varnel/xsound.h"

// May be null or a view supplied by a caller; view_default_gbl is the one the module allocated
// itself.
static VarnelView* view_gbl;
static VarnelView* view_default_gbl;
static int16_t view_module_gbl;

// The four-entry arrays must never be indexed from outside input unchecked.
VarnelView* xview_Frame_View(int16_t index) {
  // A missing view is passed over silently, while a bad index is logged.
  if (!view_gbl) return nullptr;
  if (index < 0 || index >= VARNEL_VIEW_FRAMES) {
    varnel_host_log(VARNEL_LOG_WARNING, "view frame index %d ignored (0 to 3)\n", (int)index);
    return nullptr;
  }
  // Returns the whole view, not one frame: the caller indexes the arrays itself, with the same
  // index that was just checked.
  return view_gbl;
}

void xview_Init_View(VarnelView* view) {
  if (!view) return;
  std::memset(view, 0, sizeof *view);
  VarnelRect clip;
  // The starting rects come from the drawing canvas, so its clip should be set up before a view is
  // initialised.
  xcanvas_Get_Drawing_Canvas_Clip(&clip);
  view->frames[0] = clip;
  view->z_low[0] = -32000;
  view->z_high[0] = 32000;
  // Frames 1 to 3 start with an empty rect and a z range collapsed to -32767, which lies below
  // frame 0's range of -32000 to 32000. They need both a frame rect and a z range before use.
  for (int i = 1; i < 4; ++i) {
    view->z_low[i] = -32767;
    view->z_high[i] = -32767;
  }
  // Erase and copy start enabled for all four frames, including the three that have no area yet.
  for (int16_t& flags : view->frame_flags) flags = VARNEL_VIEW_ERASE | VARNEL_VIEW_COPY;
  view->input_frame = clip;
  view->clip_frame = clip;
  view->global_erase = 1;
}

VarnelView* xview_Alloc_View(void) {
  VarnelView* view = static_cast<VarnelView*>(xmemptr_Alloc_Clear_System_Pointer(sizeof(VarnelView)));
  // Initialising accepts null, so a failed allocation simply comes back to the caller as null.
  xview_Init_View(view);
  return view;
}

void xview_Free_All_From_View(VarnelView* view) {
  if (!view) return;
  // Film sounds are left to the sound pass below: the free rule must reach a
  // kept sound once per teardown, or it would not outlive the screen.
  xfilm_Forget_Film_Sounds(xfilm_Ask_Film_List());
  // The film, actor, palette and sound lists are fetched without naming the view; only the inputs
  // and dialogs are taken from the view passed in.
  xfilm_Free_Films(xfilm_Ask_Film_List());
  xactor_Free_Actors(xactor_Ask_Actor_List());
  xpal_Free_Palettes(xpal_Ask_Palette_List());
  VarnelInput* inputs = static_cast<VarnelInput*>(view->system_inputs);
  VarnelInput* dialogs = static_cast<VarnelInput*>(view->dialogs);
  // The view's pointers are cleared before the lists are freed, so nothing that looks at the view
  // in the meantime finds a list being torn down.
  view->system_inputs = nullptr;
  view->dialogs = nullptr;
  xinput_Free_Inputs(inputs);
  xinput_Free_Inputs(dialogs);
  // Comes last so that each remaining sound meets the free rule here, after the films have given
  // up theirs.
  xsound_Free_Sounds(xsound_Ask_Sound_List());
}

void xview_Free_View(VarnelView* view) {
  if (!view) return;
  xview_Free_All_From_View(view);
  // Drops the module's references before the memory goes. Freeing the current view leaves no
  // current view; the default one does not step in.
  if (view_gbl == view) view_gbl = nullptr;
  if (view_default_gbl == view) view_default_gbl = nullptr;
  xmemptr_Free_System_Pointer(view);
}

void xview_Create_View_Module(void) {
  if (view_module_gbl) return;
  view_default_gbl = xview_Alloc_View();
  view_gbl = view_default_gbl;
  // If the allocation failed the flag stays 0, so creation can be tried again.
  view_module_gbl = view_gbl != nullptr;
}

void xview_Destroy_View_Module(void) {
  if (!view_module_gbl) return;
  // Only the default view is freed. If another view is current, the module just forgets it and its
  // owner still has to free it.
  xview_Free_View(view_default_gbl);
  view_gbl = nullptr;
  view_default_gbl = nullptr;
  view_module_gbl = 0;
}

// The previous view is not freed and ownership does not change hands. Passing null is allowed and
// turns the frame calls into no-ops.
void xview_Set_Current_View(VarnelView* view) { view_gbl = view; }
VarnelView* xview_Get_Current_View(void) { return view_gbl; }

void xview_Set_View_Frame(int16_t index, const VarnelRect* rect) {
  if (VarnelView* v = xview_Frame_View(index); v && rect) v->frames[index] = *rect;
}

void xview_Get_View_Frame(int16_t index, VarnelRect* out) {
  if (!out) return;
  VarnelView* v = xview_Frame_View(index);
  if (v) *out = v->frames[index];
  else xrect_Clear_Rect(out);
}

int16_t xview_Get_View_Clip_Frame(int16_t index, VarnelRect* out) {
  VarnelView* v = xview_Frame_View(index);
  VarnelRect r{};
  if (v) r = v->frames[index];
  // Clips a local copy, so the stored frame keeps its full size and shows whole again once the
  // clip frame grows. With no view or a bad index the rect is all zero and the result 0.
  int16_t result = v ? xrect_Clip_Rect(&r, &v->clip_frame) : 0;
  if (out) *out = r;
  return result;
}

void xview_Set_Full_View_Clip_Frame(const VarnelRect* rect) {
  if (view_gbl && rect) view_gbl->clip_frame = *rect;
}

void xview_Get_Full_View_Clip_Frame(VarnelRect* out) {
  if (!out) return;
  if (view_gbl) *out = view_gbl->clip_frame;
  else xrect_Clear_Rect(out);
}

void xview_Restore_Full_View_Clip_Frame(void) {
  // Uses the canvas bounds, not the canvas clip that xview_Init_View starts from, so the restored
  // frame can be larger than the initial one.
  if (view_gbl) xcanvas_Get_Drawing_Canvas_Bounds(&view_gbl->clip_frame);
}

void xview_Set_View_ZPlane(int16_t index, int16_t low, int16_t high) {
  if (VarnelView* v = xview_Frame_View(index)) {
    v->z_low[index] = low;
    v->z_high[index] = high;
  }
}

void xview_Get_View_ZPlane(int16_t index, int16_t* low, int16_t* high) {
  VarnelView* v = xview_Frame_View(index);
  if (low) *low = v ? v->z_low[index] : 0;
  if (high) *high = v ? v->z_high[index] : 0;
}

void xview_Set_View_Pos(int16_t index, int16_t x, int16_t y) {
  if (VarnelView* v = xview_Frame_View(index)) {
    v->scroll_x[index] = x;
    v->scroll_y[index] = y;
  }
}

void xview_Get_View_Pos(int16_t index, int16_t* x, int16_t* y) {
  VarnelView* v = xview_Frame_View(index);
  if (x) *x = v ? v->scroll_x[index] : 0;
  if (y) *y = v ? v->scroll_y[index] : 0;
}

void xview_Set_View_Speed(int16_t index, int16_t dx, int16_t dy) {
  if (VarnelView* v = xview_Frame_View(index)) {
    v->scroll_speed_x[index] = dx;
    v->scroll_speed_y[index] = dy;
  }
}

void xview_Get_View_Speed(int16_t index, int16_t* dx, int16_t* dy) {
  VarnelView* v = xview_Frame_View(index);
  if (dx) *dx = v ? v->scroll_speed_x[index] : 0;
  if (dy) *dy = v ? v->scroll_speed_y[index] : 0;
}

void xview_Origin_To_View(int16_t index, int16_t* x, int16_t* y) {
  VarnelView* v = xview_Frame_View(index);
  if (!v) return;
  // Converts in place: with a scroll of 100, origin 130 becomes view 30, and xview_View_To_Origin
  // turns 30 back into 130. With no view or a bad index the values stay unconverted.
  if (x) *x = (int16_t)(*x - v->scroll_x[index]);
  if (y) *y = (int16_t)(*y - v->scroll_y[index]);
}

void xview_View_To_Origin(int16_t index, int16_t* x, int16_t* y) {
  VarnelView* v = xview_Frame_View(index);
  if (!v) return;
  if (x) *x = (int16_t)(*x + v->scroll_x[index]);
  if (y) *y = (int16_t)(*y + v->scroll_y[index]);
}

void xview_Move_View(void) {
  if (!view_gbl) return;
  for (int i = 0; i < 4; ++i) {
    // A held frame keeps both its position and its speed, so it moves on at the same pace once the
    // hold is cleared.
    if (view_gbl->scroll_hold[i]) continue;
    // Moves one step per call, whatever time has passed: position 10 with speed -3 becomes 7.
    view_gbl->scroll_x[i] = (int16_t)(view_gbl->scroll_x[i] + view_gbl->scroll_speed_x[i]);
    view_gbl->scroll_y[i] = (int16_t)(view_gbl->scroll_y[i] + view_gbl->scroll_speed_y[i]);
  }
}

void xview_Set_View_Update_Function(VarnelViewUpdateFunction function) {
  if (view_gbl) view_gbl->update_function = function;
}

VarnelViewUpdateFunction xview_Get_View_Update_Function(void) {
  return view_gbl ? view_gbl->update_function : nullptr;
}

void xview_Clear_View_Update_Function(void) { xview_Set_View_Update_Function(nullptr); }

void xview_Refresh_View(void) {
  // Only raises the request; nothing here lowers it again.
  if (view_gbl) view_gbl->refresh = 1;
}

int16_t xview_Is_View_Erase(int16_t index) {
  VarnelView* v = xview_Frame_View(index);
  // Reduced to 0 or 1, so callers do not see the raw flag bit. The global erase switch is not
  // taken into account.
  return v ? (v->frame_flags[index] & VARNEL_VIEW_ERASE) != 0 : 0;
}

void xview_Enable_View_Erase(int16_t index) {
  if (VarnelView* v = xview_Frame_View(index)) v->frame_flags[index] |= VARNEL_VIEW_ERASE;
}

void xview_Disable_View_Erase(int16_t index) {
  if (VarnelView* v = xview_Frame_View(index)) v->frame_flags[index] &= (int16_t)~VARNEL_VIEW_ERASE;
}

void xview_Enable_Global_View_Erase(void) {
  // Separate from the per-frame erase bits, which keep their values; xview_Enable_All_View_Erase
  // sets both.
  if (view_gbl) view_gbl->global_erase = 1;
}

void xview_Disable_Global_View_Erase(void) {
  if (view_gbl) view_gbl->global_erase = 0;
}

void xview_Enable_All_View_Erase(void) {
  if (!view_gbl) return;
  view_gbl->global_erase = 1;
  for (int16_t& flags : view_gbl->frame_flags) flags |= VARNEL_VIEW_ERASE;
}

void xview_Disable_All_View_Erase(void) {
  if (!view_gbl) return;
  view_gbl->global_erase = 0;
  // Masks out the erase bit alone, so each frame's copy flag survives.
  for (int16_t& flags : view_gbl->frame_flags) flags &= (int16_t)~VARNEL_VIEW_ERASE;
}

int16_t xview_Is_View_Copy(int16_t index) {
  VarnelView* v = xview_Frame_View(index);
  return v ? (v->frame_flags[index] & VARNEL_VIEW_COPY) != 0 : 0;
}

void xview_Enable_View_Copy(int16_t index) {
  if (VarnelView* v = xview_Frame_View(index)) v->frame_flags[index] |= VARNEL_VIEW_COPY;
}

void xview_Disable_View_Copy(int16_t index) {
  if (VarnelView* v = xview_Frame_View(index)) v->frame_flags[index] &= (int16_t)~VARNEL_VIEW_COPY;
}

int32_t xview_Get_View_Time(void) { return view_gbl ? view_gbl->view_time : 0; }
void xview_ResetLegacySceneState(void) {}

