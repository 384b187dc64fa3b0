/*
 * Keeps the engine table that KS_DOS looks up on every use.
 */
#include "game98/world/dos_engine.h"

#include <cstdlib>

#include "ostrel/platform/log.h"

namespace {

// Not owned here: the table must stay alive while registered.
const KsDosEngine* s_engine = nullptr;

}  // namespace

void KsDosEngine_Register(const KsDosEngine* engine) { s_engine = engine; }
const KsDosEngine* KsDosEngine_Registered(void) { return s_engine; }

void KsDosEngine_Missing(const char* entry) {
  Ostrel_LogError("ks.dos", "The DOS engine's '%s' was called with no DOS engine registered", entry);
  std::abort();
}
