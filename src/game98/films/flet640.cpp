/*
 * Plays one of four films chosen by scene number, with a caption, music and the sound cues of the
 * GhLand module. Scene 188 runs in low resolution and the other three at the larger size, so
 * captions take two different routes. Flet640_Play gathers everything and starts the shared view
 * runner, while Flet640_end_View supplies the scenes to follow. A separate trio of per-frame
 * functions works on the rectangle pair in kDirty.
 */
#include "game98/films/flet640.h"

#include "game98/films/gh_land.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_flet640Film;
StationMusicState g_flet640MusicState;
VarnelHandle g_flet640BackgroundHandle;
const char g_flet640ValtessaFastFilmName[] = "crsarriv";
const char g_flet640ConcordFastFilmName[] = "con_f";
const char g_flet640HegemonyFastFilmName[] = "hegf_f";
const char g_flet640PlansFastFilmName[] = "plans3_f";
const char g_flet640ResourceFilename[] = "flet_640.vrf";
const char* g_flet640Captions[4] = {"", "", "", ""};
const KsFilmFinish g_flet640Finish = {Flet640_CloseMusic, nullptr, 0, KS_SFX_RESET_1998, KS_VIEW_KEEP, 1, -1, 0, -1,
                                      0, {nullptr, nullptr}, nullptr, nullptr};

VarnelActor* g_flet640BackgroundActor;
VarnelActor* g_flet640CloseActor;
VarnelRect g_flet640CurrentDirtyRect;
VarnelRect g_flet640PreviousDirtyRect;

namespace {

const CutsceneDirty kDirty = {&g_flet640CurrentDirtyRect, &g_flet640PreviousDirtyRect};

int Scene(void) { return shellext_Get_Cur_Scene(); }

const char* FilmName(int scene) {
  switch (scene) {
    case 82: return g_flet640ValtessaFastFilmName;
    case 85: return g_flet640ConcordFastFilmName;
    case 86: return g_flet640HegemonyFastFilmName;
    case 188: return g_flet640PlansFastFilmName;
    default: return nullptr;
  }
}

void Caption(int scene) {
  if (scene == 188) {
    static const CutsceneSubtitle kLow[1] = {{4, 60, 50, 180, 16, 0}};
    Cutscene_AddSubtitles(&g_flet640Captions[3], kLow, 1);
    return;
  }
  const int index = scene == 82 ? 0 : scene == 85 ? 1 : scene == 86 ? 2 : -1;
  if (index < 0) return;
  const char* text = g_flet640Captions[index];
  if (!text || !*text) return;
  const int16_t colour = scene == 82 ? 239 : scene == 85 ? 240 : 242;
  // Centres the text on x 320, the middle of a 640-pixel screen, by stepping back half its width
  // in font 3: a width of 100 starts at 270.
  xfade_AddTimedText(text, 4, 60, 3, (int16_t)(320 - xfont_Get_String_Width_0(3, text) / 2), 450, colour);
}

}  // namespace

void Flet640_Play(ShellContext*) {
  const int scene = Scene();
  // The other scenes leave the display mode as they find it, and their captions are placed for
  // 640x480.
  if (scene == 188) VarnelDisplay_SetLowResolutionMode(1);
  Caption(scene);
  VarnelResFile* library = xres_Open_Resource(g_flet640ResourceFilename);
  // A scene the module does not know opens no film: the film it had went
  // with its own scene.
  const char* name = FilmName(scene);
  g_flet640Film = name ? Cutscene_LoadFilm(library, name, Flet640_film_Callback) : nullptr;
  xview_Set_View_Update_Function(Flet640_end_View);
  if (ShellPreferences_GetMusicEnabled()) Flet640_OpenMusic(library, g_flet640Film);
  // The cues attached in Flet640_film_Callback are handled by GhLand_user_Sound, so that module
  // loads the effects too.
  GhLand_LoadSoundEffects(library);
  KsFlet640_RunView(library);
}

void Flet640_end_View(int32_t) {
  switch (Scene()) {
    case 82: Cutscene_ExitRule(g_flet640Film, 112, 112, 0); break;
    case 85: Cutscene_ExitRule(g_flet640Film, 225, shipext_Get_Pending_Tour_Cutscene(), 0); break;
    case 86: Cutscene_ExitRule(g_flet640Film, 222, 28, 0); break;
    case 188: Cutscene_ExitRule(g_flet640Film, 189, shipext_Get_Pending_Medal_Scene(), 0); break;
    default: break;
  }
}

int16_t Flet640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (actor && actor->user1 == 50) actor->user_function = GhLand_user_Sound;
  return 0;
}

void Flet640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_flet640MusicState.music_film = film;
  // Scenes 82 and 188 share this default piece and differ in position; 85 and 86 replace name,
  // library and position together, because a piece has to match the library it is loaded from.
  const char* name = "plans";
  const char* library = "pnmusic.vrf";
  int32_t position = -1;
  switch (Scene()) {
    case 85: name = "rescue", library = "rsmusic.vrf", position = 71; break;
    case 86: name = "torture", library = "rsmusic.vrf", position = 69; break;
    case 82: position = 29; break;
    case 188: position = 36; break;
    default: break;
  }
  g_flet640MusicState.music = Cutscene_FindOrStartMusic(name, library, position, 0);
  // The piece may already be playing with a function from an earlier film, so that one is replaced
  // by a function that ignores the event.
  if (g_flet640MusicState.music)
    xsound_Set_Sound_User_Function(g_flet640MusicState.music, Cutscene_IgnoreSoundEvent);
}

void Flet640_CloseMusic(void) {
  // Fades the music for scene 82 alone; the other scenes leave theirs as it is. The piece is
  // looked up by name, so nothing happens if it is not found.
  if (!ShellPreferences_GetMusicEnabled() || Scene() != 82) return;
  if (VarnelSound* plans = xsound_Find_Gmid("plans")) soundext_FadeVolume(plans, 0, 120);
}

int16_t KsFlet640_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_flet640Finish, library, nullptr, 0);
}

// Opens the frame on the same rectangle pair that the bounds and close functions use, so it has to
// run before them; otherwise the areas they add would be mixed with last frame's.
void Flet640_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Flet640_user_DirtyBounds(VarnelActor* actor, int32_t) {
  if (!actor) return;
  if (actor->user2 == 1) xcanvas_Invalid_Screen_Diff();
  Cutscene_AccumulateDirty(kDirty, actor);
}

void Flet640_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_flet640Film));
}
