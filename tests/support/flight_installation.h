// The 1998 installation with a small but complete flight in it, for the
// tests that fly through the program's own chain: everything of
// Ks98Installation (the front end's libraries and markers) and, written in
// the formats the flight reads,
//  - the four craft lists for both picture widths, each line naming a file:
//    the craft models of the mission's craft types, a small prop model on
//    every other model line and one small image set on the sprite lines;
//  - the OPT models: the craft scene's textured craft for the player's,
//    the wingmen's and the opponents' craft types, a box for the props;
//  - the mission "MISSION\FLIGHT1.KSI", by default the fight of
//    FlightBattleMission (the player's wing escorting the player against two
//    waves of raiders); the tests of one behaviour give the quiet patrol of
//    FlightMission instead;
//  - the flight's blast sound bank (effects, voices and engine loops);
//  - the palette pack and the cockpit fonts for both picture widths;
//  - a small cockpit for each of the four craft (CockpitPanelSet);
//  - the rooms on the player's way from the concourse to that mission as a
//    historic combat mission and back: the departure, launch and return
//    films of the combat range (totr_640.vrf, kTransitFilms), the mission library naming the
//    mission as the first craft's first historic mission and as the first
//    tour's first operation (missions.vrf),
//    the combat room (combat64.vrf), the briefing room (brief640.vrf) with
//    the mission's briefing "MISSION\FLIGHT1.BRF", and the debriefing
//    (debrief.vrf); each room's film shows its own background colour at the
//    top left (kCombatRoomColour and so on);
//  - the other rooms of the front end in the same form (kRooms: the tour
//    desk, the training simulator, the tech room, the film room, the pilot
//    log and the in-flight screen), and the medal case and award box
//    (MedalCaseLibraryVrf, AwardBoxLibraryVrf);
//  - the films of every other scene of the front end's table (kSceneFilms),
//    and in the shell library the tour crawl's stars "stars-4" (a 4x4 block
//    of colour 9 at (100, 120));
//  - the rooms' recorded music (a soft tone in each of the concourse's,
//    the combat room's, the briefing's and the departures' wave files).
// One installation for every flight test: extend it here rather than
// building another.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/installations.h"
#include "support/mission_file.h"
#include "support/opt_writer.h"

namespace vantis_test {

// The mission's file name as the flight names it, and its place in the tree.
extern const char kFlightMissionName[];  // "MISSION\\FLIGHT1.KSI"
extern const char kFlightMissionPath[];  // "Kestra Data/MISSION/FLIGHT1.KSI"
// The mission's name as the front end names it, without folder or ending.
extern const char kFlightMissionBase[];  // "FLIGHT1"

// The mission file's craft types (positions in the mission type list) and
// the groups' order in the file.
enum : uint16_t {
  kFlightPlayerCraft = 1,
  kFlightWingCraft = 2,
  kFlightOpponentCraft = 4,
};
enum : int { kFlightPlayerGroup = 0, kFlightWingGroup = 1, kFlightOpponentGroup = 2, kFlightSecondWaveGroup = 3 };

// A film that shows a 40 x 40 square of its own colour (a shell palette
// index) at (300, 220) for twelve frames: the combat range's films as the
// path passes them (the departure "exit_f", "hyper_f" and "tcfilm_f", the
// launch "ckestr_f", the return "ckret_f" and the way home "csret_f"), and
// the intro chain's bridge film (br1_640.vrf), which follows the opening.
struct SquareFilm {
  const char* film;
  uint8_t colour;
};
extern const SquareFilm kTransitFilms[6];
extern const SquareFilm kBridgeFilm;

// The films of the other scenes of the front end's table that play a film
// from a library, each a square film in its scene's library (file name as
// the film module opens it): the colour of a film's square is
// SceneFilmColour(film), one of its own for every film name. The credits'
// film ("crdts_f") stamps its square into the credits' backdrop (actor code
// 20), where the credits keep their pictures.
struct SceneFilm {
  int scene;
  const char* library;
  const char* film;
};
extern const SceneFilm kSceneFilms[];
extern const int kSceneFilmCount;
uint8_t SceneFilmColour(const std::string& film);

// The quiet patrol, for a test of one behaviour to change before it builds
// the installation: the player at the origin, four wingmen beside and four
// opponents ahead that hold where they are; the opponents' destruction is
// the mission's goal, with a two-minute clock.
MissionFile FlightMission();

// The craft model of the 1998 flight's craft (IVFILES/CRAFT.OPT): the
// craft scene's model at a fighter's size.
OptModelSpec FighterModel();

// The patrol whose goal is met as soon as the wing is out (the wing's goal
// to survive, the raiders' none): the player may jump home at once.
MissionFile FlightHomeMission();

// The installation's own mission, a fight: the groups of FlightMission, with
// the wingmen flying close escort of the player and the four raiders, above
// the player's course, attacking the player's group; when the last of them
// is gone, two more raiders come out of hyperspace below it (group
// kFlightSecondWaveGroup, arrival event 2 on the raiders) and attack in
// their turn. Both raider groups destroyed is the mission's goal, with a
// ten-minute clock; the completion shows the mission's first text line.
MissionFile FlightBattleMission();
extern const char kFlightBattleVictoryText[];  // "Raiders destroyed"

// The background colours of the rooms' films (shell palette indices), in a
// 64 x 48 block at the top left of each room.
enum : uint8_t {
  kCombatRoomColour = 40,
  kBriefingRoomColour = 60,
  kDebriefingColour = 80,
  kTourDeskColour = 200,
  kTrainingRoomColour = 202,
  kTechRoomColour = 204,
  kFilmRoomColour = 206,
  kPilotLogColour = 208,
  kInflightMapColour = 210,
};
// The rooms' libraries (file name in RESOURCE), each holding the films its
// screen opens, and their background colour; the background's z-plane when
// the screen draws its room in a view frame of its own z-planes (0: the
// film's default).
struct Room {
  const char* library;
  const char* films[2];
  uint8_t colour;
  int16_t z_plane;
};
extern const Room kRooms[9];
// A mission as a mission library lists it: its file's base name, its
// title and its description.
struct LibraryMission {
  std::string base, title, description;
};
// The mission library (missions.vrf): "comships" names six craft, each
// craft's mission list holding the flight's mission first, so the first
// craft's first historic mission is the flight's; the first craft's list
// goes on with `more`. The first tour's list "tour1" names the flight's
// mission alone, the mission of the tour's first operation. With `levels`, the library also holds
// the proving ground's level list "level" naming them in order.
std::string FlightMissionLibrary(const std::vector<LibraryMission>& more = {},
                                 const std::vector<LibraryMission>& levels = {});
// The mission's briefing: one page, the player's craft as its flagged icon.
// With a `narration_page`, the page puts that text in its first text area
// at its start, which asks the briefing room for that page's narration.
std::vector<uint8_t> FlightBriefing(int narration_page = -1);

// The palette pack's 192 colours (entries 64 to 255, 6-bit components).
std::string FlightPalettePack();
// A cockpit font of the characters 32 to 127, each a block `width` wide:
// the large one (21 rows) or the small one (9 rows).
std::string FlightFont(bool large);

FileTree Ks98FlightInstallation(const MissionFile& mission = FlightBattleMission());
// Gives the 1998 tree's shell font 2 a glyph for every letter, for the
// tests that read a label in that font back from the window.
void UseLetteredShellFont(FileTree* tree);

// The OPT models that the craft lists (IVFILES/*.LST) of a 1998 tree name,
// each once, as paths of the tree (upper case, forward slashes).
std::vector<std::string> Ks98CraftModels(const FileTree& tree);

// The 1994 installation with the flight music's General MIDI catalogue
// (RESOURCE/GMIDI.VRF): one cue of type "GMID" per name, in order, each a
// FlightCue of middle C.
FileTree Ks94FlightMusicInstallation(const std::vector<std::string>& cues);

}  // namespace vantis_test
