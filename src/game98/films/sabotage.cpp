/*
 * Plays three scenes through two separate set-ups. Sabotage_Sabotage serves scenes 140 and 142,
 * which repaint a 320x200 tile, and Sabotage_MiddleScene serves the panning scene 141. Both
 * allocate the backdrop before loading the film, since the film callback stamps actors into it,
 * and both run the view last. In the middle scene the film's actors grow a shared dirty rectangle,
 * which Sabotage_middle_UpdateViewFrame turns into the view frame and then empties. The music is
 * looked up by name, so a piece still playing carries over from one scene to the next.
 */
#include "game98/films/sabotage.h"

#include "game98/films/b1b640.h"
#include "game98/frontend/cutscene.h"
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

VarnelFilm* g_sabotageFilm;
VarnelHandle g_sabotageBackgroundHandle;
VarnelActor* g_sabotageClearActor;
VarnelSound* g_sabotageMusic;
VarnelFilm* g_sabotageMusicFilm;
const char* g_sabotageCaptions[2] = {"", ""};
// The record holds the address of the handle, not its value, because the buffer is allocated
// later, in Sabotage_Sabotage.
const KsFilmFinish g_sabotageFinish = {Sabotage_CloseMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1,
                                       0, {&g_sabotageBackgroundHandle, nullptr}, nullptr, nullptr};

VarnelFilm* g_sabotageMiddleFilm;
VarnelHandle g_sabotageMiddleBackgroundHandle;
VarnelActor* g_sabotageMiddleBackgroundActor;
VarnelActor* g_sabotageMiddleViewActor;
VarnelActor* g_sabotageMiddleScrollActor;
// The scroll actor's x at the last pan that was drawn; the next pan is the difference from it.
int16_t g_sabotageMiddlePreviousX;
// Lent to Cutscene_PanRefresh, which needs it to last from one frame to the next.
int16_t g_sabotageMiddleFullRedrawFrames;
VarnelRect g_sabotageMiddleDirtyRect;
VarnelSound* g_sabotageMiddleMusic;
VarnelFilm* g_sabotageMiddleMusicFilm;
VarnelSound* g_sabotageMiddleSpeech33;
VarnelSound* g_sabotageMiddleSpeech10;
VarnelSound* g_sabotageMiddleSpeech3;
VarnelSound* g_sabotageMiddleSpeech17;
const char* g_sabotageMiddleSubtitles[5] = {"", "", "", "", ""};
// No music function is named here, unlike in g_sabotageFinish, so this module does not fade the
// piece between scenes 141 and 142.
const KsFilmFinish g_sabotageMiddleFinish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                             {&g_sabotageMiddleBackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

int Scene(void) { return shellext_Get_Cur_Scene(); }

// The pointer is null when effects are off or the line did not load, and the cue then passes in
// silence.
void Speak(VarnelSound* speech) {
  if (speech) soundext_Start_Resource_Voice(speech);
}

// The music of the sabotage, found playing or started at `position`
// (none: from the start) and kept, with the film that drives it.
VarnelSound* OpenMusic(int32_t position, void (*user)(VarnelSound*, int32_t)) {
  VarnelSound* music = Cutscene_FindOrStartMusic("sabotage", "sb1music.vrf", position, 0);
  // Set on a piece found playing as well, since that one may still carry the function of the scene
  // before.
  if (music) xsound_Set_Sound_User_Function(music, user);
  return music;
}

}  // namespace

void Sabotage_Sabotage(ShellContext*) {
  const int scene = Scene();
  VarnelDisplay_SetLowResolutionMode(1);
  // Scene 142 uses this set-up too, but has no captions.
  if (scene == 140) {
    static const CutsceneSubtitle kCaptions[2] = {{4, 60, 0, 176, 16}, {80, 140, 0, 186, 16}};
    Cutscene_AddSubtitlesInFont(g_sabotageCaptions, kCaptions, 2, 0);
  }
  VarnelResFile* library = xres_Open_Resource("sab1.vrf");
  // Done before the clear actor and the film are put into the view.
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  g_sabotageClearActor = Cutscene_AddCustomActor(200, nullptr, Sabotage_draw_Clear);
  // One byte per pixel, 64000 in all. The callback given on the next line writes here, so the
  // buffer has to exist first.
  g_sabotageBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  g_sabotageFilm = Cutscene_LoadFilm(library, scene == 142 ? "sab3_f" : "sab1_f", Sabotage_film_Callback);
  xview_Set_View_Update_Function(Sabotage_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) Sabotage_OpenMusic(library, g_sabotageFilm);
  Sabotage_LoadSoundEffects();
  KsSabotage_RunView(library);
}

void Sabotage_end_View(int32_t) {
  // Scene 140 passes 141 as its first choice and the medal scene as its second; scene 142 passes
  // the medal scene for both.
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  Cutscene_ExitRule(g_sabotageFilm, Scene() == 140 ? 141 : medal, medal, 0);
}

int16_t Sabotage_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  // The shared callback sorts the actors. This module supplies the three functions it may use:
  // stamping, tiled drawing and sound.
  return Cutscene_TiledFormCallback(film, object, Sabotage_film_Actor_To_Background, Sabotage_draw_TiledBackground,
                                    Sabotage_user_Sound);
}

int16_t Sabotage_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_sabotageBackgroundHandle, 320, 200);
}

void Sabotage_draw_TiledBackground(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                   int16_t refresh) {
  if (refresh && actor) Cutscene_DrawTiledBackdrop(g_sabotageBackgroundHandle, 320, 200, actor);
}

// Drawn first: the last frame starts from a blank canvas, and whatever the
// film still draws over it stays.
void Sabotage_draw_Clear(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                         int16_t refresh) {
  // A nonzero user1 on the clear actor blanks the canvas on any refreshed frame, not just at the
  // film's end. A null actor leaves the film's end as the one condition.
  if (refresh && (Cutscene_FilmEnded(g_sabotageFilm) || (actor && actor->user1))) xcanvas_Erase_Canvas();
}

void Sabotage_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  // Stored before the music gets its user function, because that function reads the current frame
  // from this film.
  g_sabotageMusicFilm = film;
  // The position counts just when the piece has to be started; one found playing keeps its place.
  g_sabotageMusic = OpenMusic(Scene() == 142 ? 96 : -1, Sabotage_user_Music);
}

void Sabotage_user_Music(VarnelSound* music, int32_t) {
  if (Scene() == 142 && g_sabotageMusicFilm && g_sabotageMusicFilm->current_frame == 5)
    soundext_SetHook(music, 0, 2, 0);
}

// After 140 the music runs on into the middle scene; 142 ends it.
void Sabotage_CloseMusic(void) {
  // The fade finds the piece by name, so it does not depend on the kept pointer, which is replaced
  // by the result.
  if (Scene() == 142 && ShellPreferences_GetMusicEnabled()) g_sabotageMusic = Cutscene_FadeOutMusic("sabotage", 300);
}

void Sabotage_LoadSoundEffects(void) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  soundext_LoadSfx(42, 0, nullptr, 0);
  soundext_LoadSfx(44, 0, nullptr, 0);
  if (Scene() == 142) soundext_LoadSfx(6, 0, nullptr, 0);
}

void Sabotage_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Sabotage_HandleSoundAction(actor->user2);
}

void Sabotage_HandleSoundAction(int32_t cue) {
  // Entry 0 is a filler that lets the cue serve as the index: cue 2 plays effect 44. The range
  // test below keeps the -1 from being played.
  static const int16_t kEffects[4] = {-1, 42, 44, 6};
  if (cue >= 1 && cue <= 3 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(kEffects[cue]);
}

int16_t KsSabotage_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_sabotageFinish, library, nullptr, 0);
}

void Sabotage_MiddleScene(ShellContext*) {
  // Rows match g_sabotageMiddleSubtitles by index, so both arrays and the count of 5 must change
  // together.
  static const CutsceneSubtitle kSubtitles[5] = {{6, 20, 240, 115, 14}, {21, 35, 76, 120, 51},
                                                 {36, 64, 220, 115, 14}, {90, 140, 0, 176, 16},
                                                 {90, 140, 0, 186, 16}};
  VarnelDisplay_SetLowResolutionMode(1);
  Cutscene_AddSubtitlesInFont(g_sabotageMiddleSubtitles, kSubtitles, 5, 0);
  VarnelResFile* library = xres_Open_Resource("sab2.vrf");
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  // These globals outlive a showing. The scroll actor in particular must be null before the film
  // loads, because the callback fills it in and an old pointer would belong to an earlier film.
  g_sabotageMiddleFullRedrawFrames = 0;
  g_sabotageMiddlePreviousX = 0;
  g_sabotageMiddleScrollActor = nullptr;
  g_sabotageMiddleBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  g_sabotageMiddleFilm = Cutscene_LoadFilm(library, "sab2_f", Sabotage_middle_FilmCallback);
  // The two actors sit at opposite ends of the order, 200 and -200. The backdrop must be down
  // before the film's actors are drawn over it, while the view frame depends on the areas those
  // actors have added.
  g_sabotageMiddleBackgroundActor = Cutscene_AddCustomActor(200, nullptr, Sabotage_middle_DrawBackground);
  g_sabotageMiddleViewActor =
      Cutscene_AddCustomActor(-200, Sabotage_middle_UpdateViewFrame, KsCutscene_DrawCloseOnRefresh);
  xrect_Clear_Rect(&g_sabotageMiddleDirtyRect);
  xview_Set_View_Update_Function(Sabotage_middle_EndView);
  if (ShellPreferences_GetMusicEnabled()) Sabotage_middle_OpenMusic(library, g_sabotageMiddleFilm);
  Sabotage_middle_LoadSounds();
  KsSabotageMiddle_RunView(library);
}

void Sabotage_middle_EndView(int32_t) {
  Cutscene_ExitRule(g_sabotageMiddleFilm, 142, shipext_Get_Pending_Tour_Cutscene(), 0);
}

int16_t Sabotage_middle_FilmCallback(VarnelFilm* film, VarnelFilmObject* object) {
  // A null actor means there is nothing to set up for this object.
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  switch (actor->user1) {
    case 10:
      actor->user_function = Sabotage_middle_AccumulateDirtyRect;
      break;
    case 15:
      // Just remembered: the film goes on moving this actor, and the backdrop and view frame
      // follow its x.
      g_sabotageMiddleScrollActor = actor;
      break;
    case 20:
      Sabotage_middle_StampBackground(actor);
      // Code 20 is the one case that returns 1; its picture now lives on the canvas and in the
      // backdrop.
      return 1;
    case 50:
      actor->user_function = Sabotage_middle_UserSound;
      break;
    default:
      break;
  }
  return 0;
}

void Sabotage_middle_AccumulateDirtyRect(VarnelActor* actor, int32_t) {
  Cutscene_AccumulateCanvasDirty(&g_sabotageMiddleDirtyRect, actor);
}

// The picture's left half goes straight to the screen, its right half
// into the backdrop, 320 columns to the left.
int16_t Sabotage_middle_StampBackground(VarnelActor* actor) {
  if (!actor || !actor->draw_function) return 0;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // The canvas bounds serve as both view frame and clip, and the final 1 makes it draw now instead
  // of waiting for a refresh.
  actor->draw_function(actor, &bounds, &bounds, actor->x, actor->y, 1);
  const int16_t x = actor->x;
  // With the picture at x 0, the shift to -320 puts its columns 320-639 on columns 0-319 of the
  // backdrop. The film still owns the actor, so x is put back below.
  actor->x = (int16_t)(x - 320);
  const int16_t drawn = Cutscene_ActorToBackground(actor, g_sabotageMiddleBackgroundHandle, 320, 200);
  actor->x = x;
  return drawn;
}

// The screen moves with the scroll actor and the backdrop fills the right
// half again.
void Sabotage_middle_DrawBackground(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                    int16_t refresh) {
  const VarnelActor* scroll = g_sabotageMiddleScrollActor;
  if (!refresh || !scroll) return;
  const int16_t x = scroll->x, previous = g_sabotageMiddlePreviousX;
  // Nothing is drawn while the picture stands still, unless the scroll actor's user2 asks for a
  // repaint.
  if (x == previous && scroll->user2 == 0) return;
  VarnelRect moved;
  xcanvas_Get_Drawing_Canvas_Bounds(&moved);
  // Sets the rectangle's left edge to the previous x. Going from -10 to -14, it starts at -10, the
  // canvas moves by -4, and the backdrop is laid at 306. At x -320 the backdrop starts at column 0
  // and covers the screen.
  xrect_Offset_Rect(&moved, (int16_t)(previous - moved.left), 0);
  Cutscene_ScrollCanvas(&moved, (int16_t)(x - previous), 0, 200);
  VarnelRect whole;
  xrect_Set_Rect(&whole, 0, 0, 320, 200);
  Cutscene_RestoreBackdrop(g_sabotageMiddleBackgroundHandle, 320, 200, &whole, (int16_t)(x + 320), 0);
  // Updated last, as the scroll above still needs the old value.
  g_sabotageMiddlePreviousX = x;
}

void Sabotage_middle_UpdateViewFrame(VarnelActor* actor, int32_t) {
  VarnelRect rect;
  Cutscene_PanRefresh(g_sabotageMiddleFilm, actor, g_sabotageMiddleScrollActor, &g_sabotageMiddleFullRedrawFrames,
                      &g_sabotageMiddleDirtyRect, &rect);
  // Emptied once PanRefresh has used it, so the next frame collects its areas afresh. Clearing it
  // earlier would lose what the actors reported.
  xrect_Clear_Rect(&g_sabotageMiddleDirtyRect);
  Cutscene_SetViewFrame(&rect);
}

void Sabotage_middle_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_sabotageMiddleMusicFilm = film;
  g_sabotageMiddleMusic = OpenMusic(42, Sabotage_middle_UserMusic);
}

void Sabotage_middle_UserMusic(VarnelSound* music, int32_t) {
  // The scene test matters because this function stays on the piece when it plays on into another
  // scene, until that scene sets its own.
  if (Scene() == 141 && g_sabotageMiddleMusicFilm && g_sabotageMiddleMusicFilm->current_frame == 95)
    soundext_SetHook(music, 0, 1, 0);
}

void Sabotage_middle_LoadSounds(void) {
  // Nulled before the preference test, so Speak finds no pointer from an earlier showing when
  // effects are off.
  g_sabotageMiddleSpeech33 = g_sabotageMiddleSpeech10 = g_sabotageMiddleSpeech3 = g_sabotageMiddleSpeech17 = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  soundext_LoadSfx(61, 0, nullptr, 0);
  soundext_LoadSfx(62, 0, nullptr, 0);
  g_sabotageMiddleSpeech33 = soundext_LoadSpeech(33, 0, nullptr);
  g_sabotageMiddleSpeech10 = soundext_LoadSpeech(10, 0, nullptr);
  g_sabotageMiddleSpeech3 = soundext_LoadSpeech(3, 0, nullptr);
  g_sabotageMiddleSpeech17 = soundext_LoadSpeech(17, 0, nullptr);
}

void Sabotage_middle_UserSound(VarnelActor* actor, int32_t) {
  if (actor) Sabotage_middle_HandleSoundAction(actor->user2);
}

// Cues 1 and 2 are effects, 10 to 13 speech. Cue and speech numbers differ: cue 10 starts speech
// 33, while speech 10 belongs to cue 11.
void Sabotage_middle_HandleSoundAction(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (cue) {
    case 1: soundext_Play_SFX(61); break;
    case 2: soundext_Play_SFX(62); break;
    case 10: Speak(g_sabotageMiddleSpeech33); break;
    case 11: Speak(g_sabotageMiddleSpeech10); break;
    case 12: Speak(g_sabotageMiddleSpeech3); break;
    case 13: Speak(g_sabotageMiddleSpeech17); break;
    default: break;
  }
}

int16_t KsSabotageMiddle_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_sabotageMiddleFinish, library, nullptr, 0);
}
