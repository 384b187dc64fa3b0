/*
 * Plays animations as actors whose state is the index of the current frame and whose array holds
 * one image handle per frame. The loader splits an ANIM resource into such handles, checks the
 * images and only then gives them to an actor. After that, update moves the actor, wraps the state
 * into the frame range and measures the size again when the frame changes, while draw paints the
 * frame the state selects.
 */
#include "varnel/xactanim.h"

#include "varnel/host.h"
#include "varnel/xactdelt.h"
#include "varnel/xdelta.h"
#include "varnel/xmemptr.h"

static int16_t anim_actor_module_gbl;

// The image rect of a frame: empty for an empty frame or a header whose
// left or top is -1.
static void FrameRect(VarnelHandle frame, VarnelRect* out) {
  xrect_Clear_Rect(out);
  if (frame <= 0 || xmemhdl_Get_Handle_Size(frame) < VARNEL_DELT_HEADER) return;
  const uint8_t* image = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(frame));
  VarnelDeltHeader h = xdelta_Get_Header(image);
  if (h.left == -1 || h.top == -1) return;
  xdelta_Get_Image_Rect(image, 0, 0, out);
}

// Counts the entries by the size of the array's memory, not by an actor's frame_count, because a
// lent array is checked without one. The cap of 32767 keeps the 16-bit index in CheckFrames from
// overflowing.
static int16_t HeldFrames(VarnelHandle array) {
  uint32_t n = xmemhdl_Get_Handle_Size(array) / sizeof(VarnelHandle);
  return (int16_t)(n > 32767 ? 32767 : n);
}

// Every non-empty frame of the array must be a sound image.
static bool CheckFrames(VarnelHandle array, const char* what) {
  for (int16_t i = 0; i < HeldFrames(array); ++i) {
    const VarnelHandle* frames = static_cast<const VarnelHandle*>(xmemhdl_Lock_Handle(array));
    if (frames && frames[i] > 0 && !xactdelt_Check_Delta_Handle(frames[i], what)) return false;
  }
  return true;
}

// The size follows the frame's image rect: a left of 10 and a right of 42 give a width of 32.
static void SizeFromFrame(VarnelActor* actor, int16_t index) {
  VarnelRect r;
  FrameRect(xactor_Get_Actor_Array_Data(actor, index), &r);
  actor->width = (int16_t)(r.right - r.left);
  actor->height = (int16_t)(r.bottom - r.top);
}

int16_t xactanim_Init_Anim_Actor(VarnelActor* actor, VarnelHandle array, const VarnelRect* rect, int16_t x, int16_t y,
                                 int16_t z) {
  if (!actor) return 0;
  // A failed check does not stop the setup: the actor is completed with no array and 0 is
  // returned, so the caller decides whether to keep it.
  int16_t sound = CheckFrames(array, actor->name) ? 1 : 0;
  actor->type = VARNEL_ACTOR_ANIM;
  actor->array = sound ? array : 0;
  actor->state = actor->state_fraction = 0;
  SizeFromFrame(actor, 0);
  actor->update_function = xactanim_Update_Anim_Actor;
  actor->draw_function = xactanim_Draw_Anim_Actor;
  if (rect) actor->frame = *rect;
  xactor_Set_Actor_Pos(actor, x, y, 0, 0);
  actor->z_plane = z;
  return sound;
}

VarnelActor* xactanim_Alloc_Anim_Actor(VarnelHandle array, const VarnelRect* rect, int16_t x, int16_t y, int16_t z) {
  VarnelActor* actor = xactor_Alloc_Actor(0);
  if (!actor) return nullptr;
  if (!xactanim_Init_Anim_Actor(actor, array, rect, x, y, z)) {
    // Init has left 0 in the actor's array by now, so freeing the actor cannot reach the caller's
    // frames.
    xactor_Free_Actor(actor);
    return nullptr;
  }
  xactor_Add_Actor_To_System(actor);
  return actor;
}

// Frees the first count frames and then the array that lists them. The loader passes the number of
// frames built so far, and empty frames hold 0 and are skipped.
static void FreeFrames(VarnelHandle array, int32_t count) {
  const VarnelHandle* frames = static_cast<const VarnelHandle*>(xmemhdl_Lock_Handle(array));
  for (int32_t i = 0; frames && i < count; ++i)
    if (frames[i] > 0) xmemhdl_Free_Handle(frames[i]);
  xmemhdl_Free_Handle(array);
}

VarnelActor* xactanim_Res_Anim_Actor(VarnelResFile* library, const char* name, const VarnelRect* rect, int16_t x,
                                     int16_t y, int16_t z) {
  int32_t position = 0, length = 0;
  if (!xres_Get_Resource_Offset(library, VARNEL_RES_ANIM, name, &position, &length)) return nullptr;
  VarnelHandle whole = xres_Load_Resource_Data(library, position, length, 0);
  if (!whole) return nullptr;
  const uint8_t* data = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(whole));
  uint32_t size = xmemhdl_Get_Handle_Size(whole);
  // The count is signed, so a stored 0xFFFF becomes -1 and is refused below together with 0.
  int16_t count = size >= 2 ? (int16_t)xdelta_Word(data) : 0;
  if (count < 1) {
    varnel_host_log(VARNEL_LOG_ERROR, "ANIM %s has no frames\n", name);
    xmemhdl_Free_Handle(whole);
    return nullptr;
  }
  VarnelHandle array = xmemhdl_Alloc_Clear_Handle((uint32_t)count * sizeof(VarnelHandle), 0);
  if (!array) {
    xmemhdl_Free_Handle(whole);
    return nullptr;
  }
  uint32_t at = 2;
  for (int16_t i = 0; i < count; ++i) {
    uint32_t frame_size = 0;
    // The subtraction cannot wrap, because at starts at 2 with size at least 2 and moves on only
    // after a check. With size 20, a frame of 14 bytes has its length at 2 and its image at 6, and
    // at ends on 20; a further frame would find 0 bytes left and fail.
    bool fits = size - at >= 4;
    if (fits) {
      frame_size = (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 |
                   (uint32_t)data[at + 3] << 24;
      at += 4;
      fits = frame_size <= size - at;
    }
    VarnelHandle frame = 0;
    if (fits && frame_size) frame = xmemhdl_Data_To_Handle(data + at, frame_size);
    // A size of 0 is a valid empty frame and keeps handle 0; a size above 0 without a handle means
    // that the allocation failed.
    if (!fits || (frame_size && !frame)) {
      if (!fits) varnel_host_log(VARNEL_LOG_ERROR, "ANIM %s: frame %d runs past the data\n", name, (int)i);
      FreeFrames(array, i);
      xmemhdl_Free_Handle(whole);
      return nullptr;
    }
    // The array is locked again for each store, so no pointer into it is held across the
    // allocation of a frame.
    static_cast<VarnelHandle*>(xmemhdl_Lock_Handle(array))[i] = frame;
    at += frame_size;
  }
  xmemhdl_Free_Handle(whole);
  VarnelActor* actor = xactor_Alloc_Actor(0);
  // The frames are checked while the actor does not hold them yet, so on failure the frames and
  // the actor are freed separately and nothing is freed twice.
  if (!actor || !CheckFrames(array, name)) {
    FreeFrames(array, count);
    if (actor) xactor_Free_Actor(actor);
    return nullptr;
  }
  xactor_Set_Actor_Name(actor, VARNEL_ACTOR_ANIM, name);
  // Marks the frames as the actor's own, unlike the lent array of xactanim_Alloc_Anim_Actor.
  actor->flags |= VARNEL_ACTOR_DISCARD;
  // Must be set before the bounds are taken, since that loop runs over frame_count; the bounds
  // also need the array that init stores.
  actor->frame_count = count;
  xactanim_Init_Anim_Actor(actor, array, rect, x, y, z);
  xactanim_Get_Anim_Actor_Bounds(actor, &actor->bounds);
  xactor_Add_Actor_To_System(actor);
  return actor;
}

void xactanim_Get_Anim_Actor_Frame(VarnelActor* actor, VarnelRect* out) {
  if (actor && out) FrameRect(xactor_Get_Actor_Array_Data(actor, actor->state), out);
}

// Stores the state as given, without a range check; the next update wraps it.
int16_t xactanim_Set_Anim_Actor_State(VarnelActor* actor, int16_t state, int16_t fraction) {
  actor->state = state;
  actor->state_fraction = fraction;
  SizeFromFrame(actor, state);
  return 0;
}

void xactanim_Get_Anim_Actor_Bounds(VarnelActor* actor, VarnelRect* out) {
  if (!actor || !out) return;
  VarnelRect all{};
  bool any = false;
  for (int16_t i = 0; i < actor->frame_count; ++i) {
    VarnelRect r;
    FrameRect(xactor_Get_Actor_Array_Data(actor, i), &r);
    // Empty frames are skipped and the first real rect seeds the result, otherwise the union would
    // wrongly take in the point 0, 0. Frames spanning 10 to 20 and 15 to 40 across give 10 to 40.
    if (xrect_Empty_Rect(&r)) continue;
    if (any)
      xrect_Enclose_Rect(&all, &r);
    else
      all = r;
    any = true;
  }
  *out = all;
}

void xactanim_Get_Anim_Actor_Offset(VarnelActor* actor, int16_t* x, int16_t* y) {
  VarnelRect r{};
  if (actor) xactanim_Get_Anim_Actor_Frame(actor, &r);
  if (x) *x = r.left;
  if (y) *y = r.top;
}

void xactanim_Update_Anim_Actor(VarnelActor* actor) {
  int16_t before = actor->state;
  xactor_Move_Actor(actor);
  xactor_Move_Actor_Frame(actor);
  xactor_Move_Actor_State(actor);
  int32_t count = actor->frame_count, state = actor->state;
  // Without frames the state rests at 0, which also keeps the remainder below from dividing by
  // zero.
  if (count <= 0) {
    state = 0;
  } else {
    // Wraps in both directions, so an animation can run backwards. With 5 frames, state 7 becomes
    // 2; state -1 leaves a remainder of -1 and becomes 4.
    state %= count;
    if (state < 0) state += count;
  }
  actor->state = (int16_t)state;
  if (actor->state != before) SizeFromFrame(actor, actor->state);
}

void xactanim_Draw_Anim_Actor(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y,
                              int16_t refresh) {
  if (!refresh || !actor) return;
  VarnelHandle frame = xactor_Get_Actor_Array_Data(actor, actor->state);
  if (frame <= 0) return;
  VarnelRect r;
  FrameRect(frame, &r);
  if (xrect_Empty_Rect(&r)) return;
  xactdelt_Draw_Actor_Image(actor, frame, x, y);
}

void xactanim_Create_Anim_Actor_Module(void) {
  // The flag says this module registered the kind, not that the entry is
  // still there: creating the actor module again empties the registry, and
  // a kind that trusted its flag would then stay unregistered. So the entry
  // itself is looked for, which also keeps a second create from adding a
  // second entry.
  anim_actor_module_gbl =
      xactor_Ensure_Actor_Type(VARNEL_ACTOR_ANIM, xactanim_Get_Anim_Actor_Frame, xactanim_Set_Anim_Actor_State);
}

void xactanim_Destroy_Anim_Actor_Module(void) {
  // The flag is cleared below, so a second destroy does nothing.
  if (!anim_actor_module_gbl) return;
  xactor_Destroy_Actor_Type(VARNEL_ACTOR_ANIM);
  anim_actor_module_gbl = 0;
}
