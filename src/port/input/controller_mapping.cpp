/*
 * Turns each frame's controller snapshot into flight axes, a throttle position, menu input and a
 * queue of key codes, following the installed model profiles. The update resolves one controller
 * per model for the axes, then reads the digital bindings of the matching controllers and sends
 * their edges to the dispatcher, which keeps hold counts and queues codes for the key reader. All
 * of this shares one unlocked state record. New options wait as pending until they are applied,
 * and losing focus or input capture suspends everything.
 */
#include "port/input/controller_mapping.h"

#include <cmath>
#include <cstring>

#include "ostrel/platform/controllers.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "port/bindings/input_actions.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"

namespace {

// The slots are shared by all models, so a further controller finds none free and gives no digital
// input.
constexpr int kSlots = 4;

struct BindingSlot {
  uint32_t instance;  // 0 free
  int32_t model;
  uint8_t previous[KS_CONTROLLER_MAX_BINDINGS];
  // Set once the control has been seen up; a press is ignored until then.
  uint8_t armed[KS_CONTROLLER_MAX_BINDINGS];
  // Set while a press has been sent whose release is still owed.
  uint8_t dispatched[KS_CONTROLLER_MAX_BINDINGS];
  uint32_t blocked_menu;  // menu bits held when the slot started
  int initialised;
};

struct Mapping {
  KsControllerOptions installed;
  KsControllerOptions pending;
  int has_pending;
  BindingSlot slots[kSlots];
  // The instance that supplies the axes of each installed model, by model index; 0 for none.
  uint32_t chosen[KS_CONTROLLER_MAX_MODELS];
  int present;
  int32_t axes[3];
  int32_t menu_axes[3];
  int throttle_sampled;
  uint16_t throttle;
  uint32_t throttle_instance;
  // Rises whenever throttle samples stop being continuous: another controller, a suspension or a
  // changed throttle binding.
  uint32_t throttle_generation;
  int suspended;
  // Counts, per action, the controls now holding it, so that several can share one action.
  uint16_t holds[KS_INPUT_ACTION_COUNT];
  // Modifier presses are latched in pressed until read; observed marks the bits already read,
  // which the next update drops.
  uint16_t pressed, observed;
  uint32_t menu_buttons, menu_hat;
  uint8_t queue[256];
  uint32_t read, write;
  uint64_t last_frame;
};

Mapping g_controller;

void Queue(uint16_t code) {
  Mapping& m = g_controller;
  // One entry stays free, since equal indices mean empty. With read at 0 and write at 255 the next
  // index would be 0, so the queue holds 255 codes and drops the newest when full.
  if (((m.write + 1) & 255) == m.read) {
    Ostrel_LogWarn("ks.input", "Controller command queue is full");
    return;
  }
  m.queue[m.write] = (uint8_t)code;
  m.write = (m.write + 1) & 255;
}

const OstrelControllerState* FindInstance(const OstrelInputSnapshot* s, uint32_t instance) {
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++)
    if (s->controllers[i].connected && s->controllers[i].instance_id == instance) return &s->controllers[i];
  return nullptr;
}

int Matches(const OstrelControllerState* c, const KsControllerModel* model) {
  // The same GUID with another kind is no match, because the profile's source numbers belong to
  // one layout.
  return c->connected && std::strncmp(c->guid, model->guid, sizeof model->guid) == 0 && c->kind == model->layout;
}

void ReleaseSlot(BindingSlot* slot) {
  const Mapping& m = g_controller;
  // The actions are looked up in the installed options, so a slot must be released before those
  // options are replaced.
  if (slot->instance && slot->model >= 0 && (uint64_t)slot->model < m.installed.count) {
    const KsControllerProfile& p = m.installed.models[slot->model].profile;
    for (uint64_t i = 0; i < p.count && i < KS_CONTROLLER_MAX_BINDINGS; i++)
      if (slot->dispatched[i]) KsControllerMapping_Dispatch(p.digital[i].action, 0);
  }
  std::memset(slot, 0, sizeof *slot);
}

void ClearCommands() {
  Mapping& m = g_controller;
  std::memset(m.holds, 0, sizeof m.holds);
  m.pressed = m.observed = 0;
  m.read = m.write = 0;
}

// Clears without queuing release codes.
void SuspendState() {
  Mapping& m = g_controller;
  // With the slots gone, each controller starts afresh after the suspension, and a control still
  // held must first be let go.
  std::memset(m.slots, 0, sizeof m.slots);
  ClearCommands();
  std::memset(m.axes, 0, sizeof m.axes);
  std::memset(m.menu_axes, 0, sizeof m.menu_axes);
  m.throttle_sampled = 0;
  m.menu_buttons = m.menu_hat = 0;
  m.throttle_generation++;
  m.suspended = 1;
}

uint32_t MenuBits(const OstrelControllerState* c) {
  // Both kinds give the same bits: two buttons in bits 0 and 1, directions in bits 2 to 5. South
  // with directional pad right gives 1 + 8 = 9, which the caller splits into button 1 and hat 2.
  if (c->kind == OSTREL_CONTROLLER_KIND_GAMEPAD) {
    // south, east, then the directional pad up, right, down, left
    static const int kButtons[6] = {0, 1, 11, 14, 12, 13};
    uint32_t bits = 0;
    for (int i = 0; i < 6; i++)
      if (c->gamepad_buttons_down >> kButtons[i] & 1u) bits |= 1u << i;
    return bits;
  }
  uint32_t bits = (uint32_t)(c->raw_buttons_down & 3u);
  if (c->hat_count > 0) bits |= (uint32_t)(c->hats[0] & 15u) << 2;
  return bits;
}

int ButtonAvailable(const OstrelControllerState* c, int index) {
  if (c->kind == OSTREL_CONTROLLER_KIND_GAMEPAD)
    return index < OSTREL_GAMEPAD_BUTTON_COUNT && (c->gamepad_button_available >> index & 1u);
  return index < c->button_count;
}

void WarnUnavailable(const OstrelControllerState* c, const KsControllerProfile& p) {
  // Runs when a slot starts, not every frame, so the log gets one line per start.
  int missing = 0;
  for (int a = 0; a < KS_LOGICAL_AXIS_COUNT; a++)
    if (p.axes[a].source >= 0 && !Ostrel_ControllerAxisAvailable(c, p.axes[a].source)) missing++;
  for (uint64_t i = 0; i < p.count && i < KS_CONTROLLER_MAX_BINDINGS; i++) {
    const OstrelDigitalSource& d = p.digital[i].source;
    if (d.kind == OSTREL_DIGITAL_BUTTON && !ButtonAvailable(c, d.index)) missing++;
    if (d.kind == OSTREL_DIGITAL_HAT && d.index >= c->hat_count) missing++;
    if ((d.kind == OSTREL_DIGITAL_AXIS_POSITIVE || d.kind == OSTREL_DIGITAL_AXIS_NEGATIVE) &&
        !Ostrel_ControllerAxisAvailable(c, d.index))
      missing++;
  }
  if (missing || c->truncated)
    Ostrel_LogWarn("ks.input", "controller '%s': %d unavailable configured controls%s", c->name, missing,
                   c->truncated ? ", hardware controls truncated" : "");
}

BindingSlot* SlotFor(uint32_t instance, int model) {
  Mapping& m = g_controller;
  for (BindingSlot& slot : m.slots)
    if (slot.instance == instance) return &slot;
  // Reached when the instance has no slot yet; null means all slots are taken.
  for (BindingSlot& slot : m.slots)
    if (!slot.instance) {
      std::memset(&slot, 0, sizeof slot);
      slot.instance = instance;
      slot.model = model;
      return &slot;
    }
  return nullptr;
}

void ReadAxes(const OstrelControllerState* c, const KsControllerModel& model) {
  Mapping& m = g_controller;
  for (int a = 0; a < 3; a++) {
    const KsControllerAxisBinding& b = model.profile.axes[a];
    if (b.source < 0 || !Ostrel_ControllerAxisAvailable(c, b.source)) continue;
    float v = (float)Ostrel_ControllerAxisValue(c, b.source) / 32768.0f;
    // Truncates towards zero: raw 16384 is 0.5 and gives 63, raw -32768 gives -127. The dead zone
    // only cuts; values beyond it are not rescaled.
    int32_t value = std::fabs(v) > b.deadzone ? (int32_t)(v * 127.0f) : 0;
    // Menus take the profile's inversion as it stands, while flight passes it through a rule that
    // depends on layout and axis. When several models bind an axis, the last one read wins.
    m.menu_axes[a] = b.invert ? -value : value;
    m.axes[a] = KsControllerOptions_EffectiveAxisInvert(model.layout, a, b.invert) ? -value : value;
  }
  const KsControllerAxisBinding& t = model.profile.axes[KS_AXIS_THROTTLE];
  if (t.source >= 0 && Ostrel_ControllerAxisAvailable(c, t.source)) {
    m.throttle = KsControllerMapping_ThrottlePosition(Ostrel_ControllerAxisValue(c, t.source), model.layout, t.source,
                                                      t.invert);
    m.throttle_sampled = 1;
    // The update clears the remembered instance when no throttle was read, so a controller that
    // returns also raises the generation.
    if (m.throttle_instance != c->instance_id) {
      m.throttle_instance = c->instance_id;
      m.throttle_generation++;
    }
  }
}

// Menu view and digital bindings of one controller of a model.
void ReadDigital(const OstrelControllerState* c, int model_index, int* hat_taken) {
  Mapping& m = g_controller;
  BindingSlot* slot = SlotFor(c->instance_id, model_index);
  if (!slot) return;
  const KsControllerProfile& p = m.installed.models[model_index].profile;
  uint32_t menu = MenuBits(c);
  if (!slot->initialised) {
    WarnUnavailable(c, p);
    slot->blocked_menu = menu;
  }
  // A menu bit held at the start stays blocked until it is seen up once. Held gives 1 & 1, still
  // blocked; released gives 0, and the next press is open.
  slot->blocked_menu &= menu;
  uint32_t open = menu & ~slot->blocked_menu;
  m.menu_buttons |= open & 3u;
  // Buttons of all controllers are merged, but the first one with an open direction supplies the
  // whole hat.
  if (!*hat_taken && (open >> 2)) {
    m.menu_hat = open >> 2;
    *hat_taken = 1;
  }
  for (uint64_t i = 0; i < p.count && i < KS_CONTROLLER_MAX_BINDINGS; i++) {
    int down = Ostrel_ControllerDigitalSourceDown(c, &p.digital[i].source, slot->previous[i]);
    if (slot->initialised) {
      if (!down) {
        // Sent only for a press that went out, which keeps the hold counts balanced.
        if (slot->dispatched[i]) KsControllerMapping_Dispatch(p.digital[i].action, 0);
        slot->dispatched[i] = 0;
        slot->armed[i] = 1;
      } else if (slot->armed[i] && !slot->previous[i]) {
        // Fires on the change from up to down, so a held control sends one press.
        KsControllerMapping_Dispatch(p.digital[i].action, 1);
        slot->dispatched[i] = 1;
      }
    } else {
      // A control held when the controller starts acts only after a release.
      slot->armed[i] = down ? 0 : 1;
    }
    slot->previous[i] = (uint8_t)down;
  }
  slot->initialised = 1;
}

}  // namespace

void KsControllerMapping_Init(const KsControllerOptions* options) {
  std::memset(&g_controller, 0, sizeof g_controller);
  // No frame has been seen yet; with 0 here a first snapshot numbered 0 would be skipped as a
  // repeat.
  g_controller.last_frame = ~0ull;
  KsControllerMapping_Install(options);
}

void KsControllerMapping_Shutdown(void) {
  std::memset(&g_controller, 0, sizeof g_controller);
  g_controller.last_frame = ~0ull;
}

void KsControllerMapping_SetOptions(const KsControllerOptions* options) {
  char message[1024] = "";
  // Rejected options leave an earlier pending set in place; accepted ones replace it.
  if (!KsControllerOptions_Validate(options, message, sizeof message)) {
    Ostrel_LogWarn("ks.input", "%s", message);
    return;
  }
  g_controller.pending = *options;
  g_controller.has_pending = 1;
}

void KsControllerMapping_ApplyPending(void) {
  if (!g_controller.has_pending) return;
  g_controller.has_pending = 0;
  KsControllerMapping_Install(&g_controller.pending);
}

void KsControllerMapping_Install(const KsControllerOptions* options) {
  Mapping& m = g_controller;
  static KsControllerOptions none;
  std::memset(&none, 0, sizeof none);
  const KsControllerOptions* next = options ? options : &none;
  char message[1024] = "";
  if (!KsControllerOptions_Validate(next, message, sizeof message)) {
    Ostrel_LogWarn("ks.input", "%s", message);
    return;
  }
  // An unchanged set returns early, so held controls and the throttle generation are left alone.
  if (KsControllerOptions_Equals(next, &m.installed)) return;
  // A slot whose model keeps its layout and profile keeps its held state and only takes the new
  // index. The others are released here, while the old options are still installed.
  for (BindingSlot& slot : m.slots) {
    if (!slot.instance) continue;
    const KsControllerModel& old = m.installed.models[slot.model];
    int index = KsControllerOptions_FindModel(next, old.guid);
    if (index < 0 || next->models[index].layout != old.layout ||
        !KsControllerOptions_ProfileEqual(&next->models[index].profile, &old.profile))
      ReleaseSlot(&slot);
    else
      slot.model = index;
  }
  uint32_t chosen[KS_CONTROLLER_MAX_MODELS] = {};
  for (uint64_t i = 0; i < next->count && i < KS_CONTROLLER_MAX_MODELS; i++) {
    // Indices may shift between the sets, so the chosen controller is carried over by GUID and
    // layout.
    int old = KsControllerOptions_FindModel(&m.installed, next->models[i].guid);
    if (old >= 0 && m.installed.models[old].layout == next->models[i].layout) chosen[i] = m.chosen[old];
  }
  for (uint64_t i = 0; i < m.installed.count && i < KS_CONTROLLER_MAX_MODELS; i++) {
    const KsControllerModel& old = m.installed.models[i];
    const KsControllerAxisBinding& t = old.profile.axes[KS_AXIS_THROTTLE];
    if (t.source < 0) continue;
    int index = KsControllerOptions_FindModel(next, old.guid);
    // Only a lost model or a changed layout, source or inversion counts; a new throttle dead zone
    // does not raise the generation.
    if (index < 0 || next->models[index].layout != old.layout ||
        next->models[index].profile.axes[KS_AXIS_THROTTLE].source != t.source ||
        next->models[index].profile.axes[KS_AXIS_THROTTLE].invert != t.invert)
      m.throttle_generation++;
  }
  std::memcpy(m.chosen, chosen, sizeof chosen);
  m.installed = *next;
}

const KsControllerOptions* KsControllerMapping_Options(void) { return &g_controller.installed; }

void KsControllerMapping_Update(const OstrelInputSnapshot* s) {
  Mapping& m = g_controller;
  // A second call with the same frame would expire modifier presses early, so it does nothing.
  if (!s || s->frame_counter == m.last_frame) return;
  m.last_frame = s->frame_counter;
  // Drops only the modifier presses read since the last update; unread ones stay latched.
  m.pressed &= (uint16_t)~m.observed;
  m.observed = 0;
  if (s->focused && !KsInputCapture_IsCaptured())
    m.suspended = 0;
  else if (!m.suspended)
    SuspendState();
  m.present = 0;
  m.throttle_sampled = 0;
  std::memset(m.axes, 0, sizeof m.axes);
  std::memset(m.menu_axes, 0, sizeof m.menu_axes);
  m.menu_buttons = m.menu_hat = 0;

  // Done before any reading, so a vanished controller's holds end and its slot is free for another
  // this frame.
  for (BindingSlot& slot : m.slots) {
    if (!slot.instance) continue;
    const OstrelControllerState* c = FindInstance(s, slot.instance);
    if (!c || (uint64_t)slot.model >= m.installed.count || !Matches(c, &m.installed.models[slot.model]))
      ReleaseSlot(&slot);
  }

  int hat_taken = 0;
  for (uint64_t i = 0; i < m.installed.count && i < KS_CONTROLLER_MAX_MODELS; i++) {
    const KsControllerModel& model = m.installed.models[i];
    const OstrelControllerState* c = KsControllerMapping_Resolve(&model, s, m.chosen[i]);
    m.chosen[i] = c ? c->instance_id : 0;
    if (!c) continue;
    m.present = 1;
    // While suspended, presence and the chosen controllers are still tracked, but no input is
    // read.
    if (m.suspended) continue;
    ReadAxes(c, model);
    // Every connected controller of the model gives digital input, in
    // ascending order of instance, at most four.
    uint32_t after = 0;
    for (int n = 0; n < kSlots; n++) {
      // Each pass picks the lowest instance above the previous one: instances 7, 3 and 5 are read
      // as 3, 5, 7.
      const OstrelControllerState* next = nullptr;
      for (int k = 0; k < OSTREL_MAX_CONTROLLERS; k++) {
        const OstrelControllerState* candidate = &s->controllers[k];
        if (!Matches(candidate, &model) || (n > 0 && candidate->instance_id <= after)) continue;
        if (!next || candidate->instance_id < next->instance_id) next = candidate;
      }
      if (!next) break;
      after = next->instance_id;
      ReadDigital(next, (int)i, &hat_taken);
    }
  }
  if (!m.throttle_sampled) m.throttle_instance = 0;
}

void KsControllerMapping_Suspend(void) {
  // The check keeps repeated calls from raising the throttle generation again. The next update
  // with focus and no capture lifts the suspension.
  if (!g_controller.suspended) SuspendState();
}

void KsControllerMapping_ReleaseCommands(void) {
  Mapping& m = g_controller;
  ClearCommands();
  for (BindingSlot& slot : m.slots) {
    // Forgets the owed releases along with the hold counts just cleared. A control still down is
    // disarmed and acts again only after it has been let go.
    std::memset(slot.dispatched, 0, sizeof slot.dispatched);
    for (int i = 0; i < KS_CONTROLLER_MAX_BINDINGS; i++) slot.armed[i] = slot.previous[i] ? 0 : 1;
  }
}

int KsControllerMapping_Present(void) { return g_controller.present; }
int32_t KsControllerMapping_Axis(int axis) { return axis >= 0 && axis < 3 ? g_controller.axes[axis] : 0; }
int32_t KsControllerMapping_MenuAxis(int axis) { return axis >= 0 && axis < 3 ? g_controller.menu_axes[axis] : 0; }
uint32_t KsControllerMapping_MenuButtons(void) { return g_controller.menu_buttons; }
uint32_t KsControllerMapping_MenuHat(void) { return g_controller.menu_hat; }

int KsControllerMapping_ThrottleSample(uint16_t* position, uint32_t* generation) {
  // Either pointer may be null. When the result is 0 the position is the last one sampled, not a
  // current reading.
  if (position) *position = g_controller.throttle;
  if (generation) *generation = g_controller.throttle_generation;
  return g_controller.throttle_sampled;
}

uint16_t KsControllerMapping_ThrottlePosition(int32_t raw, int32_t layout, int32_t source_axis, int invert) {
  uint32_t d;
  // Gamepad axes 4 and 5 use only the positive half, so 0..32767 is stretched, with rounding, to
  // 0..65535. Other axes are shifted up by 32768.
  if (layout == KS_CONTROLLER_LAYOUT_GAMEPAD && (source_axis == 4 || source_axis == 5))
    d = ((uint32_t)(raw > 0 ? raw : 0) * 65535u + 16383u) / 32767u;
  else
    d = (uint32_t)(raw + 32768);
  if (invert) d = 65535u - d;
  // Both ends snap to their limits and the rest is stretched between them: 329 gives 1, 32768
  // stays 32768, 65206 gives 65534. The largest product, 65206 x 65535, still fits in 32 bits.
  if (d <= 328) return 0;
  if (d > 65206) return 65535;
  return (uint16_t)((d * 65535u - 21463041u) / 64879u);
}

uint16_t KsControllerMapping_Modifiers(void) {
  Mapping& m = g_controller;
  // Reading marks the latched bits for removal at the next update. A tap pressed and released
  // between two reads is thus still reported, and repeated reads within a frame agree.
  m.observed |= m.pressed;
  uint16_t bits = m.pressed;
  if (m.holds[1]) bits |= 1;
  if (m.holds[2]) bits |= 2;
  return bits;
}

uint8_t KsControllerMapping_ReadKey(void) {
  Mapping& m = g_controller;
  if (m.read == m.write) return 0;
  uint8_t code = m.queue[m.read];
  m.read = (m.read + 1) & 255;
  return code;
}

const OstrelControllerState* KsControllerMapping_Resolve(const KsControllerModel* model,
                                                         const OstrelInputSnapshot* s, uint32_t preferred) {
  if (!model || !s) return nullptr;
  const OstrelControllerState* best = nullptr;
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++) {
    const OstrelControllerState* c = &s->controllers[i];
    if (!Matches(c, model)) continue;
    // The preferred instance is kept while it matches, so a newly connected controller with a
    // lower number does not take over the axes.
    if (preferred && c->instance_id == preferred) return c;
    if (!best || c->instance_id < best->instance_id) best = c;
  }
  return best;
}

uint32_t KsControllerMapping_AnalogInstance(const char* guid) {
  int index = KsControllerOptions_FindModel(&g_controller.installed, guid);
  return index >= 0 ? g_controller.chosen[index] : 0;
}

void KsControllerMapping_Dispatch(int action, int pressed) {
  Mapping& m = g_controller;
  if (action < 1 || action > KS_INPUT_ACTION_LAST) return;
  int gameplay = KsInput_GameplayActive();
  uint16_t release = KsInputActions_ReleaseKey(action);
  // These actions have a held state. If two controls share one, the first press queues the key,
  // the second only raises the count to 2, and the release key waits until the count is back at 0.
  if (action == 1 || action == 2 || release) {
    uint16_t& hold = m.holds[action];
    if (pressed) {
      // The count rises even outside gameplay, so that the matching release finds it; only the key
      // is withheld.
      if (hold++ != 0 || !gameplay) return;
      if (action == 1) m.pressed |= 1;
      else if (action == 2) m.pressed |= 2;
      else Queue(KsInputActions_Key(action));
    } else if (hold && --hold == 0 && gameplay && release) {
      // The nonzero test before the decrement keeps a release that arrives after the counts were
      // cleared from wrapping round.
      Queue(release);
    }
    return;
  }
  // Actions without a held state act on the press alone.
  if (pressed && gameplay) Queue(KsInputActions_Key(action));
}
