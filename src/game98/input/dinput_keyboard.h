// The 1998 code's keyboard: a DirectInput keyboard opened at start-up, read
// as buffered key events that turn into the edition's one-byte key codes
// through the four tables of port/legacy/dinput_keys.h, with the Shift,
// Control and Alt flags kept from the key state. Main thread only.
#pragma once
#include <cstdint>

#include "port/input/dinput.h"

extern LPDIRECTINPUTA g_directInput;
extern LPDIRECTINPUTDEVICEA g_dinputKeyboardDevice;
extern int g_dinputKeyboardAcquired;
extern int g_dinputShiftDown, g_dinputCtrlDown, g_dinputAltDown;

// Opens and acquires the keyboard; 1, or 0 after an error box naming the
// step that failed.
int DInput_Init(void);
void DInput_Shutdown(void);

// 1 when a press of a key other than a modifier waits; modifier events and
// releases before it are taken off the queue on the way.
int DInput_HasKeyReady(void);
void DInput_UpdateKeyboardModifierState(void);
// The key code of the next waiting press (Shift before Control before Alt),
// 0 when none waits.
int DInput_GetKey(void);
void DInput_ReacquireKeyboard(void);
// Drops every buffered event and clears the Shift, Control and Alt flags.
void DInput_FlushKeyboard(void);

// Where DirectInput objects come from; null restores DirectInputCreateA.
typedef HRESULT (*DInputCreateFunction)(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer);
void DInput_SetCreateFunction(DInputCreateFunction create);
