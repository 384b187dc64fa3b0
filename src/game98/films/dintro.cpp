/*
 * Sets up one of two 320x200 films, chosen by scene number, and hands it to the shared view
 * runner. The film callback gives the cutscene helper three functions: one stamps an actor into
 * the backdrop buffer, one gathers actors' rectangles and one turns an actor's value into a sound
 * cue. The erase function then joins the frame's gathered rectangle to the previous frame's, fits
 * view 0 to the result and starts a new one. These steps share file-level globals, which serve one
 * film at a time.
 */
#include "game98/films/dintro.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_dintroFilm;
VarnelHandle g_dintroBackgroundBuffer;
VarnelActor* g_dintroBackgroundActor;
VarnelActor* g_dintroEraseActor;
VarnelRect g_dintroDirtyRect;
VarnelRect g_dintroPreviousDirtyRect;
VarnelSound* g_dintroSpeechSounds[3];
StationMusicState g_dintroMusicState;
const char g_dintroResourceNames[5][14] = {"dintro.vrf", "fleets.vrf", "dint1_f", "dint1_s", "dint2_f"};
const char* g_dintroSubtitles[6] = {"", "", "", "", "", ""};
const KsFilmFinish g_dintroFinish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                     {&g_dintroBackgroundBuffer, nullptr}, nullptr, nullptr};

namespace {
int Scene(void) { return shellext_Get_Cur_Scene(); }
}  // namespace

void DIntro_DorvanArrival(ShellContext*) {
  const int scene = Scene();
  VarnelDisplay_SetLowResolutionMode(1);
  static const CutsceneSubtitle k510[1] = {{10, 58, 90, 10, 16, 0}};
  static const CutsceneSubtitle k511[5] = {{4, 38, 6, 60, 51, 0},    {4, 38, 6, 70, 51, 0},
                                           {40, 74, 90, 175, 14, 0}, {40, 74, 90, 185, 14, 0},
                                           {76, 90, 20, 65, 51, 0}};
  if (scene == 510) Cutscene_AddSubtitles(&g_dintroSubtitles[0], k510, 1);
  if (scene == 511) Cutscene_AddSubtitles(&g_dintroSubtitles[1], k511, 5);
  VarnelResFile* fleets = xres_Open_Resource(g_dintroResourceNames[1]);
  VarnelResFile* library = xres_Open_Resource(g_dintroResourceNames[0]);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  // Both rectangles outlive a film, so they are emptied here; otherwise an area left by an earlier
  // film would be joined to the new film's first frames.
  xrect_Clear_Rect(&g_dintroDirtyRect);
  xrect_Clear_Rect(&g_dintroPreviousDirtyRect);
  g_dintroBackgroundBuffer = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  g_dintroFilm = Cutscene_LoadFilm(library, g_dintroResourceNames[scene == 511 ? 4 : 2], DIntro_film_Callback);
  g_dintroBackgroundActor = Cutscene_AddCustomActor(200, nullptr, DIntro_draw_Background);
  g_dintroEraseActor = Cutscene_AddCustomActor(-200, DIntro_user_Erase, KsCutscene_DrawCloseOnRefresh);
  xview_Set_View_Update_Function(DIntro_end_View);
  // Music comes before the effects because DIntro_LoadSoundEffects lowers it for scene 511 by
  // looking it up by name, and would find nothing to lower if the piece had not been started yet.
  if (ShellPreferences_GetMusicEnabled()) DIntro_OpenMusic(library, g_dintroFilm);
  DIntro_LoadSoundEffects();
  KsDIntro_RunView(library, fleets);
}

// Scene 510 leads to 511 and 511 to the pending medal scene, while another number gives 0; the
// medal scene is also passed separately in each case.
void DIntro_end_View(int32_t) {
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  const int scene = Scene();
  Cutscene_ExitRule(g_dintroFilm, scene == 510 ? 511 : scene == 511 ? medal : 0, medal, 0);
}

int16_t DIntro_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, DIntro_StampBackground, DIntro_user_DirtyBounds,
                                    DIntro_user_SoundAction);
}

int16_t DIntro_StampBackground(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_dintroBackgroundBuffer, 320, 200);
}

// Frames without a refresh leave the backdrop alone; a refresh restores the full 320x200 area,
// whatever view frame and clip are passed in.
void DIntro_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!refresh) return;
  VarnelRect whole;
  xrect_Set_Rect(&whole, 0, 0, 320, 200);
  Cutscene_RestoreBackdrop(g_dintroBackgroundBuffer, 320, 200, &whole, 0, 0);
}

void DIntro_user_DirtyBounds(VarnelActor* actor, int32_t) {
  if (!actor || !(actor->flags & VARNEL_ACTOR_VISIBLE)) return;
  VarnelRect rect, canvas;
  xactor_Get_Actor_Rect(actor, &rect);
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  if (!xrect_Clip_Rect(&rect, &canvas)) return;
  // The first rectangle is copied so that an empty one's coordinates stay out of the union.
  // Rectangles 10,10,30,30 and 50,20,70,40 (left, top, right, bottom) then give 10,10,70,40.
  if (xrect_Empty_Rect(&g_dintroDirtyRect))
    g_dintroDirtyRect = rect;
  else
    xrect_Enclose_Rect(&g_dintroDirtyRect, &rect);
}

// The first frame is blanked as well as the last.
void DIntro_user_Erase(VarnelActor* actor, int32_t view_time) {
  VarnelRect rect;
  const bool whole = Cutscene_FilmEnded(g_dintroFilm) || view_time == 0;
  if (whole) {
    xcanvas_Get_Drawing_Canvas_Bounds(&rect);
  } else {
    // The previous frame's area is included so that the place an actor has left is repainted too:
    // spans of 10 to 30 last time and 14 to 34 now give 10 to 34. With both empty, view 0 keeps
    // its frame and position.
    rect = g_dintroDirtyRect;
    if (xrect_Empty_Rect(&rect))
      rect = g_dintroPreviousDirtyRect;
    else if (!xrect_Empty_Rect(&g_dintroPreviousDirtyRect))
      xrect_Enclose_Rect(&rect, &g_dintroPreviousDirtyRect);
  }
  if (actor) actor->user1 = whole ? 1 : 0;
  if (!xrect_Empty_Rect(&rect)) {
    xview_Set_View_Frame(0, &rect);
    xview_Set_View_Pos(0, rect.left, rect.top);
  }
  // Saves this frame's own area, not the joined one in rect; saving the union would make the
  // redrawn area grow from frame to frame.
  g_dintroPreviousDirtyRect = g_dintroDirtyRect;
  xrect_Clear_Rect(&g_dintroDirtyRect);
}

void DIntro_user_SoundAction(VarnelActor* actor, int32_t) {
  if (actor) DIntro_HandleSoundAction(actor->user2);
}

void DIntro_HandleSoundAction(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  if (cue == 1) soundext_Play_SFX(13);
  if (cue == 2) soundext_Play_SFX(15);
  if (cue >= 10 && cue <= 12 && g_dintroSpeechSounds[cue - 10])
    soundext_Start_Resource_Voice(g_dintroSpeechSounds[cue - 10]);
  // Cue 12, the third line, brings the music back up from the level of 74 set at load time. Both
  // changes sit behind the effects setting, so with effects off neither is made.
  if (cue == 12) DIntro_SetLegacyMusicLevel(127, 120);
}

void DIntro_LoadSoundEffects(void) {
  // Cleared before the settings check, so that pointers from an earlier film cannot be played when
  // nothing is loaded here.
  for (VarnelSound*& s : g_dintroSpeechSounds) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  soundext_LoadSfx(13, 0, nullptr, 0);
  soundext_LoadSfx(15, 0, nullptr, 0);
  const bool dialogue = Scene() == 511;
  if (dialogue) DIntro_SetLegacyMusicLevel(74, 120);
  VarnelResFile* speech = xres_Open_Resource("dispch.vrf");
  if (!speech) return;
  if (dialogue) {
    static const char* const kLines[3] = {"jarin1", "tesmar", "jarin2"};
    for (int i = 0; i < 3; ++i) g_dintroSpeechSounds[i] = xsound_Res_Digital_Sound(speech, kLines[i]);
  }
  xres_Close_Resource(speech);
}

void DIntro_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_dintroMusicState.music_film = film;
  g_dintroMusicState.music = Cutscene_FindOrStartMusic("sendplan", "opmusic.vrf", Scene() == 511 ? 20 : -1, 0);
  if (g_dintroMusicState.music) xsound_Set_Sound_User_Function(g_dintroMusicState.music, DIntro_user_Music);
}

void DIntro_user_Music(VarnelSound* music, int32_t) {
  // The test is for equality, so the fade starts when this function runs during frame 95 of scene
  // 511's film; scene 510 starts no fade here.
  if (g_dintroMusicState.music_film && g_dintroMusicState.music_film->current_frame == 95 && Scene() == 511)
    soundext_FadeVolume(music, 0, 180);
}

void DIntro_SetLegacyMusicLevel(int32_t level, int32_t time) {
  if (VarnelSound* music = xsound_Find_Gmid("sendplan")) soundext_FadeVolume(music, level, time);
}

int16_t KsDIntro_RunView(VarnelResFile* library, VarnelResFile* second_library) {
  return KsViewContinuation_RunView(&g_dintroFinish, library, second_library, 0);
}
