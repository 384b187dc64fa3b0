/*
 * Plays the credits film through Dos94Film_Play and scrolls the credit text over it with a custom
 * actor. That actor's user1 is the scroll position: Dos94_credits_user_Credit advances it, and
 * Dos94_credits_draw_Credit works out line positions and colours from it alone. The last paragraph
 * is kept out of the scroll and fades in and out at a fixed place near the end.
 */
#include "dos94/films/dos94_credits.h"

#include <algorithm>

#include "dos94/films/dos94_film.h"
#include "game98/films/credits.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "varnel/xactcust.h"
#include "varnel/xcanvas.h"
#include "varnel/xfont.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xrect.h"

namespace {

const CutsceneDirty kDirty = {&g_creditsCurrentDirtyRect, &g_creditsPreviousDirtyRect};

void BeforeFilm(int) { xrect_Clear_Rect(&g_creditsCurrentDirtyRect); }

// The text column between 60 and 260, and the credit text.
void AfterActors(VarnelResFile* library) {
  VarnelRect column;
  xcanvas_Get_Drawing_Canvas_Bounds(&column);
  column.right = (int16_t)(column.left + DOS94_FILM_WIDTH);
  column.bottom = (int16_t)(column.top + DOS94_FILM_HEIGHT);
  xrect_Inset_Rect(&column, 60, 0);
  g_creditsTextActor = xactcust_Alloc_Custom_Actor(0, &column, 0, 0, 10);
  if (g_creditsTextActor) {
    // The position starts at 0, which puts the first line at y 200, just below the screen.
    g_creditsTextActor->user1 = 0;
    g_creditsTextActor->user_function = Dos94_credits_user_Credit;
    g_creditsTextActor->draw_function = Dos94_credits_draw_Credit;
  }
  g_creditsText = xparagrp_Res_Paragraph(library, "credits");
  // A text that did not load counts as zero paragraphs, and the draw function then returns at
  // once.
  g_creditsParagraphCount = g_creditsText > 0 ? xparagrp_Count_Paragraphs(g_creditsText) : 0;
}

void OpenMusic(VarnelResFile* library, VarnelFilm* film) {
  credits_OpenMusic(library, film);
  soundext_RecheckSfxPreference();
}

void PrintLine(int16_t paragraph, int16_t line, const VarnelRect& rect, int16_t colour) {
  // The buffer starts empty, so a line that yields no text prints as nothing.
  char text[256] = "";
  xparagrp_Get_Paragraph_String(g_creditsText, text, sizeof text, paragraph, line);
  xfont_Print_Centered_Text(text, &rect, 0, (uint8_t)colour);
}

}  // namespace

int16_t Dos94_credits_Credits(ShellContext* shell) {
  Dos94FilmPlan plan = {};
  plan.library = "credits.vrf";
  // With no slow threshold in the plan, the fast film is chosen on all systems.
  plan.fast_film = "crdts_s";
  plan.callback = Dos94_credits_film_Callback;
  plan.film = &g_creditsFilm;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_creditsBackgroundHandle;
  plan.backdrop_actor = &g_creditsBackgroundActor;
  plan.backdrop_user = credits_user_Background;
  plan.backdrop_draw = Dos94_credits_draw_Background;
  plan.close_actor = &g_creditsOverlayActor;
  plan.close_user = credits_user_Close;
  plan.close_draw = KsCutscene_DrawCloseOnRefresh;
  plan.end_view = Dos94_credits_end_View;
  plan.open_music = OpenMusic;
  plan.before_film = BeforeFilm;
  plan.after_actors = AfterActors;
  plan.finish = &g_creditsFinish;
  return Dos94Film_Play(plan, shell);
}

void Dos94_credits_end_View(int32_t) {
  // End and skip lead to the same scene.
  const ShellScene next = shellext_Get_Cur_Scene() == 29 ? 117 : 26;
  Dos94Film_ExitRule(g_creditsFilm, next, next);
}

int16_t Dos94_credits_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes codes = {Dos94_credits_Credit_Actor_To_Buffer, credits_user_DirtyBounds,
                                       credits_user_Sound, nullptr, 0};
  return Dos94Film_Callback(film, object, codes);
}

int16_t Dos94_credits_Credit_Actor_To_Buffer(VarnelActor* actor) {
  return Dos94Film_StampActor(actor, g_creditsBackgroundHandle, 0);
}

void Dos94_credits_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                   int16_t refresh) {
  Dos94Film_DrawBackdrop(g_creditsBackgroundHandle, &g_creditsPreviousDirtyRect, refresh);
}

void Dos94_credits_user_Credit(VarnelActor* actor, int32_t) {
  if (!actor) return;
  actor->user1 = (int16_t)(actor->user1 + 1);
  Cutscene_AccumulateFrameDirty(kDirty, actor);
}

// Both edges ramp by one colour for two pixels. At the bottom, top 200 gives 16 and top 138 gives
// 47; at the upper edge, bottom 10 gives 21 and bottom 63 gives 47. Lines between the edges get
// 47.
int16_t Dos94_credits_EdgeColour(int16_t top, int16_t bottom) {
  if (top > 136) return (int16_t)(((200 - top) >> 1) + 16);
  return bottom < 64 ? (int16_t)((bottom >> 1) + 16) : (int16_t)47;
}

// Grows by 8 a pixel up to 96 as a heading rises from the bottom and shrinks the same way at the
// upper edge: top 185 gives 40, and bottom 5 gives 40. Below top 190 on the screen the result is
// negative, which the caller must skip.
int16_t Dos94_credits_UnderlineHalfWidth(int16_t top, int16_t bottom) {
  int32_t m = bottom < 13 ? 8 * bottom : 96;
  if (top > 177) m = (190 - top) * 8;
  return (int16_t)std::min<int32_t>(m, 96);
}

// Position 1220 gives 16 and 1251 gives 47. The colour holds there until 1291, then falls to 16 at
// 1322, and from 1323 on the result is 0 again.
int16_t Dos94_credits_ClosingColour(int32_t p) {
  if (p <= 1219) return 0;
  const int32_t d = p > 1290 ? 1338 - p : std::min<int32_t>(p - 1204, 47);
  return d > 15 && d < 48 ? (int16_t)d : 0;
}

void Dos94_credits_draw_Credit(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                               int16_t refresh) {
  if (!refresh || !actor || g_creditsText <= 0) return;
  const int16_t p = actor->user1;
  VarnelRect line;
  xrect_Set_Rect(&line, 0, (int16_t)(200 - p), 320, (int16_t)(210 - p));
  // The count less one leaves out the closing paragraph. Paragraphs starting below the screen end
  // the loop.
  for (int16_t i = 0; i < g_creditsParagraphCount - 1 && line.top <= 199; ++i) {
    g_creditsCurrentParagraphLineCount = xparagrp_Count_Paragraph_Strings(g_creditsText, i);
    for (int16_t j = 0; j < g_creditsCurrentParagraphLineCount; ++j) {
      // Lines above the screen are not printed, but the rectangle still moves past them so that
      // later lines keep their place.
      if (line.bottom >= 1) {
        const int16_t g = Dos94_credits_EdgeColour(line.top, line.bottom);
        if (j == 0) {
          PrintLine(i, j, line, g > 46 ? 47 : g);
          const int16_t w = Dos94_credits_UnderlineHalfWidth(line.top, line.bottom);
          if (w > 0) xpaint_Horiz_Clipped_Line((int16_t)(160 - w), (int16_t)(line.bottom + 1), (int16_t)(2 * w), 1);
        } else {
          // Body text uses the ramp up to 37 and then its plain colour 14: top 158 gives 37, and
          // top 156 would give 38 and so prints in 14.
          PrintLine(i, j, line, g > 37 ? 14 : g);
        }
      }
      // A heading takes four pixels more than a body line, because its underline lies one pixel
      // below its rectangle.
      xrect_Offset_Rect(&line, 0, j == 0 ? 14 : 10);
    }
    xrect_Offset_Rect(&line, 0, 20);
  }
  const int16_t d = Dos94_credits_ClosingColour(p);
  if (d && g_creditsParagraphCount > 0) {
    const int16_t last = (int16_t)(g_creditsParagraphCount - 1);
    VarnelRect closing;
    xrect_Set_Rect(&closing, 0, 90, 320, 100);
    PrintLine(last, 0, closing, d);
    xrect_Offset_Rect(&closing, 0, 10);
    PrintLine(last, 1, closing, d);
  }
}
