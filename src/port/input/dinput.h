// DirectInput as the 1998 code calls it: the system keyboard and mouse fed
// from the platform's per-frame input snapshot, and a force-feedback stick
// whose effects drive an optional rumble provider. Every keyboard and the one
// mouse rebuild their state once per new snapshot frame; the keyboard
// appends press and release events to a ring the game reads with
// GetDeviceData. The port samples every device each tick and can hide single
// host keys from them. Main thread only.
#pragma once
#include <cstdint>

#include "port/legacy/win_compat.h"

enum : uint32_t {
  KS_DINPUT_KEYBOARD = 0,
  KS_DINPUT_MOUSE = 1,
  KS_DINPUT_FORCE_FEEDBACK = 2,
  KS_DINPUT_RING_SIZE = 128,  // one entry tells full from empty: 127 events
  KS_DINPUT_SCANCODES = 512,
};

struct DInput {
  const IDirectInputAVtbl* lpVtbl;
  uint32_t ref_count;
};

struct DInputDevice {
  const IDirectInputDevice2AVtbl* lpVtbl;
  uint32_t ref_count;
  uint32_t kind;  // KS_DINPUT_*
  uint32_t acquired;
  uint64_t sampled_frame;  // frame counter of the last snapshot sampled
  uint32_t sampled;        // 0: nothing sampled since creation or Acquire
  DInputDevice* next;      // keyboard list
  // Keyboard.
  uint8_t keys[256];  // by key code; 0x80 down
  DIDEVICEOBJECTDATA ring[KS_DINPUT_RING_SIZE];
  uint32_t head, tail;  // events at tail .. head - 1
  uint32_t sequence;
  // Mouse.
  DIMOUSESTATE mouse;
  float remainder_x, remainder_y;
  // Force feedback.
  uint32_t rumble_device_id;  // the provider's device at creation; 0 none
  uint32_t gain;              // 0..10,000
  DInputEffect* current_effect;
};

struct DInputEffect {
  const IDirectInputEffectVtbl* lpVtbl;
  uint32_t ref_count;
  DInputDevice* device;
  uint32_t kind;  // KS_DINPUT_EFFECT_*
  uint32_t magnitude;
  uint32_t gain;
  uint32_t duration;  // microseconds; INFINITE_DURATION
};

enum : uint32_t {
  KS_DINPUT_EFFECT_CONSTANT = 0,
  KS_DINPUT_EFFECT_SINE = 1,
  KS_DINPUT_EFFECT_SPRING = 2,
  KS_DINPUT_EFFECT_OTHER = 3,
};

// Where rumble goes. Nothing in the program installs one yet.
struct OstrelCompatRumbleProvider {
  int (*available)(void* user);
  uint32_t (*device_id)(void* user);
  void (*rumble)(uint16_t low_frequency, uint16_t high_frequency, uint32_t duration_ms, void* user);
  void* user;
};

// The force-feedback stick's own device id.
inline constexpr GUID GUID_KsForceFeedbackStick = {0x4B53FF01, 0x1998, 0x4C0A,
                                                    {0x9E, 0x21, 0x6B, 0x73, 0x66, 0x66, 0x62, 0x01}};

// The standard keyboard format; the emulation reads nothing from it.
extern const DIDATAFORMAT c_dfDIKeyboard;

extern const IDirectInputAVtbl g_dinputVtbl;
extern const IDirectInputDevice2AVtbl g_dinputDeviceVtbl;
extern const IDirectInputDevice2AVtbl g_dinputFFDeviceVtbl;
extern const IDirectInputEffectVtbl g_dinputEffectVtbl;

extern DInputDevice* g_shimKeyboardDevice;  // head of the keyboard list
extern DInputDevice* g_shimMouseDevice;     // the last mouse created

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer);

HRESULT DInput_CreateDevice(DInput* self, REFGUID guid, LPDIRECTINPUTDEVICEA* out, LPUNKNOWN outer);
HRESULT DInput_EnumDevices(DInput* self, DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID reference,
                           DWORD flags);
HRESULT DInputDevice_GetDeviceState(DInputDevice* self, DWORD size, LPVOID data);
HRESULT DInputDevice_GetDeviceData(DInputDevice* self, DWORD object_size, LPDIDEVICEOBJECTDATA data,
                                   LPDWORD count, DWORD flags);
HRESULT DInputFFDevice_CreateEffect(DInputDevice* self, REFGUID guid, LPCDIEFFECT parameters,
                                    LPDIRECTINPUTEFFECT* out, LPUNKNOWN outer);
HRESULT DInputEffect_Start(DInputEffect* self, DWORD iterations, DWORD flags);
HRESULT DInputEffect_SetParameters(DInputEffect* self, LPCDIEFFECT parameters, DWORD flags);

// Samples every keyboard (with keep_presses 1 no press is queued: the
// settings overlay or a capture holds the input) and, when keep_presses is
// 0, the mouse.
void OstrelCompat_Update(int keep_presses);
// Hides a host key (scancode 0..511) from every keyboard; switching it on
// also drops its state and its queued events.
void OstrelCompat_SetKeySuppressed(int scancode, int on);
int OstrelCompat_IsKeySuppressed(int scancode);
// Copies the provider and answers 1; null removes it and answers 0.
int OstrelCompat_SetRumbleProvider(const OstrelCompatRumbleProvider* provider);
