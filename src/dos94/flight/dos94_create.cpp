/*
 * Sets a craft's per-component arrays for its DOS type. The fold set-up writes angles that the
 * component set-up clears, so it has to run second, and the corvette's gun components depend on
 * the asset edition selected at the time of the call.
 */
#include "dos94/flight/dos94_create.h"

#include <cstring>

#include "dos94/flight/dos94_assets.h"

enum : uint16_t { kFighterWithFolds = 1, kCorvette = 15, kFrigate = 16, kExpansionCraft = 118 };

void Dos94_create_initcomponents(KsCraftState* craft, uint16_t dos_type) {
  if (!craft) return;
  std::memset(craft->componentState, 0, sizeof craft->componentState);
  std::memset(craft->componentAngle, 0, sizeof craft->componentAngle);
  std::memset(craft->componentHealth, 255, 16);
  std::memset(craft->componentHealth + 16, 0, sizeof craft->componentHealth - 16);
  if (dos_type == kFrigate) craft->componentHealth[1] = craft->componentHealth[2] = 90;
  if (dos_type == kCorvette) {
    craft->componentHealth[Dos94_corvetteguncomponent(0)] = 80;
    craft->componentHealth[Dos94_corvetteguncomponent(1)] = 80;
  }
}

void Dos94_create_initclosedfolds(KsCraftState* craft, uint16_t dos_type) {
  if (!craft) return;
  if (dos_type == kFighterWithFolds) {
    const int8_t angles[4] = {-8, 12, 8, -12};
    std::memcpy(&craft->componentAngle[1], angles, sizeof angles);
  } else if (dos_type == kExpansionCraft) {
    std::memset(&craft->componentAngle[1], 64, 5);
  } else {
    return;
  }
  craft->foldState = 2;
}

// Guns 0 and 1 are components 5 and 6 on the 1993 assets, but 0 and 2 otherwise.
int32_t Dos94_corvetteguncomponent(int32_t n) { return Dos94Assets_Version() == 2 ? n + 5 : 2 * n; }
