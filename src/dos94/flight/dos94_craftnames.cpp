#include "dos94/flight/dos94_craftnames.h"

namespace {

// These names are this program's own: the DOS editions' own craft
// definitions are not in their installations' files. The target display
// of the DOS cockpit writes the target as "<short name>: <group> <n>" on
// one line of 16 characters (its 66 pixels in the flight's small font, 4 a
// character), so a name longer than six characters is cut to six (the Vorr
// craft to five, "V-" and their kind), and a flight group of six letters
// (seven for the Vorr craft, such as "Raiders") reads whole with a
// wingman's number. The names of six characters or fewer stay whole; the
// others are the 1998 rows' names (game98/flight/mission/species.cpp)
// shortened to their telling consonants.
const char* const kShortNames[DOS94_CRAFT_DEFINITIONS] = {
    "KESTRA",  // slot 1
    "PALISK",  // slot 2
    "TESLIN",  // slot 3
    "V-FTR",   // slot 4, the Vorr fighter
    "V-INT",   // slot 5, the Vorr interceptor
    "V-BMR",   // slot 6, the Vorr bomber
    "LANCER",  // slot 7, the assault lancer
    "TRNSPT",  // slot 8, the transport
    "SHUTTL",  // slot 9, the shuttle
    "TUG",     // slot 10
    "CONTNR",  // slot 11, the container
    "FRGHTR",  // slot 12, the freighter
    "MAROVN",  // slot 13, the Marovian
    "QUELLN",  // slot 14, the Quellan B
    "CORVET",  // slot 15, the corvette
    "GRVMST",  // slot 16, the Gravemast
    "V-ADV",   // slot 17, the Vorr advanced
    "DORVAN",  // slot 118, the expansion craft
    "GRVMST",  // slot 119, the Gravemast of a group of status 10 or more
};

}  // namespace

const char* Dos94CraftNames_Short(uint32_t row) { return row < DOS94_CRAFT_DEFINITIONS ? kShortNames[row] : nullptr; }
