/*
 * Plays the landing films: the scene number picks a base name, and the system's speed adds the
 * slow or fast ending. The film callback reads user1 of an actor to give it dirty tracking, a
 * sound cue or no refreshing. In the slow form a begin and a close actor frame each view update,
 * while dirty actors report their rectangles to the back actors. All of this shares
 * g_dos94Landing, which the entry resets and Dos94_Landing_Release winds down.
 */
#include "dos94/films/dos94_landing.h"

#include <cstdio>
#include <initializer_list>

#include "dos94/films/dos94_transit_film.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "varnel/xactback.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xerror.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

Dos94LandingState g_dos94Landing;

namespace {

const CutsceneDirty kDirty = {&g_dos94Landing.dirty, &g_dos94Landing.previous_dirty};

int Scene(void) { return shellext_Get_Cur_Scene(); }

// Returns null if the actor cannot be allocated; Dos94_Landing_dirty_bounds tests for that before
// using it.
VarnelActor* BackActor(uint32_t store) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, 0, 0, DOS94_FILM_WIDTH, DOS94_FILM_HEIGHT);
  VarnelActor* actor = xactback_Alloc_Back_Actor(0, &rect, 0, 0, 6);
  if (actor) xactback_Alloc_Back_Actor_Buffer(actor, store);
  return actor;
}

void OpenMusic(void) {
  // Music already present under this name is taken over as it is; it is loaded and started here
  // just when the lookup finds none. If loading fails, the film runs without it.
  VarnelSound* swirls = xsound_Find_Gmid("swirls");
  if (!swirls) {
    swirls = Cutscene_LoadMusic("swirls", "ldmusic.vrf");
    if (!swirls) return;
    soundext_Start_Resource_Sound(swirls);
  }
  xsound_Set_Sound_Keep(swirls);
  xsound_Set_Sound_User_Function(swirls, Cutscene_IgnoreSoundEvent);
}

}  // namespace

// Accepts a null dorvan pointer. Otherwise the flag is written for unknown scenes too, as 0.
const char* Dos94_Landing_BaseName(int scene, int* dorvan) {
  const char* name = nullptr;
  int from_dorvan = 0;
  switch (scene) {
    case 255: name = "landt"; break;
    case 256: name = "landk"; break;
    case 257: name = "landp"; break;
    case 258: name = "landd", from_dorvan = 1; break;
    case 293: case 303: name = "qellt"; break;
    case 294: case 304: name = "qellk"; break;
    case 295: case 305: name = "qellp"; break;
    case 297: case 307: name = "qelld", from_dorvan = 1; break;
    default: break;
  }
  if (dorvan) *dorvan = from_dorvan;
  return name;
}

int Dos94_Landing_Exits(int scene, int* next, int* skip) {
  int n = 0, s = 0;
  if (scene >= 255 && scene <= 258) {
    n = scene + 85, s = shipext_Get_Pending_Tour_Cutscene();
  } else if ((scene >= 293 && scene <= 295) || scene == 297) {
    n = s = 115;
  } else if ((scene >= 303 && scene <= 305) || scene == 307) {
    // Scene 306 has no film, so 307 takes one off to close the gap: 303, 304 and 305 lead to 320,
    // 321 and 322, and 307 leads to 323.
    n = scene + 17 - (scene == 307 ? 1 : 0), s = 116;
  } else {
    return 0;
  }
  return Dos94_TransitFilm_Exits(n, s, next, skip);
}

int16_t Dos94_Landing(ShellContext*) {
  int dorvan = 0;
  const char* base = Dos94_Landing_BaseName(Scene(), &dorvan);
  if (!base) return 0;
  // Clears what an earlier landing left behind. In the fast form both back actors therefore stay
  // null.
  g_dos94Landing = Dos94LandingState{};
  g_dos94Landing.resource = xres_Open_Resource("land.vrf");
  if (!g_dos94Landing.resource) return 0;
  g_dos94Landing.slow = (int16_t)Dos94Film_IsSlow(2);
  if (g_dos94Landing.slow) {
    g_dos94Landing.back_z5 = BackActor(12000);
    g_dos94Landing.back_z0 = BackActor(14000);
    xviewadd_Clear_View();
    // With erasing off, old pictures stay until something redraws them. Dos94_Landing_Release
    // resets the view under the same slow flag, so the flag must not change while the film runs.
    xview_Disable_All_View_Erase();
    xcanvas_Invalid_Screen_Diff();
  }
  // Room for eight characters and the final zero. The names in use need seven, such as "landt_s";
  // a base name longer than six would be cut short.
  char name[9];
  std::snprintf(name, sizeof name, "%s_%c", base, g_dos94Landing.slow ? 's' : 'f');
  g_dos94Landing.film = Dos94_TransitFilm_Load(g_dos94Landing.resource, name, dorvan, Dos94_Landing_film_Callback);
  if (g_dos94Landing.slow) {
    Cutscene_AddCustomActor(200, Dos94_Landing_user_BeginFrame, nullptr);
    Cutscene_AddCustomActor(-200, Dos94_Landing_user_Close, KsCutscene_DrawCloseOnRefresh);
  }
  xview_Set_View_Update_Function(Dos94_Landing_end_View);
  if (ShellPreferences_GetMusicEnabled()) OpenMusic();
  // The cues play effects 12 and 8, which must be loaded to be heard.
  if (ShellPreferences_GetSfxEnabled())
    for (int32_t effect : {12, 8}) soundext_LoadSfx(effect, 0, nullptr, 0);
  return Dos94_TransitFilm_RunScene(nullptr, Dos94_Landing_Release);
}

int16_t Dos94_Landing_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  // Values 10 and 20 have an effect in the slow form alone, while 50 attaches the sound cue in
  // both.
  if (actor->user1 == 10 && g_dos94Landing.slow)
    actor->user_function = Dos94_Landing_dirty_bounds;
  else if (actor->user1 == 20 && g_dos94Landing.slow)
    xactor_Non_Refreshable_Actor(actor);
  else if (actor->user1 == 50)
    actor->user_function = Dos94_Landing_user_Sound;
  return 0;
}

void Dos94_Landing_dirty_bounds(VarnelActor* actor, int32_t) {
  if (!actor || !(actor->flags & VARNEL_ACTOR_VISIBLE)) return;
  VarnelRect rect;
  xactor_Get_Actor_Rect(actor, &rect);
  // The actor's z-plane picks the back actor to update. Actors on other planes still count towards
  // the dirty area.
  if (actor->z_plane == 0 && g_dos94Landing.back_z0) xactback_Set_Back_Actor_Rect(g_dos94Landing.back_z0, &rect);
  if (actor->z_plane == 5 && g_dos94Landing.back_z5) xactback_Set_Back_Actor_Rect(g_dos94Landing.back_z5, &rect);
  Cutscene_AccumulateDirty(kDirty, actor);
}

void Dos94_Landing_user_Sound(VarnelActor* actor, int32_t) {
  if (!actor || !ShellPreferences_GetSfxEnabled()) return;
  // The effect numbers must match the list loaded in Dos94_Landing.
  if (actor->user2 == 1) soundext_Play_SFX(12);
  if (actor->user2 == 2) soundext_Play_SFX(8);
}

void Dos94_Landing_user_BeginFrame(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Dos94_Landing_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_dos94Landing.film));
}

void Dos94_Landing_end_View(int32_t) {
  int next = 0, skip = 0;
  if (Dos94_Landing_Exits(Scene(), &next, &skip)) Dos94Film_ExitRule(g_dos94Landing.film, next, skip);
}

void Dos94_Landing_Release(void*) {
  // Fades the music out when the film leaves for scene 115, as 293-295 and 297 do. On other exits,
  // such as 116, it is left alone.
  if (ShellPreferences_GetMusicEnabled() && xerror_Get_Varnel_Exit() == 115)
    if (VarnelSound* swirls = xsound_Find_Gmid("swirls")) soundext_FadeVolume(swirls, 0, 120);
  xview_Clear_View_Update_Function();
  if (g_dos94Landing.slow) KsViewContinuation_ResetView();
  if (g_dos94Landing.resource) xres_Close_Resource(g_dos94Landing.resource);
  // Cleared so that a second call does not close the library again.
  g_dos94Landing.resource = nullptr;
}
