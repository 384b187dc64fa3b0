/*
 * Tests a flight path against a gate's opening, prints the training readouts and draws gates with
 * their parts in an order chosen from the eye's position. Dos94_gate_DrawCourseObject scales the
 * eye offset down to 16 bits, projects it on the g_fview axes and passes the results to
 * Dos94_gate_Order, whose slots the draw loop then walks. The shift s travels with the
 * coordinates, so position limits are shifted by the same s before they are compared. Much of the
 * input and output goes through globals: the g_fview axes must already be the gate's when drawing
 * starts, and the collision test may exchange the path's two end points.
 */
#include "dos94/flight/dos94_gate.h"

#include <cstdlib>
#include <utility>

#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_emit.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_rotate.h"
#include "dos94/flight/dos94_world.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/maths/transfm2.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/present/hud.h"

namespace {

// The six guns' parts of each gate type, p0..p5.
const uint8_t kGuns[8][6] = {{4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4}, {6, 7, 4, 5, 8, 9}, {7, 6, 9, 8, 5, 4},
                             {6, 7, 4, 5, 9, 8}, {8, 9, 4, 5, 6, 7}, {6, 7, 8, 9, 4, 5}, {7, 6, 9, 8, 4, 5}};

int32_t Magnitude(int16_t v) { return v < 0 ? -v : v; }

void Text(int32_t x, int32_t y, uint16_t colour, const char* text) {
  festring_setcursor(x, y);
  festring_settextcolor(colour);
  festring_outstring(text);
}

void Number(int32_t x, int32_t y, uint16_t colour, uint16_t value, int digits, int minimum) {
  festring_setcursor(x, y);
  festring_settextcolor(colour);
  panelrts_outnum(value, digits, minimum);
}

// The middle parts (2 and the guns p2, p3) of types 112, 113, 116, 117.
void RuleD(const uint8_t* p, int32_t a, int32_t height, int32_t m, int32_t s, uint16_t* out) {
  uint16_t h = p[2], i = p[3];
  // The two guns trade places once the eye passes the limit m. Type 112 has p2 = 4 and p3 = 5, so
  // a = -10 gives h = 5 and i = 4, and at height 0 slots 4 to 6 become 2, 4, 5.
  if (a < (m >> s)) std::swap(h, i);
  if (height > (416 >> s)) out[5] = h, out[4] = i, out[6] = 2;
  else out[5] = i, out[4] = 2, out[6] = h;
}
// The middle parts of types 114 and 115.
void RuleC(const uint8_t* p, int32_t a, int32_t g, int32_t o, int32_t s, uint16_t* out) {
  uint16_t h = p[2], i = p[3];
  if (a < (o >> s)) std::swap(h, i);
  // Same layout as RuleD, but the place of part 2 depends on the position along the gate instead
  // of the height.
  if (g < (-208 >> s)) out[5] = h, out[4] = i, out[6] = 2;
  else out[5] = i, out[4] = 2, out[6] = h;
}

// Fills slots 4 to 6 with part 2 and the guns p2 and p3, each once. Dos94_gate_Order has already
// limited the type to 110..117, so the default case is type 115.
void Middle(uint16_t type, const uint8_t* p, int32_t a, int32_t g, int32_t height, int32_t s, uint16_t* out) {
  switch (type) {
    case 110:
      // Beyond 592 units to either side part 2 goes between its guns; within that band it comes
      // first.
      if (a < (-592 >> s)) {
        out[4] = p[2], out[5] = 2, out[6] = p[3];
      } else {
        if (a > (592 >> s)) out[4] = p[3], out[5] = 2;
        else out[4] = 2, out[5] = p[3];
        out[6] = p[2];
      }
      break;
    case 111:
      // The same three cases as type 110, with the band moved to -1808..-624.
      if (a >= (-1808 >> s)) {
        if (a > (-624 >> s)) out[4] = p[3], out[5] = 2;
        else out[4] = 2, out[5] = p[3];
        out[6] = p[2];
      } else {
        out[4] = p[2], out[5] = 2, out[6] = p[3];
      }
      break;
    case 112:
    case 116:
      RuleD(p, a, height, 0, s, out);
      break;
    case 113:
    case 117:
      RuleD(p, a, height, -1072, s, out);
      break;
    case 114:
      RuleC(p, a, g, 0, s, out);
      break;
    default:
      RuleC(p, a, g, -1216, s, out);
      break;
  }
}

void DrawPart(uint16_t type, uint16_t part, const Dos94EyePoint& eye) {
  Dos94World_DrawModel(type, part, eye);
}

}  // namespace

int Dos94_gate_TestGatePlaneCollision(uint16_t type) {
  int16_t y1 = static_cast<int16_t>(g_gateLocalEndY), y2 = static_cast<int16_t>(g_gateLocalStartY);
  // Zero counts as the positive side, so a path lying in the plane, or touching it from the
  // positive side, is no crossing. The intersection globals keep their old values on this return.
  if ((y1 >= 0) == (y2 >= 0)) return 0;
  int16_t x, z;
  if (y1 == 0) {
    x = static_cast<int16_t>(g_gateLocalEndX), z = static_cast<int16_t>(g_gateLocalEndZ);
  } else if (y2 == 0) {
    x = static_cast<int16_t>(g_gateLocalStartX), z = static_cast<int16_t>(g_gateLocalStartZ);
  } else {
    // The point of positive y first.
    if (y1 < 0) {
      // The exchange is made in the globals themselves and outlasts the call. It makes y1 - y2
      // positive, which the unsigned division below relies on.
      std::swap(g_gateLocalEndX, g_gateLocalStartX);
      std::swap(g_gateLocalEndY, g_gateLocalStartY);
      std::swap(g_gateLocalEndZ, g_gateLocalStartZ);
      std::swap(y1, y2);
    }
    // Fraction of the way from point 1 to the plane, in Q15. With y1 = 300 and y2 = -100 the
    // quotient is 49152 and t is 24576, or 0.75. The quotient stays below 65536 because y2 is
    // negative here.
    const uint16_t t = static_cast<uint16_t>(static_cast<uint16_t>((static_cast<uint32_t>(static_cast<uint16_t>(y1)) << 16) /
                                                                   static_cast<uint16_t>(y1 - y2)) >> 1);
    const int16_t x1 = static_cast<int16_t>(g_gateLocalEndX), z1 = static_cast<int16_t>(g_gateLocalEndZ);
    const int16_t x2 = static_cast<int16_t>(g_gateLocalStartX), z2 = static_cast<int16_t>(g_gateLocalStartZ);
    x = static_cast<int16_t>(x1 + ((static_cast<int16_t>(x2 - x1) * int32_t{t}) >> 15));
    z = static_cast<int16_t>(z1 + ((static_cast<int16_t>(z2 - z1) * int32_t{t}) >> 15));
  }
  // Stored before the size checks, so a crossing outside the opening is reported here too.
  g_gateIntersectionX = x, g_gateIntersectionZ = z;
  if (type == DOS94_GATE_FINISH) return Magnitude(x) < 1920 && Magnitude(z) < 2259;
  // Above z = 7520 the half width shrinks by three units for each unit of height: 2400 at 7520,
  // 960 at 8000 and 0 at 8320.
  if (Magnitude(x) > 2400 || Magnitude(z) > 8320) return 0;
  if (Magnitude(z) <= 7520) return 1;
  // The pointed top of the opening; its foot below is closed.
  return z > 7520 && Magnitude(x) <= 3 * (8320 - z);
}

// Takes the object's up axis as the normal of the gate plane and compares the signs of two dot
// products. A bad index or a null point gives 0, the same answer as for opposite sides.
int Dos94_gate_PointsOnSameSide(uint16_t index, const int32_t a[3], const int32_t b[3]) {
  if (index >= FLIGHTOBJ_MISSION_OBJECTS || !a || !b) return 0;
  const KsMissionObject& m = g_missionObjects[index];
  const int32_t at[3] = {m.missionX * 256, m.missionY * 256, m.missionZ * 256};
  int64_t v[6];
  for (int i = 0; i < 3; ++i) v[i] = int64_t{a[i]} - at[i], v[i + 3] = int64_t{b[i]} - at[i];
  // All six components are halved together until they fit, so both offsets keep one scale and,
  // apart from rounding, their directions. The division by 2 further down leaves them within
  // 0x2000 of zero.
  for (bool fits = false; !fits;) {
    fits = true;
    for (int64_t x : v) fits = fits && x >= -0x4000 && x < 0x4000;
    if (!fits)
      for (int64_t& x : v) x >>= 1;
  }
  // The orientation bytes become the high bytes of 16-bit angles. Both calls must come before the
  // g_fviewUp values are read.
  fview_calcrotatemove(static_cast<uint16_t>(m.missionOrient[1] << 8), static_cast<uint16_t>(m.missionOrient[0] << 8),
                       nullptr);
  fview_calcrotateorient(static_cast<uint16_t>(m.missionOrient[2] << 8), 0, nullptr);
  const int16_t up[3] = {static_cast<int16_t>(g_fviewUpX_Q15), static_cast<int16_t>(g_fviewUpY_Q15),
                         static_cast<int16_t>(g_fviewUpZ_Q15)};
  const int16_t va[3] = {static_cast<int16_t>(v[0] / 2), static_cast<int16_t>(v[1] / 2), static_cast<int16_t>(v[2] / 2)};
  const int16_t vb[3] = {static_cast<int16_t>(v[3] / 2), static_cast<int16_t>(v[4] / 2), static_cast<int16_t>(v[5] / 2)};
  // A point exactly in the plane counts with the positive side.
  return (Dos94_math2_dot3Q15(up, va) < 0) == (Dos94_math2_dot3Q15(up, vb) < 0);
}

void Dos94_gate_trainingupdatecrt(int32_t x, int32_t y) {
  const int pane = KsHud_Push(GATE_HUD_PANE);
  festring_setfontsize(2);
  festring_setautofill(1);
  festring_setbackcolor(29);
  const KsMissionRuntimeState& c = g_missionRuntimeState;
  // The labels are drawn just on a full redraw, while the numbers below are written on each call.
  // The fill uses the bound set right before it, so that order matters.
  if (g_hudFullRedrawInProgress) {
    festring_setbound(x + 4, y + 1, x + 64, y + 42);
    g_flightFillClipRectFn();
    Text(x + 16, y + 1, 68, "LEVEL:");
    Number(x + 44, y + 1, 67, c.courseLevel, 2, 2);
    Text(x + 4, y + 8, 66, "REMAINING:");
    Text(x + 4, y + 15, 66, "MISSED:");
    Text(x + 4, y + 22, 66, "PASSED:");
    Text(x + 4, y + 29, 72, "TARGETS:");
    Text(x + 4, y + 36, 70, "SCORE:");
  }
  festring_setbound(x + 4, y + 1, x + 70, y + 42);
  Number(x + 52, y + 8, 65, c.courseGatesRemaining, 3, 1);
  Number(x + 52, y + 15, 65, c.courseGatesMissed, 3, 1);
  Number(x + 52, y + 22, 65, c.courseGatesPassed, 3, 1);
  Number(x + 52, y + 29, 71, c.courseTargetHits, 3, 1);
  festring_setcursor(x + 40, y + 36);
  festring_settextcolor(69);
  // A negative score is shown as 0, since the conversion to unsigned would otherwise turn it into
  // a huge number.
  gate_outdnum(c.courseScore < 0 ? 0u : static_cast<uint32_t>(c.courseScore), 6, 1);
  festring_setautofill(0);
  KsHud_Pop(pane);
}

void Dos94_gate_updatebonuspoints(void) {
  const int pane = KsHud_Push(GATE_HUD_PANE);
  g_flightTextShadowEnabled = 1;
  festring_setbackcolor(25);
  festring_settextcolor(73);
  festring_setautofill(0);
  festring_setfontsize(1);
  festring_setbound(0, 190, 320, 200);
  Number(198, 191, 73, g_missionCountdownClock.minutes, 2, 2);
  // The colon and the seconds set no cursor of their own; they continue from where the minutes
  // ended, so these three outputs must stay together.
  g_flightDrawCharFn(':');
  panelrts_outnum(g_missionCountdownClock.seconds, 2, 2);
  Number(252, 191, 73, g_missionRuntimeState.courseBonus, 5, 5);
  g_flightTextShadowEnabled = 0;
  if (!g_replayviewmode) panel_updatepanel();
  KsHud_Pop(pane);
}

// Builds three groups of three slots, each holding one of the parts 1 to 3 with two guns, then
// exchanges groups according to g. For type 110 with a, g, height and s all 0 the groups are 1,5,4
// then 2,7,6 then 3,9,8; the exchange puts 2,7,6 first, and the base 0 takes the last slot.
void Dos94_gate_Order(uint16_t type, int32_t a, int32_t g, int32_t height, int32_t s, uint16_t out[DOS94_GATE_ORDER]) {
  for (int i = 0; i < DOS94_GATE_ORDER; ++i) out[i] = DOS94_GATE_NO_PART;
  if (type < DOS94_GATE_FIRST || type > DOS94_GATE_LAST) return;
  const uint8_t* p = kGuns[type - DOS94_GATE_FIRST];
  const bool odd = type & 1;
  // Part 0 takes the last slot when the eye is level with the base or above it, and the first slot
  // otherwise; the unused end stays empty.
  if (height >= 0) out[0] = DOS94_GATE_NO_PART, out[10] = 0;
  else out[0] = 0, out[10] = DOS94_GATE_NO_PART;
  // The limits along the gate at which the groups change places are u and v + w. For types 110 and
  // 111 these are 0 and 400.
  int32_t v, w, u;
  if (type <= 111) v = 200, w = 200, u = 0;
  else if (type == 114 || type == 115) v = 240, w = 416, u = -176;
  else v = -112, w = 1120, u = -1232;

  uint16_t next = 0;
  bool far_side = false;
  if (type >= 116) {
    uint16_t h = p[1], i = p[0];
    if (a < 0) std::swap(h, i);
    if (g >= (6112 >> s)) out[2] = h, out[1] = 1, next = i;
    else out[2] = i, out[1] = h, next = 1;
  } else if (a < (-592 >> s)) {
    out[1] = p[0], out[2] = 1, next = p[1];
  } else if (a > (592 >> s)) {
    out[1] = p[1], out[2] = 1, out[3] = p[0];
    far_side = true;
  } else {
    out[2] = p[1], out[1] = 1, next = p[0];
  }
  if (!far_side) out[3] = next;
  Middle(type, p, a, g, height, s, out);

  uint16_t k = 3, h = p[4], i = p[5];
  int j = 7;
  bool final = false;
  // Part 3 leads its group while the eye is inside the band, and goes between its two guns when
  // the eye is to either side. Odd types have the band at 560..1744, even ones at -592..592.
  if (type <= 115) {
    if (a < ((odd ? 560 : -592) >> s)) {
      k = h, h = i, i = 3;
    } else if (a > ((odd ? 1744 : 592) >> s)) {
      k = i, i = 3;
    }
  } else if (a < (odd ? (1152 >> s) : 0)) {
    std::swap(h, i);
  }
  if (type >= 116 && g < (-7040 >> s)) {
    out[7] = i, out[8] = h, out[9] = 3;
    j = g < (u >> s) ? 7 : 4;
  } else {
    out[7] = k, out[8] = i, out[9] = h;
    if (g >= (u >> s)) {
      if (g >= ((v + w) >> s)) final = true;
      else j = 4;
    }
  }
  // With j = 7 the first and third groups trade places, with j = 4 the first and second. From v +
  // w onward the groups stay as built.
  if (!final)
    for (int t = 0; t < 3; ++t) std::swap(out[1 + t], out[j + t]);
}

void Dos94_gate_DrawCourseObject(uint16_t index) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r || index >= FLIGHTOBJ_MISSION_OBJECTS) return;
  const KsMissionObject& m = g_missionObjects[index];
  const uint16_t type = m.missionType;
  r->control.drawTag = static_cast<uint16_t>(DOS94_GATE_TAG + index);
  const Dos94EyePoint eye = {g_objectViewX, g_objectViewY, g_objectViewZ};
  // The two lowest detail presets drop distant gates altogether; nearer ones still fall back to
  // the base alone beyond 0x10000.
  if ((g_flightGraphicsDetailPreset == 0 && eye.z > 0x20000) || (g_flightGraphicsDetailPreset == 1 && eye.z > 0x30000))
    return;
  Dos94_courseState = 0;
  g_provingGroundsRenderCheckpointState = 0;
  if (eye.z > 0x10000) {
    DrawPart(type, 0, eye);
    return;
  }
  // The eye against the gate, in world units shifted right by s.
  int64_t d[3] = {int64_t{g_camRelWorldX} * 2, int64_t{g_camRelWorldY} * 2, int64_t{g_camRelWorldZ} * 2};
  int32_t s = 1;
  for (bool fits = false; !fits;) {
    fits = true;
    for (int64_t x : d) fits = fits && x >= -0x8000 && x < 0x8000;
    if (!fits) {
      for (int64_t& x : d) x >>= 1;
      ++s;
    }
  }
  const int16_t q[3] = {static_cast<int16_t>(d[0] >> 2), static_cast<int16_t>(d[1] >> 2), static_cast<int16_t>(d[2] >> 2)};
  const int16_t side[3] = {static_cast<int16_t>(g_fviewSideX_Q15), static_cast<int16_t>(g_fviewSideY_Q15),
                           static_cast<int16_t>(g_fviewSideZ_Q15)};
  const int16_t forward[3] = {static_cast<int16_t>(g_fviewForwardX_Q15), static_cast<int16_t>(g_fviewForwardY_Q15),
                              static_cast<int16_t>(g_fviewForwardZ_Q15)};
  const int16_t upward[3] = {static_cast<int16_t>(g_fviewUpX_Q15), static_cast<int16_t>(g_fviewUpY_Q15),
                             static_cast<int16_t>(g_fviewUpZ_Q15)};
  const int32_t across = Dos94_math2_dot3Q15(q, side), along = Dos94_math2_dot3Q15(q, forward);
  const int32_t up = Dos94_math2_dot3Q15(q, upward);
  // When the eye is more than 4096 units below the base, just the base is drawn.
  if (up > (4096 >> s)) {
    DrawPart(type, 0, eye);
    return;
  }
  if (type == DOS94_GATE_FINISH) {
    DrawPart(type, up <= 0 ? 1 : 0, eye);
    DrawPart(type, up <= 0 ? 0 : 1, eye);
    return;
  }
  if (type < DOS94_GATE_FIRST || type > DOS94_GATE_LAST) return;
  uint16_t order[DOS94_GATE_ORDER];
  Dos94_gate_Order(type, across, along, -up, s, order);
  for (uint16_t part : order) {
    if (part == DOS94_GATE_NO_PART) continue;
    // Guns are parts 4 to 9 and show only while their bit in missionFrame is set, bit 0 for part 4
    // up to bit 5 for part 9.
    if (part >= 4 && !(m.missionFrame & (1u << (part - 4)))) continue;
    // Parts 1 to 3 have two state bits each. With missionParts = 0x24 their states are 0, 1 and 2.
    const uint8_t state = part >= 1 && part <= 3 ? static_cast<uint8_t>((m.missionParts >> (2 * (part - 1))) & 3) : 0;
    Dos94_courseState = state;
    g_provingGroundsRenderCheckpointState = state;
    // Type 111 has models 1 and 3 exchanged. The state above is looked up by the part number
    // before this exchange.
    const uint16_t drawn = type == 111 && part >= 1 && part <= 3 ? static_cast<uint16_t>(4 - part) : part;
    DrawPart(type, drawn, eye);
  }
  // Cleared so that the last part's state does not carry over to models drawn afterwards.
  Dos94_courseState = 0;
  g_provingGroundsRenderCheckpointState = 0;
}
