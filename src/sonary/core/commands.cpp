/*
 * Builds and tears down an instance, and is the layer through which the host and replayed commands
 * reach the players, wave tracks, fades and triggers. Creation copies the host and settings, opens
 * the back end and starts the modules in table order; termination walks the same table backwards.
 * Most calls only check for a null instance and forward, while the start calls also require
 * initialised to be set. SnCommands_ExecOpcode unpacks argument words and runs the same calls, so
 * a command can even terminate the instance that is running it.
 */
#include "sonary/core/commands.h"

#include <cstdlib>
#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/clock.h"
#include "sonary/core/debug.h"
#include "sonary/core/engine.h"
#include "sonary/core/fade_steps.h"
#include "sonary/core/fades.h"
#include "sonary/core/files.h"
#include "sonary/core/groups.h"
#include "sonary/core/instance.h"
#include "sonary/core/kestra_commands.h"
#include "sonary/core/midi.h"
#include "sonary/core/players.h"
#include "sonary/core/sounds.h"
#include "sonary/core/triggers.h"
#include "sonary/core/wave.h"

namespace {

// Reads four bytes without checking a length, so the pointer must come from TaggedData. The tags
// are four characters long, and the trailing space in three of them is part of the match.
bool IsMidiTag(const uint8_t* data) {
  return memcmp(data, "MIDI", 4) == 0 || memcmp(data, "GMD ", 4) == 0 || memcmp(data, "ADL ", 4) == 0 ||
         memcmp(data, "ROL ", 4) == 0;
}

// The sound's data when the host holds at least its four-byte tag.
const uint8_t* TaggedData(SonaryInstance* instance, SonarySoundId sound) {
  const uint8_t* data = SnFiles_GetSoundPtr(instance, sound);
  // A sound of 3 bytes or fewer counts as having no data; otherwise the tag comparisons would read
  // past its end.
  if (data && SnFiles_GetSoundSize(instance, sound) < 4) return nullptr;
  return data;
}

// After a terminate command the instance stays for its owner until
// sonary_destroy, but its clock no longer runs: a start would take a player
// or a track that never plays, so every start is refused with -1 instead of
// answering success.
bool Terminated(const SonaryInstance* instance) { return !instance->initialised; }

// Module start and stop, in start order.
struct SnModule {
  int32_t (*init)(SonaryInstance* instance);
  int32_t (*deinit)(SonaryInstance* instance);
};

// This module only checks that the host supplied sound_address. Without it creation fails, and the
// clock, started before it, is stopped again.
int32_t FilesInit(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "FILES module...");
  return instance->host.sound_address ? 0 : -1;
}
int32_t FilesDeinit(SonaryInstance*) { return 0; }

// The order counts in both directions: start goes from first to last, while termination and a
// failed start go backwards. A new module belongs after the ones it depends on; the count below
// follows the table by itself.
const SnModule kModules[] = {
    {SnClock_Init, SnClock_Deinit},       {FilesInit, FilesDeinit},
    {SnGroups_Init, SnGroups_Deinit},     {SnFades_Init, SnFades_Deinit},
    {SnTriggers_Init, SnTriggers_Deinit}, {SnEngine_Init, SnEngine_Deinit},
    {SnWave_Init, SnWave_Deinit},
};
constexpr int32_t kModuleCount = (int32_t)(sizeof kModules / sizeof kModules[0]);

// Close (when it opened) and release the back end, and forget it.
int32_t DropBackend(SonaryInstance* instance, bool opened) {
  // Pass opened as false when open itself failed, so that close is not called on a back end that
  // never opened. The pointer is cleared at the end, which lets sonary_destroy tell whether a back
  // end is still held.
  SonaryMidiBackend* backend = instance->midi.backend;
  int32_t result = 0;
  if (backend && opened && backend->close) result = backend->close(backend);
  SnMidi_BackendRelease(backend);
  instance->midi.backend = nullptr;
  return result;
}

}  // namespace

int32_t SnCommands_Init(SonaryInstance* instance, const SonaryHost* host, const SonarySettings* settings,
                        SonaryMidiBackend* backend) {
  // The running instance is left as it is. Only the back end passed in is released, because the
  // call took ownership of it.
  if (instance->initialised) {
    SnDebug_LogMsg(instance, "ERROR:system already initialized...");
    SnMidi_BackendRelease(backend);
    return -1;
  }
  // The structures are copied, so the caller may discard its own, but pointers held in them, such
  // as log_context, must stay valid while the instance uses them.
  instance->host = *host;
  instance->host.unused = nullptr;
  instance->settings = *settings;
  // Set before the first message of the start sequence, since the log drops everything while this
  // callback is null.
  instance->log = host->log;
  instance->log_context = host->log_context;
  instance->run_opcode = SnCommands_ExecOpcode;
  instance->stop_player = SnPlayers_StopPlayer;
  instance->game_sysex = SnKestraCommands_SysEx;
  instance->ducking_factor = 47;
  instance->tick_accumulator = instance->accumulator_60hz = instance->accumulator_10hz = 0;
  SnDebug_LogMsg(instance, "Initializing...COMMANDS module...");

  instance->midi.backend = backend;
  if (backend && backend->open) {
    // A rate of 0 or less selects 44100.
    int32_t rate = settings->output_rate < 1 ? 44100 : settings->output_rate;
    if (backend->open(backend, rate, instance->log, instance->log_context) != 0) {
      SnDebug_LogError(instance, "MIDI backend open failed");
      DropBackend(instance, false);
      return -1;
    }
  }
  for (int32_t i = 0; i < kModuleCount; ++i) {
    if (kModules[i].init(instance) == 0) continue;
    // The module that failed is not stopped here, so its init must undo its own partial work, as
    // SnEngine_Init does. If entry 4 fails, entries 3, 2, 1 and 0 are stopped in that order.
    for (int32_t j = i - 1; j >= 0; --j) kModules[j].deinit(instance);
    DropBackend(instance, true);
    return -1;
  }
  // Set only once every module has started; until then sonary_advance returns at once and start
  // calls are refused.
  instance->initialised = 1;
  instance->pause_count = 0;
  SnDebug_LogMsg(instance, "Initialization complete...");
  // Success is a positive number, so callers test for a negative result rather than for non-zero.
  return 48;
}

int32_t SnCommands_Terminate(SonaryInstance* instance, int32_t keep_backend) {
  SnDebug_LogMsg(instance, "Terminating...");
  int32_t result = 0;
  // Results are combined with OR so that one failing module does not keep the others from being
  // stopped. The flag initialised is still 1 while they stop.
  for (int32_t i = kModuleCount - 1; i >= 0; --i) result |= kModules[i].deinit(instance);
  if (!keep_backend) result |= DropBackend(instance, true);
  SnDebug_LogMsg(instance, result ? "ERROR:termination error..." : "Termination complete...");
  // From here on start calls are refused and sonary_advance does nothing, including the advance
  // that may be running this command, which tests the flag after each tick and each deferred step.
  instance->initialised = 0;
  instance->pause_count = 0;
  instance->tick_accumulator = instance->accumulator_60hz = instance->accumulator_10hz = 0;
  // Cleared last, because the messages above still need the callback. Later messages on this
  // instance are dropped.
  instance->log = nullptr;
  instance->log_context = nullptr;
  return result;
}

SonaryInstance* sonary_create(const SonaryHost* host, const SonarySettings* settings, SonaryMidiBackend* backend) {
  // The zeroed memory matters: SnCommands_Init reads initialised before it writes anything, and
  // must find 0.
  SonaryInstance* instance = host && settings ? (SonaryInstance*)calloc(1, sizeof(SonaryInstance)) : nullptr;
  if (!instance) {
    // Ownership of the back end passes with the call, so it is released even when the host or
    // settings are null or memory runs out.
    SnMidi_BackendRelease(backend);
    return nullptr;
  }
  // SnCommands_Init has already released the back end on its failure paths, so only the record is
  // freed here.
  if (SnCommands_Init(instance, host, settings, backend) < 0) {
    free(instance);
    return nullptr;
  }
  return instance;
}

int32_t sonary_destroy(SonaryInstance* instance) {
  if (!instance) return -1;
  // An instance already stopped by a terminate command skips the stop sequence. On the usual path
  // SnCommands_Terminate drops the back end and clears the pointer, so it is not released twice.
  int32_t result = instance->initialised ? SnCommands_Terminate(instance) : 0;
  // A back end kept by a terminate command: the output has stopped by now.
  if (instance->midi.backend) result |= DropBackend(instance, true);
  free(instance);
  return result;
}

// Pauses nest, and only the first one reaches the MIDI and wave sides. Three calls answer 1, 2 and
// 3, and three resumes then answer 2, 1 and 0.
int32_t sonary_pause(SonaryInstance* instance) {
  if (!instance) return -1;
  if (instance->pause_count > 0) return ++instance->pause_count;
  // The bitwise OR makes both calls run even if one fails; the language does not fix which runs
  // first.
  int32_t result = SnMidi_Pause(instance) | SnWave_Pause(instance);
  // Counted even when a side reported an error, so a matching resume is still needed.
  instance->pause_count = 1;
  return result ? result : 1;
}

int32_t sonary_resume(SonaryInstance* instance) {
  // A resume without a pause is harmless: the count stays at 0 and never goes negative.
  if (!instance || instance->pause_count == 0) return 0;
  if (instance->pause_count > 1) return --instance->pause_count;
  int32_t result = SnMidi_Resume(instance) | SnWave_Resume(instance);
  instance->pause_count = 0;
  return result;
}

int32_t sonary_set_music_ducking_factor(SonaryInstance* instance, uint32_t factor) {
  // The factor is in 128ths of the music volume: 128 leaves it unchanged under speech and 0
  // silences it. A negative argument turns into a large unsigned number and is refused too.
  if (!instance || factor > 128) return -5;
  instance->ducking_factor = (int32_t)factor;
  return 0;
}

// The first four bytes of the data, not the caller, decide whether the sound goes to the MIDI
// players or to a wave track. Missing data, a sound shorter than its tag and an unknown tag all
// answer -1.
int32_t sonary_start_sound(SonaryInstance* instance, SonarySoundId sound, int32_t priority) {
  if (!instance || Terminated(instance)) return -1;
  const uint8_t* data = TaggedData(instance, sound);
  if (!data) {
    SnDebug_LogTrace(instance, "sonary_start_sound id=0x%llx pri=%d -> no-data", (unsigned long long)sound, priority);
    SnDebug_LogError(instance, "ERR: null sound addr in StartSound()...");
    return -1;
  }
  if (IsMidiTag(data)) {
    SnDebug_LogTrace(instance, "sonary_start_sound id=0x%llx pri=%d kind=MIDI", (unsigned long long)sound, priority);
    return SnPlayers_StartSound(instance, sound, priority);
  }
  if (memcmp(data, "Crea", 4) == 0) {
    SnDebug_LogTrace(instance, "sonary_start_sound id=0x%llx pri=%d kind=WAVE", (unsigned long long)sound, priority);
    return SnWave_StartSound(instance, sound, priority, 0);
  }
  // Printing four bytes is within bounds because TaggedData returned a pointer only for sounds at
  // least that long.
  SnDebug_LogWarn(instance, "sonary_start_sound id=0x%llx pri=%d -> bad-magic %02x%02x%02x%02x",
                  (unsigned long long)sound, priority, data[0], data[1], data[2], data[3]);
  return -1;
}

int32_t sonary_start_wave(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int32_t flags) {
  if (!instance || Terminated(instance)) return -1;
  const uint8_t* data = TaggedData(instance, sound);
  // Only wave data is accepted, with flags 0, 1 or 3; a value of 2 is refused. Unlike
  // sonary_start_sound, a refusal here writes no log line.
  if (!data || memcmp(data, "Crea", 4) != 0 || (flags != 0 && flags != 1 && flags != 3)) return -1;
  return SnWave_StartSound(instance, sound, priority, flags);
}

int32_t sonary_stop_sound(SonaryInstance* instance, SonarySoundId sound) {
  return instance ? SnSounds_Stop(instance, sound) : -1;
}

// Removes what refers to the sound as well as stopping it: a fade left active would go on applying
// values to this id from SnFades_Step.
void sonary_forget_sound(SonaryInstance* instance, SonarySoundId sound) {
  if (!instance || !SnSound_IsValid(sound)) return;
  SnSounds_Stop(instance, sound);
  SnFades_DisableForSound(instance, sound, -1);
  SnTriggers_ClearForSound(instance, sound);
  SnTriggers_ForgetSound(instance, sound);
}

int32_t sonary_stop_all_sounds(SonaryInstance* instance) {
  if (!instance) return -1;
  SnFades_ClearAll(instance);
  SnTriggers_ClearAll(instance);
  // Both sides are stopped even if the first reports an error, and any non-zero result survives
  // the OR.
  return SnPlayers_StopAllSounds(instance) | SnWave_StopAllSounds(instance);
}

// Start with 0 and pass each answer back in until 0 returns, as SnClock_DuckStep does to look for
// speech.
SonarySoundId sonary_next_sound(SonaryInstance* instance, SonarySoundId after) {
  return instance ? SnSounds_Next(instance, after) : 0;
}

int32_t sonary_set_param(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  return instance ? SnSounds_SetParam(instance, sound, id, value) : -1;
}

int32_t sonary_get_param(SonaryInstance* instance, SonarySoundId sound, int32_t id) {
  return instance ? SnSounds_GetParam(instance, sound, id) : -1;
}

int32_t sonary_set_hook(SonaryInstance* instance, SonarySoundId sound, int32_t hook) {
  if (!instance) return -1;
  int32_t type = SnSounds_Type(instance, sound);
  // Hooks are handled by the players, so only type 1 is forwarded. For other sounds the type value
  // itself is the answer.
  return type == 1 ? SnPlayers_SetHook(instance, sound, hook) : type;
}

int32_t sonary_get_hook(SonaryInstance* instance, SonarySoundId sound) {
  if (!instance) return -1;
  int32_t type = SnSounds_Type(instance, sound);
  // Here type 2 answers -2 and anything else without a player answers -1, unlike sonary_set_hook.
  return type == 1 ? SnPlayers_GetHook(instance, sound) : type == 2 ? -2 : -1;
}

int32_t sonary_set_group_volume(SonaryInstance* instance, uint32_t group, int32_t volume) {
  return SnGroups_SetVolume(instance, group, volume);
}

int32_t sonary_get_group_volume(SonaryInstance* instance, uint32_t group) {
  return SnGroups_GetVolume(instance, group);
}

int32_t sonary_set_trigger(SonaryInstance* instance, SonarySoundId sound, int32_t marker,
                           const SonaryCommand* command) {
  if (!instance || !command) return -5;
  return SnTriggers_Set(instance, sound, marker, command);
}

int32_t sonary_check_trigger(SonaryInstance* instance, SonarySoundId sound, int32_t marker, int64_t command) {
  return instance ? SnTriggers_Check(instance, sound, marker, command) : -1;
}

int32_t sonary_clear_trigger(SonaryInstance* instance, SonarySoundId sound, int32_t marker, int64_t command) {
  return instance ? SnTriggers_Clear(instance, sound, marker, command) : -1;
}

int32_t sonary_defer_command(SonaryInstance* instance, int32_t delay, const SonaryCommand* command) {
  if (!instance || !command) return -5;
  return SnTriggers_DeferCommand(instance, delay, command);
}

int32_t sonary_fade_param(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value, int32_t time) {
  // A null instance answers -5, the same code SnFades_Param gives for bad arguments.
  return instance ? SnFades_Param(instance, sound, id, value, time) : -5;
}

int32_t sonary_midi_jump(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                         int32_t tick, int32_t sustain) {
  return instance ? SnPlayers_Jump(instance, sound, track, measure, beat, tick, sustain) : -4;
}

int32_t sonary_midi_scan(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                         int32_t tick) {
  return instance ? SnPlayers_Scan(instance, sound, track, measure, beat, tick) : -4;
}

int32_t sonary_send_midi(SonaryInstance* instance, SonarySoundId sound, int32_t status, int32_t data1, int32_t data2) {
  return instance ? SnPlayers_SendMidiMsg(instance, sound, status, data1, data2) : -4;
}

int32_t sonary_share_parts(SonaryInstance* instance, SonarySoundId sound, SonarySoundId other) {
  return instance ? SnPlayers_ShareParts(instance, sound, other) : -4;
}

int32_t sonary_stream_start(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id) {
  // Starting a stream is refused after termination like the other starts, while the stream calls
  // below test only for a null instance.
  return instance && !Terminated(instance) ? SnWave_StreamStart(instance, sound, priority, buffer_id) : -1;
}

int32_t sonary_stream_switch(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                             int32_t save_length, int32_t keep_offset) {
  return instance ? SnWave_StreamSwitch(instance, sound, next, save_buffer, save_length, keep_offset) : -1;
}

int32_t sonary_stream_process(SonaryInstance* instance) { return instance ? SnWave_StreamProcess(instance) : -1; }

SonarySoundId sonary_stream_next(SonaryInstance* instance, SonarySoundId after, int32_t* buffer_size,
                                 int32_t* low_water, int32_t* available) {
  // With a null instance the answer is 0, and the three output values are not written.
  return instance ? SnWave_StreamNext(instance, after, buffer_size, low_water, available) : 0;
}

// The array must hold every word its opcode reads, up to a[5] for a jump. The instance may be
// terminated on return, so a caller that goes on working with it must test initialised, as
// sonary_advance does.
int64_t SnCommands_ExecOpcode(SonaryInstance* instance, int32_t opcode, const int64_t* a) {
  auto sound = [a](int i) { return (SonarySoundId)a[i]; };
  // Keeps the low 32 bits of a word, so one holding 0xFFFFFFFF arrives as -1. Sound ids, the
  // stream buffer id and pointers bypass this and are taken from the whole word.
  auto low = [a](int i) { return (int32_t)a[i]; };
  switch (opcode) {
    case SONARY_OP_TERMINATE:
      // A trigger or deferred command runs on the main thread while the
      // output thread may be rendering through the back end: the system
      // stops, but the back end is closed and released only by
      // sonary_destroy, after the output has stopped.
      return instance->initialised ? SnCommands_Terminate(instance, 1) : -1;
    case SONARY_OP_NOTHING:
      return 0;
    case SONARY_OP_PAUSE:
      return sonary_pause(instance);
    case SONARY_OP_RESUME:
      return sonary_resume(instance);
    case SONARY_OP_SET_GROUP_VOLUME:
      return sonary_set_group_volume(instance, (uint32_t)low(0), low(1));
    case SONARY_OP_START_SOUND:
      return sonary_start_sound(instance, sound(0), low(1));
    case SONARY_OP_STOP_SOUND:
      return sonary_stop_sound(instance, sound(0));
    case SONARY_OP_STOP_ALL:
      return sonary_stop_all_sounds(instance);
    case SONARY_OP_NEXT_SOUND:
      return (int64_t)sonary_next_sound(instance, sound(0));
    case SONARY_OP_SET_PARAM:
      return sonary_set_param(instance, sound(0), low(1), low(2));
    case SONARY_OP_GET_PARAM:
      return sonary_get_param(instance, sound(0), low(1));
    case SONARY_OP_FADE_PARAM:
      return sonary_fade_param(instance, sound(0), low(1), low(2), low(3));
    case SONARY_OP_SET_HOOK:
      // Answers 0 whatever the type is, whereas sonary_set_hook would pass the type back.
      if (SnSounds_Type(instance, sound(0)) == 1) SnPlayers_SetHook(instance, sound(0), low(1));
      return 0;
    case SONARY_OP_GET_HOOK:
      return sonary_get_hook(instance, sound(0));
    case SONARY_OP_CHECK_TRIGGER:
      // The command operand is cut to 32 bits and then widened with its sign, so -1 is still -1
      // when the trigger code sees it.
      return sonary_check_trigger(instance, sound(0), low(1), low(2));
    case SONARY_OP_CLEAR_TRIGGER:
      return sonary_clear_trigger(instance, sound(0), low(1), low(2));
    case SONARY_OP_MIDI_JUMP:
      return sonary_midi_jump(instance, sound(0), low(1), low(2), low(3), low(4), low(5));
    case SONARY_OP_MIDI_SCAN:
      return sonary_midi_scan(instance, sound(0), low(1), low(2), low(3), low(4));
    case SONARY_OP_SEND_MIDI:
      return sonary_send_midi(instance, sound(0), low(1), low(2), low(3));
    case SONARY_OP_SHARE_PARTS:
      return sonary_share_parts(instance, sound(0), sound(1));
    case SONARY_OP_STREAM_START:
      return sonary_stream_start(instance, sound(0), low(1), a[2]);
    case SONARY_OP_STREAM_SWITCH:
      return sonary_stream_switch(instance, sound(0), sound(1), (void*)(intptr_t)a[2], low(3), low(4));
    case SONARY_OP_STREAM_PROCESS:
      return sonary_stream_process(instance);
    case SONARY_OP_STREAM_NEXT:
      // Pointers travel as integers in the argument words, so they must still be valid when a
      // deferred command finally runs.
      return (int64_t)sonary_stream_next(instance, sound(0), (int32_t*)(intptr_t)a[1], (int32_t*)(intptr_t)a[2],
                                         (int32_t*)(intptr_t)a[3]);
    case SONARY_OP_PANIC:
      return SnEngine_Panic(instance);
    // These numbers are refused silently; any other number without a case is logged as well.
    case 0:
    case 5:
    case 6:
    case 17:
    case 20:
      return -1;
    default:
      SnDebug_LogMsg(instance, "ERROR:bogus opcode...");
      return -1;
  }
}
