// The flight's tables: the flight session, frame, input and course bonus,
// the flight world, craft creation, the flight mode and its engines, the
// flight code's modules and the DOS sound effects' view of the simulation.
// Each Bind sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls them.
#pragma once

void KsFlightLinks_Bind(bool bind);
