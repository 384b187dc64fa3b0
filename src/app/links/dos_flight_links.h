// The DOS engine's tables: its display, projection, depth order, drawing,
// cockpit, radar and hit tests, and its sound effects' view of the
// simulation. Set (bind) or emptied (unbind) through app/links/link_install;
// the flight's binder (app/links/flight_links) calls the Bind and hands the
// flight mode the DOS engine and the flight types the DOS types.
#pragma once

#include "port/edition/flight_types.h"
#include "port/flight/flight_mode.h"

void KsDosFlightLinks_Bind(bool bind);
// The DOS flight's engine for the flight mode, built once.
const KsFlightModeEngine* KsDosFlightLinks_Engine(void);
// The DOS object types for the flight types, built once.
const KsFlightTypesDos* KsDosFlightLinks_Types(void);
