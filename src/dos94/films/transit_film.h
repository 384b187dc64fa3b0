// What the DOS hangar, transit, landing and battle films share: the
// 320x200 backdrop buffer, the view set up for a film redrawn by its own
// actors, a film taken from the scene's library or from the expansion
// craft's library, and captions in the small font.
#pragma once
#include <cstdint>

#include "varnel/xfilm.h"
#include "varnel/xmemhdl.h"

struct VarnelResFile;

enum : int16_t { DOS94_FILM_WIDTH = 320, DOS94_FILM_HEIGHT = 200 };
// The memory flags of a film's backdrop buffer.
enum : uint16_t { DOS94_BACKDROP_FLAGS = 4096 };

// The library that holds the expansion craft's films.
extern const char g_dos94DorvanLibrary[];

// A cleared backdrop of 320 x `rows` palette indices, pitch 320; 0 when it
// cannot be had.
VarnelHandle Dos94_TransitFilm_AllocBackdrop(int16_t rows);
// Erases the view, switches all view erasing off and makes the next copy
// to the screen a whole one: the film's own actors redraw from here on.
void Dos94_TransitFilm_TakeView(void);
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
// The speed class: the system is slower than `n` (1 or 2).
int Dos94_TransitFilm_Slower(int16_t n);
