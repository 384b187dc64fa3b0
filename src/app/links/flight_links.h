// The flight's tables: the flight session, frame, input and course bonus,
// the flight world, craft creation, the flight mode and its engines. Bind
// sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls it, and the
// replay's, the DOS engine's and the flight code's binds after it.
#pragma once

#include <cstdint>

void KsFlightLinks_Bind(bool bind);
