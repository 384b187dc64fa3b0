/*
 * Edits controller axes and digital bindings in a working copy of the options, leaving the
 * settings draft passed to Open unchanged. Each frame, Draw picks the device and shows one of two
 * views, and DrawModals then shows at most one dialog over them. Captured controls are compared
 * with existing assignments: a free one is installed at once, a taken one is parked in the pending
 * fields until the user answers. A device without a model is edited in a scratch profile that
 * becomes a model on its first edit. Edits end in validation, whose message is the page's error
 * line.
 */
#include "app/settings/controller_settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ostrel/ui/ui_capture.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_window.h"
#include "port/bindings/input_actions.h"
#include "port/input/controller_mapping.h"

static const char* const kAxisNames[KS_LOGICAL_AXIS_COUNT] = {"Yaw", "Pitch", "Roll", "Throttle"};
static const char* const kButtonNames[OSTREL_GAMEPAD_BUTTON_COUNT] = {
    "South",          "East",          "West",          "North",          "Back",          "Guide",
    "Start",          "Left Stick",    "Right Stick",   "Left Shoulder",  "Right Shoulder", "D-pad Up",
    "D-pad Down",     "D-pad Left",    "D-pad Right",   "Misc 1",         "Right Paddle 1", "Left Paddle 1",
    "Right Paddle 2", "Left Paddle 2", "Touchpad",      "Misc 2",         "Misc 3",         "Misc 4",
    "Misc 5",         "Misc 6"};
static const char* const kGamepadAxisNames[OSTREL_GAMEPAD_AXIS_COUNT] = {"Left X",  "Left Y",       "Right X",
                                                                        "Right Y", "Left Trigger", "Right Trigger"};
static const char* const kPages[2] = {"Axes", "Bindings"};
static const char* const kUnavailable = " (Unavailable)";
static const char* const kMaximumBindings =
    "You've reached the maximum number of control assignments. Remove one before adding another.";
static const float kMinScrollHeight = 180.0f;

// Room for the worst case in DeviceEntries: every slot connected and every saved model
// disconnected.
static const int32_t kMaxDeviceEntries = (int32_t)OSTREL_MAX_CONTROLLERS + (int32_t)KS_CONTROLLER_MAX_MODELS;

// Clamps the stored count to the array's capacity, so loops over the models stay inside it even
// when the count is too large.
static uint64_t ModelCount(const KsControllerOptions& o) {
  return o.count < (uint64_t)KS_CONTROLLER_MAX_MODELS ? o.count : (uint64_t)KS_CONTROLLER_MAX_MODELS;
}

// The same clamp for a profile's digital bindings.
static uint64_t BindingCount(const KsControllerProfile& p) {
  return p.count < (uint64_t)KS_CONTROLLER_MAX_BINDINGS ? p.count : (uint64_t)KS_CONTROLLER_MAX_BINDINGS;
}

static int IsGamepad(const OstrelControllerState* c) { return c->kind == OSTREL_CONTROLLER_KIND_GAMEPAD; }

// A negative index means unbound and is never available. Gamepads are checked against a bit mask,
// after the range test that keeps the shift in bounds; other devices have their axes numbered from
// 0 to axis_count - 1.
static int AxisAvailable(const OstrelControllerState* c, int32_t index) {
  if (index < 0) return 0;
  if (IsGamepad(c)) return index < OSTREL_GAMEPAD_AXIS_COUNT && ((c->gamepad_axis_available >> index) & 1u);
  return index < c->axis_count;
}

// Both directions of an axis depend on the same physical axis. A hat source is never available on
// a gamepad, whose D-pad directions are buttons here.
static int SourceAvailable(const OstrelDigitalSource& s, const OstrelControllerState* c) {
  switch (s.kind) {
    case OSTREL_DIGITAL_BUTTON:
      if (IsGamepad(c)) return s.index < OSTREL_GAMEPAD_BUTTON_COUNT && ((c->gamepad_button_available >> s.index) & 1u);
      return s.index < c->button_count;
    case OSTREL_DIGITAL_AXIS_POSITIVE:
    case OSTREL_DIGITAL_AXIS_NEGATIVE:
      return AxisAvailable(c, s.index);
    case OSTREL_DIGITAL_HAT:
      return !IsGamepad(c) && s.index < c->hat_count;
    default:
      return 0;
  }
}

// The threshold is left out on purpose: the same axis direction at 30% and at 60% is one control.
// Positive and negative are different kinds and so can be bound separately. The direction matters
// for hats alone.
static int SameSource(const OstrelDigitalSource& a, const OstrelDigitalSource& b) {
  return a.kind == b.kind && a.index == b.index && (a.kind != OSTREL_DIGITAL_HAT || a.hat_direction == b.hat_direction);
}

// Writes a readable name and returns whether the device has the control. Index 1 reads "East" on a
// gamepad and "Button 1" on a joystick; axis 2 in the negative direction reads "Right X -" or
// "Axis 2 -". Long names are cut to the capacity, and missing arguments give an empty text and 0.
int KsControllerSettings_FormatDigitalSource(char* text, size_t capacity, const OstrelDigitalSource* source,
                                             const OstrelControllerState* controller) {
  if (!text || capacity == 0) return 0;
  text[0] = 0;
  if (!source || !controller) return 0;
  const OstrelDigitalSource& s = *source;
  int gamepad = IsGamepad(controller);
  char sign = s.kind == OSTREL_DIGITAL_AXIS_POSITIVE ? '+' : '-';
  switch (s.kind) {
    case OSTREL_DIGITAL_BUTTON:
      if (gamepad && s.index < OSTREL_GAMEPAD_BUTTON_COUNT)
        std::snprintf(text, capacity, "%s", kButtonNames[s.index]);
      else
        std::snprintf(text, capacity, "Button %u", (unsigned)s.index);
      break;
    case OSTREL_DIGITAL_AXIS_POSITIVE:
    case OSTREL_DIGITAL_AXIS_NEGATIVE:
      if (gamepad && s.index < OSTREL_GAMEPAD_AXIS_COUNT)
        std::snprintf(text, capacity, "%s %c", kGamepadAxisNames[s.index], sign);
      else
        std::snprintf(text, capacity, "Axis %u %c", (unsigned)s.index, sign);
      break;
    case OSTREL_DIGITAL_HAT: {
      // Any direction other than 1, 2 or 4 reads as "Left".
      const char* direction = s.hat_direction == 1   ? "Up"
                              : s.hat_direction == 2 ? "Right"
                              : s.hat_direction == 4 ? "Down"
                                                     : "Left";
      std::snprintf(text, capacity, "Hat %u %s", (unsigned)s.index, direction);
      break;
    }
    default:
      std::snprintf(text, capacity, "Unknown");
      break;
  }
  int available = SourceAvailable(s, controller);
  if (!available) {
    // The name is terminated within the capacity, so at least one byte remains and the subtraction
    // cannot wrap.
    size_t used = std::strlen(text);
    std::snprintf(text + used, capacity - used, "%s", kUnavailable);
  }
  return available;
}

// Returns a pointer into the working copy itself, so writing through it is an edit. Null means no
// saved model has this guid.
static KsControllerModel* WorkingModel(KsControllerSettingsState* page, const char* guid) {
  int index = KsControllerOptions_FindModel(&page->working, guid);
  return index >= 0 ? &page->working.models[index] : nullptr;
}

// The working model's profile of the selection, or the scratch profile when
// the selection has no model yet.
static KsControllerProfile* ModelProfile(KsControllerSettingsState* page) {
  KsControllerModel* model = page->selected_guid[0] ? WorkingModel(page, page->selected_guid) : nullptr;
  return model ? &model->profile : &page->scratch;
}

// Cancels a capture and forgets the chosen action, the pending conflicts and
// the list selections: whatever they referred to is no longer shown.
static void ResetChoice(KsControllerSettingsState* page, OstrelUiContext* ui) {
  OstrelUi_CancelControllerCapture(ui);
  page->editor.action = 0;
  page->editor.detail_open = 0;
  page->editor.action_row = OSTREL_UI_LIST_NONE;
  page->editor.binding_row = OSTREL_UI_LIST_NONE;
  page->axis_conflict_open = 0;
  page->binding_conflict_open = 0;
}

// After every edit: a selection without a model gets one holding the edited
// scratch profile, then the working copy is validated into the error line.
static void ApplyDraft(KsControllerSettingsState* page, const OstrelControllerState* controller) {
  if (page->selected_guid[0] && !WorkingModel(page, page->selected_guid)) {
    // A new model is described by its controller, so without one the edit stays in the scratch
    // profile.
    if (!controller) return;
    // The count before the call is the slot where the new model is expected; the scratch profile
    // is copied in only if that slot then exists.
    uint64_t index = page->working.count;
    if (!KsControllerOptions_AddModel(&page->working, controller, page->error, sizeof page->error)) return;
    if (index < ModelCount(page->working)) page->working.models[index].profile = page->scratch;
  }
  // A working copy that validates also clears any older message from the error line.
  if (KsControllerOptions_Validate(&page->working, page->error, sizeof page->error)) page->error[0] = 0;
}

// The cleared record selects no device, so the first Draw takes the first entry of the device
// list. Baseline and working start out equal, and the edits here touch only working.
void KsControllerSettings_Open(KsControllerSettingsState* page, const KsSettings* draft) {
  if (!page) return;
  std::memset(page, 0, sizeof *page);
  if (draft) {
    page->baseline = draft->controllers;
    page->working = draft->controllers;
  }
  // Needed after the zero fill, because row 0 would mean the first row is selected.
  KsBindingsEditor_Init(&page->editor);
  KsControllerOptions_ClearProfile(&page->scratch, KS_CONTROLLER_LAYOUT_JOYSTICK);
}

// Stops listening and closes the dialogs that depend on it, but unlike ResetChoice keeps the
// chosen action and the list rows.
void KsControllerSettings_CancelCapture(KsControllerSettingsState* page, OstrelUiContext* ui) {
  if (ui) OstrelUi_CancelControllerCapture(ui);
  if (!page) return;
  page->axis_conflict_open = 0;
  page->binding_conflict_open = 0;
  page->editor.detail_open = 0;
}

// Lets the options add models for gamepads in the snapshot, starting from the given defaults. It
// can be called repeatedly: the editing state is reset only when the number of models changed.
int KsControllerSettings_Discover(KsControllerSettingsState* page, OstrelUiContext* ui,
                                  const OstrelInputSnapshot* snapshot, const KsControllerProfile* gamepad_defaults) {
  if (!page) return 0;
  uint64_t before = page->working.count;
  int ok = KsControllerOptions_InitializeGamepads(&page->working, gamepad_defaults, snapshot, page->error,
                                                  sizeof page->error);
  if (page->working.count != before) ResetChoice(page, ui);
  // Only the first success after a failure clears the error. Clearing on every success would wipe
  // messages left by the user's own edits.
  if (ok && page->gamepad_setup_failed) page->error[0] = 0;
  page->gamepad_setup_failed = !ok;
  return ok;
}

const OstrelControllerState* KsControllerSettings_SelectedController(KsControllerSettingsState* page,
                                                                     const OstrelInputSnapshot* snapshot) {
  if (!page) return nullptr;
  if (page->selected_id != 0) {
    if (!snapshot) return nullptr;
    for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i) {
      const OstrelControllerState& c = snapshot->controllers[i];
      if (c.connected && c.instance_id == page->selected_id) return &c;
    }
    return nullptr;
  }
  const KsControllerModel* model = page->selected_guid[0] ? WorkingModel(page, page->selected_guid) : nullptr;
  if (!model) return nullptr;
  OstrelControllerState& d = page->disconnected;
  // The zeroed state has no axes, buttons or hats, so all of the model's bindings show as
  // unavailable. Its kind is the model's own layout, so the layout check in Draw passes.
  std::memset(&d, 0, sizeof d);
  d.kind = model->layout;
  std::memcpy(d.guid, model->guid, sizeof d.guid);
  d.guid[sizeof d.guid - 1] = 0;
  std::snprintf(d.name, sizeof d.name, "%s", model->name);
  return &d;
}

struct DeviceEntry {
  char label[192];
  uint32_t id;
  char guid[33];
};

static int GuidConnected(const OstrelInputSnapshot* snapshot, const char* guid) {
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i)
    if (snapshot->controllers[i].connected && std::strcmp(snapshot->controllers[i].guid, guid) == 0) return 1;
  return 0;
}

// Lists the connected devices first and then the saved models with no connected device. Id 0 marks
// the disconnected ones, which are told apart by guid.
static int32_t DeviceEntries(const KsControllerSettingsState* page, const OstrelInputSnapshot* snapshot,
                             DeviceEntry* entries) {
  int32_t count = 0;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i) {
    const OstrelControllerState& c = snapshot->controllers[i];
    if (!c.connected) continue;
    // Devices of the same name get their slot number: two alike in slots 0 and 2 become "#1" and
    // "#3". A unique name stays bare.
    int twin = 0;
    for (int j = 0; j < OSTREL_MAX_CONTROLLERS; ++j)
      if (j != i && snapshot->controllers[j].connected && std::strcmp(snapshot->controllers[j].name, c.name) == 0)
        twin = 1;
    DeviceEntry& e = entries[count++];
    if (twin)
      std::snprintf(e.label, sizeof e.label, "%.*s #%d", 120, c.name, i + 1);
    else
      std::snprintf(e.label, sizeof e.label, "%.*s", 127, c.name);
    e.id = c.instance_id;
    std::memcpy(e.guid, c.guid, sizeof e.guid);
    e.guid[sizeof e.guid - 1] = 0;
  }
  for (uint64_t m = 0; m < ModelCount(page->working); ++m) {
    const KsControllerModel& model = page->working.models[m];
    // A connected device already stands for its model, so the model is not listed a second time.
    if (GuidConnected(snapshot, model.guid)) continue;
    DeviceEntry& e = entries[count++];
    std::snprintf(e.label, sizeof e.label, "%.*s (disconnected)", 127, model.name);
    e.id = 0;
    std::memcpy(e.guid, model.guid, sizeof e.guid);
    e.guid[sizeof e.guid - 1] = 0;
  }
  return count;
}

static void DeviceSelector(KsControllerSettingsState* page, OstrelUiContext* ui, const OstrelInputSnapshot* snapshot) {
  DeviceEntry entries[kMaxDeviceEntries];
  int32_t count = DeviceEntries(page, snapshot, entries);
  // With nothing to configure the selection is dropped too, so a device that appears later is
  // chosen afresh.
  if (count == 0) {
    ResetChoice(page, ui);
    page->selected_guid[0] = 0;
    page->selected_id = 0;
    OstrelUi_Help(ui, "Connect a controller to configure its controls.");
    return;
  }
  OstrelUi_Header(ui, "Device");
  int32_t selected = -1;
  // Live devices match by id and disconnected models by guid as well, since they all share id 0.
  // If the selected device is unplugged its id matches nothing, and the list falls back to the
  // first entry even when its model is still listed.
  for (int32_t i = 0; i < count && selected < 0; ++i)
    if (entries[i].id == page->selected_id &&
        (entries[i].id != 0 || std::strcmp(entries[i].guid, page->selected_guid) == 0))
      selected = i;
  int fresh = selected < 0;
  if (fresh) selected = 0;
  const char* labels[kMaxDeviceEntries];
  for (int32_t i = 0; i < count; ++i) labels[i] = entries[i].label;
  if (OstrelUi_Selector(ui, "##controller_device", &selected, labels, count)) fresh = 1;
  // An unchanged selection stops here, which keeps the scratch profile and the open choices from
  // being reset every frame.
  if (!fresh || selected < 0 || selected >= count) return;
  ResetChoice(page, ui);
  std::memcpy(page->selected_guid, entries[selected].guid, sizeof page->selected_guid);
  page->selected_id = entries[selected].id;
  const OstrelControllerState* c = KsControllerSettings_SelectedController(page, snapshot);
  // The scratch profile belongs to one selection; clearing it for the new device's kind keeps
  // edits of the previous one from leaking over.
  KsControllerOptions_ClearProfile(&page->scratch, c ? c->kind : KS_CONTROLLER_LAYOUT_JOYSTICK);
}

// Unbound axes are not counted. On a joystick with two axes, Roll on axis 3 adds one and an
// unbound Throttle adds none.
static int32_t UnavailableCount(const KsControllerProfile& p, const OstrelControllerState* c) {
  int32_t count = 0;
  for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; ++axis)
    if (p.axes[axis].source >= 0 && !AxisAvailable(c, p.axes[axis].source)) ++count;
  for (uint64_t i = 0; i < BindingCount(p); ++i)
    if (!SourceAvailable(p.digital[i].source, c)) ++count;
  return count;
}

// The slot must point into this snapshot's array, as the number is a pointer difference. The third
// entry gives 3, the number the device labels use.
static int32_t SlotNumber(const OstrelInputSnapshot* snapshot, const OstrelControllerState* slot) {
  return (int32_t)(slot - snapshot->controllers) + 1;
}

// The instance id a capture listens to: none for a controller that is not connected.
static int32_t CaptureDevice(const OstrelControllerState* c) { return c->connected ? (int32_t)c->instance_id : 0; }

// Binds a logical axis to a physical one: the logical axis gets one owner
// model, and within the model the physical axis serves one logical axis.
static void InstallAxis(KsControllerSettingsState* page, const OstrelControllerState* c, int32_t axis,
                        int32_t source) {
  static KsControllerOptions copy;  // main thread only; too large for the stack twice
  // All changes are made on the copy, so a failed add or validation leaves the working options as
  // they were, with the reason in the error line.
  copy = page->working;
  int index = KsControllerOptions_FindModel(&copy, c->guid);
  if (index < 0) {
    index = (int)copy.count;
    if (!KsControllerOptions_AddModel(&copy, c, page->error, sizeof page->error)) return;
    copy.models[index].profile = page->scratch;
  }
  // The logical axis is released in all models, this one included, before its new owner is set.
  for (uint64_t m = 0; m < ModelCount(copy); ++m) copy.models[m].profile.axes[axis].source = -1;
  KsControllerProfile& profile = copy.models[index].profile;
  // If Roll was on physical axis 2 and Yaw now takes axis 2, Roll becomes unbound.
  for (int a = 0; a < KS_LOGICAL_AXIS_COUNT; ++a)
    if (profile.axes[a].source == source) profile.axes[a].source = -1;
  profile.axes[axis].source = (int8_t)source;
  if (!KsControllerOptions_Validate(&copy, page->error, sizeof page->error)) return;
  page->working = copy;
  ApplyDraft(page, c);
}

// "Pitch on Stick B, Roll": other models holding this logical axis, then
// this model's other logical axes on the same physical axis.
static void AxisConflictText(KsControllerSettingsState* page, const OstrelControllerState* c, int32_t axis,
                             int32_t source) {
  char* text = page->axis_conflict;
  const size_t size = sizeof page->axis_conflict;
  text[0] = 0;
  // Puts a comma before all parts but the first, and cuts the list when the buffer is full.
  auto append = [&](const char* part) {
    size_t used = std::strlen(text);
    std::snprintf(text + used, size - used, "%s%s", used ? ", " : "", part);
  };
  char part[192];
  for (uint64_t m = 0; m < ModelCount(page->working); ++m) {
    const KsControllerModel& model = page->working.models[m];
    // This model's own old source for the axis is no conflict: rebinding replaces it without
    // asking.
    if (std::strcmp(model.guid, c->guid) == 0 || model.profile.axes[axis].source < 0) continue;
    std::snprintf(part, sizeof part, "%s on %.*s", kAxisNames[axis], 127, model.name);
    append(part);
  }
  const KsControllerProfile* own = ModelProfile(page);
  for (int a = 0; a < KS_LOGICAL_AXIS_COUNT; ++a)
    if (a != axis && own->axes[a].source == source) append(kAxisNames[a]);
}

// Draws one logical axis at a time and edits its binding in place. Edits are gathered in changed
// and applied once at the end, while a captured source goes through InstallAxis or the conflict
// dialog.
static void AxesView(KsControllerSettingsState* page, OstrelUiContext* ui, const OstrelControllerState* c,
                     float reserved) {
  float height = OstrelUi_AvailableHeight(ui) - reserved;
  if (!(height > kMinScrollHeight)) height = kMinScrollHeight;
  if (!OstrelUi_BeginScroll(ui, "Flight Axes", height)) return;
  // A capture still listening was meant for the previous axis and would otherwise bind to the new
  // one.
  if (OstrelUi_SegmentedSelector(ui, "Flight Axis", &page->flight_axis, kAxisNames, KS_LOGICAL_AXIS_COUNT))
    OstrelUi_CancelControllerCapture(ui);
  const int32_t axis = page->flight_axis >= 0 && page->flight_axis < KS_LOGICAL_AXIS_COUNT ? page->flight_axis : 0;
  KsControllerProfile* profile = ModelProfile(page);
  KsControllerAxisBinding* binding = &profile->axes[axis];
  const int32_t source = binding->source;
  const int available = AxisAvailable(c, source);
  char label[128];
  if (source < 0)
    std::snprintf(label, sizeof label, "Not Bound");
  else if (IsGamepad(c) && source < OSTREL_GAMEPAD_AXIS_COUNT)
    std::snprintf(label, sizeof label, "%s%s", kGamepadAxisNames[source], available ? "" : kUnavailable);
  else
    std::snprintf(label, sizeof label, "Axis %d%s", (int)source, available ? "" : kUnavailable);

  OstrelUi_PushId(ui, (uint32_t)axis);
  int changed = 0;
  OstrelUiControllerRequest request = {CaptureDevice(c), 0};
  OstrelUiControllerBinding captured = {};
  // A capture counts only if it came from the very device being shown, by kind and by instance.
  if (OstrelUi_ControllerCapture(ui, "Source", label, &request, &captured) == OSTREL_UI_CAPTURE_DONE &&
      captured.device_kind == c->kind && captured.device_id == c->instance_id) {
    // An empty conflict text means the source is free, so it is installed without a question.
    AxisConflictText(page, c, axis, captured.source);
    if (!page->axis_conflict[0]) {
      InstallAxis(page, c, axis, captured.source);
      profile = ModelProfile(page);  // the install may have added the model
      binding = &profile->axes[axis];
    } else {
      // The dialog is drawn later by DrawModals and reads the axis and source from here, since the
      // capture result does not outlive this frame.
      page->pending_axis = axis;
      page->pending_source = captured.source;
      page->axis_conflict_open = 1;
    }
  }
  float input = 0.0f;
  if (binding->source >= 0 && AxisAvailable(c, binding->source) && binding->source < OSTREL_CONTROLLER_MAX_AXES) {
    int16_t raw = IsGamepad(c) ? c->gamepad_axes[binding->source] : c->raw_axes[binding->source];
    // The negative side has one step more than the positive one, so each is scaled by its own
    // limit: -32768 gives -1.0, -16384 gives -0.5 and 32767 gives 1.0.
    input = raw < 0 ? (float)raw * (1.0f / 32768.0f) : (float)raw / 32767.0f;
    if (KsControllerOptions_EffectiveAxisInvert(c->kind, axis, binding->invert)) input = -input;
  }
  int32_t invert = binding->invert;
  // The throttle is shown as a position from 0 to 1 instead of a centred deflection, and so offers
  // no deadzone. A position of 65535 fills the meter.
  if (axis == KS_AXIS_THROTTLE) {
    if (Ostrel_ControllerAxisAvailable(c, binding->source)) {
      uint16_t position = KsControllerMapping_ThrottlePosition(Ostrel_ControllerAxisValue(c, binding->source),
                                                               c->kind, binding->source, binding->invert);
      OstrelUi_PercentageMeter(ui, "Position", (float)position / 65535.0f);
    } else {
      OstrelUi_Help(ui, "Assign an available throttle axis to see its position.");
    }
    changed |= OstrelUi_Toggle(ui, "Invert", &invert);
  } else {
    OstrelUi_ControllerAxisMeter(ui, "Input", input, binding->deadzone);
    changed |= OstrelUi_Toggle(ui, "Invert", &invert);
    // The slider works in percent while the binding stores a fraction: 15% is kept as 0.15.
    float percent = binding->deadzone * 100.0f;
    if (OstrelUi_SliderFloat(ui, "Deadzone", &percent, 0.0f, 100.0f, 1.0f, "%.1f%%")) {
      binding->deadzone = percent / 100.0f;
      changed = 1;
    }
  }
  binding->invert = (uint8_t)(invert ? 1 : 0);
  if (OstrelUi_ButtonEnabled(ui, "Clear Binding", binding->source >= 0)) {
    binding->source = -1;
    changed = 1;
  }
  // For a device without a model this is where the edited scratch profile becomes one.
  if (changed) ApplyDraft(page, c);
  OstrelUi_PopId(ui);
  OstrelUi_EndScroll(ui);
}

// Returns the first binding of the source, whatever its action. The index is written only on a hit
// and may be null when the caller does not need it.
static const KsControllerDigitalBinding* FindSource(const KsControllerProfile& p, const OstrelDigitalSource& s,
                                                    uint64_t* index) {
  for (uint64_t i = 0; i < BindingCount(p); ++i) {
    if (SameSource(p.digital[i].source, s)) {
      if (index) *index = i;
      return &p.digital[i];
    }
  }
  return nullptr;
}

// Turns a capture result into the stored form, which SameSource can compare and a binding can
// hold.
static OstrelDigitalSource SourceOf(const OstrelUiControllerBinding& b) {
  return OstrelDigitalSource{(uint32_t)b.source, b.index, b.hat_direction, b.threshold};
}

// The list items point at the texts in details, so both sit in one record that outlasts the list
// box call.
struct ControllerActionRows {
  OstrelUiListItem items[KS_INPUT_ACTION_COUNT];
  char details[KS_INPUT_ACTION_COUNT][256];
  uint64_t count;
};

// Lists the actions of the chosen category with their controls joined by commas, such as "South,
// Left X +". The editor handles selection; this view supplies the rows and the search by pressing
// a control.
static void ActionsView(KsControllerSettingsState* page, OstrelUiContext* ui, const OstrelControllerState* c,
                        float reserved) {
  KsBindingsEditor_Category(&page->editor, ui);
  const KsControllerProfile* profile = ModelProfile(page);
  OstrelUiControllerRequest request = {CaptureDevice(c), 1};
  OstrelUiControllerBinding captured = {};
  if (OstrelUi_ControllerCapture(ui, "Find Binding...", "Press to identify", &request, &captured) ==
          OSTREL_UI_CAPTURE_DONE &&
      captured.device_kind == c->kind) {
    const KsControllerDigitalBinding* found = FindSource(*profile, SourceOf(captured), nullptr);
    if (found) {
      // Moves to the action's category and selects it without opening the detail, so that
      // searching only locates a binding.
      KsBindingsEditor_Select(&page->editor, found->action, 0);
      page->error[0] = 0;
    } else {
      std::snprintf(page->error, sizeof page->error, "This control is not bound.");
    }
  }
  OstrelUi_Spacer(ui, 8);
  static ControllerActionRows rows;  // main thread only; rebuilt every frame
  rows.count = 0;
  // Actions count from 1 because 0 stands for no action.
  for (int32_t action = 1; action <= KS_INPUT_ACTION_LAST; ++action) {
    if (!KsInputActions_Visible(action) || KsInputActions_Category(action) != page->editor.category) continue;
    char* text = rows.details[rows.count];
    const size_t capacity = sizeof rows.details[0];
    text[0] = 0;
    for (uint64_t i = 0; i < BindingCount(*profile); ++i) {
      if (profile->digital[i].action != action) continue;
      char source[96];
      KsControllerSettings_FormatDigitalSource(source, sizeof source, &profile->digital[i].source, c);
      size_t used = std::strlen(text);
      std::snprintf(text + used, capacity - used, "%s%s", used ? ", " : "", source);
    }
    if (!text[0]) std::snprintf(text, capacity, "Not Bound");
    // The action number travels in the row's user value, from which the editor reads it back on
    // activation.
    rows.items[rows.count] = OstrelUiListItem{(uint64_t)action, KsInputActions_DisplayName(action), text, 0};
    ++rows.count;
  }
  KsBindingsEditor_Actions(&page->editor, ui, rows.items, rows.count, reserved);
}

// Draws the page without its dialogs. Call DrawModals afterwards in the same frame, as the flags
// set here only take visible effect there.
void KsControllerSettings_Draw(KsControllerSettingsState* page, OstrelUiContext* ui,
                               const OstrelInputSnapshot* snapshot) {
  if (!page || !snapshot) return;
  DeviceSelector(page, ui, snapshot);
  const OstrelControllerState* c = KsControllerSettings_SelectedController(page, snapshot);
  if (c) {
    // A different device or kind makes the open choices meaningless. Saved models without a device
    // all have id 0, so a switch between two of them is caught by DeviceSelector instead.
    if (c->instance_id != page->last_id || c->kind != page->last_kind) {
      ResetChoice(page, ui);
      page->last_id = c->instance_id;
      page->last_kind = c->kind;
    }
    const KsControllerModel* model = WorkingModel(page, c->guid);
    int sharing = 0;
    for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i)
      if (snapshot->controllers[i].connected && std::strcmp(snapshot->controllers[i].guid, c->guid) == 0) ++sharing;
    // Bindings belong to the model, so twins share them. The analog line names the one device
    // whose axes are read, in the same numbering as the device list.
    if (sharing >= 2) {
      OstrelUi_Help(ui, "Bindings shared by all controllers of this model.");
      const OstrelControllerState* analog =
          model ? KsControllerMapping_Resolve(model, snapshot, KsControllerMapping_AnalogInstance(c->guid)) : nullptr;
      if (analog) {
        char text[192];
        std::snprintf(text, sizeof text, "Analog input: %.*s #%d", 127, analog->name, SlotNumber(snapshot, analog));
        OstrelUi_Help(ui, text);
      }
    }
    // Indices saved for one kind of device mean other controls on another, so both views are
    // withheld until the defaults are restored.
    if (model && model->layout != c->kind) {
      ResetChoice(page, ui);
      OstrelUi_Error(ui,
                     "Saved bindings use a different device type. Restore Controller Defaults to configure this "
                     "device.");
    } else {
      int32_t unavailable = UnavailableCount(*ModelProfile(page), c);
      char status[192];
      status[0] = 0;
      if (unavailable > 0 && c->truncated)
        std::snprintf(status, sizeof status,
                      "%d configured controls are unavailable; this controller also exposes more controls than the "
                      "game supports.",
                      (int)unavailable);
      else if (unavailable > 0)
        std::snprintf(status, sizeof status, "%d configured controls are unavailable.", (int)unavailable);
      else if (c->truncated)
        std::snprintf(status, sizeof status, "This controller exposes more controls than the game supports.");
      if (status[0]) OstrelUi_Error(ui, status);
      if (OstrelUi_SegmentedSelector(ui, "Controller Page", &page->view, kPages, 2)) {
        // The views run their own captures and dialogs, so neither may carry over to the other
        // view.
        OstrelUi_CancelControllerCapture(ui);
        page->editor.detail_open = 0;
      }
      // Height kept free below the view for what follows it. An error needs its measured text
      // height and another 60 for the rest of its block.
      float reserved = 145;
      if (page->error[0]) reserved += 60 + OstrelUi_MeasureHelpHeight(ui, page->error, 0);
      if (page->view == KS_CONTROLLER_VIEW_BINDINGS)
        ActionsView(page, ui, c, reserved);
      else
        AxesView(page, ui, c, reserved);
    }
  } else if (page->last_kind != 0) {
    ResetChoice(page, ui);
    page->last_id = 0;
    page->last_kind = 0;
  }
  if (page->error[0]) {
    OstrelUi_Error(ui, page->error);
    if (OstrelUi_Button(ui, "Dismiss Error")) page->error[0] = 0;
  }
  // Also enabled for a layout mismatch, where restoring is the way out. It only raises the flag
  // that DrawModals acts on.
  if (OstrelUi_ButtonEnabled(ui, "Restore Controller Defaults", c != nullptr)) page->restore_open = 1;
}

// Asks before taking an axis that is in use. "Replace" hands the pending values to InstallAxis,
// which releases the old assignments itself; "Cancel" leaves all of them.
static void AxisConflictModal(KsControllerSettingsState* page, OstrelUiContext* ui, const OstrelControllerState* c) {
  if (!OstrelUi_BeginModal(ui, "AXIS ALREADY ASSIGNED", &page->axis_conflict_open, nullptr)) return;
  const int32_t axis = page->pending_axis >= 0 && page->pending_axis < KS_LOGICAL_AXIS_COUNT ? page->pending_axis : 0;
  char text[640];
  std::snprintf(text, sizeof text, "Replace these assignments with %s: %s?", kAxisNames[axis], page->axis_conflict);
  OstrelUi_Error(ui, text);
  OstrelUi_BeginColumns(ui, 2, nullptr);
  if (OstrelUi_Button(ui, "Replace")) {
    InstallAxis(page, c, axis, page->pending_source);
    page->axis_conflict_open = 0;
  }
  OstrelUi_NextColumn(ui);
  if (OstrelUi_Button(ui, "Cancel")) page->axis_conflict_open = 0;
  OstrelUi_EndColumns(ui);
  OstrelUi_EndModal(ui);
}

static void RestoreModal(KsControllerSettingsState* page, OstrelUiContext* ui, const OstrelControllerState* c,
                         const KsSettings* settings) {
  // Nothing can be restored without a selected device, so the request is withdrawn instead of
  // waiting for the next one.
  if (!c) {
    page->restore_open = 0;
    return;
  }
  if (!OstrelUi_BeginModal(ui, "RESTORE CONTROLLER DEFAULTS", &page->restore_open, nullptr)) return;
  OstrelUi_Help(ui, "Reset this model's bindings? Other controllers keep their assignments.");
  OstrelUi_BeginColumns(ui, 2, nullptr);
  if (OstrelUi_Button(ui, "Reset to defaults")) {
    static KsControllerOptions copy;  // main thread only
    // As in InstallAxis, the work is done on a copy, so a failed add changes nothing.
    copy = page->working;
    if (KsControllerOptions_AddModel(&copy, c, page->error, sizeof page->error)) {
      // The model may have existed before, so its index is looked up and not assumed to be the
      // last.
      int index = KsControllerOptions_FindModel(&copy, c->guid);
      KsControllerModel& model = copy.models[index];
      // Taking over the device's kind is what ends a layout mismatch.
      model.layout = c->kind;
      KsControllerOptions_ClearProfile(&model.profile, c->kind);
      // Gamepads start from the configured defaults; other devices keep the cleared profile.
      if (c->kind == KS_CONTROLLER_LAYOUT_GAMEPAD && settings) {
        model.profile = settings->gamepad_defaults;
        // Defaults must not take an axis from another model. If a joystick already holds Throttle,
        // the gamepad's default Throttle is left unbound and its other axes stay.
        for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; ++axis)
          for (uint64_t m = 0; m < ModelCount(copy); ++m)
            if ((int)m != index && copy.models[m].profile.axes[axis].source >= 0)
              model.profile.axes[axis].source = -1;
      }
      page->working = copy;
      ApplyDraft(page, c);
      ResetChoice(page, ui);
    }
    // Closes after a failed add as well, so that the error line on the page can be seen.
    page->restore_open = 0;
  }
  OstrelUi_NextColumn(ui);
  if (OstrelUi_Button(ui, "Cancel")) page->restore_open = 0;
  OstrelUi_EndColumns(ui);
  OstrelUi_EndModal(ui);
}

// A captured source added to the chosen action.
static void AddCaptured(KsControllerSettingsState* page, const OstrelControllerState* c,
                        const OstrelDigitalSource& source) {
  KsControllerProfile* profile = ModelProfile(page);
  const int32_t action = page->editor.action;
  uint64_t index = 0;
  if (const KsControllerDigitalBinding* found = FindSource(*profile, source, &index)) {
    // The control already serves this action, so its row is selected instead of adding a
    // duplicate. Rows count only this action's bindings: if they sit at indices 1, 4 and 6 and the
    // match is index 4, the row is 1.
    if (found->action == action) {
      uint64_t row = 0;
      for (uint64_t i = 0; i < index; ++i)
        if (profile->digital[i].action == action) ++row;
      page->editor.binding_row = row;
    } else {
      // Another action owns the control; the choice waits for the conflict dialog, which needs
      // both the source and its present action.
      page->pending_binding = source;
      page->pending_action = found->action;
      page->binding_conflict_open = 1;
    }
    return;
  }
  if (profile->count >= KS_CONTROLLER_MAX_BINDINGS) {
    std::snprintf(page->error, sizeof page->error, "%s", kMaximumBindings);
    return;
  }
  // The profile may be the scratch one, in which case ApplyDraft below copies it into a new model
  // together with this binding.
  profile->digital[profile->count++] = KsControllerDigitalBinding{source, action};
  page->editor.binding_row = OSTREL_UI_LIST_NONE;
  ApplyDraft(page, c);
}

// Shows the chosen action's bindings and edits them in place. Once BeginDetail returns 1, the
// function must reach EndDetail on all paths.
static void DetailModal(KsControllerSettingsState* page, OstrelUiContext* ui, const OstrelControllerState* c) {
  if (!KsBindingsEditor_BeginDetail(&page->editor, ui)) return;
  KsControllerProfile* profile = ModelProfile(page);
  const int32_t action = page->editor.action;
  OstrelUiListItem rows[KS_CONTROLLER_MAX_BINDINGS];
  char texts[KS_CONTROLLER_MAX_BINDINGS][128];
  uint64_t count = 0;
  for (uint64_t i = 0; i < BindingCount(*profile); ++i) {
    if (profile->digital[i].action != action) continue;
    KsControllerSettings_FormatDigitalSource(texts[count], sizeof texts[count], &profile->digital[i].source, c);
    // The row keeps the binding's index in the whole profile, because row numbers count only this
    // action's bindings.
    rows[count] = OstrelUiListItem{i, texts[count], nullptr, 0};
    ++count;
  }
  KsBindingsEditor_List(&page->editor, ui, rows, count, "No bindings assigned.");
  const uint64_t selected = page->editor.binding_row;
  // Fails for no selection and for a row left over from a longer list, so the index below is
  // valid.
  if (selected < count) {
    const uint64_t index = rows[selected].user;
    OstrelDigitalSource& source = profile->digital[index].source;
    if (source.kind == OSTREL_DIGITAL_AXIS_POSITIVE || source.kind == OSTREL_DIGITAL_AXIS_NEGATIVE) {
      // Rounds to the nearest percent, so a threshold of 0.554 shows as 55 and 0.556 as 56.
      int32_t percent = (int32_t)std::floor(source.threshold * 100.0f + 0.5f);
      if (OstrelUi_SliderInt(ui, "Axis Threshold", &percent, 5, 100, 5, "%d%%")) {
        source.threshold = (float)percent / 100.0f;
        ApplyDraft(page, c);
      }
    }
    if (KsBindingsEditor_Remove(ui)) {
      // Closes the gap so that bindings stay contiguous and in order: removing index 2 of 5 moves
      // 3 to 2 and 4 to 3, leaving a count of 4.
      for (uint64_t i = index + 1; i < BindingCount(*profile); ++i) profile->digital[i - 1] = profile->digital[i];
      --profile->count;
      page->editor.binding_row = OSTREL_UI_LIST_NONE;
      ApplyDraft(page, c);
    }
  }
  OstrelUi_Separator(ui);
  OstrelUiControllerBinding captured = {};
  if (profile->count >= KS_CONTROLLER_MAX_BINDINGS) {
    // Device 0 matches no controller, so a full profile keeps its button in place but captures
    // nothing.
    OstrelUiControllerRequest none = {0, 1};
    OstrelUi_ControllerCapture(ui, "Add Binding...", "Press to add", &none, &captured);
    OstrelUi_Error(ui, kMaximumBindings);
  } else {
    OstrelUiControllerRequest request = {CaptureDevice(c), 1};
    if (OstrelUi_ControllerCapture(ui, "Add Binding...", "Press to add", &request, &captured) ==
            OSTREL_UI_CAPTURE_DONE &&
        captured.device_kind == c->kind)
      AddCaptured(page, c, SourceOf(captured));
  }
  KsBindingsEditor_EndDetail(&page->editor, ui);
}

// Shows one dialog per frame, in the order axis conflict, binding conflict, restore, detail. A
// binding conflict thus covers the detail it arose from, which returns once the conflict is
// answered.
void KsControllerSettings_DrawModals(KsControllerSettingsState* page, OstrelUiContext* ui,
                                     const OstrelInputSnapshot* snapshot, const KsSettings* settings) {
  if (!page) return;
  const OstrelControllerState* c = KsControllerSettings_SelectedController(page, snapshot);
  const KsControllerModel* model = c ? WorkingModel(page, c->guid) : nullptr;
  if (c && (!model || model->layout == c->kind)) {
    if (page->axis_conflict_open) {
      AxisConflictModal(page, ui, c);
    } else if (!page->binding_conflict_open) {
      if (page->restore_open)
        RestoreModal(page, ui, c, settings);
      else
        DetailModal(page, ui, c);
    } else {
      char text[128];
      KsControllerSettings_FormatDigitalSource(text, sizeof text, &page->pending_binding, c);
      if (KsBindingsEditor_Conflict(ui, &page->binding_conflict_open, text, page->pending_action,
                                    page->editor.action)) {
        KsControllerProfile* profile = ModelProfile(page);
        uint64_t index = 0;
        // The source is searched again because only its value was kept. Changing just the action
        // moves the binding without using another slot and keeps its old threshold.
        if (FindSource(*profile, page->pending_binding, &index)) profile->digital[index].action = page->editor.action;
        page->editor.binding_row = OSTREL_UI_LIST_NONE;
        ApplyDraft(page, c);
      }
    }
    return;
  }
  // Without a device, or with a layout mismatch, no binding may be edited, so captures and dialogs
  // are closed. Restoring stays possible because it repairs the mismatch.
  OstrelUi_CancelControllerCapture(ui);
  page->axis_conflict_open = 0;
  page->binding_conflict_open = 0;
  page->editor.detail_open = 0;
  if (page->restore_open) RestoreModal(page, ui, c, settings);
}
