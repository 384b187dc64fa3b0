// The briefing room (scenes 110-112): the room film with its officer, the
// animated mission briefing in the middle, the playback buttons below and
// two doors, back and to the launch. Scene 111 is the historic-combat
// briefing, 112 the tour briefing (with a choice of two missions when the
// operation offers one), 110 the room without an officer. The launch door
// builds the flight's pilot roster, writes the pilot file and leaves to the
// launch film of the mission's craft.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/frontend/brief_file.h"
#include "port/session/frontend.h"
#include "varnel/xactor.h"

struct VarnelFilm;
struct VarnelResFile;
struct VarnelSound;

extern BriefRuntime* g_briefingRuntime;
extern int16_t g_briefingHasMissionChoice;
extern int16_t g_briefingRequestedNarrationPage;  // asked for by a text in area 1, -1 none
extern int16_t g_briefingLoadedNarrationPage;     // whose sound is loaded, -1 none
extern VarnelSound* g_briefingNarrationSound;
extern int16_t g_briefingSelectedIconPlusOne;  // 0: none
extern int16_t g_briefingFocusIndex;

// The officers' frames: per frame {talking, talking successor + 1}.
extern const uint8_t g_briefingOruunAnimationSteps[45][2];
extern const uint8_t g_briefingVeliskoAnimationSteps[55][2];

enum : int16_t {
  BRIEF_EXIT_COMBAT_ROOM = 60,
  BRIEF_EXIT_CONCOURSE = 83,
  BRIEF_EXIT_COMBAT_LAUNCH = 120,
  BRIEF_EXIT_TOUR_LAUNCH = 122,
};

// The exit a door click asks for: door 0 (left, back) or 1 (right, launch).
int16_t BriefRoom_DoorExit(int scene, int door);
// The launch film of a launch exit (120 or 122) by mission craft 0..3; 0
// for anything else.
int16_t BriefRoom_LaunchScene(int exit, int craft);
// Takes the launch door: exit 122 first stores the chosen mission and writes
// the pilot file once, then the roster is built and the pilot file written.
// Returns the launch film's scene, or 0 when the pilot file could not be
// written: the room then stays open and the message says why.
int16_t BriefRoom_Launch(int exit, char* message, size_t capacity);

// The officer's next frame of `count` (steps as above): only page 0
// animates while playing; a talking officer follows the talking successor,
// a silent one steps on past the talking frames; the last frame returns to
// 0. Stopped on page 0 the frame holds; other pages rest on frame 0.
int BriefRoom_OfficerNextFrame(const uint8_t (*steps)[2], int count, int frame, int playing, int page, int talking);

// The playback buttons: 0 / 1 previous / next page, 2 rewind, 3 stop,
// 4 play, 5 / 6 missions A / B (with a choice), 7 pilot log, 8 medals.
void BriefRoom_HandlePlaybackButton(int id);
// The label of buttons 5..8 ("Mission A" / "Mission B" with a choice, else
// "Medals" / "Log"); null for the others.
const char* BriefRoom_ButtonLabel(int id, int has_choice);
// Draws playback button `id` (0..8) when `redraw` is set: its animation
// (from the room library) in its pressed or released frame, and for ids
// above 4 its label, 4 pixels above the centre of `rect`.
void BriefRoom_DrawPlaybackButton(int id, const VarnelRect* rect, const VarnelRect* clip, int pressed, int redraw);
// The label below the buttons: the door hint of door 0 or 1 ("Abort
// Mission" / "Enter Mission", font 2), else "Page %d of %d" (font 0).
void BriefRoom_DrawLabel(int hint_door);
// The button under a point, -1 none (ids 5 / 6 with a choice, 8 / 7 without).
int BriefRoom_ButtonAt(int x, int y, int has_choice);

// "talk/oruun/NAME.pNN" (scene 112) or "talk/velisko/NAME.pNN", the name up
// to its first ".": 1, or 0 when it does not fit.
int BriefRoom_NarrationPath(int scene, const char* mission, int page, char* out, size_t capacity);
// Frees the playing narration and loads and starts the requested page's
// (nothing when the file is missing): 1 when a narration plays.
int BriefRoom_LoadNarration(void);
// Names the current mission (g_shellMissionName) from string `mission` of
// the missions library's "tour%d" text for the pilot's tour; an empty name
// when the text or the string is missing.
void BriefRoom_NameTourMission(int mission);
// Whether the mission library the tour's missions are named from opens: 1,
// or 0 with why in `failure`.
struct ShellLibraryFailure;
int BriefRoom_TourMissionsOpen(ShellLibraryFailure* failure);
// The tour operation's mission A or B: stores the choice, names the mission
// from the missions library's "tour%d" text and loads its briefing.
int BriefRoom_LoadMissionChoice(int choice);

// A click on the map: while stopped, selects the icon under the point or
// clears the selection; while playing, nothing.
void BriefRoom_ApplyMapSelection(int x, int y);

// The room's music. The main piece ("patrol"; "wrkmarch" in the tour
// briefing) plays at 95 in group level 128. In the historic-combat room a
// piece left playing by the flight becomes the second piece: "adrift" shares
// its parts with the main piece, which is scanned to where "adrift" is;
// "mission" hands over to the main piece at its next trigger.
struct BriefMusicState {
  int16_t group_level;  // lowered while the second piece nears its end
  int16_t scene;
  int16_t second_is_mission;
  VarnelSound* main;
  VarnelSound* second;  // null: none
  VarnelFilm* film;
};
extern BriefMusicState g_briefMusicState;

// The interactive music's wait for the main piece's first tick gives up
// after this many frames: a piece that never ticks must not hold the room.
enum : int32_t { BRIEF_MUSIC_WAIT_FRAMES = 300 };

// Nothing while music is off. May push the tick wait (above the view):
// 1 when it did (the wait then finishes the music's setup and starts the
// room's effects and ambience), else 0.
int BriefRoom_OpenMusic(VarnelResFile* library, VarnelFilm* film);
// With the interactive music system and the main piece not yet at a tick,
// pushes the wait that finishes the music's setup once it is: 1, else 0.
int BriefRoom_WaitForTick(VarnelFilm* film);
// The main piece's user function: in the historic-combat room, steers the
// second piece by how far it has played (its parameter 7).
void BriefRoom_user_Music(VarnelSound* music, int32_t view_time);
// Frees the pieces, except that leaving for the combat room keeps the
// "mission" piece handing over to a main piece that is not yet playing.
void BriefRoom_CloseMusic(void);

// The officer's rectangle is saved from the canvas once the map has drawn
// and put back by an actor above it, so that nothing drawn in between
// covers the officer. The buffer holds 26,624 pixels.
enum : int32_t { BRIEF_OFFICER_REGION_BYTES = 0x6800 };
// 1: the buffer was last copied back to the canvas; 0: last saved.
int BriefRoom_OfficerRegionRestored(void);
// Copies in the direction the change of flag asks for; nothing when unchanged.
void BriefRoom_SetOfficerRegionRestored(int restored);
void BriefRoom_draw_OfficerRegion(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                  int16_t y, int16_t refresh);

// The room's effects: loads 31, 32, 36 and 38 (effects on) and forgets the
// typing loop. Actions (effects on): 1 door open, 2 door close, 3
// highlight, 4 start the typing loop unless it runs, 5 stop it, 6 the
// frame's tick: the loop stops unless asked for since the last tick.
void BriefRoom_LoadUiSounds(void);
void BriefRoom_HandleSoundAction(int action);
extern int16_t g_briefingTextSoundRequested;
extern int16_t g_briefingTextSoundActive;

// What a briefing room (this one or the DOS room) sets up on entry: no
// narration asked for or loaded, no craft picked, mission A, the focus on
// its tenth cell and the pointer at (298, 104).
void BriefRoom_ResetSharedState(void);
void BriefRoom_Brief(ShellContext* shell);
void BriefRoom_end_View(int32_t view_time);
void BriefRoom_user_Text(VarnelActor* actor, int32_t view_time);
void BriefRoom_draw_Text(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                         int16_t y, int16_t refresh);
void BriefRoom_user_Door(VarnelActor* actor, int32_t view_time);
void BriefRoom_user_Officer(VarnelActor* actor, int32_t view_time);
