/*
 * Plays a chain of three film shots, scenes 430, 431 and 432, from one set of functions that ask
 * for the current scene wherever the shots differ. Boom_Play picks the film, allocates the 320x200
 * tile, installs the close actor and exit test, opens music and sounds, and runs the view last.
 * The film callback sorts actors by user1 into tile painters and sound cues. The music callback
 * watches the film's frame to change the score in the second and third shots.
 */
#include "game98/films/boom.h"

#include <initializer_list>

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

VarnelFilm* g_boomFilm;
VarnelHandle g_boomBackgroundHandle;
VarnelActor* g_boomCloseActor;
int16_t g_boomFullHeightBackground;
VarnelSound* g_boomSpeech[2];
BoomMusicState g_boomMusicState;
const char g_boomFilmNames[5][14] = {"boom1_f", "boom2_f", "boom2_s", "boom3_f", "boom3_l"};
const char g_boomResourceFilename[] = "boom.vrf";
const char g_boomFirstMusicName[] = "trofight";
const char g_boomFirstMusicFilename[] = "bl1music.vrf";
const char g_boomSecondMusicName[] = "runs2";
const char g_boomSecondMusicFilename[] = "bl4music.vrf";
const char* g_boomSubtitles[2] = {"", ""};
const KsFilmFinish g_boomFinish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 1, -1, 0, -1, 0,
                                   {&g_boomBackgroundHandle, nullptr}, nullptr, nullptr};

namespace {
int Scene(void) { return shellext_Get_Cur_Scene(); }
}  // namespace

// Finds the corners from which four 320x200 tiles cover a 320x200 area at the origin. For x = 350,
// x2 is 30 and x1 is -290; for y = 250, y1 is -150 and the caller's second row lies at 50.
BoomTilePlaces Boom_TilePlaces(int16_t x, int16_t y) {
  BoomTilePlaces p;
  if (x >= 0) {
    p.x2 = (int16_t)(x % 320);
    p.x1 = (int16_t)(p.x2 - 320);
  } else {
    // A negative position is taken as it is, without wrapping: -40 gives -40 and 280. The cover
    // therefore holds down to x = -320 and, for the rows, y = -200.
    p.x1 = x;
    p.x2 = (int16_t)(x + 320);
  }
  p.y1 = y >= 0 ? (int16_t)(y % 200 - 200) : y;
  return p;
}

void Boom_Play(ShellContext*) {
  const int scene = Scene();
  VarnelDisplay_SetLowResolutionMode(1);
  static const CutsceneSubtitle k430[2] = {{6, 24, 80, 120, 14, 0}, {28, 44, 150, 120, 14, 0}};
  if (scene == 430) Cutscene_AddSubtitles(g_boomSubtitles, k430, 2);
  VarnelResFile* library = xres_Open_Resource(g_boomResourceFilename);
  // An index into g_boomFilmNames: 431 plays boom2_f, 432 plays boom3_f, and other scenes play
  // boom1_f.
  const int slot = scene == 431 ? 1 : scene == 432 ? 3 : 0;
  g_boomFullHeightBackground = scene >= 430 && scene <= 432 ? 1 : 0;
  // Allocated before the film is loaded, because Boom_film_Callback paints into it.
  g_boomBackgroundHandle = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  g_boomFilm = Cutscene_LoadFilm(library, g_boomFilmNames[slot], Boom_film_Callback);
  g_boomCloseActor = Cutscene_AddCustomActor(-200, Boom_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(Boom_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) Boom_OpenMusic(library, g_boomFilm);
  Boom_OpenSounds(library);
  KsBoom_RunView(library);
}

void Boom_end_View(int32_t) {
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  const int scene = Scene();
  // The shots lead on in order, and the last goes to the pending medal scene. That scene is also
  // the rule's third argument in every shot, and is asked for anew at each update.
  const ShellScene next = scene == 430 ? 431 : scene == 431 ? 432 : scene == 432 ? medal : 0;
  Cutscene_ExitRule(g_boomFilm, next, medal, 0);
}

int16_t Boom_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  // On film actors user1 is a kind: 20 paints the tile, 50 carries a sound cue. A painter with
  // user2 of 0 has done its work once copied and returns 1; with user2 of 1 it also becomes the
  // actor that draws the scrolled tile.
  if (actor->user1 == 20) {
    Boom_film_Actor_To_Background(actor);
    if (actor->user2 == 0) return 1;
    if (actor->user2 == 1) actor->draw_function = Boom_draw_Background;
  } else if (actor->user1 == 50) {
    actor->user_function = Boom_user_Sound;
  }
  return 0;
}

int16_t Boom_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_boomBackgroundHandle, 320, 200);
}

void Boom_draw_Background(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                          int16_t refresh) {
  if (!refresh || !actor) return;
  const BoomTilePlaces p = Boom_TilePlaces(actor->x, actor->y);
  VarnelRect tile;
  xrect_Set_Rect(&tile, 0, 0, 320, 200);
  // Two rows by two columns, each drawing the whole tile. The cast is needed because y1 + 200 is
  // an int, and a braced list in a range-for must have a single type.
  for (int16_t y : {p.y1, (int16_t)(p.y1 + 200)})
    for (int16_t x : {p.x1, p.x2}) Cutscene_RestoreBackdrop(g_boomBackgroundHandle, 320, 200, &tile, x, y);
}

void Boom_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_boomFilm);
}

void Boom_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Boom_PlaySoundCue(actor->user2);
}

void Boom_PlaySoundCue(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  static const int16_t kEffects[5] = {-1, 13, 6, 23, 15};
  // Cues fall in two ranges: 1 to 4 index the effect table, whose slot 0 is filler, and 10 and 11
  // are voices, so cue 11 starts g_boomSpeech[1]. Other numbers do nothing.
  if (cue >= 1 && cue <= 4) soundext_Play_SFX(kEffects[cue]);
  if ((cue == 10 || cue == 11) && g_boomSpeech[cue - 10]) soundext_Start_Resource_Voice(g_boomSpeech[cue - 10]);
}

void Boom_OpenSounds(VarnelResFile*) {
  // Cleared on each opening, since only scene 430 loads voices: cues 10 and 11 in a later shot
  // then find null and stay silent.
  for (VarnelSound*& s : g_boomSpeech) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  for (int32_t effect : {13, 6, 23, 15}) soundext_LoadSfx(effect, 0, nullptr, 0);
  if (Scene() != 430) return;
  VarnelResFile* speech = xres_Open_Resource("dmspch.vrf");
  if (!speech) return;
  g_boomSpeech[0] = xsound_Res_Digital_Sound(speech, "concord1");
  g_boomSpeech[1] = xsound_Res_Digital_Sound(speech, "concord2");
  xres_Close_Resource(speech);
}

void Boom_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  const int scene = Scene();
  BoomMusicState& state = g_boomMusicState;
  state.music_film = film;
  const bool second = scene == 432;
  const char* name = second ? g_boomSecondMusicName : g_boomFirstMusicName;
  const char* library = second ? g_boomSecondMusicFilename : g_boomFirstMusicFilename;
  // The place where a newly loaded piece is taken up: 34 for scene 431, 11 for 432, otherwise 12.
  // A piece found already loaded is not moved.
  const int32_t position = scene == 431 ? 34 : scene == 432 ? 11 : 12;
  VarnelSound* music = xsound_Find_Gmid(name);
  if (!music) {
    music = Cutscene_LoadMusic(name, library);
    if (music) {
      state.second_music = music;
      soundext_Start_Resource_Sound(music);
      soundext_ScanMidi(music, 0, position, 400);
    }
  } else if (second) {
    // "runs2" found playing (started at the last film's trigger) is the
    // piece the climax jumps and transposes.
    state.second_music = music;
  }
  // Loaded ahead but not started, so that the music callback only has to queue it at frame 100.
  // This replaces what was stored above.
  if (scene == 431) state.second_music = Cutscene_LoadMusic(g_boomSecondMusicName, g_boomSecondMusicFilename);
  state.music = music;
  if (!music) return;
  xsound_Set_Sound_Keep(music);
  // Installed once the state is filled, because the callback reads the film and the second piece
  // from it.
  xsound_Set_Sound_User_Function(music, Boom_MusicCallback);
}

void Boom_MusicCallback(VarnelSound* music, int32_t) {
  const BoomMusicState& state = g_boomMusicState;
  if (!state.music_film) return;
  const int frame = state.music_film->current_frame;
  const int scene = Scene();
  if (scene == 431 && frame == 100) {
    // The change is tied to a trigger in the piece now playing. Clearing first lets another call
    // during frame 100 replace the queue rather than add to it.
    soundext_ClearTriggers();
    soundext_SetTriggerContext(music, 1);
    soundext_QueueTriggerCommand(8, state.second_music, 0, 0, 0);
    soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
    if (state.second_music) xsound_Set_Sound_Keep(state.second_music);
  } else if (scene == 432 && frame == 65) {
    // The sound system is paused across both reads so that position and tick belong to the same
    // moment.
    j_lolevel_SnPause();
    const int32_t position = soundext_GetMusicParam(state.second_music, 7);
    const int32_t tick = soundext_GetMusicParam(state.second_music, 8);
    j_lolevel_SnResume();
    // The target keeps the position's parity: 14 goes to 38 and 15 to 37, with the tick carried
    // over. A repeated call on the same frame holds its place, as 38 gives 38 and 37 gives 37.
    soundext_JumpMidi(state.second_music, 2, 38 - position % 2, tick);
    soundext_SetTranspose(state.second_music, 0, -3);
  }
}

int16_t KsBoom_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&g_boomFinish, library, nullptr, 0); }
