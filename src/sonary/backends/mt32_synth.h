// The MT-32 synthesizer as the MT-32 back end and the ROM checks see it: a
// small table of operations with the result codes they rely on. The build
// carries no MT-32 emulation, so the built-in table reports the synthesizer
// as not present (no context can be created); tests bind a table of their
// own with SnMt32Synth_Bind.
#pragma once
#include <cstdint>

// Results of add_rom_file.
enum : int32_t {
  SN_MT32_ROM_CONTROL = 1,          // a complete control ROM
  SN_MT32_ROM_PCM = 2,              // a complete PCM ROM
  SN_MT32_ROM_PARTIAL_CONTROL = 3,  // part of a control ROM
  SN_MT32_ROM_PARTIAL_PCM = 4,      // part of a PCM ROM
  SN_MT32_ROM_FILE_NOT_FOUND = -2,
  SN_MT32_ROM_FILE_NOT_LOADED = -3,  // found but not readable
  SN_MT32_ROM_UNKNOWN = -4,          // not an image the synthesizer knows
};

struct SnMt32SynthOps {
  // A fresh synthesizer context, or null when there is no synthesizer.
  void* (*create_context)(void);
  // Closes the synthesizer when open and frees the context.
  void (*free_context)(void* context);
  // Identifies the file and keeps it when it is a ROM: SN_MT32_ROM_*.
  int32_t (*add_rom_file)(void* context, const char* path);
  void (*set_midi_event_queue_size)(void* context, uint32_t events);
  void (*set_output_rate)(void* context, double rate);
  // 0 when the synthesizer runs with the ROMs added, negative otherwise.
  int32_t (*open_synth)(void* context);
  void (*close_synth)(void* context);
  // A short message packed as status | data1 << 8 | data2 << 16; 0 when taken.
  int32_t (*play_msg)(void* context, uint32_t message);
  // A whole SysEx message from 0xF0 to 0xF7; 0 when taken.
  int32_t (*play_sysex)(void* context, const uint8_t* bytes, uint32_t count);
  // Interleaved stereo floats.
  void (*render_float)(void* context, float* out, uint32_t frames);
};

// The table in use: the bound one, else the built-in one.
const SnMt32SynthOps* SnMt32Synth_Ops(void);
// Replaces the table (null restores the built-in one). Back ends keep the
// table they opened with until they close.
void SnMt32Synth_Bind(const SnMt32SynthOps* ops);
// 1 when the table in use can create a context.
int SnMt32Synth_Available(void);
