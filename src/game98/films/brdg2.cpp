/*
 * Plays a cutscene with three voices and two subtitles over a 640x480 backdrop. The background
 * actor opens the dirty area and restores the backdrop, the film's actors add their bounds, and
 * the erase actor closes the area, told whether the film has ended. Speech is started by a cue
 * number in an actor's user2, while the music callback follows the film's frame number. Brdg2_Play
 * builds all of this and enters the view last.
 */
#include "game98/films/brdg2.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_bridge2Film;
VarnelHandle g_bridge2BackgroundHandle;
VarnelActor* g_bridge2BackgroundActor;
VarnelActor* g_bridge2EraseActor;
VarnelRect g_bridge2DirtyRect;
VarnelRect g_bridge2PreviousDirtyRect;
BridgeMusicState g_bridge2MusicState;
VarnelFilm* g_bridge2SpeechFilm;
VarnelSound* g_bridge2SpeechSounds[3];
const char* const g_bridge2ResourceNames[3] = {"br2_640.vrf", "brdg2_s", "brdg2_f"};
// Entry 1 is the sound's name and entry 0 its library; Brdg2_OpenMusic passes them in that order,
// the reverse of the array's.
const char* const g_bridge2MusicResourceNames[2] = {"hr1music.vrf", "hangar"};
const char* g_bridge2Subtitles[2] = {"", ""};
const KsFilmFinish g_bridge2Finish = {nullptr, nullptr, 0, KS_SFX_RECHECK, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                      {&g_bridge2BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {
// The unnamed namespace keeps kDirty and kSubtitles local to this source, so the same names in
// brdg1.cpp do not clash.
const CutsceneDirty kDirty = {&g_bridge2DirtyRect, &g_bridge2PreviousDirtyRect};
const CutsceneSubtitle kSubtitles[2] = {{2, 100, 12, 10, 14}, {2, 100, 12, 30, 14}};
}  // namespace

void Brdg2_Play(ShellContext*) {
  Cutscene_AddSubtitles(g_bridge2Subtitles, kSubtitles, 2);
  VarnelResFile* library = xres_Open_Resource(g_bridge2ResourceNames[0]);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  // The rectangle is global and outlives a run, so it is emptied here to keep an old area out of
  // the first frame.
  xrect_Clear_Rect(&g_bridge2DirtyRect);
  g_bridge2BackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  g_bridge2Film = Cutscene_LoadFilm(library, g_bridge2ResourceNames[2], Brdg2_film_Callback);
  g_bridge2BackgroundActor = Cutscene_AddCustomActor(200, Brdg2_user_BeginDirtyFrame, Brdg2_draw_Background);
  g_bridge2EraseActor = Cutscene_AddCustomActor(-200, Brdg2_user_Erase, KsCutscene_DrawCloseOnRefresh);
  if (ShellPreferences_GetMusicEnabled()) Brdg2_OpenMusic(library, g_bridge2Film);
  // Called whatever the preference, because the function tests the effects setting itself after
  // clearing its slots; the music setting is tested by the caller.
  Brdg2_LoadSpeech(library, g_bridge2Film);
  xview_Set_View_Update_Function(Brdg2_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsBrdg2_RunView(library);
}

void Brdg2_end_View(int32_t) { Cutscene_ExitRule(g_bridge2Film, 17, 26, 1); }

int16_t Brdg2_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Brdg2_StampBackground, Brdg2_user_DirtyBounds,
                                    Brdg2_user_SpeechAction);
}

int16_t Brdg2_StampBackground(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_bridge2BackgroundHandle, 640, 480);
}

void Brdg2_user_BeginDirtyFrame(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Brdg2_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  // Works from the previous rectangle, not the one being gathered; without a refresh the backdrop
  // is not copied.
  if (refresh) Cutscene_RestoreBackdrop(g_bridge2BackgroundHandle, 640, 480, &g_bridge2PreviousDirtyRect, 0, 0);
}

void Brdg2_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

void Brdg2_user_Erase(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_bridge2Film));
}

void Brdg2_user_SpeechAction(VarnelActor* actor, int32_t) {
  if (actor) Brdg2_HandleSpeechAction(actor->user2);
}

// Cues 2-4 speak the three lines; cue 1 plays nothing.
void Brdg2_HandleSpeechAction(int32_t cue) {
  // Cue 2 maps to slot 0 and cue 4 to slot 2. The lower bound matters: cue 1 would otherwise index
  // slot -1.
  if (cue < 2 || cue > 4 || !ShellPreferences_GetSfxEnabled()) return;
  if (g_bridge2SpeechSounds[cue - 2]) soundext_Start_Resource_Voice(g_bridge2SpeechSounds[cue - 2]);
}

void Brdg2_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_bridge2MusicState.music_film = film;
  g_bridge2MusicState.music =
      Cutscene_FindOrStartMusic(g_bridge2MusicResourceNames[1], g_bridge2MusicResourceNames[0], 48, 0);
  if (g_bridge2MusicState.music) xsound_Set_Sound_User_Function(g_bridge2MusicState.music, Brdg2_user_Music);
}

void Brdg2_user_Music(VarnelSound* music, int32_t) {
  if (!g_bridge2MusicState.music_film || !ShellPreferences_GetSfxEnabled()) return;
  const int frame = g_bridge2MusicState.music_film->current_frame;
  // The volume goes to 74 at frame 5 and back up to 128 at frame 60; the tests are exact, so other
  // frames request nothing.
  if (frame == 5) soundext_FadeVolume(music, 74, 120);
  if (frame == 60) soundext_FadeVolume(music, 128, 120);
}

void Brdg2_LoadSpeech(VarnelResFile*, VarnelFilm* film) {
  g_bridge2SpeechFilm = film;
  for (VarnelSound*& s : g_bridge2SpeechSounds) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  // The slot number doubles as the speech number, 0 to 2, so slot order must keep to the cue
  // order.
  for (int i = 0; i < 3; ++i) g_bridge2SpeechSounds[i] = soundext_LoadSpeech(i, 0, nullptr);
}

int16_t KsBrdg2_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_bridge2Finish, library, nullptr, 0);
}
