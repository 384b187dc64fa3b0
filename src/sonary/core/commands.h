// The music system's public calls: creation and destruction with the start
// and stop sequences of the modules, pause, ducking, the sound calls that
// forward to the MIDI players or the digital tracks, and the opcodes through
// which triggers and deferred commands replay those calls.
//
// The core's files call down one order, written in docs/areas.txt (the
// line of src/sonary/core) and kept by tools/check_layout.py: a
// file calls only the functions of the files below it; the instance record,
// types.h and backend.h are data that every level reads. The MIDI players
// run a loop at run time (a player's tick runs its sequencer, whose events
// come back to the parts, the sustained notes and the game's SysEx
// commands, which may jump the sequencer): the sequencer's two calls up, a
// track's end stopping its player and the game's SysEx, go through the
// instance (stop_player, game_sysex), as triggers and deferred commands
// replay opcodes through run_opcode; all three are set at creation.
// Nothing below calls the public calls: the sound calls by kind are in
// sounds.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;
struct SonaryHost;
struct SonarySettings;
struct SonaryMidiBackend;

// The instance owns the back end from here on (it is released on failure).
SonaryInstance* sonary_create(const SonaryHost* host, const SonarySettings* settings, SonaryMidiBackend* backend);
int32_t sonary_destroy(SonaryInstance* instance);
int32_t sonary_pause(SonaryInstance* instance);
int32_t sonary_resume(SonaryInstance* instance);
int32_t sonary_set_music_ducking_factor(SonaryInstance* instance, uint32_t factor);

int32_t sonary_start_sound(SonaryInstance* instance, SonarySoundId sound, int32_t priority);
int32_t sonary_start_wave(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int32_t flags);
int32_t sonary_stop_sound(SonaryInstance* instance, SonarySoundId sound);
void sonary_forget_sound(SonaryInstance* instance, SonarySoundId sound);
int32_t sonary_stop_all_sounds(SonaryInstance* instance);
SonarySoundId sonary_next_sound(SonaryInstance* instance, SonarySoundId after);
int32_t sonary_set_param(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value);
int32_t sonary_get_param(SonaryInstance* instance, SonarySoundId sound, int32_t id);
int32_t sonary_set_hook(SonaryInstance* instance, SonarySoundId sound, int32_t hook);
int32_t sonary_get_hook(SonaryInstance* instance, SonarySoundId sound);
int32_t sonary_set_group_volume(SonaryInstance* instance, uint32_t group, int32_t volume);
int32_t sonary_get_group_volume(SonaryInstance* instance, uint32_t group);
int32_t sonary_set_trigger(SonaryInstance* instance, SonarySoundId sound, int32_t marker, const SonaryCommand* command);
int32_t sonary_check_trigger(SonaryInstance* instance, SonarySoundId sound, int32_t marker, int64_t command);
int32_t sonary_clear_trigger(SonaryInstance* instance, SonarySoundId sound, int32_t marker, int64_t command);
int32_t sonary_defer_command(SonaryInstance* instance, int32_t delay, const SonaryCommand* command);
int32_t sonary_fade_param(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value, int32_t time);
int32_t sonary_midi_jump(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                         int32_t tick, int32_t sustain);
int32_t sonary_midi_scan(SonaryInstance* instance, SonarySoundId sound, int32_t track, int32_t measure, int32_t beat,
                         int32_t tick);
int32_t sonary_send_midi(SonaryInstance* instance, SonarySoundId sound, int32_t status, int32_t data1, int32_t data2);
int32_t sonary_share_parts(SonaryInstance* instance, SonarySoundId sound, SonarySoundId other);
int32_t sonary_stream_start(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id);
int32_t sonary_stream_switch(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                             int32_t save_length, int32_t keep_offset);
int32_t sonary_stream_process(SonaryInstance* instance);
SonarySoundId sonary_stream_next(SonaryInstance* instance, SonarySoundId after, int32_t* buffer_size,
                                 int32_t* low_water, int32_t* available);

// Start and stop sequences of the modules.
int32_t SnCommands_Init(SonaryInstance* instance, const SonaryHost* host, const SonarySettings* settings,
                        SonaryMidiBackend* backend);
// The stop sequence. With `keep_backend` the back end stays open and held
// by the instance until sonary_destroy closes and releases it: a terminate
// command runs while the output thread may be rendering through it.
int32_t SnCommands_Terminate(SonaryInstance* instance, int32_t keep_backend = 0);
// Runs opcode 0..29 with argument words args[0..9].
int64_t SnCommands_ExecOpcode(SonaryInstance* instance, int32_t opcode, const int64_t* args);
