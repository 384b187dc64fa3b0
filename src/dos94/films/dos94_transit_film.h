// What the DOS hangar, transit, landing and battle films share beyond the
// pieces of every DOS film: a film taken from the scene's library or from
// the expansion craft's library, captions in the small font, and the hand
// over of a scene's exits.
#pragma once
#include <cstdint>

#include "dos94/films/dos94_film.h"
#include "varnel/xfilm.h"

struct VarnelResFile;

// The library that holds the expansion craft's films.
extern const char g_dos94DorvanLibrary[];

// The film `name` over the canvas with the shell's palette and `callback`:
// from `library`, or, with `from_dorvan`, from the expansion craft's
// library, opened for it and closed again. Null when it does not load.
VarnelFilm* Dos94_TransitFilm_Load(VarnelResFile* library, const char* name, int from_dorvan,
                                   VarnelFilmCallback callback);
// A caption in font 0 over frames first to last (colour 16 centres it and
// fades it); an empty text shows nothing.
void Dos94_TransitFilm_Caption(const char* text, int16_t first, int16_t last, int16_t x, int16_t y, int16_t colour);
// Hands a scene's continue and skip scenes to the caller (either may be
// null); 1.
int Dos94_TransitFilm_Exits(int next_scene, int skip_scene, int* next, int* skip);
// Pushes the generic scene continuation and the view; when the push fails
// nothing will run `release`, so it runs here. The push's result.
int16_t Dos94_TransitFilm_RunScene(void (*finish)(void* state), void (*release)(void* state));
