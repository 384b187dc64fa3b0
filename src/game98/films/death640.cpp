/*
 * Plays three linked scenes, 230, 231 and 524, from one resource library, choosing the film and
 * the way of drawing by the current scene number. Scene 230 is built with a backdrop, dirty
 * rectangles and two custom actors; the other two load a film whose callback merely hooks up
 * sound. The music is looked up under one name in all three, and the finish record's close
 * function fades it out except in scene 230. The refresh request is shared by the dirty-bounds and
 * closing handlers and is reset at each start.
 */
#include "game98/films/death640.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_death640Film;
VarnelHandle g_death640BackgroundHandle;
VarnelActor* g_death640BackgroundActor;
VarnelActor* g_death640CloseActor;
VarnelRect g_death640CurrentDirtyRect;
VarnelRect g_death640PreviousDirtyRect;
Death640MusicState g_death640MusicState;
// Passed by address to both Cutscene_AccumulateDirtyOrRequest and
// Cutscene_CloseDirtyFrameOnRequest, so the handlers for the film's actors and for the closing
// actor work on the same request.
int16_t g_death640RefreshRequest;
const char g_death640ResourceFilename[] = "death640.vrf";
const char g_death640InteriorFilmName[] = "int_640";
const char g_death640ExteriorFilmName[] = "ext_640";
const char g_death640PlanetFilmName[] = "planet";
// Death640_CloseMusic goes in the first field, so the fade-out belongs to the finish and not to
// Death640_end_View.
const KsFilmFinish g_death640Finish = {Death640_CloseMusic, nullptr, 0, KS_SFX_RESET_1998, KS_VIEW_RESET_UNLESS_FLAG,
                                       0, -1, 0, -1, 1, {&g_death640BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {
const CutsceneDirty kDirty = {&g_death640CurrentDirtyRect, &g_death640PreviousDirtyRect};
int Scene(void) { return shellext_Get_Cur_Scene(); }
}  // namespace

void Death640_Play(ShellContext*) {
  // Read once, so the film, the drawing setup and the flag at the end all go by the same scene.
  const int scene = Scene();
  VarnelResFile* library = xres_Open_Resource(g_death640ResourceFilename);
  g_death640RefreshRequest = 0;
  if (scene == 231 || scene == 524) {
    // Scenes 231 and 524 differ here only in the film's name; both use the exterior callback and
    // allocate no backdrop.
    g_death640Film = Cutscene_LoadFilm(
        library, scene == 231 ? g_death640ExteriorFilmName : g_death640PlanetFilmName, Death640_film_ExteriorCallback);
  } else if (scene == 230) {
    g_death640BackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
    g_death640Film = Cutscene_LoadFilm(library, g_death640InteriorFilmName, Death640_film_InteriorCallback);
    xviewadd_Clear_View();
    xview_Disable_All_View_Erase();
    xcanvas_Invalid_Screen_Diff();
    xrect_Clear_Rect(&g_death640CurrentDirtyRect);
    g_death640BackgroundActor = Cutscene_AddCustomActor(200, Death640_user_Background, Death640_draw_Background);
    g_death640CloseActor = Cutscene_AddCustomActor(-200, Death640_user_Close, KsCutscene_DrawCloseOnRefresh);
  } else {
    // A scene the module does not know opens no film and leaves at once:
    // the film it had went with its own scene.
    g_death640Film = nullptr;
  }
  xview_Set_View_Update_Function(Death640_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) Death640_OpenMusic(library, g_death640Film);
  Death640_LoadSoundEffects();
  // The flag is 0 just for scene 230, which clears the view and adds its own actors above; every
  // other scene passes 1.
  KsDeath640_RunView(library, scene == 230 ? 0 : 1);
}

void Death640_end_View(int32_t) {
  const int scene = Scene();
  // The chain runs 230 to 231 to 524, and from there to 28. A scene number not listed also gets
  // 28, with the null film set in Death640_Play.
  Cutscene_ExitRule(g_death640Film, scene == 230 ? 231 : scene == 231 ? 524 : 28, 28, 0);
}

int16_t Death640_film_InteriorCallback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Death640_film_Actor_To_Background, Death640_user_DirtyBounds,
                                    Death640_user_Sound);
}

int16_t Death640_film_ExteriorCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // A user1 of 50 marks the actors that carry a sound cue; the others keep the function they came
  // with. The null test covers a film object that yields no actor.
  if (actor && actor->user1 == 50) actor->user_function = Death640_user_Sound;
  return 0;
}

int16_t Death640_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_death640BackgroundHandle, 640, 480);
}

void Death640_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Death640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                              int16_t refresh) {
  if (refresh) Cutscene_RestoreBackdrop(g_death640BackgroundHandle, 640, 480, &g_death640PreviousDirtyRect, 0, 0);
}

void Death640_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrameOnRequest(kDirty, actor, g_death640Film, &g_death640RefreshRequest);
}

void Death640_user_DirtyBounds(VarnelActor* actor, int32_t) {
  Cutscene_AccumulateDirtyOrRequest(kDirty, actor, &g_death640RefreshRequest);
}

void Death640_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Death640_PlaySoundCue(actor->user2);
}

void Death640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_death640MusicState.music_film = film;
  // Scene 230 passes 19 and all others 35, while the name stays the same, so a piece still loaded
  // from the scene before can be found again.
  g_death640MusicState.music = Cutscene_FindOrStartMusic("death", "rsmusic.vrf", Scene() == 230 ? 19 : 35, 0);
  // No volume change in this film follows the frames, so the music gets the do-nothing function in
  // place of a callback of its own.
  if (g_death640MusicState.music) xsound_Set_Sound_User_Function(g_death640MusicState.music, Cutscene_IgnoreSoundEvent);
}

// Looks the music up by name and does not use the pointer in g_death640MusicState; if it is not
// found, nothing happens. In scene 230 it returns early, which leaves the piece playing for scene
// 231.
void Death640_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled() || Scene() == 230) return;
  if (VarnelSound* music = xsound_Find_Gmid("death")) {
    soundext_SetPriority(music, 0);
    soundext_FadeVolume(music, 0, 300);
  }
}

// Returns the effects preference, not whether the load worked.
int32_t Death640_LoadSoundEffects(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) soundext_LoadSfx(18, 0, nullptr, 0);
  return enabled;
}

void Death640_PlaySoundCue(int32_t cue) {
  // Cue 1 is the one cue with a sound, and 18 has to match the number loaded in
  // Death640_LoadSoundEffects.
  if (cue == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(18);
}

int16_t KsDeath640_RunView(VarnelResFile* library, int32_t flag) {
  return KsViewContinuation_RunView(&g_death640Finish, library, nullptr, flag);
}
