// The DOS hangar films of the flagship: the opening sequence's hangar
// (scene 15, mode 1) and the launch and repair hangar (mode 2: scene 16,
// the launches before a proving-ground or historic-combat flight and the
// repairs after a flight). Both modes share one module whose statics say
// which mode plays; the film redraws only what moved over a 320x200
// backdrop buffer that its stamp actors paint.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xfilm.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

struct VarnelActor;
struct VarnelResFile;
struct VarnelSound;

struct Dos94HangarState {
  int32_t hangar_number;   // 1 in scene 15, 2 in every scene of mode 2
  int32_t hull_damage;     // mode 2: the player's hull damage level (0-3): the repair films' damage
  VarnelActor* companion;  // mode 2: the launch sequence's second craft (code 10, value 2)
  VarnelSound* intro_music;  // mode 1: the opening sequence's music when it still played
  VarnelSound* speech[2];  // mode 1: the two spoken lines
  VarnelRect previous_dirty, dirty;
  VarnelHandle background;
  VarnelFilm* film;
  VarnelResFile* resource;
  int16_t full_refresh;  // mode 1: an actor asked for a whole redraw
};
extern Dos94HangarState g_dos94Hangar;

// One row of the launch and repair films: the scene, its slow-class and
// full-speed films, and whether the expansion craft's library holds them.
struct Dos94HangarFilm {
  int16_t scene;
  const char* slow;
  const char* full;
  int16_t dorvan;
};
enum : int { DOS94_HANGAR_FILM_COUNT = 25 };
extern const Dos94HangarFilm g_dos94HangarFilms[DOS94_HANGAR_FILM_COUNT];
// The caption of the opening sequence's hangar (our own wording).
extern const char* g_dos94HangarCaption;

// The row of a scene, or null.
const Dos94HangarFilm* Dos94_Hangar_FilmRow(int scene);
// The repair scenes 320-323, 330-333 and 340-343.
int Dos94_Hangar_IsRepairScene(int scene);
// Whether a repair film keeps an actor of this user value at this hull
// damage (values below 10 are always kept).
int Dos94_Hangar_KeepsDamageActor(int value, int hull_damage);
// A scene's continue and skip scenes; 0 for a scene the module does not play.
int Dos94_Hangar_Exits(int scene, int* next, int* skip);

// The entries: the scene's tasks pushed (the push's result), or 0 when
// nothing could be opened (no library, no film row, a full task stack).
int16_t Dos94_Hangar1(ShellContext* shell);
int16_t Dos94_Hangar2(ShellContext* shell);

int16_t Dos94_Hangar_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Dos94_Hangar_user_BeginFrame(VarnelActor* actor, int32_t view_time);
void Dos94_Hangar_draw_Background(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                  int16_t y, int16_t refresh);
void Dos94_Hangar_user_Close(VarnelActor* actor, int32_t view_time);
void Dos94_Hangar_draw_Close(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
void Dos94_Hangar_update_actor(VarnelActor* actor, int32_t view_time);
void Dos94_Hangar_update_sound(VarnelActor* actor, int32_t view_time);
void Dos94_Hangar_hangar1_music(VarnelSound* music, int32_t view_time);
void Dos94_Hangar_end_View(int32_t view_time);
void Dos94_Hangar_Finish(void* state);
void Dos94_Hangar_Release(void* state);
