/*
 * Scrolls paragraphs of text up a 640x480 screen while a film plays behind them. The text actor's
 * user1 is the scroll distance: credits_user_Credit advances it and marks the column dirty, and
 * credits_draw_Credit works out every line's place from it afresh, so no line positions are kept.
 * Two small functions turn a line's place into a colour and an underline width. The film's own
 * actors and the backdrop go through the shared dirty-rectangle handlers, and the text handle is
 * freed by the finish record when the view is done.
 */
#include "game98/films/credits.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_creditsFilm;
VarnelHandle g_creditsBackgroundHandle;
VarnelActor* g_creditsBackgroundActor;
VarnelActor* g_creditsOverlayActor;
VarnelActor* g_creditsTextActor;
VarnelRect g_creditsCurrentDirtyRect;
VarnelRect g_creditsPreviousDirtyRect;
VarnelHandle g_creditsText;
int16_t g_creditsParagraphCount;
// Scratch value, set again for each paragraph that credits_draw_Credit walks through.
int16_t g_creditsCurrentParagraphLineCount;
CreditsMusicState g_creditsMusicState;
const char g_creditsMusicName[] = "medley";
const char g_creditsMusicFilename[] = "cdmusic.vrf";

namespace {

const CutsceneDirty kDirty = {&g_creditsCurrentDirtyRect, &g_creditsPreviousDirtyRect};

// Sits in the last field of g_creditsFinish. Zeroing the handle after the free makes the test in
// credits_draw_Credit turn the text off and keeps a second call from freeing it twice.
void ReleaseText(KsViewContinuation*) {
  if (g_creditsText > 0) xparagrp_Free_Paragraph(g_creditsText);
  g_creditsText = 0;
}

void PrintLine(int16_t paragraph, int16_t line, const VarnelRect& rect, uint8_t colour) {
  char text[256];
  xparagrp_Get_Paragraph_String(g_creditsText, text, sizeof text, paragraph, line);
  xfont_Print_Centered_Text(text, &rect, 3, colour);
}

}  // namespace

const KsFilmFinish g_creditsFinish = {nullptr, nullptr, 0, KS_SFX_RECHECK, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                      {&g_creditsBackgroundHandle, nullptr}, nullptr, ReleaseText};

// Near the bottom the colour climbs as the line rises: top 480 gives 16, top 418 gives 47. Tops
// from 327 to 416 give more than 47, as 400 gives 56, so the drawing code caps the result. At the
// upper edge it falls again, from 47 at bottom 63 to 16 at bottom 1.
int16_t Credits_EdgeColour(int16_t top, int16_t bottom) {
  if (top > 326) return (int16_t)(((480 - top) >> 1) + 16);
  return bottom < 64 ? (int16_t)((bottom >> 1) + 16) : (int16_t)47;
}

// A heading entering with top 446 gets 80, and the full 192 is reached at top 432. Leaving, it
// stays at 192 down to bottom 24 and then shrinks, with 80 at bottom 10. For a top below row 456
// on the screen the result is negative, which the caller must skip.
int16_t Credits_UnderlineHalfWidth(int16_t top, int16_t bottom) {
  int32_t w = 192;
  if (bottom < 31)
    w = 8 * bottom;
  else if (top > 425)
    w = (456 - top) * 8;
  return (int16_t)(w > 192 ? 192 : w);
}

void credits_Credits(ShellContext*) {
  VarnelResFile* library = xres_Open_Resource("credits.vrf");
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  xrect_Clear_Rect(&g_creditsCurrentDirtyRect);
  g_creditsBackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  g_creditsFilm = Cutscene_LoadFilm(library, "crdts_f", credits_film_Callback);
  g_creditsBackgroundActor = Cutscene_AddCustomActor(200, credits_user_Background, credits_draw_Background);
  g_creditsOverlayActor = Cutscene_AddCustomActor(-200, credits_user_Close, KsCutscene_DrawCloseOnRefresh);
  VarnelRect column;
  xrect_Set_Rect(&column, 60, 0, 580, 480);
  g_creditsTextActor = xactcust_Alloc_Custom_Actor(0, &column, 0, 0, 10);
  if (g_creditsTextActor) {
    g_creditsTextActor->user1 = 0;
    g_creditsTextActor->user_function = credits_user_Credit;
    g_creditsTextActor->draw_function = credits_draw_Credit;
  }
  // With no library the handle is 0 and so is the count; the drawing function then returns early
  // and the film plays without text.
  g_creditsText = library ? xparagrp_Res_Paragraph(library, "credits") : 0;
  g_creditsParagraphCount = g_creditsText > 0 ? xparagrp_Count_Paragraphs(g_creditsText) : 0;
  if (ShellPreferences_GetMusicEnabled()) credits_OpenMusic(library, g_creditsFilm);
  soundext_RecheckSfxPreference();
  xview_Set_View_Update_Function(credits_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsCredits_RunView(library);
}

// The opening's credits follow the intro playback mode (back to the logo at
// the end); after the final tour they always leave to 117.
void credits_end_View(int32_t) {
  if (shellext_Get_Cur_Scene() != 25)
    Cutscene_ExitRule(g_creditsFilm, 117, 117, 0);
  else if (Cutscene_IntroPlayback())
    Cutscene_ExitRule(g_creditsFilm, 6, 26, 1);
  else
    Cutscene_ExitRule(g_creditsFilm, 26, 26, 0);
}

int16_t credits_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, credits_Credit_Actor_To_Buffer, credits_user_DirtyBounds,
                                    credits_user_Sound);
}

int16_t credits_Credit_Actor_To_Buffer(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_creditsBackgroundHandle, 640, 480);
}

void credits_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void credits_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  if (refresh) Cutscene_RestoreBackdrop(g_creditsBackgroundHandle, 640, 480, &g_creditsPreviousDirtyRect, 0, 0);
}

void credits_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

void credits_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_creditsFilm));
}

// Does nothing; it fills the third handler that Cutscene_DirtyFormCallback is given.
void credits_user_Sound(VarnelActor*, int32_t) {}

// The text actor's place is its frame, the text column: a custom actor has
// no image, and its empty image rectangle kept the column out of the
// redrawn area, so the text never moved on screen.
void credits_user_Credit(VarnelActor* actor, int32_t) {
  if (!actor) return;
  // Two rows per call, so the scrolling speed depends on how often the actor's function is called.
  actor->user1 = (int16_t)(actor->user1 + 2);
  Cutscene_AccumulateFrameDirty(kDirty, actor);
}

void credits_draw_Credit(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                         int16_t refresh) {
  if (!refresh || !actor || g_creditsText <= 0) return;
  const int16_t s = actor->user1;
  VarnelRect line;
  // The first line starts at the bottom edge: after one step s is 2 and the line covers rows 478
  // to 498. The full width of 640 puts the centre at 320, which the underline also uses.
  xrect_Set_Rect(&line, 0, (int16_t)(480 - s), 640, (int16_t)(500 - s));
  // The last paragraph is left out because it is the closing caption. The walk stops at the first
  // paragraph that would begin below the screen.
  for (int16_t i = 0; i < g_creditsParagraphCount - 1 && line.top <= 479; ++i) {
    g_creditsCurrentParagraphLineCount = xparagrp_Count_Paragraph_Strings(g_creditsText, i);
    for (int16_t j = 0; j < g_creditsCurrentParagraphLineCount; ++j) {
      // Lines already above the screen are not printed, but their height is still added below, or
      // the text under them would jump.
      if (line.bottom > 0) {
        const int16_t f = Credits_EdgeColour(line.top, line.bottom);
        if (j == 0) {
          PrintLine(i, j, line, (uint8_t)(f <= 46 ? f : 47));
          const int16_t w = Credits_UnderlineHalfWidth(line.top, line.bottom);
          // At full width the line runs from column 128 to 512.
          if (w > 0) xpaint_Horiz_Clipped_Line((int16_t)(320 - w), (int16_t)(line.bottom + 1), (int16_t)(2 * w), 1);
        } else {
          // Body lines use the ramp up to 37 and then switch to colour 14: top 440 gives 36, top
          // 436 gives 38 and so 14.
          PrintLine(i, j, line, (uint8_t)(f > 37 ? 14 : f));
        }
      }
      // A heading takes 4 rows more than a body line, which leaves room for the underline one row
      // below its rectangle.
      xrect_Offset_Rect(&line, 0, j == 0 ? 24 : 20);
    }
    xrect_Offset_Rect(&line, 0, 40);
  }
  // As s grows by 2 from 0, the caption first shows at 2680, after 1340 steps, and stays in place
  // from then on.
  if (s > 2679 && g_creditsParagraphCount > 0) {
    const int16_t last = (int16_t)(g_creditsParagraphCount - 1);
    VarnelRect caption;
    xrect_Set_Rect(&caption, 0, 230, 640, 250);
    PrintLine(last, 0, caption, 47);
    xrect_Set_Rect(&caption, 0, 250, 640, 270);
    PrintLine(last, 1, caption, 47);
  }
}

void credits_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_creditsMusicState.music_film = film;
  // Always loaded afresh and not kept.
  VarnelSound* music = Cutscene_LoadMusic(g_creditsMusicName, g_creditsMusicFilename);
  g_creditsMusicState.music = music;
  if (!music) return;
  soundext_Start_Resource_Sound(music);
  // Silenced straight after the start, so that the fade to 96 rises from nothing.
  soundext_SetVolume(music, 0);
  soundext_FadeVolume(music, 96, 240);
  xsound_Set_Sound_User_Function(music, credits_user_Music);
}

void credits_user_Music(VarnelSound* music, int32_t view_time) {
  // Tied to the time passed in, not to a film frame, so the film's length does not move the
  // fade-out.
  if (view_time == 1270) soundext_FadeVolume(music, 0, 120);
}

int16_t KsCredits_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_creditsFinish, library, nullptr, 0);
}
