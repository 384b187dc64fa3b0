/*
 * Plays the films of two scene chains, 150 to 154 and 165 to 168, and the single scene 163.
 * GFire_Play loads subtitles, film, music and sounds for the current scene before starting the
 * shared view runner, and GFire_end_View names the scene that follows. While a film runs, its
 * marked actors send cue numbers that select effects or speech, and the music's own function
 * watches frame numbers to move hooks and levels.
 */
#include "game98/films/gfire.h"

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

VarnelFilm* g_gfireFilm;
StationMusicState g_gfireMusicState;
VarnelSound* g_gfireSpeechSounds[4];
VarnelHandle g_gfireBackgroundHandle;
const char* g_gfireSubtitles[7] = {"", "", "", "", "", "", ""};
const KsFilmFinish g_gfireFinish = {GFire_CloseMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_KEEP, 1, -1, 0, -1, 0,
                                    {nullptr, nullptr}, nullptr, nullptr};

namespace {

int Scene(void) { return shellext_Get_Cur_Scene(); }

void Subtitles(int scene) {
  static const CutsceneSubtitle k150[1] = {{4, 79, 40, 180, 16, 0}};
  static const CutsceneSubtitle k151[1] = {{46, 66, 100, 50, 14, 0}};
  static const CutsceneSubtitle k163[4] = {
      {4, 70, 5, 165, 50, 0}, {4, 70, 5, 175, 50, 0}, {71, 120, 10, 170, 14, 0}, {71, 120, 10, 180, 14, 0}};
  static const CutsceneSubtitle k165[1] = {{10, 30, 100, 50, 14, 0}};
  if (scene == 150) Cutscene_AddSubtitles(&g_gfireSubtitles[0], k150, 1);
  if (scene == 151) Cutscene_AddSubtitles(&g_gfireSubtitles[1], k151, 1);
  if (scene == 163) Cutscene_AddSubtitles(&g_gfireSubtitles[2], k163, 4);
  if (scene == 165) Cutscene_AddSubtitles(&g_gfireSubtitles[6], k165, 1);
}

void Hook(VarnelSound* music, int32_t value) { soundext_SetHook(music, 0, value, 0); }

}  // namespace

// Scenes 152 and 166 share a film, as do 153 and 167, so other code has to tell them apart by
// scene number, not by film.
const char* GFire_FilmName(int scene) {
  switch (scene) {
    case 150: return "gfire1_f";
    case 151: return "gfire2_f";
    case 152: case 166: return "gfire3_f";
    case 153: case 167: return "gfire4_f";
    case 154: return "gfire5_f";
    case 163: return "ghdn4a_f";
    case 165: return "ghdn4c_f";
    case 168: return "prison_f";
    default: return nullptr;
  }
}

int32_t GFire_MusicPosition(int scene) {
  switch (scene) {
    case 151: return 52;
    case 152: case 166: return 117;
    case 153: case 167: return 133;
    case 154: case 168: return 139;
    case 163: return 77;
    case 165: return 107;
    default: return 0;
  }
}

void GFire_Play(ShellContext*) {
  const int scene = Scene();
  VarnelDisplay_SetLowResolutionMode(1);
  Subtitles(scene);
  VarnelResFile* library = xres_Open_Resource("gfire.vrf");
  const char* name = GFire_FilmName(scene);
  // An unknown scene clears the pointer, so that an earlier film's is not used by the exit rule or
  // the music.
  g_gfireFilm = name ? Cutscene_LoadFilm(library, name, GFire_film_Callback) : nullptr;
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  xview_Set_View_Update_Function(GFire_end_View);
  if (ShellPreferences_GetMusicEnabled()) GFire_OpenMusic(library, g_gfireFilm);
  GFire_LoadSoundEffects(library, g_gfireFilm);
  KsGFire_RunView(library, scene == 152 || scene == 166 ? 1 : 0);
}

void GFire_end_View(int32_t) {
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  ShellScene next = 0;
  switch (Scene()) {
    case 150: next = 151; break;
    case 151: next = 152; break;
    case 152: next = 153; break;
    case 153: next = 154; break;
    case 163: next = 164; break;
    case 165: next = 166; break;
    case 166: next = 167; break;
    case 167: next = 168; break;
    // Both chains end at the pending medal scene; though 153 and 167 show the same film, they go
    // on to 154 and 168.
    case 154: case 168: next = medal; break;
    default: break;
  }
  Cutscene_ExitRule(g_gfireFilm, next, medal, 0);
}

int16_t GFire_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (actor && actor->user1 == 50) actor->user_function = GFire_user_Sound;
  return 0;
}

void GFire_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) GFire_PlaySoundCue(actor->user2);
}

void GFire_PlaySoundCue(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // Indexed by cue, with -1 where there is no effect: cue 5 plays 57, while cue 3 fails each test
  // below and stays silent.
  static const int16_t kEffects[9] = {-1, 63, 64, -1, 56, 57, 58, 59, 60};
  if (cue >= 1 && cue <= 8 && kEffects[cue] >= 0) {
    soundext_Play_SFX(kEffects[cue]);
  } else if (cue == 9) {
    // Effect 60 is the one that cue 8 starts.
    soundext_Stop_SFX(60);
  } else if (cue >= 10 && cue <= 14) {
    // Cues 10 to 13 use slots 0 to 3 and cue 14 repeats slot 0, so cue 12 plays slot 2. Scenes 151
    // and 165 fill slot 0 alone, which leaves cues 11 to 13 silent there.
    VarnelSound* speech = g_gfireSpeechSounds[cue == 14 ? 0 : cue - 10];
    if (speech) soundext_Start_Resource_Voice(speech);
  }
}

void GFire_LoadSoundEffects(VarnelResFile*, VarnelFilm*) {
  // Cleared before the settings check and whatever the scene, because speech left from an earlier
  // film would otherwise answer a cue.
  for (VarnelSound*& s : g_gfireSpeechSounds) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (Scene()) {
    case 151:
      soundext_LoadSfx(63, 0, nullptr, 0);
      g_gfireSpeechSounds[0] = soundext_LoadSpeech(31, 0, nullptr);
      break;
    case 165:
      g_gfireSpeechSounds[0] = soundext_LoadSpeech(31, 0, nullptr);
      break;
    case 152: case 166:
      soundext_LoadSfx(57, 0, nullptr, 0);
      soundext_LoadSfx(64, 0, nullptr, 0);
      soundext_LoadSfx(58, 0, nullptr, 1);
      break;
    case 153: case 167:
      soundext_LoadSfx(59, 0, nullptr, 0);
      break;
    case 154: case 168:
      soundext_LoadSfx(60, 0, nullptr, 0);
      soundext_LoadSfx(56, 0, nullptr, 0);
      break;
    case 163: {
      soundext_LoadSfx(63, 0, nullptr, 0);
      static const int16_t kLines[4] = {35, 8, 21, 32};
      for (int i = 0; i < 4; ++i) g_gfireSpeechSounds[i] = soundext_LoadSpeech(kLines[i], 0, nullptr);
      break;
    }
    default:
      break;
  }
}

void GFire_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  const int scene = Scene();
  g_gfireMusicState.music_film = film;
  const int32_t position = scene >= 151 && scene <= 168 ? GFire_MusicPosition(scene) : 0;
  // A position of 0 means none and is passed as -1: scene 150 gives -1 and 167 gives 133.
  VarnelSound* music = Cutscene_FindOrStartMusic("hegemon", "ghmusic.vrf", position ? position : -1, 0);
  g_gfireMusicState.music = music;
  if (!music) return;
  if (scene == 150) Hook(music, 4);
  xsound_Set_Sound_User_Function(music, GFire_user_Music);
}

// The music's hooks follow the films; it is lowered under the speech.
void GFire_user_Music(VarnelSound* music, int32_t) {
  if (!g_gfireMusicState.music_film) return;
  const int frame = g_gfireMusicState.music_film->current_frame;
  // The level changes in scenes 163 and 165 make room for speech, which is loaded when effects are
  // enabled, so they depend on the same setting. In 163 the level drops to 94 at frame 10 and
  // rises to 128 at frame 100.
  const bool sfx = ShellPreferences_GetSfxEnabled() != 0;
  // Frames are compared for equality, so a step takes place if this function runs during that very
  // frame; the numbers have to change if a film is recut.
  switch (Scene()) {
    case 150: if (frame == 50) Hook(music, 5); break;
    case 151: if (frame == 50) Hook(music, 7); break;
    case 154:
      if (frame == 1) Hook(music, 9);
      if (frame == 25) Hook(music, 8);
      break;
    case 168:
      if (frame == 7) Hook(music, 9);
      if (frame == 35) Hook(music, 8);
      break;
    case 163:
      if (sfx && frame == 10) soundext_FadeVolume(music, 94, 120);
      if (sfx && frame == 100) soundext_FadeVolume(music, 128, 120);
      break;
    case 165:
      if (sfx && frame == 10) soundext_FadeVolume(music, 84, 120);
      if (sfx && frame == 20) soundext_FadeVolume(music, 128, 120);
      break;
    default:
      break;
  }
}

void GFire_CloseMusic(void) {
  const int scene = Scene();
  // Scenes 154 and 168 close the chains; in the others the music is left alone so that it can
  // carry on into the next film.
  if (!ShellPreferences_GetMusicEnabled() || (scene != 154 && scene != 168)) return;
  if (VarnelSound* music = xsound_Find_Gmid("hegemon")) {
    soundext_SetPriority(music, 0);
    soundext_FadeVolume(music, 0, 300);
  }
}

int16_t KsGFire_RunView(VarnelResFile* library, int32_t flag) {
  return KsViewContinuation_RunView(&g_gfireFinish, library, nullptr, flag);
}
