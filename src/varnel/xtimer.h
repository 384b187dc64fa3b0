// The tick clock (ticks of 4 ms from the host clock, frame budgets in ticks)
// and the independent elapsed-period clock of the flight engines.
#pragma once
#include <cstdint>

enum : uint32_t { VARNEL_TICK_US = 4000 };

// Tick clock.
uint32_t xtimer_Often(void);
int16_t xtimer_Frame_Budget_Pending(void);
void xtimer_Commit_Frame(void);
int64_t xtimer_Next_Frame_Delay_Us(void);
float xtimer_Frame_Progress(void);
uint32_t xtimer_Current_Time(void);
void xtimer_Set_Frame_Rate(int16_t ticks);
int16_t xtimer_Get_Frame_Rate(void);
uint32_t xtimer_Frame_Period_Us(void);
void xtimer_Set_FrameRatePreset(int16_t index);
int16_t xtimer_Get_FrameRatePreset(void);
uint32_t xtimer_Frame_Elapsed_Ticks(void);
void xtimer_Create_Timer_Interrupt(void);
void xtimer_Destroy_Timer_Interrupt(void);
int16_t xtimer_Is_Timer_Started(void);

// Elapsed-period clock.
void xtimer_Reset_Elapsed_Sample(void);
void xtimer_Set_Elapsed_Period_Us(uint32_t period);
uint32_t xtimer_Elapsed_Period_Us(void);
uint32_t xtimer_Time_Elapsed(void);
uint64_t xtimer_Elapsed_Delay_Us(uint32_t periods);

// Both clocks back to their start-up state.
void xtimer_Reset_Module(void);
