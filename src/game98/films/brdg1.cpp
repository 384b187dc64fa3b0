/*
 * Runs one spoken 640x480 cutscene, from loading its film to entering the view. Brdg1_Play sets up
 * subtitles, backdrop, film, two custom actors, music and speech, and Brdg1_end_View then leaves
 * the exit decision to the shared rule. The film callback gives the shared cutscene code three
 * handlers: one stamps an actor into the backdrop, one adds its bounds to the dirty area and one
 * starts a voice. The handlers share the film pointer, the backdrop and the two dirty rectangles
 * as globals, so setup has to come before the view runs.
 */
#include "game98/films/brdg1.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_bridge1Film;
VarnelHandle g_bridge1BackgroundHandle;
VarnelActor* g_bridge1BackgroundActor;
VarnelActor* g_bridge1EraseActor;
VarnelRect g_bridge1DirtyRect;
VarnelRect g_bridge1PreviousDirtyRect;
BridgeMusicState g_bridge1MusicState;
VarnelFilm* g_bridge1SpeechFilm;
VarnelSound* g_bridge1SpeechSounds[6];
const char* const g_bridge1ResourceNames[3] = {"br1_640.vrf", "brdg1_s", "brg1f640"};
const char* g_bridge1Subtitles[6] = {"", "", "", "", "", ""};
// Takes the address of the backdrop handle, not its value, because the handle is allocated later,
// when Brdg1_Play runs.
const KsFilmFinish g_bridge1Finish = {nullptr, nullptr, 0, KS_SFX_RECHECK, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                      {&g_bridge1BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {
const CutsceneDirty kDirty = {&g_bridge1DirtyRect, &g_bridge1PreviousDirtyRect};
// Passed with g_bridge1Subtitles under one count of 6, so a line added to either array needs a
// partner in the other.
const CutsceneSubtitle kSubtitles[6] = {{2, 58, 24, 20, 14},   {2, 58, 24, 40, 14},    {59, 81, 280, 50, 51},
                                        {81, 135, 220, 40, 51}, {81, 135, 220, 60, 51}, {136, 151, 60, 20, 14}};
}  // namespace

void Brdg1_Play(ShellContext*) {
  Cutscene_AddSubtitles(g_bridge1Subtitles, kSubtitles, 6);
  VarnelResFile* library = xres_Open_Resource(g_bridge1ResourceNames[0]);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  xrect_Clear_Rect(&g_bridge1DirtyRect);
  // One byte per pixel, 307200 in all; the stamping and restoring calls repeat the same 640 and
  // 480, so the three must change together.
  g_bridge1BackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  g_bridge1Film = Cutscene_LoadFilm(library, g_bridge1ResourceNames[2], Brdg1_film_Callback);
  g_bridge1BackgroundActor = Cutscene_AddCustomActor(200, Brdg1_user_BeginDirtyFrame, Brdg1_draw_Background);
  g_bridge1EraseActor = Cutscene_AddCustomActor(-200, Brdg1_user_Erase, KsCutscene_DrawCloseOnRefresh);
  if (ShellPreferences_GetMusicEnabled()) Brdg1_OpenMusic(library, g_bridge1Film);
  Brdg1_LoadSpeech(library, g_bridge1Film);
  xview_Set_View_Update_Function(Brdg1_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsBrdg1_RunView(library);
}

void Brdg1_end_View(int32_t) { Cutscene_ExitRule(g_bridge1Film, 11, 26, 1); }

int16_t Brdg1_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Brdg1_StampBackground, Brdg1_user_DirtyBounds,
                                    Brdg1_user_SpeechAction);
}

int16_t Brdg1_StampBackground(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_bridge1BackgroundHandle, 640, 480);
}

void Brdg1_user_BeginDirtyFrame(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Brdg1_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (refresh) Cutscene_RestoreBackdrop(g_bridge1BackgroundHandle, 640, 480, &g_bridge1PreviousDirtyRect, 0, 0);
}

void Brdg1_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

void Brdg1_user_Erase(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_bridge1Film));
}

void Brdg1_user_SpeechAction(VarnelActor* actor, int32_t) {
  if (actor) Brdg1_HandleSpeechAction(actor->user2);
}

// Cues count from 1 and slots from 0: cue 3 starts slot 2, loaded as speech 40. The range test
// comes before the array is read, and an empty slot is passed over.
void Brdg1_HandleSpeechAction(int32_t cue) {
  if (cue < 1 || cue > 6 || !ShellPreferences_GetSfxEnabled()) return;
  if (g_bridge1SpeechSounds[cue - 1]) soundext_Start_Resource_Voice(g_bridge1SpeechSounds[cue - 1]);
}

void Brdg1_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  // Stored before the callback is installed, because Brdg1_user_Music reads current_frame through
  // it.
  g_bridge1MusicState.music_film = film;
  g_bridge1MusicState.music = Cutscene_FindOrStartMusic("inattack", "inmusic.vrf", 86, 0);
  if (g_bridge1MusicState.music) xsound_Set_Sound_User_Function(g_bridge1MusicState.music, Brdg1_user_Music);
}

// The music is lowered while the crew speaks and restored afterwards;
// without effects there is no speech and it stays at its level.
void Brdg1_user_Music(VarnelSound* music, int32_t) {
  if (!g_bridge1MusicState.music_film || !ShellPreferences_GetSfxEnabled()) return;
  const int frame = g_bridge1MusicState.music_film->current_frame;
  // A fade is requested only in a call that sees exactly frame 1 or frame 140.
  if (frame == 1) soundext_FadeVolume(music, 74, 60);
  if (frame == 140) soundext_FadeVolume(music, 128, 60);
}

void Brdg1_LoadSpeech(VarnelResFile*, VarnelFilm* film) {
  g_bridge1SpeechFilm = film;
  // Clearing the slots before the preference test drops pointers from an earlier run; with effects
  // off they stay null.
  for (VarnelSound*& s : g_bridge1SpeechSounds) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  for (int i = 0; i < 6; ++i) g_bridge1SpeechSounds[i] = soundext_LoadSpeech(38 + i, i, nullptr);
}

int16_t KsBrdg1_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_bridge1Finish, library, nullptr, 0);
}
