/*
 * Shows a film over a 640 by 480 backdrop, with some actors shifted a few pixels each frame.
 * Loading the film stamps the still actors into the backdrop, so the backdrop is allocated first.
 * In each frame the background actor opens the dirty area, the moving actors place themselves and
 * add to it, and the closing actor finishes it. Med640_end_View then picks the shift that the
 * moving actors read from two globals on the next frame.
 */
#include "game98/films/med640.h"

#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_med640Film;
CutsceneMusicState g_med640MusicState;
VarnelHandle g_med640BackgroundHandle;
VarnelActor* g_med640BackgroundActor;
VarnelActor* g_med640CloseActor;
VarnelRect g_med640CurrentDirtyRect;
VarnelRect g_med640PreviousDirtyRect;
int16_t g_med640MotionX;
int16_t g_med640MotionY;
const int8_t g_med640MotionYTable[16] = {-1, 0, 0, -1, -2, -3, -4, -5, -6, -5, -4, -3, -4, -3, -2, -1};
const int8_t g_med640MotionXTable[16] = {0, 1, 2, 3, 4, 5, 5, 5, 4, 3, 4, 5, 4, 3, 2, 1};
const KsFilmFinish g_med640Finish = {Med640_CloseMusic, nullptr, 0, KS_SFX_RESET_1998, KS_VIEW_RESET, 0, -1, 0, 2, 0,
                                     {&g_med640BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {
const CutsceneDirty kDirty = {&g_med640CurrentDirtyRect, &g_med640PreviousDirtyRect};
// Indexed by cue number less one, so cue 1 plays effect 53 and cue 4 plays effect 51. The loader
// walks the same table, but the upper limit in Med640_PlaySoundCue is written out and must follow
// its length.
const int16_t kCueEffects[5] = {53, 54, 55, 51, 52};
}  // namespace

int Med640_SwayIndex(int32_t t) {
  const int32_t half = t >> 1;
  // Bit 32 of t chooses the direction, and either branch yields 0 to 15, which keeps the 16-entry
  // tables in range. At t = 10 the step is 5; at t = 40 half is 20, and 20 ^ 31 gives 11; at t =
  // 63 it is back to 0. Each step lasts two frames, and the turning points four.
  return (int)((t & 32) ? ((half ^ 31) & 31) : (half & 31));
}

void Med640_Play(ShellContext*) {
  VarnelResFile* library = xres_Open_Resource("med640.vrf");
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  xrect_Clear_Rect(&g_med640CurrentDirtyRect);
  g_med640MotionX = g_med640MotionY = 0;
  g_med640BackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  g_med640Film = Cutscene_LoadFilm(library, "med640", Med640_film_Callback);
  g_med640BackgroundActor = Cutscene_AddCustomActor(200, Med640_user_Background, Med640_draw_Background);
  g_med640CloseActor = Cutscene_AddCustomActor(-200, Med640_user_Close, KsCutscene_DrawCloseOnRefresh);
  xview_Set_View_Update_Function(Med640_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  xtimer_Set_FrameRatePreset(2);
  if (ShellPreferences_GetMusicEnabled()) Med640_OpenMusic(library, g_med640Film);
  Med640_LoadSoundEffects(library);
  KsMed640_RunView(library);
}

void Med640_end_View(int32_t view_time) {
  const ShellScene pending = shipext_Get_Pending_Tour_Cutscene();
  Cutscene_ExitRule(g_med640Film, pending, pending, 0);
  const int index = Med640_SwayIndex(view_time);
  g_med640MotionY = g_med640MotionYTable[index];
  g_med640MotionX = g_med640MotionXTable[index];
}

int16_t Med640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  if (actor->user1 == 20) {
    Med640_film_Actor_To_Background(actor);
    return 1;
  }
  // This case returns before the sway test below, because a sound actor's user2 is a cue number
  // and not a sway mark.
  if (actor->user1 == 50) {
    actor->user_function = Med640_user_SoundCue;
    return 0;
  }
  // The mark is moved from user2 into a flag because Med640_user_DirtyActor later overwrites both
  // user words with the resting place.
  if (actor->user2) xactor_Set_Actor_Flag1(actor);
  if (actor->user1 == 10) actor->user_function = Med640_user_DirtyActor;
  return 0;
}

int16_t Med640_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_med640BackgroundHandle, 640, 480);
}

void Med640_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

// A swaying actor keeps its resting place in its two user words (taken on
// the first frame) and stands each frame at that place plus the sway.
void Med640_user_DirtyActor(VarnelActor* actor, int32_t view_time) {
  if (!actor) return;
  if (xactor_Is_Actor_Flag1(actor)) {
    // The function must be called at view time 0, as until then the user words still hold the role
    // and the mark. Later places are worked out from the resting place, so shifts never add up:
    // with rest at (100, 50) and a shift of (5, -3) the actor stands at (105, 47).
    if (view_time == 0) {
      actor->user1 = actor->x;
      actor->user2 = actor->y;
    } else {
      actor->x = (int16_t)(actor->user1 + g_med640MotionX);
      actor->y = (int16_t)(actor->user2 + g_med640MotionY);
    }
  }
  Cutscene_AccumulateDirty(kDirty, actor);
}

void Med640_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_med640Film));
}

void Med640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (refresh) Cutscene_RestoreBackdrop(g_med640BackgroundHandle, 640, 480, &g_med640PreviousDirtyRect, 0, 0);
}

void Med640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  Cutscene_OpenFilmMusic(&g_med640MusicState, film, "rescue", "rsmusic.vrf", 99, 0, Cutscene_IgnoreSoundEvent);
}

void Med640_CloseMusic(void) {
  // The name must match the one given in Med640_OpenMusic, since the music is looked up by it.
  if (ShellPreferences_GetMusicEnabled()) g_med640MusicState.music = Cutscene_FadeOutMusic("rescue", 400);
}

int32_t Med640_LoadSoundEffects(VarnelResFile*) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled)
    for (int16_t effect : kCueEffects) soundext_LoadSfx(effect, 0, nullptr, 0);
  return enabled;
}

void Med640_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) Med640_PlaySoundCue(actor->user2);
}

void Med640_PlaySoundCue(int32_t cue) {
  // The range is checked before the table is read; cue 0 would give index -1.
  if (cue >= 1 && cue <= 5 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(kCueEffects[cue - 1]);
}

int16_t KsMed640_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_med640Finish, library, nullptr, 0);
}
