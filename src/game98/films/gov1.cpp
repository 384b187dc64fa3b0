/*
 * Plays a film over a single 320x200 tile that is repeated under a moving actor. The callback
 * stamps backdrop actors into the tile and may keep one of them as the actor that draws it; cue
 * actors get a sound function. No dirty rects are kept here, and the close actor only records
 * whether the film has ended. The music is watched frame by frame through Gov1_user_Music, and the
 * scene that follows is 421.
 */
#include "game98/films/gov1.h"

#include "game98/films/b1b640.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_gov1Film;
VarnelHandle g_gov1BackgroundHandle;
VarnelActor* g_gov1CloseActor;
StationMusicState g_gov1MusicState;
const char* g_gov1Caption = "";
// The tile's handle is still null when this record is built; its address lets the finish code find
// what Gov1_Play allocates later.
const KsFilmFinish g_gov1Finish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                   {&g_gov1BackgroundHandle, nullptr}, nullptr, nullptr};

void Gov1_Play(ShellContext*) {
  VarnelDisplay_SetLowResolutionMode(1);
  static const CutsceneSubtitle kCaption[1] = {{4, 52, 60, 10, 16, 0}};
  Cutscene_AddSubtitles(&g_gov1Caption, kCaption, 1);
  VarnelResFile* library = xres_Open_Resource("gov1.vrf");
  // The tile must exist before the film is loaded, as the callback stamps actors into it.
  g_gov1BackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  g_gov1Film = Cutscene_LoadFilm(library, "gov1_f", Gov1_film_Callback);
  g_gov1CloseActor = Cutscene_AddCustomActor(-200, Gov1_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(Gov1_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) Gov1_OpenMusic(library, g_gov1Film);
  Gov1_LoadSoundEffects();
  KsGov1_RunView(library);
}

void Gov1_end_View(int32_t) { Cutscene_ExitRule(g_gov1Film, 421, shipext_Get_Pending_Medal_Scene(), 0); }

int16_t Gov1_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  // Every actor with user1 20 is stamped first, while it still has its own draw function. With
  // user2 0 it returns 1 and its work is done; with 1 it stays and draws the tiles from then on;
  // any other value keeps its own drawing.
  if (actor->user1 == 20) {
    Gov1_film_Actor_To_Background(actor);
    if (actor->user2 == 0) return 1;
    if (actor->user2 == 1) actor->draw_function = Gov1_draw_TiledBackground;
  } else if (actor->user1 == 50) {
    actor->user_function = Gov1_user_Sound;
  }
  return 0;
}

int16_t Gov1_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_gov1BackgroundHandle, 320, 200);
}

void Gov1_draw_TiledBackground(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                               int16_t refresh) {
  // The actor itself is passed, so the tiles follow its position as it moves.
  if (refresh && actor) Cutscene_DrawTiledBackdrop(g_gov1BackgroundHandle, 320, 200, actor);
}

void Gov1_user_Close(VarnelActor* actor, int32_t) {
  // Unlike the films with dirty rects, this sets no view frame; the end state in user1 is all it
  // hands on.
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_gov1Film);
}

void Gov1_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Gov1_PlaySoundCue(actor->user2);
}

void Gov1_PlaySoundCue(int32_t cue) {
  // Effect 1 is what Gov1_LoadSoundEffects loads, so cue, effect and loader have to change
  // together.
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(1);
}

int32_t Gov1_LoadSoundEffects(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) soundext_LoadSfx(1, 0, nullptr, 0);
  return enabled;
}

void Gov1_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_gov1MusicState.music_film = film;
  // The governor's film looks for this same tune by name, so music started here can carry on into
  // the next scene.
  g_gov1MusicState.music = Cutscene_FindOrStartMusic("pelmur", "gvmusic.vrf", -1, 0);
  if (g_gov1MusicState.music) xsound_Set_Sound_User_Function(g_gov1MusicState.music, Gov1_user_Music);
}

// The hook is set at frame 95 of the shuttle's own film: the callback only
// runs while this scene plays (the governor's film installs its own), so
// a test for the next scene would never hold.
void Gov1_user_Music(VarnelSound* music, int32_t) {
  if (g_gov1MusicState.music_film && g_gov1MusicState.music_film->current_frame == 95 &&
      shellext_Get_Cur_Scene() == 420)
    soundext_SetHook(music, 0, 1, 0);
}

int16_t KsGov1_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&g_gov1Finish, library, nullptr, 0); }
