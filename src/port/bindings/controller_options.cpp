/*
 * Holds the rules for controller bindings in memory: clearing, comparing, validating and adding
 * models for connected devices. Checking a set of options validates each model's identity and
 * profile, then compares it with the models before it. Initialising gamepads uses the same lookup
 * and add steps as a single addition, then lays the default profile over the new model. Failures
 * return 0 with an optional message, and the count is the only thing that tells which array
 * elements are in use.
 */
#include "port/bindings/controller_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ostrel/platform/input.h"
#include "port/bindings/input_actions.h"

static int Fail(char* error, size_t size, const char* message) {
  if (error && size) std::snprintf(error, size, "%s", message);
  return 0;
}

// Makes an empty profile for the layout. Zeroed memory alone is not enough, since source 0 is a
// real axis and -1 means unassigned. On a joystick the throttle starts out inverted.
void KsControllerOptions_ClearProfile(KsControllerProfile* profile, int32_t layout) {
  if (!profile) return;
  std::memset(profile, 0, sizeof *profile);
  for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; axis++) profile->axes[axis].source = -1;
  if (layout == KS_CONTROLLER_LAYOUT_JOYSTICK) profile->axes[KS_AXIS_THROTTLE].invert = 1;
}

// Returns the model's index or -1. The comparison is case sensitive, so the GUID has to be in the
// stored lower-case form. The loop also stops at the array size, in case count is larger.
int KsControllerOptions_FindModel(const KsControllerOptions* options, const char* guid) {
  if (!options || !guid) return -1;
  for (uint64_t i = 0; i < options->count && i < KS_CONTROLLER_MAX_MODELS; i++)
    if (std::strcmp(options->models[i].guid, guid) == 0) return (int)i;
  return -1;
}

static int SameSource(const OstrelDigitalSource& a, const OstrelDigitalSource& b) {
  if (a.kind != b.kind || a.index != b.index) return 0;
  return a.kind != OSTREL_DIGITAL_HAT || a.hat_direction == b.hat_direction;
}

// Bindings are compared position by position, so the same set in another order counts as
// different. Two null pointers are equal. Fields are compared one at a time, which ignores padding
// and the hat direction of sources that are not hats.
int KsControllerOptions_ProfileEqual(const KsControllerProfile* a, const KsControllerProfile* b) {
  if (!a || !b) return a == b;
  if (a->count != b->count) return 0;
  for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; axis++) {
    const KsControllerAxisBinding &x = a->axes[axis], &y = b->axes[axis];
    if (x.source != y.source || x.invert != y.invert || x.deadzone != y.deadzone) return 0;
  }
  for (uint64_t i = 0; i < a->count && i < KS_CONTROLLER_MAX_BINDINGS; i++) {
    const KsControllerDigitalBinding &x = a->digital[i], &y = b->digital[i];
    // The threshold is tested separately because SameSource leaves it out, and a changed threshold
    // is a real difference here.
    if (!SameSource(x.source, y.source) || x.source.threshold != y.source.threshold || x.action != y.action) return 0;
  }
  return 1;
}

// Model order matters as well: swapping two models makes the options unequal.
int KsControllerOptions_Equals(const KsControllerOptions* a, const KsControllerOptions* b) {
  if (!a || !b) return a == b;
  if (a->count != b->count) return 0;
  for (uint64_t i = 0; i < a->count && i < KS_CONTROLLER_MAX_MODELS; i++) {
    const KsControllerModel &x = a->models[i], &y = b->models[i];
    if (std::strcmp(x.guid, y.guid) != 0 || std::strcmp(x.name, y.name) != 0 || x.layout != y.layout ||
        !KsControllerOptions_ProfileEqual(&x.profile, &y.profile))
      return 0;
  }
  return 1;
}

// Returns the stored flag as it is. Neither layout nor axis changes the result.
int KsControllerOptions_EffectiveAxisInvert(int32_t, int, int invert) { return invert; }

// Checks a profile without altering it and stops at the first problem. Every rule covers this
// profile alone; conflicts between models are left to KsControllerOptions_Validate.
int KsControllerOptions_ValidateProfile(const KsControllerProfile* profile, int32_t layout, char* error, size_t size) {
  if (!profile || (layout != KS_CONTROLLER_LAYOUT_JOYSTICK && layout != KS_CONTROLLER_LAYOUT_GAMEPAD))
    return Fail(error, size, "invalid controller profile");
  // The limits are exclusive: a gamepad may use axes 0 to 5 and buttons 0 to 25, a joystick axes 0
  // to 15 and buttons 0 to 63.
  int axis_limit = layout == KS_CONTROLLER_LAYOUT_GAMEPAD ? 6 : 16;
  int button_limit = layout == KS_CONTROLLER_LAYOUT_GAMEPAD ? 26 : 64;
  // Has to precede the binding loop, which trusts count as an index limit for the digital array.
  if (profile->count > KS_CONTROLLER_MAX_BINDINGS) return Fail(error, size, "controller binding capacity exceeded");
  for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; axis++) {
    const KsControllerAxisBinding& b = profile->axes[axis];
    if (b.source < -1 || b.source >= axis_limit || !std::isfinite(b.deadzone) || b.deadzone < 0.0f ||
        b.deadzone > 1.0f || (axis == KS_AXIS_THROTTLE && b.deadzone != 0.0f))
      return Fail(error, size, "controller axis binding is invalid");
    // Unassigned axes are skipped, so several may hold -1. If yaw and roll both had source 2, the
    // check would fail on reaching roll.
    for (int earlier = 0; earlier < axis && b.source >= 0; earlier++)
      if (profile->axes[earlier].source == b.source)
        return Fail(error, size, "controller axis source is assigned more than once");
  }
  for (uint64_t i = 0; i < profile->count; i++) {
    const KsControllerDigitalBinding& b = profile->digital[i];
    const OstrelDigitalSource& s = b.source;
    if (b.action < 1 || b.action > KS_INPUT_ACTION_LAST) return Fail(error, size, "controller action binding is invalid");
    // Applies to buttons and hats too, although the threshold describes an axis. Code that creates
    // a binding has to set a value above 0 for every kind.
    if (!std::isfinite(s.threshold) || s.threshold <= 0.0f || s.threshold > 1.0f)
      return Fail(error, size, "controller digital threshold is invalid");
    switch (s.kind) {
      case OSTREL_DIGITAL_BUTTON:
        if (s.index >= button_limit) return Fail(error, size, "controller button index is out of range");
        break;
      case OSTREL_DIGITAL_AXIS_POSITIVE:
      case OSTREL_DIGITAL_AXIS_NEGATIVE:
        if (s.index >= axis_limit) return Fail(error, size, "controller digital axis is invalid");
        break;
      case OSTREL_DIGITAL_HAT:
        // Exactly one direction bit is allowed. A diagonal such as 3 is refused, and gamepads
        // cannot have hat bindings.
        if (layout == KS_CONTROLLER_LAYOUT_GAMEPAD || s.index > 3 ||
            (s.hat_direction != 1 && s.hat_direction != 2 && s.hat_direction != 4 && s.hat_direction != 8))
          return Fail(error, size, "controller hat binding is invalid");
        break;
      default:
        return Fail(error, size, "controller source kind is invalid");
    }
    // Each source may appear once, even for the same action. Opposite halves of an axis differ in
    // kind and are therefore accepted together.
    for (uint64_t earlier = 0; earlier < i; earlier++)
      if (SameSource(profile->digital[earlier].source, s))
        return Fail(error, size, "controller source is bound more than once");
  }
  return 1;
}

// Accepts exactly 32 lower-case hex digits with at least one that is not 0. The length search
// stops at the capacity, so an array without a terminator is not read past its end.
static int GuidValid(const char* guid, size_t capacity) {
  size_t length = strnlen(guid, capacity);
  if (length != 32) return 0;
  int nonzero = 0;
  for (size_t i = 0; i < 32; i++) {
    char c = guid[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    if (c != '0') nonzero = 1;
  }
  return nonzero;
}

int KsControllerOptions_Validate(const KsControllerOptions* options, char* error, size_t size) {
  if (!options || options->count > KS_CONTROLLER_MAX_MODELS) return Fail(error, size, "controller model capacity exceeded");
  for (uint64_t i = 0; i < options->count; i++) {
    const KsControllerModel& model = options->models[i];
    // A name length equal to the array size means that no terminator was found.
    if (!GuidValid(model.guid, sizeof model.guid) || strnlen(model.name, sizeof model.name) >= sizeof model.name)
      return Fail(error, size, "invalid controller model identity");
    if (!KsControllerOptions_ValidateProfile(&model.profile, model.layout, error, size)) return 0;
    for (uint64_t earlier = 0; earlier < i; earlier++) {
      const KsControllerModel& other = options->models[earlier];
      if (std::strcmp(other.guid, model.guid) == 0) return Fail(error, size, "duplicate controller model GUID");
      // A logical axis may have a source in one model only. If model 0 assigns yaw to axis 0 and
      // model 1 assigns yaw to axis 2, the options are invalid even though the devices differ.
      for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; axis++)
        if (other.profile.axes[axis].source >= 0 && model.profile.axes[axis].source >= 0)
          return Fail(error, size, "logical axis has multiple model owners");
    }
  }
  return 1;
}

// Appends a model with a cleared profile for the device. A GUID already in the list is a success
// and leaves the stored model untouched, so calling this again does no harm.
int KsControllerOptions_AddModel(KsControllerOptions* options, const OstrelControllerState* controller, char* error,
                                 size_t size) {
  if (!options || !controller || !GuidValid(controller->guid, sizeof controller->guid))
    return Fail(error, size, "controller has no usable model GUID");
  if (KsControllerOptions_FindModel(options, controller->guid) >= 0) return 1;
  if (options->count >= KS_CONTROLLER_MAX_MODELS) return Fail(error, size, "controller model capacity exceeded");
  KsControllerModel& model = options->models[options->count];
  std::memset(&model, 0, sizeof model);
  // Copies the 32 digits required by GuidValid plus the terminator.
  std::memcpy(model.guid, controller->guid, 33);
  // Names longer than 127 characters are cut here, whereas the config reader refuses them.
  std::snprintf(model.name, sizeof model.name, "%.*s", 127, controller->name);
  model.layout = controller->kind == 2 ? KS_CONTROLLER_LAYOUT_GAMEPAD : KS_CONTROLLER_LAYOUT_JOYSTICK;
  KsControllerOptions_ClearProfile(&model.profile, model.layout);
  // Raised last, so the new element only becomes visible once it is completely filled in.
  options->count++;
  return 1;
}

// Adds connected gamepads that have no model yet, each with the default profile. Having no
// snapshot is a success with nothing to do. When an addition fails, pads added earlier in the same
// call remain.
int KsControllerOptions_InitializeGamepads(KsControllerOptions* options, const KsControllerProfile* defaults,
                                           const OstrelInputSnapshot* snapshot, char* error, size_t size) {
  if (!snapshot) return 1;
  if (!options || !defaults) return Fail(error, size, "invalid controller profile");
  // Points into the snapshot. Ordering these pointers by GUID makes the result independent of the
  // slots the pads occupy, which matters because the first pad added gets the free axes.
  const OstrelControllerState* pads[OSTREL_MAX_CONTROLLERS];
  int count = 0;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++) {
    const OstrelControllerState& c = snapshot->controllers[i];
    if (c.connected && c.kind == 2) pads[count++] = &c;
  }
  // At most four pads: an insertion sort by GUID (std::sort on so small an
  // array draws a false array-bounds warning from g++ 12 at -O2).
  for (int i = 1; i < count; i++)
    for (int j = i; j > 0 && std::strncmp(pads[j]->guid, pads[j - 1]->guid, sizeof pads[j]->guid) < 0; j--)
      std::swap(pads[j], pads[j - 1]);
  for (int p = 0; p < count; p++) {
    // Existing models keep their settings. This also handles two pads with the same GUID: the
    // second finds the model that the first has just added.
    if (KsControllerOptions_FindModel(options, pads[p]->guid) >= 0) continue;
    // Taken before the call, because AddModel raises the count and the new model sits at the old
    // value.
    uint64_t index = options->count;
    if (!KsControllerOptions_AddModel(options, pads[p], error, size)) return 0;
    KsControllerModel& model = options->models[index];
    model.profile = *defaults;
    // Gives up each axis that an earlier model already drives, since KsControllerOptions_Validate
    // allows one owner per axis. If a joystick owns yaw, the new pad keeps pitch and loses yaw.
    // Button bindings are kept in full.
    for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; axis++)
      for (uint64_t earlier = 0; earlier < index; earlier++)
        if (options->models[earlier].profile.axes[axis].source >= 0) model.profile.axes[axis].source = -1;
  }
  return 1;
}
