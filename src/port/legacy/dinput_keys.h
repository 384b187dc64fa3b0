// The 1998 edition's keyboard numbering: the DirectInput key code (PC scan
// code set 1) of each host key, and the edition's four tables that turn a key
// code into its one-byte key code for the plain, Shift, Ctrl and Alt states.
// Both the input bridge and the DirectInput emulation read this one copy.
#pragma once
#include <array>
#include <cstdint>

enum : uint8_t {
  KS_DINPUT_CODE_SHIFT = 253,  // marks a Shift key in every table
  KS_DINPUT_CODE_CTRL = 254,
  KS_DINPUT_CODE_ALT = 255,
};

extern const std::array<uint8_t, 256> g_dinputKeyCodeTable;
extern const std::array<uint8_t, 256> g_dinputShiftKeyCodeTable;
extern const std::array<uint8_t, 256> g_dinputCtrlKeyCodeTable;
extern const std::array<uint8_t, 256> g_dinputAltKeyCodeTable;

// DirectInput key code of a host key (the platform's scancodes), 0 for keys
// without one (Num Lock, the non-US hash key, the GUI keys and the rest).
int KsDinputKeys_FromHostKey(int host_key);
