// The DOS flights' animation step: every object's component state scripts
// (the DOS model slots' tables) advance by one code, dying craft throw off
// components and embers or break up in partial explosions, and the wings of
// the Kestra (type 1) and the Dorvan (type 118) fold and unfold one step at
// a time. It runs once per animation period, paced by the simulation's
// fourth countdown timer. Main thread only.
#pragma once
#include <cstdint>

enum : uint16_t {
  DOS94_ANIM_TIMER = 3,
  DOS94_ANIM_PERIOD = 29,
  DOS94_ANIM_MISSION_BASE = 0x3800,  // object id of mission object 0
};

void Dos94_anim_updateanimation(void);
