// The flight's tables: the flight session, frame, input and course bonus,
// the flight world, craft creation, the flight mode and its engines; it
// calls the replay's (app/links/replay_links), the DOS engine's
// (app/links/dos_flight_links) and the flight code's
// (app/links/flight_code_links) binds. Each Bind sets its tables (bind) or
// empties them (unbind) through app/links/link_install; the one binder
// (app/game_links) calls it.
#pragma once

#include <cstdint>

void KsFlightLinks_Bind(bool bind);

// What the flight's link files share: the picture's transition hook and the
// music system's master volume.
void KsFlightLinks_RenderTransition(void);
int16_t KsFlightLinks_MasterVolume(void);
void KsFlightLinks_SetMasterVolume(int16_t volume);
