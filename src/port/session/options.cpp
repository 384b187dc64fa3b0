/*
 * Holds the one outstanding settings request, from the call that asks the port for the overlay
 * until closing completes it or cancelling drops it.
 */
#include "port/session/options.h"

#include "port/session/port.h"

namespace {

struct OptionsState {
  int pending;
  KsOptionsCallback callback;
  void* data;
};

OptionsState s_options;

}  // namespace

void KsOptions_RequestSettings(KsOptionsCallback callback, void* data) {
  s_options.pending = 1;
  s_options.callback = callback;
  s_options.data = data;
  KsPort_RequestSettings();
}

void KsOptions_SettingsClosed(void) {
  if (!s_options.pending) return;
  KsOptionsCallback callback = s_options.callback;
  void* data = s_options.data;
  // Cleared before the call, so a request made inside the callback stays pending.
  s_options = OptionsState{};
  // The callback is the caller's data: a request may come without one.
  if (callback) callback(1, data);
}

int KsOptions_CancelSettings(void) {
  int pending = s_options.pending;
  s_options = OptionsState{};
  return pending;
}
