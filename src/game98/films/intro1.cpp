/*
 * Plays the opening film and ties music and one sound effect to it. Intro1_Opening loads the film,
 * installs the exit rule, opens the sound and runs the view; from then on the work happens in
 * hooks. The music hook watches the film's frame counter, actors marked 50 trigger the effect, and
 * Intro1_CloseSoundEffects is handed to the continuation for the end.
 */
#include "game98/films/intro1.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_intro1Film;
Intro1MusicState g_intro1MusicState;
VarnelFilm* g_intro1SoundFilm;
const char g_intro1FilmName[] = "opening";
const char g_intro1ResourceFilename[] = "intro1.vrf";
const char g_intro1MusicName[] = "inattack";
const char g_intro1MusicFilename[] = "inmusic.vrf";
const char* g_intro1PlaceCaption = "";
const KsFilmFinish g_intro1Finish = {Intro1_CloseSoundEffects, nullptr, 1, KS_SFX_KEEP, KS_VIEW_KEEP, 0, -1, 0, -1,
                                     0, {nullptr, nullptr}, nullptr, nullptr};

void Intro1_Opening(ShellContext*) {
  VarnelResFile* library = xres_Open_Resource(g_intro1ResourceFilename);
  if (g_intro1PlaceCaption && *g_intro1PlaceCaption)
    xfade_AddTimedText(g_intro1PlaceCaption, 30, 90, 3, 100, 440, 255);
  g_intro1Film = Cutscene_LoadFilm(library, g_intro1FilmName, Intro1_film_Callback);
  xview_Set_View_Update_Function(Intro1_end_View);
  Intro1_OpenMusic(library, g_intro1Film);
  Intro1_LoadSoundEffects(library, g_intro1Film);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsIntro1_RunView(library);
}

void Intro1_end_View(int32_t) { Cutscene_ExitRule(g_intro1Film, 13, 26, 1); }

int16_t Intro1_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // user1 marks what an actor is for and user2 carries its cue; only actors marked 50 get the
  // sound function.
  if (actor && actor->user1 == 50) actor->user_function = Intro1_user_SoundAction;
  return 0;
}

void Intro1_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  // The film is stored before the hook is attached, since Intro1_user_Music does nothing while it
  // is null.
  g_intro1MusicState.film = film;
  VarnelSound* music = Cutscene_FindOrStartMusic(g_intro1MusicName, g_intro1MusicFilename, -1, 0);
  g_intro1MusicState.music = music;
  if (music) xsound_Set_Sound_User_Function(music, Intro1_user_Music);
}

// The music's swells are tied to the effects preference.
void Intro1_user_Music(VarnelSound* music, int32_t) {
  if (!g_intro1MusicState.film || !ShellPreferences_GetSfxEnabled()) return;
  const uint16_t frame = g_intro1MusicState.film->current_frame;
  // Frames are matched exactly: the volume goes to 74 at frame 235 and to 128 at frame 275. A
  // frame the hook does not see is not made up for later.
  if (frame == 235) soundext_FadeVolume(music, 74, 240);
  if (frame == 275) soundext_FadeVolume(music, 128, 120);
}

int32_t Intro1_LoadSoundEffects(VarnelResFile*, VarnelFilm* film) {
  g_intro1SoundFilm = film;
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) soundext_LoadSfx(0, 0, nullptr, 0);
  return enabled;
}

// The reset is given 1 after a sudden scene end and 0 after a normal one.
void Intro1_CloseSoundEffects(void) { soundext_ResetSfxCache(shellext_Is_Sudden_Scene_End() ? 1 : 0); }

void Intro1_user_SoundAction(VarnelActor* actor, int32_t) {
  if (actor) Intro1_HandleSoundAction(actor->user2);
}

void Intro1_HandleSoundAction(int32_t cue) {
  // Effect 0 is the one loaded above; cues other than 3 are ignored.
  if (cue == 3 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(0);
}

int16_t KsIntro1_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_intro1Finish, library, nullptr, 0);
}
