// The DOS flight's files of a 1994 or 1993 installation, for the DOS engine's
// tests: the two HUD fonts (TINY.FNT, 64 glyphs of 16 bytes for characters
// 32..95; MICRO.FNT, 63 glyphs of 12 bytes for 32..94), the flight palette
// pack VGA.PAC (192 colours for indices 64..255), the shape catalogue
// (SpeciesLibrary, dos_shape.h) and the expansion craft. One builder for the
// DOS installation: tests add their cockpit files to the same tree.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/installations.h"
#include "support/mission_file.h"

namespace vantis_test {

// Glyph g of a DOS font: width 3 + g % 4, height 5 (TINY) or 4 (MICRO), its
// rows the bits of (g + 1) * (row + 1), leftmost pixel in bit 7.
std::vector<uint8_t> DosFontFile(bool tiny);
// Colour i (index 64 + i): (i % 64, 63 - i % 64, (3 i) % 64).
std::vector<uint8_t> DosPalettePack();

// Puts the fonts, the palette pack, the species library (its entries' owners
// and kinds given) and a small expansion craft into `tree` (paths as the
// installation keeps them).
void AddDosFlightFiles(FileTree* tree, const std::vector<int>& slots, const std::vector<bool>& polygon, bool edition93);

// The DOS cockpit's files (cockpit_panel_files.h gives their formats):
//  - "CP/<cockpit>.INT" with the views: 0 "<cockpit>F" (kind 1, preloaded;
//    viewport 320 x 150 at the top; its picture colour 20 below row 150),
//    1 "<cockpit>L" (kind 2, read on use; 320 x 100, mask rows of the runs
//    100, 100, 120 with state 1; picture colour 21 below row 100), 2 (kind
//    131: shows view 3), 3 "<cockpit>R" (kind 2; 200 x 120 at (60, 10), mask
//    rows of runs 50, 150 with state 2; picture colour 22 at its left 60
//    columns), 4 (kind 195: view 3 mirrored), 5 (kind 150: no view), 17
//    "<cockpit>T" (kind 1, titled "TITLE"), 18 (kind 2, the bare view) and
//    19 "<cockpit>S" (kind 1); the craft's sprite set `set` with counts 2 and
//    1; layout 0 with the bytes 44 01 05 0A 0B 77, layouts 1 .. 74 in a
//    grid in the panel below the view (x 8 + 25 (k mod 12), y 152 + 6
//    (k div 12), first sprite 0);
//  - the shared "CP/PARTS.PNL" (111 sprites of 2 x 1 pixels of colour 9),
//    the craft's "CP/<set>.PNL" (3 sprites of colour 4), the replay set
//    "CP/CAMERAP.PNL" (38 sprites of colour 6);
//  - the replay screens "CP/FILM.VRF" (320 x 123 at row 8) and
//    "CP/CAMERA.VRF" (320 x 135 at row 17), pictures of colour 23 and 24.
// Every view file's cockpit palette has colour i = (4 i, 4 i + 1, 4 i + 2).
void AddDosCockpit(FileTree* tree, const std::string& cockpit, const std::string& set);
// A view file: a full-frame picture of colour `colour` (transparent colour
// 253 where `open` says), `rows` mask rows of `row`, and the palette.
std::vector<uint8_t> DosViewFile(uint8_t colour, int open_left, int open_top, int open_width, int open_height,
                                 int rows, const std::vector<uint8_t>& row);

// The proving ground's gate models, as the course draws and tests them
// (sizes in world units; a model unit is half a world unit). Each part is
// one LOD set of blocks in the object's own axes (mesh type 0x81, lit), the
// gate's opening across the model's x and y axes, its z axis through it:
//  - the gates (slots 110 .. 117): part 0 a base block 1,920 wide below the
//    frames; parts 1, 2 and 3 three nested square frames, 1,920, 1,440 and
//    960 across with openings 480 narrower, 120 deep, of the lamp
//    material (their checkpoint colours add 13 active, 12 missed, 14
//    passed); parts 4 .. 9 the six guns, blocks 160 across beside the
//    outer frame;
//  - the finish gate (slot 109): the base and one frame (part 1) 1,920
//    across with an opening of 1,200.
// A part's box, the bounds of its mesh, is where the course tests the
// player's pass: a player who crosses a gate's plane through the nested
// frames' opening passes all three parts.
enum : uint8_t { kDosGateBaseMaterial = 4, kDosGateLampMaterial = 10, kDosGateGunMaterial = 6 };
enum : uint32_t { kDosGateFinishSlot = 109, kDosGateLastSlot = 117 };
std::vector<uint8_t> DosGateModel(bool edition93, bool finish);
// The palette indices a DOS flight draws material `material` (1 .. 39) in,
// from its shade ramp.
std::set<int> DosMaterialShades(int material);

// The flight of `mission` as a DOS edition's installation holds it (the
// 1994 one, or the 1993 one with `edition93`): the species library with
// the small model in every polygon slot of the edition's table that owns
// an archive entry and in the expansion craft's file, with the LOD sets and
// component tree leaves the slot's component table names (a bitmap set of
// two 9 x 7 sprites of colour 5 in the bitmap slots; the gate models in the
// course's slots 109 .. 117), the fonts and the
// palette, the flight's sounds, the player's cockpit "KESTRA" and the
// mission as "MISSION/FLIGHT1.KSI". The craft's cubes are unlit, one
// palette colour each (3 near, 5 in the other sets), or with `lit_craft`
// lit: each face takes the entry of its material's shade ramp (materials 3
// and 5) that the light on it picks, in the classic and the modern picture.
FileTree DosFlightInstallation(bool edition93, const MissionFile& mission, bool lit_craft = false);

// The special worlds' missions the DOS game installations hold beside the
// flight's mission, each made from FlightBattleMission:
//  - "SURFACE1" (second in the first craft's historic list): the fight over
//    the battle station's surface, the player's group starting 10,240
//    above it;
//  - "TRENCH1" (third): the same fight with the player's group starting in
//    the station's trench, 3,072 below the surface, halfway down its walls;
//  - "COURSE1" (the proving ground's first level): the player alone on the
//    course, a gate 48,128 up the world's y axis, on it, the next gate
//    64,512 up it and 6,144 to the right (along x) and the finish gate (two
//    minutes on the clock) as far to the left, each with its opening
//    across that axis, which the course's training craft climbs from its
//    launch (30,000 up it when the player takes the controls, 617 further
//    each 30th of a second).
// Each lies in the installation as "MISSION/<name>.KSI", the historic ones
// with a briefing "MISSION/<name>.BRF" (FlightBriefing).
extern const char kDosSurfaceMission[];  // "SURFACE1"
extern const char kDosTrenchMission[];   // "TRENCH1"
extern const char kDosCourseMission[];   // "COURSE1"
MissionFile DosSurfaceMission();
MissionFile DosTrenchMission();
MissionFile DosCourseMission();

// The 1994 installation a player can play through by hand: the opening
// films of Ks94Installation, the front end's screens (registration, main
// menu, pilot log, pilot selection, historic combat, briefing, debriefing,
// in-flight map, tour desk: dos_frontend_libraries.h), the mission library
// naming the flight's mission as the first craft's first historic mission
// with its briefing "MISSION/FLIGHT1.BRF" (FlightBriefing), the markers of
// the first three craft and tours ("SHIP1.KID" ... "TOUR3.KID"), the flight
// of DosFlightInstallation, and the special worlds' missions (above) in the
// historic list and the proving ground's level list. Without the transit films: the scenes of a
// missing film go on to where the film leads.
FileTree Ks94GameInstallation(const MissionFile& mission);
// The 1993 installation whose flight the DOS front end of a 1994
// installation flies: Ks93Installation with the mission library
// (RESOURCE/DMISSION.VRF), briefings and special worlds' missions of
// Ks94GameInstallation and the 1993 flight of DosFlightInstallation.
FileTree Ks93GameInstallation(const MissionFile& mission);

}  // namespace vantis_test
