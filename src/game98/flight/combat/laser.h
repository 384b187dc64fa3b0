// Weapons fire: the once-a-frame weapons pass (the player's warhead lock,
// the once-a-second exchange of energy between shields and lasers, the AI
// craft's armed laser systems, turret gunners, recharge delays and mine
// guns), the player's trigger, laser systems, warhead launchers and the
// projectiles they create, with laser convergence for the player's bolts.
#pragma once
#include <cstdint>

#include "port/world/flight_world.h"

enum : uint16_t {
  LASER_PROJECTILE_TYPES = 8,
  LASER_FIRST_PROJECTILE_TYPE = 143,
  LASER_TIMER_ENERGY = 6,    // the flight countdown timer of the once-a-second step
  LASER_TIMER_QUESTION = 9,  // the answer window of the pilot's pending question
  LASER_LOCKED_AFTER = 1179, // lock timer ticks beyond which the warhead is locked
  LASER_WARHEAD_DELAY = 472,
  LASER_QUESTION_TICKS = 2832,
  LASER_MESSAGE_INOPERATIVE = 24,
  LASER_MESSAGE_INBOUND_WARHEAD = 51,
  LASER_MESSAGE_LAUNCHER_EMPTY = 106,  // 107 one fired, 108 two fired
  LASER_SOUND_INBOUND_WARHEAD = 39,
};

extern const uint16_t g_projectileLaunchOffsetByType[LASER_PROJECTILE_TYPES];
extern const uint16_t g_projectileLifetimeSecondsByType[LASER_PROJECTILE_TYPES];
extern const uint16_t g_projectileSpeedByType[LASER_PROJECTILE_TYPES];
extern const int16_t g_projectileBaseDamageByType[LASER_PROJECTILE_TYPES];
extern uint8_t g_unlimitedWeaponsEnabled;

void laser_weaponsfire(void);
void laser_fireplayerweapon(void);
void laser_firelasersystem(uint16_t shooter, uint16_t system);
void laser_firerocketsystem(uint16_t shooter, uint16_t launcher);
// The guidance index (slot - 28) of the warhead, or -1.
int32_t laser_firemissile(uint16_t shooter, uint16_t hardpoint, uint16_t type, uint16_t launcher);
// The new projectile's slot, or -1.
int32_t laser_createprojectile(uint16_t shooter, uint16_t gun, uint16_t type);

