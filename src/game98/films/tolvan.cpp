/*
 * Plays three 320x200 victory films that share one piece of music. Tolvan1_Play and Tolvan2_Play
 * fill a record of names, globals and functions for the common PlayVictory, while Tolvan3_Play
 * does its own setup because its picture can be moved by a scroll actor. In each film the callback
 * hands out the snapshot, dirty-actor and sound-cue functions; then in every frame the film's
 * actors add to a current dirty rectangle, and the close actor ends the frame's bookkeeping. Each
 * film has its own backdrop, rectangles and music state, so the per-film functions must not be
 * mixed.
 */
#include "game98/films/tolvan.h"

#include "game98/frontend/shell_preferences.h"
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

VarnelFilm* g_tolvan1Film;
VarnelHandle g_tolvan1BackgroundHandle;
VarnelActor* g_tolvan1BackgroundActor;
VarnelActor* g_tolvan1CloseActor;
// Current collects the areas covered by actors during a frame; previous is the area that the
// background function restores from the backdrop.
VarnelRect g_tolvan1CurrentDirtyRect;
VarnelRect g_tolvan1PreviousDirtyRect;
CutsceneMusicState g_tolvan1MusicState;
VarnelFilm* g_tolvan1SoundEffectsFilm;
const char* g_tolvan1Subtitle = "";
const KsFilmFinish g_tolvan1Finish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                      {&g_tolvan1BackgroundHandle, nullptr}, nullptr, nullptr};

VarnelFilm* g_tolvan2Film;
VarnelHandle g_tolvan2BackgroundHandle;
VarnelActor* g_tolvan2BackgroundActor;
VarnelActor* g_tolvan2CloseActor;
VarnelRect g_tolvan2CurrentDirtyRect;
VarnelRect g_tolvan2PreviousDirtyRect;
CutsceneMusicState g_tolvan2MusicState;
VarnelFilm* g_tolvan2SoundEffectsFilm;
const KsFilmFinish g_tolvan2Finish = {Tolvan2_CloseMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                      {&g_tolvan2BackgroundHandle, nullptr}, nullptr, nullptr};

VarnelFilm* g_tolvan3Film;
VarnelHandle g_tolvan3BackgroundHandle;
VarnelActor* g_tolvan3BackgroundActor;
VarnelActor* g_tolvan3CloseActor;
VarnelRect g_tolvan3CurrentDirtyRect;
VarnelRect g_tolvan3PreviousDirtyRect;
CutsceneMusicState g_tolvan3MusicState;
VarnelFilm* g_tolvan3SoundEffectsFilm;
VarnelActor* g_tolvan3ScrollActor;
int16_t g_tolvan3FullRefreshCountdown;
const char* g_tolvan3Subtitle = "";
const KsFilmFinish g_tolvan3Finish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                      {&g_tolvan3BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

// Binds one film's two rectangles together, so the begin, accumulate and close calls below all
// work on the same pair.
const CutsceneDirty kDirty1 = {&g_tolvan1CurrentDirtyRect, &g_tolvan1PreviousDirtyRect};
const CutsceneDirty kDirty2 = {&g_tolvan2CurrentDirtyRect, &g_tolvan2PreviousDirtyRect};

// What differs between the first two victory films.
struct VictoryFilm {
  const char* library;
  const char* film_name;
  VarnelFilm** film;
  VarnelHandle* backdrop;
  VarnelActor** background_actor;
  VarnelActor** close_actor;
  VarnelFilmCallback callback;
  void (*user_background)(VarnelActor*, int32_t);
  void (*draw_background)(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t);
  void (*user_close)(VarnelActor*, int32_t);
  void (*end_view)(int32_t);
  void (*open_music)(VarnelResFile*, VarnelFilm*);
  void (*load_effects)(VarnelResFile*, VarnelFilm*);
  int16_t (*run_view)(VarnelResFile*);
};

// The order matters. The backdrop is allocated before the film is loaded, because the film's
// callback draws snapshots into it, and music and effects come after the film, because both
// openers are given its pointer. The caller sets the low resolution mode first.
void PlayVictory(const VictoryFilm& v) {
  VarnelResFile* library = xres_Open_Resource(v.library);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  // The two custom actors added below get 200 and -200, which puts them at opposite ends of the
  // actor order: the background function has to open the dirty frame before the film's actors add
  // to it, and the close function has to end it after them.
  xcanvas_Invalid_Screen_Diff();
  *v.backdrop = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  *v.film = Cutscene_LoadFilm(library, v.film_name, v.callback);
  *v.background_actor = Cutscene_AddCustomActor(200, v.user_background, v.draw_background);
  *v.close_actor = Cutscene_AddCustomActor(-200, v.user_close, KsCutscene_DrawCloseOnRefresh);
  // The openers do not test the music preference themselves, so it has to be tested here.
  if (ShellPreferences_GetMusicEnabled()) v.open_music(library, *v.film);
  v.load_effects(library, *v.film);
  xview_Set_View_Update_Function(v.end_view);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  v.run_view(library);
}

// The film is stored even when effects are off; only the loading depends on the preference.
void LoadEffect(VarnelFilm** sound_film, VarnelFilm* film, int32_t effect) {
  *sound_film = film;
  if (ShellPreferences_GetSfxEnabled()) soundext_LoadSfx(effect, 0, nullptr, 0);
}

// The films pass 32, 50 and 78 as positions in the same piece, each further on than the one
// before. A film that needs to act while the music plays also passes a user function.
void OpenVictory(CutsceneMusicState* state, VarnelFilm* film, int32_t position, void (*user)(VarnelSound*, int32_t)) {
  Cutscene_OpenFilmMusic(state, film, "victory", "tvmusic.vrf", position, 0, user);
}

// The pending medal scene is read anew on every call, so a change made while the film runs still
// counts.
void ExitTo(const VarnelFilm* film, ShellScene next) {
  Cutscene_ExitRule(film, next, shipext_Get_Pending_Medal_Scene(), 0);
}

}  // namespace

void Tolvan1_Play(ShellContext*) {
  // Static, so that the address handed to the subtitle call stays valid after this function
  // returns.
  static const CutsceneSubtitle kSubtitle = {4, 40, 0, 180, 16};
  VarnelDisplay_SetLowResolutionMode(1);
  Cutscene_AddSubtitlesInFont(&g_tolvan1Subtitle, &kSubtitle, 1, 0);
  PlayVictory({"tolvan1.vrf", "tolvn1_f", &g_tolvan1Film, &g_tolvan1BackgroundHandle, &g_tolvan1BackgroundActor,
               &g_tolvan1CloseActor, Tolvan1_film_Callback, Tolvan1_user_Background, Tolvan1_draw_Background,
               Tolvan1_user_Close, Tolvan1_end_View, Tolvan1_OpenMusic, Tolvan1_LoadSoundEffects,
               KsTolvan1_RunView});
}

void Tolvan1_end_View(int32_t) { ExitTo(g_tolvan1Film, 172); }

// The shared helper chooses among the three functions given here: copy into the backdrop, track as
// dirty, or play a cue.
int16_t Tolvan1_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Tolvan1_film_Actor_To_Background, Tolvan1_user_DirtyActor,
                                    Tolvan1_user_SoundCue);
}

// The size must match the 320 * 200 bytes allocated in PlayVictory.
int16_t Tolvan1_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_tolvan1BackgroundHandle, 320, 200);
}

void Tolvan1_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty1, view_time); }
void Tolvan1_user_DirtyActor(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty1, actor); }

void Tolvan1_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty1, actor, Cutscene_FilmEnded(g_tolvan1Film));
}

void Tolvan1_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  // The picture stands still, so it is enough to put back the part that actors covered, with the
  // backdrop at 0, 0.
  if (refresh) Cutscene_RestoreBackdrop(g_tolvan1BackgroundHandle, 320, 200, &g_tolvan1PreviousDirtyRect, 0, 0);
}

void Tolvan1_OpenMusic(VarnelResFile*, VarnelFilm* film) { OpenVictory(&g_tolvan1MusicState, film, 32, nullptr); }

void Tolvan1_LoadSoundEffects(VarnelResFile*, VarnelFilm* film) {
  // Has to be the effect that Tolvan1_PlaySoundCue plays.
  LoadEffect(&g_tolvan1SoundEffectsFilm, film, 15);
}

void Tolvan1_user_SoundCue(VarnelActor* actor, int32_t) {
  // The cue number travels in the actor's second user word.
  if (actor) Tolvan1_PlaySoundCue(actor->user2);
}

void Tolvan1_PlaySoundCue(int32_t cue) {
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(15);
}

int16_t KsTolvan1_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_tolvan1Finish, library, nullptr, 0);
}

void Tolvan2_Play(ShellContext*) {
  VarnelDisplay_SetLowResolutionMode(1);
  PlayVictory({"tolvan2.vrf", "tolvn2_f", &g_tolvan2Film, &g_tolvan2BackgroundHandle, &g_tolvan2BackgroundActor,
               &g_tolvan2CloseActor, Tolvan2_film_Callback, Tolvan2_user_Background, Tolvan2_draw_Background,
               Tolvan2_user_Close, Tolvan2_end_View, Tolvan2_OpenMusic, Tolvan2_LoadSoundEffects,
               KsTolvan2_RunView});
}

void Tolvan2_end_View(int32_t) { ExitTo(g_tolvan2Film, 173); }

// The landing's cues are the approach's.
int16_t Tolvan2_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  // Because the cue function is borrowed from the first film, which plays effect 15,
  // Tolvan2_LoadSoundEffects has to load that effect too.
  return Cutscene_DirtyFormCallback(film, object, Tolvan2_film_Actor_To_Background, Tolvan2_user_DirtyActor,
                                    Tolvan1_user_SoundCue);
}

int16_t Tolvan2_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_tolvan2BackgroundHandle, 320, 200);
}

void Tolvan2_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty2, view_time); }
void Tolvan2_user_DirtyActor(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty2, actor); }

void Tolvan2_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty2, actor, Cutscene_FilmEnded(g_tolvan2Film));
}

void Tolvan2_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  if (refresh) Cutscene_RestoreBackdrop(g_tolvan2BackgroundHandle, 320, 200, &g_tolvan2PreviousDirtyRect, 0, 0);
}

void Tolvan2_OpenMusic(VarnelResFile*, VarnelFilm* film) { OpenVictory(&g_tolvan2MusicState, film, 50, nullptr); }

// Named in g_tolvan2Finish as the film's closing step; the other two films have none there. It
// prepares the music to go on into the next film and does not stop it.
void Tolvan2_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  // Looked up by name, so it works on whichever "victory" sound is listed now, and the stored
  // pointer is renewed, to null if there is none.
  VarnelSound* music = xsound_Find_Gmid("victory");
  g_tolvan2MusicState.music = music;
  if (!music) return;
  soundext_SetHook(music, 0, 2, 0);
  // Commands queued earlier are dropped before the new one is added; the -1 entry closes the list.
  soundext_ClearTriggers();
  soundext_SetTriggerContext(music, 1);
  soundext_QueueTriggerCommand(268, music, 0, 1, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  // Fades to 1 and not to 0. The volume then stays low until Tolvan3_user_Music raises it to 127.
  soundext_FadeVolume(music, 1, 300);
}

void Tolvan2_LoadSoundEffects(VarnelResFile*, VarnelFilm* film) {
  LoadEffect(&g_tolvan2SoundEffectsFilm, film, 15);
}

int16_t KsTolvan2_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_tolvan2Finish, library, nullptr, 0);
}

void Tolvan3_Play(ShellContext*) {
  static const CutsceneSubtitle kSubtitle = {4, 60, 20, 180, 47};
  VarnelDisplay_SetLowResolutionMode(1);
  Cutscene_AddSubtitlesInFont(&g_tolvan3Subtitle, &kSubtitle, 1, 0);
  VarnelResFile* library = xres_Open_Resource("tolvan3.vrf");
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  g_tolvan3FullRefreshCountdown = 0;
  // Must be cleared before the film is loaded, because the callback sets it then. A film without
  // such an actor leaves it null, and the picture stays in place.
  g_tolvan3ScrollActor = nullptr;
  g_tolvan3BackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  g_tolvan3Film = Cutscene_LoadFilm(library, "tolvn3_f", Tolvan3_film_Callback);
  // No user function here, unlike the other two films: Tolvan3_user_Close does the rectangle
  // bookkeeping alone, so both rectangles are cleared by hand below.
  g_tolvan3BackgroundActor = Cutscene_AddCustomActor(200, nullptr, Tolvan3_draw_Background);
  g_tolvan3CloseActor = Cutscene_AddCustomActor(-200, Tolvan3_user_Close, KsCutscene_DrawCloseOnRefresh);
  xrect_Clear_Rect(&g_tolvan3CurrentDirtyRect);
  xrect_Clear_Rect(&g_tolvan3PreviousDirtyRect);
  xview_Set_View_Update_Function(Tolvan3_end_View);
  if (ShellPreferences_GetMusicEnabled()) Tolvan3_OpenMusic(library, g_tolvan3Film);
  Tolvan3_LoadSoundEffects(library, g_tolvan3Film);
  KsTolvan3_RunView(library);
}

void Tolvan3_end_View(int32_t) { ExitTo(g_tolvan3Film, 245); }

int16_t Tolvan3_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // The scroll actor is only remembered. Returning here keeps it from the shared helper, so it is
  // neither tracked as dirty nor copied into the backdrop.
  if (actor && actor->user1 == 15) {
    g_tolvan3ScrollActor = actor;
    return 0;
  }
  return Cutscene_DirtyFormCallback(film, object, Tolvan3_film_Actor_To_Background, Tolvan3_user_DirtyActor,
                                    Tolvan3_user_SoundCue);
}

int16_t Tolvan3_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_tolvan3BackgroundHandle, 320, 200);
}

void Tolvan3_user_DirtyActor(VarnelActor* actor, int32_t) {
  // Only the current rectangle is passed, not a pair as in the first two films.
  Cutscene_AccumulateCanvasDirty(&g_tolvan3CurrentDirtyRect, actor);
}

// The whole backdrop, where the scroll actor puts it (in place without one).
void Tolvan3_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  if (!refresh) return;
  VarnelRect whole;
  xrect_Set_Rect(&whole, 0, 0, 320, 200);
  // The actor's x is the canvas column of the picture's left edge: at -40 the backdrop's column 40
  // shows at the left of the screen.
  const int16_t x = g_tolvan3ScrollActor ? g_tolvan3ScrollActor->x : 0;
  Cutscene_RestoreBackdrop(g_tolvan3BackgroundHandle, 320, 200, &whole, x, 0);
}

void Tolvan3_user_Close(VarnelActor* actor, int32_t) {
  // The area to refresh must cover where actors were last frame, to wipe them, and where they are
  // now. With columns 10 to 30 before and 20 to 50 now it spans 10 to 50. An empty rectangle is
  // kept out of the union, and if both are empty the result is empty.
  VarnelRect both = g_tolvan3PreviousDirtyRect, rect;
  if (xrect_Empty_Rect(&both))
    both = g_tolvan3CurrentDirtyRect;
  else if (!xrect_Empty_Rect(&g_tolvan3CurrentDirtyRect))
    xrect_Enclose_Rect(&both, &g_tolvan3CurrentDirtyRect);
  Cutscene_PanRefresh(g_tolvan3Film, actor, g_tolvan3ScrollActor, &g_tolvan3FullRefreshCountdown, &both, &rect);
  // Current becomes previous before it is cleared; the other order would lose the area to wipe in
  // the next frame.
  g_tolvan3PreviousDirtyRect = g_tolvan3CurrentDirtyRect;
  xrect_Clear_Rect(&g_tolvan3CurrentDirtyRect);
  // This rectangle was filled in by Cutscene_PanRefresh, which also gets the scroll actor and the
  // countdown, so the call above has to come first.
  Cutscene_SetViewFrame(&rect);
}

// The music's value word marks that it was raised to full volume.
void Tolvan3_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  OpenVictory(&g_tolvan3MusicState, film, 78, Tolvan3_user_Music);
  // Clearing the mark on each opening lets Tolvan3_user_Music raise the volume again.
  if (g_tolvan3MusicState.music) g_tolvan3MusicState.music->unused = 0;
}

// Back to full volume, once, when the music reaches the base's section.
void Tolvan3_user_Music(VarnelSound* music, int32_t) {
  // The film asks for position 78, so the music runs on quietly for a while before this parameter
  // reaches 87. The test is for at least 87, so a value skipped between two calls does no harm.
  if (!music || music->unused || soundext_GetMusicParam(music, 7) < 87) return;
  soundext_FadeVolume(music, 127, 0);
  // Without this mark the fade would be asked for again on every later call.
  music->unused = 1;
}

void Tolvan3_LoadSoundEffects(VarnelResFile*, VarnelFilm* film) {
  LoadEffect(&g_tolvan3SoundEffectsFilm, film, 13);
}

void Tolvan3_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) Tolvan3_PlaySoundCue(actor->user2);
}

void Tolvan3_PlaySoundCue(int32_t cue) {
  // Effect 13 is this film's own, loaded by Tolvan3_LoadSoundEffects; cues other than 1 are
  // silent.
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(13);
}

int16_t KsTolvan3_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_tolvan3Finish, library, nullptr, 0);
}
