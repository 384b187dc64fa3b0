// The 1998 flight display opened windowed at 640x480 in 8-bit software mode
// over the emulated DirectDraw, as the shell opens it before a flight, for
// tests of code that draws under the display's surface lock.
#pragma once

namespace vantis_test {

// The display's and the presentation's quiet hosts (support/display_stand_in.h;
// the caller may replace entries after the open), DirectDraw as the base
// source and the flight display brought up. False when the display did not
// open.
bool OpenSoftwareFlightDisplay();
// Closes the display and empties the hosts and what else the open set.
void CloseSoftwareFlightDisplay();

}  // namespace vantis_test
