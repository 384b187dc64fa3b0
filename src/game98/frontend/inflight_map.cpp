/*
 * Runs a three-view screen over a flight in progress: a map of its objects, the mission's briefing
 * pages and a reorderable repair list. InflightUI_Show builds the scene and installs
 * InflightUI_UpdateView, which turns keys and mouse into changes of the g_inflight globals and
 * then refreshes one full-screen actor; that actor's draw function repaints the current view and
 * the side panel from the same globals. Craft are selected by their rank among the visible
 * objects, not by table slot, so each use walks the object table again. InflightMap_PrepareOpening
 * has to run before drawing or input, since it fills the runtime that g_inflightMapState points
 * to, and Release drops both together.
 */
#include "game98/frontend/inflight_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game98/frontend/brief_draw.h"
#include "game98/frontend/brief_player.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/flight/mission/species.h"
#include "game98/sound/soundext.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/log.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfile.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"

// Scales are in 256ths of a screen pixel per map unit, ordered from far to near. Level 10 is 16,
// so 16 map units make one pixel; level 25 is 256, one pixel per unit.
const int16_t g_inflightMapZoomScales[INFLIGHT_ZOOM_LEVELS] = {4,  5,  6,  7,  8,   9,   10,  11,  12,  14,
                                                                16, 18, 20, 24, 28,  32,  38,  44,  52,  60,
                                                                70, 82, 96, 128, 192, 256, 512, 1024, 2048, 3072};
const char* const g_inflightViewTitles[3] = {"Inflight Map", "Inflight Briefing", "Inflight Damage Control"};
const char* const g_inflightSubsystemNames[INFLIGHT_SUBSYSTEMS] = {
    "Auto-Ejection System", "Hyperdrive",       "Cannons",           "Flight Control System",
    "Engine Power",         "Targeting System", "Shields (Fwd/Rear)", "Missile Launchers"};
// Indexed by the object's status byte. Each text is padded to eight characters, and entry 4 is
// blank.
const char* const g_inflightCraftStatusText[9] = {"      OK", " STOPPED", "DISABLED", "CAPTURED", "        ",
                                                   "  HOMING", "SHLDS DN", "HULL DMG", " WAITING"};
// Map classes whose details show a cargo line; these are mapClass values, not object types.
const uint8_t g_inflightCargoHudShipIds[5] = {8, 9, 11, 12, 15};

// The cells form 4 rows of 6, and neighbouring cells repeat a position where one control covers
// several of them. A position used here also needs an entry in kFocusTargets, or
// InflightMap_MoveFocus cannot place the pointer.
const int16_t g_inflightMapFocusX[24] = {52,  128, 128, 200, 200, 200, 280, 280, 280, 280, 280, 280,
                                          265, 265, 265, 300, 300, 300, 280, 280, 280, 280, 280, 280};
const int16_t g_inflightMapFocusY[24] = {8,   8,   8,   8,   8,   8,   105, 105, 105, 105, 105, 105,
                                          118, 118, 118, 118, 118, 118, 133, 133, 133, 133, 133, 133};
const int16_t g_inflightBriefingFocusX[4] = {52, 128, 128, 200};
const int16_t g_inflightBriefingFocusY[4] = {8, 8, 8, 8};
// Five rows of four: the title bar first, then one position for each of the first four repair
// rows, repeated across its row.
const int16_t g_inflightDamageFocusX[20] = {52,  128, 128, 200, 123, 123, 123, 123, 123, 123,
                                             123, 123, 123, 123, 123, 123, 123, 123, 123, 123};
const int16_t g_inflightDamageFocusY[20] = {8,  8,  8,  8,  50, 50, 50, 50, 62, 62,
                                             62, 62, 74, 74, 74, 74, 86, 86, 86, 86};

// 0 is the map, 1 the briefing and 2 damage control; it also indexes g_inflightViewTitles.
int16_t g_inflightViewMode;
// Set at the first opening and left set, so the zoom level and the selected repair row carry over
// to later openings.
int16_t g_inflightMapPreferencesInitialized;
int16_t g_inflightMapZoomLevel = 10;
int16_t g_inflightMapScaleX = 16, g_inflightMapScaleY = 16;
// In map units, which are object coordinates divided by 256 with y turned over, as
// InflightMap_ObjectMapPosition makes them.
int32_t g_inflightMapCenterX, g_inflightMapCenterY;
// A row of g_inflightRepairOrder, not a subsystem number; the subsystem is the value stored in
// that row.
int16_t g_inflightRepairSelectionIndex;
// Rank among the visible objects in slot order, or -1 for none. InflightMap_VisibleIndexToObject
// turns it into a slot.
int16_t g_inflightMapSelectedShipIndex = -1;
// The same rank plus one, so that 0 can mean that no details are shown.
int16_t g_inflightShipDetailsIndexPlusOne;
// Counted when the screen is prepared, and used for the "of N" in the selection label.
int16_t g_inflightMapShipCount;
int16_t g_inflightRepairDragActive;
int16_t g_inflightFocusIndex = 8;
// A permutation of the eight subsystem numbers, first row first. The functions here change it by
// exchanging or shifting entries, so no subsystem is lost or doubled.
uint8_t g_inflightRepairOrder[INFLIGHT_SUBSYSTEMS] = {0, 1, 2, 3, 4, 5, 6, 7};
uint8_t g_inflightMissionHeader[INFLIGHT_HEADER_SIZE];
uint8_t g_inflightMapFlightGroups[INFLIGHT_MAX_GROUPS][INFLIGHT_GROUP_RECORD_SIZE];
int16_t g_inflightMapFlightGroupCount;
// Points at a runtime owned elsewhere (s_scene.runtime when InflightUI_Show opens the screen). It
// is null after Release, which is why its users test it.
BriefRuntime* g_inflightMapState;

namespace {

// Exclusive limit in pixels: a craft 11 pixels away is picked, one 12 away is not.
constexpr int kPickRadius = 12;
// Row geometry measured from the top of the viewport, shared by DrawDamage and
// InflightMap_RepairRowAt so that the rows drawn and the rows hit agree.
constexpr int kRepairTop = 24, kRepairRowHeight = 22;
// Rectangles are given as top, left, bottom, right. The middle of this one is x = 25 + 421 / 2 =
// 235 and y = 71 + 327 / 2 = 234, the point written out as (235, 234) in the drag code; moving the
// viewport means changing those numbers too.
const VarnelRect kViewport = {71, 25, 398, 446};
const VarnelRect kPanel = {95, 491, 453, 628};
const VarnelRect kExit = {450, 505, 470, 625};
// The bottom bar's inputs are placed from the screen's bottom edge (their
// rectangles 13 to 33 from it): below the viewport, beside "Exit".
const VarnelRect kSelectionLabel = {447, 120, 467, 380};
const VarnelRect kPreviousItem = {447, 95, 467, 115}, kNextItem = {447, 385, 467, 405};

bool ReadObject(int slot, InflightObjectView* out) { return InflightMap_ReadObject(slot, out) != 0; }

// What one opening of the screen holds. The runtime is owned through its pointer, and the icon,
// radar and star actors are freed by Release; the library, film, viewport and picture pointers are
// merely forgotten there.
struct Scene {
  std::unique_ptr<BriefRuntime> runtime;
  VarnelResFile* library;
  VarnelFilm* film;
  VarnelActor* viewport;
  VarnelActor* picture;  // the screen's picture ("inflight"), drawn once
  BriefDrawAssets assets;
};
Scene s_scene;

// Left and top edges are inside, right and bottom edges outside, so rectangles that share an edge
// do not both claim a pixel.
bool In(const VarnelRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Gives back everything in s_scene. InflightUI_Show also calls it with a null state, before
// building a scene and when the library is missing; the pointer is then left as it is.
void Release(KsViewContinuation* state) {
  xio_Clear_Key_Buttons();
  // The screen's end hides the pointer it showed, on the way back to the
  // flight as much as anywhere.
  if (state && xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  // HiddenAnim took these actors out of the actor system, so freeing them falls to this code.
  for (VarnelActor* icons : s_scene.assets.icons)
    if (icons) xactor_Free_Actor(icons);
  if (s_scene.assets.radar) xactor_Free_Actor(s_scene.assets.radar);
  if (s_scene.assets.stars) xactor_Free_Actor(s_scene.assets.stars);
  s_scene.runtime.reset();
  // Cleared along with the runtime it pointed to, or the drawing and page functions would go on
  // reading freed memory.
  g_inflightMapState = nullptr;
  // With every pointer back to null, a second Release finds nothing left to free.
  s_scene = Scene{};
}

// The screen's finish: effects refreshed, keys no longer buttons, no view
// update, erasing back on, the pointer hidden (the music plays on). Leaving
// with an exit set (back to the flight) the screen fades out first; the
// finish ends on the step after the fade.
VarnelTaskStepResult Finish(KsViewContinuation* state) {
  // Step 0 does the work. The call after the fade's wait arrives with step 1 and ends here, so the
  // cleanup is not done twice.
  if (state->step != 0) return VARNEL_TASK_DONE;
  state->step = 1;
  KsViewContinuation_RefreshSfx(KS_SFX_RESET);
  xio_Clear_Key_Buttons();
  xview_Clear_View_Update_Function();
  xview_Enable_All_View_Erase();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (!xerror_Is_Varnel_Exit()) return VARNEL_TASK_DONE;
  shellext_Sudden_Scene_Fade();
  return VARNEL_TASK_WAIT;
}

// Built during static initialisation, which works because InflightUI_FinishWith just stores
// constants and function pointers and reads no other global.
const KsFilmFinish kFinish = InflightUI_FinishWith(Release);

// Loads an animation whose frames are drawn by hand through InflightMap_DrawFrame. It may return
// null, which that function accepts; otherwise the caller must free the actor, as Release does.
VarnelActor* HiddenAnim(VarnelResFile* library, const char* name) {
  if (!library) return nullptr;
  VarnelRect frame;
  xrect_Max_Rect(&frame);
  VarnelActor* actor = xactanim_Res_Anim_Actor(library, name, &frame, 0, 0, 0);
  // Drawn by the viewport, not by the view.
  if (actor) xactor_Free_Actor_From_System(actor);
  return actor;
}

void DrawCentred(VarnelActor* anim, int frame, int x, int y, int colour = -1) {
  InflightMap_DrawFrame(anim, frame, x, y, colour);
}

}  // namespace

// Pairs the Finish above with a release function of the caller's choice, so that different state
// can be freed behind the same ending. Fields not set here stay zero.
KsFilmFinish InflightUI_FinishWith(void (*release)(KsViewContinuation*)) {
  KsFilmFinish f = {};
  f.first_preset = -1;
  f.view_preset = -1;
  f.finish = Finish;
  f.release = release;
  return f;
}

// Draws nothing for a null animation, a frame out of range or a frame without an image. Callers
// work out frame numbers by arithmetic and lean on these checks. A colour of 0 or more draws the
// frame in that colour, and -1 leaves its own.
void InflightMap_DrawFrame(VarnelActor* anim, int frame, int x, int y, int colour) {
  if (!anim || frame < 0 || frame >= anim->frame_count) return;
  VarnelHandle image = xactor_Get_Actor_Array_Data(anim, (int16_t)frame);
  if (image <= 0) return;
  // The two calls order their arguments differently: the coloured one takes the colour between x
  // and y.
  if (colour >= 0)
    xactdelt_Draw_Color_Clipped_Delta(image, (int16_t)x, (int16_t)colour, (int16_t)y, 0);
  else
    xactdelt_Draw_Clipped_Delta(image, (int16_t)x, (int16_t)y, 0);
}

// Uses the piece already in memory if there is one and opens the music library just when there is
// not. With music turned off, or the piece not to be found, it returns without changing anything.
void InflightUI_OpenMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* music = xsound_Find_Gmid("patrol");
  if (!music) {
    VarnelResFile* library = shellext_OpenLibrary("ifmusic.vrf");
    if (library) {
      music = xsound_Res_Music(library, "patrol");
      xres_Close_Resource(library);
    }
  }
  if (!music) return;
  // A piece that is already playing is left to run, so reopening the screen does not start a
  // second copy over the first.
  if (soundext_Count_Resource_Instances(music) == 0) soundext_Start_Resource_Sound(music);
  soundext_FadeVolume(music, 95, 300);
  soundext_SetGroup(music, 128);
  xsound_Set_Sound_Keep(music);
  xsound_Set_Sound_User_Function(music, InflightUI_user_Music);
}

namespace {

// The viewport actor covers the whole screen, so one refresh also redraws the panel, title and
// labels. Before the scene is built there is no actor and this does nothing, which lets the map
// functions run without a screen.
void RedrawViewport() {
  if (s_scene.viewport) xactor_Refresh_Actor(s_scene.viewport);
}

}  // namespace

void InflightUI_user_Music(VarnelSound* music, int32_t view_time) {
  // Only the historic-combat briefing steers a second piece through the
  // main one, and this screen is never that scene.
  if (shellext_Get_Cur_Scene() == 111) BriefRoom_user_Music(music, view_time);
}

int InflightMap_PlayerSlot(void) { return (int)g_playerFlightState.slot; }

// Both arrays are indexed by subsystem number, the value held in a repair row. A health of 100 or
// more shows as "OK" and 0 as "Out"; a time of 0 or less means no repair is pending.
void InflightMap_ReadSubsystems(uint16_t health[INFLIGHT_SUBSYSTEMS], int16_t seconds[INFLIGHT_SUBSYSTEMS]) {
  const KsPlayerFlightState& player = g_playerFlightState;
  static_assert(sizeof player.subsystemHealth == INFLIGHT_SUBSYSTEMS * sizeof *health, "one health per subsystem");
  static_assert(sizeof player.repairTimers == INFLIGHT_SUBSYSTEMS * sizeof *seconds, "one timer per subsystem");
  std::memcpy(health, player.subsystemHealth, sizeof player.subsystemHealth);
  std::memcpy(seconds, player.repairTimers, sizeof player.repairTimers);
}

// Takes a snapshot of one table slot. The view is cleared first, so after a 0 result, or for an
// object without craft state, the unset fields hold their defaults and not the previous object's
// values.
int InflightMap_ReadObject(int slot, InflightObjectView* out) {
  *out = InflightObjectView{};
  // The range test comes first, so callers can pass on the -1 that
  // InflightMap_VisibleIndexToObject gives for no craft.
  if (slot < 0 || slot >= INFLIGHT_SLOTS || g_objectTable[slot].type == 0) return 0;
  const KsFlightObject& o = g_objectTable[slot];
  // A type beyond the class table gets class 0, which the map treats as nothing to show.
  out->mapClass = o.type < SPECIES_TYPES ? g_objectTypeHudShipIds[o.type] : 0;
  out->iff = o.iff;
  out->x = o.x, out->y = o.y;
  if (const KsCraftState* craft = static_cast<const KsCraftState*>(o.state)) {
    out->destroyed = craft->craftStatus == 3 || craft->craftStatus == 4;  // dying or exploded
    out->flightGroup = craft->flightGroup;
    out->craftNumber = craft->ordinal;
    out->identified = craft->identified;
    std::memcpy(out->cargo, craft->name, sizeof out->cargo);
    // The copy takes a fixed number of bytes whether or not the text ended within them, so the
    // last byte is made the terminator.
    out->cargo[sizeof out->cargo - 1] = '\0';
  }
  out->statisticsCategory = (int16_t)spec_getstatisticscategory(o.type);
  out->distance = g_missionRuntimeState.craftDistance[slot];
  out->status = g_missionRuntimeState.craftStatusByte[slot];
  return 1;
}

// Resets the selection, then loads the mission's data into the runtime and selects the player's
// craft. With a null runtime just the selection, view, focus and first-time settings are set.
void InflightMap_PrepareOpening(BriefRuntime* runtime, int view) {
  g_inflightMapSelectedShipIndex = -1;
  g_inflightShipDetailsIndexPlusOne = 0;
  g_inflightRepairDragActive = 0;
  g_inflightViewMode = (int16_t)view;
  if (!g_inflightMapPreferencesInitialized) {
    g_inflightMapPreferencesInitialized = 1;
    g_inflightRepairSelectionIndex = 0;
    InflightMap_SetZoomLevel(10);
    g_inflightMapCenterX = g_inflightMapCenterY = 0;
  }
  // In the map's grid, cell 8 is (280, 105), the "Up" button.
  g_inflightFocusIndex = 8;
  g_inflightMapState = runtime;
  if (!runtime) return;
  // InflightUI_Show allocates the runtime without setting its contents, so this is where they get
  // their first values. It also requires BriefRuntime to stay plain data that may be zeroed
  // bytewise.
  std::memset(runtime, 0, sizeof(BriefRuntime));
  BriefPlayer_InflightInit(runtime);
  InflightMap_LoadMissionRecords(g_shellMissionName);
  BriefFile_LoadDisplayMap(g_shellMissionName, runtime);
  // Has to follow the init and load calls, which are given the runtime to fill; page 0 is the page
  // the map view uses.
  BriefPlayer_InflightApplyLayout(runtime, runtime->pageLayout[0]);
  BriefPlayer_InflightRewindPage(runtime, runtime->currentPage);
  g_inflightMapShipCount = (int16_t)InflightMap_CountVisible();
  // Replaces the centre kept from the last opening if the player's craft is visible; otherwise
  // that centre stays and nothing is selected.
  InflightMap_SelectPlayerShip();
  static_assert(sizeof g_playerFlightState.repairOrder == sizeof g_inflightRepairOrder, "the same eight places");
  std::memcpy(g_inflightRepairOrder, g_playerFlightState.repairOrder, sizeof g_inflightRepairOrder);
  // Works on the order just copied from the player's state, so it must come after the copy.
  InflightMap_OrderPendingRepairsFirst();
}

// Visible means the slot is in use, has a map class and is not destroyed.
// InflightMap_FindShipOnScreen, InflightMap_SelectPlayerShip and DrawMap repeat this test inline;
// if one of them changes alone, the same rank will mean different craft in different places.
int InflightMap_IsObjectVisible(int slot) {
  InflightObjectView o;
  return ReadObject(slot, &o) && o.mapClass != 0 && !o.destroyed;
}

int InflightMap_CountVisible(void) {
  int n = 0;
  // The result is exactly 0 or 1, so it can be summed.
  for (int slot = 0; slot < INFLIGHT_SLOTS; ++slot) n += InflightMap_IsObjectVisible(slot);
  return n;
}

// Counts down through the visible slots: with slots 2, 5 and 9 visible, index 1 gives 5 and index
// 3 gives -1. As the index is a rank, it comes to mean another craft once an earlier one stops
// being visible.
int InflightMap_VisibleIndexToObject(int index) {
  if (index < 0) return -1;
  for (int slot = 0; slot < INFLIGHT_SLOTS; ++slot)
    if (InflightMap_IsObjectVisible(slot) && index-- == 0) return slot;
  return -1;
}

int InflightMap_HasCargoReadout(int slot) {
  InflightObjectView o;
  if (!ReadObject(slot, &o)) return 0;
  return std::find(std::begin(g_inflightCargoHudShipIds), std::end(g_inflightCargoHudShipIds), o.mapClass) !=
         std::end(g_inflightCargoHudShipIds);
}

// Projects map units to pixels around the middle of the rectangle. In the viewport at scale 16, a
// point 160 units right of the map's centre lands 160 * 16 / 256 = 10 pixels right of the middle,
// at x = 245. The product is taken in 64 bits because scales reach 3072.
void InflightMap_MapToScreen(const VarnelRect* rect, int32_t x, int32_t y, int* screen_x, int* screen_y) {
  *screen_x = rect->left + ((rect->right - rect->left) >> 1) +
              (int)((int64_t)(x - g_inflightMapCenterX) * g_inflightMapScaleX / 256);
  *screen_y = rect->top + ((rect->bottom - rect->top) >> 1) +
              (int)((int64_t)(y - g_inflightMapCenterY) * g_inflightMapScaleY / 256);
}

// Turns pixels back into whole map units: at scale 16, 10 pixels right of the middle is 10 * 256 /
// 16 = 160 units. At scale 3072 one unit covers 12 pixels, so smaller offsets come out as the
// centre itself.
void InflightMap_ScreenToMap(const VarnelRect* rect, int screen_x, int screen_y, int32_t* x, int32_t* y) {
  // The exact inverse of the projection at every scale. Factors that stop
  // at 4,096 for the top zoom levels do not undo scales of 512 to 3,072, and
  // would re-centre on (or pick) the wrong point there.
  const int sx = std::max<int>(g_inflightMapScaleX, 1), sy = std::max<int>(g_inflightMapScaleY, 1);
  *x = g_inflightMapCenterX + (int32_t)((int64_t)(screen_x - rect->left - ((rect->right - rect->left) >> 1)) * 256 / sx);
  *y = g_inflightMapCenterY + (int32_t)((int64_t)(screen_y - rect->top - ((rect->bottom - rect->top) >> 1)) * 256 / sy);
}

// y changes sign because screen rows grow downwards: an object y of 2560 becomes map y -10 and is
// drawn above the origin.
void InflightMap_ObjectMapPosition(const InflightObjectView* object, int32_t* x, int32_t* y) {
  *x = object->x / 256;
  *y = -object->y / 256;
}

// Finds the visible craft nearest to a screen point. The result is its rank, ready for
// g_inflightMapSelectedShipIndex, and not its slot; on a miss the caller's index is left
// untouched.
int InflightMap_FindShipOnScreen(const VarnelRect* rect, int screen_x, int screen_y, int* index) {
  int best = -1, best_distance = 0, visible = 0;
  for (int slot = 0; slot < INFLIGHT_SLOTS; ++slot) {
    InflightObjectView o;
    if (!ReadObject(slot, &o) || !o.mapClass || o.destroyed) continue;
    int32_t mx = 0, my = 0;
    InflightMap_ObjectMapPosition(&o, &mx, &my);
    int x = 0, y = 0;
    InflightMap_MapToScreen(rect, mx, my, &x, &y);
    // The larger of the two axis distances, so the area that counts as a hit is a square: 5 across
    // and 11 down is 11, still within kPickRadius.
    const int distance = std::max(std::abs(x - screen_x), std::abs(y - screen_y));
    // The strict comparison leaves a tie with the craft in the lower slot.
    if (best < 0 || distance < best_distance) best = visible, best_distance = distance;
    ++visible;
  }
  if (best < 0 || best_distance >= kPickRadius) return 0;
  if (index) *index = best;
  return 1;
}

// Selects the player's craft, opens its details and centres the map on it. If its slot is empty,
// destroyed or without a map class, the loop runs out and nothing changes.
void InflightMap_SelectPlayerShip(void) {
  const int player = InflightMap_PlayerSlot();
  int visible = 0;
  for (int slot = 0; slot < INFLIGHT_SLOTS; ++slot) {
    InflightObjectView o;
    if (!ReadObject(slot, &o) || !o.mapClass || o.destroyed) continue;
    if (slot == player) {
      g_inflightMapSelectedShipIndex = (int16_t)visible;
      g_inflightShipDetailsIndexPlusOne = (int16_t)(visible + 1);
      InflightMap_ObjectMapPosition(&o, &g_inflightMapCenterX, &g_inflightMapCenterY);
      return;
    }
    ++visible;
  }
}

// With nothing selected the lookup gives slot -1, the read fails, and neither centre nor picture
// changes.
void InflightMap_CentreOnSelectedShip(void) {
  InflightObjectView o;
  if (!ReadObject(InflightMap_VisibleIndexToObject(g_inflightMapSelectedShipIndex), &o)) return;
  InflightMap_ObjectMapPosition(&o, &g_inflightMapCenterX, &g_inflightMapCenterY);
  RedrawViewport();
}

// A level outside the table is held to its ends: asking for 30 gives level 29, scale 3072. Setting
// both scales here keeps the axes equal.
void InflightMap_SetZoomLevel(int level) {
  g_inflightMapZoomLevel = (int16_t)std::clamp(level, 0, INFLIGHT_ZOOM_LEVELS - 1);
  g_inflightMapScaleX = g_inflightMapScaleY = g_inflightMapZoomScales[g_inflightMapZoomLevel];
}

// Ids 6 to 9 move the centre, 10 zooms, and 4 and 5 step the selection. The second button takes a
// longer step when moving and reverses the zoom. Other ids return without a redraw.
void InflightMap_MapButton(int id, int second_button) {
  // Dividing by the scale keeps a step about the same length on screen: at scale 16 it is 512 / 16
  // + 1 = 33 units, some 2 pixels, or 129 units and 8 pixels with the second button. The added 1
  // still moves the map where the division gives 0, as 512 / 1024 does.
  const int s = second_button ? 2048 : 512;
  const int sx = std::max<int>(g_inflightMapScaleX, 1), sy = std::max<int>(g_inflightMapScaleY, 1);
  switch (id) {
    case 6: g_inflightMapCenterY -= s / sy + 1; break;
    case 7: g_inflightMapCenterX -= s / sx + 1; break;
    case 8: g_inflightMapCenterX += s / sx + 1; break;
    case 9: g_inflightMapCenterY += s / sy + 1; break;
    case 10: InflightMap_SetZoomLevel(g_inflightMapZoomLevel + (second_button ? -1 : 1)); break;
    case 4:
    case 5: {
      const int n = InflightMap_CountVisible();
      if (n == 0) return;
      // Runs off either end to the other. From no selection (-1), stepping on gives 0, and
      // stepping back gives -2, which becomes the last craft.
      int i = g_inflightMapSelectedShipIndex + (id == 4 ? -1 : 1);
      if (i < 0) i = n - 1;
      if (i >= n) i = 0;
      g_inflightMapSelectedShipIndex = (int16_t)i;
      g_inflightShipDetailsIndexPlusOne = (int16_t)(i + 1);
      break;
    }
    default: return;
  }
  RedrawViewport();
}

// Moves subsystems still being repaired ahead of the rest without disturbing the order inside
// either group: if just 2 is pending, 0 1 2 3 becomes 2 0 1 3.
void InflightMap_OrderPendingRepairsFirst(void) {
  uint16_t health[INFLIGHT_SUBSYSTEMS] = {};
  int16_t seconds[INFLIGHT_SUBSYSTEMS] = {};
  InflightMap_ReadSubsystems(health, seconds);
  // Adjacent exchanges while a finished repair stands before an unfinished
  // one: stable for both groups.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < INFLIGHT_SUBSYSTEMS; ++i) {
      // The mask keeps any stored byte within the eight entries of the arrays read with it.
      const int a = g_inflightRepairOrder[i] & 7, b = g_inflightRepairOrder[i + 1] & 7;
      if (seconds[a] <= 0 && seconds[b] > 0) {
        std::swap(g_inflightRepairOrder[i], g_inflightRepairOrder[i + 1]);
        swapped = true;
      }
    }
  }
}

// Moves the selected entry to the given row and shifts those between by one, which is not an
// exchange: taking row 0 of 0 1 2 3 to row 2 gives 1 2 0 3. The selection follows the entry, so a
// drag can call this again with each new row.
void InflightMap_DragRepairTo(int row) {
  // InflightMap_RepairRowAt gives -1 above the list and 8 below it, so dragging past an end holds
  // the entry at that end.
  row = std::clamp(row, 0, INFLIGHT_SUBSYSTEMS - 1);
  int from = std::clamp<int>(g_inflightRepairSelectionIndex, 0, INFLIGHT_SUBSYSTEMS - 1);
  const uint8_t moved = g_inflightRepairOrder[from];
  while (from < row) g_inflightRepairOrder[from] = g_inflightRepairOrder[from + 1], ++from;
  while (from > row) g_inflightRepairOrder[from] = g_inflightRepairOrder[from - 1], --from;
  g_inflightRepairOrder[row] = moved;
  g_inflightRepairSelectionIndex = (int16_t)row;
}

// Exchanges the selected entry with the one above and keeps it selected, so repeated presses carry
// it to the top, where this does nothing.
void InflightMap_RepairSooner(void) {
  const int i = g_inflightRepairSelectionIndex;
  if (i <= 0 || i >= INFLIGHT_SUBSYSTEMS) return;
  std::swap(g_inflightRepairOrder[i], g_inflightRepairOrder[i - 1]);
  g_inflightRepairSelectionIndex = (int16_t)(i - 1);
}

// The same downwards, stopping at the last row.
void InflightMap_RepairLater(void) {
  const int i = g_inflightRepairSelectionIndex;
  if (i < 0 || i + 1 >= INFLIGHT_SUBSYSTEMS) return;
  std::swap(g_inflightRepairOrder[i], g_inflightRepairOrder[i + 1]);
  g_inflightRepairSelectionIndex = (int16_t)(i + 1);
}

// Takes y from the top of the viewport. Eight rows of 22 pixels cover offsets 0 to 175 below
// kRepairTop: y = 50 is offset 26, row 1. Results of -1 and 8 mean above and below the list, so
// callers must check or clamp them.
int InflightMap_RepairRowAt(int y) {
  const int v = y - kRepairTop;
  if (v < 0) return -1;
  if (v > 175) return INFLIGHT_SUBSYSTEMS;
  return v / kRepairRowHeight;
}

// Replaces the kept header and flight group records, and returns how many records are now held.
// Everything is cleared before the input is looked at, so short or null input leaves no names from
// an earlier mission behind.
int InflightMap_ParseMissionRecords(const uint8_t* bytes, size_t size) {
  std::memset(g_inflightMissionHeader, 0, sizeof g_inflightMissionHeader);
  std::memset(g_inflightMapFlightGroups, 0, sizeof g_inflightMapFlightGroups);
  g_inflightMapFlightGroupCount = 0;
  if (!bytes || size < INFLIGHT_HEADER_SIZE) return 0;
  std::memcpy(g_inflightMissionHeader, bytes, INFLIGHT_HEADER_SIZE);
  // The header's count is held to the 16 records kept, and records past
  // the end of the file are not read.
  int groups = bytes[202] | bytes[203] << 8;
  // The count is two bytes, low byte first, so it cannot be negative and needs just an upper
  // limit.
  groups = std::min(groups, (int)INFLIGHT_MAX_GROUPS);
  for (int g = 0; g < groups; ++g) {
    const size_t at = INFLIGHT_HEADER_SIZE + (size_t)g * INFLIGHT_GROUP_RECORD_SIZE;
    // A record cut off by the end of the data is dropped, and the stored count covers whole
    // records alone.
    if (at + INFLIGHT_GROUP_RECORD_SIZE > size) break;
    std::memcpy(g_inflightMapFlightGroups[g], bytes + at, INFLIGHT_GROUP_RECORD_SIZE);
    g_inflightMapFlightGroupCount = (int16_t)(g + 1);
  }
  return g_inflightMapFlightGroupCount;
}

// Reads the mission file from the data folder, or from the CD if it is not there. The old records
// are cleared first, so every early return leaves an empty set.
int InflightMap_LoadMissionRecords(const char* mission_name) {
  InflightMap_ParseMissionRecords(nullptr, 0);
  char stored[160];
  if (!mission_name || !shipext_Get_Mission_Path(stored, sizeof stored, mission_name, 1)) return 0;
  char path[200];
  // The first character of the stored path is dropped before it is joined to either root.
  std::snprintf(path, sizeof path, "Kestra Data\\%s", stored + 1);
  void* file = xfile_Open_File(0, path, "rb");
  if (!file) {
    std::snprintf(path, sizeof path, "Kestra CD:%s", stored + 1);
    file = xfile_Open_File(0, path, "rb");
  }
  if (!file) return 0;
  // The most that the parser can keep; reading stops there, and a shorter file is handed over at
  // the length actually read.
  constexpr size_t kNeeded = INFLIGHT_HEADER_SIZE + INFLIGHT_MAX_GROUPS * INFLIGHT_GROUP_RECORD_SIZE;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[kNeeded]);
  size_t got = 0;
  uint8_t byte = 0;
  while (got < kNeeded && xfile_Read_Byte_From_File(file, &byte) == 1) bytes[got++] = byte;
  xfile_Close_File(file);
  return InflightMap_ParseMissionRecords(bytes.get(), got);
}

// Writes the name shown for a visible index. For a usable buffer the result is terminated in every
// case, and it is empty when there is no such craft or no record for its flight group.
void InflightMap_DetailsName(int index, char* out, size_t capacity) {
  if (!out || !capacity) return;
  out[0] = '\0';
  InflightObjectView o;
  if (!ReadObject(InflightMap_VisibleIndexToObject(index), &o)) return;
  // The name is withheld just when all four conditions hold: an unidentified craft of class 5, or
  // one with iff 0, still shows its group's name.
  if (!o.identified && o.iff != 0 && o.mapClass >= 8 && o.mapClass <= 16) {
    std::snprintf(out, capacity, "UNKNOWN");
    return;
  }
  if (o.flightGroup >= g_inflightMapFlightGroupCount) return;  // no record: the name stays empty
  const uint8_t* record = g_inflightMapFlightGroups[o.flightGroup];
  // The name takes up 16 bytes of the record and may fill them, so the extra zero byte ends it.
  char name[17] = {};
  std::memcpy(name, record, 16);
  // Bytes 56 and 57 hold the number of craft in the group, low byte first. A group of one shows
  // the bare name; in larger groups the ordinal counts from 0, so craft 0 gets a 1 after the name.
  const int craft = record[56] | record[57] << 8;
  if (craft > 1)
    std::snprintf(out, capacity, "%s %d", name, o.craftNumber + 1);
  else
    std::snprintf(out, capacity, "%s", name);
}

const char* InflightMap_CraftAbbreviation(int category) {
  static const char* const kAbbreviations[19] = {"K-R", "P-K", "T-N", "V/F", "V/I", "V/B", "GUN",
                                                 "TRN", "SHU", "TUG", "CON", "FRT", "CRS", "FRG",
                                                 "CRV", "GRV", "V/A", "D-V", "INT"};
  return category >= 0 && category < 19 ? kAbbreviations[category] : "???";
}

// Gathers the texts for the details box. On a 0 result with a valid `out`, the structure is
// cleared and its status is an empty string, so it can still be read.
int InflightMap_Details(int index, InflightDetails* out) {
  if (!out) return 0;
  *out = InflightDetails{};
  out->status = "";
  const int slot = InflightMap_VisibleIndexToObject(index);
  InflightObjectView o;
  if (slot < 0 || !ReadObject(slot, &o)) return 0;
  out->iff = o.iff;
  out->mapClass = o.mapClass;
  std::snprintf(out->abbreviation, sizeof out->abbreviation, "%s", InflightMap_CraftAbbreviation(o.statisticsCategory));
  char name[48];
  InflightMap_DetailsName(index, name, sizeof name);
  // DrawDetails cuts this text after the abbreviation and ": " to colour the two parts separately,
  // so the prefix must keep this form.
  std::snprintf(out->first, sizeof out->first, "%s: %s", out->abbreviation, name);
  out->has_cargo = InflightMap_HasCargoReadout(slot);
  if (out->has_cargo) {
    char cargo[sizeof o.cargo + 1] = {};
    std::memcpy(cargo, o.cargo, sizeof o.cargo);
    // An unidentified craft hides its cargo even when it has none; "NONE" appears once it is
    // identified.
    std::snprintf(out->cargo, sizeof out->cargo, "%s", !o.identified ? "UNKNOWN" : cargo[0] ? cargo : "NONE");
  }
  // The distance is held in hundredths: 1205 prints as "DIS:12.05".
  std::snprintf(out->distance, sizeof out->distance, "DIS:%u.%02u", o.distance / 100u, o.distance % 100u);
  // A status past the table shows blank rather than reading beyond it.
  out->status = o.status < 9 ? g_inflightCraftStatusText[o.status] : "";
  return 1;
}

// Makes the text of the bottom bar, which names the selected craft, briefing page or subsystem
// depending on the view.
void InflightMap_SelectionLabel(char* out, size_t capacity) {
  if (!out || !capacity) return;
  const BriefRuntime* r = g_inflightMapState;
  if (g_inflightViewMode == 0) {
    if (g_inflightMapSelectedShipIndex < 0)
      std::snprintf(out, capacity, "No Ship Selected");
    else
      std::snprintf(out, capacity, "Spacecraft %d of %d", g_inflightMapSelectedShipIndex + 1, g_inflightMapShipCount);
  } else if (g_inflightViewMode == 1) {
    // Page 0 belongs to the map and is left out of the count: of 4 pages, 1 to 3 can be read,
    // shown as "Page 1 of 3". With fewer than two there is nothing to read.
    if (!r || r->pageCount < 2)
      std::snprintf(out, capacity, "No Briefing");
    else
      std::snprintf(out, capacity, "Page %d of %d", r->currentPage, r->pageCount - 1);
  } else {
    const int row = std::clamp<int>(g_inflightRepairSelectionIndex, 0, INFLIGHT_SUBSYSTEMS - 1);
    std::snprintf(out, capacity, "%s", g_inflightSubsystemNames[g_inflightRepairOrder[row] & 7]);
  }
}

namespace {

// Where a focus cell puts the pointer on this screen: the shared tables'
// positions belong to the 320x200 screen, so each one stands for the
// control it lies on there, and the pointer goes to the middle of that
// control here (the view arrows and title, the map's arrow buttons, the
// first four rows of the repair list).
struct FocusTarget {
  int16_t x, y;        // in the shared table
  int16_t to_x, to_y;  // on this screen
};
constexpr FocusTarget kFocusTargets[] = {
    {52, 8, 105, 20},    {128, 8, 250, 20},   {200, 8, 395, 20},   // previous view, title, next view
    {280, 105, 564, 275}, {265, 118, 530, 298}, {300, 118, 596, 298}, {280, 133, 564, 322},  // up, left, right, down
    {123, 50, 235, 106}, {123, 62, 235, 128}, {123, 74, 235, 150}, {123, 86, 235, 172},  // repair rows 0-3
};

}  // namespace

// Moves the keyboard focus in the current view's grid and gives the screen position for the
// pointer. It returns 1 just when the focus moved and a position was found; either output may be
// null.
int InflightMap_MoveFocus(uint16_t key, int16_t* x, int16_t* y) {
  const int16_t *xs = g_inflightMapFocusX, *ys = g_inflightMapFocusY;
  int rows = 4, columns = 6;
  if (g_inflightViewMode == 1) xs = g_inflightBriefingFocusX, ys = g_inflightBriefingFocusY, rows = 1, columns = 4;
  if (g_inflightViewMode == 2) xs = g_inflightDamageFocusX, ys = g_inflightDamageFocusY, rows = 5, columns = 4;
  // The focus starts at 8, beyond the briefing view's four cells; a view
  // switch can leave it beyond the new grid too.
  if (g_inflightFocusIndex < 0 || g_inflightFocusIndex >= rows * columns) g_inflightFocusIndex = 0;
  if (!shellext_MoveGridFocus(&g_inflightFocusIndex, xs, ys, rows, columns, key)) return 0;
  const int cell = g_inflightFocusIndex;
  for (const FocusTarget& t : kFocusTargets) {
    // Matched by position and not by cell number, so the repeated cells of one control share a
    // single target.
    if (t.x != xs[cell] || t.y != ys[cell]) continue;
    if (x) *x = t.to_x;
    if (y) *y = t.to_y;
    return 1;
  }
  return 0;
}

// Wraps any number into the existing pages. The remainder of a negative number is negative in C++,
// so with 4 pages -1 stays -1 and the next line makes it 3.
void InflightMap_SelectBriefingPage(int page) {
  BriefRuntime* r = g_inflightMapState;
  if (!r || r->pageCount < 1) return;
  page %= r->pageCount;
  if (page < 0) page += r->pageCount;
  r->currentPage = (int16_t)page;
  BriefPlayer_InflightReseekPage(r, page);
  BriefPlayer_InflightApplyLayout(r, r->pageLayout[page]);
}

// Steps through pages 1 to the last, passing over page 0: with 4 pages, going on from 3 gives 1
// and going back from 1 gives 3.
void InflightMap_StepBriefingPage(int direction) {
  BriefRuntime* r = g_inflightMapState;
  if (!r) return;
  if (r->pageCount < 2) {
    InflightMap_SelectBriefingPage(0);
    return;
  }
  int page = r->currentPage + (direction < 0 ? -1 : 1);
  if (page < 1) page = r->pageCount - 1;
  if (page > r->pageCount - 1) page = 1;
  InflightMap_SelectBriefingPage(page);
}

void InflightMap_SwitchView(int direction) {
  // Adding 2 is one step back modulo 3 without going below zero: from the map, 0 + 2 gives damage
  // control.
  g_inflightViewMode = (int16_t)((g_inflightViewMode + (direction < 0 ? 2 : 1)) % 3);
  BriefRuntime* r = g_inflightMapState;
  // The map shows page 0, while the briefing starts at page 1 if there is one. Damage control
  // leaves the current page alone.
  if (r && g_inflightViewMode == 0) InflightMap_SelectBriefingPage(0);
  if (r && g_inflightViewMode == 1) InflightMap_SelectBriefingPage(r->pageCount > 1 ? 1 : 0);
  RedrawViewport();
}

// Handles one press-and-hold button and returns 1 when its action should happen. A press arms it
// and remembers which mouse button was used. Each held frame inside counts, and from the fourth on
// each one fires; a tap released inside after fewer frames fires once, on the release.
int InflightMap_RepeatEvent(InflightRepeat* repeat, int event, int inside, int second_button) {
  if (event == INFLIGHT_PRESS) {
    if (!inside) return 0;
    *repeat = InflightRepeat{1, 0, (int16_t)(second_button ? 1 : 0)};
    return 0;
  }
  if (!repeat->armed) return 0;
  if (event == INFLIGHT_DRAG) {
    if (!inside) {
      // Leaving the button keeps it armed but starts the delay afresh if the pointer comes back.
      repeat->count = 0;
      return 0;
    }
    ++repeat->count;
    return repeat->count >= 4;
  }
  // After five or more held frames the repeats have done the work, so the release adds nothing; a
  // release outside the button cancels it.
  const int fire = inside && repeat->count < 5;
  *repeat = InflightRepeat{};
  return fire;
}

// ---------------------------------------------------------------------------
// The screen

namespace {

void DrawMap(const VarnelRect* rect, const VarnelRect* clip) {
  const BriefRuntime* r = g_inflightMapState;
  BriefDraw_Grid(r ? r->mapStyle : 0, rect, clip, g_inflightMapCenterX, g_inflightMapCenterY, g_inflightMapScaleX,
                 g_inflightMapScaleY, &s_scene.assets);
  const int player = InflightMap_PlayerSlot();
  // The selected craft's box first, under every icon (the player's
  // included); then the icons in slot order.
  InflightObjectView selected;
  if (ReadObject(InflightMap_VisibleIndexToObject(g_inflightMapSelectedShipIndex), &selected)) {
    int32_t mx = 0, my = 0;
    InflightMap_ObjectMapPosition(&selected, &mx, &my);
    int x = 0, y = 0;
    InflightMap_MapToScreen(rect, mx, my, &x, &y);
    // A square of 21 pixels with the craft's position in the middle pixel.
    VarnelRect box = {(int16_t)(y - 10), (int16_t)(x - 10), (int16_t)(y + 11), (int16_t)(x + 11)};
    xpaint_Paint_Clipped_Rect(&box, 52);
    xpaint_Frame_Clipped_Rect(&box, 54);
  }
  for (int slot = 0; slot < INFLIGHT_SLOTS; ++slot) {
    InflightObjectView o;
    if (!ReadObject(slot, &o) || !o.mapClass || o.destroyed) continue;
    int32_t mx = 0, my = 0;
    InflightMap_ObjectMapPosition(&o, &mx, &my);
    int x = 0, y = 0;
    InflightMap_MapToScreen(rect, mx, my, &x, &y);
    // Classes above 25 share the last icon, so the base is 0 to 24 for the classes that get past
    // the test above.
    const int base = std::min<int>(o.mapClass, 25) - 1;
    // From scale 32 on the icons start at frame 0; below that another set is used, which starts at
    // 25, or at 108 when iff is 0. Class 5 gives frame 4 at scale 32, and at scale 16 frame 29, or
    // 112 with iff 0.
    const int frame = g_inflightMapScaleX > 31 ? base : base + (o.iff ? 25 : 108);
    VarnelActor* icons = s_scene.assets.icons[std::min<int>(o.iff, 2)];
    // The player's own craft is drawn in one colour, 14.
    DrawCentred(icons, frame, x, y, slot == player ? 14 : -1);
  }
}

void DrawBriefing(const VarnelRect* rect) {
  xpaint_Paint_Clipped_Rect(rect, 0);
  const BriefRuntime* r = g_inflightMapState;
  if (!r) return;
  for (int a = 0; a < BRIEF_TEXT_AREAS; ++a) {
    if (!r->textAreaShown[a]) continue;
    const VarnelRect& half = r->textArea[a];
    // Text areas are stored at half this screen's size, so offsets are doubled: a top of 10 lands
    // 20 pixels below the viewport's top.
    VarnelRect area = {(int16_t)(rect->top + 2 * half.top), (int16_t)(rect->left + 2 * half.left),
                       (int16_t)(rect->top + 2 * half.bottom), (int16_t)(rect->left + 2 * half.right)};
    // An area with no shown area after it runs to the bottom of the viewport.
    if (a == 3 || (a < 3 && !r->textAreaShown[a + 1])) area.bottom = rect->bottom;
    xrect_Clip_Rect(&area, rect);
    xpaint_Paint_Clipped_Rect(&area, 1);
    const int t = r->textSlotText[a];
    // The area's background is painted even when it has no text. The range test protects the
    // lookups in texts and attributes just below.
    if (!r->textSlotShown[a] || t < 0 || t >= BRIEF_MAX_TEXTS) continue;
    xrect_Inset_Rect(&area, 2, 1);
    BriefDraw_Paragraph(&area, r->texts[t], r->attributes[t], 0, 0);
  }
}

void DrawDamage(const VarnelRect* rect) {
  xpaint_Paint_Clipped_Rect(rect, 0);
  // The list's raised frame, 4 pixels in from the sides and 3 from the top
  // and bottom: 50 above, 48 at the sides and below (49 is only reported).
  VarnelRect frame = *rect;
  xrect_Inset_Rect(&frame, 4, 3);
  xpaint_Frame_Clipped_Bevel(&frame, 50, 48, 49, 0);
  uint16_t health[INFLIGHT_SUBSYSTEMS] = {};
  int16_t seconds[INFLIGHT_SUBSYSTEMS] = {};
  InflightMap_ReadSubsystems(health, seconds);
  static const int kColumnX[3] = {7, 260, 320};
  static const char* const kTitles[3] = {"Repair List", "Status", "Repair Time"};
  static const uint8_t kTitleColours[3] = {62, 54, 50};
  for (int c = 0; c < 3; ++c)
    xfont_Print_Clipped_Text(kTitles[c], (int16_t)(rect->left + kColumnX[c]), (int16_t)(rect->top + 6), 2,
                             kTitleColours[c]);
  for (int row = 0; row < INFLIGHT_SUBSYSTEMS; ++row) {
    // `row` is the place in the list and s the subsystem in it; health, time and name go by s, the
    // selection by row.
    const int s = g_inflightRepairOrder[row] & 7;
    // The text begins 4 pixels below the top of the row as InflightMap_RepairRowAt measures it,
    // and the highlight from y - 2 to y + 18 stays inside that row's 22 pixels.
    const int y = rect->top + kRepairTop + 4 + row * kRepairRowHeight;
    if (row == g_inflightRepairSelectionIndex) {
      VarnelRect box = {(int16_t)(y - 2), (int16_t)(rect->left + 4), (int16_t)(y + 18), (int16_t)(rect->right - 4)};
      xpaint_Paint_Clipped_Rect(&box, g_inflightRepairDragActive ? 34 : 28);
    }
    xfont_Print_Clipped_Text(g_inflightSubsystemNames[s], (int16_t)(rect->left + 7), (int16_t)y, 3, 61);
    char text[16];
    if (health[s] >= 100)
      std::snprintf(text, sizeof text, "OK");
    else if (health[s] == 0)
      std::snprintf(text, sizeof text, "Out");
    else
      std::snprintf(text, sizeof text, "%d%%", health[s]);
    xfont_Print_Clipped_Text(text, (int16_t)(rect->left + 260), (int16_t)y, 3, health[s] >= 100 ? 15 : 55);
    // Minutes and seconds, with the zero written in for seconds below ten: 65 prints as "1:05" and
    // 75 as "1:15".
    if (seconds[s] > 0)
      std::snprintf(text, sizeof text, seconds[s] % 60 < 10 ? "%u:0%u" : "%u:%u", (unsigned)(seconds[s] / 60),
                    (unsigned)(seconds[s] % 60));
    else
      std::snprintf(text, sizeof text, "Done");
    xfont_Print_Clipped_Text(text, (int16_t)(rect->left + 330), (int16_t)y, 3, 51);
  }
}

// The details panel (its label inset by one pixel): the radar picture of
// the craft's class, the abbreviation and name, the cargo readout, and the
// distance with the status on the last line.
// The details panel's box: its label (1, 1, 135, 108 within the panel)
// inset by one pixel.
const VarnelRect kDetailsBox = {(int16_t)(kPanel.top + 2), (int16_t)(kPanel.left + 2), (int16_t)(kPanel.top + 107),
                                (int16_t)(kPanel.left + 134)};

// The screen's picture again within `box` (it is drawn once, and nothing
// else restores it under a label that is no longer shown).
void DrawPictureWithin(const VarnelRect& box) {
  VarnelActor* picture = s_scene.picture;
  const VarnelHandle image = picture ? xactor_Get_Actor_Data(picture) : 0;
  if (image <= 0) return;
  VarnelRect saved, area = box;
  xcanvas_Get_Drawing_Canvas_Clip(&saved);
  // Held to the clip already in force, so the picture does not spread past the part being redrawn.
  // That clip has to be put back afterwards, as later drawing uses it.
  xrect_Clip_Rect(&area, &saved);
  xcanvas_Set_Drawing_Canvas_Clip(&area);
  xactdelt_Draw_Clipped_Delta(image, picture->x, picture->y, 0);
  xcanvas_Set_Drawing_Canvas_Clip(&saved);
}

// Fills the details box, or returns false without drawing when the index no longer names a craft,
// which tells DrawPanel to put the picture back.
bool DrawDetails() {
  InflightDetails d;
  if (!InflightMap_Details(g_inflightShipDetailsIndexPlusOne - 1, &d)) return false;
  const VarnelRect& r = kDetailsBox;
  xpaint_Paint_Clipped_Rect(&r, 18);
  if (VarnelActor* radar = s_scene.assets.radar; radar && d.mapClass > 0) {
    // Classes 1 to 25 use frames 0 to 24 of the radar animation; anything above gets its last
    // frame, drawn 7 pixels higher.
    const bool beyond = d.mapClass > 25;
    const int frame = beyond ? radar->frame_count - 1 : d.mapClass - 1;
    DrawCentred(radar, frame, r.left + 1, r.top + 14 - (beyond ? 7 : 0));
  }
  static const uint8_t kText[3] = {62, 54, 50}, kBold[3] = {61, 55, 51};
  const int iff = d.iff < 3 ? d.iff : 0;
  char lead[12];
  // Must match the prefix InflightMap_Details writes, since its length is used to step over it to
  // the name.
  std::snprintf(lead, sizeof lead, "%s: ", d.abbreviation);
  const char* name = d.first + std::strlen(lead);
  const int lead_width = xfont_Get_String_Width_0(0, lead);
  const int width = lead_width + xfont_Get_String_Width_0(0, name);
  // Both parts are measured together so that the whole line is centred, although it is printed in
  // two colours.
  const int x = (r.left + r.right - width) / 2;
  const int y = r.top + (14 - xfont_Get_FontID_Height(0)) / 2;
  xfont_Print_Clipped_Text(lead, (int16_t)x, (int16_t)y, 0, kText[iff]);
  xfont_Print_Clipped_Text(name, (int16_t)(x + lead_width), (int16_t)y, 0, kBold[iff]);
  if (d.has_cargo)
    xfont_Print_Clipped_Text(d.cargo, (int16_t)(r.right - xfont_Get_String_Width_0(0, d.cargo)),
                             (int16_t)(r.bottom - 28), 0, 51);
  const int last = r.bottom - xfont_Get_FontID_Height(0) - 1;
  xfont_Print_Clipped_Text(d.distance, r.left, (int16_t)last, 0, 54);
  xfont_Print_Clipped_Text(d.status, (int16_t)(r.right - xfont_Get_String_Width_0(0, d.status)), (int16_t)last, 0, 14);
  return true;
}

// The side panel shows the screen's picture; only the details box is
// filled (colour 18) while a craft is shown in it, and the picture comes
// back there when none is. (The whole panel was filled with 18 on every
// redraw, in every view: a light box the height of the screen, over the
// picture's panel and under the details' light text.)
// The side panel's press-and-hold buttons (rectangles within the panel):
// the map view's and, on two of the same places, the damage view's.
struct PanelButton {
  // The ids are those InflightMap_MapButton switches on; in the damage view FirePanelButton acts
  // on 6 and 9.
  int16_t id;
  VarnelRect rect;  // within the panel
  const char* map_label;
  const char* damage_label;  // none where the damage view has no button
};
const PanelButton kPanelButtons[] = {{6, {170, 41, 190, 105}, "Up", "Sooner"},
                                     {7, {193, 7, 213, 71}, "Left", nullptr},
                                     {8, {193, 75, 213, 135}, "Right", nullptr},
                                     {9, {217, 41, 237, 105}, "Down", "Later"},
                                     {10, {257, 41, 277, 105}, "Zoom", nullptr}};

bool PanelButtonHeld(int id);

// The current view's panel buttons, each a border and its label, as the
// shell's text buttons draw them (font 2, colour 38 while held, 26
// otherwise); where the view has no button the screen's picture comes
// back. (The buttons worked but were never drawn: nothing showed where
// they were.)
void DrawPanelButtons() {
  for (const PanelButton& b : kPanelButtons) {
    VarnelRect r = b.rect;
    r.top = (int16_t)(r.top + kPanel.top), r.bottom = (int16_t)(r.bottom + kPanel.top);
    r.left = (int16_t)(r.left + kPanel.left), r.right = (int16_t)(r.right + kPanel.left);
    const char* label = g_inflightViewMode == 0 ? b.map_label : g_inflightViewMode == 2 ? b.damage_label : nullptr;
    // The picture is restored before the label test, which wipes the border and text of a button
    // the new view lacks, and those of the last redraw.
    DrawPictureWithin(r);
    if (!label) continue;
    const int16_t held = PanelButtonHeld(b.id) ? 1 : 0;
    xstyle_Style_Paint_Border(&r, held);
    xfont_Print_Centered_Text(label, &r, 2, held ? 38 : 26);
  }
}

void DrawPanel() {
  DrawPanelButtons();
  char label[48];
  InflightMap_SelectionLabel(label, sizeof label);
  xpaint_Paint_Clipped_Rect(&kSelectionLabel, 16);
  xfont_Print_Centered_Text(label, &kSelectionLabel, 0, 15);
  VarnelRect title = {10, 120, 30, 380};
  xpaint_Paint_Clipped_Rect(&title, 16);
  xfont_Print_Centered_Text(g_inflightViewTitles[g_inflightViewMode % 3], &title, 2, 15);
  // DrawDetails runs just when the map is showing and a craft is chosen; in every other case, or
  // when it fails, the picture covers the old box.
  if (g_inflightViewMode != 0 || g_inflightShipDetailsIndexPlusOne <= 0 || !DrawDetails())
    DrawPictureWithin(kDetailsBox);
}

}  // namespace

// The viewport actor's draw function. It works from the fixed rectangles and the globals, using
// nothing of its arguments but the clip, so whatever changes that state has to ask for a refresh.
void InflightUI_DrawViewport(VarnelActor*, const VarnelRect*, const VarnelRect* clip, int16_t, int16_t, int16_t) {
  if (g_inflightViewMode == 0)
    DrawMap(&kViewport, clip);
  else if (g_inflightViewMode == 1)
    DrawBriefing(&kViewport);
  else
    DrawDamage(&kViewport);
  DrawPanel();
}

namespace {

// Mouse state carried from one frame to the next, cleared at each opening. repeat_id means
// something just while the repeat is armed.
struct Pointer {
  uint16_t held;  // buttons down last frame
  InflightRepeat repeat;
  int16_t repeat_id;
  int16_t dragging_map;
};
Pointer s_pointer;

bool PanelButtonHeld(int id) { return s_pointer.repeat.armed && s_pointer.repeat_id == id; }

// Gives the button under the pointer whatever the view; FirePanelButton decides whether it does
// anything there.
int PanelButtonAt(int x, int y) {
  for (const PanelButton& b : kPanelButtons)
    if (In(b.rect, x - kPanel.left, y - kPanel.top)) return b.id;
  return -1;
}

void FirePanelButton(int id, int second) {
  if (g_inflightViewMode == 0) InflightMap_MapButton(id, second);
  if (g_inflightViewMode == 2 && id == 6) InflightMap_RepairSooner();
  if (g_inflightViewMode == 2 && id == 9) InflightMap_RepairLater();
  RedrawViewport();
}

// Handles a completed click, called when a button comes up and with that position. The controls
// are tested in turn and the first one hit ends the search.
void Click(int x, int y, bool second) {
  if (In(kExit, x, y)) {
    // Finish looks for this exit and fades the screen out when it is set.
    xerror_Set_Varnel_Exit(351);
    return;
  }
  const VarnelRect previous_view = {10, 95, 30, 115}, next_view = {10, 385, 30, 405};
  if (In(previous_view, x, y) || In(next_view, x, y)) {
    InflightMap_SwitchView(In(previous_view, x, y) ? -1 : 1);
    return;
  }
  if (g_inflightViewMode == 0 && In(kSelectionLabel, x, y)) {
    InflightMap_CentreOnSelectedShip();
    return;
  }
  const bool item_back = In(kPreviousItem, x, y), item_on = In(kNextItem, x, y);
  if (item_back || item_on) {
    if (g_inflightViewMode == 0) InflightMap_MapButton(item_back ? 4 : 5, 0);
    if (g_inflightViewMode == 1) InflightMap_StepBriefingPage(item_back ? -1 : 1);
    if (g_inflightViewMode == 2) {
      const int row = g_inflightRepairSelectionIndex + (item_back ? -1 : 1);
      // Adding 8 before the remainder lets row 0 step back to row 7.
      g_inflightRepairSelectionIndex = (int16_t)((row + INFLIGHT_SUBSYSTEMS) % INFLIGHT_SUBSYSTEMS);
    }
    RedrawViewport();
    return;
  }
  if (g_inflightViewMode == 0 && !second && In(kViewport, x, y)) {
    int index = -1;
    const int hit = InflightMap_FindShipOnScreen(&kViewport, x, y, &index);
    // A click on empty map clears both the selection and the details. The second button is kept
    // out of this because it drags the map.
    g_inflightMapSelectedShipIndex = (int16_t)(hit ? index : -1);
    g_inflightShipDetailsIndexPlusOne = (int16_t)(hit ? index + 1 : 0);
    RedrawViewport();
  }
}

}  // namespace

// Runs once per view update. The panel buttons come first, then the map drag, then the repair
// list, and a plain click last; a control that has hold of the mouse returns early, so its release
// is not taken as a click as well.
void InflightUI_UpdateView(int32_t) {
  if (!xcursor_Is_Cursor_Visible() && !s_pointer.dragging_map) xcursor_Show_Cursor();
  int16_t focus_x = 0, focus_y = 0;
  // An arrow key is taken here: left waiting, it would move the focus again
  // every frame.
  if (const uint16_t key = xio_Get_Free_Key(); key && InflightMap_MoveFocus(key, &focus_x, &focus_y)) {
    // The key was merely looked at until now and is removed just when the focus used it; other
    // keys stay waiting.
    xio_Get_Key();
    xio_Set_Mouse_Position(focus_x, focus_y);
  }
  const int x = xio_Mouse_X(), y = xio_Mouse_Y();
  const uint16_t held = (uint16_t)((xio_Left_Button() ? 1 : 0) | (xio_Right_Button() ? 2 : 0));
  // Bit 1 is the left button and bit 2 the right. Comparing with the last frame picks out the
  // changes: going from 3 to 1 gives pressed 0 and released 2.
  const uint16_t pressed = (uint16_t)(held & ~s_pointer.held);
  const uint16_t released = (uint16_t)(s_pointer.held & ~held);
  s_pointer.held = held;
  const int button = PanelButtonAt(x, y);

  // Press-and-hold buttons of the current view's panel.
  if (pressed && button >= 0) {
    s_pointer.repeat_id = (int16_t)button;
    InflightMap_RepeatEvent(&s_pointer.repeat, INFLIGHT_PRESS, 1, (pressed & 2) != 0);
    RedrawViewport();  // the button shows itself held
  } else if (s_pointer.repeat.armed && held) {
    if (InflightMap_RepeatEvent(&s_pointer.repeat, INFLIGHT_DRAG, button == s_pointer.repeat_id, 0))
      FirePanelButton(s_pointer.repeat_id, s_pointer.repeat.second_button);
  } else if (s_pointer.repeat.armed && released) {
    // Read beforehand, because the release event clears the whole repeat record.
    const int second = s_pointer.repeat.second_button;
    if (InflightMap_RepeatEvent(&s_pointer.repeat, INFLIGHT_RELEASE, button == s_pointer.repeat_id, 0))
      FirePanelButton(s_pointer.repeat_id, second);
    RedrawViewport();  // and released again
    return;
  }
  // While a panel button is held, neither the map nor the repair list may react to the pointer
  // passing over it.
  if (s_pointer.repeat.armed) return;

  // The map view: the second button drags the map under the pointer.
  if (g_inflightViewMode == 0 && (pressed & 2) && In(kViewport, x, y)) {
    // The code below runs in the same frame, so the drag begins by centring the map on the point
    // pressed.
    s_pointer.dragging_map = 1;
    xcursor_Hide_Cursor();
  }
  if (s_pointer.dragging_map) {
    if (held & 2) {
      // After each move the pointer goes back to the viewport's middle, so its distance from there
      // is the motion since the last frame: found at x = 245 at scale 16, it moves the centre 160
      // units. At the middle itself there is nothing to do.
      if (x != 235 || y != 234) {
        InflightMap_ScreenToMap(&kViewport, x, y, &g_inflightMapCenterX, &g_inflightMapCenterY);
        xio_Set_Mouse_Position(235, 234);
        RedrawViewport();
      }
    } else {
      s_pointer.dragging_map = 0;
      xcursor_Show_Cursor();
    }
    return;
  }

  // Damage control: a press on a row selects it and drags it while held.
  if (g_inflightViewMode == 2) {
    const int row = InflightMap_RepairRowAt(y - kViewport.top);
    // The row must be checked here since the list ends above the bottom of the viewport, and a
    // press there gives 8.
    if ((pressed & 1) && In(kViewport, x, y) && row >= 0 && row < INFLIGHT_SUBSYSTEMS) {
      g_inflightRepairSelectionIndex = (int16_t)row;
      g_inflightRepairDragActive = 1;
      RedrawViewport();
    } else if (g_inflightRepairDragActive && (held & 1)) {
      // Once a drag is on, the pointer may leave the list or the viewport;
      // InflightMap_DragRepairTo clamps the row.
      if (row != g_inflightRepairSelectionIndex) {
        InflightMap_DragRepairTo(row);
        RedrawViewport();
      }
    } else if (g_inflightRepairDragActive) {
      g_inflightRepairDragActive = 0;
      RedrawViewport();
    }
  }
  if (released) Click(x, y, (released & 2) != 0);
}

// Opens the screen. The runtime and its mission data come first, then the library with its
// pictures, and the update function goes in last, when everything it touches exists.
void InflightUI_Show(ShellContext* shell) {
  // Frees whatever an earlier opening still holds before the new scene is built.
  Release(nullptr);
  s_pointer = Pointer{};
  // The options scene (363) opens the screen on its map.
  const int scene = shellext_Get_Cur_Scene();
  s_scene.runtime.reset(new BriefRuntime);
  // Scene 361 opens on the briefing (1) and 362 on damage control (2); any other opens on the map.
  InflightMap_PrepareOpening(s_scene.runtime.get(), scene >= 361 && scene <= 362 ? scene - 360 : 0);
  xio_Set_Mouse_Position(235, 234);
  // Without its library the screen has no picture: the flight goes on, with
  // a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary("inflight.vrf");
  if (!library) {
    // The runtime has already been prepared by now, so it is freed and g_inflightMapState set back
    // to null.
    Release(nullptr);
    return;
  }
  s_scene.library = library;
  xview_Disable_All_View_Erase();
  VarnelRect frame = {0, 0, 480, 640};
  s_scene.film = library ? xfilm_Res_Film(library, "inflight", &frame, 0, 0, 0) : nullptr;
  if (s_scene.film && shell) s_scene.film->def_palette = shell->palette;
  s_scene.picture = xactor_Find_Actor(VarnelResTypeOf("DELT"), "inflight");
  // The picture is not refreshed with the other actors, so DrawPictureWithin has to restore any
  // part of it that was painted over.
  if (s_scene.picture) xactor_Non_Refreshable_Actor(s_scene.picture);
  // One set each for iff 0 and 1, and the third for 2 and above, as DrawMap picks them.
  for (int g = 0; g < 3; ++g) s_scene.assets.icons[g] = HiddenAnim(library, g_briefingIconResourceNames[g]);
  s_scene.assets.radar = HiddenAnim(library, "radar640");
  s_scene.assets.stars = HiddenAnim(library, "stars640");
  VarnelRect whole = frame;
  // Covers the whole screen and not just kViewport, because its draw function also paints the
  // title, bottom bar and side panel.
  s_scene.viewport = xactcust_Alloc_Custom_Actor(0, &whole, 0, 0, 90);
  if (s_scene.viewport) s_scene.viewport->draw_function = InflightUI_DrawViewport;
  // The map takes page 0 and the briefing page 1, or page 0 if that is all there is (1 % 1 = 0).
  // The lower limit of 1 avoids dividing by zero when no pages were loaded.
  if (g_inflightViewMode < 2)
    InflightMap_SelectBriefingPage(g_inflightViewMode % std::max<int>(g_inflightMapState->pageCount, 1));
  InflightUI_OpenMusic();
  soundext_LoadCommonUiSounds();
  xio_Set_Key_Buttons();
  xview_Set_View_Update_Function(InflightUI_UpdateView);
  // Passes on kFinish, whose Finish and Release undo what was set up here.
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
