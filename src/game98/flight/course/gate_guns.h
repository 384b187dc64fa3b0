// The proving-ground course's guns and readouts. Course objects whose guns
// are armed shoot at the player once per reference period while a course is
// flown: the higher the level the more often, the faster the player the more
// they miss. The course counters are shown in a small text panel of the
// cockpit and, while the bonus counts up, in a bonus line at the bottom of
// the picture. In a DOS flight the panel comes from the DOS engine, which
// prints its numbers with gate_outdnum. Main thread only.
#pragma once
#include <cstdint>

enum : uint16_t {
  GATE_GUN_INTERVAL = 59,     // ticks between two actions of the guns
  GATE_GUN_PROJECTILE = 2,    // the projectile tables' entry of the course gun's shot
  GATE_GUN_SHOT_TYPE = 145,
  GATE_HUD_PANE = 11,
  GATE_DIVISORS = 9,
};

extern uint16_t g_gateGunTimer;
// The readouts' layout, set from the picture's width each time the panel
// is drawn.
extern int16_t g_provingGroundsPanelWidth, g_provingGroundsPanelHeight, g_provingGroundsLineSpacing;
extern int16_t g_provingGroundsLevelLabelXOffset, g_provingGroundsLevelValueXOffset;
extern int16_t g_provingGroundsCounterXOffset, g_provingGroundsScoreXOffset;
extern int16_t g_provingGroundsBonusClipTop, g_provingGroundsBonusClipBottom, g_provingGroundsBonusClipRight;
extern int16_t g_provingGroundsBonusTextY, g_provingGroundsBonusTimerX, g_provingGroundsBonusValueX;
// Entry n divides out the leading digit of an n-digit number.
extern const uint32_t g_provingGroundsScoreDecimalDivisors[GATE_DIVISORS];

// The speed factor of the guns' aim: 65,535 up to 50, falling from 65,279
// at 51 to 8,191 at 274, 8,192 above.
uint16_t gate_GunSpeedFactor(uint16_t speed);
// The gun step, once per reference period.
void gate_updategateguns(void);
// The course panel with its top-left corner at (x, y).
void gate_trainingupdatecrt(int32_t x, int32_t y);
// The bonus line, the cockpit panel and the frame presented.
void gate_updatebonuspoints(void);
// Prints `value` right-aligned in `digits` characters (1..8), at least
// `minimum` of them digits; blanks before the first digit shown.
void gate_outdnum(uint32_t value, int32_t digits, int32_t minimum);
