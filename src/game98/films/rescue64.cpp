/*
 * Plays one of two short films, chosen by whether the current scene is 220, with subtitles, music,
 * effects and two speech lines to match. Rescue64_Play prepares all of it and runs the view last.
 * Rescue64_film_Callback reads an actor's user1 code to decide which function drives it, and the
 * actor's user2 then carries the cue number for Rescue64_PlaySoundCue. The backdrop and
 * dirty-rectangle functions share one handle and one pair of rectangles.
 */
#include "game98/films/rescue64.h"

#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xres.h"
#include "varnel/xview.h"

VarnelFilm* g_rescue64Film;
CutsceneMusicState g_rescue64MusicState;
VarnelSound* g_rescue64Speech[2];
VarnelFilm* g_rescue64SpeechFilm;
const char* const g_rescue64ResourceNames[3] = {"rescue64.vrf", "newcon", "newhegs"};
const char* g_rescue64Subtitles[4] = {"", "", "", ""};
const KsFilmFinish g_rescue64Finish = {nullptr, nullptr, 0, KS_SFX_RESET_1998, KS_VIEW_KEEP, 0, -1, 0, -1, 0,
                                       {nullptr, nullptr}, nullptr, nullptr};

VarnelHandle g_rescue64BackgroundHandle;
VarnelActor* g_rescue64BackgroundActor;
VarnelActor* g_rescue64CloseActor;
VarnelRect g_rescue64CurrentDirtyRect;
VarnelRect g_rescue64PreviousDirtyRect;

namespace {
// Begin, accumulate and close work on this same pair of rectangles, so the three calls must keep
// passing the same record.
const CutsceneDirty kDirty = {&g_rescue64CurrentDirtyRect, &g_rescue64PreviousDirtyRect};
int Scene(void) { return shellext_Get_Cur_Scene(); }
// The effect of each cue (1-3).
const int16_t kCueEffects[3] = {29, 30, 20};
}  // namespace

void Rescue64_Play(ShellContext*) {
  static const CutsceneSubtitle kPlaces[4] = {
      {3, 20, 200, 8, 4}, {21, 50, 200, 8, 4}, {3, 20, 200, 8, 1}, {21, 50, 220, 8, 1}};
  // The offset moves texts and places together: scene 220 takes entries 0 and 1 of both arrays,
  // scene 221 entries 2 and 3.
  const int found = Scene() == 220;
  Cutscene_AddSubtitles(g_rescue64Subtitles + (found ? 0 : 2), kPlaces + (found ? 0 : 2), 2);
  VarnelResFile* library = xres_Open_Resource(g_rescue64ResourceNames[0]);
  g_rescue64Film = Cutscene_LoadFilm(library, g_rescue64ResourceNames[found ? 1 : 2], Rescue64_film_Callback);
  xview_Set_View_Update_Function(Rescue64_end_View);
  if (ShellPreferences_GetMusicEnabled()) Rescue64_OpenMusic(library, g_rescue64Film);
  Rescue64_LoadSoundEffects(library, g_rescue64Film);
  KsRescue64_RunView(library);
}

void Rescue64_end_View(int32_t) {
  // The pending tour cutscene is read at the time of the call, not stored when the film starts.
  if (Scene() == 220)
    Cutscene_ExitRule(g_rescue64Film, 85, shipext_Get_Pending_Tour_Cutscene(), 0);
  else
    Cutscene_ExitRule(g_rescue64Film, 86, 28, 0);
}

int16_t Rescue64_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  // With handle 0 this block is skipped and codes 10 and 20 get no special treatment. Code 50
  // below works either way.
  if (g_rescue64BackgroundHandle > 0) {
    if (actor->user1 == 20) {
      Cutscene_ActorToBackground(actor, g_rescue64BackgroundHandle, 320, 200);
      return 1;
    }
    if (actor->user1 == 10) actor->user_function = Rescue64_user_DirtyBounds;
  }
  if (actor->user1 == 50) actor->user_function = Rescue64_user_SoundCue;
  return 0;
}

// The friends' music after a rescue (mission outcome 3), the enemy's after
// a capture, each from its own part when it was not playing.
void Rescue64_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  // The piece follows the mission outcome, while film and speech follow the scene number, so
  // changing one test does not change the other.
  const int rescued = shipext_Get_Mission_Outcome() == 3;
  Cutscene_OpenFilmMusic(&g_rescue64MusicState, film, rescued ? "rescue" : "torture", "rsmusic.vrf",
                         rescued ? 19 : 23, 0, Cutscene_IgnoreSoundEvent);
}

// The two speech lines are loaded (values 0 and 1) for the film's data to
// start; no cue of this module plays them.
void Rescue64_LoadSoundEffects(VarnelResFile*, VarnelFilm* film) {
  // Cleared before the preference test, so that with effects off no pointer from an earlier
  // showing remains.
  g_rescue64Speech[0] = g_rescue64Speech[1] = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  for (int16_t effect : kCueEffects) soundext_LoadSfx(effect, 0, nullptr, 0);
  const int found = Scene() == 220;
  g_rescue64Speech[0] = soundext_LoadSpeech(found ? 13 : 24, 0, Cutscene_IgnoreSoundEvent);
  g_rescue64Speech[1] = soundext_LoadSpeech(found ? 16 : 7, 1, Cutscene_IgnoreSoundEvent);
  g_rescue64SpeechFilm = film;
}

void Rescue64_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) Rescue64_PlaySoundCue(actor->user2);
}

void Rescue64_PlaySoundCue(int32_t cue) {
  // Cues count from 1 and the table from 0: cue 1 plays effect 29, cue 3 effect 20, and 0 or 4 is
  // ignored. A longer table needs a wider range here.
  if (cue >= 1 && cue <= 3 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(kCueEffects[cue - 1]);
}

int16_t KsRescue64_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_rescue64Finish, library, nullptr, 0);
}

void Rescue64_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Rescue64_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                              int16_t refresh) {
  if (refresh) Cutscene_RestoreBackdrop(g_rescue64BackgroundHandle, 320, 200, &g_rescue64PreviousDirtyRect, 0, 0);
}

void Rescue64_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

void Rescue64_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_rescue64Film));
}
