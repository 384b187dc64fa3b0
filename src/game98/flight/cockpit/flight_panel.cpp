/*
 * Picks one of two constant layouts anew on each call, by the engine flying at that moment, so a
 * pointer kept from before a change of engine describes the wrong cockpit.
 */
#include "game98/flight/cockpit/flight_panel.h"

#include "port/edition/flight_types.h"

namespace {

const KsFlightPanelLayout kLayout1998 = {{132, 91, 11, 103, 106, 15, 64, 28, 74, 26, 77, 12, 68,
                                          114, 47, 43, 35, 66, 46, 32, 24, 44, 91, 20, 10, 5}};
const KsFlightPanelLayout kLayoutDos = {{66, 38, 6, 43, 44, 12, 32, 14, 32, 13, 32, 5, 34,
                                         57, 21, 22, 15, 33, 19, 13, 12, 22, 38, 10, 4, 2}};

}  // namespace

const KsFlightPanelLayout* KsFlightPanel_Layout(void) { return KsFlightTypes_Dos() ? &kLayoutDos : &kLayout1998; }
