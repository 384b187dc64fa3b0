/*
 * Plays one of three films in a chain and names the scene that follows. Dock_Play prepares
 * captions, film, music and effects for the current scene, then starts the shared view runner,
 * which gets its closing step from g_dockFinish. During the film, actors marked by the callback
 * trigger effects, and the music's function watches the film's frame number. The music is looked
 * up by name, so a later film can take over a piece that is already there.
 */
#include "game98/films/dock.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_dockFilm;
StationMusicState g_dockMusicState;
VarnelHandle g_dockBackgroundHandle;
const char g_dockResourceNames[7][14] = {"dock.vrf", "docka_s", "docka_f", "dockb_s", "dockb_f", "dockc_s", "dockc_f"};
const char* g_dockCaptions[4] = {"", "", "", ""};
const KsFilmFinish g_dockFinish = {Dock_CloseSoundEffects, nullptr, 0, KS_SFX_KEEP, KS_VIEW_KEEP, 1, -1, 0, -1, 0,
                                   {nullptr, nullptr}, nullptr, nullptr};

namespace {
int Scene(void) { return shellext_Get_Cur_Scene(); }
}  // namespace

void Dock_Play(ShellContext*) {
  const int scene = Scene();
  VarnelDisplay_SetLowResolutionMode(1);
  VarnelResFile* library = xres_Open_Resource(g_dockResourceNames[0]);
  static const CutsceneSubtitle kCaptions[4] = {
      {4, 44, 40, 10, 16, 0}, {4, 50, 40, 190, 16, 0}, {4, 70, 40, 180, 16, 0}, {4, 70, 40, 190, 16, 0}};
  if (scene == 400) Cutscene_AddSubtitles(&g_dockCaptions[0], &kCaptions[0], 1);
  if (scene == 401) Cutscene_AddSubtitles(&g_dockCaptions[1], &kCaptions[1], 1);
  if (scene == 402) Cutscene_AddSubtitles(&g_dockCaptions[2], &kCaptions[2], 2);
  // The film names used here sit at even indexes, 2, 4 and 6, and a scene other than 401 or 402
  // takes 2.
  const int slot = scene == 401 ? 4 : scene == 402 ? 6 : 2;
  g_dockFilm = Cutscene_LoadFilm(library, g_dockResourceNames[slot], Dock_film_Callback);
  if (ShellPreferences_GetMusicEnabled()) Dock_OpenMusic(library, g_dockFilm);
  Dock_LoadSoundEffects();
  xview_Set_View_Update_Function(Dock_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsDock_RunView(library);
}

void Dock_end_View(int32_t) {
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  const int scene = Scene();
  const ShellScene next = scene == 400 ? 401 : scene == 401 ? 402 : scene == 402 ? medal : 0;
  Cutscene_ExitRule(g_dockFilm, next, medal, 0);
}

int16_t Dock_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // A first user value of 50 marks a sound actor, whose second user value is the cue number.
  if (actor && actor->user1 == 50) actor->user_function = Dock_user_Sound;
  return 0;
}

void Dock_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Dock_PlaySoundCue(actor->user2);
}

void Dock_PlaySoundCue(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  if (cue == 1) soundext_Play_SFX(42);
  if (cue == 2) soundext_Play_SFX(44);
}

int32_t Dock_LoadSoundEffects(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) {
    soundext_LoadSfx(42, 0, nullptr, 0);
    soundext_LoadSfx(44, 0, nullptr, 0);
  }
  // Returns the setting itself, not whether loading succeeded.
  return enabled;
}

void Dock_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_dockMusicState.music_film = film;
  VarnelSound* music = xsound_Find_Gmid("hegemon");
  // Start, scan and hook are applied when the piece is loaded here; music that is found keeps its
  // place, so a change of scene does not restart it.
  if (!music) {
    music = Cutscene_LoadMusic("hegemon", "ghmusic.vrf");
    if (music) {
      soundext_Start_Resource_Sound(music);
      soundext_ScanMidi(music, 0, 16, 400);
      soundext_SetHook(music, 0, 5, 0);
    }
  }
  g_dockMusicState.music = music;
  if (!music) return;
  xsound_Set_Sound_Keep(music);
  // Set for found music too, replacing a function another film may have attached, which would
  // watch that film's frames instead of this one's.
  xsound_Set_Sound_User_Function(music, Dock_user_Music);
}

void Dock_user_Music(VarnelSound* music, int32_t) {
  // Scenes 400 and 401 start no fade, which leaves the music for the film that follows.
  if (g_dockMusicState.music_film && g_dockMusicState.music_film->current_frame == 60 && Scene() == 402)
    soundext_FadeVolume(music, 0, 240);
}

void Dock_CloseSoundEffects(void) {
  if (ShellPreferences_GetSfxEnabled()) soundext_ResetSfxCache(1);
}

int16_t KsDock_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&g_dockFinish, library, nullptr, 0); }
