#include "sonary/backends/mt32_synth.h"

#include <atomic>
#include <cstring>

namespace {

// The built-in table: no MT-32 emulation is part of this build. Every call
// past create_context is unreachable without a context, but each still
// answers as a missing synthesizer would.
void* AbsentCreate(void) { return nullptr; }
void AbsentFree(void*) {}
int32_t AbsentAddRom(void*, const char*) { return SN_MT32_ROM_FILE_NOT_LOADED; }
void AbsentQueueSize(void*, uint32_t) {}
void AbsentRate(void*, double) {}
int32_t AbsentOpen(void*) { return -1; }
void AbsentClose(void*) {}
int32_t AbsentMsg(void*, uint32_t) { return -1; }
int32_t AbsentSysex(void*, const uint8_t*, uint32_t) { return -1; }
void AbsentRender(void*, float* out, uint32_t frames) {
  if (out) std::memset(out, 0, sizeof(float) * 2 * frames);
}

const SnMt32SynthOps kAbsent = {
    AbsentCreate, AbsentFree,  AbsentAddRom, AbsentQueueSize, AbsentRate,
    AbsentOpen,   AbsentClose, AbsentMsg,    AbsentSysex,     AbsentRender,
};

std::atomic<const SnMt32SynthOps*> g_bound{nullptr};

}  // namespace

const SnMt32SynthOps* SnMt32Synth_Ops(void) {
  const SnMt32SynthOps* ops = g_bound.load(std::memory_order_acquire);
  return ops ? ops : &kAbsent;
}

void SnMt32Synth_Bind(const SnMt32SynthOps* ops) { g_bound.store(ops, std::memory_order_release); }

int SnMt32Synth_Available(void) {
  const SnMt32SynthOps* ops = SnMt32Synth_Ops();
  void* context = ops->create_context();
  if (!context) return 0;
  ops->free_context(context);
  return 1;
}
