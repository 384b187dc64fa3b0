/*
 * Runs a film shot without subtitles or a film callback, whose main care is to join music that may
 * already be under way. B4_640_Play loads the film, installs the close actor and exit test that
 * read it, prepares music and effects as the preferences allow, and runs the view last.
 * B4_640_OpenMusic decides from the sounds it finds whether to leave them alone or start the new
 * piece.
 */
#include "game98/films/b4_640.h"

#include <initializer_list>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_b4Film;
VarnelActor* g_b4CloseActor;
B4MusicState g_b4MusicState;
VarnelHandle g_b4LegacyBufferHandle;
const char g_b4PreviousMusicName[] = "trofight";
const char g_b4MusicName[] = "runs2";
const char g_b4MusicFilename[] = "bl4music.vrf";
const char g_b4FilmName[] = "hrc4_f";
const char g_b4ResourceFilename[] = "b4_640.vrf";
const KsFilmFinish g_b4Finish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                 {&g_b4LegacyBufferHandle, nullptr}, nullptr, nullptr};

void B4_640_Play(ShellContext*) {
  VarnelResFile* library = xres_Open_Resource(g_b4ResourceFilename);
  g_b4Film = Cutscene_LoadFilm(library, g_b4FilmName, nullptr);
  g_b4CloseActor = Cutscene_AddCustomActor(-200, B4_640_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(B4_640_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) B4_640_OpenMusic(library, g_b4Film);
  B4_640_OpenSounds();
  KsB4_RunView(library);
}

void B4_640_end_View(int32_t) { Cutscene_ExitRule(g_b4Film, 24, 26, 1); }

void B4_640_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_b4Film);
}

// After the third shot the change to "runs2" is queued at the battle
// music's trigger (or done): nothing is started while either plays.
void B4_640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_b4MusicState.film = film;
  VarnelSound* battle = xsound_Find_Gmid(g_b4PreviousMusicName);
  // The battle music is kept as well, because the queued change to the next piece hangs on its
  // trigger.
  if (battle) xsound_Set_Sound_Keep(battle);
  VarnelSound* music = xsound_Find_Gmid(g_b4MusicName);
  if (music) {
    // Being loaded does not mean being heard, so instances are counted. With one instance of the
    // battle music and none of the new piece, the change is still to come and nothing is started;
    // with none of either, the piece is started here.
    const bool playing = soundext_Count_Resource_Instances(music) == 1 ||
                         (battle && soundext_Count_Resource_Instances(battle) == 1);
    if (!playing) {
      // Clears a change still queued, so that it cannot start the piece a second time.
      soundext_ClearTriggers();
      soundext_Start_Resource_Sound(music);
    }
  } else {
    // The piece is not loaded, so no earlier shot has prepared it. It is started without a move to
    // a later position.
    music = Cutscene_LoadMusic(g_b4MusicName, g_b4MusicFilename);
    if (music) soundext_Start_Resource_Sound(music);
  }
  g_b4MusicState.music = music;
  if (music) xsound_Set_Sound_Keep(music);
}

int32_t B4_640_OpenSounds(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  // Effect 0 is a real entry in this list, not an end mark.
  if (enabled)
    for (int32_t index : {10, 7, 0, 16}) soundext_LoadSfx(index, 0, nullptr, 0);
  return enabled;
}

int16_t KsB4_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&g_b4Finish, library, nullptr, 0); }
