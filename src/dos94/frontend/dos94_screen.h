// What the DOS front end's screens share: their library, inputs built from
// 320x200 rectangles, the keyboard's focus grid, shadowed texts, the page
// label and the arrow buttons.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "game98/frontend/view_continuation.h"

struct VarnelActor;
struct VarnelInput;
struct VarnelRect;
struct VarnelResFile;

// How a DOS room finishes when its view ends: its music closed by
// `close_music`, the effects refreshed by `sfx` (KsSfxRefresh), view
// erasing back on, no view update, keys no longer buttons, the pointer
// hidden; then `release` (may be null).
KsFilmFinish Dos94Screen_RoomFinish(void (*close_music)(void), uint8_t sfx, void (*release)(KsViewContinuation*));
// Images a room draws itself, taken off the actor list (the view neither
// draws nor frees them), and freed again (the pointer emptied).
VarnelActor* Dos94Screen_OffList(VarnelActor* actor);
void Dos94Screen_FreeOffList(VarnelActor*& actor);
// Paints a picture actor with a draw function into the canvas once, clipped
// to the canvas (the background it stands for).
void Dos94Screen_PaintOnce(VarnelActor* actor);
// A screen's VRF library; null (and a log line naming its path in the
// player's installation folder) when it is missing or damaged. The failure
// is kept for the scene dispatcher, which shows it when the screen then
// cannot open.
VarnelResFile* Dos94Screen_OpenLibrary(const char* name);
// The last library Dos94Screen_OpenLibrary could not open since the last
// clear: its path in the installation folder and what is wrong with it;
// false when there is none.
bool Dos94Screen_LibraryFailure(const char** path, const char** problem);
// A library the screen opened another way (the mission library) that did
// not open: kept as Dos94Screen_OpenLibrary keeps its failures.
void Dos94Screen_KeepLibraryFailure(const char* path, const char* problem);
void Dos94Screen_ClearLibraryFailure(void);
// An input over (left, top)-(right, bottom): a top-level one without a
// parent, else a dialog input of `parent`. Null when it cannot be made.
VarnelInput* Dos94Screen_Input(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom);
// Shows or hides an input, redrawing the view when that changed it.
void Dos94Screen_ShowInput(VarnelInput* input, bool shown);
// A free arrow key moves `focus` over the grid (rows x columns cells, their
// pointer positions in xs and ys); when it moved, the key is used up and
// the pointer jumps to the new cell. 1 when it moved.
int Dos94Screen_FocusByKey(int16_t* focus, const int16_t* xs, const int16_t* ys, int rows, int columns);
// Text over its shadow in colour 16 one pixel right and down.
void Dos94Screen_PrintShadowed(const char* text, int16_t x, int16_t y, int16_t font, uint8_t colour);
void Dos94Screen_PrintCenteredShadowed(const char* text, const VarnelRect* rect, int16_t font, uint8_t colour);
// A statistics page of the DOS rooms: filled with colour 23, the top 22
// rows a band of colour 27 over a line of colour 1; fonts 0 and 1 shadowed
// with bold colour 15 until the end, which restores their shadows.
struct Dos94ScreenPanel {
  int16_t shadows[2];
};
Dos94ScreenPanel Dos94Screen_BeginPanel(const VarnelRect* rect);
void Dos94Screen_EndPanel(const Dos94ScreenPanel& panel);
// A sunken label (colours 38 and 26 over 0) reading "Page %d/%d" (page + 1,
// count), centred in `font`, colour 15.
void Dos94Screen_DrawPageLabel(const VarnelRect* rect, int page, int count, int16_t font);
// A page arrow: the style border, pressed while the button is armed, and
// the style icon 1 (back) or 3 (forward).
void Dos94Screen_DrawArrow(VarnelInput* button, const VarnelRect* rect, const VarnelRect* clip, bool forward);
// A labelled button: the style border, pressed while armed, and its label
// as small-button text.
void Dos94Screen_DrawTextButton(VarnelInput* button, const VarnelRect* rect);
// Draws an ANIM actor once for each frame in turn (frames past its count
// are left out), each over the last, as layered pictures are.
void Dos94Screen_DrawFrames(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x, int16_t y,
                            std::initializer_list<int16_t> frames);
