// The in-flight screen (scenes 360-362), opened while the flight is
// suspended: the map of the craft around the player (360), the mission's
// briefing texts page by page (361) and damage control with the repair
// order (362). "Exit" resumes the flight (scene 351). The live flight is
// read from the flight's object table; the briefing through the in-flight player
// on its own BriefRuntime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/frontend/brief_file.h"
#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xactor.h"

struct VarnelSound;

enum : int {
  INFLIGHT_SLOTS = 28,  // object slots that can show on the map
  INFLIGHT_SUBSYSTEMS = 8,
  INFLIGHT_ZOOM_LEVELS = 30,
  INFLIGHT_MAX_GROUPS = 16,
  INFLIGHT_GROUP_RECORD_SIZE = 148,
  INFLIGHT_HEADER_SIZE = 206,
};

// One object slot as the screen sees it.
struct InflightObjectView {
  uint8_t mapClass;  // the type's map icon class, 0: never shown
  uint8_t destroyed;
  uint8_t iff;
  uint8_t identified;
  int32_t x, y;  // flight units (256 per map unit)
  uint16_t flightGroup;
  uint8_t craftNumber;
  char cargo[16];
  int16_t statisticsCategory;  // of the craft's type (0..18), -1 unknown
  uint16_t distance;           // from the player, in hundredths
  uint8_t status;              // index into g_inflightCraftStatusText
};

// An object slot of the suspended flight (the first 28 of the object
// table, with their craft): 1 with `out` filled, 0 for a free slot or one
// past the map's (`out` cleared). The player's slot, subsystems and repair
// order (read when the screen opens) come from the player's flight state.
int InflightMap_ReadObject(int slot, InflightObjectView* out);
// The player's object slot, and the player's eight subsystems: health in
// percent and repair time left in seconds.
int InflightMap_PlayerSlot(void);
void InflightMap_ReadSubsystems(uint16_t health[INFLIGHT_SUBSYSTEMS], int16_t seconds[INFLIGHT_SUBSYSTEMS]);

extern const int16_t g_inflightMapZoomScales[INFLIGHT_ZOOM_LEVELS];
extern const char* const g_inflightViewTitles[3];
extern const char* const g_inflightSubsystemNames[INFLIGHT_SUBSYSTEMS];
extern const char* const g_inflightCraftStatusText[9];
extern const uint8_t g_inflightCargoHudShipIds[5];

extern int16_t g_inflightViewMode;  // 0 map, 1 briefing, 2 damage control
extern int16_t g_inflightMapPreferencesInitialized;
extern int16_t g_inflightMapZoomLevel;
extern int16_t g_inflightMapScaleX, g_inflightMapScaleY;
extern int32_t g_inflightMapCenterX, g_inflightMapCenterY;
extern int16_t g_inflightRepairSelectionIndex;
extern int16_t g_inflightMapSelectedShipIndex;  // among the visible objects, -1 none
extern int16_t g_inflightShipDetailsIndexPlusOne;
extern int16_t g_inflightMapShipCount;
extern int16_t g_inflightRepairDragActive;
extern int16_t g_inflightFocusIndex;
// The order the flight repairs the player's subsystems in (written here).
extern uint8_t g_inflightRepairOrder[INFLIGHT_SUBSYSTEMS];
extern uint8_t g_inflightMissionHeader[INFLIGHT_HEADER_SIZE];
extern uint8_t g_inflightMapFlightGroups[INFLIGHT_MAX_GROUPS][INFLIGHT_GROUP_RECORD_SIZE];
extern int16_t g_inflightMapFlightGroupCount;
extern BriefRuntime* g_inflightMapState;

// What every opening of an in-flight screen does before its own layout:
// no selection, details or drag; the view; the zoom, centre and repair
// selection set on the first opening only; the focus at 8; `runtime`
// (cleared) becomes the map state with the mission's records and briefing
// on page 0; the visible craft counted, the player's selected and centred;
// the flight's repair order read, pending repairs first.
void InflightMap_PrepareOpening(BriefRuntime* runtime, int view);

// Objects: visible when their class is not 0 and they are not destroyed;
// slots above 27 never are. Visible objects are numbered in slot order.
int InflightMap_IsObjectVisible(int slot);
int InflightMap_CountVisible(void);
int InflightMap_VisibleIndexToObject(int index);  // the slot, or -1
int InflightMap_HasCargoReadout(int slot);

// Map units to the screen and back, around the map centre at the current
// scales. The way back is the exact inverse at every zoom level.
void InflightMap_MapToScreen(const VarnelRect* rect, int32_t x, int32_t y, int* screen_x, int* screen_y);
void InflightMap_ScreenToMap(const VarnelRect* rect, int screen_x, int screen_y, int32_t* x, int32_t* y);
// An object's map position (y mirrored).
void InflightMap_ObjectMapPosition(const InflightObjectView* object, int32_t* x, int32_t* y);
// The visible object nearest a screen point within 12 pixels: 1 and its
// visible index.
int InflightMap_FindShipOnScreen(const VarnelRect* rect, int screen_x, int screen_y, int* index);
// Selects the player's craft and centres the map on it.
void InflightMap_SelectPlayerShip(void);
// Centres the map on the selected craft (the selection label's click in
// the map view); nothing without one.
void InflightMap_CentreOnSelectedShip(void);

// Map buttons: 6 up, 7 left, 8 right, 9 down, 10 zoom (in with the first
// mouse button, out with the second); 4 / 5 previous / next craft.
void InflightMap_MapButton(int id, int second_button);
void InflightMap_SetZoomLevel(int level);  // clamped to 0..29

// Repairs: unfinished repairs first (both groups keep their order); the
// selected row dragged to a row; "Sooner" / "Later" swap with the neighbour.
void InflightMap_OrderPendingRepairsFirst(void);
void InflightMap_DragRepairTo(int row);
void InflightMap_RepairSooner(void);
void InflightMap_RepairLater(void);
// The repair row under a pointer y inside the damage panel: -1 above the
// list, 8 below it.
int InflightMap_RepairRowAt(int y);

// The mission file's header and flight-group records: at most 16 groups,
// and only whole records inside the file. Returns the number of groups.
int InflightMap_ParseMissionRecords(const uint8_t* bytes, size_t size);
int InflightMap_LoadMissionRecords(const char* mission_name);
// The selection label of the current view.
void InflightMap_SelectionLabel(char* out, size_t capacity);
// The details panel's first line for a visible object.
void InflightMap_DetailsName(int index, char* out, size_t capacity);

// The details panel's lines for a visible object: the category's
// abbreviation and the name, the cargo readout (has_cargo), the distance
// and the status. 0 when the index is not a visible object.
struct InflightDetails {
  char first[64];
  char abbreviation[8];
  int has_cargo;
  char cargo[24];
  char distance[24];
  const char* status;
  uint8_t iff;
  uint8_t mapClass;
};
int InflightMap_Details(int index, InflightDetails* out);
// "K-R" .. "D-V" for categories 0..17, "INT" for 18, "???" otherwise.
const char* InflightMap_CraftAbbreviation(int category);

// Briefing view: pages 1..P-1 wrapping (page 0 with a single page).
void InflightMap_StepBriefingPage(int direction);
void InflightMap_SelectBriefingPage(int page);
// View buttons 1 / 2: the previous / next view, wrapping.
void InflightMap_SwitchView(int direction);

// A press-and-hold button: a press arms it; each drag event inside counts
// and fires from the fourth count on; leaving it resets the count; a
// release inside fires once when fewer than five counts were reached.
enum InflightMouseEvent { INFLIGHT_PRESS = 1, INFLIGHT_DRAG = 2, INFLIGHT_RELEASE = 3 };
struct InflightRepeat {
  int16_t armed;
  int16_t count;
  int16_t second_button;
};
int InflightMap_RepeatEvent(InflightRepeat* repeat, int event, int inside, int second_button);

// Keyboard focus. The shared focus tables (320x200 positions, row by row:
// the map view four rows of six, the briefing view one row of four, damage
// control five rows of four) decide where an arrow key moves the focus; each
// cell puts the pointer in the middle of the 640x480 control standing where
// that cell does.
extern const int16_t g_inflightMapFocusX[24], g_inflightMapFocusY[24];
extern const int16_t g_inflightBriefingFocusX[4], g_inflightBriefingFocusY[4];
extern const int16_t g_inflightDamageFocusX[20], g_inflightDamageFocusY[20];
// Moves the focus over the current view's grid with an arrow key (a focus
// outside that grid starts from its first cell) and gives the pointer
// position of the cell reached: 1, or 0 for any other key.
int InflightMap_MoveFocus(uint16_t key, int16_t* x, int16_t* y);

// The screen's music piece ("patrol", kept across screens at group level
// 128) carries this user function: the briefing room's steering of a second
// piece, which acts only in the historic-combat briefing (scene 111), never
// in this screen. It takes the place of any function the piece brought
// from another screen.
void InflightUI_user_Music(VarnelSound* music, int32_t view_time);

// Draws an animation frame at a point (the image's own offsets apply); with
// a colour (0..255) as a silhouette in it.
void InflightMap_DrawFrame(VarnelActor* anim, int frame, int x, int y, int colour = -1);
// The screen's music: "patrol", found among the loaded music or loaded from
// the in-flight music library, kept across screens (music on only). Going
// back to the flight leaves it playing.
void InflightUI_OpenMusic(void);
// The screen's finish with a screen's own release: effects refreshed, keys
// no longer buttons, no view update, erasing back on, the pointer hidden;
// leaving with an exit set (back to the flight) it fades out first.
KsFilmFinish InflightUI_FinishWith(void (*release)(KsViewContinuation*));

void InflightUI_Show(ShellContext* shell);
void InflightUI_UpdateView(int32_t view_time);
void InflightUI_DrawViewport(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                             int16_t y, int16_t refresh);
