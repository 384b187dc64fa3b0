/*
 * Sets up and runs one film shot whose backdrop is a scrolled tile. B2_640_Play puts the tile
 * buffer, the film, the close actor, the exit test and the sounds in place, and KsB2_RunView comes
 * last because the view works on that state. The film callback supplies three functions for the
 * film's objects: one paints into the tile, one draws it scrolled by the actor's position, and one
 * turns an actor's user2 into a sound cue. They share the tile and the film through globals.
 */
#include "game98/films/b2_640.h"

#include <initializer_list>

#include "game98/films/b1b640.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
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

VarnelFilm* g_b2Film;
VarnelHandle g_b2BackgroundHandle;
VarnelActor* g_b2CloseActor;
B2MusicState g_b2MusicState;
VarnelFilm* g_b2SoundFilm;
const char g_b2MusicName[] = "trofight";
const char g_b2MusicFilename[] = "bl1music.vrf";
const char g_b2FilmName[] = "hrc2_f";
const char g_b2ResourceFilename[] = "b2_640.vrf";
const char* g_b2Subtitles[2] = {"", ""};
// Holds the address of the tile's handle, not its value, because the buffer is allocated only when
// B2_640_Play runs.
const KsFilmFinish g_b2Finish = {nullptr, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                 {&g_b2BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {
// Indexed directly by cue number, so slot 0 is a filler that neither the loader nor the player
// reads: cue 2 is effect 10, cue 3 is effect 5.
const int16_t kCueEffects[6] = {-1, 1, 10, 5, 7, 13};
}  // namespace

void B2_640_Play(ShellContext*) {
  static const CutsceneSubtitle kSubtitles[2] = {{25, 35, 35, 20, 176}, {37, 46, 540, 450, 176}};
  Cutscene_AddSubtitles(g_b2Subtitles, kSubtitles, 2);
  VarnelResFile* library = xres_Open_Resource(g_b2ResourceFilename);
  // Must come before the film is loaded, since the film's callback paints into this buffer.
  g_b2BackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  g_b2Film = Cutscene_LoadFilm(library, g_b2FilmName, B2_640_film_Callback);
  g_b2CloseActor = Cutscene_AddCustomActor(-200, B2_640_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(B2_640_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) B2_640_OpenMusic(library, g_b2Film);
  B2_640_OpenSounds(library, g_b2Film);
  KsB2_RunView(library);
}

// 22 is the scene of the third dogfight shot, which follows this one.
void B2_640_end_View(int32_t) { Cutscene_ExitRule(g_b2Film, 22, 26, 1); }

int16_t B2_640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_TiledFormCallback(film, object, B2_640_film_Actor_To_Background, B2_640_draw_Background,
                                    B2_640_user_Sound);
}

int16_t B2_640_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_b2BackgroundHandle, 320, 200);
}

void B2_640_draw_Background(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                            int16_t refresh) {
  if (!refresh || !actor) return;
  Cutscene_DrawTiledBackdrop(g_b2BackgroundHandle, 320, 200, actor);
}

void B2_640_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_b2Film);
}

void B2_640_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) B2_640_PlaySoundCue(actor->user2);
}

// Found playing, "trofight" goes on as it is; otherwise it starts at the
// shot's part of the battle.
void B2_640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_b2MusicState.film = film;
  g_b2MusicState.music = Cutscene_FindOrStartMusic(g_b2MusicName, g_b2MusicFilename, 19, 0);
}

int32_t B2_640_OpenSounds(VarnelResFile*, VarnelFilm* film) {
  g_b2SoundFilm = film;
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  // Loads the same five effects that B2_640_PlaySoundCue can ask for; a new cue needs the table
  // and both limits of 5 changed.
  if (enabled)
    for (int cue = 1; cue <= 5; ++cue) soundext_LoadSfx(kCueEffects[cue], 0, nullptr, 0);
  return enabled;
}

void B2_640_PlaySoundCue(int32_t cue) {
  // The range test comes before the table lookup, so an actor whose user2 is 0 or above 5 stays
  // silent. The preference is read again at each cue.
  if (cue >= 1 && cue <= 5 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(kCueEffects[cue]);
}

int16_t KsB2_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&g_b2Finish, library, nullptr, 0); }
