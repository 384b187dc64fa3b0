// The DOS tour desk (scene 70): the pilot picks a tour of duty to enter, or
// a tour cutscene already seen to watch again, with two arrow buttons, and
// leaves by the left edge (the concourse) or the right edge (into the tour
// or the cutscene). The desk is the twin of the 1998 tour desk: the pilot
// record, the entries and their walk, the commit and its pilot-file write,
// the speeches and the music are that desk's; the 320x200 layout, the
// sliding door and the painting are this module's.
//
// Also the typewriter line the DOS rooms type their texts with.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelInput;
struct VarnelRect;

// Prints the first `n` characters of `text` at (x, y) in `font`, the newest
// up to three of them fading in (colours 59 to 61, the rest 62), with a 6x6
// cursor block of colour 2 two pixels behind them while the text is still
// being typed; the whole text in colour 62 once n has passed its length.
// Nothing for a negative n.
void Dos94_DrawTypewriterLine(const char* text, int font, int x, int y, int n);

// Entry of scene 70: builds the desk and pushes its tasks; 0 when the
// desk's library is missing or the tasks cannot be pushed.
int16_t Dos94_tourdesk_TourDesk(ShellContext* shell);
// Closes the desk's music (run by the desk's continuation).
void Dos94_tourdesk_CloseMusic(void);
// The per-frame view function: the pointer shown at once, the welcome
// speech at frame 2, the arrow keys over the focus row.
void Dos94_tourdesk_end_View(int32_t view_time);

// The edges' state, kept in the left edge's words: what the last update
// saw, and which edge.
enum : int16_t { DOS94_TOURDESK_IDLE = 0, DOS94_TOURDESK_SELECTED = 1, DOS94_TOURDESK_HOVERED = 2 };
int16_t Dos94_tourdesk_iupdate_TourDesk(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                        uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_tourdesk_iuser_TourDesk(VarnelInput* input, int32_t view_time);
void Dos94_tourdesk_user_Door(VarnelActor* door, int32_t view_time);
void Dos94_tourdesk_iuser_SelectionButton(VarnelInput* button, int32_t view_time);
void Dos94_tourdesk_idraw_TourText(VarnelInput* label, const VarnelRect* aligned, const VarnelRect* clipped,
                                   int16_t refresh);
void Dos94_tourdesk_idraw_ActionHint(VarnelInput* hint, const VarnelRect* aligned, const VarnelRect* clipped,
                                     int16_t refresh);

// What tests look at: the hint and the selection panel, and the door.
VarnelInput* Dos94_tourdesk_Hint(void);
VarnelInput* Dos94_tourdesk_Panel(void);
VarnelActor* Dos94_tourdesk_Door(void);
