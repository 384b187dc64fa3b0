// The 1998 edition's key-code tables and the host keys' DirectInput codes.
#include "port/legacy/dinput_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

TEST(DinputKeys, TablesAndHostKeys) {
  EXPECT_EQ(KsDinputKeys_FromHostKey(4), 30);     // A
  EXPECT_EQ(KsDinputKeys_FromHostKey(70), 183);   // Print Screen
  EXPECT_EQ(KsDinputKeys_FromHostKey(88), 156);   // keypad Enter
  EXPECT_EQ(KsDinputKeys_FromHostKey(230), 184);  // Right Alt
  EXPECT_EQ(KsDinputKeys_FromHostKey(83), 0);     // Num Lock
  EXPECT_EQ(KsDinputKeys_FromHostKey(227), 0);    // GUI
  EXPECT_EQ(g_dinputKeyCodeTable[59], 195);       // F1
  EXPECT_EQ(g_dinputShiftKeyCodeTable[59], 207);
  EXPECT_EQ(g_dinputShiftKeyCodeTable[3], '@');
  EXPECT_EQ(g_dinputCtrlKeyCodeTable[44], 26);    // Ctrl+Z
  EXPECT_EQ(g_dinputAltKeyCodeTable[44], 153);    // Alt+Z
  EXPECT_EQ(g_dinputAltKeyCodeTable[11], 154);    // Alt+0
  EXPECT_EQ(g_dinputKeyCodeTable[156], 193);
  for (const auto* t : {&g_dinputKeyCodeTable, &g_dinputShiftKeyCodeTable, &g_dinputCtrlKeyCodeTable,
                        &g_dinputAltKeyCodeTable}) {
    EXPECT_EQ((*t)[42], 253);
    EXPECT_EQ((*t)[157], 254);
    EXPECT_EQ((*t)[184], 255);
  }
}

namespace {

using Table = std::array<uint8_t, 256>;

// Where two tables differ, as "index: got x, want y" lines.
template <size_t N>
std::string Differences(const std::array<int, N>& got, const std::array<int, N>& want) {
  std::string out;
  for (size_t i = 0; i < N; i++)
    if (got[i] != want[i])
      out += std::to_string(i) + ": got " + std::to_string(got[i]) + ", want " + std::to_string(want[i]) + "\n";
  return out;
}

std::array<int, 256> Widen(const Table& t) {
  std::array<int, 256> out{};
  for (size_t i = 0; i < 256; i++) out[i] = t[i];
  return out;
}

// Consecutive keys from `first`, one value each.
struct Keys {
  int first;
  std::vector<int> values;
};

template <size_t N>
std::array<int, N> Fill(const std::vector<Keys>& runs) {
  std::array<int, N> out{};
  for (const Keys& r : runs)
    for (size_t i = 0; i < r.values.size(); i++) out[r.first + i] = r.values[i];
  return out;
}

// The characters that a run of keys gives.
std::vector<int> Chars(const char* text) { return std::vector<int>(text, text + std::strlen(text)); }

// The letter rows of a US keyboard by key code, as a table gives each letter.
std::vector<Keys> LetterRows(int (*value)(char letter)) {
  std::vector<Keys> runs;
  for (const Keys& row : {Keys{16, Chars("qwertyuiop")}, Keys{30, Chars("asdfghjkl")}, Keys{44, Chars("zxcvbnm")}}) {
    Keys r{row.first, {}};
    for (int c : row.values) r.values.push_back(value((char)c));
    runs.push_back(r);
  }
  return runs;
}

// Every table marks both Shift keys 253, both Control keys 254, both Alt keys
// 255; the shifted tables share F1..F12 as 207..218.
const std::vector<Keys> kModifiers = {{42, {253}}, {54, {253}}, {29, {254}}, {157, {254}}, {56, {255}}, {184, {255}}};
const std::vector<Keys> kShiftedFunctionKeys = {{59, {207, 208, 209, 210, 211, 212, 213, 214, 215, 216}},
                                                {87, {217, 218}}};

std::vector<Keys> Join(std::initializer_list<std::vector<Keys>> parts) {
  std::vector<Keys> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(DinputKeys, HostKeysHaveTheirPcScanCodes) {
  std::array<int, 512> want = Fill<512>({
      // A..Z
      {4, {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44}},
      {30, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // 1..9, 0
      {40, {28, 1, 14, 15, 57, 12, 13, 26, 27, 43}},  // Return .. Backslash
      {51, {39, 40, 41, 51, 52, 53, 58}},  // Semicolon .. Caps Lock
      {58, {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88}},  // F1..F12
      {70, {183, 70, 197, 210, 199, 201, 211, 207, 209, 205, 203, 208, 200}},  // Print Screen .. Up
      {84, {181, 55, 74, 78, 156}},  // keypad / * - + Enter
      {89, {79, 80, 81, 75, 76, 77, 71, 72, 73, 82, 83}},  // keypad 1..9, 0, period
      {224, {29, 42, 56, 0, 157, 54, 184, 0}},  // Ctrl, Shift, Alt, GUI; left then right
  });
  std::array<int, 512> got{};
  for (int key = 0; key < 512; key++) got[key] = KsDinputKeys_FromHostKey(key);
  EXPECT_EQ(Differences(got, want), "");
  EXPECT_EQ(KsDinputKeys_FromHostKey(-1), 0);
  EXPECT_EQ(KsDinputKeys_FromHostKey(512), 0);
}

TEST(DinputKeys, TheFourKeyCodeTablesWhole) {
  const std::vector<Keys> plain = Join({
      LetterRows([](char c) { return (int)c; }),
      {{2, Chars("1234567890-=")}, {26, Chars("[]")}, {39, Chars(";'`")}, {43, Chars("\\")}, {51, Chars(",./")}},
      {{1, {27}}, {14, {8, 9}}, {28, {13}}, {57, {32}}},  // Escape, Backspace, Tab, Return, Space
      {{59, {195, 196, 197, 198, 199, 200, 201, 202, 203, 204}}, {87, {205, 206}}},
      // Home, Up, Page Up; Left; Right; End, Down, Page Down, Insert, Delete
      {{199, {170, 166, 172}}, {203, {164}}, {205, {165}}, {207, {171, 167, 173, 168, 169}}},
      // The keypad: 7 8 9 - 4 5 6 + 1 2 3 0 . by key code, then * / Enter.
      {{71, {184, 185, 186, 189, 181, 182, 183, 188, 178, 179, 180, 177, 187}},
       {55, {190}},
       {181, {191}},
       {156, {193}}},
      kModifiers,
  });
  const std::vector<Keys> shifted = Join({
      LetterRows([](char c) { return c - 'a' + 'A'; }),
      {{2, Chars("!@#$%^&*()_+")}, {26, Chars("{}")}, {39, Chars(":\"~")}, {43, Chars("|")}, {51, Chars("<>?")}},
      kShiftedFunctionKeys,
      kModifiers,
  });
  const std::vector<Keys> ctrl = Join({
      LetterRows([](char c) { return c - 'a' + 1; }),
      kShiftedFunctionKeys,
      {{70, {233}}, {183, {232}}},  // Scroll Lock, SysRq
      kModifiers,
  });
  const std::vector<Keys> alt = Join({
      LetterRows([](char c) { return c - 'a' + 128; }),
      {{2, {155, 156, 157, 158, 159, 160, 161, 162, 163, 154}}, {41, {234}}},  // 1..9, 0, grave
      kShiftedFunctionKeys,
      kModifiers,
  });
  EXPECT_EQ(Differences(Widen(g_dinputKeyCodeTable), Fill<256>(plain)), "") << "plain";
  EXPECT_EQ(Differences(Widen(g_dinputShiftKeyCodeTable), Fill<256>(shifted)), "") << "Shift";
  EXPECT_EQ(Differences(Widen(g_dinputCtrlKeyCodeTable), Fill<256>(ctrl)), "") << "Ctrl";
  EXPECT_EQ(Differences(Widen(g_dinputAltKeyCodeTable), Fill<256>(alt)), "") << "Alt";
}
