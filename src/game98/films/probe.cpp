/*
 * Plays three consecutive scenes, each a film drawn over a 320 by 200 backdrop that is tiled by a
 * film actor's draw function. Probe_Play opens two libraries, allocates the backdrop, loads the
 * film for the current scene and adds the close actor and exit rule before KsProbe_RunView takes
 * both libraries. The music is shared with other scenes: it is picked up if already present,
 * otherwise started at the part that fits. Cue actors start and stop effects through a table, and
 * the music hook acts in the last scene alone.
 */
#include "game98/films/probe.h"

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

VarnelFilm* g_probeFilm;
VarnelHandle g_probeBackgroundHandle;
VarnelActor* g_probeCloseActor;
ProbeMusicState g_probeMusicState;
// The first two names are the libraries and the rest the films, so a film is found at 2 plus the
// scene's index: scene 521 reads entry 3, probe2_f.
const char g_probeResourceNames[5][14] = {"battle4.vrf", "probe.vrf", "probe1_f", "probe2_f", "probe3_f"};
const char* g_probeSubtitles[3][2] = {{"", ""}, {"", ""}, {"", ""}};
const KsFilmFinish g_probeFinish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                    {&g_probeBackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

const CutsceneSubtitle kSubtitles[3][2] = {{{4, 52, 0, 10, 16}, {4, 52, 0, 20, 16}},
                                           {{4, 52, 0, 170, 16}, {4, 52, 0, 180, 16}},
                                           {{4, 52, 0, 15, 16}, {}}};
// The effect of each cue (1-9); cue 7 stops cue 6's effect.
const int16_t kCueEffects[10] = {-1, 13, 15, 10, 7, 62, 19, 19, 51, 52};

int Scene(void) { return shellext_Get_Cur_Scene(); }
// The scene's place (0-2); scenes the module does not know play as 520.
int Index(int scene) { return scene >= 520 && scene <= 522 ? scene - 520 : 0; }

}  // namespace

void Probe_Play(ShellContext*) {
  const int index = Index(Scene());
  VarnelDisplay_SetLowResolutionMode(1);
  // Nothing here reads from this library; it is opened to be handed to the continuation as the
  // second one.
  VarnelResFile* battle = xres_Open_Resource(g_probeResourceNames[0]);
  VarnelResFile* library = xres_Open_Resource(g_probeResourceNames[1]);
  // The film's callback copies actors into this buffer, so it comes before the film is loaded.
  g_probeBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  Cutscene_AddSubtitlesInFont(g_probeSubtitles[index], kSubtitles[index], 2, 0);
  g_probeFilm = Cutscene_LoadFilm(library, g_probeResourceNames[2 + index], Probe_film_Callback);
  g_probeCloseActor = Cutscene_AddCustomActor(-200, Probe_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(Probe_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) Probe_OpenMusic(library, g_probeFilm);
  Probe_LoadSoundEffects();
  KsProbe_RunView(library, battle);
}

void Probe_end_View(int32_t) {
  const int scene = Scene();
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  // Scenes 520 and 521 lead to the next number; 522 and unknown scenes lead to the medal scene,
  // which is also where a skip goes from any of them.
  Cutscene_ExitRule(g_probeFilm, scene == 520 || scene == 521 ? scene + 1 : medal, medal, 0);
}

int16_t Probe_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_TiledFormCallback(film, object, Probe_film_Actor_To_Background, Probe_draw_TiledBackground,
                                    Probe_user_SoundCue);
}

int16_t Probe_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_probeBackgroundHandle, 320, 200);
}

void Probe_draw_TiledBackground(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                int16_t refresh) {
  // The actor is passed on to the tiling, so without one there is nothing to draw even on a
  // refresh.
  if (refresh && actor) Cutscene_DrawTiledBackdrop(g_probeBackgroundHandle, 320, 200, actor);
}

void Probe_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_probeFilm);
}

// The plans music in its own group; started here it begins at the scene's
// part.
void Probe_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  // Cleared at every opening so that the group change in Probe_user_Music can happen again when
  // the last scene is replayed.
  g_probeMusicState.regroup_count = 0;
  g_probeMusicState.music_film = film;
  VarnelSound* music = xsound_Find_Gmid("plans");
  // Only music loaded here is started, grouped and moved to a position: 22 for scene 521, 38 for
  // 522, the beginning for 520. Music found running keeps its place, so the tune goes on unbroken
  // between scenes.
  if (!music && (music = Cutscene_LoadMusic("plans", "pnmusic.vrf")) != nullptr) {
    soundext_Start_Resource_Sound(music);
    soundext_SetGroup(music, 123);
    const int scene = Scene();
    if (scene == 521 || scene == 522) soundext_ScanMidi(music, 0, scene == 521 ? 22 : 38, 0);
  }
  g_probeMusicState.music = music;
  if (!music) return;
  // Done for found and newly started music alike, so this scene's hook is attached in both cases.
  xsound_Set_Sound_Keep(music);
  xsound_Set_Sound_User_Function(music, Probe_user_Music);
}

// In the last scene the music moves to its second group once it passes
// position 52, and fades at the film's frame 160.
void Probe_user_Music(VarnelSound* music, int32_t) {
  if (Scene() != 522) return;
  // The count works as a latch: the position stays above 52 on later calls, and without it the
  // group would be set again each time.
  if (g_probeMusicState.regroup_count == 0 && soundext_GetMusicParam(music, 7) > 52) {
    soundext_SetGroup(music, 110);
    g_probeMusicState.regroup_count = 1;
  }
  if (g_probeMusicState.music_film && g_probeMusicState.music_film->current_frame == 160)
    soundext_FadeVolume(music, 0, 240);
}

void Probe_LoadSoundEffects(void) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // These lists must cover the cues their films use, through kCueEffects: 15 is cue 2, 19, 51 and
  // 52 are cues 6, 8 and 9, and the last list holds cues 1 to 5 in order.
  static const int16_t k520[] = {15};
  static const int16_t k521[] = {19, 51, 52};
  static const int16_t k522[] = {13, 15, 10, 7, 62};
  switch (Scene()) {
    case 521:
      for (int16_t e : k521) soundext_LoadSfx(e, 0, nullptr, 0);
      break;
    case 522:
      for (int16_t e : k522) soundext_LoadSfx(e, 0, nullptr, 0);
      break;
    default:
      for (int16_t e : k520) soundext_LoadSfx(e, 0, nullptr, 0);
      break;
  }
}

void Probe_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) Probe_PlaySoundCue(actor->user2);
}

void Probe_PlaySoundCue(int32_t cue) {
  // The range test also guards the table, whose ten entries end at index 9.
  if (cue < 1 || cue > 9 || !ShellPreferences_GetSfxEnabled()) return;
  if (cue == 7) {
    soundext_Stop_SFX(kCueEffects[cue]);
    return;
  }
  soundext_Play_SFX(kCueEffects[cue]);
  // Follows the start of effect 62, since a fade does nothing to an effect that is not playing.
  if (cue == 5) soundext_Fade_SFX(62, 128, 0);
}

int16_t KsProbe_RunView(VarnelResFile* library, VarnelResFile* second_library) {
  return KsViewContinuation_RunView(&g_probeFinish, library, second_library, 0);
}
