/*
 * Plays scenes 500 to 502 with one set-up that varies by scene number. Skarn_Play resets the
 * shared drawing state, allocates two backdrop buffers, loads the film between them and its two
 * helper actors, then adds sound and runs the view. The film's actors are stamped into the buffers
 * or add to a dirty rectangle; Skarn_user_Erase makes the view frame from that rectangle, and
 * Skarn_draw_Background repaints from the buffers. The music is found by name, so it can run on
 * across the scenes.
 */
#include "game98/films/skarn.h"

#include <initializer_list>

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

VarnelFilm* g_skarnFilm;
VarnelHandle g_skarnBackgroundHandle;
// The 160 columns that lie to the right of the main buffer, which together make a picture 480
// wide.
VarnelHandle g_skarnExtensionHandle;
VarnelActor* g_skarnBackgroundActor;
VarnelActor* g_skarnEraseActor;
VarnelActor* g_skarnScrollActor;
int16_t g_skarnLastBackgroundX;
int16_t g_skarnFullRedrawCountdown;
VarnelRect g_skarnDirtyRect;
// The part of the canvas that the next background draw takes back from the main buffer; empty
// means none.
VarnelRect g_skarnRestoreRect;
// Where the tracked actor stood when last seen, clipped to the canvas.
VarnelRect g_skarnTrackedActorRect;
// Slots are filled in script order: scene 501 uses the first two, scene 502 all four, and the rest
// stay null.
VarnelSound* g_skarnSpeechSounds[4];
CutsceneMusicState g_skarnMusicState;
const char g_skarnResourceNames[5][14] = {"skarn.vrf", "skarn1_f", "skarn2_f", "", "skarn3_f"};
const char* g_skarnSubtitles[7] = {"", "", "", "", "", "", ""};
const KsFilmFinish g_skarnFinish = {Skarn_CloseMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                    {&g_skarnExtensionHandle, &g_skarnBackgroundHandle}, nullptr, nullptr};

namespace {

const char kMusic[] = "skarn";

int Scene(void) { return shellext_Get_Cur_Scene(); }

// The slots do not run in step with the scenes, as 502 takes slot 4, so the scene number cannot be
// turned into an index.
const char* FilmName(int scene) {
  if (scene == 501) return g_skarnResourceNames[2];
  if (scene == 502) return g_skarnResourceNames[4];
  return g_skarnResourceNames[1];
}

void AddSubtitles(int scene) {
  static const CutsceneSubtitle kPlaces[7] = {{2, 48, 0, 15, 16},   {2, 34, 40, 45, 14},  {2, 34, 40, 55, 14},
                                              {36, 55, 20, 80, 51}, {58, 78, 40, 45, 14}, {80, 100, 20, 80, 51},
                                              {80, 100, 20, 90, 51}};
  // Text 0 belongs to scene 500 and texts 1 to 6 to scene 502, with places shifted alike. Scene
  // 501 adds none.
  if (scene == 500) Cutscene_AddSubtitlesInFont(g_skarnSubtitles, kPlaces, 1, 0);
  if (scene == 502) Cutscene_AddSubtitlesInFont(g_skarnSubtitles + 1, kPlaces + 1, 6, 0);
}

// The line is not range-checked: callers must pass 0 to 3. An empty slot is skipped.
void Speak(int line) {
  if (g_skarnSpeechSounds[line]) soundext_Start_Resource_Voice(g_skarnSpeechSounds[line]);
}

void LoadSpeech(int scene) {
  for (VarnelSound*& s : g_skarnSpeechSounds) s = nullptr;
  static const char* const k501[] = {"quarro1", "quarro2"};
  static const char* const k502[] = {"irisa1", "general1", "irisa2", "general2"};
  const char* const* names = scene == 501 ? k501 : scene == 502 ? k502 : nullptr;
  const int count = scene == 501 ? 2 : scene == 502 ? 4 : 0;
  // Scene 500 leaves here, before the speech library is opened.
  if (!count) return;
  // Without its speech library the film plays without speech.
  VarnelResFile* speech = xres_Open_Resource("skspch.vrf");
  if (!speech) return;
  for (int i = 0; i < count; ++i) g_skarnSpeechSounds[i] = xsound_Res_Digital_Sound(speech, names[i]);
  xres_Close_Resource(speech);
}

// Width is both the buffer's row length and the width copied; x is the canvas column where its
// first column lands.
void CopyWhole(VarnelHandle buffer, int16_t width, int16_t x) {
  VarnelRect whole;
  xrect_Set_Rect(&whole, 0, 0, width, 200);
  Cutscene_RestoreBackdrop(buffer, width, 200, &whole, x, 0);
}

}  // namespace

void Skarn_Play(ShellContext*) {
  const int scene = Scene();
  VarnelDisplay_SetLowResolutionMode(1);
  AddSubtitles(scene);
  VarnelResFile* library = xres_Open_Resource(g_skarnResourceNames[0]);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  // State from an earlier showing is dropped before the film loads, since the callback sets the
  // scroll actor and the drawing functions compare against these values.
  xrect_Clear_Rect(&g_skarnRestoreRect);
  xrect_Clear_Rect(&g_skarnTrackedActorRect);
  g_skarnFullRedrawCountdown = 0;
  g_skarnLastBackgroundX = 0;
  g_skarnScrollActor = nullptr;
  // Both buffers, 64000 and 32000 bytes, must exist before the film's callback can stamp into
  // them.
  g_skarnBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  g_skarnExtensionHandle = xmemhdl_Alloc_Clear_Handle(160 * 200, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  g_skarnFilm = Cutscene_LoadFilm(library, FilmName(scene), Skarn_film_Callback);
  g_skarnBackgroundActor = Cutscene_AddCustomActor(200, nullptr, Skarn_draw_Background);
  g_skarnEraseActor = Cutscene_AddCustomActor(-200, Skarn_user_Erase, KsCutscene_DrawCloseOnRefresh);
  xrect_Clear_Rect(&g_skarnDirtyRect);
  xview_Set_View_Update_Function(Skarn_end_View);
  if (ShellPreferences_GetMusicEnabled()) Skarn_OpenMusic(library, g_skarnFilm);
  Skarn_LoadSoundEffects();
  KsSkarn_RunView(library);
}

void Skarn_end_View(int32_t) {
  const int scene = Scene();
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  // Scene 500 leads to 501 and 501 to 502; from 502 the medal scene is passed for both choices.
  Cutscene_ExitRule(g_skarnFilm, scene == 500 || scene == 501 ? scene + 1 : medal, medal, 0);
}

int16_t Skarn_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // The scroll actor is picked out here. Everything else, a null actor included, goes on to the
  // shared callback.
  if (actor && actor->user1 == 15) {
    g_skarnScrollActor = actor;
    return 0;
  }
  return Cutscene_DirtyFormCallback(film, object, Skarn_StampBackground, Skarn_user_DirtyBounds,
                                    Skarn_user_SoundAction);
}

// Into both buffers: the second scene's stamps reach into the extension's
// columns, the others' are drawn there at their own place.
int16_t Skarn_StampBackground(VarnelActor* actor) {
  if (!actor) return 0;
  Cutscene_ActorToBackground(actor, g_skarnBackgroundHandle, 320, 200);
  const int16_t x = actor->x;
  // In scene 501 a picture at x 0 is shifted to -320, so its columns 320-479 land on columns 0-159
  // of the extension. The x is restored afterwards, and the result returned is that of the
  // extension's stamp alone.
  if (Scene() == 501) actor->x = (int16_t)(x - 320);
  const int16_t drawn = Cutscene_ActorToBackground(actor, g_skarnExtensionHandle, 160, 200);
  actor->x = x;
  return drawn;
}

void Skarn_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!refresh) return;
  const VarnelActor* scroll = g_skarnScrollActor;
  // A nonzero user2 forces the copy even when x has not changed. At x -160 the main buffer covers
  // the canvas up to column 159 and the extension columns 160 to 319.
  if (scroll && (scroll->x != g_skarnLastBackgroundX || scroll->user2)) {
    CopyWhole(g_skarnBackgroundHandle, 320, scroll->x);
    CopyWhole(g_skarnExtensionHandle, 160, (int16_t)(scroll->x + 320));
    g_skarnLastBackgroundX = scroll->x;
    xcanvas_Invalid_Screen_Diff();
  }
  if (!xrect_Empty_Rect(&g_skarnRestoreRect))
    Cutscene_RestoreBackdrop(g_skarnBackgroundHandle, 320, 200, &g_skarnRestoreRect, 0, 0);
}

// The tracked actor leaves no trail: where it was last frame is restored
// from the backdrop and redrawn.
void Skarn_user_DirtyBounds(VarnelActor* actor, int32_t view_time) {
  if (!actor) return;
  Cutscene_AccumulateCanvasDirty(&g_skarnDirtyRect, actor);
  // Other actors just add their area; user2 equal to 2 marks the tracked one.
  if (actor->user2 != 2) return;
  // On the first frame there is no earlier position to restore.
  if (view_time == 0) {
    xrect_Clear_Rect(&g_skarnRestoreRect);
  } else {
    // Taken before the rectangle is measured again below, while it still holds last frame's place.
    g_skarnRestoreRect = g_skarnTrackedActorRect;
    if (!xrect_Empty_Rect(&g_skarnRestoreRect)) {
      // An empty dirty rectangle is replaced rather than enlarged, so its own coordinates cannot
      // stretch the result.
      if (xrect_Empty_Rect(&g_skarnDirtyRect))
        g_skarnDirtyRect = g_skarnRestoreRect;
      else
        xrect_Enclose_Rect(&g_skarnDirtyRect, &g_skarnRestoreRect);
    }
  }
  VarnelRect canvas;
  xactor_Get_Actor_Rect(actor, &g_skarnTrackedActorRect);
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  // An actor wholly outside the canvas leaves an empty rectangle, and the next frame then restores
  // nothing for it.
  if (!xrect_Clip_Rect(&g_skarnTrackedActorRect, &canvas)) xrect_Clear_Rect(&g_skarnTrackedActorRect);
}

void Skarn_user_Erase(VarnelActor* actor, int32_t) {
  VarnelRect rect, canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  Cutscene_PanRefresh(g_skarnFilm, actor, g_skarnScrollActor, &g_skarnFullRedrawCountdown, &g_skarnDirtyRect, &rect);
  // The first scene restores the whole dirty area, two columns wider to
  // the left (kept inside the canvas).
  if (Scene() == 500) {
    // Copied before the dirty rectangle is cleared below, replacing what the tracked actor had
    // set. A left edge of 10 becomes 8; with the canvas starting at 0, an edge of 1 becomes 0.
    g_skarnRestoreRect = g_skarnDirtyRect;
    for (VarnelRect* r : {&g_skarnRestoreRect, &rect})
      if (!xrect_Empty_Rect(r)) r->left = (int16_t)(r->left - 2 < canvas.left ? canvas.left : r->left - 2);
  }
  xrect_Clear_Rect(&g_skarnDirtyRect);
  Cutscene_SetViewFrame(&rect);
}

// Started on its own, the music is scanned to the scene's part of its
// second chunk.
void Skarn_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  const int scene = Scene();
  // The film is stored first because Skarn_user_Music reads its frame through this state.
  g_skarnMusicState.music_film = film;
  VarnelSound* music = xsound_Find_Gmid(kMusic);
  // A piece already playing skips this block, so it keeps its place and is not scanned.
  if (!music && (music = Cutscene_LoadMusic(kMusic, "skmusic.vrf")) != nullptr) {
    soundext_Start_Resource_Sound(music);
    if (scene == 501 || scene == 502) {
      soundext_ScanMidi(music, 0, 2, 0);
      soundext_ScanMidi(music, 1, scene == 501 ? 4 : 35, 400);
    }
  }
  g_skarnMusicState.music = music;
  if (!music) return;
  xsound_Set_Sound_Keep(music);
  xsound_Set_Sound_User_Function(music, Skarn_user_Music);
}

void Skarn_user_Music(VarnelSound* music, int32_t) {
  if (Scene() == 502 && Cutscene_MusicFrame(&g_skarnMusicState) == 100) soundext_FadeVolume(music, 0, 180);
}

// The arrival moves the music on as the creature's scene begins.
void Skarn_CloseMusic(void) {
  if (Scene() != 500 || !ShellPreferences_GetMusicEnabled()) return;
  if (VarnelSound* music = xsound_Find_Gmid(kMusic)) soundext_SetHook(music, 0, 1, 0);
}

// Works on whichever scene's piece is playing, as it goes by name, and does nothing when none is
// found.
void Skarn_SetMusicLevel(int32_t level, int32_t time) {
  if (VarnelSound* music = xsound_Find_Gmid(kMusic)) soundext_FadeVolume(music, level, time);
}

void Skarn_LoadSoundEffects(void) {
  for (VarnelSound*& s : g_skarnSpeechSounds) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  soundext_LoadSfx(13, 0, nullptr, 0);
  const int scene = Scene();
  // Lowered to 74 here and raised to 127 again by cue 13, with the last line. With effects off the
  // function has already returned and the level stays as it was.
  if (scene == 502) Skarn_SetMusicLevel(74, 120);  // room for the speech
  LoadSpeech(scene);
}

void Skarn_user_SoundAction(VarnelActor* actor, int32_t) {
  if (actor) Skarn_HandleSoundAction(actor->user2);
}

void Skarn_HandleSoundAction(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (cue) {
    case 1: soundext_Play_SFX(13); break;
    // Cues 10 and 20 share slot 0, as 11 and 21 share slot 1; the line heard is the one LoadSpeech
    // put there for the scene.
    case 10: case 20: Speak(0); break;
    case 11: case 21: Speak(1); break;
    case 12: Speak(2); break;
    case 13:
      Speak(3);
      // The level comes back even when slot 3 is empty, so a missing speech library does not leave
      // the music low.
      Skarn_SetMusicLevel(127, 180);
      break;
    default: break;
  }
}

int16_t KsSkarn_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_skarnFinish, library, nullptr, 0);
}
