/*
 * Keeps a picture off the screen that actors are drawn into and the canvas is restored from.
 * Stamping redirects the canvas to the locked block, runs the actor's own draw function and then
 * puts the old canvas back; copying goes the other way, from the block to whatever canvas is
 * current. The block is locked just for the length of a call, so callers hold a handle and no
 * pixel pointer.
 */
#include "dos94/frontend/dos94_backdrop.h"

#include "game98/frontend/view_continuation.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xrect.h"

namespace {
constexpr uint16_t kMovableBlock = 4096;
}  // namespace

VarnelHandle Dos94Backdrop_Alloc(uint32_t bytes) {
  const VarnelHandle handle = xmemhdl_Alloc_Clear_Handle(bytes, kMovableBlock);
  return handle > 0 ? handle : 0;
}

void Dos94Backdrop_Free(VarnelHandle* backdrop) { KsViewContinuation_FreeHandle(backdrop); }

int16_t Dos94Backdrop_StampActor(VarnelActor* actor, VarnelHandle backdrop, int16_t dy) {
  if (!actor || backdrop <= 0) return 0;
  uint8_t* pixels = static_cast<uint8_t*>(xmemhdl_Lock_Handle(backdrop));
  if (!pixels) return 0;
  uint8_t* old_pixels = nullptr;
  VarnelRect old_clip;
  int16_t old_width = 0, old_height = 0;
  // From here on the block is the canvas, so every path below has to reach the pop and the unlock.
  xcanvas_Push_Canvas(&old_pixels, pixels, &old_clip, &old_width, &old_height, DOS94_BACKDROP_WIDTH,
                      DOS94_BACKDROP_HEIGHT, 0);
  int16_t drawn = 0;
  if (actor->draw_function) {
    VarnelRect canvas, clip = actor->frame;
    xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
    xrect_Offset_Rect(&clip, 0, dy);
    if (xrect_Clip_Rect(&clip, &canvas)) {
      xcanvas_Set_Drawing_Canvas_Clip(&clip);
      actor->draw_function(actor, &canvas, &clip, actor->x, (int16_t)(actor->y + dy), 1);
    }
    xcanvas_Max_Drawing_Canvas_Clip();
    drawn = 1;
  }
  xcanvas_Pop_Canvas(old_pixels, &old_clip, old_width, old_height);
  xmemhdl_Unlock_Handle(backdrop);
  return drawn;
}

int16_t Dos94Backdrop_Copy(VarnelHandle backdrop, int16_t dx, int16_t dy, const VarnelRect* limit) {
  if (backdrop <= 0) return 0;
  VarnelRect place;
  xrect_Set_Rect(&place, dx, dy, (int16_t)(dx + DOS94_BACKDROP_WIDTH), (int16_t)(dy + DOS94_BACKDROP_HEIGHT));
  if (limit && !xrect_Clip_Rect(&place, limit)) return 0;
  // The buffer part that lies under the place: the place moved back.
  VarnelRect source = place;
  // With dx = 10 and a limit that starts at x = 50, place.left is 50 and source.left becomes 40.
  xrect_Offset_Rect(&source, (int16_t)-dx, (int16_t)-dy);
  const uint8_t* pixels = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(backdrop));
  if (!pixels) return 0;
  const int16_t copied = stub_Copy_From_Clipped_Buffer(pixels, &source, place.left, place.top, DOS94_BACKDROP_WIDTH);
  xmemhdl_Unlock_Handle(backdrop);
  return copied ? 1 : 0;
}
