#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/flight_panel.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/present/display.h"
#include "port/present/hud.h"

uint16_t g_hudElementStateCache[PANEL_ELEMENTS];
uint8_t g_hudFullRedrawInProgress = 0;
uint8_t g_targetLockActive = 0;
uint16_t g_replayHudRecordPercent = PANEL_NOT_DRAWN;
uint8_t g_replayHudShowedSimStepScale = 0;

namespace {

enum : int {
  kLaserBars = 3,
  kReadinessLamps = 7,
  kWarheadLamps = 11,
  kWarheadCounts = 13,
  kFrontShield = 15,
  kShieldLever = 19,
  kHull = 20,
  kSpeed = 21,
  kThrottle = 22,
  kLockWarning = 23,
  kSpeedLimit = 27,
  kEnginePower = 28,
  kLaserPower = 29,
  kShieldPower = 30,
  kFoldLamp = 31,
  kClock = 32,
  kRecordingLamp = 33,
  kRecordingField = 34,
  kCriticalLamp = 36,
  kGunSight = 37,
  kFireSetLamps = 38,
  kOnTargetLamps = 42,
  kStatusLamps = 46,
  kDamageMarks = 58,
  kType4ReadinessLamps = 58,
  kType4OnTargetLamps = 66,
};

KsCraftState* Craft(void) { return g_playerFlightState.craft; }
const KsCraftTypeDef* Definition(void) { return spec_definition(g_playerFlightState.craftDefinition); }
// The 640-wide cockpit's instruments. A DOS flight's cockpit is the 320-wide
// one whatever the 1998 surface measures: asked of the surface alone (640
// in a DOS flight), the DOS laser bars ran ten segments six apart, 60
// pixels where the panel has room for 8 segments 4 apart, and lit by the
// wide charge steps.
bool Wide(void) { return !KsFlightTypes_Dos() && festring_screenwidth() != 320; }

// Entry n (1..26) of the picture step's cockpit layout record.
int16_t LayoutEntry(int n) {
  return n >= 1 && n <= 26 ? KsFlightPanel_Layout()->entry[n - 1] : 0;
}

const KsCockpitElementLayout& Element(int element) { return g_hudElementLayouts[element]; }

bool Type4Craft(void) {
  const KsFlightObject* player = g_playerFlightState.object;
  return player && player->type == KsFlightTypes_ObjectType(4);
}

// The sprite record `record` at (x, y); records outside the table or not
// loaded draw nothing.
void DrawRecord(uint32_t record, int32_t x, int32_t y, int32_t transparent, int32_t mirror = 0) {
  if (record >= FEDISKIO_PANEL_SPRITE_COUNT || !g_hudPanelSpriteDataByIndex[record]) return;
  g_flightBlitSpriteFn(g_hudPanelSpriteDataByIndex[record], x, y, transparent, mirror);
}

void Widget(int element, int16_t value, int16_t a, int16_t b, int16_t c, int16_t d, int16_t e, uint8_t kind) {
  const int16_t values[6] = {value, a, b, c, d, e};
  KsHud_Widget(element, values, kind);
}

// A sprite-state instrument: reported every frame, drawn on change.
void SpriteInstrument(int element, uint16_t state) {
  Widget(element, (int16_t)state, 0, 0, 0, 0, 0, PANEL_WIDGET_SPRITE);
  if (g_hudElementStateCache[element] != state) panel_DrawSpriteElement(element, state);
}

// Text of the numeric readouts: small font, background code, colour code,
// no shadow, at (x, y), within the whole picture. Without a window of
// their own the readouts drew inside whatever window was set last, which
// in a flight is one of the combat display's boxes (or the recording
// field's): the classic picture cut the speed, the speed limit, the clock
// and the warhead counts away and kept showing their first values (the
// clock stood at its start all flight), while the modern cockpit, which
// takes the glyphs before the cut, showed them.
void TextAt(int32_t x, int32_t y, uint16_t background, uint16_t colour) {
  festring_setbound(0, 0, festring_screenwidth(), festring_screenheight());
  festring_setfontsize(2);
  festring_setbackcolor(background);
  festring_settextcolor(colour);
  g_flightTextShadowEnabled = 0;
  festring_setcursor(x, y);
}

// The ticks left in the mission clock's second, in quarters of a second:
// odd quarters light the blinking lamps.
bool BlinkOn(void) { return ((uint16_t)g_missionElapsedClock.tickAccumulator / 59) % 2 == 1; }

uint16_t ShieldValue(const KsCraftState& craft, int side) {
  if (!(craft.ionSystemFlags & KS_CRAFT_SYSTEM_SHIELD) || craft.shield[side] < 0) return 0;
  return (uint16_t)craft.shield[side];
}

// The hull's third from its damage, 0 whole .. 2 last, for a strength of 3
// or more. The damage divided by a third of the strength passes 2 when the
// strength is not a multiple of 3 (strength 10: damage 9 gives 3) and for a
// wreck whose damage passes its strength; taken as it is, the hull lamp
// would show state -1 (the sprite before the hull's first) and the critical
// lamp, which asks for exactly 2, would go out in the hull's very last
// units. Such damage stays in the last third for both lamps.
int HullThird(const KsCraftState& craft) {
  const uint32_t third = craft.hullDamage / (uint32_t)(craft.hullStrength / 3);
  return third > 2 ? 2 : (int)third;
}

// The hull lamp: 3 while the hull-hit timer runs, else 2 whole .. 0 last
// third; a hull weaker than 3 has no thirds and shows 2.
uint16_t HullLamp(const KsCraftState& craft) {
  if (g_flightGlobalCountdownTimers[5] != 0) return 3;
  if (craft.hullStrength < 3) return 2;
  return (uint16_t)(2 - HullThird(craft));
}

// The critical lamp's hull condition: a hull weaker than 3 (any hit ends
// it) or one in its last third.
bool HullCritical(const KsCraftState& craft) { return craft.hullStrength < 3 || HullThird(craft) == 2; }

void UpdateShields(const KsCraftState& craft, const KsCraftTypeDef& def) {
  const int16_t maxima[2] = {def.frontShield, def.rearShield};
  const bool hit = g_flightGlobalCountdownTimers[4] != 0;
  const int hit_side = g_lastShieldDamageSide;
  for (int side = 0; side < 2; ++side) {
    const uint16_t s = ShieldValue(craft, side);
    const uint16_t m = maxima[side] > 0 ? (uint16_t)maxima[side] : 0;
    uint16_t inner, outer;
    if (s < m) {
      inner = math2_fraction(9, math2_percentage(s, m));
      outer = 0;
    } else {
      inner = 9;
      outer = math2_fraction(9, math2_percentage((uint16_t)(s - m), m));
    }
    if (hit && hit_side == side) {
      if (s < m)
        inner = 10;
      else if (outer == 0)
        inner = 10;
      else
        outer = 10;
    }
    SpriteInstrument(kFrontShield + 2 * side, inner);
    SpriteInstrument(kFrontShield + 2 * side + 1, outer);
  }
  SpriteInstrument(kHull, HullLamp(craft));
}

void UpdateCriticalWarning(const KsCraftState& craft) {
  const uint32_t shields = (uint32_t)ShieldValue(craft, 0) + ShieldValue(craft, 1);
  uint16_t state;
  if (shields <= 99 && HullCritical(craft)) {
    state = BlinkOn() ? 1 : 0;
    if (state) KsFlightCues_Sound(22, -1);
  } else {
    state = (craft.ionSystemFlags & KS_CRAFT_SYSTEM_EJECTION) ? 0 : 1;
  }
  SpriteInstrument(kCriticalLamp, state);
}

void UpdateLockWarning(void) {
  int32_t longest = 0;
  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& o = g_objectTable[slot];
    const int index = flightobj_craftindex(&o);
    if (o.type == 0 || o.kind != 0 || index < 0) continue;
    const KsCraftState& c = g_craftTable[index];
    if (c.aiTarget == g_playerFlightState.slot && c.aiManeuver == 23 && c.lockTimer > longest) longest = c.lockTimer;
  }
  SpriteInstrument(kLockWarning, longest > 944 ? 2 : longest > 0 ? (BlinkOn() ? 1 : 0) : 0);
}

void ReadoutNumber(int element, uint16_t value, int digits, int minimum, uint16_t colour) {
  if (g_hudElementStateCache[element] == value) return;
  g_hudElementStateCache[element] = value;
  TextAt(Element(element).x, Element(element).y, 0, colour);
  panelrts_outnum(value, digits, minimum);
}

void UpdateSpeed(const KsCraftState& craft, const KsCraftTypeDef& def) {
  const int saved = KsHud_Push(3);
  if (craft.systemFlags & 0x04) {
    const KsFlightObject* player = g_playerFlightState.object;
    ReadoutNumber(kSpeed, math2_fraction(player ? player->speed : 0, 29127), 3, 1, 69);
  }
  KsHud_Pop(saved);
  (void)def;
}

// A bar of `segments` sprites lit from the bottom: (first + 1) lit, first
// unlit, each `step` pixels above the last.
void SegmentBar(int element, uint16_t lit, int segments, int16_t step) {
  Widget(element, (int16_t)lit, (int16_t)segments, 0, step, 0, 1, PANEL_WIDGET_SEGMENTS);
  if (g_hudElementStateCache[element] == lit) return;
  g_hudElementStateCache[element] = lit;
  const KsCockpitElementLayout& e = Element(element);
  int32_t y = e.y;
  for (int i = 0; i < segments; ++i) {
    DrawRecord((uint32_t)e.sprite + (i < lit ? 1 : 0), e.x, y, 253);
    y -= step;
  }
}

void UpdatePower(const KsCraftState& craft, const KsCraftTypeDef& def) {
  if (!(craft.systemFlags & 0x02)) return;
  const int laser = craft.laserRecharge > 4 ? 4 : craft.laserRecharge;
  const int shield = craft.shieldRecharge > 4 ? 4 : craft.shieldRecharge;
  const int saved = KsHud_Push(4);
  const uint16_t v = def.maxSpeed > 0 ? (uint16_t)def.maxSpeed : 0;
  const uint32_t limit = (uint32_t)v + (uint32_t)(4 - laser - shield) * math2_fraction(v, 8192);
  ReadoutNumber(kSpeedLimit, (uint16_t)(limit > 0xFFFE ? 0xFFFE : limit), 3, 1, 65);
  KsHud_Pop(saved);
  const int bars = KsHud_Push(-1);
  SegmentBar(kLaserPower, (uint16_t)laser, 4, LayoutEntry(25));
  SegmentBar(kShieldPower, (uint16_t)shield, 4, LayoutEntry(25));
  SegmentBar(kEnginePower, (uint16_t)(8 - laser - shield), 8, LayoutEntry(26));
  KsHud_Pop(bars);
}

void UpdateClock(void) {
  const uint16_t seconds = (uint16_t)(g_missionCountdownClock.minutes * 60 + g_missionCountdownClock.seconds);
  if (g_hudElementStateCache[kClock] == seconds) return;
  g_hudElementStateCache[kClock] = seconds;
  const int saved = KsHud_Push(5);
  const KsCockpitElementLayout& e = Element(kClock);
  TextAt(e.x, e.y, 64, 78);
  panelrts_outnum(g_missionCountdownClock.minutes, 2, 1);
  festring_setcursor(e.x + LayoutEntry(24), e.y);
  panelrts_outnum(g_missionCountdownClock.seconds, 2, 2);
  KsHud_Pop(saved);
}

// The throttle's column colours: unlit 0; lit above the limit 52 (odd) or
// 54 (even); below it 56 or 58, 4 more over the first 30 (60) columns.
uint8_t ThrottleColour(int column, int lit, bool wide) {
  if (column >= lit) return 0;
  const bool odd = column & 1;
  if (column > (wide ? 66 : 33)) return odd ? 52 : 54;
  const int low = column < (wide ? 60 : 30) ? 4 : 0;
  return (uint8_t)((odd ? 56 : 58) + low);
}

void UpdateThrottle(const KsCraftState& craft) {
  if (!(craft.systemFlags & 0x04)) return;
  const bool wide = Wide();
  const uint16_t lit = (uint16_t)(craft.engineThrottle[0] / (wide ? 862 : 1725));
  Widget(kThrottle, (int16_t)lit, 0, 0, 0, 0, 0, PANEL_WIDGET_THROTTLE);
  if (g_hudElementStateCache[kThrottle] == lit) return;
  g_hudElementStateCache[kThrottle] = lit;
  const KsCockpitElementLayout& e = Element(kThrottle);
  const int columns = wide ? 74 : 38;
  const int bytes = g_flightBytesPerPixel == 2 ? 2 : 1;
  for (int i = 0; i < columns; ++i) {
    const uint8_t colour = ThrottleColour(i, lit, wide);
    for (int row = 0; row < 2; ++row) {
      // On 16-bit pictures the index goes into both bytes of the pixel.
      uint8_t* pixel = rtsvga2_PixelAddress(e.x + i, e.y + row, bytes);
      if (!pixel) continue;
      pixel[0] = colour;
      if (bytes == 2) pixel[1] = colour;
    }
  }
}

void UpdateGunSight(void) {
  const KsPlayerFlightState& p = g_playerFlightState;
  uint16_t state;
  if (p.warheadsSelected) {
    state = p.target == KS_FLIGHT_WORLD_NO_OBJECT ? 1 : (uint16_t)(p.lockState + 1);
    g_targetLockActive = p.lockState == 2;
  } else {
    state = g_targetLockActive ? 4 : 0;
  }
  SpriteInstrument(kGunSight, state);
  KsFlightCues_Gunsight(state);
}

// The gun fires in the laser system's next shot.
bool FiresNext(const KsCraftState& craft, int system, int gun) {
  const uint8_t next = craft.nextGun[system];
  switch (craft.fireMode[system]) {
    case 1:
      return gun == next;
    case 2:
      return gun == next || (craft.definition == 0 && gun == next + 2);
    case 3:
      return true;
    default:
      return false;
  }
}

void UpdateLasers(const KsCraftState& craft, const KsCraftTypeDef& def, uint8_t view) {
  const bool type4 = Type4Craft();
  const bool panel = view == 0 && (craft.systemFlags & 0x10);
  const bool lasers_work = craft.ionSystemFlags & KS_CRAFT_SYSTEM_LASER;
  const bool wide = Wide();
  const int guns = craft.gunCount < 4 ? craft.gunCount : 4;
  const KsPlayerFlightState& p = g_playerFlightState;
  for (int i = 0; i < guns; ++i) {
    const int system = i > def.weaponLast[0] ? 1 : 0;
    const int q = (int8_t)craft.hardpoint[i].charge;
    int lit = 0, unlit_variant = 0, lit_variant = 1;
    const bool charged = q > 0 && lasers_work;
    if (charged) {
      if (q + 1 <= 64) {
        lit = wide ? (q + 1) / 6 : (q + 1) >> 3;
      } else {
        lit = wide ? (q - 63) / 6 : (q - 63) >> 3;
        unlit_variant = 1, lit_variant = 2;
      }
    }
    if (panel) {
      const KsCockpitElementLayout& e = Element(kLaserBars + i);
      const int segments = wide ? 10 : 8;
      const int16_t spacing = (int16_t)(wide ? 6 : 4);
      const int16_t step = e.extra ? (int16_t)-spacing : spacing;
      Widget(kLaserBars + i, (int16_t)lit, (int16_t)segments, step, 0, (int16_t)unlit_variant, (int16_t)lit_variant,
             PANEL_WIDGET_CHARGE);
      const uint16_t key = (uint16_t)(lit | lit_variant << 8);
      if (g_hudElementStateCache[kLaserBars + i] != key) {
        g_hudElementStateCache[kLaserBars + i] = key;
        for (int s = 0; s < segments; ++s)
          DrawRecord((uint32_t)e.sprite + (s < lit ? lit_variant : unlit_variant), e.x + s * step, e.y, 253,
                     e.extra ? 1 : 0);
      }
    }
    uint16_t lamp, fire_set;
    if (!charged) {
      lamp = 0, fire_set = 0;
    } else if (p.warheadsSelected || p.weaponSystem != system) {
      lamp = 1, fire_set = 0;
    } else if (FiresNext(craft, system, i)) {
      if (craft.laserDelay[system] != 0)
        fire_set = 2, lamp = 5;
      else
        fire_set = 3, lamp = 3;
    } else {
      lamp = 1, fire_set = 1;
    }
    if (charged && q > 63) ++lamp;
    if (panel) SpriteInstrument((type4 ? kType4ReadinessLamps : kReadinessLamps) + i, lamp);
    SpriteInstrument(kFireSetLamps + i, fire_set);
    uint16_t on_target = 0;
    if ((craft.ionSystemFlags & KS_CRAFT_SYSTEM_TARGETING) && fire_set != 0) {
      on_target = 1;
      if (fire_set == 3 && p.target != KS_FLIGHT_WORLD_NO_OBJECT && collide_targetinrange(p.slot, p.target, (uint16_t)i)) {
        on_target = 2;
        g_targetLockActive = 1;
      }
    }
    SpriteInstrument((type4 ? kType4OnTargetLamps : kOnTargetLamps) + i, on_target);
  }
}

void UpdateHardpoint(const KsCraftState& craft, int hardpoint, int slot) {
  if (hardpoint < 0 || hardpoint >= (int)FLIGHTOBJ_HARDPOINTS) return;
  const uint8_t count = craft.hardpoint[hardpoint].count;
  if (g_hudElementStateCache[kWarheadCounts + slot] != count) {
    g_hudElementStateCache[kWarheadCounts + slot] = count;
    const int saved = KsHud_Push(7);
    const KsCockpitElementLayout& e = Element(kWarheadCounts + slot);
    TextAt(e.x, e.y, 0, 67);
    panelrts_outnum(count, 1, 1);
    KsHud_Pop(saved);
  }
  uint16_t lamp = 0;
  if (count && (craft.ionSystemFlags & KS_CRAFT_SYSTEM_LAUNCHER)) {
    lamp = 1;
    const int launcher = g_playerFlightState.weaponSystem < 2 ? g_playerFlightState.weaponSystem : 0;
    const uint8_t mode = craft.launcherMode[launcher];
    if (g_playerFlightState.warheadsSelected && ((mode & 0x7F) == 3 || (mode >> 7) == slot)) lamp = 4;
  }
  SpriteInstrument(kWarheadLamps + slot, lamp);
}

void UpdateWarheads(const KsCraftState& craft, const KsCraftTypeDef& def) {
  if (!(craft.systemFlags & 0x10) || def.launcherType[0] == 0) return;
  UpdateHardpoint(craft, def.launcherFirst[0], 0);
  if (def.launcherType[1] != 0) UpdateHardpoint(craft, def.launcherFirst[1], 1);
}

void RecordingField(void) {
  const KsCockpitElementLayout& e = Element(kRecordingField);
  const bool wide = Wide();
  festring_setbound(e.x, e.y, e.x + (wide ? 26 : 13), e.y + (wide ? 10 : 6));
  festring_setbackcolor(29);
  g_flightFillClipRectFn();
  festring_setfontsize(2);
  festring_settextcolor(73);
  g_flightTextShadowEnabled = 0;
  festring_setcursor(e.x, e.y);
}

void UpdateRecording(void) {
  const int saved = KsHud_Push(8);
  const uint8_t state = g_ReplayRecording;
  SpriteInstrument(kRecordingLamp, state);
  if (g_showSimStepScale && !KsFlightTypes_Dos()) {
    panel_drawstepscale(g_simStepScale);
  } else if (state) {
    const uint32_t capacity = g_ReplayCapacityFrames;
    const uint32_t frames = g_ReplayFrameCount;
    uint16_t share = (uint16_t)(100 - math2_fraction(100, math2_longpercentage(frames, capacity)));
    if (share > 99) share = 99;
    if (share != g_replayHudRecordPercent || g_replayHudShowedSimStepScale) {
      g_replayHudRecordPercent = share;
      RecordingField();
      panelrts_outnum(share, 3, 1);
    }
    g_replayHudShowedSimStepScale = 0;
  } else if (g_replayHudRecordPercent != 0xFFFF) {
    g_replayHudRecordPercent = 0xFFFF;
    g_replayHudShowedSimStepScale = 0;
    RecordingField();
  }
  KsHud_Pop(saved);
}

bool Running(void) {
  if (!KsFlightTypes_Dos()) return true;
  return KS_DOS(display_up)() && g_hudCockpitResourcesLoaded;
}

}  // namespace

int panel_targetvalid(uint16_t target) {
  if (target < FLIGHTOBJ_SLOTS) {
    const KsFlightObject& o = g_objectTable[target];
    if (o.type == 0 || o.genus == 13) return 0;
    if (o.kind != 0) return 1;
    const int index = flightobj_craftindex(&o);
    return index >= 0 && g_craftTable[index].craftStatus != 3 && g_craftTable[index].craftStatus != 4;
  }
  if (target >= 0x3800 && target < 0x3800 + FLIGHTOBJ_MISSION_OBJECTS) {
    const KsMissionObject& m = g_missionObjects[target - 0x3800];
    return m.missionType != 0 && m.missionGenus != 13;
  }
  return 0;
}

void panel_DrawSpriteElement(int element, uint16_t state) {
  if (element < 0 || element >= (int)PANEL_ELEMENTS) return;
  Widget(element, (int16_t)state, 0, 0, 0, 0, 0, PANEL_WIDGET_SPRITE);
  g_hudElementStateCache[element] = state;
  const KsCockpitElementLayout& e = Element(element);
  DrawRecord((uint32_t)e.sprite + state, e.x, e.y, e.extra);
}

void panelrts_outnum(uint16_t value, int digits, int minimum) {
  if (digits < 1 || digits > 5) return;
  if (value == 0xFFFF) {
    const uint8_t shadow = g_flightTextShadowEnabled, colour = g_flightTextColorIndex;
    festring_settextcolor(64);
    g_flightTextShadowEnabled = 0;
    for (int i = 0; i < digits; ++i)
      g_flightDrawCharFn('0');
    g_flightTextShadowEnabled = shadow;
    g_flightTextColorIndex = colour;
    return;
  }
  uint32_t divisor = 1;
  for (int i = 1; i < digits; ++i) divisor *= 10;
  uint32_t rest = value;
  bool drawn = false;
  for (int position = digits; position >= 1; --position, divisor /= 10) {
    const uint32_t quotient = rest / divisor;
    const bool show = position <= minimum || rest >= divisor || drawn;
    g_flightDrawCharFn(show ? (int32_t)('0' + (quotient > 9 ? 9 : quotient)) : ' ');
    drawn = drawn || show;
    rest %= divisor;
  }
}

void panel_droplosttarget(void) {
  if (!Running()) return;
  KsPlayerFlightState& p = g_playerFlightState;
  const KsCraftState* craft = Craft();
  if (p.target != KS_FLIGHT_WORLD_NO_OBJECT && craft &&
      (!(craft->ionSystemFlags & KS_CRAFT_SYSTEM_TARGETING) || !panel_targetvalid(p.target))) {
    p.previousTarget = p.target;
    p.target = KS_FLIGHT_WORLD_NO_OBJECT;
  }
}

void panel_updatepanel(void) {
  if (!Running()) return;
  panel_droplosttarget();
  const KsPlayerFlightState& p = g_playerFlightState;
  KsCraftState* craft = Craft();
  if (p.ejected || !craft) return;
  const KsCraftTypeDef* def = Definition();
  if (!def) return;
  const uint8_t view = g_flightCamera.panelView;
  const int saved = KsHud_Push(-1);
  if (view == PANEL_VIEW_SIGHT) {
    if (craft->systemFlags & 0x20) panel_updateradar();
    g_targetLockActive = 0;
    UpdateLasers(*craft, *def, view);
    UpdateGunSight();
  } else if (view == 0) {
    if (craft->systemFlags & 0x20) panel_updateradar();
    g_targetLockActive = 0;
    UpdateLasers(*craft, *def, view);
    UpdateGunSight();
    panel_updatecmd();
    UpdateWarheads(*craft, *def);
    if (craft->systemFlags & 0x08) UpdateShields(*craft, *def);
    UpdateCriticalWarning(*craft);
    UpdateSpeed(*craft, *def);
    UpdateClock();
    SpriteInstrument(kShieldLever, craft->shieldMode);
    UpdatePower(*craft, *def);
    // Through the edition's throttle: a DOS flight's gauge is single dots
    // in the DOS frame. The 1998 gauge writes into the 1998 surface, which
    // a DOS flight does not draw on, so the DOS cockpit showed no throttle
    // while its capture (and the modern cockpit) held one; and with the
    // cache already set the DOS gauge never drew it either.
    panel_updatethrottle();
    if (craft->systemFlags & 0x02) UpdateLockWarning();
    UpdateRecording();
    if (Element(kFoldLamp).x != 0) SpriteInstrument(kFoldLamp, (craft->foldState & 0x02) ? 0 : 1);
  }
  KsHud_Pop(saved);
}

void panel_initpanel(void) {
  if (!Running()) return;
  for (uint16_t& entry : g_hudElementStateCache) entry = PANEL_NOT_DRAWN;
  g_replayHudRecordPercent = PANEL_NOT_DRAWN;
  panel_resettargetdisplays();
  g_hudFullRedrawInProgress = 1;
  panel_updatepanel();
  panel_UpdateCraftSystemStatusIndicators();
  panel_updatecockpitdamage();
  g_hudFullRedrawInProgress = 0;
}

void panel_UpdateCraftSystemStatusIndicators(void) {
  const KsCraftState* craft = Craft();
  if (!craft) return;
  const int saved = KsHud_Push(9);
  for (int k = 0; k < 8; ++k) {
    const KsCockpitElementLayout& e = Element(kStatusLamps + k);
    if (e.extra != g_flightCamera.panelView || (craft->systemFlags >> k & 1) || e.x + e.y == 0) continue;
    DrawRecord(e.sprite, e.x, e.y, 0);
  }
  KsHud_Pop(saved);
}

void panel_updatecockpitdamage(void) {
  const KsCraftState* craft = Craft();
  if (!craft || Type4Craft()) return;
  const uint8_t view = g_flightCamera.panelView;
  const bool mirrored = view < PANEL_VIEWS && g_hudCockpitResourceDescriptors[view].kind >= 192;
  const int saved = KsHud_Push(9);
  for (int k = 0; k < 16; ++k) {
    const KsCockpitElementLayout& e = Element(kDamageMarks + k);
    if (e.extra != view || !(craft->cockpitDamageMask >> k & 1) || e.x + e.y == 0) continue;
    if (mirrored)
      DrawRecord(e.sprite, 320 - e.x, e.y, 0, 1);
    else
      DrawRecord(e.sprite, e.x, e.y, 0);
  }
  KsHud_Pop(saved);
}

void panel_updatethrottle(void) {
  if (KsFlightTypes_Dos()) {
    Dos94_panel_updatethrottle();
    return;
  }
  if (const KsCraftState* craft = Craft()) UpdateThrottle(*craft);
}

void Dos94_panel_updatethrottle(void) {
  const KsCraftState* craft = Craft();
  if (!craft || !(craft->systemFlags & 0x04)) return;
  const uint16_t lit = (uint16_t)(craft->engineThrottle[0] / 1725);
  Widget(kThrottle, (int16_t)lit, 0, 0, 0, 0, 0, PANEL_WIDGET_THROTTLE);
  if (g_hudElementStateCache[kThrottle] == lit) return;
  g_hudElementStateCache[kThrottle] = lit;
  const KsCockpitElementLayout& e = Element(kThrottle);
  for (int i = 0; i < 38; ++i)
    KS_DOS(draw_dot)((uint16_t)(e.x + i), (uint16_t)e.y, i == 37 ? 0 : ThrottleColour(i, lit, false));
}

void panel_drawstepscale(uint16_t scale) {
  const int saved = KsHud_Push(8);
  RecordingField();
  panelrts_outnum(scale, 3, 1);
  g_replayHudShowedSimStepScale = 1;
  KsHud_Pop(saved);
}
