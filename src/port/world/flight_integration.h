// Motion integration: the 1998 movement, steering and homing code computes
// per-frame amounts in integer arithmetic scaled by the frame's ticks. Each
// object and quantity keeps the signed remainder its division dropped and
// carries it into the next frame while the quantity keeps its sign, so that
// motion does not depend on the frame rate.
//
// Channels: 0 the object's roll rate; 1, 2, 3 push x, y, z; 4, 5 homing yaw
// and pitch; for craft slots 0..27 only: 6 roll, 7 pitch and 8 heading
// steering, 9 bank coupled to heading steering, 10 speed change. An object
// above 115, a channel above 10 or a craft channel of another slot is
// integrated without a remainder and never written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/world/flight_world.h"

enum : uint32_t {
  KS_INTEGRATION_OBJECT_CHANNELS = 6,
  KS_INTEGRATION_CRAFT_CHANNELS = 5,
  KS_INTEGRATION_CHANNELS = 11,
};

struct KsIntegrationChannel {
  int64_t remainder;
  int8_t sign;  // of the amount last integrated
};

struct KsFlightIntegrationObject {
  int64_t movement[3];  // x, y, z remainders
  KsIntegrationChannel channels[KS_INTEGRATION_OBJECT_CHANNELS];
  uint16_t homing_target;  // observed guidance
  uint8_t homing_tier;
};

struct KsFlightIntegrationCraft {
  KsIntegrationChannel channels[KS_INTEGRATION_CRAFT_CHANNELS];  // channels 6..10
};

// Saved with flight snapshots: the object records, then the craft records.
struct KsFlightIntegrationState {
  KsFlightIntegrationObject objects[KS_FLIGHT_WORLD_OBJECTS];
  KsFlightIntegrationCraft craft[KS_FLIGHT_WORLD_CRAFT];
};
static_assert(sizeof(KsIntegrationChannel) == 16, "integration channel layout");
static_assert(sizeof(KsFlightIntegrationObject) == 128, "integration object layout");
static_assert(sizeof(KsFlightIntegrationState) == 116 * 128 + 28 * 80, "integration state layout");

void KsFlightIntegration_ClearAll(void);
void KsFlightIntegration_Clear(uint32_t object, uint32_t channel);
// Clears everything integrated for the object, the homing of objects homing
// on it, its reference motion and the player and camera references to it.
void KsFlightIntegration_Reset(uint32_t object);
void KsFlightIntegration_ClearPush(uint32_t object);
// The object jumped: movement, push and homing start afresh.
void KsFlightIntegration_Reposition(uint32_t object);
void KsFlightIntegration_ResetManeuver(uint32_t object);
// Unlocked timing only: drop the remainders of inputs that ended.
void KsFlightIntegration_Observe(uint32_t object);
void KsFlightIntegration_ObserveCraft(uint32_t slot);

// rate x ticks / divisor; 0 for a divisor below 1.
int32_t KsFlightIntegration_Rate(uint32_t object, uint32_t channel, int32_t rate, int32_t ticks, int32_t divisor);
// rate x frame ticks x a x b / (236 x 2^32), fractions with 0xFFFF as 1.0;
// saturates at 0xFFFF. `direction` is the steering's sign.
uint16_t KsFlightIntegration_Steer(uint32_t object, uint32_t channel, uint16_t rate, uint16_t fraction_a,
                                   uint16_t fraction_b, int32_t direction);
int32_t KsFlightIntegration_Bank(uint32_t slot, int32_t amount, uint16_t fraction, int32_t direction);
// Accelerates (direction 1 or more) or decelerates the object's 16.16 speed;
// returns the new speed, never above 3600 nor (decelerating) below 0.
uint16_t KsFlightIntegration_ChangeVelocity(uint32_t object, uint16_t rate, int32_t direction);
// Writes the frame's movement deltas of the object.
void KsFlightIntegration_Move(uint32_t object);
void KsFlightIntegration_ClampPosition(uint32_t object);
// Applies the frame's share of a remaining push on one axis.
void KsFlightIntegration_Push(uint32_t object, uint32_t axis, int32_t* remaining, int32_t limit,
                              int32_t* accumulator);
int16_t KsFlightIntegration_Home(uint32_t object, uint32_t channel, int16_t current, int16_t target, uint16_t rate);

void KsFlightIntegration_Save(KsFlightIntegrationState* out);
// The state comes from a snapshot file: every remainder must be smaller than
// its divisor (the movement's 0x760000, steering's 236 x 2^32 and never
// negative, the bank's 65,536, 236 for the rest) and every sign -1, 0 or 1;
// otherwise it is refused whole (0, the reason in `message`) and nothing
// changes.
int KsFlightIntegration_Restore(const KsFlightIntegrationState* state, char* message, size_t capacity);
