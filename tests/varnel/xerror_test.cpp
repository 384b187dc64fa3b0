/*
 * Checks the flags that decide whether a screen keeps running, and the assertion reports that set
 * them. An exit code or an error each stops the screen until it is cleared, the escape key
 * produces an exit code through a function or a stored value, and a failed assertion logs its text
 * and sets both flags. The simulated host collects the log lines for comparison.
 */
#include "varnel/xerror.h"

#include <gtest/gtest.h>

#include <string>

#include "varnel_test_fixture.h"

namespace {

using ErrorFlags = VarnelHosted;

}  // namespace

TEST_F(ErrorFlags, ExitCodeZeroEndsTheScreen) {
  // -1 stands for no exit, which leaves 0 free to be a real exit code.
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  EXPECT_TRUE(xerror_Is_Varnel_Running());
  xerror_Set_Varnel_Exit(0);
  EXPECT_TRUE(xerror_Is_Varnel_Exit());
  EXPECT_FALSE(xerror_Is_Varnel_Running());
  xerror_Clear_Varnel_Exit();
  EXPECT_TRUE(xerror_Is_Varnel_Running());
  xerror_Set_Varnel_Error(6);
  EXPECT_TRUE(xerror_Is_Varnel_Error());
  EXPECT_FALSE(xerror_Is_Varnel_Running());
  EXPECT_EQ(xerror_Clear_Varnel_Error(), 1);
  EXPECT_TRUE(xerror_Is_Varnel_Running());
}

TEST_F(ErrorFlags, EscapeUsesFunctionOrValue) {
  xerror_Do_Varnel_Escape(27);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 0);  // neither set: exit code 0

  xerror_Clear_Varnel_Exit();
  xerror_Set_Varnel_Escape(-1);
  xerror_Do_Varnel_Escape(27);
  EXPECT_TRUE(xerror_Is_Varnel_Running());  // -1 keeps the screen running

  VarnelEscapeFunction twice = [](int16_t key) -> int16_t { return (int16_t)(key * 2); };
  // The stored value is still -1, which would keep the screen running, so the result 54 = 27 * 2
  // shows that the function takes precedence.
  xerror_Set_Varnel_Escape_Function(twice);
  VarnelEscapeFunction got = nullptr;
  EXPECT_EQ(xerror_Get_Varnel_Escape_Function(&got), twice);
  EXPECT_EQ(got, twice);
  xerror_Do_Varnel_Escape(27);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 54);

  // Clearing removes the function and puts the value back to 0, not to -1.
  xerror_Clear_Varnel_Escape();
  EXPECT_EQ(xerror_Get_Varnel_Escape_Function(nullptr), nullptr);
  EXPECT_EQ(xerror_Get_Varnel_Escape(), 0);
}

TEST_F(ErrorFlags, AssertionsLogAndSetTheFlag) {
  // After file and line come the type, the condition and the level.
  xerror_Assert_Error("film.c", 12, 5, 1, 0);  // condition holds: nothing
  xerror_Assert_Error("film.c", 12, 5, 0, 1);  // level above the assertion level: nothing
  EXPECT_TRUE(host_.log_lines.empty());

  xerror_Assert_Error("film.c", 12, 1, 0, 0);
  ASSERT_EQ(host_.log_lines.size(), 2u);
  EXPECT_EQ(host_.log_lines[0], "film.c(12): ");
  EXPECT_EQ(host_.log_lines[1], "Assertion failed\n");
  EXPECT_EQ(host_.log_levels[1], 3);
  EXPECT_EQ(xerror_Get_Varnel_Error(), 0);  // type below 2 still counts as an error
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 0);

  host_.log_lines.clear();
  xerror_Assert_Error_Message("res.c", 40, 5, 0, "library damaged", 0);
  ASSERT_EQ(host_.log_lines.size(), 3u);
  EXPECT_EQ(host_.log_lines[1], "VRF error\n");
  EXPECT_EQ(host_.log_lines[2], "res.c(40): library damaged\n");
  EXPECT_EQ(xerror_Get_Varnel_Error(), 5);

  host_.log_lines.clear();
  // The unknown type 99 falls back to the general text.
  xerror_Display_Assert("x.c", 3, 99, "");
  ASSERT_EQ(host_.log_lines.size(), 2u);  // an empty message is not logged
  EXPECT_EQ(host_.log_lines[1], "Assertion failed\n");
}

TEST(ErrorMessages, OnePerType) {
  const char* expected[] = {"Out of pointer memory\n", "Out of handle memory\n", "File error\n", "VRF error\n",
                            "Resource error\n", "Value out of bounds\n", "String invalid\n", "Pointer invalid\n",
                            "Handle invalid\n", "Item not in list\n", "Unable to create\n", "Unable to destroy\n",
                            "Module not created\n"};
  // Type 2 is the first with its own text, so type 5 maps to entry 3, the VRF error.
  for (int16_t type = 2; type <= 14; ++type) EXPECT_STREQ(xerror_Type_Message(type), expected[type - 2]);
  EXPECT_STREQ(xerror_Type_Message(0), "Assertion failed\n");
  EXPECT_STREQ(xerror_Type_Message(15), "Assertion failed\n");
}
