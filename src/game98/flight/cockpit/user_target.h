// The player's targeting: whether an object sits in the sights and how far
// from their centre, the target nearest the crosshair, stepping through the
// targetable objects, making a target current with its announcement, the
// nearest craft attacking the player, orders to the player's flight group,
// and whether a craft's identity may be shown. Main thread only.
//
// Target references: object slots 0..115, mission objects 0x3800 + n
// (n 0..63), KS_FLIGHT_WORLD_NO_OBJECT for none.
#pragma once
#include <cstdint>

#include "game98/flight/ai/pai.h"
#include "port/world/flight_world.h"

enum : uint16_t {
  USER_FIRST_MISSION_OBJECT = 0x3800,
  USER_LAST_MISSION_OBJECT = 0x383F,
  USER_PICK_WINDOW = 50,
  USER_SIGHT_WIDTH = 160,   // the largest sideways ratio (256ths of the depth) in the sights
  USER_SIGHT_HEIGHT = 100,
  USER_NEXT_TARGET_STEPS = 180,
  USER_IGNORE_TARGET = 255,  // the assigned target that means "ignore"
  USER_SOUND_TARGET = 33,
  USER_MESSAGE_BROKEN = 24,  // the system-broken reply: system template, then 25
  USER_TEMPLATE_BROKEN = 25,
  USER_TEMPLATE_TARGETING_COMPUTER = 33,
  USER_MESSAGE_TARGETED_NUMBERED = 104,
  USER_MESSAGE_TARGETED = 105,
  USER_TEMPLATE_HAS_BEEN_TARGETED = 103,
  USER_TEMPLATE_UNKNOWN_GROUP = 170,
  USER_PLAN_WAITING = 66,
};

extern uint16_t g_targetAngleScore;  // the sight score of the last object found in the sights

int user_targetincross(uint16_t ref, uint16_t window);
int32_t user_picktarget(void);
int32_t user_picknexttarget(int32_t from, int32_t step);
void user_setnewtarget(uint16_t ref);
uint16_t user_findclosestattacker(void);
void user_assigntarget(uint16_t ref, int16_t reply);
int user_CanRevealCraftIdentity(uint16_t slot, const KsCraftState* state);

// On the message band and the flight's cues, for the command switch as well.
void user_Message(int32_t number);  // arguments already in g_msgArgTable
void user_Sound(int32_t effect, int32_t object);
void user_Radio(const KsCraftState* craft, int32_t reply);
void user_InitPlan(uint16_t slot, KsCraftState* craft);  // with g_curCraft = craft
// The system-broken reply: message 24 naming the system's template.
void user_BrokenReply(uint16_t system_template);
// The craft state of a live craft slot 0..27, or null.
KsCraftState* user_CraftOf(uint32_t slot);
