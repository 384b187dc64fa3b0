/*
 * Plays the five films of scenes 421 to 425 with one set of functions; the scene number picks the
 * film, captions, speech, music place and next scene. The callback stamps backdrops, remembers the
 * scroll actor and has moving actors report their bounds. Each frame those bounds must be gathered
 * before Gov2_user_Close turns them into the view frame and clears them. Gov2_draw_Background then
 * either shifts the canvas for a pan or restores the spot that one moving actor has left. The
 * globals are shared by all five scenes, so Gov2_Play resets them each time.
 */
#include "game98/films/gov2.h"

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
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_gov2Film;
VarnelHandle g_gov2BackgroundHandle;
VarnelActor* g_gov2BackgroundActor;
VarnelActor* g_gov2CloseActor;
// Null in a film with no actor of user1 15; the functions that use it test for that.
VarnelActor* g_gov2ScrollActor;
int16_t g_gov2PreviousScrollX;
int16_t g_gov2FullRefreshFrames;
VarnelRect g_gov2CurrentDirtyRect;
// The area to copy back from the backdrop this frame: where the actor with user2 2 stood on the
// last one.
VarnelRect g_gov2RestoreRect;
VarnelRect g_gov2PreviousMovingBounds;
StationMusicState g_gov2MusicState;
// Indexed by cue minus 10. Only the current scene's lines are loaded; the rest stay null.
VarnelSound* g_gov2SpeechSounds[5];
// Entry 0 is the resource file. Gov2_Play then reads the even entries, 2 for scene 421 up to 10
// for scene 425.
const char g_gov2ResourceNames[11][14] = {"gov2.vrf", "gov2_f", "gov2_f", "gov3_s", "gov3_s", "gov4_f",
                                          "gov4_f",   "gov5_f", "gov5_f", "gov6_f", "gov6_f"};
const char* g_gov2Captions[6] = {"", "", "", "", "", ""};
const KsFilmFinish g_gov2Finish = {nullptr, nullptr, 0, KS_SFX_RESET_1998, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                   {&g_gov2BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

int Scene(void) { return shellext_Get_Cur_Scene(); }

bool Moving(const VarnelActor* a) {
  return a && (a->speed_x || a->speed_y || a->speed_x_fraction || a->speed_y_fraction);
}

// Gives the part of the actor's rect that lies on the canvas, or an empty rect when it is wholly
// outside, so callers need only test for empty.
void CanvasRect(VarnelRect* out, const VarnelActor* actor) {
  VarnelRect canvas;
  xactor_Get_Actor_Rect(const_cast<VarnelActor*>(actor), out);
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  if (!xrect_Clip_Rect(out, &canvas)) xrect_Clear_Rect(out);
}

// Empty rects are handled apart, because enclosing one would pull the union towards its corner and
// redraw far too much.
void Enclose(VarnelRect* into, const VarnelRect& rect) {
  if (xrect_Empty_Rect(&rect)) return;
  if (xrect_Empty_Rect(into))
    *into = rect;
  else
    xrect_Enclose_Rect(into, &rect);
}

}  // namespace

void Gov2_Play(ShellContext*) {
  const int scene = Scene();
  VarnelDisplay_SetLowResolutionMode(1);
  static const CutsceneSubtitle k422[3] = {
      {6, 76, 20, 175, 15, 0}, {6, 76, 20, 185, 15, 0}, {80, 100, 100, 180, 15, 0}};
  static const CutsceneSubtitle k423[3] = {
      {2, 28, 20, 180, 15, 0}, {32, 100, 20, 175, 15, 0}, {32, 100, 20, 185, 15, 0}};
  if (scene == 422) Cutscene_AddSubtitles(&g_gov2Captions[0], k422, 3);
  if (scene == 423) Cutscene_AddSubtitles(&g_gov2Captions[3], k423, 3);
  VarnelResFile* library = xres_Open_Resource(g_gov2ResourceNames[0]);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  // These still hold the last scene's values. The scroll pointer in particular must be cleared
  // before the film is loaded, as the callback sets it.
  xrect_Clear_Rect(&g_gov2RestoreRect);
  xrect_Clear_Rect(&g_gov2PreviousMovingBounds);
  g_gov2FullRefreshFrames = 0;
  g_gov2PreviousScrollX = 0;
  g_gov2ScrollActor = nullptr;
  g_gov2BackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  // Scene 423 gives 2 * 2 + 2 = 6, which is gov4_f. A scene outside 421 to 425 falls back to entry
  // 2, gov2_f.
  const int slot = scene >= 421 && scene <= 425 ? 2 * (scene - 421) + 2 : 2;
  g_gov2Film = Cutscene_LoadFilm(library, g_gov2ResourceNames[slot], Gov2_film_Callback);
  g_gov2BackgroundActor = Cutscene_AddCustomActor(200, nullptr, Gov2_draw_Background);
  g_gov2CloseActor = Cutscene_AddCustomActor(-200, Gov2_user_Close, KsCutscene_DrawCloseOnRefresh);
  xrect_Clear_Rect(&g_gov2CurrentDirtyRect);
  xview_Set_View_Update_Function(Gov2_end_View);
  if (ShellPreferences_GetMusicEnabled()) Gov2_OpenMusic(library, g_gov2Film);
  Gov2_LoadSoundEffects(library);
  KsGov2_RunView(library);
}

void Gov2_end_View(int32_t) {
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  const int scene = Scene();
  // Scenes run on in order up to 425, which leads to the pending medal scene; an unlisted scene
  // leaves 0.
  ShellScene next = 0;
  if (scene == 420) next = 421;
  if (scene >= 421 && scene <= 424) next = (ShellScene)(scene + 1);
  if (scene == 425) next = medal;
  Cutscene_ExitRule(g_gov2Film, next, medal, 0);
}

int16_t Gov2_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  // Palettes are dealt with before the actor code and leave at once. Their colour cycling is
  // started only in scenes 421 and 424.
  if (object && object->kind == VARNEL_FILM_KIND_PALETTE && object->object) {
    const int scene = Scene();
    if (scene == 421 || scene == 424) xpal_Start_Cycle(static_cast<VarnelPalette*>(object->object));
    return 0;
  }
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  switch (actor->user1) {
    case 10: actor->user_function = Gov2_user_DirtyBounds; break;
    case 15: g_gov2ScrollActor = actor; break;
    case 20: Gov2_StampForegroundAndBackground(actor); return 1;
    case 50: actor->user_function = Gov2_user_Sound; break;
    default: break;
  }
  return 0;
}

// Draws the actor on the canvas at once and then stamps it into the backdrop. In scenes 422 and
// 423 the stamp is moved 320 left, so the buffer takes the picture's right-hand part: column 330
// lands at 10. The left part is then only on the canvas, where the draw shifts it. x is put back
// at the end.
int16_t Gov2_StampForegroundAndBackground(VarnelActor* actor) {
  if (!actor || !actor->draw_function) return 0;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  actor->draw_function(actor, &bounds, &bounds, actor->x, actor->y, 1);
  const int scene = Scene();
  const int16_t x = actor->x;
  if (scene == 422 || scene == 423) actor->x = (int16_t)(x - 320);
  const int16_t drawn = Cutscene_ActorToBackground(actor, g_gov2BackgroundHandle, 320, 200);
  actor->x = x;
  return drawn;
}

// An actor whose second word is 2 moves over the backdrop: where it was
// last frame is restored from the backdrop this frame.
void Gov2_user_DirtyBounds(VarnelActor* actor, int32_t view_time) {
  if (!actor) return;
  VarnelRect rect;
  CanvasRect(&rect, actor);
  if (actor->flags & VARNEL_ACTOR_VISIBLE) Enclose(&g_gov2CurrentDirtyRect, rect);
  if (actor->user2 != 2) return;
  // At time 0 there is no earlier position to restore. Later, an actor that moved from 10-30 to
  // 15-35 gives a restore rect of 10-30 and a dirty rect of 10-35. Only one such actor per film
  // fits, since a second would overwrite these rects.
  if (view_time != 0) {
    g_gov2RestoreRect = g_gov2PreviousMovingBounds;
    Enclose(&g_gov2CurrentDirtyRect, g_gov2RestoreRect);
  } else {
    xrect_Clear_Rect(&g_gov2RestoreRect);
  }
  g_gov2PreviousMovingBounds = rect;
}

// A film without a scroll actor never pans: it redraws what moved.
void Gov2_user_Close(VarnelActor* actor, int32_t) {
  VarnelRect rect, canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  const VarnelActor* scroll = g_gov2ScrollActor;
  if (Cutscene_FilmEnded(g_gov2Film)) {
    if (actor) actor->user1 = 1;
    rect = canvas;
  } else {
    if (actor) actor->user1 = 0;
    bool whole = false;
    if (Moving(scroll)) {
      // A moving frame sets 2 and counts down to 1, so the first still frame is also drawn whole
      // and brings it to 0. A scroll actor with user2 set forces whole frames throughout.
      g_gov2FullRefreshFrames = 2;
      whole = true;
    } else if (g_gov2FullRefreshFrames || (scroll && scroll->user2)) {
      whole = true;
    }
    if (whole) {
      rect = canvas;
      if (g_gov2FullRefreshFrames) --g_gov2FullRefreshFrames;
    } else {
      rect = g_gov2CurrentDirtyRect;
      if (!xrect_Empty_Rect(&rect) && !xrect_Clip_Rect(&rect, &canvas)) xrect_Clear_Rect(&rect);
    }
  }
  // Cleared here and not in Gov2_end_View, so the bounds gathered for this frame are used exactly
  // once. If nothing changed, the view frame stays as it was.
  xrect_Clear_Rect(&g_gov2CurrentDirtyRect);
  if (xrect_Empty_Rect(&rect)) return;
  xview_Set_View_Frame(0, &rect);
  xview_Set_View_Pos(0, rect.left, rect.top);
}

void Gov2_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!refresh) return;
  const VarnelActor* scroll = g_gov2ScrollActor;
  // A pan moves the picture already on the canvas and fills the gap from the buffer. Going from -8
  // to -12 shifts the canvas by -4 and puts the buffer at 308, so its first 12 columns show at the
  // right edge.
  if (scroll && (scroll->x != g_gov2PreviousScrollX || scroll->user2)) {
    const int16_t previous = g_gov2PreviousScrollX, now = scroll->x;
    VarnelRect moved;
    xcanvas_Get_Drawing_Canvas_Bounds(&moved);
    moved.left = previous;
    // At the canvas's own pitch: 320 moved only the picture's top half.
    Cutscene_ScrollCanvas(&moved, (int16_t)(now - previous), 0, 200);
    VarnelRect whole;
    xrect_Set_Rect(&whole, 0, 0, 320, 200);
    Cutscene_RestoreBackdrop(g_gov2BackgroundHandle, 320, 200, &whole, (int16_t)(now + 320), 0);
    g_gov2PreviousScrollX = now;
    xcanvas_Invalid_Screen_Diff();
  }
  if (!xrect_Empty_Rect(&g_gov2RestoreRect))
    Cutscene_RestoreBackdrop(g_gov2BackgroundHandle, 320, 200, &g_gov2RestoreRect, 0, 0);
}

void Gov2_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Gov2_PlaySoundCue(actor->user2);
}

void Gov2_PlaySoundCue(int32_t cue) {
  if (cue < 10 || cue > 14 || !ShellPreferences_GetSfxEnabled()) return;
  // Cue 13 reads entry 3, which is loaded only in scene 423; elsewhere the null test keeps it
  // silent.
  if (g_gov2SpeechSounds[cue - 10]) soundext_Start_Resource_Voice(g_gov2SpeechSounds[cue - 10]);
}

void Gov2_LoadSoundEffects(VarnelResFile*) {
  // Cleared even when effects are off, so no pointer from an earlier scene can be played.
  for (VarnelSound*& s : g_gov2SpeechSounds) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  soundext_LoadSfx(61, 0, nullptr, 0);
  soundext_LoadSfx(62, 0, nullptr, 0);
  VarnelResFile* speech = xres_Open_Resource("gv2spch.vrf");
  if (!speech) return;
  const int scene = Scene();
  static const char* const kLines[5] = {"pelmur0", "pelmur1", "pelmur2", "malvek1", "malvek2"};
  const int first = scene == 422 ? 0 : scene == 423 ? 3 : 5;
  const int count = scene == 422 ? 3 : scene == 423 ? 2 : 0;
  for (int i = first; i < first + count; ++i) g_gov2SpeechSounds[i] = xsound_Res_Digital_Sound(speech, kLines[i]);
  xres_Close_Resource(speech);
}

void Gov2_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_gov2MusicState.music_film = film;
  // If the tune is already there, as when the shuttle's scene started it, it plays on from where
  // it is. Only a newly started one is moved to the place listed for the scene, for example 0, 58
  // for scene 423.
  VarnelSound* music = xsound_Find_Gmid("pelmur");
  if (!music) {
    music = Cutscene_LoadMusic("pelmur", "gvmusic.vrf");
    if (music) {
      soundext_Start_Resource_Sound(music);
      static const int32_t kPlaces[5][2] = {{0, 24}, {0, 39}, {0, 58}, {1, 33}, {1, 66}};
      const int scene = Scene();
      if (scene >= 421 && scene <= 425)
        soundext_ScanMidi(music, kPlaces[scene - 421][0], kPlaces[scene - 421][1], 400);
    }
  }
  g_gov2MusicState.music = music;
  if (!music) return;
  xsound_Set_Sound_Keep(music);
  xsound_Set_Sound_User_Function(music, Gov2_user_Music);
}

void Gov2_user_Music(VarnelSound* music, int32_t) {
  if (!g_gov2MusicState.music_film) return;
  const int frame = g_gov2MusicState.music_film->current_frame;
  const int scene = Scene();
  if (scene == 423 && frame == 35) {
    // The position is read while sound is paused, so it cannot move during the read, and is then
    // passed to the jump as its tick.
    j_lolevel_SnPause();
    const int32_t tick = soundext_GetMusicParam(music, 8);
    j_lolevel_SnResume();
    soundext_JumpMidi(music, 1, 4, tick);
  } else if (scene == 425 && frame == 65) {
    // Fades the tune to volume 0 near the end of the last of the five scenes.
    soundext_FadeVolume(music, 0, 180);
  }
}

int16_t KsGov2_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&g_gov2Finish, library, nullptr, 0); }
