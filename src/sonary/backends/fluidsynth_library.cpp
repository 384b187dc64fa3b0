/*
 * Fills the table of FluidSynth function pointers from the one list of call names that also
 * declares its slots, so the two cannot drift apart.
 */
#include "sonary/backends/fluidsynth_library.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include "ostrel/platform/core.h"
#include "ostrel/platform/shared_library.h"

// The library's file, as the build found it (its soname on Linux).
#ifndef SONARY_FLUIDSYNTH_FILE
#ifdef _WIN32
#define SONARY_FLUIDSYNTH_FILE "libfluidsynth-3.dll"
#else
#define SONARY_FLUIDSYNTH_FILE "libfluidsynth.so.3"
#endif
#endif

SnFluidsynthLibrary g_snFluidsynth;
static std::once_flag g_fluidOnce;
static std::atomic<int> g_fluidLoaded{0};
static char g_fluidError[512];

// X(fluid_synth_cc) becomes its name as a string paired with the address of
// g_snFluidsynth.fluid_synth_cc.
#define SONARY_FLUIDSYNTH_SYMBOL(name) {#name, (void**)&g_snFluidsynth.name},
static const OstrelSharedSymbol kSymbols[] = {SONARY_FLUIDSYNTH_CALLS(SONARY_FLUIDSYNTH_SYMBOL)};
#undef SONARY_FLUIDSYNTH_SYMBOL

int SnFluidsynthLibrary_Load(char* error, size_t error_size) {
  // A failed load is not retried, since the lambda still returns normally; concurrent callers wait
  // here, so g_fluidError is no longer being written when they copy it.
  std::call_once(g_fluidOnce, [] {
    if (OstrelSharedLibrary_Load("FluidSynth", SONARY_FLUIDSYNTH_FILE, kSymbols, (int)std::size(kSymbols),
                                 g_fluidError, sizeof g_fluidError))
      g_fluidLoaded.store(1, std::memory_order_release);
  });
  if (g_fluidLoaded.load(std::memory_order_acquire)) return 1;
  Ostrel_CopyString(error, error_size, g_fluidError);
  return 0;
}
