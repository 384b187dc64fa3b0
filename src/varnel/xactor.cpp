/*
 * Keeps the linked list of actors and the registry of actor types, and runs the actors' update,
 * user and draw callbacks. The list is held in descending plane order and drawn from its head, so
 * actors on lower planes are drawn later, over those on higher ones. Changing a plane only marks
 * the order as stale; xactor_Check_Actor_ZPlanes must run before the new order shows. Type entries
 * supply the frame and state functions that general code looks up by an actor's type. An actor's
 * data handles are freed with it only while its discard flag is set.
 */
#include "varnel/xactor.h"

#include <cstdlib>
#include <cstring>

#include "varnel/xcanvas.h"
#include "varnel/xmemptr.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

static VarnelActor* actor_list_gbl;
// Newest entry first; searches stop at the first match.
static VarnelActorType* actor_type_gbl;
// Set when a listed actor changes plane, cleared by the check that sorts the list.
static int16_t zplane_build_gbl;

// Frees the type entries but only forgets the actors, so those still needing release must be freed
// before this call. Actor types have to be registered again afterwards.
void xactor_Create_Actor_Module(void) {
  actor_list_gbl = nullptr;
  while (actor_type_gbl) {
    VarnelActorType* next = actor_type_gbl->next;
    xmemptr_Free_System_Pointer(actor_type_gbl);
    actor_type_gbl = next;
  }
  zplane_build_gbl = 0;
}

void xactor_Destroy_Actor_Module(void) {}

int16_t xactor_Create_Actor_Type(uint32_t type, VarnelActorFrameFunction frame_function,
                                 VarnelActorStateFunction state_function) {
  VarnelActorType* entry = static_cast<VarnelActorType*>(xmemptr_Alloc_Clear_System_Pointer(sizeof(VarnelActorType)));
  if (!entry) return 0;
  entry->type = type;
  entry->frame_function = frame_function;
  entry->state_function = state_function;
  // Entries go in at the front, so registering a type twice makes the newer one hide the older
  // until it is destroyed. xactor_Ensure_Actor_Type avoids such duplicates.
  entry->next = actor_type_gbl;
  actor_type_gbl = entry;
  return 1;
}

void xactor_Destroy_Actor_Type(uint32_t type) {
  // Walking the links rather than the entries lets the head be removed like any other entry. Only
  // the first match goes.
  for (VarnelActorType** link = &actor_type_gbl; *link; link = &(*link)->next) {
    if ((*link)->type != type) continue;
    VarnelActorType* entry = *link;
    *link = entry->next;
    xmemptr_Free_System_Pointer(entry);
    return;
  }
}

// An existing entry is kept as it is, even when the functions passed here differ from its own.
int16_t xactor_Ensure_Actor_Type(uint32_t type, VarnelActorFrameFunction frame_function,
                                 VarnelActorStateFunction state_function) {
  if (xactor_Find_Actor_Type(type)) return 1;
  return xactor_Create_Actor_Type(type, frame_function, state_function) ? 1 : 0;
}

VarnelActorType* xactor_Find_Actor_Type(uint32_t type) {
  for (VarnelActorType* entry = actor_type_gbl; entry; entry = entry->next)
    if (entry->type == type) return entry;
  return nullptr;
}

// Unlike xactor_Create_Actor_Module this keeps the registered types. The actors are dropped from
// the list, not freed.
void xactor_ResetSceneState(void) {
  actor_list_gbl = nullptr;
  zplane_build_gbl = 0;
}

VarnelActor* xactor_Ask_Actor_List(void) { return actor_list_gbl; }

int16_t xactor_Add_Actor_To_System(VarnelActor* actor) {
  if (!actor) return 0;
  // The new actor goes in front of others on the same plane: adding plane 3 to a list of 5, 3, 3
  // puts it right after the 5. It is therefore drawn before its equals. The actor must not be in
  // the list already, since its next pointer is overwritten.
  VarnelActor** link = &actor_list_gbl;
  while (*link && (*link)->z_plane > actor->z_plane) link = &(*link)->next;
  actor->next = *link;
  *link = actor;
  actor->tag = 0;
  return 0;
}

// Unlinks without freeing, and returns the actor that followed so that a caller can go on from
// there. Null means that it was the last one or was not in the list.
VarnelActor* xactor_Free_Actor_From_System(VarnelActor* actor) {
  if (!actor) return nullptr;
  for (VarnelActor** link = &actor_list_gbl; *link; link = &(*link)->next) {
    if (*link != actor) continue;
    *link = actor->next;
    VarnelActor* following = actor->next;
    actor->next = nullptr;
    return following;
  }
  return nullptr;
}

// Only the searched name is folded to lower case, because xactor_Set_Actor_Name stores names
// folded. A stored name may fill all 8 bytes with no terminator, so a longer search name matches
// on its first 8 characters.
static bool NameMatches(const char stored[8], const char* name) {
  for (int i = 0; i < 8; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (stored[i] != c) return false;
    // Both names end here, so they are equal.
    if (c == 0) return true;
  }
  return true;
}

VarnelActor* xactor_Find_Actor(uint32_t type, const char* name) {
  if (!name) return nullptr;
  for (VarnelActor* a = actor_list_gbl; a; a = a->next)
    if (a->type == type && NameMatches(a->name, name)) return a;
  return nullptr;
}

VarnelActor* xactor_Alloc_Actor(uint32_t extra) {
  // Keeps the sum of both sizes within the positive 32-bit range, so it cannot wrap to a small
  // block.
  if (extra > 0x7fffffffu - sizeof(VarnelActor)) return nullptr;
  VarnelActor* actor = static_cast<VarnelActor*>(xmemptr_Alloc_Clear_System_Pointer((uint32_t)sizeof(VarnelActor) + extra));
  if (!actor) return nullptr;
  // The block starts zeroed, so only nonzero defaults are set. A stop time of -1 is not reached by
  // view times that count up from zero, and scale 256 is full size.
  actor->stop_time = -1;
  actor->flags = VARNEL_ACTOR_DEFAULT_FLAGS;
  actor->color = 15;
  actor->scale_x = actor->scale_y = 256;
  actor->prev_scale_x = actor->prev_scale_y = 256;
  actor->film_index = -1;
  return actor;
}

int16_t xactor_Free_Actor_Data(VarnelActor* actor) {
  if (!actor) return 0;
  // Without the discard flag the handles belong to someone else and are only forgotten below.
  if (actor->flags & VARNEL_ACTOR_DISCARD) {
    if (actor->data > 0) xmemhdl_Free_Handle(actor->data);
    if (actor->array > 0) {
      const VarnelHandle* frames = static_cast<const VarnelHandle*>(xmemhdl_Lock_Handle(actor->array));
      // The loop is bound by the real size of the array block as well as by frame_count, so a
      // count that is too high cannot read past it. The frames go before the array that lists
      // them.
      int32_t held = (int32_t)(xmemhdl_Get_Handle_Size(actor->array) / sizeof(VarnelHandle));
      for (int32_t i = 0; frames && i < actor->frame_count && i < held; ++i)
        if (frames[i] > 0) xmemhdl_Free_Handle(frames[i]);
      xmemhdl_Free_Handle(actor->array);
    }
  }
  // Cleared in both cases, so a second call finds nothing to free.
  actor->data = 0;
  actor->array = 0;
  actor->frame_count = 0;
  return 0;
}

// The extra pointer and handle are freed whatever the discard flag says. The actor is not unlinked
// here, so one that is in the system list must be taken out first, as xactor_Free_Actors does.
void xactor_Free_Actor(VarnelActor* actor) {
  if (!actor) return;
  xactor_Free_Actor_Data(actor);
  if (actor->extra_pointer) xmemptr_Free_System_Pointer(actor->extra_pointer);
  if (actor->extra_handle > 0) xmemhdl_Free_Handle(actor->extra_handle);
  xmemptr_Free_System_Pointer(actor);
}

void xactor_Free_Actors(VarnelActor* first) {
  while (first) {
    // Read first, because unlinking clears the next pointer and freeing ends the actor.
    VarnelActor* next = first->next;
    xactor_Free_Actor_From_System(first);
    xactor_Free_Actor(first);
    first = next;
  }
}

void xactor_Copy_Actor_Data(VarnelActor* actor, const VarnelActor* source) {
  if (!actor || !source) return;
  // The old data must go while the discard flag still tells whether this actor owns it. Clearing
  // the flag afterwards leaves the shared handles with the source, so the copy must not be used
  // once the source's data is freed.
  xactor_Free_Actor_Data(actor);
  actor->flags &= (uint16_t)~VARNEL_ACTOR_DISCARD;
  // The ninth byte guarantees a terminator, as a stored name can use all 8.
  char name[9] = {};
  std::memcpy(name, source->name, 8);
  xactor_Set_Actor_Name(actor, source->type, name);
  actor->data = source->data;
  actor->array = source->array;
  actor->frame_count = source->frame_count;
  actor->bounds = source->bounds;
  actor->width = source->width;
  actor->height = source->height;
}

void xactor_Update_Actors(int32_t view_time) {
  for (VarnelActor* a = actor_list_gbl; a;) {
    // Taken before the callback, so an actor may remove itself during its update.
    VarnelActor* next = a->next;
    // Start and stop act only on the call whose time equals them exactly. Equal start and stop
    // times leave the actor off, and the update function is not run on the call that starts or
    // stops it.
    if (view_time == a->start_time) {
      if (view_time == a->stop_time)
        a->flags &= (uint16_t)~(VARNEL_ACTOR_VISIBLE | VARNEL_ACTOR_ACTIVE);
      else
        a->flags |= VARNEL_ACTOR_VISIBLE | VARNEL_ACTOR_ACTIVE;
    } else if (view_time == a->stop_time) {
      a->flags &= (uint16_t)~(VARNEL_ACTOR_VISIBLE | VARNEL_ACTOR_ACTIVE);
    } else if (a->update_function && (a->flags & VARNEL_ACTOR_ACTIVE)) {
      a->update_function(a);
    }
    a = next;
  }
}

void xactor_User_Actors(int32_t view_time) {
  for (VarnelActor* a = actor_list_gbl; a;) {
    VarnelActor* next = a->next;
    // Runs for hidden and inactive actors too; only a missing function skips the call.
    if (a->user_function) a->user_function(a, view_time);
    a = next;
  }
}

// However many planes have changed since the last call, the list is sorted once.
void xactor_Check_Actor_ZPlanes(void) {
  if (!zplane_build_gbl) return;
  zplane_build_gbl = 0;
  xactor_Sort_Actor_ZPlanes();
}

// Insertion sort that relinks the actors in place. Each goes behind those already on its plane, so
// equal planes keep their order.
void xactor_Sort_Actor_ZPlanes(void) {
  VarnelActor* rest = actor_list_gbl;
  VarnelActor* sorted = nullptr;
  while (rest) {
    VarnelActor* a = rest;
    rest = rest->next;
    VarnelActor** link = &sorted;
    while (*link && (*link)->z_plane >= a->z_plane) link = &(*link)->next;
    a->next = *link;
    *link = a;
  }
  actor_list_gbl = sorted;
}

// Draws the chain once for each view frame that is not empty. With no current view nothing is
// drawn, but one-time refresh requests are still cleared.
void xactor_Draw_Actors(VarnelActor* first, int16_t refresh_all) {
  VarnelView* view = xview_Get_Current_View();
  if (view) {
    for (int16_t index = 0; index < VARNEL_VIEW_FRAMES; ++index) {
      const VarnelRect& view_frame = view->frames[index];
      if (xrect_Empty_Rect(&view_frame)) continue;
      for (VarnelActor* a = first; a;) {
        VarnelActor* next = a->next;
        xtimer_Often();
        VarnelRect placed, clipped;
        if (a->draw_function && (a->flags & VARNEL_ACTOR_VISIBLE) &&
            xviewadd_Clip_Object_To_View(index, a->z_plane, &a->frame, &placed, &clipped)) {
          xcanvas_Set_Drawing_Canvas_Clip(&clipped);
          // The frame's top left corner maps to that of the view frame: with the view at 10, the
          // frame at 20 and the actor at 25, x becomes 15.
          int16_t x = (int16_t)(view_frame.left + a->x - a->frame.left);
          int16_t y = (int16_t)(view_frame.top + a->y - a->frame.top);
          // Any nonzero value asks for a redraw, whether it comes from the whole view or from
          // either of the actor's flags.
          a->draw_function(a, &view_frame, &clipped, x, y,
                           (int16_t)(refresh_all | (a->flags & (VARNEL_ACTOR_REFRESHABLE | VARNEL_ACTOR_REFRESH))));
        }
        a = next;
      }
    }
  }
  // Cleared only after all view frames, so that each of them sees the request. The chain is walked
  // again from first, which must still be valid after the callbacks.
  for (VarnelActor* a = first; a; a = a->next) a->flags &= (uint16_t)~VARNEL_ACTOR_REFRESH;
}

void xactor_Draw_System_Actors(void) {
  VarnelView* view = xview_Get_Current_View();
  int16_t refresh = view ? view->refresh_actors : 0;
  xactor_Draw_Actors(actor_list_gbl, refresh);
  // Makes a request from xactor_Refresh_Actors last for one drawing pass.
  if (view) view->refresh_actors = 0;
}

void xactor_Refresh_Actors(void) {
  VarnelView* view = xview_Get_Current_View();
  if (view) view->refresh_actors = 1;
}

// Visibility alone does not make xactor_Update_Actors run the update function; that takes the
// active flag.
void xactor_Show_Actor(VarnelActor* a) {
  if (a) a->flags |= VARNEL_ACTOR_VISIBLE;
}
void xactor_Hide_Actor(VarnelActor* a) {
  if (a) a->flags &= (uint16_t)~VARNEL_ACTOR_VISIBLE;
}
// Returns the raw flag bit rather than 1, so compare it with zero.
uint16_t xactor_Is_Actor_Visible(const VarnelActor* a) { return a->flags & VARNEL_ACTOR_VISIBLE; }
// This and the other flag calls without a null test need a valid actor.
void xactor_Activate_Actor(VarnelActor* a) { a->flags |= VARNEL_ACTOR_ACTIVE; }
void xactor_Deactivate_Actor(VarnelActor* a) { a->flags &= (uint16_t)~VARNEL_ACTOR_ACTIVE; }
int16_t xactor_Is_Actor_Active(const VarnelActor* a) { return (a->flags & VARNEL_ACTOR_ACTIVE) ? 1 : 0; }
void xactor_Start_Actor(VarnelActor* a) { a->flags |= VARNEL_ACTOR_VISIBLE | VARNEL_ACTOR_ACTIVE; }
void xactor_Stop_Actor(VarnelActor* a) { a->flags &= (uint16_t)~(VARNEL_ACTOR_VISIBLE | VARNEL_ACTOR_ACTIVE); }
// Hands the data and array handles to the actor, which then frees them in xactor_Free_Actor_Data.
void xactor_Discard_Actor_Data(VarnelActor* a) { a->flags |= VARNEL_ACTOR_DISCARD; }
void xactor_Non_Discard_Actor_Data(VarnelActor* a) { a->flags &= (uint16_t)~VARNEL_ACTOR_DISCARD; }
int16_t xactor_Is_Discard_Actor_Data(const VarnelActor* a) { return (a->flags & VARNEL_ACTOR_DISCARD) ? 1 : 0; }
void xactor_Dirty_Actor(VarnelActor* a) { a->flags |= VARNEL_ACTOR_DIRTY; }
void xactor_Non_Dirty_Actor(VarnelActor* a) { a->flags &= (uint16_t)~VARNEL_ACTOR_DIRTY; }
int16_t xactor_Is_Actor_Dirty(const VarnelActor* a) { return (a->flags & VARNEL_ACTOR_DIRTY) ? 1 : 0; }
// Lasts until it is taken back, while the flag set by xactor_Refresh_Actor is cleared at the end
// of the next xactor_Draw_Actors that covers the actor.
void xactor_Refreshable_Actor(VarnelActor* a) { a->flags |= VARNEL_ACTOR_REFRESHABLE; }
void xactor_Non_Refreshable_Actor(VarnelActor* a) {
  if (a) a->flags &= (uint16_t)~VARNEL_ACTOR_REFRESHABLE;
}
uint16_t xactor_Is_Actor_Refreshable(const VarnelActor* a) { return a->flags & VARNEL_ACTOR_REFRESHABLE; }
void xactor_Refresh_Actor(VarnelActor* a) {
  if (a) a->flags |= VARNEL_ACTOR_REFRESH;
}
void xactor_Non_Refresh_Actor(VarnelActor* a) {
  if (a) a->flags &= (uint16_t)~VARNEL_ACTOR_REFRESH;
}
uint16_t xactor_Is_Actor_Refresh(const VarnelActor* a) { return a->flags & VARNEL_ACTOR_REFRESH; }
void xactor_Set_Actor_Render_Capture_Hidden(VarnelActor* a, int16_t hidden) {
  if (!a) return;
  if (hidden)
    a->flags |= VARNEL_ACTOR_CAPTURE_HIDDEN;
  else
    a->flags &= (uint16_t)~VARNEL_ACTOR_CAPTURE_HIDDEN;
}
void xactor_Set_Actor_Flag1(VarnelActor* a) { a->flags |= VARNEL_ACTOR_FLAG1; }
void xactor_Clear_Actor_Flag1(VarnelActor* a) { a->flags &= (uint16_t)~VARNEL_ACTOR_FLAG1; }
uint16_t xactor_Is_Actor_Flag1(const VarnelActor* a) { return a->flags & VARNEL_ACTOR_FLAG1; }
void xactor_Set_Actor_Flag2(VarnelActor* a) { a->flags |= VARNEL_ACTOR_FLAG2; }
void xactor_Clear_Actor_Flag2(VarnelActor* a) { a->flags &= (uint16_t)~VARNEL_ACTOR_FLAG2; }
int16_t xactor_Is_Actor_Flag2(const VarnelActor* a) { return (a->flags & VARNEL_ACTOR_FLAG2) ? 1 : 0; }

// Sets the type as well. The name is cut to 8 characters, folded to lower case and padded with
// zeros, which xactor_Find_Actor relies on; a null name leaves it blank.
void xactor_Set_Actor_Name(VarnelActor* actor, uint32_t type, const char* name) {
  if (!actor) return;
  actor->type = type;
  std::memset(actor->name, 0, sizeof actor->name);
  for (int i = 0; name && i < 8 && name[i]; ++i) {
    char c = name[i];
    actor->name[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
  }
}

void xactor_Set_Actor_Frame(VarnelActor* a, const VarnelRect* r) {
  if (r) a->frame = *r;
}
void xactor_Get_Actor_Frame(const VarnelActor* a, VarnelRect* out) {
  if (out) *out = a->frame;
}
void xactor_Set_Actor_Bounds(VarnelActor* a, const VarnelRect* r) {
  if (r) a->bounds = *r;
}
void xactor_Get_Actor_Bounds(const VarnelActor* a, VarnelRect* out) {
  if (out) *out = a->bounds;
}
void xactor_Set_Actor_Frame_Speed(VarnelActor* a, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  xrect_Set_Rect(&a->frame_speed, left, top, right, bottom);
}
void xactor_Get_Actor_Frame_Speed(const VarnelActor* a, int16_t* left, int16_t* top, int16_t* right,
                                  int16_t* bottom) {
  if (left) *left = a->frame_speed.left;
  if (top) *top = a->frame_speed.top;
  if (right) *right = a->frame_speed.right;
  if (bottom) *bottom = a->frame_speed.bottom;
}

// Moves the previous position along and zeroes the step, so a direct placement does not look like
// movement.
void xactor_Set_Actor_Pos(VarnelActor* a, int16_t x, int16_t y, int16_t x_fraction, int16_t y_fraction) {
  a->x = x;
  a->y = y;
  a->x_fraction = x_fraction;
  a->y_fraction = y_fraction;
  a->prev_x = x;
  a->prev_y = y;
  a->step_x = a->step_y = 0;
}
void xactor_Get_Actor_Pos(const VarnelActor* a, int16_t* x, int16_t* y, int16_t* x_fraction, int16_t* y_fraction) {
  if (x) *x = a->x;
  if (y) *y = a->y;
  if (x_fraction) *x_fraction = a->x_fraction;
  if (y_fraction) *y_fraction = a->y_fraction;
}
void xactor_Set_Actor_Speed(VarnelActor* a, int16_t sx, int16_t sy, int16_t fx, int16_t fy) {
  a->speed_x = sx;
  a->speed_y = sy;
  a->speed_x_fraction = fx;
  a->speed_y_fraction = fy;
}
void xactor_Get_Actor_Speed(const VarnelActor* a, int16_t* sx, int16_t* sy, int16_t* fx, int16_t* fy) {
  if (sx) *sx = a->speed_x;
  if (sy) *sy = a->speed_y;
  if (fx) *fx = a->speed_x_fraction;
  if (fy) *fy = a->speed_y_fraction;
}
void xactor_Set_Actor_Size(VarnelActor* a, int16_t width, int16_t height) {
  a->width = width;
  a->height = height;
}
void xactor_Get_Actor_Size(const VarnelActor* a, int16_t* width, int16_t* height) {
  if (width) *width = a->width;
  if (height) *height = a->height;
}
// Halves round toward zero: x 10 with width 5 gives 12. The image's own offset is not counted.
void xactor_Get_Actor_Center(const VarnelActor* a, int16_t* x, int16_t* y) {
  if (x) *x = (int16_t)(a->x + a->width / 2);
  if (y) *y = (int16_t)(a->y + a->height / 2);
}
// Leaves the list as it is until xactor_Check_Actor_ZPlanes runs.
void xactor_Set_Actor_ZPlane(VarnelActor* a, int16_t z) {
  a->z_plane = z;
  zplane_build_gbl = 1;
}
int16_t xactor_Get_Actor_ZPlane(const VarnelActor* a) { return a->z_plane; }
void xactor_Set_Actor_Time(VarnelActor* a, int32_t start, int32_t stop) {
  a->start_time = start;
  a->stop_time = stop;
}
void xactor_Get_Actor_Time(const VarnelActor* a, int32_t* start, int32_t* stop) {
  if (start) *start = a->start_time;
  if (stop) *stop = a->stop_time;
}
// A state function registered for the type takes over completely, including whether the fields are
// written; otherwise they are stored as given and 0 is returned.
int16_t xactor_Set_Actor_State(VarnelActor* a, int16_t state, int16_t fraction) {
  VarnelActorType* t = xactor_Find_Actor_Type(a->type);
  if (t && t->state_function) return t->state_function(a, state, fraction);
  a->state = state;
  a->state_fraction = fraction;
  return 0;
}
void xactor_Get_Actor_State(const VarnelActor* a, int16_t* state, int16_t* fraction) {
  if (state) *state = a->state;
  if (fraction) *fraction = a->state_fraction;
}
void xactor_Set_Actor_State_Speed(VarnelActor* a, int16_t speed, int16_t fraction) {
  a->state_speed = speed;
  a->state_speed_fraction = fraction;
}
void xactor_Get_Actor_State_Speed(const VarnelActor* a, int16_t* speed, int16_t* fraction) {
  if (speed) *speed = a->state_speed;
  if (fraction) *fraction = a->state_speed_fraction;
}
void xactor_Set_Actor_Color(VarnelActor* a, int16_t color, int16_t color2) {
  a->color = color;
  a->color2 = color2;
}
void xactor_Get_Actor_Color(const VarnelActor* a, int16_t* color, int16_t* color2) {
  if (color) *color = a->color;
  if (color2) *color2 = a->color2;
}
// Uses the same field as xactor_Set_Actor_Color, which does not set the remap flag. Clearing the
// remap leaves the colour in place.
void xactor_Set_Actor_Remap_Color(VarnelActor* a, int16_t color) {
  a->color = color;
  a->flags |= VARNEL_ACTOR_REMAP;
}
void xactor_Clear_Actor_Remap_Color(VarnelActor* a) { a->flags &= (uint16_t)~VARNEL_ACTOR_REMAP; }
int16_t xactor_Get_Actor_Remap_Color(const VarnelActor* a) { return a->color; }
// In 1/256 steps: 512 doubles and 128 halves. The previous scale follows at the next
// xactor_Move_Actor.
void xactor_Set_Actor_Scale(VarnelActor* a, int16_t sx, int16_t sy) {
  a->scale_x = sx;
  a->scale_y = sy;
}
void xactor_Get_Actor_Scale(const VarnelActor* a, int16_t* sx, int16_t* sy) {
  if (sx) *sx = a->scale_x;
  if (sy) *sy = a->scale_y;
}
// Replaces both directions at once, so passing zero removes an earlier flip.
void xactor_Set_Actor_Flip(VarnelActor* a, int16_t horizontal, int16_t vertical) {
  a->flags = (uint16_t)((a->flags & ~(VARNEL_ACTOR_FLIP_H | VARNEL_ACTOR_FLIP_V)) | (horizontal ? VARNEL_ACTOR_FLIP_H : 0) |
                        (vertical ? VARNEL_ACTOR_FLIP_V : 0));
}
uint16_t xactor_Get_Actor_Flip(const VarnelActor* a) { return a->flags & (VARNEL_ACTOR_FLIP_H | VARNEL_ACTOR_FLIP_V); }
// The old handle is not freed. If the discard flag is set, the new one will be freed with the
// actor.
void xactor_Set_Actor_Data(VarnelActor* a, VarnelHandle data) { a->data = data; }
VarnelHandle xactor_Get_Actor_Data(const VarnelActor* a) { return a->data; }
void xactor_Set_Actor_Array(VarnelActor* a, VarnelHandle array) { a->array = array; }
VarnelHandle xactor_Get_Actor_Array(const VarnelActor* a) { return a->array; }

VarnelHandle xactor_Get_Actor_Array_Data(const VarnelActor* a, int16_t index) {
  if (!a || a->array <= 0 || index < 0) return 0;
  // The limit comes from the block size, not from frame_count.
  if ((uint32_t)index >= xmemhdl_Get_Handle_Size(a->array) / sizeof(VarnelHandle)) return 0;
  const VarnelHandle* frames = static_cast<const VarnelHandle*>(xmemhdl_Lock_Handle(a->array));
  return frames ? frames[index] : 0;
}

void xactor_Set_Actor_Draw_Function(VarnelActor* a, VarnelActorDrawFunction f) { a->draw_function = f; }
VarnelActorDrawFunction xactor_Get_Actor_Draw_Function(const VarnelActor* a) { return a->draw_function; }
void xactor_Set_Actor_Update_Function(VarnelActor* a, VarnelActorUpdateFunction f) { a->update_function = f; }
VarnelActorUpdateFunction xactor_Get_Actor_Update_Function(const VarnelActor* a) { return a->update_function; }
void xactor_Set_Actor_User_Function(VarnelActor* a, VarnelActorUserFunction f) { a->user_function = f; }
VarnelActorUserFunction xactor_Get_Actor_User_Function(const VarnelActor* a) { return a->user_function; }

void xactor_Get_Actor_Offset(VarnelActor* a, int16_t* x, int16_t* y) {
  // An actor whose type has no frame function gets offset 0, 0.
  VarnelRect r{};
  VarnelActorType* t = xactor_Find_Actor_Type(a->type);
  if (t && t->frame_function) t->frame_function(a, &r);
  if (x) *x = r.left;
  if (y) *y = r.top;
}

// Gives the rect relative to the actor's position and at full size, since the scale is not
// applied. Types without a frame function use the stored width and height.
void xactor_Get_Actor_Base_Rect(VarnelActor* a, VarnelRect* out) {
  if (!out) return;
  VarnelActorType* t = xactor_Find_Actor_Type(a->type);
  if (!t || !t->frame_function) {
    xrect_Set_Rect(out, 0, 0, a->width, a->height);
    return;
  }
  VarnelRect r{};
  t->frame_function(a, &r);
  if ((a->type == VARNEL_ACTOR_ANIM || a->type == VARNEL_ACTOR_DELT) && !xrect_Empty_Rect(&r)) {
    const VarnelRect& b = a->bounds;
    if (a->flags & VARNEL_ACTOR_FLIP_H) {
      // Same mirroring as the flipped drawing, but with exclusive edges and so without the -1:
      // bounds 0 to 10 turn 2 to 5 into 5 to 8. The new left is held aside because r.left is still
      // needed for the right edge.
      int16_t left = (int16_t)(b.left + b.right - r.right);
      r.right = (int16_t)(b.left + b.right - r.left);
      r.left = left;
    }
    if (a->flags & VARNEL_ACTOR_FLIP_V) {
      int16_t top = (int16_t)(b.top + b.bottom - r.bottom);
      r.bottom = (int16_t)(b.top + b.bottom - r.top);
      r.top = top;
    }
  }
  *out = r;
}

void xactor_Get_Actor_Rect(VarnelActor* a, VarnelRect* out) {
  xactor_Get_Actor_Base_Rect(a, out);
  if (out) xrect_Offset_Rect(out, a->x, a->y);
}

// The same mapping as in xactor_Draw_Actors. Without a view frame the outputs stay untouched.
void xactor_Get_Actor_Relative_XY(const VarnelActor* a, const VarnelRect* view_frame, int16_t* x, int16_t* y) {
  if (!view_frame) return;
  if (x) *x = (int16_t)(view_frame->left + a->x - a->frame.left);
  if (y) *y = (int16_t)(view_frame->top + a->y - a->frame.top);
}

void xactor_Clip_Actor_To_Actor(VarnelActor* a, const VarnelActor* other) {
  if (a && other) xrect_Clip_Rect(&a->frame, &other->frame);
}

// One axis of a movement step: whole pixels plus a 1/256 fraction whose
// remainder keeps the sign of the sum.
static void Step(int16_t& position, int16_t& fraction, int16_t speed, int16_t speed_fraction) {
  int16_t sum = (int16_t)(fraction + speed_fraction);
  // Division rounds toward zero, so both directions behave alike: 200 + 100 = 300 gives one pixel
  // and leaves 44, and -300 gives minus one and leaves -44.
  int16_t whole = (int16_t)(sum / 256);
  position = (int16_t)(position + speed + whole);
  fraction = (sum > 255 || sum < -255) ? (int16_t)(sum - 256 * whole) : sum;
}

// The old scale and position are saved before the move. The step records only the whole-pixel
// speed, so a pixel carried over from the fraction shows up in x but not in step_x.
void xactor_Move_Actor(VarnelActor* a) {
  a->prev_scale_x = a->scale_x;
  a->prev_scale_y = a->scale_y;
  a->prev_x = a->x;
  a->prev_y = a->y;
  a->step_x = a->speed_x;
  a->step_y = a->speed_y;
  Step(a->x, a->x_fraction, a->speed_x, a->speed_x_fraction);
  Step(a->y, a->y_fraction, a->speed_y, a->speed_y_fraction);
}

// Each edge has its own speed in whole pixels, so equal speeds slide the frame and unequal ones
// resize it.
void xactor_Move_Actor_Frame(VarnelActor* a) {
  a->frame.top = (int16_t)(a->frame.top + a->frame_speed.top);
  a->frame.left = (int16_t)(a->frame.left + a->frame_speed.left);
  a->frame.bottom = (int16_t)(a->frame.bottom + a->frame_speed.bottom);
  a->frame.right = (int16_t)(a->frame.right + a->frame_speed.right);
}

// Changes the state fields directly, without going through the type's state function.
void xactor_Move_Actor_State(VarnelActor* a) { Step(a->state, a->state_fraction, a->state_speed, a->state_speed_fraction); }
