#include "varnel/xtimer.h"

#include <gtest/gtest.h>

#include "varnel_test_fixture.h"

using Timer = VarnelHosted;

TEST_F(Timer, BudgetOfTheFrameOnTheTickClock) {
  EXPECT_EQ(xtimer_Get_Frame_Rate(), 27);
  host_.now_us = 1'000'000;
  xtimer_Create_Timer_Interrupt();
  host_.now_us += 2500;  // a residual of 2,500 us carried into the frame
  xtimer_Commit_Frame();
  EXPECT_EQ(xtimer_Next_Frame_Delay_Us(), 108000 - 2500);
  EXPECT_EQ(xtimer_Frame_Budget_Pending(), 1);
  // 27 ticks after the commit, less the residual, the budget is spent.
  host_.now_us += 108000 - 2500 - 1;
  EXPECT_EQ(xtimer_Frame_Budget_Pending(), 1);
  EXPECT_EQ(xtimer_Frame_Elapsed_Ticks(), 26u);
  host_.now_us += 1;
  EXPECT_EQ(xtimer_Frame_Budget_Pending(), 0);
  EXPECT_EQ(xtimer_Next_Frame_Delay_Us(), 0);
  EXPECT_FLOAT_EQ(xtimer_Frame_Progress(), 1.0f);

  xtimer_Commit_Frame();
  EXPECT_EQ(xtimer_Frame_Elapsed_Ticks(), 0u);
  host_.now_us += 54000;  // half the budget
  EXPECT_FLOAT_EQ(xtimer_Frame_Progress(), 0.5f);
  EXPECT_EQ(xtimer_Next_Frame_Delay_Us(), 54000);
  // Ticks sampled by the delay query are pending, not lost.
  EXPECT_EQ(xtimer_Current_Time(), (108000u + 54000u) / 4000);

  xtimer_Set_Frame_Rate(0);
  EXPECT_EQ(xtimer_Next_Frame_Delay_Us(), -1);
  EXPECT_FLOAT_EQ(xtimer_Frame_Progress(), 0.0f);
  EXPECT_EQ(xtimer_Frame_Budget_Pending(), 0);
  EXPECT_EQ(xtimer_Frame_Period_Us(), 0u);
}

TEST_F(Timer, FirstSampleCountsFromHostTimeZeroAndBackwardsClockDropsResidual) {
  host_.now_us = 10'002;
  EXPECT_EQ(xtimer_Current_Time(), 2u);
  host_.now_us = 5000;  // backwards: nothing counted, residual dropped
  EXPECT_EQ(xtimer_Current_Time(), 2u);
  host_.now_us = 8999;
  EXPECT_EQ(xtimer_Current_Time(), 2u);
  host_.now_us = 9000;
  EXPECT_EQ(xtimer_Current_Time(), 3u);
}

TEST_F(Timer, ElapsedFrameTicksSaturate) {
  host_.now_us = 0;
  xtimer_Create_Timer_Interrupt();
  host_.now_us = 4000ull * 0x1'0000'0005ull;  // more ticks than 32 bits hold
  xtimer_Often();
  EXPECT_EQ(xtimer_Frame_Elapsed_Ticks(), UINT32_MAX);
  EXPECT_EQ(xtimer_Frame_Budget_Pending(), 0);
}

TEST_F(Timer, FrameRatePresets) {
  const int16_t budgets[] = {54, 34, 27, 23, 14, 11};
  for (int16_t i = 5; i >= 0; --i) {
    xtimer_Set_FrameRatePreset(i);
    EXPECT_EQ(xtimer_Get_Frame_Rate(), budgets[i]);
  }
  xtimer_Set_Frame_Rate(40);
  xtimer_Set_FrameRatePreset(0);  // the current preset: ignored
  EXPECT_EQ(xtimer_Get_Frame_Rate(), 40);
  xtimer_Set_FrameRatePreset(6);
  EXPECT_EQ(xtimer_Get_Frame_Rate(), 40);
  EXPECT_EQ(xtimer_Get_FrameRatePreset(), 6);
  xtimer_Set_FrameRatePreset(6);
  EXPECT_EQ(xtimer_Get_Frame_Rate(), 40);
  EXPECT_EQ(xtimer_Frame_Period_Us(), 160000u);
}

TEST_F(Timer, ElapsedPeriodClock) {
  EXPECT_EQ(xtimer_Elapsed_Period_Us(), 4000u);
  host_.now_us = 500;
  EXPECT_EQ(xtimer_Elapsed_Delay_Us(2), 8000u);  // not started: nothing elapsed
  EXPECT_EQ(xtimer_Time_Elapsed(), 0u);           // starts the clock
  host_.now_us = 1'000'000;
  xtimer_Set_Elapsed_Period_Us(66666);
  host_.now_us += 200'000;
  EXPECT_EQ(xtimer_Elapsed_Delay_Us(3), 0u);
  EXPECT_EQ(xtimer_Elapsed_Delay_Us(4), 4u * 66666 - 200000);
  EXPECT_EQ(xtimer_Time_Elapsed(), 3u);
  // The 2 us residual counts toward the next period.
  host_.now_us += 66664;
  EXPECT_EQ(xtimer_Elapsed_Delay_Us(1), 0u);
  EXPECT_EQ(xtimer_Time_Elapsed(), 1u);
  EXPECT_EQ(xtimer_Elapsed_Delay_Us(0), 0u);
  host_.now_us -= 10;  // backwards: starts afresh
  EXPECT_EQ(xtimer_Time_Elapsed(), 0u);
  xtimer_Set_Elapsed_Period_Us(0);
  EXPECT_EQ(xtimer_Elapsed_Period_Us(), 4000u);
}
