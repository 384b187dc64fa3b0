// The flight code's key queue: one command key a frame for the simulation,
// a readiness test for the film viewer. Both read the input bridge's flight
// command queue.
#pragma once

// 1 when the flight command queue holds a key, else 0.
int FlightInput_HasKeyReady(void);
// The next key of the flight command queue; 0 when it is empty.
int FlightInput_GetNextKey(void);
