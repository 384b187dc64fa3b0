/*
 * Plays a film over a panorama 640 pixels wide that scrolls with one of the film's actors. As film
 * objects arrive, the callback stamps backdrop actors into two half buffers, keeps the pan actor
 * for its position and has moving actors report their bounds. Within a frame the user functions
 * must come first, then the draw, then GhBay_end_View: the draw copies the current dirty rect into
 * the restore rect, and the end clears it. What moved in one frame is thus restored from the
 * panorama in the next.
 */
#include "game98/films/gh_bay.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_ghbayFilm;
VarnelHandle g_ghbayBackgroundHandles[2];
VarnelActor* g_ghbayBackgroundActor;
VarnelActor* g_ghbayCloseActor;
VarnelActor* g_ghbayScrollActor;
VarnelRect g_ghbayRestoreRect;
VarnelRect g_ghbayCurrentDirtyRect;
StationMusicState g_ghbayMusicState;
// Holds the handles' addresses, not their values, so the record can be constant although
// GhBay_Play allocates the buffers later.
const KsFilmFinish g_ghbayFinish = {nullptr,       nullptr, 0, KS_SFX_RECHECK, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                    {&g_ghbayBackgroundHandles[0], &g_ghbayBackgroundHandles[1]},
                                    nullptr,       nullptr};

namespace {

// The fractions count too: a pan slower than one pixel a frame has speed_x 0 and only
// speed_x_fraction set.
bool Moving(const VarnelActor* a) {
  return a->speed_x || a->speed_y || a->speed_x_fraction || a->speed_y_fraction;
}

}  // namespace

void GhBay_Play(ShellContext* shell) {
  VarnelDisplay_SetLowResolutionMode(1);
  VarnelResFile* library = xres_Open_Resource("ghbay.vrf");
  // The film is wider than the screen; the view clips it.
  VarnelRect film_rect;
  xrect_Set_Rect(&film_rect, 0, 0, 640, 480);
  // Both halves must exist, and the scroll pointer must be cleared, before the film is created:
  // its callback stamps into the former and sets the latter.
  for (VarnelHandle& half : g_ghbayBackgroundHandles) half = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  // This is larger than the canvas and the draw clips it, so the first refresh can paint all of
  // the visible panorama.
  g_ghbayRestoreRect = film_rect;
  xrect_Set_Rect(&g_ghbayCurrentDirtyRect, 0, 0, 0, 0);
  g_ghbayScrollActor = nullptr;
  g_ghbayFilm = library ? xfilm_Res_Callback_Film(library, "ghbay_f", &film_rect, 0, 0, 0, GhBay_film_Callback)
                        : nullptr;
  if (g_ghbayFilm && shell) xfilm_Set_Film_Def_Palette(g_ghbayFilm, shell->palette);
  g_ghbayBackgroundActor = Cutscene_AddCustomActor(20, GhBay_user_Background, GhBay_draw_Background);
  g_ghbayCloseActor = Cutscene_AddCustomActor(-100, GhBay_user_Close, KsCutscene_DrawCloseOnRefresh);
  xview_Disable_All_View_Erase();
  xview_Set_View_Update_Function(GhBay_end_View);
  if (ShellPreferences_GetMusicEnabled()) GhBay_OpenMusic(library, g_ghbayFilm);
  soundext_RecheckSfxPreference();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsGhBay_RunView(library);
}

void GhBay_end_View(int32_t) {
  Cutscene_ExitRule(g_ghbayFilm, 162, shipext_Get_Pending_Medal_Scene(), 0);
  xrect_Set_Rect(&g_ghbayCurrentDirtyRect, 0, 0, 0, 0);
}

// Under user1 20, a user2 of 1 marks the pan actor: it loses its draw function but its x still
// scrolls the panorama. Only stamped actors return 1.
int16_t GhBay_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  if (actor->user1 == 20) {
    if (actor->user2 == 1) {
      actor->draw_function = nullptr;
      g_ghbayScrollActor = actor;
      return 0;
    }
    GhBay_film_Actor_To_Background(actor);
    return 1;
  }
  if (actor->user1 == 10) actor->user_function = GhBay_user_DirtyBounds;
  return 0;
}

// Stamps the actor once for each half, the second time 320 further left: a pixel at x 400 misses
// the left buffer and lands at 80 in the right one. The result is that of the right half alone.
int16_t GhBay_film_Actor_To_Background(VarnelActor* actor) {
  if (!actor) return 0;
  Cutscene_ActorToBackground(actor, g_ghbayBackgroundHandles[0], 320, 200);
  const int16_t x = actor->x;
  actor->x = (int16_t)(x - 320);
  const int16_t drawn = Cutscene_ActorToBackground(actor, g_ghbayBackgroundHandles[1], 320, 200);
  actor->x = x;
  return drawn;
}

// The first user word counts the frames still redrawn whole: two while
// the pan actor moves, so the frame after it stops is redrawn whole too.
void GhBay_user_Background(VarnelActor* actor, int32_t) {
  if (!actor) return;
  // Traced: a moving frame sets 2 and leaves 1, the first still frame leaves 0, and the next one
  // goes back to the dirty rects.
  if (g_ghbayScrollActor && Moving(g_ghbayScrollActor)) actor->user1 = 2;
  if (actor->user1) {
    xcanvas_Get_Drawing_Canvas_Bounds(&g_ghbayRestoreRect);
    actor->user1 = (int16_t)(actor->user1 - 1);
  }
}

// A film without a pan actor shows the panorama unmoved.
void GhBay_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!refresh) return;
  const int16_t x = g_ghbayScrollActor ? g_ghbayScrollActor->x : 0;
  // The clip confines both halves to the restore rect. With x at -100 the left half covers -100 to
  // 219 and the right one 220 to 539, which together fill the screen.
  VarnelRect old_clip, clip = g_ghbayRestoreRect, half;
  xcanvas_Get_Drawing_Canvas_Clip(&old_clip);
  if (xcanvas_Clip_Rect_To_Canvas(&clip)) {
    xcanvas_Set_Drawing_Canvas_Clip(&clip);
    xrect_Set_Rect(&half, 0, 0, 320, 200);
    Cutscene_RestoreBackdrop(g_ghbayBackgroundHandles[0], 320, 200, &half, x, 0);
    Cutscene_RestoreBackdrop(g_ghbayBackgroundHandles[1], 320, 200, &half, (int16_t)(x + 320), 0);
    xcanvas_Set_Drawing_Canvas_Clip(&old_clip);
  }
  g_ghbayRestoreRect = g_ghbayCurrentDirtyRect;
}

void GhBay_user_DirtyBounds(VarnelActor* actor, int32_t) {
  if (!actor || !(actor->flags & VARNEL_ACTOR_VISIBLE)) return;
  VarnelRect rect, canvas;
  xactor_Get_Actor_Rect(actor, &rect);
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  if (!xrect_Clip_Rect(&rect, &canvas)) return;
  if (xrect_Empty_Rect(&g_ghbayCurrentDirtyRect))
    g_ghbayCurrentDirtyRect = rect;
  else
    xrect_Enclose_Rect(&g_ghbayCurrentDirtyRect, &rect);
}

// The view frame has to take in both what is restored and what is newly drawn. An empty rect is
// kept out of the union, as its corner would stretch it.
void GhBay_user_Close(VarnelActor* actor, int32_t) {
  VarnelRect rect;
  const bool ended = Cutscene_FilmEnded(g_ghbayFilm) != 0;
  if (ended) {
    xcanvas_Get_Drawing_Canvas_Bounds(&rect);
  } else {
    rect = g_ghbayRestoreRect;
    if (xrect_Empty_Rect(&rect))
      rect = g_ghbayCurrentDirtyRect;
    else if (!xrect_Empty_Rect(&g_ghbayCurrentDirtyRect))
      xrect_Enclose_Rect(&rect, &g_ghbayCurrentDirtyRect);
  }
  if (actor) actor->user1 = ended ? 1 : 0;
  xview_Set_View_Frame(0, &rect);
  xview_Set_View_Pos(0, rect.left, rect.top);
}

void GhBay_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_ghbayMusicState.music_film = film;
  g_ghbayMusicState.music = Cutscene_FindOrStartMusic("hegemon", "ghmusic.vrf", 27, 0);
  if (g_ghbayMusicState.music) xsound_Set_Sound_User_Function(g_ghbayMusicState.music, GhBay_user_Music);
}

// The hook depends on the film standing at frame 40 when the music calls, so the film pointer is
// tested before it is read.
void GhBay_user_Music(VarnelSound* music, int32_t) {
  if (g_ghbayMusicState.music_film && g_ghbayMusicState.music_film->current_frame == 40 &&
      shellext_Get_Cur_Scene() == 161)
    soundext_SetHook(music, 0, 5, 0);
}

int16_t KsGhBay_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_ghbayFinish, library, nullptr, 0);
}
