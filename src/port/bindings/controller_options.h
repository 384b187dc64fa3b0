// Configured controller models: a controller type recognised by its GUID,
// its layout, and the profile binding its axes and buttons to flight axes
// and input actions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/platform/controllers.h"

// Declares fixed-size tables for up to 8 controller models, each with a GUID, a name, a layout and
// one profile of axis and digital bindings. Options hold their models inline and a model holds its
// profile inline, with counts beside the arrays. The functions work on structures the caller
// passes in, and those taking error and size are given the caller's message buffer.
struct OstrelInputSnapshot;
struct OstrelControllerState;

enum : int {
  KS_CONTROLLER_MAX_MODELS = 8,
  KS_CONTROLLER_MAX_BINDINGS = 112,
  KS_CONTROLLER_LAYOUT_JOYSTICK = 1,
  KS_CONTROLLER_LAYOUT_GAMEPAD = 2,
  KS_AXIS_YAW = 0,
  KS_AXIS_PITCH = 1,
  KS_AXIS_ROLL = 2,
  KS_AXIS_THROTTLE = 3,
  // Must stay one above the highest KS_AXIS value, because it sizes the axes array that those
  // values index.
  KS_LOGICAL_AXIS_COUNT = 4,
};

struct KsControllerAxisBinding {
  int8_t source;  // -1 unbound
  uint8_t invert;
  float deadzone;
};

struct KsControllerDigitalBinding {
  OstrelDigitalSource source;
  int32_t action;
};

struct KsControllerProfile {
  KsControllerAxisBinding axes[KS_LOGICAL_AXIS_COUNT];
  // Storage is inline, so 8 models reserve room for 8 x 112 = 896 digital bindings, however few
  // are used.
  KsControllerDigitalBinding digital[KS_CONTROLLER_MAX_BINDINGS];
  uint64_t count;
};

struct KsControllerModel {
  // Room for 32 characters and the terminator.
  char guid[33];
  char name[128];
  int32_t layout;
  KsControllerProfile profile;
};

struct KsControllerOptions {
  KsControllerModel models[KS_CONTROLLER_MAX_MODELS];
  uint64_t count;
};

void KsControllerOptions_ClearProfile(KsControllerProfile* profile, int32_t layout);
int KsControllerOptions_FindModel(const KsControllerOptions* options, const char* guid);
int KsControllerOptions_ProfileEqual(const KsControllerProfile* a, const KsControllerProfile* b);
int KsControllerOptions_Equals(const KsControllerOptions* a, const KsControllerOptions* b);
int KsControllerOptions_EffectiveAxisInvert(int32_t layout, int axis, int invert);
int KsControllerOptions_ValidateProfile(const KsControllerProfile* profile, int32_t layout, char* error, size_t size);
int KsControllerOptions_Validate(const KsControllerOptions* options, char* error, size_t size);
int KsControllerOptions_AddModel(KsControllerOptions* options, const OstrelControllerState* controller, char* error,
                                 size_t size);
int KsControllerOptions_InitializeGamepads(KsControllerOptions* options, const KsControllerProfile* defaults,
                                           const OstrelInputSnapshot* snapshot, char* error, size_t size);
