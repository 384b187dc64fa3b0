/*
 * Ties SDL devices to per-index input states: slot i of g_ostrel.controllers holds the open
 * handles, and entry i of a snapshot's controllers holds what bindings read. Opening a device
 * fills in its identity, clamped control counts and capability masks once; the per-frame update
 * then changes only axes, buttons and hats, and relies on those counts being in the state already.
 * The availability, digital source and selection queries read a state alone and never touch a
 * device. Rumble goes the other way, from an instance id back to the slot's handle. After the
 * initial scan, added and removed events open and close slots.
 */
#include "ostrel/platform/controllers.h"

#include <cstddef>
#include <cstring>

#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

static const char* const kCategory = "ostrel.input";

// Tests the joystick before the id because a freed slot is zeroed and its id alone must not match.
// When nothing matches, index_out is left as it was.
static OstrelControllerSlot* FindSlot(SDL_JoystickID instance_id, int* index_out) {
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++) {
    OstrelControllerSlot* slot = &g_ostrel.controllers.slots[i];
    if (slot->joystick && slot->instance_id == instance_id) {
      if (index_out) *index_out = i;
      return slot;
    }
  }
  return nullptr;
}

// SDL reports a failed count as -1, which becomes 0. The flag is set but never cleared, so one
// variable can gather the result of several calls: 70 buttons against a capacity of 64 give 64 and
// set it.
static int ClampCount(int count, int capacity, int* truncated) {
  if (count < 0) return 0;
  if (count > capacity) {
    *truncated = 1;
    return capacity;
  }
  return count;
}

// Opens the device as a gamepad; 0 (after a warning) when that fails.
static int OpenAsGamepad(SDL_JoystickID instance_id, OstrelControllerSlot* slot) {
  SDL_Gamepad* gamepad = SDL_OpenGamepad(instance_id);
  if (!gamepad) {
    Ostrel_LogWarn(kCategory, "SDL_OpenGamepad(%u) failed: %s; trying raw joystick", (unsigned)instance_id,
                   SDL_GetError());
    return 0;
  }
  // This handle belongs to the gamepad and is released with it, so a slot that has a gamepad must
  // not close its joystick separately.
  SDL_Joystick* joystick = SDL_GetGamepadJoystick(gamepad);
  if (!joystick) {
    Ostrel_LogWarn(kCategory, "SDL_GetGamepadJoystick(%u) failed: %s; trying raw joystick", (unsigned)instance_id,
                   SDL_GetError());
    SDL_CloseGamepad(gamepad);
    return 0;
  }
  // The slot is written only once both handles are known, so a failure leaves it zeroed for the
  // plain joystick attempt.
  slot->gamepad = gamepad;
  slot->joystick = joystick;
  return 1;
}

// Starts from zero, including the button masks, so a button already held when the device opens
// counts as pressed in its first update.
static void FillState(const OstrelControllerSlot& slot, OstrelControllerState* state) {
  std::memset(state, 0, sizeof *state);
  state->connected = 1;
  state->kind = slot.raw ? OSTREL_CONTROLLER_KIND_JOYSTICK : OSTREL_CONTROLLER_KIND_GAMEPAD;
  state->rumble = slot.rumble;
  state->instance_id = slot.instance_id;
  int truncated = 0;
  state->axis_count = (uint8_t)ClampCount(slot.axis_count, OSTREL_CONTROLLER_MAX_AXES, &truncated);
  state->button_count = (uint8_t)ClampCount(slot.button_count, OSTREL_CONTROLLER_MAX_BUTTONS, &truncated);
  state->hat_count = (uint8_t)ClampCount(slot.hat_count, OSTREL_CONTROLLER_MAX_HATS, &truncated);
  state->truncated = (uint8_t)truncated;
  // Bit i stands for SDL axis or button i. A plain joystick keeps both masks at 0 and is tested
  // through its counts instead.
  if (slot.gamepad) {
    for (int axis = 0; axis < OSTREL_GAMEPAD_AXIS_COUNT; axis++)
      if (SDL_GamepadHasAxis(slot.gamepad, (SDL_GamepadAxis)axis)) state->gamepad_axis_available |= 1u << axis;
    for (int button = 0; button < OSTREL_GAMEPAD_BUTTON_COUNT; button++)
      if (SDL_GamepadHasButton(slot.gamepad, (SDL_GamepadButton)button))
        state->gamepad_button_available |= 1u << button;
  }
  Ostrel_CopyString(state->name, sizeof state->name, SDL_GetJoystickName(slot.joystick));
  Ostrel_CopyString(state->path, sizeof state->path, SDL_GetJoystickPath(slot.joystick));
  SDL_GUIDToString(SDL_GetJoystickGUID(slot.joystick), state->guid, (int)sizeof state->guid);
}

void Ostrel_OpenController(SDL_JoystickID instance_id) {
  // An added event can name a device that the initial scan already opened; it must not take a
  // second slot.
  if (FindSlot(instance_id, nullptr)) return;
  int index = -1;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS && index < 0; i++)
    if (!g_ostrel.controllers.slots[i].joystick) index = i;
  if (index < 0) {
    Ostrel_LogWarn(kCategory, "Ignoring controller %u: no free Ostrel controller slot", (unsigned)instance_id);
    return;
  }
  // Built in a local so that a failed open leaves the table entry free.
  OstrelControllerSlot slot;
  std::memset(&slot, 0, sizeof slot);
  if (!SDL_IsGamepad(instance_id) || !OpenAsGamepad(instance_id, &slot)) {
    slot.joystick = SDL_OpenJoystick(instance_id);
    if (!slot.joystick) {
      Ostrel_LogWarn(kCategory, "SDL_OpenJoystick(%u) failed: %s", (unsigned)instance_id, SDL_GetError());
      return;
    }
    slot.raw = 1;
  }
  slot.instance_id = instance_id;
  // The slot keeps the counts as reported, even -1 or ones beyond the limits; FillState clamps the
  // copies that later loops and range checks use.
  slot.axis_count = SDL_GetNumJoystickAxes(slot.joystick);
  slot.button_count = SDL_GetNumJoystickButtons(slot.joystick);
  slot.hat_count = SDL_GetNumJoystickHats(slot.joystick);
  slot.rumble =
      SDL_GetBooleanProperty(SDL_GetJoystickProperties(slot.joystick), SDL_PROP_JOYSTICK_CAP_RUMBLE_BOOLEAN, false) ? 1
                                                                                                                    : 0;
  g_ostrel.controllers.slots[index] = slot;

  OstrelControllerState* state = &g_ostrel.input.controllers[index];
  FillState(slot, state);
  Ostrel_LogInfo(kCategory, "Opened controller slot %d id=%u kind=%s name='%s' axes=%d buttons=%d hats=%d rumble=%s",
                 index, (unsigned)instance_id, slot.raw ? "joystick" : "gamepad", state->name, slot.axis_count,
                 slot.button_count, slot.hat_count, slot.rumble ? "yes" : "no");
  if (state->truncated)
    Ostrel_LogWarn(kCategory, "Controller id=%u controls truncated to %d axes, %d buttons, and %d hats",
                   (unsigned)instance_id, (int)OSTREL_CONTROLLER_MAX_AXES, (int)OSTREL_CONTROLLER_MAX_BUTTONS,
                   (int)OSTREL_CONTROLLER_MAX_HATS);
}

// Needs an occupied slot. Stopping the rumble and logging come first because they use the handle
// and id that the rest destroys.
static void CloseSlot(int index) {
  OstrelControllerSlot* slot = &g_ostrel.controllers.slots[index];
  SDL_RumbleJoystick(slot->joystick, 0, 0, 0);
  Ostrel_LogInfo(kCategory, "Closed controller slot %d id=%u", index, (unsigned)slot->instance_id);
  // Exactly one handle is closed: closing the gamepad also releases the joystick obtained from it.
  if (slot->gamepad)
    SDL_CloseGamepad(slot->gamepad);
  else
    SDL_CloseJoystick(slot->joystick);
  // The null joystick frees the slot and the zeroed state reads as disconnected. Buttons held at
  // this moment simply vanish; they are not reported as released.
  std::memset(slot, 0, sizeof *slot);
  std::memset(&g_ostrel.input.controllers[index], 0, sizeof g_ostrel.input.controllers[index]);
}

void Ostrel_ControllersInit(void) {
  int count = 0;
  SDL_JoystickID* ids = SDL_GetJoysticks(&count);
  // SDL returns null on failure, and then no device is opened here. Otherwise the list belongs to
  // the caller and is freed below.
  if (!ids) return;
  for (int i = 0; i < count; i++) Ostrel_OpenController(ids[i]);
  SDL_free(ids);
}

void Ostrel_ControllersShutdown(void) {
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++)
    if (g_ostrel.controllers.slots[i].joystick) CloseSlot(i);
}

void Ostrel_HandleControllerEvent(const SDL_Event* event) {
  if (!event) return;
  if (event->type == SDL_EVENT_JOYSTICK_ADDED) {
    Ostrel_OpenController(event->jdevice.which);
  } else if (event->type == SDL_EVENT_JOYSTICK_REMOVED) {
    int index = -1;
    // A device that never got a slot, for instance because all were taken, is not found and its
    // removal is ignored.
    if (FindSlot(event->jdevice.which, &index)) CloseSlot(index);
  }
}

// Loops run to the state's clamped counts, not the slot's, so no index leaves the arrays or the
// 64-bit mask.
static void UpdateState(const OstrelControllerSlot& slot, OstrelControllerState* state) {
  for (int axis = 0; axis < state->axis_count; axis++) state->raw_axes[axis] = SDL_GetJoystickAxis(slot.joystick, axis);
  uint64_t raw_down = 0;
  for (int button = 0; button < state->button_count; button++)
    if (SDL_GetJoystickButton(slot.joystick, button)) raw_down |= (uint64_t)1 << button;
  // Both edges compare with the previous mask, so they must be computed before it is replaced.
  // With 0011 before and 0110 now, pressed is 0100 and released is 0001.
  state->raw_buttons_pressed = raw_down & ~state->raw_buttons_down;
  state->raw_buttons_released = state->raw_buttons_down & ~raw_down;
  state->raw_buttons_down = raw_down;
  for (int hat = 0; hat < state->hat_count; hat++) state->hats[hat] = SDL_GetJoystickHat(slot.joystick, hat);

  uint32_t pad_down = 0;
  // A plain joystick gets zero gamepad axes and an empty gamepad button mask.
  for (int axis = 0; axis < OSTREL_GAMEPAD_AXIS_COUNT; axis++)
    state->gamepad_axes[axis] = slot.gamepad ? SDL_GetGamepadAxis(slot.gamepad, (SDL_GamepadAxis)axis) : 0;
  if (slot.gamepad)
    for (int button = 0; button < OSTREL_GAMEPAD_BUTTON_COUNT; button++)
      if (SDL_GetGamepadButton(slot.gamepad, (SDL_GamepadButton)button)) pad_down |= 1u << button;
  state->gamepad_buttons_pressed = pad_down & ~state->gamepad_buttons_down;
  state->gamepad_buttons_released = state->gamepad_buttons_down & ~pad_down;
  state->gamepad_buttons_down = pad_down;
}

void Ostrel_UpdateControllers(OstrelInputSnapshot* snapshot) {
  if (!snapshot) return;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++) {
    const OstrelControllerSlot& slot = g_ostrel.controllers.slots[i];
    OstrelControllerState* state = &snapshot->controllers[i];
    if (!slot.joystick)
      std::memset(state, 0, sizeof *state);
    else
      UpdateState(slot, state);
  }
}

static int Usable(const OstrelControllerState* state) { return state && state->connected; }

// The meaning of axis depends on the kind: an SDL gamepad axis that the device must have, or a raw
// axis below the device's count. The range test comes before the shift to keep the shift valid.
int Ostrel_ControllerAxisAvailable(const OstrelControllerState* state, int axis) {
  if (!Usable(state) || axis < 0) return 0;
  if (state->kind == OSTREL_CONTROLLER_KIND_GAMEPAD)
    return axis < OSTREL_GAMEPAD_AXIS_COUNT && (state->gamepad_axis_available >> axis & 1u) ? 1 : 0;
  if (state->kind == OSTREL_CONTROLLER_KIND_JOYSTICK)
    return axis < OSTREL_CONTROLLER_MAX_AXES && axis < state->axis_count ? 1 : 0;
  return 0;
}

// An unavailable axis gives 0, the same as one at rest; callers that must tell them apart ask for
// availability first.
int16_t Ostrel_ControllerAxisValue(const OstrelControllerState* state, int axis) {
  if (!Ostrel_ControllerAxisAvailable(state, axis)) return 0;
  return state->kind == OSTREL_CONTROLLER_KIND_GAMEPAD ? state->gamepad_axes[axis] : state->raw_axes[axis];
}

// The caller has already checked that the state is connected. The index comes from an unsigned
// byte, so only its upper bound needs testing.
static int ButtonDown(const OstrelControllerState* state, int index) {
  if (state->kind == OSTREL_CONTROLLER_KIND_GAMEPAD) {
    if (index >= OSTREL_GAMEPAD_BUTTON_COUNT || !(state->gamepad_button_available >> index & 1u)) return 0;
    return (int)(state->gamepad_buttons_down >> index & 1u);
  }
  if (state->kind == OSTREL_CONTROLLER_KIND_JOYSTICK) {
    if (index >= state->button_count || index >= OSTREL_CONTROLLER_MAX_BUTTONS) return 0;
    return (int)(state->raw_buttons_down >> index & 1u);
  }
  return 0;
}

static int AxisDown(const OstrelControllerState* state, const OstrelDigitalSource* source, int held) {
  if (!Ostrel_ControllerAxisAvailable(state, source->index)) return 0;
  float threshold = source->threshold;
  // Written as a negated range so that a NaN threshold is rejected too.
  if (!(threshold > 0.0f && threshold <= 1.0f)) return 0;
  // With a threshold of 0.5, a value of 14,000 (about 0.43) does not engage the control but keeps
  // it active, since holding lowers the limit to 0.4.
  if (held) threshold = threshold > 0.1f ? threshold - 0.1f : 0.0f;
  int value = Ostrel_ControllerAxisValue(state, source->index);
  float deflection = 0.0f;
  // The two directions use different divisors because the 16-bit range is uneven: 32,767 and
  // -32,768 both become exactly 1.0. Negating is done in int, where 32,768 fits.
  if (source->kind == OSTREL_DIGITAL_AXIS_POSITIVE && value >= 1) deflection = (float)value / 32767.0f;
  if (source->kind == OSTREL_DIGITAL_AXIS_NEGATIVE && value < 0) deflection = (float)-value / 32768.0f;
  // An axis at rest is never active, even when holding lowered the threshold to 0.
  return deflection > 0.0f && deflection >= threshold ? 1 : 0;
}

// Only plain joysticks are read through hats; a gamepad's directional pad arrives as buttons.
static int HatDown(const OstrelControllerState* state, const OstrelDigitalSource* source) {
  if (state->kind != OSTREL_CONTROLLER_KIND_JOYSTICK) return 0;
  if (source->index >= state->hat_count || source->index >= OSTREL_CONTROLLER_MAX_HATS) return 0;
  uint8_t direction = source->hat_direction;
  // Exactly one direction is accepted, so zero or a combined mask never matches. A hat held
  // diagonally up and right reads 3 and therefore activates both an up source (1) and a right
  // source (2).
  if (direction != SDL_HAT_UP && direction != SDL_HAT_RIGHT && direction != SDL_HAT_DOWN && direction != SDL_HAT_LEFT)
    return 0;
  return (state->hats[source->index] & direction) ? 1 : 0;
}

// The held flag affects axis sources only. An unknown kind is inactive.
int Ostrel_ControllerDigitalSourceDown(const OstrelControllerState* state, const OstrelDigitalSource* source,
                                       int held) {
  if (!Usable(state) || !source) return 0;
  switch (source->kind) {
    case OSTREL_DIGITAL_BUTTON:
      return ButtonDown(state, source->index);
    case OSTREL_DIGITAL_AXIS_POSITIVE:
    case OSTREL_DIGITAL_AXIS_NEGATIVE:
      return AxisDown(state, source, held);
    case OSTREL_DIGITAL_HAT:
      return HatDown(state, source);
    default:
      return 0;
  }
}

// The smaller array size bounds the comparison, so neither array is overrun. Within it the texts
// must agree up to the terminator, case included: a mere prefix does not match.
static int TextMatches(const char* wanted, size_t wanted_size, const char* actual, size_t actual_size) {
  if (wanted[0] == '\0') return 1;
  size_t length = wanted_size < actual_size ? wanted_size : actual_size;
  return std::strncmp(wanted, actual, length) == 0;
}

const OstrelControllerState* Ostrel_SelectController(const OstrelInputSnapshot* snapshot,
                                                     const OstrelControllerSelector* selector) {
  if (!snapshot || !selector || selector->ordinal < 0) return nullptr;
  int remaining = selector->ordinal;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++) {
    const OstrelControllerState* state = &snapshot->controllers[i];
    if (!state->connected) continue;
    if (!TextMatches(selector->guid, sizeof selector->guid, state->guid, sizeof state->guid)) continue;
    if (!TextMatches(selector->path, sizeof selector->path, state->path, sizeof state->path)) continue;
    // Only matching controllers use up the ordinal. With matches in slots 0 and 2, ordinal 1
    // passes over slot 0 and returns slot 2.
    if (remaining-- == 0) return state;
  }
  return nullptr;
}

// Gives 0 both for a device that is not open and for one without rumble.
int Ostrel_ControllerHasRumble(SDL_JoystickID instance_id) {
  const OstrelControllerSlot* slot = FindSlot(instance_id, nullptr);
  return slot ? slot->rumble : 0;
}

int Ostrel_RumbleController(SDL_JoystickID instance_id, uint16_t low_frequency, uint16_t high_frequency,
                            uint32_t duration_ms) {
  int stop = (low_frequency == 0 && high_frequency == 0) || duration_ms == 0;
  const OstrelControllerSlot* slot = FindSlot(instance_id, nullptr);
  if (!slot) {
    // Stopping a device that is already gone is harmless, so only a real rumble request is worth a
    // warning.
    if (!stop) Ostrel_LogWarn(kCategory, "Rumble requested for disconnected controller id=%u", (unsigned)instance_id);
    return 0;
  }
  // A stop always sends zero strengths: SDL keeps a non-zero strength with
  // no duration running without end.
  if (stop) return slot->rumble && SDL_RumbleJoystick(slot->joystick, 0, 0, 0) ? 1 : 0;
  if (!slot->rumble) {
    Ostrel_LogWarn(kCategory, "Rumble requested for unsupported controller id=%u", (unsigned)instance_id);
    return 0;
  }
  if (!SDL_RumbleJoystick(slot->joystick, low_frequency, high_frequency, duration_ms)) {
    Ostrel_LogWarn(kCategory, "Rumble failed for controller id=%u: %s", (unsigned)instance_id, SDL_GetError());
    return 0;
  }
  return 1;
}

// Position is the SDL axis number, since the same index is cast to SDL_GamepadAxis elsewhere; the
// order must stay in step with SDL's enum.
static const char* const kAxisNames[OSTREL_GAMEPAD_AXIS_COUNT] = {"leftx",  "lefty",       "rightx",
                                                                  "righty", "lefttrigger", "righttrigger"};

// Ordered by SDL button number, like the axis names.
static const char* const kButtonNames[OSTREL_GAMEPAD_BUTTON_COUNT] = {
    "south",     "east",       "west",         "north",         "back",         "guide",       "start",
    "leftstick", "rightstick", "leftshoulder", "rightshoulder", "dpadup",       "dpaddown",    "dpadleft",
    "dpadright", "misc1",      "rightpaddle1", "leftpaddle1",   "rightpaddle2", "leftpaddle2", "touchpad",
    "misc2",     "misc3",      "misc4",        "misc5",         "misc6"};

// The terminator is not ignored, which is what ends the skipping loops at the end of a text.
static int Ignored(char c) { return c == ' ' || c == '-' || c == '_'; }

static char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Separators are skipped before each comparison, so they may stand anywhere, even at the end:
// "Left-X_" equals "leftx". A null text equals nothing, not even another null.
int Ostrel_GamepadNamesEqual(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (;;) {
    while (Ignored(*a)) a++;
    while (Ignored(*b)) b++;
    if (Lower(*a) != Lower(*b)) return 0;
    // The characters were just found equal, so the end of one text is the end of both.
    if (!*a) return 1;
    a++;
    b++;
  }
}

// A null text matches no name and also gives the count, which Ostrel_GamepadAxisName turns into
// null.
int Ostrel_GamepadAxisFromName(const char* text) {
  for (int i = 0; i < OSTREL_GAMEPAD_AXIS_COUNT; i++)
    if (Ostrel_GamepadNamesEqual(text, kAxisNames[i])) return i;
  return OSTREL_GAMEPAD_AXIS_COUNT;
}

int Ostrel_GamepadButtonFromName(const char* text) {
  for (int i = 0; i < OSTREL_GAMEPAD_BUTTON_COUNT; i++)
    if (Ostrel_GamepadNamesEqual(text, kButtonNames[i])) return i;
  return OSTREL_GAMEPAD_BUTTON_COUNT;
}

const char* Ostrel_GamepadAxisName(int index) {
  return index >= 0 && index < OSTREL_GAMEPAD_AXIS_COUNT ? kAxisNames[index] : nullptr;
}

const char* Ostrel_GamepadButtonName(int index) {
  return index >= 0 && index < OSTREL_GAMEPAD_BUTTON_COUNT ? kButtonNames[index] : nullptr;
}
