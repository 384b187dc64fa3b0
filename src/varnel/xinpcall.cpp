/*
 * Walks trees of inputs to deliver mouse and key events, make user calls and draw. Going down a
 * tree, each input's aligned and clipped rects become the parent rects for its children, starting
 * from the system frame when no parent is given. A press that an update function accepts may
 * capture the mouse; the file's static state then remembers the input and its rects, and later
 * event passes go straight to it until the button is released. Presses that nobody takes are
 * remembered too, so that a held button does not count as a new press. The event pass reads the
 * snapshot made by xio_Poll_Input, which has to run first.
 */
#include "varnel/xinpcall.h"

#include "varnel/xcanvas.h"
#include "varnel/xio.h"
#include "varnel/xtimer.h"

// input_user_gbl is non-null exactly while this is VARNEL_CAPTURE_LEFT or VARNEL_CAPTURE_RIGHT;
// the idle and ignored states hold no input.
static int16_t input_active_gbl;
static VarnelInput* input_user_gbl;
// Rects of the captured input as they were at the press. Moving the input during the capture does
// not change the rects or relative coordinates that its update function receives.
static VarnelRect input_frame_gbl;
static VarnelRect input_clip_gbl;

static const uint16_t kLive = VARNEL_INPUT_VISIBLE | VARNEL_INPUT_ACTIVE;

// Both bits are required: the default flags 0x13 give 0x03 and pass, while 0x11 (visible but
// inactive) gives 0x01 and fails.
static bool Live(const VarnelInput* input) { return (input->flags & kLive) == kLive; }

void xinpcall_Clear_Active_Input(void) {
  input_active_gbl = VARNEL_CAPTURE_IDLE;
  input_user_gbl = nullptr;
}

int16_t xinpcall_Get_Active_State(void) { return input_active_gbl; }
VarnelInput* xinpcall_Get_Active_Input(void) { return input_user_gbl; }

void xinpcall_Get_Input_Parent_Frame(const VarnelRect* parent_rect, const VarnelRect* parent_clip, VarnelRect* rect,
                                     VarnelRect* clip) {
  // Both rects are needed; if either is null, the other is disregarded and the system frame and
  // clip are used.
  if (parent_rect && parent_clip) {
    *rect = *parent_rect;
    *clip = *parent_clip;
  } else {
    xinput_Get_System_Input_Frame(rect);
    xinput_Get_System_Input_Clip(clip);
  }
}

// Works on copies, so input->frame keeps its unaligned value. Both outputs are written even when
// the result is 0, which KeyPass relies on.
int16_t xinpcall_Clip_Input_To_Frame(const VarnelInput* input, VarnelRect* rect, VarnelRect* clip) {
  VarnelRect aligned = input->frame;
  xrect_Allign_Rect(&aligned, rect, (int16_t)input->align_x, (int16_t)input->align_y);
  VarnelRect clipped = aligned;
  int16_t visible = xrect_Clip_Rect(&clipped, clip);
  *rect = aligned;
  *clip = clipped;
  return visible;
}

// The input's aligned and clipped rects in its parent's.
static bool Place(const VarnelInput* input, const VarnelRect& parent_rect, const VarnelRect& parent_clip,
                  VarnelRect* aligned, VarnelRect* clipped) {
  *aligned = parent_rect;
  *clipped = parent_clip;
  return xinpcall_Clip_Input_To_Frame(input, aligned, clipped) != 0;
}

static int16_t Call(VarnelInput* input, const VarnelRect& aligned, const VarnelRect& clip, uint16_t key, int16_t l,
                    int16_t r) {
  // An input without an update function counts as not having handled the event. The pointer is
  // passed relative to the aligned rect: pointer x 110 with left 100 arrives as 10.
  if (!input->update_function) return 0;
  return input->update_function(input, &aligned, &clip, key, l, r, (int16_t)(xio_Mouse_X() - aligned.left),
                                (int16_t)(xio_Mouse_Y() - aligned.top));
}

static void Deliver(int16_t l, int16_t r, bool end_capture) {
  VarnelInput* c = input_user_gbl;
  // The capture is still in place during the call and is dropped afterwards. Nothing reads c after
  // the call, so an update function may free its own input; FreeTree then clears the capture
  // itself.
  if (c) Call(c, input_frame_gbl, input_clip_gbl, 0, l, r);
  if (end_capture) xinpcall_Clear_Active_Input();
}

static bool Contains(const VarnelRect& rect) { return xrect_Point_In_Rect(&rect, xio_Mouse_X(), xio_Mouse_Y()); }

// The first live input whose clipped rect holds the pointer.
static VarnelInput* Hit(VarnelInput* list, const VarnelRect& prect, const VarnelRect& pclip, VarnelRect* aligned,
                        VarnelRect* clipped) {
  // The list is in descending z, so the first match is the topmost one. The two rects belong to
  // the returned input; after a null result they hold leftovers and must not be used.
  for (VarnelInput* input = list; input; input = input->next)
    if (Live(input) && Place(input, prect, pclip, aligned, clipped) && Contains(*clipped)) return input;
  return nullptr;
}

// Whether any input of the list, live or not, lies under the pointer.
static bool AnyUnderPointer(const VarnelInput* list, const VarnelRect& prect, const VarnelRect& pclip) {
  VarnelRect aligned, clipped;
  for (const VarnelInput* input = list; input; input = input->next)
    if (Place(input, prect, pclip, &aligned, &clipped) && Contains(clipped)) return true;
  return false;
}

static void HoverPass(VarnelInput* list, const VarnelRect& prect, const VarnelRect& pclip) {
  VarnelRect aligned, clipped;
  VarnelInput* input = Hit(list, prect, pclip, &aligned, &clipped);
  if (!input) return;
  // A child under the pointer takes the hover from its parent even when it
  // is hidden or inactive: the pass then finds no live child and nobody is
  // hovered. The parent does not stand in for a child it shows over.
  if (input->children && AnyUnderPointer(input->children, aligned, clipped)) {
    HoverPass(input->children, aligned, clipped);
    return;
  }
  // Key 0 with both buttons at VARNEL_BUTTON_NONE is what marks a hover event for the update
  // function.
  if (input->update_function && input->mouse_mode == VARNEL_MOUSE_HOVER) Call(input, aligned, clipped, 0, 0, 0);
}

// Swallows a press until its button is released. Leaving the idle state makes the next pass see
// the button as held, so the search is not repeated. If both buttons went down together, the right
// one decides the state.
static void IgnoreButton(int16_t r) {
  input_active_gbl = r == VARNEL_BUTTON_PRESSED ? VARNEL_CAPTURE_RIGHT_IGNORED : VARNEL_CAPTURE_LEFT_IGNORED;
  input_user_gbl = nullptr;
}

static void PressSearch(VarnelInput* list, const VarnelRect& prect, const VarnelRect& pclip, int16_t l, int16_t r) {
  VarnelRect aligned, clipped;
  VarnelInput* input = Hit(list, prect, pclip, &aligned, &clipped);
  if (!input) {
    IgnoreButton(r);
    return;
  }
  // An input with children does not receive the press itself, even where no child lies under the
  // pointer; the recursive call then marks the button as ignored.
  if (input->children) {
    // Whatever the children make of it, the press stays inside the list.
    PressSearch(input->children, aligned, clipped, l, r);
    return;
  }
  // The function is called only when the mode accepts mouse events; a return of 0 refuses the
  // press.
  if (!input->update_function || input->mouse_mode == VARNEL_MOUSE_NONE || !Call(input, aligned, clipped, 0, l, r)) {
    IgnoreButton(r);
    return;
  }
  bool right = r == VARNEL_BUTTON_PRESSED;
  // Press mode has had its one call above, so the rest of the press is swallowed instead of
  // captured.
  if (input->mouse_mode == VARNEL_MOUSE_PRESS) {
    IgnoreButton(r);
    return;
  }
  input_active_gbl = right ? VARNEL_CAPTURE_RIGHT : VARNEL_CAPTURE_LEFT;
  input_user_gbl = input;
  input_frame_gbl = aligned;
  input_clip_gbl = clipped;
}

// Returns whether the key was handled; consumes it when anything saw it.
static bool KeyPass(VarnelInput* list, const VarnelRect& prect, const VarnelRect& pclip, uint16_t key) {
  bool called = false, handled = false;
  for (VarnelInput* input = list; input && !handled; input = input->next) {
    // Skipping an input that is not live also skips its children.
    if (!Live(input)) continue;
    VarnelRect aligned, clipped;
    // The result is ignored on purpose of the key rules: keys do not depend on the pointer, so a
    // live input that is clipped away is still offered them.
    Place(input, prect, pclip, &aligned, &clipped);
    // A parent is offered the key before its children, and the first function to return non-zero
    // ends the search.
    if (input->update_function && input->key_mode) {
      called = true;
      handled = Call(input, aligned, clipped, key, 0, 0) != 0;
    }
    if (!handled && input->children) handled = KeyPass(input->children, aligned, clipped, key);
  }
  // Marks the key as taken, so the next pass does not offer it again even if it was refused. A key
  // that no function was called for stays free and is offered again while it lasts.
  if (called || handled) xio_Get_Key();
  return handled;
}

void xinpcall_Update_Inputs(VarnelInput* list) {
  VarnelRect prect, pclip;
  xinpcall_Get_Input_Parent_Frame(nullptr, nullptr, &prect, &pclip);
  const uint16_t down = xio_Any_Button(), released = xio_Any_Button_Release();
  // A reference, so changes made by xinpcall_Clear_Active_Input and IgnoreButton show up in s at
  // once.
  int16_t& s = input_active_gbl;

  // 1. Nothing pressed or held: keys and hovering.
  if (!down && !released && s == VARNEL_CAPTURE_IDLE) {
    uint16_t key = xio_Get_Free_Key();
    if (key && !xio_Is_Key_Taken()) KeyPass(list, prect, pclip, key);
    HoverPass(list, prect, pclip);
    return;
  }
  // 2. and 3. The left button.
  int16_t l = VARNEL_BUTTON_NONE;
  // Skipped during a right capture or an ignored right press, which leaves l at
  // VARNEL_BUTTON_NONE.
  if (s == VARNEL_CAPTURE_IDLE || s == VARNEL_CAPTURE_LEFT || s == VARNEL_CAPTURE_LEFT_IGNORED) {
    if (down & 1) {
      l = s == VARNEL_CAPTURE_IDLE ? VARNEL_BUTTON_PRESSED : VARNEL_BUTTON_HELD;
    } else if (released & 1) {
      if (s == VARNEL_CAPTURE_LEFT) {
        if (input_user_gbl) Deliver(VARNEL_BUTTON_RELEASED, VARNEL_BUTTON_NONE, true);
        else HoverPass(list, prect, pclip);
        xinpcall_Clear_Active_Input();
        return;
      }
      // A right button still down becomes the ignored one, so that it does not start a new press:
      // with down 2 and released 1, state 3 becomes 4.
      if (s == VARNEL_CAPTURE_LEFT_IGNORED) s = (down & 2) ? VARNEL_CAPTURE_RIGHT_IGNORED : VARNEL_CAPTURE_IDLE;
    }
    // The left button owns this state, so the right one is not looked at. An ignored press still
    // lets inputs be hovered, and a release-mode input hears nothing until its release.
    if (s == VARNEL_CAPTURE_LEFT || s == VARNEL_CAPTURE_LEFT_IGNORED) {
      if (!input_user_gbl) HoverPass(list, prect, pclip);
      else if (input_user_gbl->mouse_mode == VARNEL_MOUSE_HOLD || input_user_gbl->mouse_mode == VARNEL_MOUSE_HOVER)
        Deliver(l, VARNEL_BUTTON_NONE, false);
      return;
    }
  }
  // 4. The right button.
  int16_t r = VARNEL_BUTTON_NONE;
  if (down & 2) {
    r = s == VARNEL_CAPTURE_IDLE ? VARNEL_BUTTON_PRESSED : VARNEL_BUTTON_HELD;
  } else if (released & 2) {
    if (s == VARNEL_CAPTURE_RIGHT) r = VARNEL_BUTTON_RELEASED;
    else if (s == VARNEL_CAPTURE_RIGHT_IGNORED) s = (down & 1) ? VARNEL_CAPTURE_LEFT_IGNORED : VARNEL_CAPTURE_IDLE;
  }
  // 5. A captured input.
  if (input_user_gbl && r != VARNEL_BUTTON_PRESSED) {
    bool ends = r == VARNEL_BUTTON_PRESSED || r == VARNEL_BUTTON_RELEASED;
    if (input_user_gbl->mouse_mode == VARNEL_MOUSE_RELEASE) {
      if (ends) Deliver(l, r, true);
    } else if (input_user_gbl->mouse_mode == VARNEL_MOUSE_HOLD || input_user_gbl->mouse_mode == VARNEL_MOUSE_HOVER) {
      Deliver(l, r, ends);
    }
    return;
  }
  // 6. A new press, or hovering.
  if (l == VARNEL_BUTTON_PRESSED || r == VARNEL_BUTTON_PRESSED) PressSearch(list, prect, pclip, l, r);
  else HoverPass(list, prect, pclip);
}

void xinpcall_User_Inputs(VarnelInput* list, int32_t time) {
  for (VarnelInput* input = list; input;) {
    // Read before the call, because unlinking an input clears its next pointer and would cut the
    // walk short.
    VarnelInput* next = input->next;
    if (Live(input)) {
      if (input->user_function) input->user_function(input, time);
      xinpcall_User_Inputs(input->children, time);
    }
    input = next;
  }
}

static void DrawList(VarnelInput* list, const VarnelRect& prect, const VarnelRect& pclip, int16_t refresh) {
  for (VarnelInput* input = list; input; input = input->next) {
    xtimer_Often();
    VarnelRect aligned, clipped;
    if ((input->flags & VARNEL_INPUT_VISIBLE) && Place(input, prect, pclip, &aligned, &clipped)) {
      // A refresh passes down the tree: once a parent has it, its children are told to refresh as
      // well, whatever their own flags say.
      int16_t own = refresh || (input->flags & (VARNEL_INPUT_REFRESH | VARNEL_INPUT_REFRESHABLE));
      if (input->draw_function) {
        // The clip is set before each draw function and not restored here, so code that draws
        // after the pass must set its own.
        xcanvas_Set_Drawing_Canvas_Clip(&clipped);
        input->draw_function(input, &aligned, &clipped, own);
      }
      // Children are drawn after their parent and so appear over it, within its clipped rect.
      DrawList(input->children, aligned, clipped, own);
    }
    // Done for hidden and fully clipped inputs too, so their one-shot request is used up without a
    // draw.
    input->flags &= (uint16_t)~VARNEL_INPUT_REFRESH;
  }
}

void xinpcall_Draw_Inputs(VarnelInput* list, const VarnelRect* parent_rect, const VarnelRect* parent_clip,
                          int16_t refresh) {
  VarnelRect prect, pclip;
  xinpcall_Get_Input_Parent_Frame(parent_rect, parent_clip, &prect, &pclip);
  DrawList(list, prect, pclip, refresh);
}

void xinpcall_Draw_Input_Layer(VarnelInput* list, const VarnelRect* parent_rect, const VarnelRect* parent_clip,
                               int16_t refresh) {
  xinpcall_Draw_Inputs(list, parent_rect, parent_clip, refresh);
}
