// The DOS front end's screen libraries, small and synthetic: each holds the
// film and the images a screen finds by name, placed where the screen's
// 320x200 layout expects them. The pictures use plain colours so that a
// test can tell them apart in the window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/installations.h"

namespace vantis_test {

// The doors (and the pilot selection's log book) the screens' films place:
// the library (in "RESOURCE/"), the animation's name, where the film puts
// it, its frames (frame k a 2 x 2 block of colour digit first + k) and its
// film code (0 none).
struct DosDoorActor {
  const char* library;
  const char* name;
  int16_t x, y;
  int frames, first;
  int16_t code;
};
extern const DosDoorActor kDosDoorActors[];
extern const size_t kDosDoorActorCount;

// The shell library "kestra.vrf" for the DOS front end: the synthetic
// shell library with fonts 0 ("font8", 8 pixels high) and 1 ("font6", 6)
// that print every character from ' ' to '~' as a 3-pixel-wide block, and
// the monitors' star field "stars-4" (320 x 101, sparse dots of colour 8).
std::string DosShellLibraryVrf();
// "register.vrf": film "pilot" with the background "pilot" (colour 5), the
// door "door" (two frames), the soldier's three parts (four frames each);
// the robot "robot" (fourteen frames), the backgrounds "nameback",
// "namebck2" and "infoback" and the "symbols".
std::string DosRegistrationLibraryVrf();
// "mainmenu.vrf": film "mainmenu" with the background "mainmenu" (colour
// 6), the overlay "maindoor", the six doors (three frames each), the tour
// desk "todmmrb" (six frames) and the bystanders "bodyprts" (three frames);
// the caption "title" (40 x 8 of colour 2) loaded by the screen.
std::string DosConcourseLibraryVrf();
// "log.vrf": film "log" with a background "logback" (colour 7).
std::string DosPilotLogLibraryVrf();
// "pilot.vrf": film "pilot" with a background "plback" (colour 3, code 20), the
// door (code 5, two frames), the log book (code 6, three frames), the star
// field (code 10) and two passing craft (codes 1 and 2, eight frames); the
// faces "faces" (24 frames) and the small craft "smlships" (nine 5 x 5
// frames).
std::string DosPilotSelectionLibraryVrf();
// "debrief.vrf": the films "detrain", "decombat" and "detour", each with
// the background "dbrfback" (colour 9, code 20: painted into the room's
// background picture), the control panel "dbrfcntl" (colour 1) over
// (42,166)-(162,184), the screen "db-scrn" (colour 4) and the doors
// "debrfdor" at (240,40) and "dbrfdor2" at (302,40) (three frames each,
// colours 10-12).
std::string DosDebriefLibraryVrf();
// "inflight.vrf": film "inflight" with the background "inflight" (colour
// 8), the icon strips "iconsgrn", "iconsred", "iconsblue" (140 frames each)
// and the craft previews "radar" (26 frames).
std::string DosInflightLibraryVrf();
// "brief.vrf": the films "brief_f" (background "brief", colour 4) and
// "cbrief_f" (background "brief-2", colour 4), each with the "panel"
// (colour 9 over the bottom panel); the door "ldoor" (three frames), the
// icon strips "iconsgrn", "iconsred", "iconsblue" (140 frames, 3 x 3 of
// colours 10, 11 and 12), the preview "radar" (22 frames) and the officers'
// parts ("velbody", "velhead", "velhand", "orubody2", "oruhand3",
// "oruturn4", "oruhead3", "oruarm2").
std::string DosBriefingLibraryVrf();
// "combat.vrf": film "combat" with the still "combback" (colour 5, code
// 1), the doors "cbldoor" (code 4) and "cbrdoor" (code 5, three frames
// each) and the reveal "reveal" (code 6, one frame: played at once); the craft icons
// "ships" (eleven frames), the "logo" and the three enemy craft (two
// 10 x 8 frames of colours 13 and 14).
std::string DosCombatLibraryVrf();
// "tourdesk.vrf": film "tod" with the background "ltour" (colour 4), the
// sliding door "rtour" (40 x 200 of colour 9 from x 260, placed at 0), its backing
// "rtourbk" and the panel's plate "plate" (colour 1 under the panel).
std::string DosTourDeskLibraryVrf();
// "blueprnt.vrf" (the tech room): film "blueprnt" with the background
// "bpback" (colour 2, code 20: painted into the room's background once),
// the doors "bpldoor" (code 10) and "bprdoor" (code 11, three frames each);
// the hologram "blueship" (36 frames: the first three craft's rows), the
// simple craft's pictures "marblue" and "queblue", the colour table
// "colors" (four rows that keep every colour) and the text "blueprnt"
// naming three detailed craft ("Kestra", "Palisk", "Teslin") of two
// components each.
std::string DosTechRoomLibraryVrf();
// "train.vrf" (the proving ground): film "train" with the background
// "train-a" (colour 2), the still "train-b", the doors "ldoor" and "rdoor" (three frames each),
// the panel "panel", the monitor "screen" and the robot "z4plug" (eight
// frames); the craft icons "ships" (four frames), the monitor's logos
// "orlin" and "concord" and its craft "tesln", "kestr" and "palsk".
std::string DosTrainingRoomLibraryVrf();
// "filmview.vrf" (the film room): the films "filmview" and "filmload" with
// the background "fvback" (colour 3).
std::string DosFilmRoomLibraryVrf();
// "uniform.vrf" (the medal case): film "uniform" with the background
// "unback" (colour 7) and the rank insignia "rank" (code 15, twelve
// frames); "box.vrf" (the award box): film "medals" with the
// background "boxback" (colour 7).
std::string DosUniformLibraryVrf();
std::string DosAwardBoxLibraryVrf();
// Puts the four rooms' libraries above into a 1994 installation's tree
// ("RESOURCE/BLUEPRNT.VRF", "RESOURCE/TRAIN.VRF", "RESOURCE/FILMVIEW.VRF",
// "RESOURCE/UNIFORM.VRF", "RESOURCE/BOX.VRF").
void AddDosRoomScreens(FileTree* tree);
// Puts the shell library and the screens' libraries above into a 1994
// installation's tree ("RESOURCE/KESTRA.VRF", "RESOURCE/REGISTER.VRF",
// "RESOURCE/MAINMENU.VRF", "RESOURCE/LOG.VRF").
void AddDosFrontendScreens(FileTree* tree);

}  // namespace vantis_test
