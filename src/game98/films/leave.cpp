/*
 * Holds two film players of the same shape. Each opens two libraries, loads a film whose callback
 * hands out per-frame functions, adds an opening and a closing actor for the dirty area, and gives
 * control to the view runner with its own finish record. They share the small helpers for
 * libraries and effects, but each has its own film, rectangles and music state. What links them is
 * the music, found under the same name by both: the first film's finish record names the function
 * that moves it to position 78, which is also where the second film asks for it to start.
 */
#include "game98/films/leave.h"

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

VarnelFilm* g_leave1Film;
VarnelActor* g_leave1BackgroundActor;
VarnelActor* g_leave1CloseActor;
VarnelRect g_leave1CurrentDirtyRect;
VarnelRect g_leave1PreviousDirtyRect;
CutsceneMusicState g_leave1MusicState;
const char g_leave1MusicName[] = "hangar";
const char g_leave1MusicFilename[] = "hr1music.vrf";
const KsFilmFinish g_leave1Finish = {Leave1_TransitionMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                     {nullptr, nullptr}, nullptr, nullptr};

VarnelFilm* g_leave2Film;
VarnelHandle g_leave2BackgroundHandle;
VarnelActor* g_leave2BackgroundActor;
VarnelActor* g_leave2CloseActor;
VarnelRect g_leave2CurrentDirtyRect;
VarnelRect g_leave2PreviousDirtyRect;
CutsceneMusicState g_leave2MusicState;
const char g_leave2MusicName[] = "hangar";
const char g_leave2MusicFilename[] = "hr1music.vrf";
// The record holds the address of the backdrop handle, not its value, so it can be constant
// although the block is allocated only when Leave2_Play runs.
const KsFilmFinish g_leave2Finish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                     {&g_leave2BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

const CutsceneDirty kDirty1 = {&g_leave1CurrentDirtyRect, &g_leave1PreviousDirtyRect};
const CutsceneDirty kDirty2 = {&g_leave2CurrentDirtyRect, &g_leave2PreviousDirtyRect};

int Scene(void) { return shellext_Get_Cur_Scene(); }

// Opens the scene's two libraries (the film takes objects from both) and
// readies the view for dirty-rectangle redraws.
void OpenLibraries(const char* own, const char* shared, VarnelResFile** library, VarnelResFile** second) {
  VarnelDisplay_SetLowResolutionMode(1);
  *library = xres_Open_Resource(own);
  *second = xres_Open_Resource(shared);
  xviewadd_Clear_View();
  // View erasing is turned off because each film's actor at 200 does that work itself, and only
  // over the dirty area.
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
}

// Both films know a single cue, number 1, and any other number is silent. The effect passed in
// must be the one the film's loader asked for: 14 for the first film, 16 for the second.
void PlayEffect(int32_t cue, int32_t effect) {
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(effect);
}

void LoadEffect(int32_t effect) {
  if (ShellPreferences_GetSfxEnabled()) soundext_LoadSfx(effect, 0, nullptr, 0);
}

}  // namespace

void Leave1_Play(ShellContext*) {
  VarnelResFile *library = nullptr, *second = nullptr;
  OpenLibraries("leave1.vrf", "tolvan3.vrf", &library, &second);
  xrect_Clear_Rect(&g_leave1CurrentDirtyRect);
  g_leave1Film = Cutscene_LoadFilm(library, "leave1_f", Leave1_film_Callback);
  // No backdrop: what moved is erased and the film's actors repaint it.
  g_leave1BackgroundActor = Cutscene_AddCustomActor(200, Leave1_user_Background, Cutscene_DrawEraseViewClip);
  g_leave1CloseActor = Cutscene_AddCustomActor(-200, Leave1_user_Close, KsCutscene_DrawCloseOnRefresh);
  if (ShellPreferences_GetMusicEnabled()) Leave1_OpenMusic(library, g_leave1Film);
  Leave1_LoadSoundEffects();
  xview_Set_View_Update_Function(Leave1_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  // Neither library is closed in this function, since the film draws on both while the view runs.
  KsLeave1_RunView(library, second);
}

// The second argument is the scene that follows when the film runs out, the third the one that
// follows a skip. Watching to the end leads to the second film, scene 411; skipping goes straight
// to the pending medal scene.
void Leave1_end_View(int32_t) { Cutscene_ExitRule(g_leave1Film, 411, shipext_Get_Pending_Medal_Scene(), 0); }

// Nothing is stamped: a stamp actor plays like any other.
int16_t Leave1_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  // A sound actor's user2 is its cue number, which Leave1_user_Sound passes on.
  if (actor->user1 == 10) actor->user_function = Leave1_user_DirtyBounds;
  if (actor->user1 == 50) actor->user_function = Leave1_user_Sound;
  return 0;
}

void Leave1_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty1, view_time); }
void Leave1_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty1, actor); }

void Leave1_user_Close(VarnelActor* actor, int32_t) {
  // The ended flag makes the last frame close over the whole canvas instead of just the two
  // rectangles.
  Cutscene_CloseDirtyFrame(kDirty1, actor, Cutscene_FilmEnded(g_leave1Film));
}

void Leave1_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  Cutscene_OpenFilmMusic(&g_leave1MusicState, film, g_leave1MusicName, g_leave1MusicFilename, 12, 400,
                         Leave1_user_Music);
}

void Leave1_user_Music(VarnelSound* music, int32_t) {
  if (Cutscene_MusicFrame(&g_leave1MusicState) == 1) soundext_SetHook(music, 0, 1, 0);
}

// Found by name: a user exit has purged the music the film opened.
void Leave1_TransitionMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* music = xsound_Find_Gmid(g_leave1MusicName);
  if (!music) return;
  // The sound driver is paused so that the tick is read while the music stands still. Each pause
  // needs its resume, so no return may be added between the two.
  j_lolevel_SnPause();
  const int32_t tick = soundext_GetMusicParam(music, 8);
  j_lolevel_SnResume();
  // Only the tick is carried over. Music that has reached tick 200 lands on tick 200 of position
  // 78, whatever position it came from, so it keeps its place within the beat.
  soundext_JumpMidi(music, 0, 78, tick);
}

void Leave1_LoadSoundEffects(void) { LoadEffect(14); }

void Leave1_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Leave1_PlaySoundCue(actor->user2);
}

void Leave1_PlaySoundCue(int32_t cue) { PlayEffect(cue, 14); }

int16_t KsLeave1_RunView(VarnelResFile* library, VarnelResFile* second_library) {
  return KsViewContinuation_RunView(&g_leave1Finish, library, second_library, 0);
}

void Leave2_Play(ShellContext*) {
  VarnelResFile *library = nullptr, *second = nullptr;
  OpenLibraries("leave2.vrf", "tolvan1.vrf", &library, &second);
  xrect_Clear_Rect(&g_leave2CurrentDirtyRect);
  // One byte per pixel, 64000 in all, cleared to 0. It has to exist before the film is loaded,
  // because the film's callback stamps actors into it.
  g_leave2BackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  g_leave2Film = Cutscene_LoadFilm(library, "leaveb_f", Leave2_film_Callback);
  g_leave2BackgroundActor = Cutscene_AddCustomActor(200, Leave2_user_Background, Leave2_draw_Background);
  g_leave2CloseActor = Cutscene_AddCustomActor(-200, Leave2_user_Close, KsCutscene_DrawCloseOnRefresh);
  if (ShellPreferences_GetMusicEnabled()) Leave2_OpenMusic(library, g_leave2Film);
  Leave2_LoadSoundEffects();
  xview_Set_View_Update_Function(Leave2_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsLeave2_RunView(library, second);
}

void Leave2_end_View(int32_t) {
  // One value serves both arguments, so running out and skipping lead to the same scene.
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  Cutscene_ExitRule(g_leave2Film, medal, medal, 0);
}

// The shared callback sorts the actors by role; this film supplies just the three functions: one
// to stamp into the backdrop, one to track movement and one to play cues.
int16_t Leave2_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Leave2_film_Actor_To_Background, Leave2_user_DirtyBounds,
                                    Leave2_user_Sound);
}

int16_t Leave2_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_leave2BackgroundHandle, 320, 200);
}

void Leave2_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty2, view_time); }
void Leave2_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty2, actor); }

void Leave2_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty2, actor, Cutscene_FilmEnded(g_leave2Film));
}

void Leave2_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  // Copying back the previous rectangle alone puts the still picture where the actors stood last
  // frame and leaves the rest of the canvas untouched. Without a refresh nothing is drawn.
  if (refresh) Cutscene_RestoreBackdrop(g_leave2BackgroundHandle, 320, 200, &g_leave2PreviousDirtyRect, 0, 0);
}

void Leave2_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  // Position 78 matches the jump in Leave1_TransitionMusic, so the two numbers must be changed
  // together.
  Cutscene_OpenFilmMusic(&g_leave2MusicState, film, g_leave2MusicName, g_leave2MusicFilename, 78, 400,
                         Leave2_user_Music);
}

void Leave2_user_Music(VarnelSound* music, int32_t) {
  // The scene test ties the fade to this film: if the function is called while another scene is
  // current, reaching frame 50 does nothing.
  if (Scene() == 411 && Cutscene_MusicFrame(&g_leave2MusicState) == 50) soundext_FadeVolume(music, 0, 180);
}

void Leave2_LoadSoundEffects(void) { LoadEffect(16); }

void Leave2_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Leave2_PlaySoundCue(actor->user2);
}

void Leave2_PlaySoundCue(int32_t cue) { PlayEffect(cue, 16); }

int16_t KsLeave2_RunView(VarnelResFile* library, VarnelResFile* second_library) {
  return KsViewContinuation_RunView(&g_leave2Finish, library, second_library, 0);
}
