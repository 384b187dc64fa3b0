// The SC-55 synthesizer kit as the SC-55 back end sees it: ROM-set
// identification and loading, and the emulator that steps the sound module
// and hands out its samples, as a small table of operations with the result
// codes the back end relies on. The build carries no SC-55 emulation, so the
// built-in table reports the kit as not present (every ROM-set request
// fails with SN_SC55_ROMSET_UNAVAILABLE); tests bind a table of their own
// with SnSc55Synth_Bind.
#pragma once
#include <cstddef>
#include <cstdint>

// Results of the ROM-set requests.
enum : int32_t {
  SN_SC55_ROMSET_READ_ERROR = -1,  // a file could not be read; the reason is in the detail text
  SN_SC55_ROMSET_OK = 0,
  SN_SC55_ROMSET_NOT_FOUND = 3,  // no set of that name among the folder's files
  SN_SC55_ROMSET_LOAD_FAILED = 5,
  SN_SC55_ROMSET_INCOMPLETE = 6,   // some of the set's files are missing
  SN_SC55_ROMSET_UNAVAILABLE = 7,  // no emulation in this build
};

// Kinds of ROM set.
enum : int32_t {
  SN_SC55_KIND_MK2 = 0,  // the SC-55mkII family
  SN_SC55_KIND_MK1 = 1,
};

// One emulator output frame, signed 32-bit left and right.
typedef void (*SnSc55SampleFn)(void* context, int32_t left, int32_t right);

struct SnSc55SynthOps {
  // ROM sets. A set record is empty until a request fills it.
  void* (*romset_create)(void);
  void (*romset_destroy)(void* romset);
  // Identifies the set `name` among the files of `directory` and loads it.
  int32_t (*romset_load)(void* romset, const char* directory, const char* name, char* detail, size_t detail_size);
  // 1 when the files of `directory` hold the set `name` and its family is
  // known; the set then takes over those files' paths.
  int32_t (*romset_resolve)(void* romset, const char* directory, const char* name);
  // 1 when the set has every file it needs.
  int32_t (*romset_complete)(const void* romset);
  // Loads the files the set took over.
  int32_t (*romset_load_files)(void* romset, char* detail, size_t detail_size);
  int32_t (*romset_kind)(const void* romset);  // SN_SC55_KIND_*
  const char* (*error_text)(int32_t code);

  // The emulator.
  void* (*emulator_create)(void);
  void (*emulator_destroy)(void* emulator);
  int32_t (*emulator_init)(void* emulator);                           // 0 on success
  int32_t (*emulator_load_roms)(void* emulator, const void* romset);  // 0 on success
  void (*emulator_reset)(void* emulator);
  // Switches on the PCM option after which the module reports its output rate.
  void (*emulator_set_pcm_option)(void* emulator);
  void (*emulator_post_system_reset)(void* emulator, int32_t type);
  void (*emulator_step)(void* emulator, uint32_t steps);
  void (*emulator_set_sample_callback)(void* emulator, SnSc55SampleFn callback, void* context);
  int32_t (*emulator_output_rate)(void* emulator);  // Hz, 0 when unknown
  void (*emulator_post_midi)(void* emulator, const uint8_t* bytes, size_t count);
};

// The table in use: the bound one, else the built-in one.
const SnSc55SynthOps* SnSc55Synth_Ops(void);
// Replaces the table (null restores the built-in one). ROM sets and back
// ends keep the table they were made with.
void SnSc55Synth_Bind(const SnSc55SynthOps* ops);
// 1 when the table in use is a real kit.
int SnSc55Synth_Available(void);
