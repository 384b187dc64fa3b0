// The DOS battle films: the opening sequence's squadron formation and
// dogfight shots (scenes 27, 20-23) and the launch of the player's craft
// before a proving-ground flight (310-313). Stamp actors paint a backdrop
// tile that a kept stamp actor scrolls across the screen; the music, the
// speech and the caption pairs are the 1998 battle modules'.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xfilm.h"
#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelRect;
struct VarnelResFile;

struct Dos94BattleState {
  int32_t active_scene;
  int16_t background_height;  // 100 in scene 23, 200 otherwise
  VarnelHandle background;    // 320 x background_height
  VarnelFilm* film;
  VarnelResFile* resource;
};
extern Dos94BattleState g_dos94Battle;

// One scene: its library, film, whether the expansion craft's library
// holds the film, and its exits.
struct Dos94BattleFilm {
  int16_t scene;
  const char* library;
  const char* film;
  int16_t dorvan;
  int16_t next, skip;
};
enum : int { DOS94_BATTLE_FILM_COUNT = 9 };
extern const Dos94BattleFilm g_dos94BattleFilms[DOS94_BATTLE_FILM_COUNT];
// The radio calls of scenes 21 (two) and 22 (three), our own wording.
extern const char* const g_dos94BattleRadioCalls[5];

const Dos94BattleFilm* Dos94_Battle_FilmRow(int scene);
// The caption pair of a launch (310-313) from the mission's level digit
// and the chosen training level: 0 for the formation (27).
int16_t Dos94_Battle_CaptionVariant(int scene, int level_digit, int train_level);

// The entry: the push's result, or 0 when nothing was opened.
int16_t Dos94_Battle(ShellContext* shell);
int16_t Dos94_Battle_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_Battle_StampBackground(VarnelActor* actor);
void Dos94_Battle_draw_Tiled(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Dos94_Battle_user_Close(VarnelActor* actor, int32_t view_time);
void Dos94_Battle_user_Sound(VarnelActor* actor, int32_t view_time);
void Dos94_Battle_PlaySoundCue(int32_t cue);
void Dos94_Battle_end_View(int32_t view_time);
void Dos94_Battle_Finish(void* state);
void Dos94_Battle_Release(void* state);
