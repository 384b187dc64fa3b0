// The DOS front end's pilot log (scenes 127 and 128 from the pilot
// selection, 131 from the registration): one 320x200 book page of the
// current pilot's record at a time. The record, the page state and count,
// the film callback and the music are the 1998 pilot log's
// (game98/frontend/pilotlog.h); the layout, the page painters and the exits
// back into the DOS flow are this screen's.
#pragma once
#include <cstdint>

#include "game98/frontend/pilotlog.h"
#include "port/session/frontend.h"

struct VarnelInput;
struct VarnelRect;

// Where "Exit Pilot Log" leaves to: 127 to 120, 128 to 122, 131 to 28; -1
// from any other scene.
int16_t Dos94_PilotLog_ExitScene(int scene);
// The lines a page paints inside the page rectangle `page` (header not
// included): their count. Every text is bounded by the line's buffer.
int Dos94_PilotLog_PageLines(const KsPilotRecord* record, int page, const VarnelRect* rect, PilotLogLine* lines,
                             int capacity);
// The tour a page from 4 on shows: the (page - 4)-th tour with operations,
// tour 0 when none matches.
int Dos94_PilotLog_PageTour(const KsPilotRecord* record, int page);

int16_t Dos94_PilotLog_Show(ShellContext* shell);
// The view update: shows the pointer at the start; keys act as buttons.
void Dos94_PilotLog_end_View(int32_t view_time);
void Dos94_PilotLog_CloseMusic(void);
void Dos94_PilotLog_iuser_Navigation(VarnelInput* input, int32_t time);
void Dos94_PilotLog_idraw_Navigation(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                     int16_t refresh);
void Dos94_PilotLog_idraw_Page(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                               int16_t refresh);
