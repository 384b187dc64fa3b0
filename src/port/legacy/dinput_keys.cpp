/*
 * Maps host keyboard scancodes to DirectInput key codes and builds four 256-entry tables that turn
 * such a code into the edition's one-byte value. A host key first goes through
 * KsDinputKeys_FromHostKey, and its result is then the index into the table of the current
 * modifier state. Each table starts zeroed and its builder fills in only the keys that mean
 * something in that state, so 0 stands for no value. Code 0, the answer for an unmapped host key,
 * also reads 0 in all four tables.
 */
#include "port/legacy/dinput_keys.h"

#include <array>

namespace {

using Table = std::array<uint8_t, 256>;

// DirectInput key codes of the rows of a US keyboard, with the character each
// key gives plain and with Shift.
struct CharKey {
  uint8_t code;
  uint8_t plain;
  uint8_t shifted;
};

// Digits stand here with the punctuation because Shift turns them into symbols; letters are left
// out because their values are computed from the alphabet.
constexpr CharKey kCharKeys[] = {
    {2, '1', '!'},   {3, '2', '@'},   {4, '3', '#'},   {5, '4', '$'},   {6, '5', '%'},   {7, '6', '^'},
    {8, '7', '&'},   {9, '8', '*'},   {10, '9', '('},  {11, '0', ')'},  {12, '-', '_'},  {13, '=', '+'},
    {26, '[', '{'},  {27, ']', '}'},  {39, ';', ':'},  {40, '\'', '"'}, {41, '`', '~'},  {43, '\\', '|'},
    {51, ',', '<'},  {52, '.', '>'},  {53, '/', '?'},
};

// Letters in alphabetical order, by key code.
constexpr uint8_t kLetterCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// The codes jump from 68 to 87 after F10, so the function keys need a list and cannot be computed
// from F1.
constexpr uint8_t kFunctionCodes[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};
// Digits 1..9 then 0.
constexpr uint8_t kDigitCodes[10] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Left and right keys get the same marker, so a lookup tells that a modifier was pressed but not
// on which side.
constexpr void MarkModifiers(Table& t) {
  t[42] = t[54] = KS_DINPUT_CODE_SHIFT;
  t[29] = t[157] = KS_DINPUT_CODE_CTRL;
  t[56] = t[184] = KS_DINPUT_CODE_ALT;
}

// The shifted states share F1..F12 as 207..218.
constexpr void ShiftedFunctionKeys(Table& t) {
  // F1 (code 59) becomes 207 and F12 (code 88) becomes 218, directly after the plain range
  // 195..206 set in Plain.
  for (int i = 0; i < 12; i++) t[kFunctionCodes[i]] = (uint8_t)(207 + i);
}

constexpr Table Plain() {
  Table t{};
  for (int i = 0; i < 26; i++) t[kLetterCodes[i]] = (uint8_t)('a' + i);
  for (const CharKey& k : kCharKeys) t[k.code] = k.plain;
  t[1] = 27;
  t[14] = 8;
  t[15] = 9;
  t[28] = 13;
  t[57] = 32;
  for (int i = 0; i < 12; i++) t[kFunctionCodes[i]] = (uint8_t)(195 + i);
  t[199] = 170;  // Home
  t[200] = 166;  // Up
  t[201] = 172;  // Page Up
  t[203] = 164;  // Left
  t[205] = 165;  // Right
  t[207] = 171;  // End
  t[208] = 167;  // Down
  t[209] = 173;  // Page Down
  t[210] = 168;  // Insert
  t[211] = 169;  // Delete
  // Keypad: digits 0..9 as 177..186, then period, plus, minus, multiply,
  // divide; Enter is 193.
  constexpr uint8_t keypad_digits[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  // The index is the digit itself: keypad 7 is code 71 and gives 177 + 7 = 184.
  for (int i = 0; i < 10; i++) t[keypad_digits[i]] = (uint8_t)(177 + i);
  t[83] = 187;
  t[78] = 188;
  t[74] = 189;
  t[55] = 190;
  t[181] = 191;
  t[156] = 193;
  MarkModifiers(t);
  return t;
}

// Escape, Space, Enter, the arrows and the keypad are not set here and so read 0 with Shift.
constexpr Table Shifted() {
  Table t{};
  for (int i = 0; i < 26; i++) t[kLetterCodes[i]] = (uint8_t)('A' + i);
  for (const CharKey& k : kCharKeys) t[k.code] = k.shifted;
  ShiftedFunctionKeys(t);
  MarkModifiers(t);
  return t;
}

constexpr Table Ctrl() {
  Table t{};
  // A gives 1 and Z gives 26, the usual control characters. Ctrl+H therefore gives 8, the same
  // byte as plain Backspace.
  for (int i = 0; i < 26; i++) t[kLetterCodes[i]] = (uint8_t)(1 + i);
  ShiftedFunctionKeys(t);
  t[70] = 233;   // Scroll Lock
  t[183] = 232;  // SysRq
  MarkModifiers(t);
  return t;
}

constexpr Table Alt() {
  Table t{};
  for (int i = 0; i < 26; i++) t[kLetterCodes[i]] = (uint8_t)(128 + i);
  // Stops after the 9 because 0 is last in kDigitCodes; a tenth step would give it 164, the value
  // of plain Left. With 154 for 0 below, the value is 154 plus the digit.
  for (int i = 0; i < 9; i++) t[kDigitCodes[i]] = (uint8_t)(155 + i);
  t[11] = 154;
  t[41] = 234;
  ShiftedFunctionKeys(t);
  MarkModifiers(t);
  return t;
}

// Host keys 4..99 (letters through the keypad) and 224..230 (modifiers).
constexpr uint8_t kHostToDinput[100] = {
    0,   0,   0,   0,                                                                  // 0..3
    30,  48,  46,  32,  18,  33,  34,  35,  23,  36,  37,  38,  50,  49,  24,  25,     // A..P
    16,  19,  31,  20,  22,  47,  17,  45,  21,  44,                                   // Q..Z
    2,   3,   4,   5,   6,   7,   8,   9,   10,  11,                                   // 1..0
    28,  1,   14,  15,  57,  12,  13,  26,  27,  43,                                   // Return..Backslash
    0,                                                                                 // non-US hash
    39,  40,  41,  51,  52,  53,  58,                                                  // Semicolon..Caps Lock
    59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  87,  88,                         // F1..F12
    183, 70,  197, 210, 199, 201, 211, 207, 209, 205, 203, 208, 200,                   // Print Screen..Up
    0,   181, 55,  74,  78,  156,                                                      // Num Lock, keypad / * - + Enter
    79,  80,  81,  75,  76,  77,  71,  72,  73,  82,  83,                              // keypad 1..9, 0, period
};
constexpr uint8_t kModifierHostToDinput[8] = {29, 42, 56, 0, 157, 54, 184, 0};  // 224..231

}  // namespace

const std::array<uint8_t, 256> g_dinputKeyCodeTable = Plain();
const std::array<uint8_t, 256> g_dinputShiftKeyCodeTable = Shifted();
const std::array<uint8_t, 256> g_dinputCtrlKeyCodeTable = Ctrl();
const std::array<uint8_t, 256> g_dinputAltKeyCodeTable = Alt();

// Negative keys, the gap 100..223 and everything above 231 give 0. Host key 4 gives code 30, and
// 230 reads entry 6 of the modifier table, code 184.
int KsDinputKeys_FromHostKey(int host_key) {
  if (host_key >= 0 && host_key < 100) return kHostToDinput[host_key];
  if (host_key >= 224 && host_key <= 231) return kModifierHostToDinput[host_key - 224];
  return 0;
}
