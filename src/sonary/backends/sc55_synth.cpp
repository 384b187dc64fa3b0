/*
 * Chooses which SC-55 kit the rest of the program talks to. An atomic pointer holds the bound
 * table, and while it is null callers get a built-in one whose functions report the kit as absent.
 * Callers fetch the table through SnSc55Synth_Ops and keep the pointer, so a bound table must
 * outlive its users.
 */
#include "sonary/backends/sc55_synth.h"

#include <atomic>
#include <cstdio>

namespace {

// The built-in table: no SC-55 emulation is part of this build. ROM-set
// records exist (so the caller's messages name the real reason), but every
// request answers that the kit is not present, and no emulator exists.
char g_empty_set;

// Non-null, so the loader gets past its allocation check and reports the absent kit instead. All
// sets share this one address, and destroying one does nothing.
void* AbsentSetCreate(void) { return &g_empty_set; }
void AbsentSetDestroy(void*) {}
// FindRomset returns this code at once, without trying the preferred names.
int32_t AbsentSetLoad(void*, const char*, const char*, char*, size_t) { return SN_SC55_ROMSET_UNAVAILABLE; }
int32_t AbsentSetResolve(void*, const char*, const char*) { return 0; }
int32_t AbsentSetComplete(const void*) { return 0; }
int32_t AbsentSetLoadFiles(void*, char*, size_t) { return SN_SC55_ROMSET_UNAVAILABLE; }
int32_t AbsentSetKind(const void*) { return SN_SC55_KIND_MK2; }

const char* AbsentErrorText(int32_t code) {
  switch (code) {
    case SN_SC55_ROMSET_OK:
      return "Success";
    case SN_SC55_ROMSET_NOT_FOUND:
      return "No ROM set found";
    case SN_SC55_ROMSET_LOAD_FAILED:
      return "ROM set could not be loaded";
    case SN_SC55_ROMSET_INCOMPLETE:
      return "ROM set is incomplete";
    case SN_SC55_ROMSET_UNAVAILABLE:
      return "SC-55 emulation is not available in this build";
    default:
      return "Unknown error";
  }
}

void* AbsentEmulatorCreate(void) { return nullptr; }
void AbsentEmulatorDestroy(void*) {}
int32_t AbsentEmulatorInit(void*) { return -1; }
int32_t AbsentEmulatorLoadRoms(void*, const void*) { return -1; }
void AbsentEmulatorVoid(void*) {}
void AbsentEmulatorSystemReset(void*, int32_t) {}
void AbsentEmulatorStep(void*, uint32_t) {}
void AbsentEmulatorCallback(void*, SnSc55SampleFn, void*) {}
int32_t AbsentEmulatorRate(void*) { return 0; }
void AbsentEmulatorMidi(void*, const uint8_t*, size_t) {}

// Filled by position, so the order must match the fields of SnSc55SynthOps. AbsentEmulatorVoid
// serves both the reset and the PCM option slots.
const SnSc55SynthOps kAbsent = {
    AbsentSetCreate,    AbsentSetDestroy,       AbsentSetLoad,      AbsentSetResolve,     AbsentSetComplete,
    AbsentSetLoadFiles, AbsentSetKind,          AbsentErrorText,    AbsentEmulatorCreate, AbsentEmulatorDestroy,
    AbsentEmulatorInit, AbsentEmulatorLoadRoms, AbsentEmulatorVoid, AbsentEmulatorVoid,   AbsentEmulatorSystemReset,
    AbsentEmulatorStep, AbsentEmulatorCallback, AbsentEmulatorRate, AbsentEmulatorMidi,
};

std::atomic<const SnSc55SynthOps*> g_bound{nullptr};

}  // namespace

const SnSc55SynthOps* SnSc55Synth_Ops(void) {
  const SnSc55SynthOps* ops = g_bound.load(std::memory_order_acquire);
  return ops ? ops : &kAbsent;
}

void SnSc55Synth_Bind(const SnSc55SynthOps* ops) { g_bound.store(ops, std::memory_order_release); }

// Compares addresses only: any bound table counts as available, and no call is made into it.
int SnSc55Synth_Available(void) { return SnSc55Synth_Ops() != &kAbsent ? 1 : 0; }
