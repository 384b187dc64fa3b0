/*
 * Holds two fixed tables of commands that wait for their moment: triggers, fired by a marker of a
 * sound, and deferred commands, fired by a countdown. SnTriggers_Set and SnTriggers_DeferCommand
 * copy a command into the first free slot; SnTriggers_ProcessMarker and SnTriggers_DeferredStep
 * free the slot and hand a copy to SnTriggers_RunCommand. A command may change these tables or
 * shut the instance down, so both loops copy it first and check the instance afterwards. A zero
 * sound or a zero delay marks a free slot.
 */
#include "sonary/core/triggers.h"

#include <cstring>

#include "sonary/core/debug.h"
#include "sonary/core/instance.h"

namespace {

// Commands that call a function match only SN_ANY_COMMAND, never an opcode number.
bool CommandMatches(const SonaryCommand& command, int64_t key) {
  if (key == SN_ANY_COMMAND) return true;
  return command.kind == SONARY_COMMAND_OPCODE && command.opcode == key;
}

// Compares the marker as it was stored: 0 and 128 are plain values here, not the wider matches
// they are in SnTriggers_ProcessMarker.
bool TriggerMatches(const SnTrigger& trigger, SonarySoundId sound, int32_t marker) {
  if (trigger.sound == 0) return false;
  if (sound != ~(SonarySoundId)0 && trigger.sound != sound) return false;
  return marker == -1 || trigger.marker == marker;
}

// Whether an opcode command names the sound among its arguments.
bool NamesSound(const SonaryCommand& command, SonarySoundId sound) {
  if (command.kind != SONARY_COMMAND_OPCODE || command.opcode < 8 || command.opcode > 29) return false;
  return (SonarySoundId)command.args[command.opcode == SONARY_OP_SHARE_PARTS ? 1 : 0] == sound;
}

// Looks at the opcode alone, so a start made inside a game function is not recognised.
bool StartsSound(const SonaryCommand& command, SonarySoundId sound) {
  return command.kind == SONARY_COMMAND_OPCODE && command.opcode == SONARY_OP_START_SOUND &&
         (SonarySoundId)command.args[0] == sound;
}

// Only the function type that fits where the command runs is accepted.
bool CommandUsable(const SonaryCommand* command, int32_t function_kind) {
  // Opcodes fit both tables. A function must be of the table's kind and not null, because
  // SnTriggers_RunCommand calls it without a test.
  if (command->kind == SONARY_COMMAND_OPCODE) return true;
  if (command->kind != function_kind) return false;
  return function_kind == SONARY_COMMAND_MARKER_FN ? command->marker_fn != nullptr : command->deferred_fn != nullptr;
}

bool FunctionMatches(const SonaryCommand& command, SonaryMarkerFn fn) {
  return command.kind == SONARY_COMMAND_MARKER_FN && command.marker_fn == fn;
}

// Counts (and, with `clear`, frees) the triggers in use that match.
template <typename CommandTest>
int32_t CountMatching(SonaryInstance* instance, SonarySoundId sound, int32_t marker, bool clear, CommandTest test) {
  int32_t count = 0;
  for (SnTrigger& trigger : instance->triggers.triggers) {
    if (!TriggerMatches(trigger, sound, marker) || !test(trigger.command)) continue;
    // Zeroing the sound is what frees the slot.
    if (clear) trigger = SnTrigger{};
    ++count;
  }
  return count;
}

}  // namespace

int32_t SnTriggers_Init(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "TRIGGERS module...");
  SnTriggers_ClearAll(instance);
  return 0;
}

int32_t SnTriggers_Deinit(SonaryInstance* instance) {
  SnTriggers_ClearAll(instance);
  return 0;
}

// All zero is the empty state: every sound and delay is 0, and so is `pending`.
void SnTriggers_ClearAll(SonaryInstance* instance) { memset(&instance->triggers, 0, sizeof instance->triggers); }

// Returns -5 for bad arguments and -6 when the table is full. An equal trigger is not looked for,
// so setting the same one twice takes two slots and runs the command twice.
int32_t SnTriggers_Set(SonaryInstance* instance, SonarySoundId sound, int32_t marker, const SonaryCommand* command) {
  if (sound == 0 || !command || !CommandUsable(command, SONARY_COMMAND_MARKER_FN)) return -5;
  for (SnTrigger& trigger : instance->triggers.triggers) {
    if (trigger.sound != 0) continue;
    trigger.sound = sound;
    trigger.marker = marker;
    trigger.command = *command;
    return 0;
  }
  SnDebug_LogMsg(instance, "ERR: tr unable to alloc trigger...");
  return -6;
}

int32_t SnTriggers_Check(SonaryInstance* instance, SonarySoundId sound, int32_t marker, int64_t command) {
  return CountMatching(instance, sound, marker, false,
                       [command](const SonaryCommand& c) { return CommandMatches(c, command); });
}

int32_t SnTriggers_Clear(SonaryInstance* instance, SonarySoundId sound, int32_t marker, int64_t command) {
  return CountMatching(instance, sound, marker, true,
                       [command](const SonaryCommand& c) { return CommandMatches(c, command); });
}

// Matches by function pointer, so opcode triggers are never counted here.
int32_t SnTriggers_CheckFunction(SonaryInstance* instance, SonarySoundId sound, int32_t marker, SonaryMarkerFn fn) {
  return CountMatching(instance, sound, marker, false, [fn](const SonaryCommand& c) { return FunctionMatches(c, fn); });
}

int32_t SnTriggers_ClearFunction(SonaryInstance* instance, SonarySoundId sound, int32_t marker, SonaryMarkerFn fn) {
  return CountMatching(instance, sound, marker, true, [fn](const SonaryCommand& c) { return FunctionMatches(c, fn); });
}

// Returns the opcode's own result, 0 after a game function and -1 for an unknown kind.
int64_t SnTriggers_RunCommand(SonaryInstance* instance, const SonaryCommand* command, int32_t marker,
                              int32_t with_marker) {
  switch (command->kind) {
    case SONARY_COMMAND_OPCODE:
      // The opcode table belongs to the public calls above this module; the
      // instance carries it from creation on.
      return instance->run_opcode(instance, command->opcode, command->args);
    // Both tables refuse a command without its function (CommandUsable).
    case SONARY_COMMAND_MARKER_FN:
      command->marker_fn(with_marker ? marker : 0, command->args);
      return 0;
    case SONARY_COMMAND_DEFERRED_FN:
      command->deferred_fn(command->args);
      return 0;
    default:
      return -1;
  }
}

void SnTriggers_ProcessMarker(SonaryInstance* instance, SonarySoundId sound, int32_t marker) {
  // Unsigned, so a negative marker falls in the range above 127.
  uint32_t m = (uint32_t)marker;
  for (int32_t i = 0; i < SN_TRIGGER_COUNT; ++i) {
    SnTrigger* trigger = &instance->triggers.triggers[i];
    if (trigger->sound == 0 || trigger->sound != sound) continue;
    // Marker 5 fires triggers set for 0 or 5; marker 200 fires those set for 0 or 128.
    bool match = trigger->marker == 0 || (m <= 127 && marker == trigger->marker) || (m > 127 && trigger->marker == 128);
    if (!match) continue;
    // Copied and freed before the run, so a trigger fires once and its command can set a new one
    // in the same slot.
    SonaryCommand command = trigger->command;
    *trigger = SnTrigger{};
    SnTriggers_RunCommand(instance, &command, marker, 1);
    // The command may have shut the system down, after which the table must not be walked further.
    if (!instance->initialised) return;
  }
}

// A delay of 1 runs on the next step. Returns -5 for bad arguments, including a delay of 0 or
// less, and -6 when the table is full.
int32_t SnTriggers_DeferCommand(SonaryInstance* instance, int32_t delay, const SonaryCommand* command) {
  if (delay <= 0 || !command || !CommandUsable(command, SONARY_COMMAND_DEFERRED_FN)) return -5;
  for (SnDeferred& entry : instance->triggers.deferred) {
    if (entry.delay != 0) continue;
    entry.delay = delay;
    entry.command = *command;
    // Without this flag SnTriggers_DeferredStep returns before looking at the table.
    instance->triggers.pending = 1;
    return 0;
  }
  SnDebug_LogMsg(instance, "ERR: tr unable to alloc deferred cmd...");
  return -6;
}

void SnTriggers_DeferredStep(SonaryInstance* instance) {
  SnTriggerState* state = &instance->triggers;
  if (!state->pending) return;
  // Cleared before the scan and set again by each waiting entry, so the first step that finds none
  // leaves it 0 and later steps return at once.
  state->pending = 0;
  for (int32_t i = 0; i < SN_DEFERRED_COUNT; ++i) {
    SnDeferred* entry = &state->deferred[i];
    if (entry->delay <= 0) continue;
    state->pending = 1;
    // A delay of 3 goes to 2, then 1, and runs on the third step. Reaching 0 also frees the slot,
    // so the command is copied in case it defers another into it.
    if (--entry->delay > 0) continue;
    SonaryCommand command = entry->command;
    SnTriggers_RunCommand(instance, &command, 0, 0);
    if (!instance->initialised) return;
  }
}

// Counts starts of the sound waiting in both tables, whichever sound a trigger itself is tied to.
int32_t SnTriggers_GetPendingSoundCount(SonaryInstance* instance, SonarySoundId sound) {
  int32_t count = 0;
  for (const SnTrigger& trigger : instance->triggers.triggers)
    count += trigger.sound != 0 && StartsSound(trigger.command, sound);
  for (const SnDeferred& entry : instance->triggers.deferred)
    count += entry.delay > 0 && StartsSound(entry.command, sound);
  return count;
}

// Goes by the sound whose marker is awaited, while SnTriggers_ForgetSound goes by the sound the
// command acts on. Deferred commands have no such sound and stay.
void SnTriggers_ClearForSound(SonaryInstance* instance, SonarySoundId sound) {
  for (SnTrigger& trigger : instance->triggers.triggers)
    if (trigger.sound != 0 && trigger.sound == sound) trigger = SnTrigger{};
}

void SnTriggers_ForgetSound(SonaryInstance* instance, SonarySoundId sound) {
  for (SnTrigger& trigger : instance->triggers.triggers)
    if (trigger.sound != 0 && NamesSound(trigger.command, sound)) trigger = SnTrigger{};
  // `pending` may stay set with no entry left; the next step then clears it.
  for (SnDeferred& entry : instance->triggers.deferred)
    if (entry.delay > 0 && NamesSound(entry.command, sound)) entry = SnDeferred{};
}
