// The DOS briefing room (scenes 110-112, 320x200): scene 111 briefs a
// historic-combat mission with Velisko, 112 a tour mission with Oruun (and,
// when the tour operation offers two, a choice between them), 110 is the
// same room without an officer. The mission's briefing plays page by page
// in the map viewport (dos94_briefmap.h) with its narration; the left door
// leads back (60 or 83), the right one on towards the flight (120 or 122).
// The room runs on the 1998 briefing's runtime record, narration, sounds
// and music (game98/frontend/brief_room.h).
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xrect.h"

struct BriefRuntime;

// The keyboard's focus grids: two rows of five, three with the choice.
extern const int16_t g_dos94BriefFocusX[10], g_dos94BriefFocusY[10];
extern const int16_t g_dos94BriefChoiceFocusX[15], g_dos94BriefChoiceFocusY[15];

// The entry of scenes 110-112: 1 when the room's tasks are on the stack.
int16_t Dos94_Brief(ShellContext* shell);

// The mission choice (0 A, 1 B) of a tour briefing: the operation's
// mission named from the tour's text, pilot byte 642 set, the narration
// stopped, the runtime reset to its defaults and the mission's briefing
// file read (`reload` 0 on the room's entry, 1 for a change of choice).
void Dos94Brief_LoadMissionChoice(int choice, int reload);
// Reads the briefing of g_shellMissionName into the runtime and applies
// the first page's layout; a file that cannot be opened or read leaves the
// defaults. 1 when read.
int Dos94Brief_LoadBriefingFile(void);

// The playback buttons: 0 / 1 previous / next page, 2 rewind, 3 stop,
// 4 play, 5 / 6 missions A / B.
void Dos94Brief_HandlePlayback(int id);
// Where a door leads from a scene: door 0 back (60 from 111, else 83),
// door 1 on (120 from 111, else 122).
int16_t Dos94Brief_DoorExit(int scene, int door);
// Takes a door: sets the exit code. The way to 83 resets the mission
// selections first; the way to 122 stores the chosen mission in the pilot
// file, and stays in the room (0) when that file cannot be written.
int Dos94Brief_TakeDoor(int door);
// The door hint's text: "Abort Mission" (door 0), "Enter Mission" (1), or
// for door 1, once the pilot file could not be written, "Pilot file not
// saved".
const char* Dos94Brief_HintText(int door);

// How the room's music ends by exit scene (flags of what is done to the
// patrol piece and the mission piece).
enum : int {
  DOS94_BRIEF_PATROL_FADE = 1,       // priority 0, fade to 0 over 300
  DOS94_BRIEF_PATROL_FADE_SHORT = 2,  // fade to 0 over 200
  DOS94_BRIEF_MISSION_FADE = 4,       // fade to 0 over 300
  DOS94_BRIEF_MISSION_RELEASE = 8,    // keep cleared, freed
};
// `mission_music`: the mission piece is the loaded "mission" music;
// `mission_once` / `patrol_once`: the piece plays exactly once.
int Dos94Brief_MusicPlan(int exit, int has_mission, int mission_music, int mission_once, int patrol_once);
// Closes the music by the exit scene (music on only).
void Dos94Brief_CloseMusic(void);

// The runtime the room plays (null while the room is closed), and its map
// viewport on the canvas.
BriefRuntime* Dos94Brief_Runtime(void);
VarnelRect Dos94Brief_Viewport(void);
