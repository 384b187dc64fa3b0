/*
 * Gives the 320x200 rooms their shared plumbing: a finish step, pictures painted or held apart
 * from the view, a library opener, inputs, keyboard focus and small drawing helpers. A library
 * that fails to open is noted in one static record, which stays until it is cleared or overwritten
 * by the next failure, so it can still be asked for after the room has given up. Panels come in
 * pairs: the begin call returns the old shadow settings, and the end call must be given them.
 */
#include "dos94/frontend/dos94_screen.h"

#include <cstdio>

#include "game98/frontend/shellext.h"
#include "ostrel/platform/log.h"
#include "port/session/varnel.h"
#include "varnel/xactanim.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xrect.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"

namespace {

// Reverses what a room switches on while it opens (key buttons, the view update function, view
// erasing turned off), so a room's entry can return with these still set.
VarnelTaskStepResult FinishRoom(KsViewContinuation* state) {
  KsViewContinuation_CloseMusic(state->film);
  KsViewContinuation_RefreshSfx(state->film->sfx);
  xio_Clear_Key_Buttons();
  xview_Clear_View_Update_Function();
  xview_Enable_All_View_Erase();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  return VARNEL_TASK_DONE;
}

}  // namespace

KsFilmFinish Dos94Screen_RoomFinish(void (*close_music)(void), uint8_t sfx, void (*release)(KsViewContinuation*)) {
  KsFilmFinish f = {};
  f.close_music = close_music;
  f.sfx = sfx;
  f.first_preset = -1;
  f.view_preset = -1;
  f.finish = FinishRoom;
  f.release = release;
  return f;
}

// Null passes through, so the result of a failed load can be wrapped directly. The room must later
// hand the actor to Dos94Screen_FreeOffList.
VarnelActor* Dos94Screen_OffList(VarnelActor* actor) {
  if (actor) xactor_Free_Actor_From_System(actor);
  return actor;
}

void Dos94Screen_FreeOffList(VarnelActor*& actor) {
  if (actor) xactor_Free_Actor(actor);
  actor = nullptr;
}

void Dos94Screen_PaintOnce(VarnelActor* actor) {
  if (!actor || !actor->draw_function) return;
  // The clip starts as the actor's own frame, so a picture wholly outside the canvas is not drawn.
  VarnelRect canvas, clip = actor->frame;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  if (xrect_Clip_Rect(&clip, &canvas)) {
    xcanvas_Set_Drawing_Canvas_Clip(&clip);
    actor->draw_function(actor, &canvas, &clip, actor->x, actor->y, 1);
  }
  // Runs even when nothing was drawn, so that a narrow clip cannot cut what is painted next.
  xcanvas_Max_Drawing_Canvas_Clip();
}

namespace {

// A null `problem` means that no failure is held. The path is copied, but `problem` is only a
// pointer, so the text behind it has to outlive the record.
struct LibraryFailure {
  char path[1024];
  const char* problem;
} s_libraryFailure;

}  // namespace

// A null name counts as a failure too and is recorded with the path "(none)".
VarnelResFile* Dos94Screen_OpenLibrary(const char* name) {
  VarnelResFile* library = name ? xres_Open_Resource(name) : nullptr;
  if (!library) {
    // Named where the search for it ended, in the player's installation folder.
    if (name)
      KsVarnel_LastFilePath(s_libraryFailure.path, sizeof s_libraryFailure.path);
    else
      std::snprintf(s_libraryFailure.path, sizeof s_libraryFailure.path, "(none)");
    s_libraryFailure.problem = name ? KsVarnel_LastLibraryProblem() : "It is missing or cannot be read.";
    Ostrel_LogWarn("ks.frontend", "The screen library %s cannot be opened", s_libraryFailure.path);
  }
  return library;
}

bool Dos94Screen_LibraryFailure(const char** path, const char** problem) {
  // The outputs stay untouched when there is no failure. Otherwise the path points into the record
  // itself and changes with the next failure or clear.
  if (!s_libraryFailure.problem) return false;
  *path = s_libraryFailure.path;
  *problem = s_libraryFailure.problem;
  return true;
}

void Dos94Screen_KeepLibraryFailure(const char* path, const char* problem) {
  std::snprintf(s_libraryFailure.path, sizeof s_libraryFailure.path, "%s", path && path[0] ? path : "(none)");
  // The general text stands in for a null problem, since a null here would make the record read as
  // empty.
  s_libraryFailure.problem = problem ? problem : "It is missing or cannot be read.";
}

void Dos94Screen_ClearLibraryFailure(void) { s_libraryFailure = {}; }

VarnelInput* Dos94Screen_Input(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  return parent ? xinput_Alloc_Dialog_Input(parent, &rect, 0, 0) : xinput_Alloc_Input(nullptr, &rect, 0, 0);
}

void Dos94Screen_ShowInput(VarnelInput* input, bool shown) {
  // Acting only on a real change lets a room call this on every frame without redrawing the view
  // each time.
  if (!input || shown == (xinpattr_Is_Input_Visible(input) != 0)) return;
  if (shown) {
    xinpattr_Show_Input(input);
    xinpattr_Refresh_Input(input);
  } else {
    xinpattr_Hide_Input(input);
  }
  xview_Refresh_View();
}

int Dos94Screen_FocusByKey(int16_t* focus, const int16_t* xs, const int16_t* ys, int rows, int columns) {
  // The key is only looked at here; one that moves nothing stays waiting for other readers.
  const uint16_t key = xio_Get_Free_Key();
  if (!key || !shellext_MoveGridFocus(focus, xs, ys, rows, columns, key)) return 0;
  // Used up: left waiting, the same key would move the focus every frame.
  xio_Get_Key();
  xio_Set_Mouse_Position(xs[*focus], ys[*focus]);
  return 1;
}

void Dos94Screen_PrintShadowed(const char* text, int16_t x, int16_t y, int16_t font, uint8_t colour) {
  // The shadow goes first, or it would cover the text.
  xfont_Print_Clipped_Text(text, (int16_t)(x + 1), (int16_t)(y + 1), font, 16);
  xfont_Print_Clipped_Text(text, x, y, font, colour);
}

void Dos94Screen_PrintCenteredShadowed(const char* text, const VarnelRect* rect, int16_t font, uint8_t colour) {
  VarnelRect shadow = *rect;
  xrect_Offset_Rect(&shadow, 1, 1);
  xfont_Print_Centered_Text(text, &shadow, font, 16);
  xfont_Print_Centered_Text(text, rect, font, colour);
}

Dos94ScreenPanel Dos94Screen_BeginPanel(const VarnelRect* rect) {
  // The old flags are read before both fonts are switched on; afterwards the end could not tell
  // which had been off.
  Dos94ScreenPanel panel = {{xfont_Is_FontID_Shadow(0), xfont_Is_FontID_Shadow(1)}};
  xpaint_Paint_Clipped_Rect(rect, 23);
  for (int16_t font : {0, 1}) {
    xfont_Enable_FontID_Shadow(font);
    xfont_Set_FontID_Bold_Color(font, 15);
  }
  // The initialiser runs top, left, bottom, right, unlike xrect_Set_Rect, which takes left first.
  // With rect->top at 10 the band ends at 32, the row where the line is drawn.
  const VarnelRect band = {rect->top, rect->left, (int16_t)(rect->top + 22), rect->right};
  xpaint_Paint_Clipped_Rect(&band, 27);
  xpaint_Horiz_Clipped_Line(rect->left, (int16_t)(rect->top + 22), (int16_t)(rect->right - rect->left), 1);
  return panel;
}

void Dos94Screen_EndPanel(const Dos94ScreenPanel& panel) {
  if (!panel.shadows[0]) xfont_Disable_FontID_Shadow(0);
  if (!panel.shadows[1]) xfont_Disable_FontID_Shadow(1);
}

void Dos94Screen_DrawPageLabel(const VarnelRect* rect, int page, int count, int16_t font) {
  char text[24];
  // Pages count from 0: page 0 of 3 reads "Page 1/3".
  std::snprintf(text, sizeof text, "Page %d/%d", page + 1, count);
  xpaint_Paint_Clipped_Bevel(rect, 38, 26, 0, 1);
  xfont_Print_Centered_Text(text, rect, font, 15);
}

void Dos94Screen_DrawArrow(VarnelInput* button, const VarnelRect* rect, const VarnelRect* clip, bool forward) {
  // Without a button the arrow is still drawn, as not pressed.
  const VarnelButton* state = button ? xbtnpush_Get_Button(button) : nullptr;
  const int16_t pressed = state ? state->armed : 0;
  xstyle_Style_Paint_Border(rect, pressed);
  xstyle_Style_Draw_Centered_Icon(forward ? 3 : 1, rect, clip, pressed);
}

void Dos94Screen_DrawFrames(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x, int16_t y,
                            std::initializer_list<int16_t> frames) {
  if (!actor) return;
  for (int16_t frame : frames) {
    // Negative frames are skipped as well. The actor is left in the state of the last frame drawn.
    if (frame < 0 || frame >= actor->frame_count) continue;
    xactanim_Set_Anim_Actor_State(actor, frame, 0);
    xactanim_Draw_Anim_Actor(actor, view, clip, x, y, 1);
  }
}

void Dos94Screen_DrawTextButton(VarnelInput* button, const VarnelRect* rect) {
  if (!button) return;
  const int16_t pressed = xbtnpush_Get_Button(button)->armed;
  xstyle_Style_Paint_Border(rect, pressed);
  xstyle_Style_Small_Button_Text(xbtnpush_Get_Button_Label(button), rect, pressed);
}
