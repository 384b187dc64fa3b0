/*
 * Opens one keyboard device through DirectInput and serves its buffered events as key presses.
 * DInput_Init has to succeed first; without a device the readers find no event. DInput_HasKeyReady
 * peeks and leaves a waiting press in the queue, while DInput_GetKey takes it and looks its code
 * up in one of four tables. Both update the shared Shift, Control and Alt flags, the first from
 * the events it drops and the second from the device's present key state.
 */
#include "game98/input/dinput_keyboard.h"

#include "game98/world/flight.h"
#include "port/input/input.h"
#include "port/legacy/dinput_keys.h"
#include "port/session/port.h"

LPDIRECTINPUTA g_directInput = nullptr;
LPDIRECTINPUTDEVICEA g_dinputKeyboardDevice = nullptr;
int g_dinputKeyboardAcquired = 0;
int g_dinputShiftDown = 0, g_dinputCtrlDown = 0, g_dinputAltDown = 0;

static DInputCreateFunction s_create = DirectInputCreateA;

void DInput_SetCreateFunction(DInputCreateFunction create) { s_create = create ? create : DirectInputCreateA; }

static int Fail(const char* message) {
  KsPort_ShowStartupDialog(nullptr, message, "ERROR", 0);
  return 0;
}

// Each step needs the one before it, and the first to fail ends the start-up. What was created by
// then stays in the globals, where DInput_Shutdown finds and releases it.
int DInput_Init(void) {
  // Version 5 first; a runtime that only knows version 3 still gives a keyboard.
  if (FAILED(s_create(nullptr, DIRECTINPUT_VERSION_5, &g_directInput, nullptr)) &&
      FAILED(s_create(nullptr, DIRECTINPUT_VERSION_3, &g_directInput, nullptr)))
    return Fail("Direct Input Create FAILED");
  LPDIRECTINPUTA input = g_directInput;
  if (FAILED(input->lpVtbl->CreateDevice(input, &GUID_SysKeyboard, &g_dinputKeyboardDevice, nullptr)))
    return Fail("Direct Input Keyboard Create FAILED");
  LPDIRECTINPUTDEVICEA keyboard = g_dinputKeyboardDevice;
  // This format makes an event's dwOfs a DIK key code, so the tables can be indexed with it
  // directly, and makes the device state an array of 256 key bytes.
  if (FAILED(keyboard->lpVtbl->SetDataFormat(keyboard, &c_dfDIKeyboard)))
    return Fail("Direct Input Keyboard Format FAILED");
  // A foreground device loses acquisition when the window goes to the background, which is why
  // ReadEvent has to be ready to reacquire it.
  if (FAILED(keyboard->lpVtbl->SetCooperativeLevel(keyboard, g_flightMainWindowHandle,
                                                   DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
    return Fail("Direct Input Keyboard SCL FAILED");
  // Room for 32 events. DirectInput buffers none by default, and the size can only be set while
  // the device is not acquired, so this comes before Acquire.
  DIPROPDWORD buffer_size = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 32};
  if (FAILED(keyboard->lpVtbl->SetProperty(keyboard, reinterpret_cast<REFGUID>(DIPROP_BUFFERSIZE),
                                           &buffer_size.diph)))
    return Fail("Direct Input Keyboard SetBufferSize FAILED");
  if (FAILED(keyboard->lpVtbl->Acquire(keyboard))) return Fail("Direct Input Keyboard Acquire FAILED");
  g_dinputKeyboardAcquired = 1;
  return 1;
}

void DInput_Shutdown(void) {
  if (g_dinputKeyboardDevice) {
    if (g_dinputKeyboardAcquired) g_dinputKeyboardDevice->lpVtbl->Unacquire(g_dinputKeyboardDevice);
    g_dinputKeyboardDevice->lpVtbl->Release(g_dinputKeyboardDevice);
  }
  if (g_directInput) g_directInput->lpVtbl->Release(g_directInput);
  // Nulled so that a second call releases nothing and the readers see no device.
  g_dinputKeyboardDevice = nullptr;
  g_directInput = nullptr;
  g_dinputKeyboardAcquired = 0;
}

void DInput_ReacquireKeyboard(void) {
  if (!KsInput_CanReacquireKeyboard() || !g_dinputKeyboardDevice) return;
  // Acquire answers S_FALSE for a device that is already acquired, which SUCCEEDED counts as
  // success.
  g_dinputKeyboardAcquired = SUCCEEDED(g_dinputKeyboardDevice->lpVtbl->Acquire(g_dinputKeyboardDevice));
}

void DInput_FlushKeyboard(void) {
  if (g_dinputKeyboardDevice) {
    DWORD count = 0xFFFFFFFF;  // every event, none copied: the documented flush
    g_dinputKeyboardDevice->lpVtbl->GetDeviceData(g_dinputKeyboardDevice, sizeof(DIDEVICEOBJECTDATA), nullptr,
                                                  &count, 0);
  }
  g_dinputShiftDown = g_dinputCtrlDown = g_dinputAltDown = 0;
}

// The marker of a modifier key in the plain table, 0 for other keys.
static uint8_t Modifier(uint32_t code) {
  const uint8_t mark = code < 256 ? g_dinputKeyCodeTable[code] : 0;
  return mark >= KS_DINPUT_CODE_SHIFT ? mark : 0;
}

static void SetModifier(uint8_t mark, int down) {
  if (mark == KS_DINPUT_CODE_SHIFT) g_dinputShiftDown = down;
  else if (mark == KS_DINPUT_CODE_CTRL) g_dinputCtrlDown = down;
  else if (mark == KS_DINPUT_CODE_ALT) g_dinputAltDown = down;
}

// Reads one event (peeking or taking it); 1 with an event, 0 without one or
// on an error, after which a keyboard that lost acquisition is reacquired.
static int ReadEvent(DIDEVICEOBJECTDATA* event, DWORD flags) {
  if (!g_dinputKeyboardDevice) return 0;
  DWORD count = 1;
  const HRESULT result = g_dinputKeyboardDevice->lpVtbl->GetDeviceData(
      g_dinputKeyboardDevice, sizeof(DIDEVICEOBJECTDATA), event, &count, flags);
  if (result == DIERR_NOTACQUIRED) {
    DInput_ReacquireKeyboard();
    return 0;
  }
  return SUCCEEDED(result) && count == 1;
}

// Takes one event off the queue without copying it. The device must exist, which the successful
// ReadEvent before it guarantees.
static void DropEvent(void) {
  DWORD count = 1;
  g_dinputKeyboardDevice->lpVtbl->GetDeviceData(g_dinputKeyboardDevice, sizeof(DIDEVICEOBJECTDATA), nullptr,
                                                &count, 0);
}

int DInput_HasKeyReady(void) {
  DIDEVICEOBJECTDATA event = {};
  // With Shift down, A up and B down queued, the first two are dropped, the Shift flag is set, and
  // B stays in the queue for DInput_GetKey.
  while (ReadEvent(&event, DIGDD_PEEK)) {
    const uint8_t mark = Modifier(event.dwOfs);
    if (mark) SetModifier(mark, (event.dwData & 0x80) != 0);
    else if (event.dwData & 0x80) return 1;
    DropEvent();
  }
  return 0;
}

void DInput_UpdateKeyboardModifierState(void) {
  if (!g_dinputKeyboardDevice) return;
  uint8_t keys[256] = {};
  // A failed read leaves the flags as they were.
  if (FAILED(g_dinputKeyboardDevice->lpVtbl->GetDeviceState(g_dinputKeyboardDevice, sizeof keys, keys))) return;
  g_dinputShiftDown = ((keys[DIK_LSHIFT] | keys[DIK_RSHIFT]) & 0x80) != 0;
  g_dinputCtrlDown = ((keys[DIK_LCONTROL] | keys[DIK_RCONTROL]) & 0x80) != 0;
  g_dinputAltDown = ((keys[DIK_LMENU] | keys[DIK_RMENU]) & 0x80) != 0;
}

int DInput_GetKey(void) {
  // The table is chosen by the modifiers held at this call, not by those held when the key went
  // down.
  DInput_UpdateKeyboardModifierState();
  DIDEVICEOBJECTDATA event = {};
  while (ReadEvent(&event, 0)) {
    if (Modifier(event.dwOfs) || !(event.dwData & 0x80) || event.dwOfs > 255) continue;
    const std::array<uint8_t, 256>& table = g_dinputShiftDown  ? g_dinputShiftKeyCodeTable
                                            : g_dinputCtrlDown ? g_dinputCtrlKeyCodeTable
                                            : g_dinputAltDown  ? g_dinputAltKeyCodeTable
                                                               : g_dinputKeyCodeTable;
    // Returning at the first press leaves the later events buffered for the next call.
    return table[event.dwOfs];
  }
  return 0;
}
