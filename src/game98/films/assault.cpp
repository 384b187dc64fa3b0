/*
 * Plays one of three linked scenes: it prepares a backdrop, loads the film for the current scene,
 * adds its own actors and sound, then runs the view. The film callback hands over functions for
 * backdrop art, moving actors and sound cues. During the view one custom actor opens a dirty
 * frame, the moving actors add to it and the closing actor ends it. These steps share the two
 * dirty rectangles and the backdrop handle.
 */
#include "game98/films/assault.h"

#include <initializer_list>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_assaultFilm;
VarnelHandle g_assaultBackgroundHandle;
VarnelActor* g_assaultBackgroundActor;
VarnelActor* g_assaultCloseActor;
VarnelRect g_assaultCurrentDirtyRect;
VarnelRect g_assaultPreviousDirtyRect;
VarnelSound* g_assaultMusic;
VarnelFilm* g_assaultMusicFilm;
VarnelSound* g_assaultSpeech;
int16_t g_assaultRefreshRequest;
const char* g_assaultSubtitles[4] = {"", "", "", ""};
const KsFilmFinish g_assaultFinish = {Assault_CloseMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                      {&g_assaultBackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

const CutsceneDirty kDirty = {&g_assaultCurrentDirtyRect, &g_assaultPreviousDirtyRect};

int Scene(void) { return shellext_Get_Cur_Scene(); }

const char* FilmName(int scene) {
  switch (scene) {
    case 190: return "ass1_f";
    case 191: return "ass2_f";
    case 192: return "ass3_f";
    default: return nullptr;
  }
}

}  // namespace

void Assault_Play(ShellContext*) {
  const int scene = Scene();
  VarnelDisplay_SetLowResolutionMode(1);
  static const CutsceneSubtitle kSubtitles[4] = {
      {4, 60, 90, 180, 16, 0}, {4, 60, 90, 190, 16, 0}, {4, 60, 50, 176, 47, 0}, {36, 80, 130, 176, 14, 0}};
  // Texts and timings are paired by index: scene 190 takes entries 0 and 1, scene 191 entry 2 and
  // scene 192 entry 3.
  if (scene == 190) Cutscene_AddSubtitles(&g_assaultSubtitles[0], &kSubtitles[0], 2);
  if (scene == 191) Cutscene_AddSubtitles(&g_assaultSubtitles[2], &kSubtitles[2], 1);
  if (scene == 192) Cutscene_AddSubtitles(&g_assaultSubtitles[3], &kSubtitles[3], 1);
  VarnelResFile* library = xres_Open_Resource("assault.vrf");
  // One cleared byte per pixel, 64000 in total. It is allocated before the film is loaded because
  // the film's callback can draw actors into it.
  g_assaultBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  g_assaultRefreshRequest = 0;
  // A scene the module does not know opens no film and leaves at once: the
  // film it had belongs to a scene that has freed it.
  const char* name = FilmName(scene);
  g_assaultFilm = name ? Cutscene_LoadFilm(library, name, Assault_film_Callback) : nullptr;
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  xrect_Clear_Rect(&g_assaultCurrentDirtyRect);
  g_assaultBackgroundActor = Cutscene_AddCustomActor(200, Assault_user_Background, Assault_draw_Background);
  g_assaultCloseActor = Cutscene_AddCustomActor(-200, Assault_user_Close, KsCutscene_DrawCloseOnRefresh);
  xview_Set_View_Update_Function(Assault_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) Assault_OpenMusic(library, g_assaultFilm);
  Assault_OpenSounds(library);
  KsAssault_RunView(library);
}

// Scene 190 leads to 191 and 191 to 192; after that comes the pending medal scene, which is also
// passed as the second destination in each case.
void Assault_end_View(int32_t) {
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  const int scene = Scene();
  Cutscene_ExitRule(g_assaultFilm, scene == 190 ? 191 : scene == 191 ? 192 : medal, medal, 0);
}

int16_t Assault_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Assault_ActorToBackground, Assault_user_Actor,
                                    Assault_user_Sound);
}

int16_t Assault_ActorToBackground(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_assaultBackgroundHandle, 320, 200);
}

void Assault_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

// The actor is recorded where it is before its behaviour moves it.
void Assault_user_Actor(VarnelActor* actor, int32_t view_time) {
  if (!actor) return;
  Cutscene_AccumulateDirty(kDirty, actor);
  switch (actor->user2) {
    case 1:
      g_assaultRefreshRequest = 1;
      break;
    case 2:
    case 3:
      // Kinds 2 and 3 drift on opposite ticks: 2 when the view time is odd, 3 when it is even. An
      // actor of kind 2 at (100, 50) moves at times 5 and 7 out of 4 to 7 and ends at (98, 52).
      if ((view_time & 1) == (actor->user2 == 2 ? 1 : 0)) {
        actor->x = (int16_t)(actor->x - 1);
        actor->y = (int16_t)(actor->y + 1);
      }
      break;
    case 4:
      if (view_time == 0) actor->scale_x = actor->scale_y = 128;
      break;
    default:
      break;
  }
}

void Assault_user_Close(VarnelActor* actor, int32_t) {
  // The request is read before it is cleared, so one request gives one whole frame. A finished
  // film forces a whole frame too.
  const int whole = Cutscene_FilmEnded(g_assaultFilm) || g_assaultRefreshRequest;
  g_assaultRefreshRequest = 0;
  Cutscene_CloseDirtyFrame(kDirty, actor, whole);
}

void Assault_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  if (refresh) Cutscene_RestoreBackdrop(g_assaultBackgroundHandle, 320, 200, &g_assaultPreviousDirtyRect, 0, 0);
}

void Assault_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Assault_PlaySoundCue(actor->user2);
}

void Assault_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_assaultMusicFilm = film;
  const int scene = Scene();
  // Scene 192 changes pieces: the attack music, if found, fades to silence while the new piece is
  // requested. The other scenes share one piece and differ in the position passed, 176 for scene
  // 191 and 128 otherwise.
  if (scene == 192) {
    if (VarnelSound* attack = xsound_Find_Gmid("inattack")) soundext_FadeVolume(attack, 0, 2100);
    g_assaultMusic = Cutscene_FindOrStartMusic("malvek", "asmusic.vrf", -1, 0);
  } else {
    g_assaultMusic = Cutscene_FindOrStartMusic("inattack", "inmusic.vrf", scene == 191 ? 176 : 128, 400);
  }
  if (g_assaultMusic) xsound_Set_Sound_User_Function(g_assaultMusic, Assault_MusicCallback);
}

// Ties the music to the picture: the film's frame number decides when a hook is set. Scene 190
// sets hook values 2 and 3 at frames 30 and 80, scene 191 sets 4 at frame 30, and scene 192 sets
// none.
void Assault_MusicCallback(VarnelSound* music, int32_t) {
  if (!g_assaultMusicFilm) return;
  const int frame = g_assaultMusicFilm->current_frame;
  const int scene = Scene();
  if (frame == 30 && scene == 190) soundext_SetHook(music, 0, 2, 0);
  if (frame == 30 && scene == 191) soundext_SetHook(music, 0, 4, 0);
  if (frame == 80 && scene == 190) soundext_SetHook(music, 0, 3, 0);
}

void Assault_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  const int scene = Scene();
  // Scene 191 goes on with the same piece, and scene 192 fades it in Assault_OpenMusic, so a fade
  // here would break the music between films.
  if (scene == 190 || scene == 191) return;
  if (VarnelSound* music = xsound_Find_Gmid(scene == 192 ? "malvek" : "inattack"))
    soundext_FadeVolume(music, 0, 300);
}

void Assault_OpenSounds(VarnelResFile*) {
  // Cleared before the preference test, so that a pointer left by an earlier scene cannot be
  // played.
  g_assaultSpeech = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (Scene()) {
    case 190:
      soundext_LoadSfx(9, 0, nullptr, 0);
      break;
    case 191:
      for (int32_t effect : {8, 17, 16, 9}) soundext_LoadSfx(effect, 0, nullptr, 0);
      break;
    case 192:
      soundext_LoadSfx(18, 0, nullptr, 0);
      g_assaultSpeech = soundext_LoadSpeech(20, 0, nullptr);
      break;
    default:
      break;
  }
}

void Assault_PlaySoundCue(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // Indexed by cue, so cue 3 plays effect 9. The entries for 0 and 5 are fillers: 0 is rejected
  // and 5 starts the speech.
  static const int16_t kEffects[7] = {-1, 8, 17, 9, 18, -1, 16};
  if (cue == 5) {
    if (g_assaultSpeech) soundext_Start_Resource_Voice(g_assaultSpeech);
  } else if (cue >= 1 && cue <= 6) {
    soundext_Play_SFX(kEffects[cue]);
  }
}

int16_t KsAssault_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_assaultFinish, library, nullptr, 0);
}
