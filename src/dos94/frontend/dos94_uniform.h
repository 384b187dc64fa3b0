// The DOS uniform (scenes 125 and 126 from the pilot selection, 130 from
// the registration) and its twin, the award box (135, 136, 137): the
// current pilot's decorations as film actors, a tooltip naming the one
// nearest the pointer, arrow keys that move the pointer from decoration to
// decoration, and two buttons: the other screen and the way back. Which
// decorations show, their frames and tooltip texts are the 1998 medal
// case's (game98/frontend/uniform.h); the layouts, hot spots, keyboard
// order and exits are the DOS screens' own. Both screens only look; they
// write nothing.
#pragma once
#include <cstdint>

#include "game98/frontend/uniform.h"
#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelInput;

enum : int { DOS94_UNIFORM_TOOLTIP_LINE = 40 };

// The hot spots of each screen (36 and 15), in 320x200 pixels.
extern const UniformHotspot g_dos94UniformHotspots[UNIFORM_HOTSPOT_COUNT];
extern const UniformHotspot g_dos94AwardBoxHotspots[AWARD_BOX_HOTSPOT_COUNT];

// The active slot nearest (x, y) by max + min / 2 when at most 19 away
// (the lower slot on a tie), or -1.
int Dos94Uniform_NearestSlot(UniformScreen screen, const uint8_t* available, int16_t x, int16_t y);
// The next slot an arrow key tries after `slot` (+1 right or down, -1 left
// or up), in each screen's own order.
int Dos94Uniform_NextSlot(UniformScreen screen, int slot, int direction);
// The focus after an arrow key: the first active slot in that order, the
// search going once round the slots at most; the focus itself when none.
int Dos94Uniform_MoveFocus(UniformScreen screen, const uint8_t* available, int focus, int direction);
// The tooltip's text rectangle for `count` lines `width` pixels wide at the
// pointer (x, y), moved inside 4..316 x 4..180.
VarnelRect Dos94Uniform_TooltipRect(int16_t x, int16_t y, int16_t width, int count);
// The tooltip lines of a slot for a record (the count); a rank outside the
// ranks reads "?".
int Dos94Uniform_TooltipLines(UniformScreen screen, const KsPilotRecord* record, int slot,
                              char lines[UNIFORM_TOOLTIP_LINES][DOS94_UNIFORM_TOOLTIP_LINE]);
// The scene an exit action (1 back, 2 the twin screen) leads to, or -1.
int16_t Dos94Uniform_ExitScene(int scene, int action);

// The open screen: its record, active slots and hovered slot (-1 none).
const KsPilotRecord* Dos94Uniform_Record(void);
const uint8_t* Dos94Uniform_Available(void);
int16_t Dos94Uniform_Hovered(void);
int16_t Dos94Uniform_Focus(UniformScreen screen);
// Both screens' keyboard focus back on slot 0 (it is kept between visits).
void Dos94Uniform_ResetFocus(void);

// The entries: 1 when the screen's tasks are on the stack.
int16_t Dos94_Uniform_Uniform(ShellContext* shell);
int16_t Dos94_AwardBox_AwardBox(ShellContext* shell);
// The uniform's music on leaving: "uniform" fades out, kept for the twin.
void Dos94_Uniform_CloseMusic(void);

// Framework callbacks of both screens.
int16_t Dos94_Uniform_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t Dos94_AwardBox_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Dos94_Uniform_user_Award(VarnelActor* actor, int32_t view_time);
void Dos94_AwardBox_user_AwardState(VarnelActor* actor, int32_t view_time);
int16_t Dos94_Uniform_iupdate_Awards(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                     uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_Uniform_idraw_Awards(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                int16_t refresh);
void Dos94_Uniform_end_View(int32_t view_time);
void Dos94_AwardBox_end_View(int32_t view_time);
