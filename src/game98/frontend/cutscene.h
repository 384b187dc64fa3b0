// The pieces every film module shares: the close actor's draw functions,
// the music function that does nothing, the exit rule, stamping an actor
// into a film's backdrop buffer and the dirty-rectangle bookkeeping by
// which a film redraws only what moved.
#pragma once
#include <cstdint>

#include "game98/frontend/shellext.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

#include "varnel/xfilm.h"

struct VarnelActor;
struct VarnelResFile;
struct VarnelSound;

// Close-actor draw functions; the actor's first user word is its blank flag.
// Erases the whole canvas while the flag is set, whatever the refresh flag.
void KsCutscene_DrawClose(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                          int16_t y, int16_t refresh);
// The same, on a draw pass only.
void KsCutscene_DrawCloseOnRefresh(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh);
// The close draw of the DOS films: erases the canvas on a draw pass while
// the actor's erase flag (its first user word) is set.
void Cutscene_DrawConditionalErase(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh);
// Erases view frame 0's clip rectangle on a draw pass.
void Cutscene_DrawEraseViewClip(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                int16_t y, int16_t refresh);
void Cutscene_IgnoreSoundEvent(VarnelSound* sound, int32_t view_time);

// The film is at its end: its current frame equals its length. A film that
// never loaded counts as ended, so its scene leaves at once.
int Cutscene_FilmEnded(const VarnelFilm* film);
// The exit rule, once a frame: with `intro` set and the saved intro playback
// mode on, only the film's end leaves (to `next`); otherwise the shell's exit
// test with (next, skip, ended). Sets the framework's exit code on an exit
// and returns 1; 0 without one.
int Cutscene_ExitRule(const VarnelFilm* film, ShellScene next, ShellScene skip, int intro);
// The saved intro playback mode is on.
int Cutscene_IntroPlayback(void);

// Draws an actor once into a backdrop buffer of width x height bytes (pitch
// = width), clipped to its frame rectangle; 1 when it had a draw function.
int16_t Cutscene_ActorToBackground(VarnelActor* actor, VarnelHandle backdrop, int16_t width, int16_t height);

// A film's dirty rectangles: `current` is the union of this frame's moving
// actors, `previous` last frame's (the whole canvas on the first frame).
struct CutsceneDirty {
  VarnelRect* current;
  VarnelRect* previous;
};
// The backdrop actor's user pass: previous = current (the canvas at view
// time 0), current cleared.
void Cutscene_BeginDirtyFrame(const CutsceneDirty& dirty, int32_t view_time);
// Adds a visible actor's rectangle, clipped to the canvas and its frame.
void Cutscene_AccumulateDirty(const CutsceneDirty& dirty, VarnelActor* actor);
// Adds a visible actor's rectangle, clipped to the canvas only, to `dirty`.
void Cutscene_AccumulateCanvasDirty(VarnelRect* dirty, VarnelActor* actor);
// Adds a visible custom actor's frame, clipped to the canvas: a custom
// actor that draws itself has no image, so its frame is its place.
void Cutscene_AccumulateFrameDirty(const CutsceneDirty& dirty, const VarnelActor* actor);
// The close actor's user pass: with `whole` (film at its end, or a refresh
// request) the canvas becomes view frame 0 and the blank flag is set;
// otherwise previous ∪ current, when not empty, and the flag is cleared.
void Cutscene_CloseDirtyFrame(const CutsceneDirty& dirty, VarnelActor* close_actor, int whole);
// Makes a non-empty rectangle view frame 0, its view position at its
// top-left; an empty one leaves view frame 0 as it was.
void Cutscene_SetViewFrame(const VarnelRect* rect);
// The close actor of a panning film, once a frame: the rectangle to redraw
// into `rect`: the whole canvas at the film's end (the blank flag is set),
// while the scroll actor moves and one frame after it stops (the
// countdown), and while its second word asks for it; otherwise `dirty`
// clipped to the canvas (empty when outside it). A film without a scroll
// actor does not pan and redraws only what moved. 1 for the whole canvas.
int Cutscene_PanRefresh(const VarnelFilm* film, VarnelActor* close_actor, const VarnelActor* scroll,
                        int16_t* countdown, const VarnelRect* dirty, VarnelRect* rect);
// Moves the picture inside `rect` of the drawing canvas by (dx, dy), over
// at most `height` rows. The canvas's own width is the pitch: the
// low-resolution picture is the top-left 320x200 of the 640-wide canvas,
// and a pan that took 320 as the pitch moved only its top half.
void Cutscene_ScrollCanvas(const VarnelRect* rect, int16_t dx, int16_t dy, int16_t height);
// Copies `rect` of a backdrop buffer (pitch, height) onto the canvas at
// (left + dx, top + dy).
void Cutscene_RestoreBackdrop(VarnelHandle backdrop, int16_t pitch, int16_t height, const VarnelRect* rect,
                              int16_t dx, int16_t dy);

// A custom actor over the whole canvas at `z` with these functions, added
// to the framework; null when it cannot be made.
VarnelActor* Cutscene_AddCustomActor(int16_t z, void (*user)(VarnelActor*, int32_t),
                                     void (*draw)(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t,
                                                  int16_t, int16_t));

// The film callback of the dirty-rectangle form: rewinds each actor; a
// stamp actor (code 20) is drawn by `stamp` and dropped, dirty-bounds
// actors (10) get `dirty` and cue actors (50) `cue` as user function.
int16_t Cutscene_DirtyFormCallback(VarnelFilm* film, VarnelFilmObject* object, int16_t (*stamp)(VarnelActor*),
                                   void (*dirty)(VarnelActor*, int32_t), void (*cue)(VarnelActor*, int32_t));

// The film callback of the tiled form: a stamp actor (code 20) is drawn by
// `stamp`; with second word 0 it is dropped, with 1 it stays and draws
// with `tiled`, with any other it stays with its own image. Cue actors
// (50) get `cue`.
int16_t Cutscene_TiledFormCallback(VarnelFilm* film, VarnelFilmObject* object, int16_t (*stamp)(VarnelActor*),
                                   void (*tiled)(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t,
                                                 int16_t, int16_t),
                                   void (*cue)(VarnelActor*, int32_t));

// Films whose actors can ask for a whole redraw: a dirty actor whose second
// word is not 0 sets `request`; the close actor then blanks and redraws the
// whole canvas (as at the film's end) and clears it.
void Cutscene_AccumulateDirtyOrRequest(const CutsceneDirty& dirty, VarnelActor* actor, int16_t* request);
void Cutscene_CloseDirtyFrameOnRequest(const CutsceneDirty& dirty, VarnelActor* close_actor, const VarnelFilm* film,
                                       int16_t* request);

// A subtitle's place: frames first to last, at (x, y) in `colour`, in the
// font given (3 unless said).
struct CutsceneSubtitle {
  int16_t first, last, x, y, colour;
  int16_t font = 3;
};
// Registers the subtitles whose texts are not empty (the texts stay owned
// by the caller, the framework keeps their pointers).
void Cutscene_AddSubtitles(const char* const* texts, const CutsceneSubtitle* places, int count);
// The same in another font (the low-resolution films use font 0).
void Cutscene_AddSubtitlesInFont(const char* const* texts, const CutsceneSubtitle* places, int count, int16_t font);

// A film object that is an actor, rewound to its first frame (position,
// visibility and user words as the script starts them); null otherwise.
VarnelActor* Cutscene_RewoundActor(VarnelFilm* film, VarnelFilmObject* object);
// Loads a film of the library into the canvas with the shell's palette;
// null when the library is missing or the film does not load.
VarnelFilm* Cutscene_LoadFilm(VarnelResFile* library, const char* name, VarnelFilmCallback callback);
// A music piece the films hand on: found already loaded, it is marked kept
// and goes on; otherwise it is loaded from `library`, started, scanned to
// `position` (chunk 0, at `tick`; no scan when position is negative) and
// marked kept. Null when it can be neither found nor loaded.
VarnelSound* Cutscene_FindOrStartMusic(const char* name, const char* library, int32_t position, int32_t tick);
// A film's music and the film whose frames drive it.
struct CutsceneMusicState {
  VarnelSound* music;
  VarnelFilm* music_film;
};
// Records the film, finds or starts the piece (as above) and gives it the
// user function (none when null); the piece, or null.
VarnelSound* Cutscene_OpenFilmMusic(CutsceneMusicState* state, VarnelFilm* film, const char* name,
                                    const char* library, int32_t position, int32_t tick,
                                    void (*user)(VarnelSound*, int32_t));
// The current frame of the film that drives a music, -1 without one.
int Cutscene_MusicFrame(const CutsceneMusicState* state);
// Finds a loaded piece, drops its priority to 0 and fades it to 0 over
// `time`; the piece, or null when it is not loaded.
VarnelSound* Cutscene_FadeOutMusic(const char* name, int32_t time);
// Loads a music piece from a library without starting it; null when missing.
VarnelSound* Cutscene_LoadMusic(const char* name, const char* library);

// The battle music of two short films: "trofight", found or started and
// kept, with the "hangar" music kept too; the film drives nothing.
extern VarnelSound* g_troFightMusic;
extern VarnelFilm* g_troFightMusicFilm;
extern const char g_hangarMusicName[];
extern const char g_troFightMusicName[];
extern const char g_troFightMusicResourceFilename[];
void Cutscene_EnsureTroFightMusic(VarnelResFile* library, VarnelFilm* film);

// The registered pilot's current tour byte.
int Cutscene_PilotTour(void);
