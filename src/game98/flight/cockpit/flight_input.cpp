/*
 * Passes both key calls straight to the input bridge, keeping no state.
 */
#include "game98/flight/cockpit/flight_input.h"

#include "port/input/input.h"

int FlightInput_HasKeyReady(void) { return KsInput_FlightKeyPending(); }

int FlightInput_GetNextKey(void) { return KsInput_ReadFlightKey(); }
