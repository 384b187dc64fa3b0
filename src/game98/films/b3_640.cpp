/*
 * Runs a film shot with three timed voice lines and a change of music at its end. B3_640_Play
 * loads the film first, because the exit test, the close actor, the music and the speech all refer
 * to it, and runs the view last. During the film each voice watches the current frame through a
 * shared callback. The finish record then carries B3_640_CloseMusic, which ties the next piece to
 * a trigger in the one playing.
 */
#include "game98/films/b3_640.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_b3Film;
VarnelActor* g_b3CloseActor;
B3MusicState g_b3MusicState;
B3SpeechState g_b3SpeechState;
VarnelHandle g_b3LegacyBufferHandle;
const char g_b3MusicName[] = "trofight";
const char g_b3MusicFilename[] = "bl1music.vrf";
const char g_b3NextMusicName[] = "runs2";
const char g_b3NextMusicFilename[] = "bl4music.vrf";
const char g_b3FilmName[] = "hrc3_f1";
const char g_b3ResourceFilename[] = "b3_640.vrf";
const char* g_b3Subtitles[3] = {"", "", ""};
const KsFilmFinish g_b3Finish = {B3_640_CloseMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                 {&g_b3LegacyBufferHandle, nullptr}, nullptr, nullptr};

namespace {
// Each line starts itself at its frame of the film.
const int kLineFrames[3] = {5, 14, 25};
const int16_t kLines[3] = {28, 19, 26};
}  // namespace

void B3_640_Play(ShellContext*) {
  // The entries open at 4, 14 and 25, level with or just ahead of the voices at 5, 14 and 25, so
  // retiming a line means changing both tables.
  static const CutsceneSubtitle kSubtitles[3] = {{4, 13, 439, 342, 95}, {14, 24, 439, 20, 183},
                                                 {25, 39, 439, 400, 95}};
  Cutscene_AddSubtitles(g_b3Subtitles, kSubtitles, 3);
  VarnelResFile* library = xres_Open_Resource(g_b3ResourceFilename);
  g_b3Film = Cutscene_LoadFilm(library, g_b3FilmName, nullptr);
  g_b3CloseActor = Cutscene_AddCustomActor(-200, B3_640_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(B3_640_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) B3_640_OpenMusic(library, g_b3Film);
  B3_640_OpenSounds(library, g_b3Film);
  KsB3_RunView(library);
}

void B3_640_end_View(int32_t) { Cutscene_ExitRule(g_b3Film, 23, 26, 1); }

void B3_640_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_b3Film);
}

void B3_640_SpeechCallback(VarnelSound* speech, int32_t) {
  if (!speech || !g_b3SpeechState.film) return;
  const int frame = g_b3SpeechState.film->current_frame;
  // The three voices share this callback, so both the pointer and the frame must match: at frame
  // 14 only speech[1] starts, when it is the caller.
  for (int i = 0; i < 3; ++i)
    if (speech == g_b3SpeechState.speech[i] && frame == kLineFrames[i]) soundext_Start_Resource_Voice(speech);
}

void B3_640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_b3MusicState.film = film;
  // When the piece is already there from an earlier shot it is neither restarted nor moved. Only a
  // newly loaded one is started and then moved to position 32.
  VarnelSound* music = xsound_Find_Gmid(g_b3MusicName);
  if (!music) {
    music = Cutscene_LoadMusic(g_b3MusicName, g_b3MusicFilename);
    if (music) {
      soundext_Start_Resource_Sound(music);
      soundext_ScanMidi(music, 0, 32, 0);
    }
  }
  g_b3MusicState.music = music;
  if (!music) return;
  soundext_SetHook(music, 0, 1, 0);
  xsound_Set_Sound_Keep(music);
}

void B3_640_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* battle = xsound_Find_Gmid(g_b3MusicName);
  // Without the battle music there is no trigger to wait for, and B4_640_OpenMusic starts the next
  // piece itself.
  if (!battle) return;
  VarnelSound* next = Cutscene_LoadMusic(g_b3NextMusicName, g_b3NextMusicFilename);
  // Old triggers go first, then the context names the battle music, and only then are the commands
  // queued: 8 for the new piece, 9 for the old one, and the entry without a sound last.
  soundext_ClearTriggers();
  soundext_SetTriggerContext(battle, 1);
  soundext_QueueTriggerCommand(8, next, 0, 0, 0);
  soundext_QueueTriggerCommand(9, battle, 0, 0, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  if (next) xsound_Set_Sound_Keep(next);
}

void B3_640_OpenSounds(VarnelResFile*, VarnelFilm* film) {
  // The film is set before the voices are loaded because their callback reads it. The pointers are
  // cleared ahead of the preference test, so none from an earlier showing remains when effects are
  // off.
  g_b3SpeechState.film = film;
  for (VarnelSound*& s : g_b3SpeechState.speech) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  soundext_LoadSfx(4, 0, nullptr, 0);
  soundext_LoadSfx(7, 0, nullptr, 0);
  for (int i = 0; i < 3; ++i) g_b3SpeechState.speech[i] = soundext_LoadSpeech(kLines[i], i, B3_640_SpeechCallback);
}

int16_t KsB3_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&g_b3Finish, library, nullptr, 0); }
