/*
 * Finds where other objects lie relative to the player and draws them on the front and rear
 * scopes, and describes the selected target on the combat display. Each radar pass swaps the blip
 * lists, projects the objects into the new ones, erases last frame's blips and draws the new.
 * While projecting the target it also leaves a marker position, which the target computer part of
 * panel_updatecmd later draws as a cross. Names, pictures, distance parts and status text are
 * redrawn on change, by comparison with cached values, so whatever repaints the panel must
 * invalidate those caches, for example through panel_resettargetdisplays.
 */
#include "game98/flight/cockpit/panel_radar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/dos94_replay.h"
#include "game98/flight/cockpit/flight_panel.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/trig2.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/present/capture_source.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "port/storage/game_version.h"
#include "port/world/flight_camera.h"

// Entry 0 is a blip straight above or below the centre (no sideways room, 18 up) and entry 36 one
// straight to the side (21 across, none up), so the rows walk a quarter of an oval. The other
// three quarters come from putting the signs back after clamping.
const uint8_t g_radarBoundaryTable[PANEL_RADAR_BOUNDARY][2] = {
    {0, 18},  {1, 18},  {2, 18},  {3, 18},  {4, 17},  {5, 17},  {6, 17},  {7, 17},  {8, 16},  {9, 16},
    {10, 16}, {10, 15}, {11, 15}, {12, 15}, {12, 14}, {13, 14}, {14, 14}, {14, 13}, {15, 13}, {15, 12},
    {16, 12}, {16, 11}, {17, 11}, {17, 10}, {18, 10}, {18, 9},  {18, 8},  {19, 8},  {19, 7},  {19, 6},
    {20, 6},  {20, 5},  {21, 4},  {21, 3},  {21, 2},  {21, 1},  {21, 0}};

namespace {

// Negating in unsigned arithmetic keeps the lowest int32 value defined: it gives 2147483648
// instead of a signed overflow.
uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

}  // namespace

// Works on magnitudes: eight times the offset over the depth, then a clamp to the boundary at that
// angle. Side 300, up 100 and depth 400 give 2400 / 400 = 6 across and 800 / 400 = 2 up. Depth
// must arrive as a magnitude, because a negative one would turn into a huge unsigned divisor and
// pull the blip to the centre.
void Dos94_math2_getradarcoord(int32_t side, int32_t up, int32_t depth) {
  const bool dos93 = KsFlightTypes_Selected() == KS_EDITION_93;
  uint32_t a = Magnitude(side) * 8u, b = Magnitude(up) * 8u;
  // A depth of 0 (an object level with the eye) leaves both undivided in
  // either edition; the 1993 division would otherwise divide by zero.
  const uint32_t divisor = static_cast<uint32_t>(depth);
  if (divisor != 0) {
    if (dos93) {
      a = KS_DOS(divide)(a, divisor);
      b = KS_DOS(divide)(b, divisor);
    } else {
      a /= divisor;
      b /= divisor;
    }
  }
  // Both values are held to 16 bits before the arctangent. The scope's own limits are at most 21,
  // so a capped value still ends up on the boundary.
  if (a > 0xffff) a = 0xffff;
  if (b > 0xffff) b = 0xffff;
  uint16_t angle = 0, index = 0;
  // The two arctangent routines take the pair in opposite order, so the arguments must not be made
  // alike.
  if (dos93)
    KS_DOS(arctan)(static_cast<int32_t>(b), static_cast<int32_t>(a), &angle);
  else
    trig2_calcarctan(static_cast<int32_t>(a), static_cast<int32_t>(b), &angle, &index);
  const uint16_t m = static_cast<uint16_t>(0x4000 - angle);
  uint32_t x = 0, y = 0;
  if (m <= 16390) {
    // Scales a quarter turn of 16384 onto the 37 rows: 16384 * 2367 >> 20 is 36, and 8192 gives
    // row 18, whose limits turn a blip at 30, 30 into 15, 13. The slack up to 16390 still gives
    // row 36.
    const uint32_t entry = (static_cast<uint32_t>(m) * 2367u) >> 20;
    const uint8_t* limits = g_radarBoundaryTable[entry < PANEL_RADAR_BOUNDARY ? entry : PANEL_RADAR_BOUNDARY - 1];
    x = a < limits[0] ? a : limits[0];
    y = b < limits[1] ? b : limits[1];
  } else {
    // An angle above 0x4000 wraps the unsigned subtraction to a large value and lands here: the
    // blip is placed on the horizontal axis, with y left at 0.
    x = a < 21 ? a : 21;
  }
  g_radarProjectedX = static_cast<int16_t>(side < 0 ? -static_cast<int32_t>(x) : static_cast<int32_t>(x));
  g_radarProjectedY = static_cast<int16_t>(up < 0 ? -static_cast<int32_t>(y) : static_cast<int32_t>(y));
}

// The order of the tests is the priority: a disabled craft reports 2 even when it is also captured
// or damaged, and hull failure hides missing shields. The argument indexes g_craftTable, so
// callers holding an object slot convert it with flightobj_craftindex first.
int panel_getcraftstatus(uint16_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT) return 0;
  const KsCraftState& craft = g_craftTable[slot];
  if (craft.ionSystemFlags == 0) return 2;
  if (craft.capturedBy != 0) return 3;
  // A definition number past the table skips the hull and shield tests instead of reading beyond
  // it.
  const KsCraftTypeDef* def = craft.definition < SPECIES_CRAFT_DEFS ? &g_craftTypeDefs[craft.definition] : nullptr;
  if (def && craft.hullDamage >= static_cast<uint16_t>(def->systemFailureThreshold)) return 7;
  // Requiring a nonzero shield rating in the definition keeps craft types without shields from
  // reporting them as down.
  if (def && def->frontShield != 0 && craft.shield[0] + craft.shield[1] == 0) return 6;
  if (craft.aiPlan == 66 || craft.aiPlan == 67) return 8;
  return 0;
}

// ---------------------------------------------------------------------------
// The radar scopes and the target displays

FlightRadarBlip g_radarFrontBlipsA[PANEL_RADAR_CAPACITY], g_radarFrontBlipsB[PANEL_RADAR_CAPACITY];
FlightRadarBlip g_radarRearBlipsA[PANEL_RADAR_CAPACITY], g_radarRearBlipsB[PANEL_RADAR_CAPACITY];
// The pointers name which buffer is being filled and which holds what is on the screen. The two
// must differ, because last frame's blips are needed to erase them after the new list is built.
FlightRadarBlip* g_radarFrontBlips = g_radarFrontBlipsA;
FlightRadarBlip* g_radarRearBlips = g_radarRearBlipsA;
FlightRadarBlip* g_radarPreviousFrontBlips = g_radarFrontBlipsB;
FlightRadarBlip* g_radarPreviousRearBlips = g_radarRearBlipsB;
uint16_t g_radarFrontBlipCount = 0, g_radarRearBlipCount = 0;
uint16_t g_radarPreviousFrontBlipCount = 0, g_radarPreviousRearBlipCount = 0;
uint8_t g_radarBlipBufferParity = 0;
uint16_t g_radarBlipColorIndex = 0;
uint8_t g_radarTargetMarkerBackgroundSaved = 0;
int16_t g_targetComputerMarkerScreenX = -1, g_targetComputerMarkerScreenY = 0;
int16_t g_targetComputerPreviousCrossX = 0, g_targetComputerPreviousCrossY = 0;
uint8_t g_targetComputerCrossBackgroundSaved = 0;
uint16_t g_targetComputerLockSpriteIndex = 1, g_targetComputerCachedLockSpriteIndex = 0xFFFF;
uint16_t g_hudCachedTargetObjectIdx = 0xFFFF;
uint8_t g_hudReactorVentDisplayMode = 0xFF;
uint16_t g_hudCachedReactorVentFrame = 0xFFFF;

const char g_ReplayStatusStrings[PANEL_STATUS_TEXTS][9] = {
    "      OK", " STOPPED", "DISABLED", "CAPTURED", "        ", "  HOMING",
    "SHLDS DN", "HULL DMG", " WAITING", " CLOSING", "IN RANGE"};
const char g_hudBuoyNameStrings[PANEL_BUOY_NAMES][9] = {"COMM SAT", "NAV BUOY", "PROBE"};

namespace {

// Object references share one 16-bit number space: low values are slots of g_objectTable, values
// from 0x3800 are mission objects, and 0xFFFF means no object.
constexpr uint16_t kMissionObjects = 0x3800;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kNearVent = 122165;

// The first three values index g_hudElementLayouts; the four from 54 index g_hudElementStateCache,
// and panel_updatecmd invalidates them as one consecutive run.
enum : int {
  kFrontOrigin = 0,
  kRearOrigin = 1,
  kTargetDisplay = 2,
  kIdentityCache = 54,
  kWholeCache = 55,
  kHundredthsCache = 56,
  kStatusCache = 57,
};

// Layout entries are numbered from 1, so entry n sits at index n - 1. A number outside 1 to 26
// gives 0, which means no offset.
int16_t Entry(int n) {
  return n >= 1 && n <= 26 ? KsFlightPanel_Layout()->entry[n - 1] : 0;
}

bool IsMissionObject(uint16_t object) {
  return object >= kMissionObjects && object < kMissionObjects + FLIGHTOBJ_MISSION_OBJECTS;
}

// The object's type in the active numbering, 0 for none.
uint16_t TypeOf(uint16_t object) {
  if (object < FLIGHTOBJ_SLOTS) return g_objectTable[object].type;
  if (IsMissionObject(object)) return g_missionObjects[object - kMissionObjects].missionType;
  return 0;
}

// The number is translated into the active edition's numbering before comparing. The test for 0
// stops an empty slot from matching a number that translates to 0.
bool IsType(uint16_t type, uint16_t number) { return type != 0 && type == KsFlightTypes_ObjectType(number); }

// The HUD ship id of a 1998 type (0 past the table).
uint8_t HudShipId(uint16_t type) { return type < SPECIES_TYPES ? g_objectTypeHudShipIds[type] : 0; }

// A record out of range or not loaded is skipped without a sign, so the previous picture stays on
// the display.
void DrawRecord(uint32_t record, int32_t x, int32_t y, int32_t transparent) {
  if (record >= FEDISKIO_PANEL_SPRITE_COUNT || !g_hudPanelSpriteDataByIndex[record]) return;
  g_flightBlitSpriteFn(g_hudPanelSpriteDataByIndex[record], x, y, transparent, 0);
}

// Q15 rows applied to a world offset; each product truncated on its own.
int32_t Row(int16_t a, int16_t b, int16_t c, int64_t dx, int64_t dy, int64_t dz) {
  // A coefficient of 16384 stands for one half, so an offset of 1000 contributes 500. The products
  // are formed in 64 bits, and adding them up before shifting could change the last digit.
  return (int32_t)((a * dx) >> 15) + (int32_t)((b * dy) >> 15) + (int32_t)((c * dz) >> 15);
}

// The offset from the player to an object reference in world units.
bool WorldOffset(uint16_t object, const KsFlightObject& player, int64_t* dx, int64_t* dy, int64_t* dz) {
  if (object < FLIGHTOBJ_SLOTS) {
    // Widening before the subtraction keeps the difference of two far apart coordinates from
    // overflowing.
    const KsFlightObject& o = g_objectTable[object];
    *dx = (int64_t)o.x - player.x, *dy = (int64_t)o.y - player.y, *dz = (int64_t)o.z - player.z;
    return true;
  }
  if (!IsMissionObject(object)) return false;
  // Mission objects store their position in steps of 256 world units, so a stored 10 means 2560
  // and has to be scaled up before the player's position is taken off.
  const KsMissionObject& m = g_missionObjects[object - kMissionObjects];
  *dx = (int64_t)m.missionX * 256 - player.x, *dy = (int64_t)m.missionY * 256 - player.y;
  *dz = (int64_t)m.missionZ * 256 - player.z;
  return true;
}

// The reference must already be known to name an object slot or a mission object, since the table
// is read here without a range check; panel_addbliptoradar gets its position first and leaves when
// there is none.
uint8_t BlipColour(uint16_t object) {
  uint8_t colour;
  if (IsMissionObject(object) || IsType(TypeOf(object), 83)) {
    colour = 2;
  } else {
    const KsFlightObject& o = g_objectTable[object];
    colour = o.kind == 1 ? 59 : o.iff == 0 ? 63 : o.iff == 1 ? 55 : 51;
  }
  // The distance comes back in g_targetRangeScore, so it is read at once, before another distance
  // call can replace it. A blip of base colour 63 becomes 62 at a score of 100000 and 61 at
  // 130000.
  pai_roughdistancebetween(g_playerFlightState.slot, object);
  const uint32_t d = g_targetRangeScore;
  // The far colours: two steps down from 122,166, one from 61,083; the
  // mission objects' colour 2 takes 8 and 5 instead.
  const int steps = d > 122166 ? 2 : d > 61083 ? 1 : 0;
  if (steps) colour = colour == 2 ? (uint8_t)(2 + 3 * steps) : (uint8_t)(colour - steps);
  return colour;
}

// A full list keeps its count at 47 while further blips share the spare last record, so the write
// stays inside the array. The capacity must therefore remain at least one above the maximum.
void AddToList(FlightRadarBlip* list, uint16_t* count, int16_t x, int16_t y, uint8_t colour) {
  const uint16_t index = *count < PANEL_RADAR_MAX_BLIPS ? *count : (uint16_t)PANEL_RADAR_MAX_BLIPS;
  list[index] = {(uint16_t)x, (uint16_t)y, (int16_t)colour};
  if (*count < PANEL_RADAR_MAX_BLIPS) ++*count;
}

// The capture tells the front scope by the identity of its list.
void TellCaptureFrontList(void) {
  const KsCaptureSource* bound = KsCaptureSource_Get();
  if (!bound || bound->front_blips == g_radarFrontBlips) return;
  // The bound source is read-only here, so a copy is changed and bound again. This has to follow
  // the list swap of each frame, or the capture would compare against the list of the frame
  // before.
  KsCaptureSource source = *bound;
  source.front_blips = g_radarFrontBlips;
  KsCaptureSource_Bind(&source);
}

void Box(int32_t left, int32_t top, int32_t right, int32_t bottom) { festring_setbound(left, top, right, bottom); }

// Leaves the clip box and the back colour set for whatever is drawn next; the status text relies
// on the box set here.
void ClearBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Box(left, top, right, bottom);
  festring_setbackcolor(29);
  g_flightFillClipRectFn();
}

// The gaps in the text are where panel_outputdistance later writes the whole part and the
// hundredths, which is why the label needs drawing just once per display.
void DistanceLabel(int16_t n, int16_t o) {
  if (!KsFlightTypes_Dos()) Box(n, o + Entry(2), n + 88, o + Entry(4));
  festring_settextcolor(68);
  festring_setcursor(n, o + Entry(2));
  festring_outstring("DIS:   .");
}

void ShowStatus(int status, int16_t n, int16_t o) {
  if (status < 0 || status >= (int)PANEL_STATUS_TEXTS) return;
  // The cache holds the status plus 9, so valid values run from 9 to 19 and 0xFFFF forces a
  // redraw.
  if (g_hudElementStateCache[kStatusCache] == status + 9) return;
  g_hudElementStateCache[kStatusCache] = (uint16_t)(status + 9);
  ClearBox(n + Entry(7), o + Entry(2), n + Entry(1), o + Entry(5));
  festring_settextcolor(71);
  festring_setcursor(n + Entry(7), o + Entry(2));
  festring_outstringright(KsFlightTypes_Dos() ? Dos94_panelStatusStrings[status] : g_ReplayStatusStrings[status]);
}

void ShowDistance(uint32_t distance, int16_t n, int16_t o) {
  Box(n + Entry(6), o + Entry(2), n + Entry(7), o + Entry(4));
  panel_outputdistance(distance, n, o);
}

void ReactorVent(int16_t n, int16_t o) {
  const KsFlightObject* player = g_playerFlightState.object;
  if (!player) return;
  // Measures the distance to the point 0, 61248, 0. The signs of the three differences are mixed,
  // which does not alter the length left in g_trig2PolarDistance.
  KsFlightCamera_CartesianToPolar(player->x, 61248 - player->y, player->z);
  const uint32_t d = g_trig2PolarDistance;
  const bool near = d <= kNearVent;
  // Runs once on entry and draws the fixed parts. After that panel_updatecmd keeps choosing this
  // display while the mode stays 1, whatever the player's height, until something such as
  // panel_resettargetdisplays changes it.
  if (g_hudReactorVentDisplayMode != 1) {
    g_hudReactorVentDisplayMode = 1;
    g_playerFlightState.commandToggle = 0;
    festring_setautofill(1);
    ClearBox(n, o, n + Entry(1), o + Entry(2));
    Box(n, o, n + Entry(1), o + Entry(3));
    festring_settextcolor(73);
    festring_setcursor(n, o);
    festring_outstringcenter("REACTOR VENT");
    DistanceLabel(n, o);
    g_hudElementStateCache[kWholeCache] = g_hudElementStateCache[kHundredthsCache] = 0xFFFF;
    g_hudElementStateCache[kStatusCache] = 0xFFFF;
    // Forgetting the shown target makes panel_updatecmd draw a selected one afresh, distance label
    // included, once the vent display ends.
    g_hudCachedTargetObjectIdx = kNone;
  }
  uint16_t frame = 3;
  if (!near) {
    // The low byte of d / 16 repeats every 4096 units, so the picture runs through frames 0, 1 and
    // 2 again and again on approach. At 130000 the byte is 189 and 189 * 193 >> 14 is 2, giving
    // frame 0; at 128000 it is 64, giving frame 2. A byte of 255 would give 2 - 3, hence its own
    // case.
    const uint8_t b = (uint8_t)(d / 16);
    frame = b == 255 ? 0 : (uint16_t)(2 - ((b * 193) >> 14));
  }
  if (frame != g_hudCachedReactorVentFrame) {
    g_hudCachedReactorVentFrame = frame;
    DrawRecord(170u + frame, n, o + Entry(3), 253);
  }
  ShowDistance(d, n, o);
  ShowStatus(near ? 10 : 9, n, o);
}

// The status number the combat display shows for an object.
int StatusOf(uint16_t object) {
  const uint16_t type = TypeOf(object);
  if (IsType(type, 149) || IsType(type, 150)) {
    const KsFlightObject& o = g_objectTable[object];
    const KsWarheadGuidance* guidance = static_cast<const KsWarheadGuidance*>(o.state);
    const uintptr_t p = (uintptr_t)guidance, base = (uintptr_t)&g_warheadGuidanceTable[0];
    // The state pointer is not always a guidance entry, so its address is tested against the table
    // before tier is read; the order of the conditions matters. A guided warhead shows HOMING,
    // another one a blank text.
    const bool guided = p >= base && p < base + sizeof g_warheadGuidanceTable && guidance->tier != 0;
    return guided ? 5 : 4;
  }
  if (type < MODEL_TYPES_COUNT && g_modelTypeTable[type].class_pair[0] != 0) return 0;
  if (object >= FLIGHTOBJ_CRAFT) return 0;
  const int index = flightobj_craftindex(&g_objectTable[object]);
  if (index < 0) return 0;
  return panel_getcraftstatus((uint16_t)index);
}

// A warhead's guidance entry when the slot holds one in use, else null.
const KsWarheadGuidance* Guidance(uint16_t object) {
  if (object >= FLIGHTOBJ_SLOTS) return nullptr;
  const uintptr_t p = (uintptr_t)g_objectTable[object].state, base = (uintptr_t)&g_warheadGuidanceTable[0];
  // Addresses are compared as integers because the pointer may belong to an unrelated object. The
  // remainder test also rejects an address that falls inside an entry and not at its start.
  if (p < base || p >= base + sizeof g_warheadGuidanceTable || (p - base) % sizeof(KsWarheadGuidance)) return nullptr;
  const KsWarheadGuidance* g = static_cast<const KsWarheadGuidance*>(g_objectTable[object].state);
  return g->tier != 0 ? g : nullptr;
}

void ShowNewTarget(uint16_t target, int16_t n, int16_t o) {
  festring_setautofill(1);
  ClearBox(n, o, n + Entry(1), o + Entry(2));
  // With no target the distance and status line is wiped too, and so the label with it;
  // panel_updatecmd draws the label again when a target follows none.
  if (target == kNone) {
    ClearBox(n, o + Entry(2), n + Entry(1), o + Entry(4));
    return;
  }
  panel_buildobjectname(target);
  Box(n, o, n + Entry(1), o + Entry(3));
  festring_setcursor(n, o);
  festring_outstringcenter(g_flightTextScratchBuffer);
  const uint16_t type = TypeOf(target);
  if (g_playerFlightState.commandToggle) {
    DrawRecord(4, n + Entry(13), o + Entry(3), 253);
    // The low two bits of the reference choose one of four records, 5 to 8: target 6 gives 6 & 3 =
    // 2 and record 7.
    DrawRecord(5u + (target & 3), n + Entry(14), o + Entry(15), 253);
    // The DOS engine numbers its pictures by type directly, with one shared by the mines, while
    // the 1998 path goes through the HUD ship id and lets types 75 to 78 share the picture of 75.
    uint32_t picture;
    if (IsType(type, 4))
      picture = 109;
    else if (IsType(type, 51))
      picture = 110;
    else if (KsFlightTypes_Dos())
      picture = KsFlightTypes_IsMine(type) ? 34u : 8u + type;
    else
      picture = 8u + HudShipId(type >= 75 && type <= 78 ? 75 : type);
    DrawRecord(picture, n, o + Entry(3), 253);
  } else {
    // The fresh background wipes the lamp and the cross. The cached lamp is made invalid so that
    // TargetComputer draws it again, and the cross is marked as gone so that its old background is
    // not put back over the new picture.
    DrawRecord(0, n, o + Entry(12), 253);
    g_targetComputerLockSpriteIndex = 1;
    g_targetComputerCachedLockSpriteIndex = 0xFFFF;
    g_targetComputerCrossBackgroundSaved = 0;
  }
  if (IsType(type, 149) || IsType(type, 150)) {
    ClearBox(n + Entry(10), o + Entry(11), n + Entry(1), o + Entry(2));
    festring_setcursor(n + Entry(10), o + Entry(11));
    // For a warhead the display also tells what it is heading for. Building that name overwrites
    // the scratch buffer, which is fine because the warhead's own name has already been printed.
    const KsWarheadGuidance* g = Guidance(target);
    if (!g) {
      festring_settextcolor(65);
      festring_outstringright("NONE");
    } else if (g->target == g_playerFlightState.slot) {
      festring_settextcolor(69);
      festring_outstringright("OUR CRAFT");
    } else {
      panel_buildobjectname(g->target);
      festring_outstringright(g_flightTextScratchBuffer);
    }
  }
}

// The craft types with a cargo readout, by HUD ship id.
bool CarriesCargo(uint16_t type) {
  static const uint8_t kCargoIds[] = {8, 9, 11, 12, 15};
  const uint8_t id = HudShipId(type);
  for (uint8_t cargo : kCargoIds)
    if (id == cargo) return true;
  return false;
}

// The identification mode's cargo line of a craft target: "UNKNOWN" until
// it is identified, "NONE" for an empty cargo text, else the text; written
// when that choice changes.
void ShowCargo(uint16_t target, int16_t n, int16_t o) {
  if (target >= FLIGHTOBJ_CRAFT || !CarriesCargo(g_objectTable[target].type)) return;
  const int index = flightobj_craftindex(&g_objectTable[target]);
  if (index < 0) return;
  const KsCraftState& craft = g_craftTable[index];
  const uint16_t choice = craft.identified == 0 ? 0 : craft.name[0] == 0 ? 1 : 2;
  if (g_hudElementStateCache[kIdentityCache] == choice) return;
  g_hudElementStateCache[kIdentityCache] = choice;
  ClearBox(n + Entry(8), o + Entry(9), n + Entry(1), o + Entry(2));
  festring_settextcolor(65);
  festring_setcursor(n + Entry(8), o + Entry(9));
  char text[sizeof craft.name + 1] = "";
  // The precision bounds the read to the field, so a name that fills it without a terminator is
  // still copied correctly into the one byte longer buffer.
  std::snprintf(text, sizeof text, "%.*s", (int)sizeof craft.name, craft.name);
  festring_outstringright(choice == 0 ? "UNKNOWN" : choice == 1 ? "NONE" : text);
}

void TargetComputer(int16_t n, int16_t o) {
  // The old cross comes off first, so that the lamp and the new cross are drawn over pixels
  // without it.
  if (g_targetComputerCrossBackgroundSaved) {
    rtsvga2_removecross((uint16_t)g_targetComputerPreviousCrossX, (uint16_t)g_targetComputerPreviousCrossY);
    g_targetComputerCrossBackgroundSaved = 0;
  }
  // A lock pins the cross to the centre entries 18 and 19, overriding the position
  // panel_addbliptoradar left for this target.
  if (g_targetLockActive) {
    g_targetComputerMarkerScreenX = (int16_t)(n + Entry(18));
    g_targetComputerMarkerScreenY = (int16_t)(o + Entry(19));
    g_targetComputerLockSpriteIndex = 2;
  } else {
    g_targetComputerLockSpriteIndex = 1;
  }
  if (g_targetComputerLockSpriteIndex != g_targetComputerCachedLockSpriteIndex) {
    g_targetComputerCachedLockSpriteIndex = g_targetComputerLockSpriteIndex;
    DrawRecord(g_targetComputerLockSpriteIndex, n + Entry(16), o + Entry(17), 253);
  }
  // The radar stores -1 for a target behind the player, in which case no cross is drawn and none
  // is marked for removal.
  if (g_targetComputerMarkerScreenX > 0) {
    rtsvga2_drawcross((uint16_t)g_targetComputerMarkerScreenX, (uint16_t)g_targetComputerMarkerScreenY, 63);
    g_targetComputerPreviousCrossX = g_targetComputerMarkerScreenX;
    g_targetComputerPreviousCrossY = g_targetComputerMarkerScreenY;
    g_targetComputerCrossBackgroundSaved = 1;
  }
}

void AddName(const char* text, size_t capacity) {
  char bounded[40];
  // Copies at most the field's capacity and never more than 39 characters, so a 20 byte name
  // without a terminator stops after 20.
  std::snprintf(bounded, sizeof bounded, "%.*s", (int)(capacity < sizeof bounded ? capacity : sizeof bounded - 1), text);
  festring_farstrcat(bounded);
}

// A colour change travels inside the string as byte 254 followed by the colour number, so one name
// can be printed in several colours with a single call.
void AddColour(uint8_t code) {
  festring_farstradd((char)254);
  festring_farstradd((char)code);
}

void AddBuoy(int index) {
  if (index >= 0 && index < (int)PANEL_BUOY_NAMES) festring_farstrcat(g_hudBuoyNameStrings[index]);
}

}  // namespace

// Craft have their eye position stored in the craft table; other objects are rotated here with the
// player's axes. On a return of 0 the three outputs are left untouched, so the caller must not use
// them.
int Dos94_panel_getradareye(uint16_t object, int32_t* side, int32_t* up, int32_t* depth) {
  if (object < FLIGHTOBJ_CRAFT) {
    const int index = flightobj_craftindex(&g_objectTable[object]);
    if (index < 0) return 0;
    const KsCraftState& c = g_craftTable[index];
    *side = c.eyeX, *up = c.eyeY, *depth = c.eyeZ;
    return 1;
  }
  const KsFlightObject* player = g_playerFlightState.object;
  int64_t dx, dy, dz;
  if (!player || !WorldOffset(object, *player, &dx, &dy, &dz)) return 0;
  // Units of 256, kept to 16 bits, and each product to 16 bits.
  const int16_t x = (int16_t)(dx >> 8), y = (int16_t)(dy >> 8), z = (int16_t)(dz >> 8);
  auto row = [&](int16_t a, int16_t b, int16_t c) {
    return (int32_t)(int16_t)((a * x) >> 15) + (int16_t)((b * y) >> 15) + (int16_t)((c * z) >> 15);
  };
  // The three axes give depth, side and up in that order; up is the negated third axis, the same
  // sign the other path in panel_addbliptoradar uses.
  const KsFlightObject& p = *player;
  *depth = row(p.forwardX, p.forwardY, p.forwardZ);
  *side = row(p.axis2X, p.axis2Y, p.axis2Z);
  *up = -row(p.axis3X, p.axis3Y, p.axis3Z);
  return 1;
}

void panel_addbliptoradar(uint16_t object) {
  KsFlightObject* player = g_playerFlightState.object;
  if (!player) return;
  int32_t side = 0, up = 0, depth = 0;
  if (KsFlightTypes_Dos()) {
    if (!Dos94_panel_getradareye(object, &side, &up, &depth)) return;
  } else {
    int64_t dx, dy, dz;
    if (!WorldOffset(object, *player, &dx, &dy, &dz)) return;
    // The axis rows may lag behind the angles. They are rebuilt before use, heading and pitch
    // first and then roll, or the blips would be placed by an old attitude.
    if (player->orientStale) {
      fview_calcrotatemove(player->pitch, player->heading, player);
      fview_calcrotateorient(player->roll, 0, player);
    }
    depth = Row(player->forwardX, player->forwardY, player->forwardZ, dx, dy, dz);
    side = Row(player->axis2X, player->axis2Y, player->axis2Z, dx, dy, dz);
    up = -Row(player->axis3X, player->axis3Y, player->axis3Z, dx, dy, dz);
  }
  g_radarBlipColorIndex = BlipColour(object);
  // The projection wants a magnitude; the sign of the depth is used afterwards to choose the
  // scope.
  const int32_t distance = depth < 0 ? -depth : depth;
  if (KsFlightTypes_Dos())
    Dos94_math2_getradarcoord(side, up, distance);
  else
    math2_getradarcoord(side, up, distance, g_flightResolutionMode);
  const bool rear = depth < 0;
  const bool target = object == g_playerFlightState.target;
  if (target) {
    if (rear) {
      g_targetComputerMarkerScreenX = -1;
    } else {
      const KsCockpitElementLayout& display = g_hudElementLayouts[kTargetDisplay];
      const int16_t limit = Entry(20);
      // The vertical position is limited to plus or minus entry 20 for the display, while the blip
      // on the scope keeps its unclamped height.
      const int16_t y = g_radarProjectedY < -limit ? (int16_t)-limit : g_radarProjectedY > limit ? limit : g_radarProjectedY;
      g_targetComputerMarkerScreenX = (int16_t)(g_radarProjectedX + display.x + Entry(18));
      g_targetComputerMarkerScreenY = (int16_t)(display.y + Entry(19) + y);
    }
  }
  const KsCockpitElementLayout& origin = g_hudElementLayouts[rear ? kRearOrigin : kFrontOrigin];
  const int16_t x = (int16_t)(g_radarProjectedX + origin.x), y = (int16_t)(g_radarProjectedY + origin.y);
  if (rear)
    AddToList(g_radarRearBlips, &g_radarRearBlipCount, x, y, (uint8_t)g_radarBlipColorIndex);
  else
    AddToList(g_radarFrontBlips, &g_radarFrontBlipCount, x, y, (uint8_t)g_radarBlipColorIndex);
  // Remembers the target's place on its scope for the bracket, which is drawn after the blips.
  if (target) g_radarSelectedTargetScreenX = (uint16_t)x, g_radarSelectedTargetScreenY = (uint16_t)y;
}

void panel_updateradar(void) {
  const bool odd = g_radarBlipBufferParity & 1;
  g_radarPreviousFrontBlips = g_radarFrontBlips;
  g_radarPreviousRearBlips = g_radarRearBlips;
  g_radarPreviousFrontBlipCount = g_radarFrontBlipCount;
  g_radarPreviousRearBlipCount = g_radarRearBlipCount;
  g_radarFrontBlips = odd ? g_radarFrontBlipsB : g_radarFrontBlipsA;
  g_radarRearBlips = odd ? g_radarRearBlipsB : g_radarRearBlipsA;
  // Parity proposes a buffer and this check has the last word. From the start, parity 0 proposes
  // A, which is on the screen, so B is taken; next time parity 1 proposes B and A is taken.
  // Without it new blips would overwrite the list still needed for erasing.
  if (g_radarFrontBlips == g_radarPreviousFrontBlips) {
    g_radarFrontBlips = odd ? g_radarFrontBlipsA : g_radarFrontBlipsB;
    g_radarRearBlips = odd ? g_radarRearBlipsA : g_radarRearBlipsB;
  }
  g_radarFrontBlipCount = g_radarRearBlipCount = 0;
  // Saved before the objects are projected, since panel_addbliptoradar replaces the selected
  // position.
  g_radarPreviousTargetScreenX = g_radarSelectedTargetScreenX;
  g_radarPreviousTargetScreenY = g_radarSelectedTargetScreenY;

  const uint16_t player = g_playerFlightState.slot;
  // While a course runs, its current gate is on the scopes.
  if (g_missionRuntimeState.courseActive) {
    const uint16_t point = g_missionRuntimeState.courseGateIndex;
    if (point != GATE_NO_GATE && point < FLIGHTOBJ_MISSION_OBJECTS) panel_addbliptoradar((uint16_t)(kMissionObjects + point));
  }
  // A scope that fills up loses its latest additions, so the order is a priority: the course gate,
  // then craft, then the other slots below 76, then mission objects.
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& o = g_objectTable[slot];
    if (slot == player || o.type == 0 || !KsFlightTypes_Targetable(o.type)) continue;
    const int index = flightobj_craftindex(&o);
    if (index >= 0 && g_craftTable[index].craftStatus == 3) continue;
    panel_addbliptoradar(slot);
  }
  for (uint16_t slot = FLIGHTOBJ_CRAFT; slot < 76; ++slot) {
    const KsFlightObject& o = g_objectTable[slot];
    if (o.type != 0 && KsFlightTypes_Targetable(o.type)) panel_addbliptoradar(slot);
  }
  for (uint16_t n = 0; n < FLIGHTOBJ_MISSION_OBJECTS; ++n) {
    const uint8_t type = g_missionObjects[n].missionType;
    if (type != 0 && KsFlightTypes_Targetable(type)) panel_addbliptoradar((uint16_t)(kMissionObjects + n));
  }

  TellCaptureFrontList();
  KsHud_Radar(g_radarFrontBlips, g_radarFrontBlipCount, 0);
  KsHud_Radar(g_radarRearBlips, g_radarRearBlipCount, 0);
  // Drawing is undone in reverse: the bracket went on last, over the blips, so it is removed
  // first. Each scope is then cleared of its old blips before the new ones are drawn.
  if (g_radarTargetMarkerBackgroundSaved) rtsvga2_removebracket();
  rtsvga2_removeblips(g_radarPreviousFrontBlips, g_radarPreviousFrontBlipCount);
  rtsvga2_drawblips(g_radarFrontBlips, g_radarFrontBlipCount);
  rtsvga2_removeblips(g_radarPreviousRearBlips, g_radarPreviousRearBlipCount);
  rtsvga2_drawblips(g_radarRearBlips, g_radarRearBlipCount);
  if (g_playerFlightState.target != kNone) {
    rtsvga2_drawbracket();
    // Tells the next frame that there is a bracket to take off before it touches the blips.
    g_radarTargetMarkerBackgroundSaved = 1;
  } else {
    g_radarTargetMarkerBackgroundSaved = 0;
  }
  KsHud_Radar(g_radarFrontBlips, g_radarFrontBlipCount, 1);
  KsHud_Radar(g_radarRearBlips, g_radarRearBlipCount, 1);
  g_radarBlipBufferParity ^= 1;
}

void panel_outputdistance(uint32_t distance, int16_t x, int16_t y) {
  g_flightTextShadowEnabled = 0;
  festring_settextcolor(67);
  // The product is taken in 64 bits: in 32 bits a distance past 26,676,599
  // wrapped and read as a short one.
  const uint64_t v = (uint64_t)distance * 161u;
  // The scale of 161 / 65536 gives hundredths: 122165 becomes 300 and reads 3.00, and 61083
  // becomes 150. Products from 655360000 up would reach 10000, which does not fit two digits on
  // each side, so they stay at 99.99.
  const uint16_t w = v > 655359999u ? 9999 : (uint16_t)(v >> 16);
  const uint16_t whole = w / 100, hundredths = w % 100;
  // The two parts are cached separately, so a slow approach mostly rewrites the hundredths. Both
  // lie between 0 and 99, so a cached 0xFFFF forces them out.
  if (g_hudElementStateCache[kWholeCache] != whole) {
    g_hudElementStateCache[kWholeCache] = whole;
    festring_setcursor(x + Entry(21), y + Entry(23));
    panelrts_outnum(whole, 2, 1);
  }
  if (g_hudElementStateCache[kHundredthsCache] != hundredths) {
    g_hudElementStateCache[kHundredthsCache] = hundredths;
    festring_setcursor(x + Entry(22), y + Entry(23));
    panelrts_outnum(hundredths, 2, 2);
  }
}

void panel_buildobjectname(uint16_t object) {
  // Starts from an empty string and appends, so a reference that names nothing leaves the buffer
  // empty instead of holding the previous name.
  festring_farstrcpy("");
  const bool dos = KsFlightTypes_Dos() != 0;
  if (IsMissionObject(object)) {
    const uint8_t type = g_missionObjects[object - kMissionObjects].missionType;
    AddColour(73);
    if (KsFlightTypes_IsMine(type)) {
      festring_farstrcat("MINE");
      return;
    }
    const int id = dos ? type : HudShipId(type);
    // Brings the id down to an index into the buoy names: in the DOS engine type 31 gives 1, NAV
    // BUOY. AddBuoy ignores an index outside its table.
    if (id >= 30 && id <= 32) AddBuoy(id - (dos ? 30 : HudShipId(70)));
    return;
  }
  if (object >= FLIGHTOBJ_SLOTS) return;
  const KsFlightObject& o = g_objectTable[object];
  // An index of -1 sends everything without a craft record, such as warheads, through the short
  // names below.
  const int index = o.kind == 0 && object < FLIGHTOBJ_CRAFT ? flightobj_craftindex(&o) : -1;
  if (index < 0) {
    AddColour(o.iff == 0 ? 70 : o.iff == 1 ? 68 : 66);
    if (IsType(o.type, 149))
      festring_farstrcat("TORPEDO");
    else if (IsType(o.type, 150))
      festring_farstrcat("MISSILE");
    else if (IsType(o.type, 83))
      AddBuoy(dos ? 1 : HudShipId(KsFlightTypes_ObjectType(83)) - HudShipId(70));
    return;
  }
  const KsCraftState& craft = g_craftTable[index];
  // The craft type and the group name get neighbouring colours by side, the second one number
  // lower: 70 and 69, 68 and 67, or 66 and 65.
  AddColour(o.iff == 0 ? 70 : o.iff == 1 ? 68 : 66);
  if (const KsCraftTypeDef* def = spec_definition(craft.definition)) AddName(def->name, sizeof def->name);
  festring_farstrcat(": ");
  AddColour(o.iff == 0 ? 69 : o.iff == 1 ? 67 : 65);
  const KsFlightObject* player = g_playerFlightState.object;
  // The identity is withheld just for craft of another side than the player's that are not yet
  // identified and whose genus is not 0. With no player object, the side counts as different.
  if (o.genus != 0 && craft.identified == 0 && (!player || o.iff != player->iff)) {
    festring_farstrcat("UNKNOWN");
    return;
  }
  if (craft.flightGroup >= CREATE_FLIGHT_GROUPS) return;
  const KsMissionFlightGroup& group = g_missionFlightGroups[craft.flightGroup];
  AddName(group.name, sizeof group.name);
  if (group.craftCount > 1) {
    festring_farstradd(' ');
    // Ordinals count from 0 and are shown from 1, so ordinal 2 prints as 3. A lone craft gets no
    // number.
    festring_farstradd((char)('1' + craft.ordinal));
  }
}

void panel_updatecmd(void) {
  const KsCraftState* craft = g_playerFlightState.craft;
  const KsCockpitElementLayout& display = g_hudElementLayouts[kTargetDisplay];
  const int16_t n = display.x, o = display.y;
  // Must be matched by the KsHud_Pop at the end, so no branch below may return early.
  const int saved = KsHud_Push(1);
  g_flightTextShadowEnabled = 0;
  festring_setfontsize(2);
  if (g_missionRuntimeState.courseActive) {
    gate_trainingupdatecrt(n, o);
  } else if (craft && (craft->systemFlags & 0x01)) {
    const KsFlightObject* player = g_playerFlightState.object;
    if (g_hudReactorVentDisplayMode == 1 || (g_grimholdSurfaceModeActive && player && player->z < 0)) {
      ReactorVent(n, o);
    } else {
      const uint16_t target = g_playerFlightState.target;
      // The old value is kept because the cache is overwritten below, and the distance label still
      // needs to know whether there was a target before.
      const uint16_t was = g_hudCachedTargetObjectIdx;
      if (target != was) {
        g_hudCachedTargetObjectIdx = target;
        for (int e = kIdentityCache; e <= kStatusCache; ++e) g_hudElementStateCache[e] = 0xFFFF;
        ShowNewTarget(target, n, o);
      }
      if (target != kNone) {
        if (!g_playerFlightState.commandToggle) TargetComputer(n, o);
        // Leaves its result in g_trig2PolarDistance, which ShowDistance reads below; another
        // distance call in between would show a wrong figure.
        pai_distancebetween(g_playerFlightState.slot, target);
        // Going from one target to another leaves the label standing, as ShowNewTarget wipes that
        // line just for no target.
        if (target != was && was == kNone) DistanceLabel(n, o);
        ShowDistance(g_trig2PolarDistance, n, o);
        if (g_playerFlightState.commandToggle) ShowCargo(target, n, o);
        ShowStatus(StatusOf(target), n, o);
      }
    }
  }
  KsHud_Pop(saved);
}

// Nothing is erased here: counts and flags are dropped without restoring any pixels. It therefore
// suits a moment when the panel itself is repainted; otherwise old blips, bracket and cross would
// stay visible.
void panel_resettargetdisplays(void) {
  g_radarFrontBlipCount = g_radarRearBlipCount = 0;
  g_radarPreviousFrontBlipCount = g_radarPreviousRearBlipCount = 0;
  g_hudCachedTargetObjectIdx = kNone;
  g_hudCachedReactorVentFrame = 0xFFFF;
  g_hudReactorVentDisplayMode = 0xFF;
  g_radarTargetMarkerBackgroundSaved = 0;
  g_targetComputerCrossBackgroundSaved = 0;
  g_targetComputerCachedLockSpriteIndex = 0xFFFF;
}

void panel_DrawObjectBoxCorners(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour) {
  const int32_t vw = g_flightVpWidth, vh = g_flightVpHeight;
  // A box that is empty or entirely outside the window leaves before the surface is locked, so the
  // lock and unlock stay paired.
  if (width <= 0 || height <= 0 || x + width <= 0 || y + height <= 0 || x >= vw || y >= vh) return;
  FlightDisplay_LockSurface();
  // Each arm is an eighth of the side, at least 3 pixels and never longer than the side: a width
  // of 80 gives 10, 16 gives 3, and 2 gives 2.
  const int32_t a = std::min(width, std::max(3, width >> 3));
  const int32_t b = std::min(height, std::max(3, height >> 3));
  const int bytes = g_flightBytesPerPixel == 2 ? 2 : 1;
  const uint16_t* palette = g_flightTextPalette;
  // Clips pixel by pixel, so a box that hangs over the window's edge still shows the parts of its
  // corners that are inside. Window coordinates are moved by the clip origin to reach the surface.
  auto plot = [&](int32_t px, int32_t py) {
    if (px < 0 || py < 0 || px >= vw || py >= vh) return;
    uint8_t* pixel = rtsvga2_PixelAddress(px + g_flightClipLeft, py + g_flightClipTop, bytes);
    if (!pixel) return;
    if (bytes == 1) {
      *pixel = colour;
    } else if (palette) {
      const uint16_t c = palette[colour];
      // Copying two bytes avoids assuming that the pixel address is aligned for a 16-bit store.
      // Without a palette nothing is written in this mode.
      std::memcpy(pixel, &c, 2);
    }
  };
  // The far edges are inclusive: x 10 with width 80 ends at column 89.
  const int32_t right = x + width - 1, bottom = y + height - 1;
  for (int32_t i = 0; i < a; ++i) {
    plot(x + i, y), plot(right - i, y), plot(x + i, bottom), plot(right - i, bottom);
  }
  for (int32_t i = 0; i < b; ++i) {
    plot(x, y + i), plot(right, y + i), plot(x, bottom - i), plot(right, bottom - i);
  }
  FlightDisplay_UnlockSurface();
}
