/*
 * Emulates the part of DirectInput the game calls, using plain structs whose first member points
 * to a table of functions. OstrelCompat_Update passes the current input snapshot through Sample
 * into each listed keyboard and the current mouse; the game then picks up the result with
 * GetDeviceState or GetDeviceData, which both require Acquire first. Force-feedback devices take
 * no samples: their effects become motor strengths and go to the installed rumble provider. The
 * keyboard list, the mouse pointer, the hidden keys and the provider are file-wide state without
 * locks. Objects are reference counted and freed by their last Release.
 */
#include "port/input/dinput.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/input.h"
#include "ostrel/platform/window.h"
#include "port/input/input.h"
#include "port/legacy/dinput_keys.h"

DInputDevice* g_shimKeyboardDevice = nullptr;
DInputDevice* g_shimMouseDevice = nullptr;

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 0,
                                     nullptr};

// Indexed by host scancode, not by key code, and kept apart from the devices, so a keyboard
// created later honours it too.
static uint8_t g_suppressedKeys[KS_DINPUT_SCANCODES];
static OstrelCompatRumbleProvider g_rumble_provider;
static int g_rumble_provider_set;

namespace {

// One body serves table slots of different signatures: Self and Args are deduced from the function
// pointer type of the slot being filled, and the arguments are ignored.
template <class Self, class... Args>
HRESULT Succeed(Self*, Args...) {
  return DI_OK;
}

template <class Self, class... Args>
HRESULT NotImplemented(Self*, Args...) {
  return DIERR_UNSUPPORTED;
}

// Clears the caller's pointer before failing, so a caller that tests the pointer instead of the
// result sees null.
template <class Self>
HRESULT NoInterface(Self*, REFIID, LPVOID* out) {
  if (out) *out = nullptr;
  return DIERR_UNSUPPORTED;
}

template <class Self>
ULONG AddRef(Self* self) {
  return ++self->ref_count;
}

// ---------------------------------------------------------------------------
// Keyboard event ring

uint32_t RingNext(uint32_t i) { return (i + 1) % KS_DINPUT_RING_SIZE; }
// Adding the ring size first keeps the difference from going below zero once head has wrapped:
// head 3 and tail 126 give (3 + 128 - 126) % 128 = 5 events.
uint32_t RingCount(const DInputDevice* d) { return (d->head + KS_DINPUT_RING_SIZE - d->tail) % KS_DINPUT_RING_SIZE; }

// A full ring drops its oldest event to take the new one.
void AppendEvent(DInputDevice* d, uint32_t code, uint32_t data) {
  // Head must not catch up with tail, because equal indices mean an empty ring; tail therefore
  // moves on before the new entry is stored.
  if (RingNext(d->head) == d->tail) d->tail = RingNext(d->tail);
  d->ring[d->head] = {code, data, 0, d->sequence++};
  d->head = RingNext(d->head);
}

// Drops every queued event of a key code, keeping the others in order.
void RemoveEvents(DInputDevice* d, uint32_t code) {
  // Compacts in place: write starts level with read and never gets ahead of it, so no unread entry
  // is overwritten, even across the wrap. With codes 30, 31, 30 in slots 127, 0, 1, removing 30
  // moves 31 to slot 127 and leaves head at 0.
  uint32_t write = d->tail;
  for (uint32_t read = d->tail; read != d->head; read = RingNext(read)) {
    if (d->ring[read].dwOfs == code) continue;
    d->ring[write] = d->ring[read];
    write = RingNext(write);
  }
  d->head = write;
}

// ---------------------------------------------------------------------------
// Sampling

void SampleKeyboard(DInputDevice* d, const OstrelInputSnapshot* s, int keep_presses) {
  // The state is rebuilt from nothing for every sampled frame, so without focus all keys read as
  // up.
  std::memset(d->keys, 0, sizeof d->keys);
  for (int scancode = 0; scancode < (int)KS_DINPUT_SCANCODES; ++scancode) {
    const int code = KsDinputKeys_FromHostKey(scancode);
    // Code 0 marks a host key with no DirectInput counterpart. A suppressed key is skipped whole,
    // its release included.
    if (code == 0 || g_suppressedKeys[scancode]) continue;
    if (s->focused) {
      // A key tapped between two frames reads as down for this frame (its
      // press and release are queued in order below).
      if (s->key_down[scancode] || s->key_pressed[scancode]) d->keys[code] = 0x80;
      // The press goes in ahead of the release handled below, so a tap within one frame reads as
      // down, then up. With keep_presses set the state byte still shows the key, but no press
      // event is queued.
      if (s->key_pressed[scancode] && !keep_presses) AppendEvent(d, (uint32_t)code, 0x80);
    }
    // Releases are queued without focus too, so no key stays down for a
    // reader that missed the release while the window was in the background.
    if (s->key_released[scancode]) AppendEvent(d, (uint32_t)code, 0);
  }
}

// The host's motion of one frame, in pixels: a NaN is dropped and anything
// beyond what a frame can move is clamped, so the remainder stays a fraction
// and every conversion to an integer is defined and keeps the direction.
float HostMotion(float value) {
  constexpr float kLimit = 65536.0f;
  // Both comparisons below are false for a NaN, so without this test it would pass the clamp and
  // stay in the remainder for good.
  if (std::isnan(value)) return 0.0f;
  return value < -kLimit ? -kLimit : value > kLimit ? kLimit : value;
}

// Motion is added up between reads; a reader that never reads gets the
// ends of the range, not a wrapped count.
LONG AddMotion(LONG total, float whole) {
  // The sum is formed in 64 bits because a total near the end of the 32-bit range plus one frame's
  // motion could overflow a LONG.
  int64_t sum = (int64_t)total + (int64_t)whole;
  return (LONG)(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

void SampleMouse(DInputDevice* d, const OstrelInputSnapshot* s) {
  DIMOUSESTATE& m = d->mouse;
  // Outside relative mode, or without focus or the pointer, the buttons are let go so none stays
  // held. Motion already added up and the fractions are kept for the next read.
  if (!s->focused || !s->pointer_inside || !Ostrel_RelativeMouseMode()) {
    std::memset(m.rgbButtons, 0, sizeof m.rgbButtons);
    return;
  }
  // Sub-pixel motion is kept and reported once it adds up to whole pixels.
  d->remainder_x += HostMotion(s->relative_x);
  d->remainder_y += HostMotion(s->relative_y);
  // Rounding down leaves a remainder from 0 up to 1 for either direction. A remainder of 0.25 with
  // a motion of -0.5 gives -0.25: one pixel to the left is reported and 0.75 is carried over.
  const float whole_x = std::floor(d->remainder_x), whole_y = std::floor(d->remainder_y);
  m.lX = AddMotion(m.lX, whole_x);
  m.lY = AddMotion(m.lY, whole_y);
  d->remainder_x -= whole_x;
  d->remainder_y -= whole_y;
  m.lZ += s->wheel_y;
  // Host bits: 0 left, 1 middle, 2 right, 3 first extra; bytes: left, right, middle, extra.
  constexpr uint32_t kBits[4] = {1u << 0, 1u << 2, 1u << 1, 1u << 3};
  for (int i = 0; i < 4; ++i) m.rgbButtons[i] = (s->buttons_down & kBits[i]) ? 0x80 : 0;
}

void Sample(DInputDevice* d, int keep_presses) {
  const OstrelInputSnapshot* s = KsInput_CurrentSnapshot();
  // A frame is taken once per device, since a second pass would queue its key events and add its
  // motion again. The sampled flag is needed beside the counter, because a fresh device holds
  // frame 0, which could equal a real counter value.
  if (!s || (d->sampled && s->frame_counter == d->sampled_frame)) return;
  d->sampled = 1;
  d->sampled_frame = s->frame_counter;
  if (d->kind == KS_DINPUT_KEYBOARD) SampleKeyboard(d, s, keep_presses);
  else if (d->kind == KS_DINPUT_MOUSE) SampleMouse(d, s);
}

// ---------------------------------------------------------------------------
// DirectInput object

ULONG InputRelease(DInput* self) {
  // Devices hold no pointer back to this object, so it can be freed while they are still in use.
  if (self->ref_count > 1) return --self->ref_count;
  std::free(self);
  return 0;
}

// ---------------------------------------------------------------------------
// Keyboard and mouse

DInputDevice* NewDevice(uint32_t kind, const IDirectInputDevice2AVtbl* vtable) {
  // Zeroed memory is the valid starting state: not acquired, nothing sampled, head equal to tail
  // for an empty ring, and no current effect.
  DInputDevice* d = static_cast<DInputDevice*>(std::calloc(1, sizeof(DInputDevice)));
  if (!d) return nullptr;
  d->lpVtbl = vtable;
  d->ref_count = 1;
  d->kind = kind;
  return d;
}

// The walk goes over the links themselves, so removing the list head needs no special case. A
// mouse is not in the list and passes through it unchanged.
ULONG DeviceRelease(DInputDevice* self) {
  if (self->ref_count > 1) return --self->ref_count;
  for (DInputDevice** at = &g_shimKeyboardDevice; *at; at = &(*at)->next) {
    if (*at == self) {
      *at = self->next;
      break;
    }
  }
  // Cleared only when it still points here; releasing an older mouse must not disconnect a newer
  // one.
  if (g_shimMouseDevice == self) g_shimMouseDevice = nullptr;
  std::free(self);
  return 0;
}

// Clearing sampled lets the next update take the current snapshot even if its frame was already
// seen. Acquiring twice in a row changes nothing.
HRESULT DeviceAcquire(DInputDevice* self) {
  if (self->acquired) return DI_NOEFFECT;
  self->acquired = 1;
  self->sampled = 0;
  return DI_OK;
}

// The flag gates the reads, not the sampling: keys and events keep being collected while the
// device is unacquired.
HRESULT DeviceUnacquire(DInputDevice* self) {
  self->acquired = 0;
  return DI_OK;
}

// ---------------------------------------------------------------------------
// Force feedback

// A rumble provider is optional: without one (or without one of its
// operations) the effects play on no device.
bool ProviderHas(uint32_t device_id) {
  // Id 0 stands for no device. The provider is asked for its id on every call, so a device goes
  // quiet once the provider reports a different controller from the one stored at creation.
  if (!g_rumble_provider_set || device_id == 0) return false;
  return g_rumble_provider.device_id && g_rumble_provider.device_id(g_rumble_provider.user) == device_id;
}

void Rumble(uint16_t low, uint16_t high, uint32_t duration_ms) {
  if (g_rumble_provider.rumble) g_rumble_provider.rumble(low, high, duration_ms, g_rumble_provider.user);
}

// Ends the rumble of the device's current effect.
void StopRumble(DInputDevice* device) {
  // The current effect is forgotten even if the provider no longer has the device, while the
  // motors are touched only if it does.
  if (ProviderHas(device->rumble_device_id)) Rumble(0, 0, 0);
  device->current_effect = nullptr;
}

HRESULT FFDeviceQueryInterface(DInputDevice* self, REFIID iid, LPVOID* out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  // The wider interface is the same object under another name, so the caller gets self with one
  // more reference, to be released separately.
  if (!iid || !IsEqualGUID(*iid, IID_IDirectInputDevice2A)) return DIERR_UNSUPPORTED;
  ++self->ref_count;
  *out = self;
  return DI_OK;
}

// These devices are in no global list, so nothing needs unlinking. Each effect holds a reference,
// which keeps the memory alive until the last effect is gone.
ULONG FFDeviceRelease(DInputDevice* self) {
  if (self->ref_count > 1) return --self->ref_count;
  std::free(self);
  return 0;
}

HRESULT FFDeviceSetProperty(DInputDevice* self, REFGUID property, LPCDIPROPHEADER header) {
  // The value follows the header only when the record says it is that long.
  if ((uintptr_t)property == DIPROP_FFGAIN && header && header->dwSize >= sizeof(DIPROPDWORD))
    self->gain = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
  return DI_OK;
}

HRESULT FFDeviceAcquire(DInputDevice* self) {
  self->acquired = 1;
  return DI_OK;
}

HRESULT FFDeviceGetForceFeedbackState(DInputDevice*, LPDWORD state) {
  if (state) *state = 0;
  return DI_OK;
}

HRESULT FFDeviceGetEffectInfo(DInputDevice*, LPDIEFFECTINFOA info, REFGUID guid) {
  if (!info) return DIERR_INVALIDPARAM;
  // The caller's dwSize is saved across the clearing. The same parameter set is reported for every
  // effect GUID.
  const DWORD size = info->dwSize;
  std::memset(info, 0, sizeof *info);
  info->dwSize = size;
  if (guid) info->guid = *guid;
  constexpr DWORD kParams = DIEP_DURATION | DIEP_GAIN | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS;
  info->dwStaticParams = kParams;
  info->dwDynamicParams = kParams;
  return DI_OK;
}

HRESULT FFDeviceSendCommand(DInputDevice* self, DWORD command) {
  // Pause, reset and the other commands all end the rumble and drop the current effect, so a later
  // continue has nothing to start again.
  if (command != DISFFC_CONTINUE) StopRumble(self);
  return DI_OK;
}

// The magnitude of the effect's type-specific block, as far as the block is there.
void TakeMagnitude(DInputEffect* e, const DIEFFECT* p) {
  if (!p->lpvTypeSpecificParams) return;
  if (e->kind == KS_DINPUT_EFFECT_CONSTANT && p->cbTypeSpecificParams >= sizeof(DICONSTANTFORCE)) {
    const LONG m = static_cast<const DICONSTANTFORCE*>(p->lpvTypeSpecificParams)->lMagnitude;
    // The sign is dropped, since the rumble call has no direction: -5000 becomes 5000. Negating as
    // unsigned also keeps the lowest LONG defined, which a signed negation would overflow.
    e->magnitude = m < 0 ? 0u - (uint32_t)m : (uint32_t)m;
  } else if (e->kind == KS_DINPUT_EFFECT_SINE && p->cbTypeSpecificParams >= sizeof(DIPERIODIC)) {
    e->magnitude = static_cast<const DIPERIODIC*>(p->lpvTypeSpecificParams)->dwMagnitude;
  }
}

// ---------------------------------------------------------------------------
// Effects

ULONG EffectRelease(DInputEffect* self) {
  // The last release first clears the device's pointer to this effect, and gives up the device
  // reference at the very end, because that may free the device.
  if (self->ref_count > 1) return --self->ref_count;
  DInputDevice* device = self->device;
  if (device->current_effect == self) device->current_effect = nullptr;
  std::free(self);
  FFDeviceRelease(device);
  return 0;
}

HRESULT EffectStop(DInputEffect* self) {
  // Stopping an effect that another has since replaced leaves the newer one playing.
  if (self->device->current_effect == self) StopRumble(self->device);
  return DI_OK;
}

HRESULT EffectGetStatus(DInputEffect*, LPDWORD status) {
  if (status) *status = 0;
  return DI_OK;
}

}  // namespace

// Entries are matched by position, so they must stay in the order of the interface's methods.
const IDirectInputAVtbl g_dinputVtbl = {
    NoInterface,
    AddRef,
    InputRelease,
    DInput_CreateDevice,
    DInput_EnumDevices,
    NotImplemented,  // GetDeviceStatus
    NotImplemented,  // RunControlPanel
    Succeed,         // Initialize
};

// Keyboards and mice are IDirectInputDeviceA only: the last nine slots are empty.
const IDirectInputDevice2AVtbl g_dinputDeviceVtbl = {
    NoInterface,
    AddRef,
    DeviceRelease,
    NotImplemented,  // GetCapabilities
    NotImplemented,  // EnumObjects
    NotImplemented,  // GetProperty
    Succeed,         // SetProperty (the buffer size too: the ring is fixed)
    DeviceAcquire,
    DeviceUnacquire,
    DInputDevice_GetDeviceState,
    DInputDevice_GetDeviceData,
    Succeed,         // SetDataFormat
    Succeed,         // SetEventNotification
    Succeed,         // SetCooperativeLevel
    NotImplemented,  // GetObjectInfo
    NotImplemented,  // GetDeviceInfo
    NotImplemented,  // RunControlPanel
    Succeed,         // Initialize
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Here the last nine slots are filled, which is why this table's QueryInterface can hand out the
// IDirectInputDevice2A interface and the keyboard and mouse table refuses it.
const IDirectInputDevice2AVtbl g_dinputFFDeviceVtbl = {
    FFDeviceQueryInterface,
    AddRef,
    FFDeviceRelease,
    NotImplemented,  // GetCapabilities
    NotImplemented,  // EnumObjects
    NotImplemented,  // GetProperty
    FFDeviceSetProperty,
    FFDeviceAcquire,
    DeviceUnacquire,
    NotImplemented,  // GetDeviceState
    NotImplemented,  // GetDeviceData
    Succeed,         // SetDataFormat
    Succeed,         // SetEventNotification
    Succeed,         // SetCooperativeLevel
    NotImplemented,  // GetObjectInfo
    NotImplemented,  // GetDeviceInfo
    NotImplemented,  // RunControlPanel
    Succeed,         // Initialize
    DInputFFDevice_CreateEffect,
    Succeed,  // EnumEffects
    FFDeviceGetEffectInfo,
    FFDeviceGetForceFeedbackState,
    FFDeviceSendCommand,
    NotImplemented,  // EnumCreatedEffectObjects
    NotImplemented,  // Escape
    Succeed,         // Poll
    NotImplemented,  // SendDeviceData
};

// Download and Unload have nothing to do: the parameters stay in the effect and are read when it
// starts.
const IDirectInputEffectVtbl g_dinputEffectVtbl = {
    NoInterface,
    AddRef,
    EffectRelease,
    Succeed,         // Initialize
    NotImplemented,  // GetEffectGuid
    NotImplemented,  // GetParameters
    DInputEffect_SetParameters,
    DInputEffect_Start,
    EffectStop,
    EffectGetStatus,
    Succeed,         // Download
    Succeed,         // Unload
    NotImplemented,  // Escape
};

HRESULT DirectInputCreateA(HINSTANCE, DWORD, LPDIRECTINPUTA* out, LPUNKNOWN) {
  if (!out) return DIERR_INVALIDPARAM;
  // A failed allocation also stores null in the caller's pointer. On success the caller owns the
  // single reference.
  DInput* input = static_cast<DInput*>(std::calloc(1, sizeof(DInput)));
  *out = input;
  if (!input) return DIERR_GENERIC;
  input->lpVtbl = &g_dinputVtbl;
  input->ref_count = 1;
  return DI_OK;
}

HRESULT DInput_CreateDevice(DInput*, REFGUID guid, LPDIRECTINPUTDEVICEA* out, LPUNKNOWN) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (!guid) return DIERR_GENERIC;
  DInputDevice* d = nullptr;
  if (IsEqualGUID(*guid, GUID_SysKeyboard)) {
    if (!(d = NewDevice(KS_DINPUT_KEYBOARD, &g_dinputDeviceVtbl))) return DIERR_GENERIC;
    // New keyboards go to the front of the list and are sampled at once, so they hold the current
    // frame's keys before the next update.
    d->next = g_shimKeyboardDevice;
    g_shimKeyboardDevice = d;
    Sample(d, 0);
  } else if (IsEqualGUID(*guid, GUID_SysMouse)) {
    if (!(d = NewDevice(KS_DINPUT_MOUSE, &g_dinputDeviceVtbl))) return DIERR_GENERIC;
    g_shimMouseDevice = d;
    Sample(d, 0);
  } else if (IsEqualGUID(*guid, GUID_KsForceFeedbackStick)) {
    if (!(d = NewDevice(KS_DINPUT_FORCE_FEEDBACK, &g_dinputFFDeviceVtbl))) return DIERR_GENERIC;
    // The id is fetched only here. A device created before any provider is installed keeps id 0
    // and stays silent for its whole life.
    if (g_rumble_provider_set && g_rumble_provider.device_id)
      d->rumble_device_id = g_rumble_provider.device_id(g_rumble_provider.user);
    d->gain = DI_FFNOMINALMAX;
  } else {
    return DIERR_GENERIC;
  }
  *out = d;
  return DI_OK;
}

HRESULT DInput_EnumDevices(DInput*, DWORD, LPDIENUMDEVICESCALLBACKA callback, LPVOID reference, DWORD flags) {
  // Keyboard and mouse are not enumerated: the callback runs at most once, for the stick, and only
  // if force feedback was asked for and the provider reports itself available. Finding nothing
  // still counts as success.
  if (!callback || !(flags & DIEDFL_FORCEFEEDBACK) || !g_rumble_provider_set) return DI_OK;
  if (!g_rumble_provider.available || !g_rumble_provider.available(g_rumble_provider.user)) return DI_OK;
  DIDEVICEINSTANCEA instance = {};
  instance.dwSize = sizeof instance;
  instance.guidInstance = GUID_KsForceFeedbackStick;
  instance.guidProduct = GUID_KsForceFeedbackStick;
  instance.dwDevType = DIDEVTYPE_JOYSTICK;
  callback(&instance, reference);
  return DI_OK;
}

HRESULT DInputDevice_GetDeviceState(DInputDevice* self, DWORD size, LPVOID data) {
  if (!self->acquired) return DIERR_NOTACQUIRED;
  if (!data) return DIERR_INVALIDPARAM;
  if (self->kind == KS_DINPUT_MOUSE) {
    // The mouse needs room for the whole record, whereas the keyboard below copies as much of its
    // 256 bytes as fits.
    if (size < sizeof(DIMOUSESTATE)) return DIERR_INVALIDPARAM;
    std::memcpy(data, &self->mouse, sizeof(DIMOUSESTATE));
    // Motion is reported once; the buttons stay.
    self->mouse.lX = self->mouse.lY = self->mouse.lZ = 0;
    return DI_OK;
  }
  std::memcpy(data, self->keys, size < sizeof self->keys ? size : sizeof self->keys);
  return DI_OK;
}

HRESULT DInputDevice_GetDeviceData(DInputDevice* self, DWORD object_size, LPDIDEVICEOBJECTDATA data,
                                   LPDWORD count, DWORD flags) {
  if (!self->acquired) return DIERR_NOTACQUIRED;
  if (!count || (object_size != 0 && object_size != sizeof(DIDEVICEOBJECTDATA))) return DIERR_INVALIDPARAM;
  const uint32_t waiting = RingCount(self);
  // The count is room on entry and events handled on return: room for 10 with 3 waiting gives 3. A
  // mouse queues no events and so gives 0.
  const uint32_t n = *count < waiting ? *count : waiting;
  if (data) {
    uint32_t at = self->tail;
    for (uint32_t i = 0; i < n; ++i, at = RingNext(at)) data[i] = self->ring[at];
  }
  // Without a buffer the events are discarded, even when peeking is requested, so a large count
  // with null data empties the ring.
  if (!data || !(flags & DIGDD_PEEK)) self->tail = (self->tail + n) % KS_DINPUT_RING_SIZE;
  *count = n;
  return DI_OK;
}

HRESULT DInputFFDevice_CreateEffect(DInputDevice* self, REFGUID guid, LPCDIEFFECT parameters,
                                    LPDIRECTINPUTEFFECT* out, LPUNKNOWN) {
  if (!out) return DIERR_INVALIDPARAM;
  DInputEffect* e = static_cast<DInputEffect*>(std::calloc(1, sizeof(DInputEffect)));
  *out = e;
  if (!e) return DIERR_GENERIC;
  e->lpVtbl = &g_dinputEffectVtbl;
  e->ref_count = 1;
  // The effect holds its device, so the two may be released in either order.
  e->device = self;
  ++self->ref_count;
  // The kind has to be settled before TakeMagnitude runs, as it selects the layout of the
  // type-specific block. Spring and other kinds keep magnitude 0.
  e->kind = KS_DINPUT_EFFECT_OTHER;
  if (guid && IsEqualGUID(*guid, GUID_ConstantForce)) e->kind = KS_DINPUT_EFFECT_CONSTANT;
  else if (guid && IsEqualGUID(*guid, GUID_Sine)) e->kind = KS_DINPUT_EFFECT_SINE;
  else if (guid && IsEqualGUID(*guid, GUID_Spring)) e->kind = KS_DINPUT_EFFECT_SPRING;
  e->gain = DI_FFNOMINALMAX;
  e->duration = INFINITE_DURATION;
  if (parameters) {
    e->duration = parameters->dwDuration;
    e->gain = parameters->dwGain;
    TakeMagnitude(e, parameters);
  }
  return DI_OK;
}

// Answers DI_OK even when nothing can play, so the game needs no rumble hardware. Springs are
// skipped, and the iteration count and flags are ignored.
HRESULT DInputEffect_Start(DInputEffect* self, DWORD, DWORD) {
  DInputDevice* device = self->device;
  if (!ProviderHas(device->rumble_device_id) || !g_rumble_provider.available ||
      !g_rumble_provider.available(g_rumble_provider.user) || self->kind == KS_DINPUT_EFFECT_SPRING)
    return DI_OK;
  // Magnitude 5000 at effect gain 8000 gives 4000, and device gain 10,000 makes that 40,000,000.
  // The next line turns it into 4000 * 65535 / 10000 = 26214.
  const uint32_t strength = device->gain * (self->magnitude * self->gain / DI_FFNOMINALMAX);
  // Up to 100,009,999 the first division yields at most 10,000, hence at most 65535; the next
  // step, 10,001, would no longer fit 16 bits. Dividing before multiplying keeps the product
  // within 32 bits.
  const uint16_t motor = strength > 100009999u ? 65535 : (uint16_t)(strength / 10000u * 65535u / 10000u);
  uint32_t duration = INFINITE_DURATION;
  if (self->duration != INFINITE_DURATION) {
    // Microseconds become milliseconds: 250,000 gives 250, while 500 would round down to 0 and is
    // raised to 1. An infinite duration is passed on unchanged.
    duration = self->duration / 1000u;
    if (duration < 1) duration = 1;
  }
  Rumble(motor, motor, duration);
  // One effect counts as current per device; a new start takes over without stopping the earlier
  // one first.
  device->current_effect = self;
  return DI_OK;
}

HRESULT DInputEffect_SetParameters(DInputEffect* self, LPCDIEFFECT parameters, DWORD flags) {
  if (parameters) {
    // Only flagged fields change, and a playing effect keeps its old strength until it is started
    // again. DIEP_START comes last so that it uses the new values, and it works with null
    // parameters too.
    if (flags & DIEP_GAIN) self->gain = parameters->dwGain;
    if (flags & DIEP_DURATION) self->duration = parameters->dwDuration;
    if (flags & DIEP_TYPESPECIFICPARAMS) TakeMagnitude(self, parameters);
  }
  if (flags & DIEP_START) DInputEffect_Start(self, 1, 0);
  return DI_OK;
}

void OstrelCompat_Update(int keep_presses) {
  for (DInputDevice* d = g_shimKeyboardDevice; d; d = d->next) Sample(d, keep_presses);
  // While keep_presses is set the mouse is left as it was, and the motion of those frames is not
  // added.
  if (!keep_presses && g_shimMouseDevice) Sample(g_shimMouseDevice, 0);
}

void OstrelCompat_SetKeySuppressed(int scancode, int on) {
  if (scancode < 0 || scancode >= (int)KS_DINPUT_SCANCODES) return;
  g_suppressedKeys[scancode] = on ? 1 : 0;
  const int code = KsDinputKeys_FromHostKey(scancode);
  // Switching suppression off touches no device: a key still held shows as down at the next
  // sampled frame, without a press event.
  if (!on || code == 0) return;
  for (DInputDevice* d = g_shimKeyboardDevice; d; d = d->next) {
    d->keys[code] = 0;
    RemoveEvents(d, (uint32_t)code);
  }
}

int OstrelCompat_IsKeySuppressed(int scancode) {
  return scancode >= 0 && scancode < (int)KS_DINPUT_SCANCODES ? g_suppressedKeys[scancode] : 0;
}

int OstrelCompat_SetRumbleProvider(const OstrelCompatRumbleProvider* provider) {
  if (!provider) {
    g_rumble_provider = {};
    g_rumble_provider_set = 0;
    return 0;
  }
  // The record is copied, so the caller's may go away, but whatever its user pointer refers to
  // must last as long as the provider is installed. Operations may be null; each is checked before
  // it is called.
  g_rumble_provider = *provider;
  g_rumble_provider_set = 1;
  return 1;
}
