/*
 * Keeps a copy of the flight's entry table and a flag for its presence; lookups give null without
 * one, and asking for a missing entry logs its name and aborts.
 */
#include "game98/render/render_flight.h"

#include <cstdlib>

#include "ostrel/platform/log.h"

namespace {

KsRenderFlight s_flight = {};
bool s_registered = false;

}  // namespace

void KsRenderFlight_Register(const KsRenderFlight* flight) {
  s_flight = flight ? *flight : KsRenderFlight{};
  s_registered = flight != nullptr;
}
const KsRenderFlight* KsRenderFlight_Registered(void) { return s_registered ? &s_flight : nullptr; }

void KsRenderFlight_Missing(const char* entry) {
  Ostrel_LogError("ks.render", "The renderer asked the flight for '%s' with no flight registered", entry);
  std::abort();
}
