/*
 * Creates, links and frees the inputs of the current view, and supplies the frame and clip that
 * the passes in xinpcall start from. Lists are singly linked and sorted by descending z as inputs
 * are inserted; the head of the system list lives in the current view, so changing the view
 * changes the list that these functions work on. Freeing an input frees its whole subtree and
 * drops a mouse capture held inside it.
 */
#include "varnel/xinput.h"

#include "varnel/xbitmap.h"
#include "varnel/xinpcall.h"
#include "varnel/xmemptr.h"
#include "varnel/xview.h"

static int16_t input_module_gbl;

// Returns the address of the view's head slot, so that callers can relink the list; null when
// there is no current view.
static VarnelInput** SystemHead(void) {
  VarnelView* view = xview_Get_Current_View();
  return view ? reinterpret_cast<VarnelInput**>(&view->system_inputs) : nullptr;
}

VarnelInput* xinput_Get_System_Inputs(void) {
  VarnelInput** head = SystemHead();
  return head ? *head : nullptr;
}

// Leaves children, id, data and the function pointers as they are, so the record must come from
// cleared memory, as NewInput provides.
void xinput_Init_Input(VarnelInput* input, const VarnelRect* rect, int16_t z) {
  if (!input) return;
  input->next = nullptr;
  if (rect) input->frame = *rect;
  else xrect_Clear_Rect(&input->frame);
  input->key_mode = 1;
  input->mouse_mode = VARNEL_MOUSE_RELEASE;
  input->z_input = z;
  // Includes the refresh bit, so the first draw call is told to refresh.
  input->flags = VARNEL_INPUT_DEFAULT_FLAGS;
  input->align_x = 0;
  input->align_y = 0;
}

void* xinput_Input_Tail(VarnelInput* input) { return input ? input + 1 : nullptr; }

static void Insert(VarnelInput** head, VarnelInput* input) {
  if (!head || !input) return;
  input->id = 0;
  // link points at the slot to fill, so the head needs no special case. The strict comparison
  // stops at an equal z: adding 3 to 5, 3, 1 gives 5, new 3, 3, 1.
  VarnelInput** link = head;
  while (*link && (*link)->z_input > input->z_input) link = &(*link)->next;
  input->next = *link;
  *link = input;
}

void xinput_Add_Input_To_System(VarnelInput** head, VarnelInput* input) { Insert(head, input); }

void xinput_Add_Input_To_Parent(VarnelInput* parent, VarnelInput* input) {
  if (parent) Insert(&parent->children, input);
}

// Returns the input that followed. Null means either that the input was last or that it was not in
// the list, where its next pointer stays untouched.
static VarnelInput* Unlink(VarnelInput** head, VarnelInput* input) {
  for (VarnelInput** link = head; link && *link; link = &(*link)->next) {
    if (*link == input) {
      VarnelInput* following = input->next;
      *link = following;
      input->next = nullptr;
      return following;
    }
  }
  return nullptr;
}

VarnelInput* xinput_Remove_Input_From_System(VarnelInput* input) { return Unlink(SystemHead(), input); }

VarnelInput* xinput_Remove_Input_From_Parent(VarnelInput* parent, VarnelInput* input) {
  return parent ? Unlink(&parent->children, input) : nullptr;
}

static VarnelInput* NewInput(const VarnelRect* rect, int16_t z, uint32_t extra) {
  auto* input =
      static_cast<VarnelInput*>(xmemptr_Alloc_Clear_System_Pointer((uint32_t)sizeof(VarnelInput) + extra));
  if (input) xinput_Init_Input(input, rect, z);
  return input;
}

// With neither a parent nor a current view, the input is returned unlinked and the caller has to
// keep track of it.
VarnelInput* xinput_Alloc_Input(VarnelInput* parent, const VarnelRect* rect, int16_t z, uint32_t extra) {
  VarnelInput* input = NewInput(rect, z, extra);
  if (!input) return nullptr;
  if (parent) Insert(&parent->children, input);
  else Insert(SystemHead(), input);
  return input;
}

// Without a parent the input stays out of the system list, as a dialog root must.
VarnelInput* xinput_Alloc_Dialog_Input(VarnelInput* parent, const VarnelRect* rect, int16_t z, uint32_t extra) {
  VarnelInput* input = NewInput(rect, z, extra);
  if (input && parent) Insert(&parent->children, input);
  return input;
}

void xinput_Free_Input_Data(VarnelInput* input) {
  if (!input) return;
  if (input->flags & VARNEL_INPUT_DISCARD_DATA) {
    xmemptr_Free_System_Pointer(input->data);
    xmemhdl_Free_Handle(input->data_handle);
  }
  // Cleared in both cases, so no stale reference remains if the input lives on.
  input->data = nullptr;
  input->data_handle = 0;
}

static void FreeTree(VarnelInput* input) {
  // Has to come before the record is freed, or the next event pass would deliver to a dead input.
  // Children go through this same function, so a capture deep in the tree is found too.
  if (input == xinpcall_Get_Active_Input()) xinpcall_Clear_Active_Input();
  xinput_Free_Inputs(input->children);
  xinput_Free_Input_Data(input);
  xmemptr_Free_System_Pointer(input);
}

void xinput_Free_Inputs(VarnelInput* first) {
  while (first) {
    VarnelInput* next = first->next;
    FreeTree(first);
    first = next;
  }
}

// Unlinks from the system list only. A child must first go through
// xinput_Remove_Input_From_Parent, or its parent keeps a pointer to freed memory.
void xinput_Free_Input(VarnelInput* input) {
  if (!input) return;
  Unlink(SystemHead(), input);
  FreeTree(input);
}

void xinput_Free_Input_Lists(void) {
  VarnelInput** head = SystemHead();
  if (!head) return;
  // The list is detached before it is freed, so the view does not point at dying inputs meanwhile.
  VarnelInput* first = *head;
  *head = nullptr;
  xinput_Free_Inputs(first);
}

// With dialogs open, this is the root of the last one in the chain, not its list of controls;
// otherwise it is the first system input.
VarnelInput* xinput_Get_Active_Input_List(void) {
  VarnelView* view = xview_Get_Current_View();
  if (!view) return nullptr;
  VarnelInput* dialog = static_cast<VarnelInput*>(view->dialogs);
  if (!dialog) return static_cast<VarnelInput*>(view->system_inputs);
  while (dialog->next) dialog = dialog->next;
  return dialog;
}

void xinput_Create_Input_Module(void) { input_module_gbl = 1; }
void xinput_Destroy_Input_Module(void) { input_module_gbl = 0; }

void xinput_Set_System_Input_Frame(const VarnelRect* rect) {
  VarnelView* view = xview_Get_Current_View();
  if (view && rect) view->input_frame = *rect;
}

static bool VgaCompatible(void) { return (xbitmap_Get_Video_Flags() & VARNEL_VIDEO_VGA_COMPATIBLE) != 0; }

void xinput_Get_System_Input_Frame(VarnelRect* out) {
  if (!out) return;
  VarnelView* view = xview_Get_Current_View();
  // A VGA-compatible mode gives a fixed 320 by 200 frame, with or without a view, and overrides
  // the view's own.
  if (VgaCompatible()) xrect_Set_Rect(out, 0, 0, 320, 200);
  else if (view) *out = view->input_frame;
  else xrect_Clear_Rect(out);
}

void xinput_Get_System_Input_Clip(VarnelRect* out) {
  if (!out) return;
  VarnelView* view = xview_Get_Current_View();
  if (VgaCompatible()) {
    xrect_Set_Rect(out, 0, 0, 320, 200);
  } else if (view) {
    *out = view->input_frame;
    // The clip is the part of the input frame that also lies inside the view's clip frame.
    xrect_Clip_Rect(out, &view->clip_frame);
  } else {
    xrect_Clear_Rect(out);
  }
}

void xinput_Update_System_Inputs(void) { xinpcall_Update_Inputs(xinput_Get_System_Inputs()); }
void xinput_User_System_Inputs(int32_t time) { xinpcall_User_Inputs(xinput_Get_System_Inputs(), time); }

void xinput_Draw_System_Inputs(void) {
  VarnelView* view = xview_Get_Current_View();
  if (!view) return;
  xinpcall_Draw_Inputs(xinput_Get_System_Inputs(), nullptr, nullptr, view->refresh_inputs);
  // One call to xinput_Refresh_System_Inputs therefore serves a single draw pass.
  view->refresh_inputs = 0;
}

void xinput_Refresh_System_Inputs(void) {
  if (VarnelView* view = xview_Get_Current_View()) view->refresh_inputs = 1;
}
