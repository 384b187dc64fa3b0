/*
 * Builds actors that show a single image, and draws images for actors in one of four ways. A
 * handle is checked before an actor keeps it. From then on the actor carries its own update and
 * draw functions, and drawing picks a routine from the actor's scale and flags. Each routine
 * fetches the drawing clip itself and, on request, reports the area it covered as dirty. Ownership
 * of the handle rests on the discard flag: an actor built from a resource frees its image, while
 * one allocated around a caller's handle does not.
 */
#include "varnel/xactdelt.h"

#include "varnel/host.h"
#include "varnel/xcanvas.h"
#include "varnel/xcolor.h"
#include "varnel/xdelta.h"
#include "varnel/xdirty.h"
#include "varnel/xflip.h"
#include "varnel/xscale.h"

// Nonzero while the DELT type counts as registered; the destroy call does nothing when it is zero.
static int16_t delta_actor_module_gbl;

// Gives null when the handle is not positive or its block is too small for the header plus two
// bytes. Only the size is tested here, not the line data behind the header.
static const uint8_t* Image(VarnelHandle delt) {
  if (delt <= 0 || xmemhdl_Get_Handle_Size(delt) < VARNEL_DELT_HEADER + 2) return nullptr;
  return static_cast<const uint8_t*>(xmemhdl_Lock_Handle(delt));
}

int16_t xactdelt_Check_Delta_Handle(VarnelHandle delt, const char* what) {
  char message[256];
  const uint8_t* image = delt > 0 ? static_cast<const uint8_t*>(xmemhdl_Lock_Handle(delt)) : nullptr;
  if (!image) {
    varnel_host_log(VARNEL_LOG_ERROR, "DELT image %s: no data\n", what ? what : "");
    return 0;
  }
  // The checker gets the block's real size along with the data; message is read only on the
  // failing path.
  if (xdelta_Check_Image(image, xmemhdl_Get_Handle_Size(delt), message, sizeof message)) return 1;
  varnel_host_log(VARNEL_LOG_ERROR, "DELT image %s is damaged: %s\n", what ? what : "", message);
  return 0;
}

int16_t xactdelt_Draw_Clipped_Delta(VarnelHandle delt, int16_t x, int16_t y, int16_t dirty) {
  const uint8_t* image = Image(delt);
  if (!image) return 0;
  VarnelRect rect, clipped, clip;
  xdelta_Get_Image_Rect(image, x, y, &rect);
  clipped = rect;
  xdelta_Drawing_Clip(&clip);
  if (!xrect_Clip_Rect(&clipped, &clip)) return 0;
  // rect is kept unclipped for this comparison: equal rectangles mean the clip cut nothing off.
  if (xrect_Equal_Rect(&clipped, &rect))
    xdelta_Delta_Image(x, y, image + VARNEL_DELT_HEADER);
  else
    xdelta_Delta_Clip(x, y, image + VARNEL_DELT_HEADER);
  if (dirty) xdirty_Dirty_Rect(&clipped);
  return 1;
}

int16_t xactdelt_Draw_Flipped_Clipped_Delta(VarnelActor* actor, VarnelHandle delt, int16_t x, int16_t y,
                                            int16_t dirty) {
  const uint8_t* image = Image(delt);
  if (!actor || !image) return 0;
  VarnelDeltHeader h = xdelta_Get_Header(image);
  const VarnelRect& b = actor->bounds;
  // Mirroring sends column c to axis_x - c. Bounds exclude their right edge, hence the -1: bounds
  // 0 to 10 give axis 9, and an image over columns 2 to 4 lands on 5 to 7.
  int32_t axis_x = b.left + b.right - 1, axis_y = b.top + b.bottom - 1;
  bool mirror_x = actor->flags & VARNEL_ACTOR_FLIP_H, mirror_y = actor->flags & VARNEL_ACTOR_FLIP_V;
  // The mirrored left edge comes from the image's right edge and the other way round, so left
  // stays at or below right.
  int32_t left = mirror_x ? x + axis_x - h.right : x + h.left;
  int32_t right = mirror_x ? x + axis_x - h.left : x + h.right;
  int32_t top = mirror_y ? y + axis_y - h.bottom : y + h.top;
  int32_t bottom = mirror_y ? y + axis_y - h.top : y + h.bottom;
  VarnelRect clip;
  xdelta_Drawing_Clip(&clip);
  // The image edges are inclusive while the clip's right and bottom are exclusive, so a left equal
  // to clip.right is already outside.
  if (right < clip.left || left >= clip.right || bottom < clip.top || top >= clip.bottom) return 0;
  const uint8_t* lines = image + VARNEL_DELT_HEADER;
  if (left >= clip.left && right < clip.right && top >= clip.top && bottom < clip.bottom)
    xflip_Delta_Flip(lines, x, y, (int16_t)axis_x, (int16_t)axis_y, mirror_x, mirror_y);
  else
    xflip_Delta_Clip_Flip(lines, x, y, (int16_t)axis_x, (int16_t)axis_y, mirror_x, mirror_y, clip.left, clip.top,
                          (int16_t)(clip.right - 1), (int16_t)(clip.bottom - 1));
  if (dirty) {
    VarnelRect drawn;
    // Adding one turns the inclusive edges back into a rectangle with exclusive ones.
    xrect_Set_Rect(&drawn, (int16_t)left, (int16_t)top, (int16_t)(right + 1), (int16_t)(bottom + 1));
    if (xrect_Clip_Rect(&drawn, &clip)) xdirty_Dirty_Rect(&drawn);
  }
  return 1;
}

int16_t xactdelt_Draw_Scaled_Clipped_Delta(VarnelActor* actor, VarnelHandle delt, int16_t x, int16_t y,
                                           int16_t dirty) {
  const uint8_t* image = Image(delt);
  if (!actor || !image) return 0;
  int16_t offset_x = 0, offset_y = 0;
  // For a DELT actor this yields the left and top of the image rect, through the registered frame
  // function. Other types scale with a zero offset.
  if (actor->type == VARNEL_ACTOR_DELT) xactor_Get_Actor_Offset(actor, &offset_x, &offset_y);
  VarnelRect clip;
  xdelta_Drawing_Clip(&clip);
  if (!xscale_Scale_Delta_Clip(image + VARNEL_DELT_HEADER, x, y, actor->width, actor->height, offset_x, offset_y,
                               actor->scale_x, actor->scale_y, clip.left, clip.top, (int16_t)(clip.right - 1),
                               (int16_t)(clip.bottom - 1)))
    return 0;
  if (dirty) {
    int32_t left, top, right, bottom;
    // The dirty area comes from the actor's scaled width and height, not from the image's own
    // rect.
    xscale_Scaled_Rect(x, y, actor->width, actor->height, actor->scale_x, actor->scale_y, &left, &top, &right, &bottom);
    VarnelRect drawn;
    xrect_Set_Rect(&drawn, (int16_t)left, (int16_t)top, (int16_t)(right + 1), (int16_t)(bottom + 1));
    if (xrect_Clip_Rect(&drawn, &clip)) xdirty_Dirty_Rect(&drawn);
  }
  return 1;
}

// Note the parameter order: colour stands between x and y. Only its low 8 bits are used.
int16_t xactdelt_Draw_Color_Clipped_Delta(VarnelHandle delt, int16_t x, int16_t colour, int16_t y, int16_t dirty) {
  const uint8_t* image = Image(delt);
  if (!image) return 0;
  VarnelRect rect, clipped, clip;
  xdelta_Get_Image_Rect(image, x, y, &rect);
  clipped = rect;
  xdelta_Drawing_Clip(&clip);
  if (!xrect_Clip_Rect(&clipped, &clip)) return 0;
  if (xrect_Equal_Rect(&clipped, &rect))
    xcolor_Delta_Color_Image(image + VARNEL_DELT_HEADER, x, y, (uint8_t)colour);
  else
    xcolor_Delta_Color_Clip(image + VARNEL_DELT_HEADER, x, y, clip.left, clip.top, (int16_t)(clip.right - 1),
                            (int16_t)(clip.bottom - 1), (uint8_t)colour);
  if (dirty) xdirty_Dirty_Rect(&clipped);
  return 1;
}

void xactdelt_Draw_Actor_Image(VarnelActor* actor, VarnelHandle delt, int16_t x, int16_t y) {
  const uint8_t* image = Image(delt);
  if (!actor || !image) return;
  int16_t dirty = xactor_Is_Actor_Dirty(actor);
  // A scale of 256 means full size. The cases exclude one another, so a flipped actor with a remap
  // colour is drawn flipped and the colour is not passed on.
  if (actor->scale_x != 256 || actor->scale_y != 256)
    xactdelt_Draw_Scaled_Clipped_Delta(actor, delt, x, y, dirty);
  else if (actor->flags & (VARNEL_ACTOR_FLIP_H | VARNEL_ACTOR_FLIP_V))
    xactdelt_Draw_Flipped_Clipped_Delta(actor, delt, x, y, dirty);
  else if (actor->flags & VARNEL_ACTOR_REMAP)
    xactdelt_Draw_Color_Clipped_Delta(delt, x, actor->color, y, dirty);
  else
    xactdelt_Draw_Clipped_Delta(delt, x, y, dirty);
}

// The image rect of a DELT image, empty without one.
static void ImageRect(VarnelHandle delt, VarnelRect* out) {
  const uint8_t* image = Image(delt);
  if (image)
    xdelta_Get_Image_Rect(image, 0, 0, out);
  else
    xrect_Clear_Rect(out);
}

// A null rect leaves the frame as it was. The plane is stored without asking for a sort, so the
// allocators place an actor before linking it into the ordered list.
static void Place(VarnelActor* actor, const VarnelRect* rect, int16_t x, int16_t y, int16_t z) {
  if (rect) actor->frame = *rect;
  xactor_Set_Actor_Pos(actor, x, y, 0, 0);
  actor->z_plane = z;
}

int16_t xactdelt_Init_Delta_Actor(VarnelActor* actor, VarnelHandle delt, const VarnelRect* rect, int16_t x, int16_t y,
                                  int16_t z) {
  if (!actor) return 0;
  int16_t sound = xactdelt_Check_Delta_Handle(delt, actor->name);
  actor->type = VARNEL_ACTOR_DELT;
  actor->flags |= VARNEL_ACTOR_DISCARD;
  // A failed image is not stored, so freeing the actor later cannot free a handle that still
  // belongs to the caller.
  actor->data = sound ? delt : 0;
  ImageRect(actor->data, &actor->bounds);
  actor->width = (int16_t)(actor->bounds.right - actor->bounds.left);
  actor->height = (int16_t)(actor->bounds.bottom - actor->bounds.top);
  actor->update_function = xactdelt_Update_Delta_Actor;
  actor->draw_function = xactdelt_Draw_Delta_Actor;
  Place(actor, rect, x, y, z);
  return sound;
}

VarnelActor* xactdelt_Alloc_Delta_Actor(VarnelHandle delt, const VarnelRect* rect, int16_t x, int16_t y, int16_t z) {
  VarnelActor* actor = xactor_Alloc_Actor(0);
  if (!actor) return nullptr;
  if (!xactdelt_Init_Delta_Actor(actor, delt, rect, x, y, z)) {
    xactor_Free_Actor(actor);
    return nullptr;
  }
  // Init marks the image as owned by the actor; clearing the flag leaves the handle with the
  // caller, who must keep it alive as long as the actor uses it.
  actor->flags &= (uint16_t)~VARNEL_ACTOR_DISCARD;
  xactor_Add_Actor_To_System(actor);
  return actor;
}

VarnelActor* xactdelt_Res_Delta_Actor(VarnelResFile* library, const char* name, const VarnelRect* rect, int16_t x,
                                      int16_t y, int16_t z) {
  int32_t position = 0, length = 0;
  if (!xres_Get_Resource_Offset(library, VARNEL_RES_DELT, name, &position, &length)) return nullptr;
  VarnelHandle delt = xres_Load_Resource_Data(library, position, length, 0);
  if (!delt) return nullptr;
  if (!xactdelt_Check_Delta_Handle(delt, name)) {
    xmemhdl_Free_Handle(delt);
    return nullptr;
  }
  VarnelActor* actor = xactor_Alloc_Actor(0);
  if (!actor) {
    xmemhdl_Free_Handle(delt);
    return nullptr;
  }
  xactor_Set_Actor_Name(actor, VARNEL_ACTOR_DELT, name);
  // The image has already passed the check, so the result is not needed. The discard flag stays
  // set, which makes the actor the owner of the loaded handle.
  xactdelt_Init_Delta_Actor(actor, delt, rect, x, y, z);
  xactor_Add_Actor_To_System(actor);
  return actor;
}

// Serves as the frame function of the DELT type. The rect is relative to the actor's position,
// since the image is measured at 0, 0.
void xactdelt_Get_Delta_Actor_Frame(VarnelActor* actor, VarnelRect* out) {
  if (actor && out) ImageRect(actor->data, out);
}

void xactdelt_Get_Delta_Actor_Offset(VarnelActor* actor, int16_t* x, int16_t* y) {
  // Zeroed first, so a null actor reports offset 0, 0.
  VarnelRect r{};
  if (actor) ImageRect(actor->data, &r);
  if (x) *x = r.left;
  if (y) *y = r.top;
}

void xactdelt_Update_Delta_Actor(VarnelActor* actor) {
  xactor_Move_Actor(actor);
  xactor_Move_Actor_Frame(actor);
}

// The view and clip rectangles go unused because xactor_Draw_Actors has already set the canvas
// clip. Without a refresh request nothing is drawn.
void xactdelt_Draw_Delta_Actor(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y,
                               int16_t refresh) {
  if (!refresh || !actor || actor->data <= 0) return;
  xactdelt_Draw_Actor_Image(actor, actor->data, x, y);
}

// xactor_Create_Actor_Module empties the type list without touching this flag, so the flag may
// outlive the entry. The null state function lets xactor_Set_Actor_State store states directly.
void xactdelt_Create_Delta_Actor_Module(void) {
  // Looks for the entry rather than trusting the flag (see the ANIM kind).
  delta_actor_module_gbl = xactor_Ensure_Actor_Type(VARNEL_ACTOR_DELT, xactdelt_Get_Delta_Actor_Frame, nullptr);
}

void xactdelt_Destroy_Delta_Actor_Module(void) {
  if (!delta_actor_module_gbl) return;
  xactor_Destroy_Actor_Type(VARNEL_ACTOR_DELT);
  delta_actor_module_gbl = 0;
}
