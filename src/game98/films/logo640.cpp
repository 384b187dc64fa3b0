/*
 * Plays one film with its own music and a single sound effect. Logo640_Play sets the display mode,
 * loads the film, opens the music and runs the view, and it carries on even when the film is
 * missing. While the view runs, Logo640_end_View starts a sound file and watches for the end of
 * the film, which alone sets the exit to the next scene. Sound actors send their cue through
 * Logo640_HandleSoundAction.
 */
#include "game98/films/logo640.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_logo640Film;
Logo640MusicState g_logo640MusicState;
const char* const g_logo640ResourceNames[2] = {"logo640.vrf", "logo640f"};
const char* const g_logo640MusicResourceNames[2] = {"lgmusic.vrf", "logo"};
const KsFilmFinish g_logo640Finish = {nullptr, nullptr, 0, KS_SFX_RESET_1998, KS_VIEW_KEEP, 0, -1, 0, -1, 0,
                                      {nullptr, nullptr}, nullptr, nullptr};

VarnelHandle g_logo640BackgroundHandle;
VarnelActor* g_logo640BackgroundActor;
VarnelActor* g_logo640EraseActor;
VarnelRect g_logo640DirtyRect;
VarnelRect g_logo640PreviousDirtyRect;

namespace {
const CutsceneDirty kDirty = {&g_logo640DirtyRect, &g_logo640PreviousDirtyRect};
}  // namespace

void Logo640_Play(ShellContext* shell) {
  VarnelResFile* library = xres_Open_Resource(g_logo640ResourceNames[0]);
  // The mode is set before the canvas bounds are read, so that the film is given the bounds of the
  // mode it plays in.
  VarnelDisplay_SetLowResolutionMode(0);
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // Without a library there is no film to ask for and the pointer becomes null. The view is still
  // run, so that Logo640_end_View can move on.
  g_logo640Film = library ? xfilm_Res_Callback_Film(library, g_logo640ResourceNames[1], &bounds, 0, 0, 0,
                                                    Logo640_film_Callback)
                          : nullptr;
  if (g_logo640Film && shell) xfilm_Set_Film_Def_Palette(g_logo640Film, shell->palette);
  Logo640_OpenMusic(library, g_logo640Film);
  Logo640_LoadSoundEffects();
  xview_Set_View_Update_Function(Logo640_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsLogo640_RunView(library);
}

void Logo640_end_View(int32_t view_time) {
  // Testing for one exact view time starts the file once; a wider test would start it again on
  // later frames.
  if (view_time == 1) FrontendAudio_PlayFile("KestraCD\\music\\ksintro.wav", 0);
  // Nothing the player does leaves the company logo; a film that did not
  // load has ended at once.
  if (Cutscene_FilmEnded(g_logo640Film)) xerror_Set_Varnel_Exit(7);
}

int16_t Logo640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  // The kind is checked first because the cast below checks nothing itself: any other kind of
  // object would be read as an actor.
  if (!object || object->kind != VARNEL_FILM_KIND_ACTOR || !object->object) return 0;
  VarnelActor* actor = static_cast<VarnelActor*>(object->object);
  xfilm_Rewind_Actor_Film(film, object, xfilm_Object_Script(object));
  if (actor->user1 == 50) actor->user_function = Logo640_user_SoundAction;
  return 0;
}

void Logo640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  g_logo640MusicState.film = film;
  VarnelResFile* library = xres_Open_Resource(g_logo640MusicResourceNames[0]);
  VarnelSound* music = library ? xsound_Res_Music(library, g_logo640MusicResourceNames[1]) : nullptr;
  // The music has a library of its own, opened for this one lookup and closed at once, whether or
  // not the music was found.
  if (library) xres_Close_Resource(library);
  // Stored even when null, so a failed load does not leave an earlier sound in the state.
  g_logo640MusicState.music = music;
  if (!music) return;
  soundext_Start_Resource_Sound(music);
  xsound_Set_Sound_Keep(music);
}

// The result is the player's effects setting, not a sign that the effect was loaded.
int32_t Logo640_LoadSoundEffects(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) soundext_LoadSfx(21, 0, nullptr, 0);
  return enabled;
}

void Logo640_user_SoundAction(VarnelActor* actor, int32_t) {
  if (actor) Logo640_HandleSoundAction(actor->user2);
}

void Logo640_HandleSoundAction(int32_t cue) {
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(21);
}

int16_t KsLogo640_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_logo640Finish, library, nullptr, 0);
}

void Logo640_user_BeginDirtyFrame(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Logo640_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

void Logo640_user_Erase(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_logo640Film));
}
