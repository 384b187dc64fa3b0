// Triggers (a command run when a sound reaches a marker) and deferred
// commands (a command run after a number of 60 Hz steps).
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;

enum : int32_t { SN_TRIGGER_COUNT = 16, SN_DEFERRED_COUNT = 8 };

struct SnTrigger {
  SonarySoundId sound;  // 0 when free
  int32_t marker;       // 0 any marker, 128 every marker above 127
  SonaryCommand command;
};

struct SnDeferred {
  int32_t delay;  // 60 Hz steps still to wait, 0 when free
  SonaryCommand command;
};

struct SnTriggerState {
  SnTrigger triggers[SN_TRIGGER_COUNT];
  SnDeferred deferred[SN_DEFERRED_COUNT];
  int32_t pending;
};

// Which commands a check or clear matches: any command, or one opcode.
enum : int64_t { SN_ANY_COMMAND = -1 };

int32_t SnTriggers_Init(SonaryInstance* instance);
int32_t SnTriggers_Deinit(SonaryInstance* instance);
int32_t SnTriggers_Set(SonaryInstance* instance, SonarySoundId sound, int32_t marker, const SonaryCommand* command);
// Sound -1 (all ones) matches every trigger, marker -1 every marker, a command of
// -1 every command; any other command value matches the opcode of that number.
int32_t SnTriggers_Check(SonaryInstance* instance, SonarySoundId sound, int32_t marker, int64_t command);
int32_t SnTriggers_Clear(SonaryInstance* instance, SonarySoundId sound, int32_t marker, int64_t command);
// The same for commands that call a game function.
int32_t SnTriggers_CheckFunction(SonaryInstance* instance, SonarySoundId sound, int32_t marker, SonaryMarkerFn fn);
int32_t SnTriggers_ClearFunction(SonaryInstance* instance, SonarySoundId sound, int32_t marker, SonaryMarkerFn fn);
void SnTriggers_ProcessMarker(SonaryInstance* instance, SonarySoundId sound, int32_t marker);
int32_t SnTriggers_DeferCommand(SonaryInstance* instance, int32_t delay, const SonaryCommand* command);
void SnTriggers_DeferredStep(SonaryInstance* instance);
int32_t SnTriggers_GetPendingSoundCount(SonaryInstance* instance, SonarySoundId sound);
// Frees the triggers of the sound (whatever their marker or command).
void SnTriggers_ClearForSound(SonaryInstance* instance, SonarySoundId sound);
// Frees triggers and deferred commands whose opcode (8..29) names the sound
// as its first argument (the second for opcode 24).
void SnTriggers_ForgetSound(SonaryInstance* instance, SonarySoundId sound);
void SnTriggers_ClearAll(SonaryInstance* instance);
// Runs a command the trigger or deferred table accepted: opcodes through the
// opcode table, game functions typed.
int64_t SnTriggers_RunCommand(SonaryInstance* instance, const SonaryCommand* command, int32_t marker,
                              int32_t with_marker);
