// The FluidSynth calls of the SoundFont back end, loaded on first use through
// the engine's shared-object loader, so a process that never plays a
// SoundFont does not load the library and its many dependencies.
#pragma once
#include <fluidsynth.h>

#include <cstddef>

#define SONARY_FLUIDSYNTH_CALLS(X)                                                                            \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setint) X(fluid_settings_setnum)            \
  X(new_fluid_synth) X(delete_fluid_synth) X(new_fluid_defsfloader) X(delete_fluid_sfloader)                  \
  X(fluid_sfloader_set_callbacks) X(fluid_synth_add_sfloader) X(fluid_synth_sfload) X(fluid_synth_write_float) \
  X(fluid_is_soundfont) X(fluid_synth_sysex) X(fluid_synth_noteon) X(fluid_synth_noteoff) X(fluid_synth_cc)    \
  X(fluid_synth_program_change) X(fluid_synth_pitch_bend)

struct SnFluidsynthLibrary {
#define SONARY_FLUIDSYNTH_SLOT(name) decltype(&::name) name;
  SONARY_FLUIDSYNTH_CALLS(SONARY_FLUIDSYNTH_SLOT)
#undef SONARY_FLUIDSYNTH_SLOT
};

// The table; its entries are set once SnFluidsynthLibrary_Load has succeeded.
extern SnFluidsynthLibrary g_snFluidsynth;

// Loads the library once per process (safe from any thread). Returns 1, or 0
// with the reason in `error` (also on every later call).
int SnFluidsynthLibrary_Load(char* error, size_t error_size);
