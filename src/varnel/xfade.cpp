/*
 * Draws timed texts on the canvas and brings the canvas to the video, at once or through wipes and
 * palette fades. The start functions fill one shared record, which has a full-screen fade, four
 * view slots and a palette fade, and a pushed task then plays it. For each frame the task steps
 * the palette, runs either the full fade, a plain copy or the view slots, and advances its own
 * time. It gives control back whenever a step has presented a picture, and its state field tells
 * the next call where to resume.
 */
#include "varnel/xfade.h"

#include <cstring>

#include "varnel/task.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xfont.h"
#include "varnel/xmemptr.h"
#include "varnel/xpal.h"
#include "varnel/xvesa.h"
#include "varnel/xview.h"

static VarnelTimedText timed_text[VARNEL_TIMED_TEXT_MAX];
static int16_t timed_text_count;
static int16_t speech_text_enabled = 1;
// Describes the canvas block that DrawOne saved in the scratch buffer. There is one record, so a
// later text replaces the block of an earlier one.
static struct {
  VarnelRect rect;  // 0, 0, width, height
  int16_t x, y;
  int16_t height;
  int16_t valid;
} timed_text_background;

void xfade_AddTimedText(const char* text, int16_t start, int16_t end, int16_t font, int16_t x, int16_t y,
                        int16_t colour) {
  if (timed_text_count >= VARNEL_TIMED_TEXT_MAX) return;
  // Captions ignore the given x and are centred on 160: a width of 100 starts at 110.
  if (colour == VARNEL_TIMED_TEXT_CAPTION) x = (int16_t)(160 - (xfont_Get_String_Width_0(font, text) >> 1));
  timed_text[timed_text_count++] = VarnelTimedText{text, start, end, font, x, y, colour};
}

void xfade_ClearTimedText(void) { timed_text_count = 0; }

void xfade_SetSpeechTextEnabled(int16_t enabled) { speech_text_enabled = enabled ? 1 : 0; }

int16_t xfade_Get_Timed_Text_Count(void) { return timed_text_count; }

void xfade_Invalidate_Timed_Text_Background(void) { timed_text_background.valid = 0; }

// A caption climbs by 2 per tick from 16 to at most 47, then falls by 4 per tick over its last 7
// ticks. For a text from 0 to 100: tick 10 gives 36, tick 16 gives 48, cut to 47, tick 93 gives 44
// and tick 100 gives 16.
static int16_t TextColour(const VarnelTimedText& t, int32_t now) {
  if (t.colour != VARNEL_TIMED_TEXT_CAPTION) return t.colour;
  int32_t c = t.end - now > 7 ? 16 + 2 * (now - t.start) : 16 + 4 * (t.end - now);
  return (int16_t)(c > 47 ? 47 : c < 16 ? 16 : c);
}

// One text (with its second line when given) due at `now`.
static void DrawOne(const VarnelTimedText& t, const VarnelTimedText* second, int32_t now, uint8_t* scratch,
                    VarnelRect* text_rect) {
  // The shadow is switched on for this text alone; the end of the function restores the font's
  // setting.
  int16_t had_shadow = xfont_Is_FontID_Shadow(t.font);
  if (!had_shadow) xfont_Enable_FontID_Shadow(t.font);
  int32_t h = xfont_Get_FontID_Height(t.font) + 1;
  int32_t w = xfont_Get_String_Width_0(t.font, t.text);
  if (second) {
    int32_t w2 = xfont_Get_String_Width_0(t.font, second->text);
    if (w2 > w) w = w2;
    // The block reaches down over the second line: with font height 10 and lines at y 150 and 162
    // it has 11 + 12 = 23 rows.
    h += second->y - t.y;
  }
  // Rows of full screen width that fit the scratch buffer. A taller block, or one wider than the
  // screen, is neither saved nor drawn.
  int32_t rows = VARNEL_SCRATCH_SIZE / VARNEL_SCREEN_WIDTH;
  if (w >= 1 && w <= VARNEL_SCREEN_WIDTH && h > 0 && h <= rows) {
    VarnelRect rect;
    xrect_Set_Rect(&rect, t.x, t.y, (int16_t)(t.x + w), (int16_t)(t.y + h));
    if (text_rect) {
      if (xrect_Empty_Rect(text_rect))
        *text_rect = rect;
      else
        xrect_Enclose_Rect(text_rect, &rect);
    }
    VarnelRect block;
    xrect_Set_Rect(&block, 0, 0, (int16_t)w, (int16_t)h);
    // The pixels have to be saved before printing, or the restore would put the text back.
    stub_Copy_To_Clipped_Buffer(scratch, &block, t.x, t.y, VARNEL_SCREEN_WIDTH);
    timed_text_background.rect = block;
    timed_text_background.x = t.x;
    timed_text_background.y = t.y;
    timed_text_background.height = (int16_t)h;
    timed_text_background.valid = 1;
    // On its last tick a text still reports its rectangle and saves its block but is not printed,
    // so the copy that follows shows the canvas without it. Disabled speech text hides everything
    // but captions in the same way.
    bool shown = now != t.end && (speech_text_enabled || t.colour == VARNEL_TIMED_TEXT_CAPTION);
    if (shown) {
      uint8_t colour = (uint8_t)TextColour(t, now);
      xfont_Print_Clipped_Text(t.text, t.x, t.y, t.font, colour);
      if (second) xfont_Print_Clipped_Text(second->text, t.x, second->y, t.font, colour);
    }
  }
  if (!had_shadow) xfont_Disable_FontID_Shadow(t.font);
}

void xfade_Draw_Timed_Text(int32_t now, VarnelRect* text_rect) {
  if (timed_text_count == 0) return;
  xcanvas_Max_Drawing_Canvas_Clip();
  int32_t size = 0;
  uint8_t* scratch = xcanvas_Ask_Buffer(&size);
  if (!scratch || size < VARNEL_SCRATCH_SIZE) return;
  for (int16_t i = 0; i < timed_text_count; ++i) {
    const VarnelTimedText& t = timed_text[i];
    const VarnelTimedText* second = nullptr;
    // Two neighbouring entries with the same start are two lines of one text. The second lends its
    // string and y, while end, font and colour come from the first; a third such entry begins a
    // new pair.
    if (i + 1 < timed_text_count && timed_text[i + 1].start == t.start) second = &timed_text[++i];
    if (t.start <= now && now <= t.end) DrawOne(t, second, now, scratch, text_rect);
  }
}

// Relies on the scratch buffer still holding the block DrawOne saved. Whatever reuses the buffer
// in between has to invalidate the record first.
void xfade_RestoreTimedTextBackground(void) {
  if (!timed_text_background.valid || timed_text_background.height > VARNEL_SCRATCH_SIZE / VARNEL_SCREEN_WIDTH) return;
  int32_t size = 0;
  uint8_t* scratch = xcanvas_Ask_Buffer(&size);
  if (!scratch) return;
  stub_Copy_From_Clipped_Buffer(scratch, &timed_text_background.rect, timed_text_background.x,
                                timed_text_background.y, VARNEL_SCREEN_WIDTH);
}

static VarnelFade fade_gbl;
static int16_t fade_module_gbl;
// Raised after a successful present, so a caller can compare it before and after a step to learn
// whether a picture went out.
static uint32_t fade_present_serial_gbl;

void xfade_Create_Fade_Module(void) {
  xfade_Invalidate_Timed_Text_Background();
  std::memset(&fade_gbl, 0, sizeof fade_gbl);
  fade_module_gbl = 1;
}

void xfade_Destroy_Fade_Module(void) {
  xfade_Invalidate_Timed_Text_Background();
  xfade_ClearTimedText();
  std::memset(&fade_gbl, 0, sizeof fade_gbl);
  fade_module_gbl = 0;
}

VarnelFade* xfade_Get_Fade(void) { return &fade_gbl; }

// Types other than 1 and 2 last 32 steps, type 0 included.
int16_t xfade_Calc_Fade_Length(int16_t type) {
  switch (type) {
    case 1: return 1;
    case 2: return 16;
    default: return 32;
  }
}

static void StartPaletteFade(int16_t kind, int16_t destination_set, int16_t length, int16_t delay, int16_t sync) {
  fade_gbl.palette_kind = (uint8_t)kind;
  xpal_Screen_To_Src_Palette(0, 0, 255);
  // A nonzero destination_set means the caller has already filled the destination palette;
  // otherwise the current screen palette is the target too.
  if (!destination_set) xpal_Screen_To_Dest_Palette(0, 0, 255);
  fade_gbl.palette_delay = delay;
  fade_gbl.palette_sync = sync;
  fade_gbl.palette_length = length;
  fade_gbl.palette_step = 0;
}

// Restarts the slot from step 0, replacing a fade still running there. The palette fade is shared
// by the slots and the full fade, so a nonzero palette_kind replaces that one too.
void xfade_Start_Fade(int16_t slot, int16_t type, int16_t palette_kind, int16_t destination_set, int16_t delay,
                      int16_t sync) {
  if (slot < 0 || slot > 3) return;
  fade_gbl.slot_type[slot] = (uint8_t)type;
  fade_gbl.slot_delay[slot] = delay;
  fade_gbl.slot_sync[slot] = sync;
  fade_gbl.slot_length[slot] = xfade_Calc_Fade_Length(type);
  fade_gbl.slot_step[slot] = 0;
  if (palette_kind) StartPaletteFade(palette_kind, destination_set, fade_gbl.slot_length[slot], delay, sync);
}

void xfade_Start_Full_Fade(int16_t type, int16_t palette_kind, int16_t destination_set, int16_t delay, int16_t sync) {
  fade_gbl.full_type = (uint8_t)type;
  fade_gbl.full_delay = delay;
  fade_gbl.full_sync = sync;
  fade_gbl.full_length = xfade_Calc_Fade_Length(type);
  fade_gbl.full_step = 0;
  if (palette_kind) StartPaletteFade(palette_kind, destination_set, fade_gbl.full_length, delay, sync);
}

void xfade_Start_Color_Fade(int16_t palette_kind, int16_t destination_set, int16_t length, int16_t delay,
                            int16_t sync) {
  if (palette_kind) StartPaletteFade(palette_kind, destination_set, length, delay, sync);
}

void xfade_Set_Fade_Color(uint8_t red, uint8_t green, uint8_t blue) {
  fade_gbl.colour[0] = red;
  fade_gbl.colour[1] = green;
  fade_gbl.colour[2] = blue;
}

// Fades still waiting out a delay do not count, nor does a palette fade on its own.
int16_t xfade_Fade_Active(void) {
  if (fade_gbl.full_type && fade_gbl.full_delay == 0) return 1;
  for (int i = 0; i < 4; ++i)
    if (fade_gbl.slot_type[i] && fade_gbl.slot_delay[i] == 0) return 1;
  return 0;
}

int16_t xfade_Trans_Fade_Active(void) {
  // False just for types up to 3 that are not synchronous while the palette kind is 5.
  auto transitional = [](int type, int sync) { return type > 3 || fade_gbl.palette_kind != 5 || sync; };
  if (fade_gbl.full_type && fade_gbl.full_delay == 0 && transitional(fade_gbl.full_type, fade_gbl.full_sync)) return 1;
  for (int i = 0; i < 4; ++i)
    if (fade_gbl.slot_type[i] && fade_gbl.slot_delay[i] == 0 && transitional(fade_gbl.slot_type[i], fade_gbl.slot_sync[i]))
      return 1;
  return 0;
}

// A fade without sync steps once per task, on its first frame; a synchronous one steps on every
// frame.
int16_t xfade_Is_Fade_Step(int16_t type, int16_t sync, int16_t delay, int32_t current, int32_t start) {
  return type != 0 && delay == 0 && (sync != 0 || current == start);
}

int16_t xfade_Is_Fade_Delay_Step(int16_t type, int16_t delay, int32_t current, int32_t start) {
  return type != 0 && current == start && delay != 0;
}

static void StepWipe(uint8_t* type, int16_t* delay, int16_t sync, int16_t* step, int16_t length, int32_t current,
                     int32_t start) {
  // The frame that brings the delay down to 0 does not step as well; stepping starts with the next
  // task.
  if (xfade_Is_Fade_Delay_Step(*type, *delay, current, start)) {
    (*delay)--;
  } else if (xfade_Is_Fade_Step(*type, sync, *delay, current, start)) {
    // Steps 0 to length inclusive are played: length 16 takes 17 steps, and the counter reaching
    // 17 clears the type.
    if (++*step > length) *type = 0;
  }
}

void xfade_Step_Wipe_Counters(int32_t current, int32_t start) {
  VarnelFade& f = fade_gbl;
  StepWipe(&f.full_type, &f.full_delay, f.full_sync, &f.full_step, f.full_length, current, start);
  for (int i = 0; i < 4; ++i)
    StepWipe(&f.slot_type[i], &f.slot_delay[i], f.slot_sync[i], &f.slot_step[i], f.slot_length[i], current, start);
}

// Callers pass a numerator scaled by 256: 16 of 32 steps gives 16 * 256 / 32 = 128. A result whose
// low 16 bits are 0 becomes 1, so step 0 yields 1.
static int16_t Factor(int32_t numerator, int32_t denominator) {
  int32_t factor = denominator > 0 ? numerator / denominator : 256;
  if ((factor & 0xffff) == 0) factor = 1;
  return (int16_t)factor;
}

void xfade_Fade_To_Video_Palette(int32_t current, int32_t start) {
  VarnelFade& f = fade_gbl;
  if (!f.palette_kind) return;
  if (xfade_Is_Fade_Delay_Step(f.palette_kind, f.palette_delay, current, start)) {
    f.palette_delay--;
    return;
  }
  if (!xfade_Is_Fade_Step(f.palette_kind, f.palette_sync, f.palette_delay, current, start)) return;
  const int32_t s = f.palette_step, n = f.palette_length, h = n / 2;
  const uint8_t* c = f.colour;
  bool built = true;
  switch (f.palette_kind) {
    case 1:
      // Cuts to the destination palette at the half-way step, 8 for a length of 16; the other
      // steps leave the screen palette alone.
      built = s == h;
      if (built) xpal_Dest_To_Screen_Palette(0, 0, 255);
      break;
    case 2:
      // The present falls on the turning point between the halves. The raised serial makes
      // FadeTaskStep yield right after this call.
      if (s == h && varnel_port_Present_Platform_Video()) ++fade_present_serial_gbl;
      // Length 32 has h = 16: step 8 gives factor 128 in mode 2, step 16 gives 0, raised to 1, in
      // mode 1, and step 32 gives 256. A length of 1 has no first half, and length 0 builds
      // nothing.
      if (s < h) {
        xpal_Build_Fade_Palette(2, 0, 255, Factor(s * 256, h), c[0], c[1], c[2]);
      } else if (n > h) {
        xpal_Build_Fade_Palette(1, 0, 255, Factor((s - h) * 256, n - h), c[0], c[1], c[2]);
      } else {
        built = false;
      }
      break;
    case 3:
    case 4:
    case 5:
      // A palette fade needs a length of at least 1.
      built = n >= 1;
      if (built) {
        int16_t kind = f.palette_kind == 3 ? 2 : f.palette_kind == 4 ? 1 : 0;
        xpal_Build_Fade_Palette(kind, 0, 255, Factor(s * 256, n), c[0], c[1], c[2]);
      }
      break;
    default:
      built = false;
      break;
  }
  if (built) xpal_Put_Screen_Palette();
  // The step advances even when no palette was built, so the fade still comes to its end.
  f.palette_step++;
  if (f.palette_step > f.palette_length) f.palette_kind = 0;
}

VarnelFade* xfade_Alloc_Fade(void) {
  return static_cast<VarnelFade*>(xmemptr_Alloc_Clear_System_Pointer(sizeof(VarnelFade)));
}

void xfade_Free_Fade(VarnelFade* fade) { xmemptr_Free_System_Pointer(fade); }

uint32_t xfade_Get_Present_Serial(void) { return fade_present_serial_gbl; }

// Works out the view times the fade task has to cover. With view time 100, a synchronous full fade
// of length 16 gives 100 to 116, which are the 17 frames its steps need. Without a running
// synchronous fade both ends are equal and the task lasts one frame. Fades under delay do not
// extend the span.
void xfade_Calc_Fade_Lock_Time(int32_t* end, int32_t* start) {
  int32_t t = xview_Get_View_Time();
  int32_t last = t;
  VarnelFade& f = fade_gbl;
  if (f.full_type && f.full_delay == 0) {
    if (f.full_sync) last = t + f.full_length;
    for (uint8_t& type : f.slot_type) type = 0;  // a full fade replaces the view wipes
  } else {
    // A synchronous view wipe holds the view for its own length. Timed by
    // the full fade's length instead, as the original code did, it would
    // hold the view for whatever the last full-screen fade left in the
    // record: 0 before any full fade, so such a wipe never locked at all.
    for (int i = 0; i < 4; ++i)
      if (f.slot_type[i] && f.slot_delay[i] == 0 && f.slot_sync[i] && last < t + f.slot_length[i])
        last = t + f.slot_length[i];
  }
  if (end) *end = last;
  if (start) *start = t;
}

// Works out how much of the picture a wipe shows at this step. Types 4 to 11 give the rectangle
// and the video point opposite sides or corners, so the picture slides; types 12 to 22 use the
// same corner for both, so it is uncovered in place. For 0..320 across, type 4 at step 8 of 16 has
// dx = 160: the rectangle starts at x 160 and the video point is x 0.
int16_t compute_wipe_rect(VarnelRect* out, const VarnelRect* rect, int16_t type, int16_t step, int16_t length,
                          int16_t not_last, int16_t* video_x, int16_t* video_y) {
  const int32_t L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
  const int32_t W = R - L, H = B - T;
  int32_t s = step, n = length;
  if (n < 1) {  // no length: the whole picture at once
    n = 1;
    s = 1;
  }
  const int32_t dx = s * W / n, dy = s * H / n;
  // Distance from the edges for wipes that open from the middle: half the size at step 0, and 0 at
  // the last step. A width of 320 at step 8 of 16 gives 80, so type 20 shows 80..240.
  const int32_t cx = (n - s) * (W / 2) / n, cy = (n - s) * (H / 2) / n;
  int32_t l = L, t = T, r = R, b = B;
  bool same = true;
  int32_t vx = 0, vy = 0;
  int16_t result = 0;
  switch (type) {
    case 2:
    case 3:
      // Empty except at the half-way step and on the task's last frame, where the whole rectangle
      // is copied.
      if (!(s == n / 2 || !not_last)) r = l;  // cut at mid-fade
      break;
    case 4: l = R - dx; vx = L; vy = T; same = false; break;
    case 5: r = L + dx; vx = R - dx; vy = T; same = false; break;
    case 6: b = T + dy; vx = L; vy = B - dy; same = false; break;
    case 7: t = B - dy; vx = L; vy = T; same = false; break;
    case 8: r = L + dx; t = B - dy; vx = R - dx; vy = T; same = false; break;
    case 9: l = R - dx; t = B - dy; vx = L; vy = T; same = false; break;
    case 10: r = L + dx; b = T + dy; vx = R - dx; vy = B - dy; same = false; break;
    case 11: l = R - dx; b = T + dy; vx = L; vy = B - dy; same = false; break;
    case 12: r = L + dx; break;
    case 13: l = R - dx; break;
    case 14: t = B - dy; break;
    case 15: b = T + dy; break;
    case 16: r = L + dx; t = B - dy; break;
    case 17: l = R - dx; t = B - dy; break;
    case 18: r = L + dx; b = T + dy; break;
    case 19: l = R - dx; b = T + dy; break;
    case 20: l = L + cx; r = R - cx; break;
    case 21: t = T + cy; b = B - cy; break;
    case 22: l = L + cx; r = R - cx; t = T + cy; b = B - cy; break;
    case 23:
    case 24:
    case 25: result = 1; break;  // the old picture stays
    default: break;
  }
  // Keeps the width and height from going negative.
  if (r < l) r = l;
  if (b < t) b = t;
  if (same) {
    vx = l;
    vy = t;
  }
  xrect_Set_Rect(out, (int16_t)l, (int16_t)t, (int16_t)r, (int16_t)b);
  if (video_x) *video_x = (int16_t)vx;
  if (video_y) *video_y = (int16_t)vy;
  return result;
}

int16_t xfade_Fade_Copy_To_Video(const VarnelRect* rect, int16_t type, int16_t step, int16_t length,
                                 int16_t not_last) {
  if (!rect || xrect_Empty_Rect(rect)) return 0;
  VarnelRect wipe;
  int16_t vx = 0, vy = 0;
  int16_t result = compute_wipe_rect(&wipe, rect, type, step, length, not_last, &vx, &vy);
  // Leaving before the swap keeps the frame's dirty rectangles for a later step, such as the
  // mid-fade cut of types 2 and 3.
  if (xrect_Empty_Rect(&wipe)) return 0;
  if (type >= 0 && type <= 3) {
    xcanvas_Copy_Dirty_Screen_To_Video(&wipe);
    if (!varnel_port_Present_Platform_Video()) return 0;
    ++fade_present_serial_gbl;
    return 1;
  }
  if (result == 0)
    xcanvas_Copy_Screen_Portion_To_Video(vx, vy, wipe.left, wipe.top, (int16_t)(wipe.right - wipe.left),
                                         (int16_t)(wipe.bottom - wipe.top));
  // Stores this frame's dirty rectangles and begins the next frame, also for types 23 to 25, which
  // copy nothing. The return of 0 tells the task that no picture was presented here.
  xdirty_Swap_Dirty_List(1);
  return 0;
}

// The fade task's state, in its task-stack state block.
struct FadeTask {
  VarnelRect rect;
  VarnelRect text_rect;
  int32_t start;
  // Inclusive: the frame at this time is still played.
  int32_t end;
  int32_t current;
  int16_t plain_copy;
  int16_t view_index;
  uint8_t timed;
  uint8_t cursor_mode;
  uint8_t refresh;
  int32_t state;
};
// The state lives in a fixed block of the task stack, so new fields must still fit.
static_assert(sizeof(FadeTask) <= VARNEL_TASK_STATE_SIZE);

// Resume points, in the order a frame passes them. The view step is skipped when a full fade or a
// plain copy has done the frame, and the retrace wait occurs between frames of a timed task.
enum : int32_t { FADE_PALETTE = 0, FADE_WIPE = 1, FADE_VIEWS = 2, FADE_ADVANCE = 3, FADE_RETRACE = 4 };

// The delay and sync rule: on the task's first frame a delay counts down
// instead of stepping; later frames step only synchronous fades.
static bool RuleSteps(uint8_t type, int16_t* delay, int16_t sync, int32_t current, int32_t start) {
  if (xfade_Is_Fade_Delay_Step(type, *delay, current, start)) {
    --*delay;
    return false;
  }
  return xfade_Is_Fade_Step(type, sync, *delay, current, start) != 0;
}

static VarnelTaskStepResult FadeTaskStep(void* state) {
  FadeTask* t = static_cast<FadeTask*>(state);
  VarnelFade& f = fade_gbl;
  // A timed task polls here between frames; the next frame begins once the delay query answers -1.
  if (t->state == FADE_RETRACE) {
    if (xpal_Next_VGA_Delay_Us() != -1) return VARNEL_TASK_WAIT;
    t->state = FADE_PALETTE;
  }
  for (;;) {
    if (t->current > t->end) return VARNEL_TASK_DONE;
    if (t->state == FADE_PALETTE) {
      uint32_t serial = fade_present_serial_gbl;
      xfade_Fade_To_Video_Palette(t->current, t->start);
      // The state moves on before the possible return, so the next call continues with the wipe
      // and does not step the palette twice in one frame.
      t->state = FADE_WIPE;
      if (serial != fade_present_serial_gbl) return VARNEL_TASK_WAIT;
    }
    if (t->state == FADE_WIPE) {
      // A full fade that does not step on this frame, for instance under delay, falls through to
      // the plain copy or the view slots.
      if (f.full_type && RuleSteps(f.full_type, &f.full_delay, f.full_sync, t->current, t->start)) {
        int16_t presented = xfade_Fade_Copy_To_Video(&t->rect, f.full_type, f.full_step, f.full_length,
                                                     t->current != t->end);
        // Counted before the task yields; the resumed call starts at the advance and would miss
        // it.
        if (++f.full_step > f.full_length) f.full_type = 0;
        t->state = FADE_ADVANCE;
        if (presented) return VARNEL_TASK_WAIT;
      } else if (t->plain_copy) {
        if (!xrect_Empty_Rect(&t->rect)) xcanvas_Copy_Dirty_Screen_To_Video(&t->rect);
        t->state = FADE_ADVANCE;
      } else {
        // Subtitles go on the canvas once per task, timed by the view time
        // at which the task was pushed: the view's clock stands still while
        // a task locks it, so a text must not run ahead with the task's own
        // frame count. Drawing again on a later frame of the lock would save
        // the text already there as its "background", and the restore after
        // the frame would leave it burnt into the canvas. The text rect of
        // the first frame stays, so later frames still copy the text.
        if (t->current == t->start) {
          xrect_Clear_Rect(&t->text_rect);
          xfade_Draw_Timed_Text(t->start, &t->text_rect);
        }
        t->state = FADE_VIEWS;
        t->view_index = 0;
      }
    }
    if (t->state == FADE_VIEWS) {
      // The next slot is saved before each one runs: a slot wipe that
      // presented a frame ends this host frame, and the next call resumes
      // with the slot after it rather than starting over, so no slot steps
      // twice for one frame of the task.
      while (t->view_index < 4) {
        int16_t i = t->view_index++;
        if (!xview_Is_View_Copy(i)) continue;
        VarnelRect area;
        xview_Get_View_Clip_Frame(i, &area);
        // The view's area is cut to the task's own rectangle, so nothing outside it is copied.
        xrect_Clip_Rect(&area, &t->rect);
        // A slot with a fade that does not step now copies nothing, which leaves its old picture
        // on the video. Slots without a fade get their dirty parts.
        if (f.slot_type[i]) {
          if (RuleSteps(f.slot_type[i], &f.slot_delay[i], f.slot_sync[i], t->current, t->start)) {
            int16_t presented = xfade_Fade_Copy_To_Video(&area, f.slot_type[i], f.slot_step[i], f.slot_length[i],
                                                         t->current != t->end);
            if (++f.slot_step[i] > f.slot_length[i]) f.slot_type[i] = 0;
            if (presented) return VARNEL_TASK_WAIT;
          }
        } else if (!xrect_Empty_Rect(&area)) {
          xcanvas_Copy_Dirty_Screen_To_Video(&area);
        }
      }
      t->state = FADE_ADVANCE;
      // Clipped in a copy, so the stored rectangle keeps its full size for the later frames.
      VarnelRect text = t->text_rect;
      if (xrect_Clip_Rect(&text, &t->rect)) {
        xcanvas_Copy_Screen_To_Video(&text);
        // An untimed task does not present here; it copies the text and runs on to its end.
        if (t->timed && varnel_port_Present_Platform_Video()) {
          ++fade_present_serial_gbl;
          return VARNEL_TASK_WAIT;
        }
      }
    }
    // Advance.
    ++t->current;
    if (t->timed) {
      if (t->current <= t->end) {
        // The wait is polled at the top of the next call, while FadeTaskNextWakeDelayUs reports
        // how long it lasts.
        t->state = FADE_RETRACE;
        return VARNEL_TASK_AGAIN;
      }
      t->state = FADE_PALETTE;
      return VARNEL_TASK_DONE;
    }
    // An untimed task started with current equal to end, so it is now past the end and the loop
    // finishes it.
    t->state = FADE_PALETTE;
  }
}

static void FadeTaskEnd(void* state) {
  FadeTask* t = static_cast<FadeTask*>(state);
  // Modes other than 1 and 2 leave the cursor as it is.
  if (t->cursor_mode == 1) xcursor_Cursor_To_Front();
  else if (t->cursor_mode == 2) xcursor_Cursor_From_Fade();
  if (t->refresh) xview_Refresh_View();
}

// A delay is reported just for the wait between timed frames; other states answer -1.
static int64_t FadeTaskNextWakeDelayUs(void* state) {
  return static_cast<FadeTask*>(state)->state == FADE_RETRACE ? xpal_Next_VGA_Delay_Us() : -1;
}

static const VarnelTaskOps fade_task_vt = {&FadeTaskStep, &FadeTaskEnd, nullptr, &FadeTaskNextWakeDelayUs};

int16_t xfade_Push_Fade_To_Video_Screen_Task(const VarnelRect* rect, int16_t plain_copy, int16_t cursor_mode,
                                             int16_t refresh) {
  int32_t end = 0, start = 0;
  // Runs before the push and also clears the view wipes under a running full fade, so that effect
  // stays even when the push fails.
  xfade_Calc_Fade_Lock_Time(&end, &start);
  FadeTask* t = static_cast<FadeTask*>(varnel_task_push(&fade_task_vt));
  if (!t) return 0;
  if (rect) t->rect = *rect;
  t->start = t->current = start;
  t->end = end;
  t->timed = start < end;
  t->plain_copy = plain_copy;
  t->cursor_mode = (uint8_t)cursor_mode;
  // A task that held the view for several frames refreshes it at the end, whatever the caller
  // asked for.
  t->refresh = refresh || t->timed;
  t->view_index = 0;
  t->state = FADE_PALETTE;
  // Drops a block saved before this task, so a later restore can put back just what was saved from
  // here on.
  xfade_Invalidate_Timed_Text_Background();
  return 1;
}
