/*
 * Plays three scenes of one story, chosen by a table that also names the scene to follow.
 * Plans_Play sets up a plain film or, where the row asks for a backdrop, a film redrawn by dirty
 * rectangles between a background and a close actor. Music, speech and effects are then prepared
 * for the current scene, and KsPlans_RunView takes over with a flag telling which form was built.
 * Cue actors in the film start the sounds, while the music hook lowers and restores its volume by
 * the film's frames.
 */
#include "game98/films/plans.h"

#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_plansFilm;
VarnelHandle g_plansBackgroundHandle;
VarnelActor* g_plansBackgroundActor;
VarnelActor* g_plansCloseActor;
VarnelRect g_plansCurrentDirtyRect;
VarnelRect g_plansPreviousDirtyRect;
int16_t g_plansRefreshRequest;
VarnelSound* g_plansSpeech[2];
CutsceneMusicState g_plansMusicState;
const char* g_plansSubtitles[3][2] = {{"", ""}, {"", ""}, {"", ""}};
const KsFilmFinish g_plansFinish = {Plans_CloseMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET_UNLESS_FLAG, 1, -1, 0,
                                    -1, 1, {&g_plansBackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

// The background, dirty and close hooks share this pair, so what the film's actors mark in a frame
// is what gets closed and restored.
const CutsceneDirty kDirty = {&g_plansCurrentDirtyRect, &g_plansPreviousDirtyRect};

// Unlike a plain run of numbers, the scenes here have a gap at 188, so the row states its
// successor instead of having it computed.
struct SceneRow {
  int16_t scene;
  const char* film;
  int16_t backdrop;        // redrawn by dirty rectangles over a backdrop
  int32_t music_position;  // -1: from the start
  int16_t next;            // -1: the pending medal scene
  CutsceneSubtitle subtitles[2];
};

// Index returns fixed positions in this table and in g_plansSubtitles, so a new or moved row needs
// a matching change there. Scene 187 leads to 188, which has no row here; 189 resumes the story.
const SceneRow kScenes[3] = {
    {186, "plans1_f", 0, -1, 187, {{4, 80, 0, 6, 16}, {4, 80, 0, 16, 16}}},
    {187, "plans2_f", 1, 22, 188, {{4, 30, 80, 10, 51}, {31, 70, 10, 24, 14}}},
    {189, "plans4_f", 0, 54, -1, {{36, 70, 10, 50, 50}, {}}},
};

int Scene(void) { return shellext_Get_Cur_Scene(); }
// The scene's row; scenes the module does not know play as 186.
int Index(int scene) { return scene == 187 ? 1 : scene == 189 ? 2 : 0; }

// Slots stay null with effects off or in a scene without speech, and such a line is skipped.
void Speak(int line) {
  if (g_plansSpeech[line]) soundext_Start_Resource_Voice(g_plansSpeech[line]);
}

}  // namespace

void Plans_Play(ShellContext*) {
  const int index = Index(Scene());
  const SceneRow& row = kScenes[index];
  VarnelDisplay_SetLowResolutionMode(1);
  Cutscene_AddSubtitlesInFont(g_plansSubtitles[index], row.subtitles, 2, 0);
  VarnelResFile* library = xres_Open_Resource("plans.vrf");
  // The request is a global, so one left pending by an earlier scene must not force a redraw in
  // this one.
  g_plansRefreshRequest = 0;
  if (!row.backdrop) {
    g_plansFilm = Cutscene_LoadFilm(library, row.film, Plans_film_NormalCallback);
  } else {
    // Allocated ahead of the film because Plans_film_SavedBackgroundCallback copies actors into
    // this buffer.
    g_plansBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
    xrect_Clear_Rect(&g_plansCurrentDirtyRect);
    g_plansFilm = Cutscene_LoadFilm(library, row.film, Plans_film_SavedBackgroundCallback);
    xviewadd_Clear_View();
    // Pixels outside the dirty area are not drawn again, so they must survive from one frame to
    // the next.
    xview_Disable_All_View_Erase();
    xcanvas_Invalid_Screen_Diff();
    g_plansBackgroundActor = Cutscene_AddCustomActor(200, Plans_user_Background, Plans_draw_Background);
    g_plansCloseActor = Cutscene_AddCustomActor(-200, Plans_user_Close, KsCutscene_DrawCloseOnRefresh);
  }
  xview_Set_View_Update_Function(Plans_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) Plans_OpenMusic(library, g_plansFilm);
  Plans_LoadSoundEffects();
  // The flag is the reverse of the row's backdrop field: scene 187 passes 0, the plain scenes 1.
  KsPlans_RunView(library, row.backdrop ? 0 : 1);
}

void Plans_end_View(int32_t) {
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  const int16_t next = kScenes[Index(Scene())].next;
  // A negative next stands for the medal scene, so 189 ends there whether it plays out or is
  // skipped. Scene 186 goes on to 187 but skips straight to the medal scene.
  Cutscene_ExitRule(g_plansFilm, next < 0 ? medal : next, medal, 0);
}

int16_t Plans_film_NormalCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // The first user word 50 picks out the cue actors; their second word is the cue number read by
  // Plans_user_SoundCue.
  if (actor && actor->user1 == 50) actor->user_function = Plans_user_SoundCue;
  return 0;
}

int16_t Plans_film_SavedBackgroundCallback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Plans_film_Actor_To_Background, Plans_user_DirtyActor,
                                    Plans_user_SoundCue);
}

int16_t Plans_film_Actor_To_Background(VarnelActor* actor) {
  // Width and height must match the 320 by 200 bytes allocated in Plans_Play.
  return Cutscene_ActorToBackground(actor, g_plansBackgroundHandle, 320, 200);
}

void Plans_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Plans_user_DirtyActor(VarnelActor* actor, int32_t) {
  Cutscene_AccumulateDirtyOrRequest(kDirty, actor, &g_plansRefreshRequest);
}

void Plans_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrameOnRequest(kDirty, actor, g_plansFilm, &g_plansRefreshRequest);
}

void Plans_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  // Without a refresh nothing is copied; with one, only the previous rectangle is restored and not
  // the full picture.
  if (refresh) Cutscene_RestoreBackdrop(g_plansBackgroundHandle, 320, 200, &g_plansPreviousDirtyRect, 0, 0);
}

// Found or started at its scene's part, the music is steered by the same
// hook in every scene.
void Plans_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  VarnelSound* music = Cutscene_OpenFilmMusic(&g_plansMusicState, film, "plans", "pnmusic.vrf",
                                              kScenes[Index(Scene())].music_position, 0, Plans_user_Music);
  // The result is null when no music could be found or loaded, and there is then nothing to hook.
  if (music) soundext_SetHook(music, 2, 1, 3);
}

// The music steps back under the speech; without effects there is none.
void Plans_user_Music(VarnelSound* music, int32_t) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // Timed by the frame from the music state, not by the view time passed in.
  const int frame = Cutscene_MusicFrame(&g_plansMusicState);
  const int scene = Scene();
  const int low = scene == 187 ? 1 : scene == 189 ? 30 : -1;
  const int back = scene == 187 ? 45 : scene == 189 ? 60 : -1;
  // Must come before the comparisons. Scene 186 has -1 for both low and back, so a frame of -1
  // would match them and ask for two fades. In scene 187, frame 1 lowers the volume to 84 and
  // frame 45 brings it back to 128.
  if (frame < 0) return;
  if (frame == low) soundext_FadeVolume(music, 84, 120);
  if (frame == back) soundext_FadeVolume(music, 128, 120);
}

// Only the last scene ends the music; 187 hands it on to the fleet film.
void Plans_CloseMusic(void) {
  if (Scene() == 189 && ShellPreferences_GetMusicEnabled())
    g_plansMusicState.music = Cutscene_FadeOutMusic("plans", 800);
}

void Plans_LoadSoundEffects(void) {
  // Emptied even when effects are off, so that Speak cannot reach speech loaded for an earlier
  // scene.
  g_plansSpeech[0] = g_plansSpeech[1] = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (Scene()) {
    case 187:
      g_plansSpeech[0] = soundext_LoadSpeech(4, 0, nullptr);
      g_plansSpeech[1] = soundext_LoadSpeech(23, 0, nullptr);
      break;
    case 189:
      soundext_LoadSfx(49, 0, nullptr, 0);
      soundext_LoadSfx(47, 0, nullptr, 0);
      g_plansSpeech[0] = soundext_LoadSpeech(15, 0, nullptr);
      break;
    default:
      soundext_LoadSfx(49, 0, nullptr, 0);
      break;
  }
}

void Plans_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) Plans_PlaySoundCue(actor->user2);
}

void Plans_PlaySoundCue(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // Cues 10 and 12 both speak slot 0, which holds speech 4 in scene 187 and 15 in 189. Slot 1, for
  // cue 11, is filled in 187 alone.
  switch (cue) {
    case 1: soundext_Play_SFX(49); break;
    case 2: soundext_Play_SFX(47); break;
    case 10: case 12: Speak(0); break;
    case 11: Speak(1); break;
    default: break;
  }
}

int16_t KsPlans_RunView(VarnelResFile* library, int32_t flag) {
  return KsViewContinuation_RunView(&g_plansFinish, library, nullptr, flag);
}
