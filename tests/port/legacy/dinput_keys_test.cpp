// The 1998 edition's key-code tables and the host keys' DirectInput codes.
#include "port/legacy/dinput_keys.h"

#include <gtest/gtest.h>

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
