// The scene test shell (scene 5): a choice dialog over the current picture
// that jumps to the tour briefing or to one of the tour films.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

// The choices as a list of texts ended by an empty text.
extern const char g_shellTestSceneLabels[];
// Next and skip scene of choices 1 to 8; "Exit" and anything else lead to 70.
struct ShellTestTarget {
  int16_t next;
  int16_t skip;
};
extern const ShellTestTarget g_shellTestTargets[8];

void ShellTest_Show(ShellContext* shell);
int16_t KsShellTest_RunView(void);
// 1 with the choice when one is ready (the mark is cleared); else 0, and
// the choice dialog is scheduled unless it is up already.
int KsShellTest_ReadSceneChoice(const char* choices, int16_t* out_choice);
void scene_choice_complete(int16_t exit_code, void* context, void* unused1, void* unused2);
void ShellTest_UpdateSceneSelection(int32_t view_time);
// Forgets a pending or ready choice (a new run of the scene starts clean).
void KsShellTest_Reset(void);
